// Throughput of the PDF writer (a 1,000-page text report) and of the TrueType subsetter side by
// side with HarfBuzz's subsetter on the same inputs.

#include "QvClasses/MemoryStream.h"
#include "pdf/TPDFDocument.h"
#include "pdf/TPDFPage.h"
#include "pdf/TTrueTypeFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <hb-subset.h>
#include <hb.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using namespace dav;

// The font is read from this fixed system path; if it cannot be opened, ReadFile reads no bytes
// and both subsetters get an empty font.
const char* kFont = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

std::string ReadFile(const char* path)
{
    // Binary mode and a copy through rdbuf bring every byte of the file over unchanged, with no
    // line-ending translation.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// 1,000 pages of 60 text lines in a standard font and 30 rules, deflated, written page by page
// to a file.
void BM_ThousandPageReport(benchmark::State& state)
{
    // The process id in the name keeps parallel runs apart; every iteration writes over the same
    // file.
    const std::string path = (std::filesystem::temp_directory_path()
                              / ("dav-bench-" + std::to_string(getpid()) + ".pdf"))
                                     .string();
    const int pages = 1000;
    int64_t bytes = 0;
    for (auto _ : state) {
        // A fresh document is built each iteration, so setup and EndDoc are inside the timing.
        TPDFDocument doc;
        doc.SetFileName(path);
        doc.SetCompression(TCompressionType::ctFlate);
        doc.SetOnePass(true);
        doc.BeginDoc();
        for (int p = 0; p < pages; ++p) {
            // BeginDoc already provides the first page, so NewPage runs only from the second page
            // on, giving exactly 1,000 pages rather than 1,001.
            if (p > 0) {
                doc.NewPage();
            }
            // The page is fetched again after each NewPage, so the reference always points at the
            // page just started.
            TPDFPage& page = *doc.CurrentPage();
            page.SetActiveFont("Arial", 0, 0, 9);
            page.BeginText();
            for (int line = 0; line < 60; ++line) {
                // Baselines start at 40 and step 12, so the 60 lines span 40 to 748.
                page.TextOut(
                        "Line " + std::to_string(line) + " of page " + std::to_string(p)
                                + ": amount 1,234.56  account 4711  description of the item",
                        40,
                        40 + line * 12,
                        0);
            }
            page.EndText();
            page.SetLineWidth(0.5);
            for (int rule = 0; rule < 30; ++rule) {
                page.MoveTo(40, 46 + rule * 24);
                page.LineTo(555, 46 + rule * 24);
                page.Stroke();
            }
        }
        doc.EndDoc();
        // Each iteration overwrites this, so the reported size is that of the last file written.
        bytes = static_cast<int64_t>(std::filesystem::file_size(path));
    }
    std::filesystem::remove(path);
    // kIsRate divides the total by the measured time, so 3 iterations of 1,000 pages in 2 seconds
    // report 1,500.
    state.counters["pages_per_second"] = benchmark::Counter(
            static_cast<double>(pages) * static_cast<double>(state.iterations()),
            benchmark::Counter::kIsRate);
    state.counters["file_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_ThousandPageReport)->Unit(benchmark::kMillisecond);

// A value of 0 gives the two-letter set; any other value gives the full Windows-1252 repertoire.
std::u16string CharacterSet(int which)
{
    if (which == 0) {
        return u"AB";
    }
    // Every character of Windows-1252.
    static const char16_t high[32] = {
            0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
            0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::u16string text;
    // The full set has 218 characters: 95 from 32 to 126, the 27 nonzero entries of the table, and
    // 96 from 0xA0 to 0xFF.
    for (char16_t c = 32; c < 256; ++c) {
        if (c >= 0x80 && c < 0xA0) {
            // A zero entry marks one of the five unassigned positions between 0x80 and 0x9F, so it
            // adds nothing.
            if (high[c - 0x80] != 0) {
                text += high[c - 0x80];
            }
        } else if (c != 0x7F) {
            text += c;
        }
    }
    return text;
}

void BM_SubsetOurs(benchmark::State& state)
{
    const std::string font = ReadFile(kFont);
    const std::u16string characters = CharacterSet(static_cast<int>(state.range(0)));
    // The font bytes are written into the memory stream once, outside the timing; the same stream
    // then feeds both LoadFromStream and SaveToStream in every iteration.
    TMemoryStream source;
    source.WriteBytes(font);
    int64_t size = 0;
    for (auto _ : state) {
        TTrueTypeFile file;
        file.LoadFromStream(source);
        for (const char16_t c : characters) {
            file.UseCharacter(static_cast<uint16_t>(c));
        }
        TMemoryStream target;
        file.SaveToStream(source, target);
        size = target.GetSize();
        benchmark::DoNotOptimize(size);
    }
    state.counters["output_bytes"] = static_cast<double>(size);
    state.SetLabel(state.range(0) == 0 ? "AB" : "Windows-1252");
}

BENCHMARK(BM_SubsetOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SubsetHarfBuzz(benchmark::State& state)
{
    const std::string font = ReadFile(kFont);
    const std::u16string characters = CharacterSet(static_cast<int>(state.range(0)));
    int64_t size = 0;
    for (auto _ : state) {
        // Parsing the font is part of the work on both sides.
        hb_blob_t* blob = hb_blob_create(
                font.data(),
                static_cast<unsigned>(font.size()),
                HB_MEMORY_MODE_READONLY,
                nullptr,
                nullptr);
        hb_face_t* face = hb_face_create(blob, 0);
        hb_subset_input_t* input = hb_subset_input_create_or_fail();
        // The set belongs to the subset input, and the code points added to it choose what the
        // subset keeps.
        hb_set_t* unicodes = hb_subset_input_unicode_set(input);
        for (const char16_t c : characters) {
            hb_set_add(unicodes, c);
        }
        hb_face_t* subset = hb_subset_or_fail(face, input);
        // The blob of the subset face holds the serialized font, so its length is the output size
        // compared with the other subsetter.
        hb_blob_t* result = hb_face_reference_blob(subset);
        size = hb_blob_get_length(result);
        benchmark::DoNotOptimize(size);
        // Each create or reference is paired with a destroy, in reverse order, so nothing builds
        // up across iterations.
        hb_blob_destroy(result);
        hb_face_destroy(subset);
        hb_subset_input_destroy(input);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    state.counters["output_bytes"] = static_cast<double>(size);
    state.SetLabel(state.range(0) == 0 ? "AB" : "Windows-1252");
}

BENCHMARK(BM_SubsetHarfBuzz)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

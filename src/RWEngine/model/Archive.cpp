/*
 * Recognises result streams by their first bytes, rewrites an archive's header, and merges
 * archives. An archive ends with its header record followed by a 32-bit trailer holding that
 * record's offset. RewriteHeader and MergeArchives therefore seek to the last four bytes, check
 * the offset against the stream size, and read or write the header there. MergeArchives appends
 * each input's bytes before its header to output and shifts page and repository offsets by where
 * that copy landed. Peek restores the stream position; LooksLikeLegacyArchive leaves it after the
 * bytes it read.
 */
#include "RWEngine/model/Archive.h"

#include "QvClasses/Exceptions.h"
#include "QvClasses/Stream.h"
#include "RWEngine/component/ClassRegistry.h"
#include "RWEngine/component/ComponentStream.h"
#include "RWEngine/component/TypeInfo.h"
#include "RWEngine/model/TrwPrintGraphics.h"
#include "RWEngine/model/TrwPrintImage.h"
#include "RWEngine/model/TrwPrintText.h"
#include "RWEngine/model/TrwVirtualPage.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace dav {

namespace {

// Reads up to count bytes from offset 0 and puts the position back.
std::string Peek(TStream& stream, size_t count)
{
    const int64_t position = stream.GetPosition();
    stream.SetPosition(0);
    std::string bytes(count, '\0');
    const int64_t read = stream.Read(bytes.data(), static_cast<int64_t>(count));
    // A short stream, or a negative count from Read, gives a shorter string rather than an error,
    // so callers must check the size they got.
    bytes.resize(static_cast<size_t>(std::max<int64_t>(read, 0)));
    stream.SetPosition(position);
    return bytes;
}

} // namespace

bool LooksLikeRwa(TStream& stream)
{
    // Four signature bytes, one length byte, then at most 255 bytes of the first record's class
    // name, which is stored with a one-byte length prefix.
    const std::string head = Peek(stream, 4 + 1 + 255);
    if (head.size() < 5 || head.compare(0, 4, "TPF0") != 0) {
        return false;
    }
    const auto length = static_cast<uint8_t>(head[4]);
    // A length byte promising more name than the stream holds fails the test: length 14 needs at
    // least 19 bytes.
    if (head.size() < 5u + length) {
        return false;
    }
    const std::string_view name(head.data() + 5, length);
    return SameText(name, "TrwRenderingPaper") || SameText(name, "TrwEnginePaper")
           || SameText(name, "TrwVirtualPage") || SameText(name, "TrwPrintRepository");
}

bool LooksLikeXml(TStream& stream)
{
    return Peek(stream, 5) == "<?xml";
}

uint8_t EnvelopeFlags(TStream& stream)
{
    const std::string head = Peek(stream, 4);
    // The stream must start with "RWS" followed by the flags byte. An envelope whose flags byte is
    // 0 answers the same as no envelope.
    if (head.size() < 4 || head.compare(0, 3, "RWS") != 0) {
        return 0;
    }
    return static_cast<uint8_t>(head[3]);
}

bool LooksLikeLegacyArchive(TStream& stream)
{
    // The same layout LooksLikeRwa parses: "TPF0", then a length byte that equals the length of
    // the class name that follows.
    static const std::string kSignature = std::string("TPF0\x16", 5) + "TrwReportArchiveHeader";
    // Unlike Peek, this leaves the position after the bytes read.
    stream.SetPosition(0);
    std::string head(kSignature.size(), '\0');
    const int64_t read = stream.Read(head.data(), static_cast<int64_t>(head.size()));
    return read == static_cast<int64_t>(head.size()) && head == kSignature;
}

void RewriteHeader(TStream& stream, TrwPrintHeader& header)
{
    stream.Seek(-4, TSeekOrigin::soEnd);
    const uint32_t offset = stream.ReadU32();
    // The offset must point before the trailer itself; otherwise the stream is reported as broken
    // rather than read at a wrong place.
    if (offset > stream.GetSize() - 4) {
        throw ErwException("RWA stream error");
    }
    stream.SetPosition(offset);
    // The new header overwrites the old one in place, so pages and repositories stored before
    // offset keep their positions.
    WriteComponent(stream, header);
    stream.WriteU32(offset);
    // When the new header is shorter than the old one, this cuts off the old bytes left after the
    // new trailer.
    stream.SetSize(stream.GetPosition());
}

bool MergeArchives(const std::vector<TrwMergeInput>& inputs, TStream& output)
{
    TrwPrintHeader merged;
    merged.ReportType = TReportType::rtReport;
    // Starts at 2 and is lowered to the smallest Version of any input that gets copied.
    merged.Version = 2;
    merged.PixelsPerInch = 96;
    // Appends after whatever output already holds, and all shifted offsets are taken from output's
    // size.
    output.SetPosition(output.GetSize());

    for (const TrwMergeInput& input : inputs) {
        for (int32_t copy = 0; copy < input.Copies; ++copy) {
            TStream& source = *input.Stream;
            // The trailer is reread for each copy, because CopyFrom below moves source's position.
            source.Seek(-4, TSeekOrigin::soEnd);
            const uint32_t trailer = source.ReadU32();
            if (trailer > source.GetSize() - 4) {
                throw ErwException("RWA stream error");
            }
            TrwPrintHeader header;
            source.SetPosition(trailer);
            ReadComponent(source, &header);
            if (header.PagesList.empty()) {
                break; // nothing of this input is copied, however many copies were asked for
            }
            const auto pagesBefore = static_cast<int32_t>(merged.PagesList.size());
            // The copy below lands at output's end, so each stored offset moves by base. For
            // example, with output at 1000 bytes, a page at 40 becomes 1040.
            const auto base = static_cast<uint32_t>(output.GetSize());

            for (size_t i = 0; i < header.Marks.Count(); ++i) {
                TrwPrintMark& mark = merged.Marks.AddMark();
                mark.Assign(header.Marks.Mark(i));
                // Marks point at merged page numbers: with 3 pages already merged, a mark on page
                // 2 becomes page 5.
                mark.PageNum += pagesBefore;
            }
            for (uint32_t offset : header.PagesList) {
                merged.PagesList.push_back(offset + base);
            }
            for (size_t q = 0; q < header.ReposList.size(); ++q) {
                merged.ReposList.push_back(header.ReposList[q] + base);
                // A set of layers 8 to 31 only is not empty: it gives 0, not the archive's own.
                merged.LayersList.push_back(
                        input.Layers != 0              ? (input.Layers & 0xFF)
                        : q < header.LayersList.size() ? header.LayersList[q]
                                                       : 0);
                // A non-empty TrayName overrides every repository's tray. Otherwise the archive's
                // own tray is used, or an empty name when its list is shorter.
                merged.TraysList.push_back(
                        !input.TrayName.empty()       ? input.TrayName
                        : q < header.TraysList.size() ? header.TraysList[q]
                                                      : std::string());
                // An OutBinNbr of 1 or more overrides. Otherwise the archive's own bin is used, or
                // the input's value (0 or less) when its list is shorter.
                merged.OutBinsList.push_back(
                        input.OutBinNbr >= 1            ? input.OutBinNbr
                        : q < header.OutBinsList.size() ? header.OutBinsList[q]
                                                        : input.OutBinNbr);
            }
            if (header.Version < merged.Version) {
                merged.Version = header.Version;
            }
            source.SetPosition(0);
            if (trailer > 0) {
                // Copies only the bytes before the old header, so neither the old header nor its
                // trailer reaches output.
                output.CopyFrom(source, trailer);
            }
        }
    }
    if (merged.PagesList.empty()) {
        return false;
    }
    const int64_t position = output.GetPosition();
    WriteComponent(output, merged);
    // Writing the header's start as the trailer gives output the same layout that RewriteHeader
    // and this loop read.
    output.WriteU32(static_cast<uint32_t>(position));
    return true;
}

void RegisterResultModelClasses()
{
    RegisterClasses({
            &TrwVirtualPage::StaticClassInfo(),
            &TrwPrintRepository::StaticClassInfo(),
            &TrwPrintHeader::StaticClassInfo(),
            &TrwPrintText::StaticClassInfo(),
            &TrwPrintFrame::StaticClassInfo(),
            &TrwPrintLine::StaticClassInfo(),
            &TrwPrintShape::StaticClassInfo(),
            &TrwPrintImage::StaticClassInfo(),
            &TrwPrintPCLText::StaticClassInfo(),
            &TrwPrintMark::StaticClassInfo(),
            &TrwPrintMarks::StaticClassInfo(),
    });
}

} // namespace dav

// The export of a long payroll register to PDF, side by side with cairo's PDF surface drawing the
// same pages (the same texts at the same glyph positions in the same font files, the same bands
// and rules), and the export's peak memory as the page count grows.
//
// Run: build/ci/bench/pdf/pdf_export_bench --benchmark_filter=Payroll
//      build/ci/bench/pdf/pdf_export_bench --benchmark_filter=PeakMemory  (100,000 pages: minutes)

#include "QvClasses/Exceptions.h"
#include "QvClasses/FileStreams.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "archive-builder/Examples.h"
#include "pdf/PDFPasswordHash.h"
#include "pdf/SHA2.h"
#include "pdf/TPDFSigningKey.h"
#include "pdf/TrwPDFPrinter.h"
#include "platform/gdi/FontEngine.h"
#include "platform/gdi/SurfaceBase.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Declares the process environment, which posix_spawn in BM_ExportPeakMemory hands unchanged to
// the export program it starts.
extern char** environ;

namespace dav {
namespace {

namespace fs = std::filesystem;

// A constant of this type runs RegisterResultModelClasses during static initialisation, so the
// classes are registered before main runs any benchmark that builds or reads an archive.
struct TRegistered
{
    TRegistered() { RegisterResultModelClasses(); }
};

const TRegistered registered;

// The process id in the name keeps two benchmark processes running at once from overwriting each
// other's files; for pid 4242 and "ours.pdf" this gives dav-export-bench-4242-ours.pdf in the
// temporary folder.
fs::path TempPath(const std::string& name)
{
    return fs::temp_directory_path()
           / ("dav-export-bench-" + std::to_string(getpid()) + "-" + name);
}

// Payroll registers are written once per process, into files removed at exit.
class TArchives
{
public:
    // Runs at normal process exit; the error_code overload of remove keeps a missing or locked
    // file from throwing out of a destructor.
    ~TArchives()
    {
        for (const auto& [pages, path] : m_paths) {
            std::error_code ec;
            fs::remove(path, ec);
        }
    }

    // operator[] inserts an empty path for a page count not seen before, and that empty path is
    // what marks the register as not yet built. The returned reference stays valid because
    // std::map never moves its nodes when others are inserted.
    const fs::path& Payroll(int32_t pages)
    {
        auto& path = m_paths[pages];
        if (path.empty()) {
            path = TempPath("payroll-" + std::to_string(pages) + ".rwa");
            // The stream is local to this block, so it is destroyed before any caller opens the
            // same file for reading.
            TCvFileStream stream(path.string(), fmCreate);
            BuildLongPayrollRegister(stream, pages);
        }
        return path;
    }

private:
    // Keyed by page count; a value stays empty until its register has been written.
    std::map<int32_t, fs::path> m_paths;
};

// One instance, so every benchmark asking for the same page count shares a single file built on
// its first request.
TArchives g_archives;

// ----- Our export -----------------------------------------------------------------------------

void BM_ExportPayroll(benchmark::State& state)
{
    // The Arg given at registration, 1000 pages here.
    const auto pages = static_cast<int32_t>(state.range(0));
    const fs::path archive = g_archives.Payroll(pages);
    // Each iteration overwrites the same file, so the pdf_bytes counter reports the last
    // iteration's output.
    const fs::path output = TempPath("ours.pdf");
    TrwPDFInfoRec options;
    options.Compression = true;
    for (auto _ : state) {
        // The archive is reopened inside the loop so that every export reads from the start and
        // the opening is part of the measured time.
        TCvFileStream stream(archive.string(), fmOpenRead);
        TComPtr<ICvDualStream> result;
        ExportToPDF(stream, nullptr, &options, result, output.string());
    }
    // Items count pages, so three iterations over 1000 pages report 3000 items.
    state.SetItemsProcessed(state.iterations() * pages);
    state.counters["pdf_bytes"] = static_cast<double>(fs::file_size(output));
    fs::remove(output);
}

BENCHMARK(BM_ExportPayroll)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// ----- cairo drawing the same pages ------------------------------------------------------------

struct TTextRun
{
    // Y ends up on the baseline even for top-aligned text, because onTextOut adds the ascent
    // before storing it.
    double X, Y; // baseline start, pixels
    std::vector<unsigned long> Glyphs;
    // The first offset is always 0; with advances 7, 8 and 5 the offsets are 0, 7 and 15.
    std::vector<double> Offsets; // pen position of each glyph from X
    // The same index selects the cairo face that BM_CairoPayroll builds for that font file.
    int Font;                    // index into the font list
    double Size;                 // pixels
    TColor Color;
    // Clip is read only when Clipped is set.
    bool Clipped;
    TRect Clip;
};

struct TShape
{
    enum class TKind
    {
        // Fill paints Box in the brush colour, Frame strokes its outline and Line strokes the
        // segment between its corners.
        Fill,
        Line,
        Frame
    } Kind;

    TRect Box; // a line runs from (Left, Top) to (Right, Bottom)
    TColor Color;
    // Stroke width in pixels, at least 1 for lines and frames; fills store 0 and never read it.
    double Width;
    // Set only for lines drawn with a psDot pen; every other pen style replays solid.
    bool Dotted;
};

struct TPageDrawing
{
    double Width, Height; // pixels
    std::vector<TShape> Shapes;
    std::vector<TTextRun> Texts;
    // Drawing order: shapes and texts interleaved as the page drew them.
    std::vector<std::pair<bool, size_t>> Order; // (is text, index)
};

// A font is identified by its file and the face index within that file, since one file can hold
// several faces.
struct TFontFile
{
    std::string Path;
    int32_t Index;

    // onTextOut builds equality from this ordering: two entries are equal when neither sorts
    // before the other.
    bool operator<(const TFontFile& o) const
    {
        return Path != o.Path ? Path < o.Path : Index < o.Index;
    }
};

// Records what a page draws, resolved to glyphs, positions and colours, for cairo to draw.
class TCollectingSurface final : public gdi::TSurfaceBase
{
public:
    // 816 by 1056 pixels at 96 per inch is 8.5 by 11 inches, the same as the 612 by 792 points
    // BM_CairoPayroll opens its PDF surface with.
    TCollectingSurface(TPageDrawing& page, std::vector<TFontFile>& fonts)
        : gdi::TSurfaceBase({TDeviceTechnology::dtRasterDisplay, 96, 96, 816, 1056})
        , m_page(page)
        , m_fonts(fonts)
    {}

    // Counts draw calls the cairo replay cannot reproduce; Collected throws when a page leaves it
    // above zero, so the comparison never silently drops content.
    size_t Ignored = 0;

protected:
    // State, clip and move calls record nothing; the only clip that reaches the replay is the
    // rectangle passed to onTextOut.
    void onSave() override {}

    void onRestore(int32_t) override {}

    void onIntersectClipRect(const TRect&) override {}

    void onExcludeClipRect(const TRect&) override {}

    void onSelectClipRegion(std::span<const TRect>, TRegionMode) override {}

    void onSelectClipPath(TRegionMode) override {}

    void onMoveTo(TPoint) override {}

    // A zero-width pen is stored as width 1, so the replay always strokes at least one pixel.
    void onLineTo(TPoint from, TPoint to) override
    {
        const TSurfacePen& pen = State().Pen;
        Add({TShape::TKind::Line,
             {from.x, from.y, to.x, to.y},
             pen.Color,
             static_cast<double>(std::max(pen.Width, 1)),
             pen.Style == TPenStyle::psDot});
    }

    // A rectangle can produce two shapes, the fill before the frame, so the replay paints the
    // outline over the area as the page did.
    void onRectangle(const TRect& box) override
    {
        if (State().Brush.Style != TBrushStyle::bsClear) {
            Add({TShape::TKind::Fill, box, State().Brush.Color, 0, false});
        }
        if (State().Pen.Style != TPenStyle::psClear) {
            Add({TShape::TKind::Frame,
                 box,
                 State().Pen.Color,
                 static_cast<double>(std::max(State().Pen.Width, 1)),
                 false});
        }
    }

    void onRoundRect(const TRect&, int32_t, int32_t) override { ++Ignored; }

    void onEllipse(const TRect&) override { ++Ignored; }

    void onArc(TArcKind, const TRect&, TPoint, TPoint) override { ++Ignored; }

    void onPoly(TPolyKind, TPoint, std::span<const TPoint>, std::span<const int32_t>) override
    {
        ++Ignored;
    }

    void onPolyDraw(TPoint, std::span<const TPoint>, std::span<const uint8_t>) override
    {
        ++Ignored;
    }

    void onSetPixel(TPoint, TColor) override { ++Ignored; }

    // The raster operation is not stored; the replay always paints the brush colour over the box.
    void onPatBlt(const TRect& rect, TRasterOp) override
    {
        Add({TShape::TKind::Fill, rect, State().Brush.Color, 0, false});
    }

    // Counting once at the start of a path is enough for Collected to reject the page.
    void onBeginPath() override { ++Ignored; }

    void onEndPath() override {}

    void onAbortPath() override {}

    void onCloseFigure() override {}

    void onPaintPath(TPathPaint) override { ++Ignored; }

    void onTextOut(
            TPoint at,
            std::u16string_view text,
            std::span<const int32_t> advances,
            TTextOutOption options,
            const TRect& rect) override
    {
        const gdi::TFontInstance& font = SelectedFont();
        const gdi::TFontFacePtr& face = font.Face();
        const TFontFile file{face->FilePath(), face->FaceIndex()};
        // Linear search; a font file met for the first time is appended, so indexes already stored
        // in earlier runs stay valid.
        auto found = std::find_if(m_fonts.begin(), m_fonts.end(), [&](const TFontFile& f) {
            return !(f < file) && !(file < f);
        });
        if (found == m_fonts.end()) {
            m_fonts.push_back(file);
            found = m_fonts.end() - 1;
        }
        TTextRun run;
        run.X = at.x;
        run.Y = at.y;
        // cairo_show_glyphs places glyphs by baseline, so top-aligned text is moved down by the
        // font's ascent.
        if (State().TextAlign.Vert == TVertAlign::vaTop) {
            run.Y += font.Metrics().Ascent;
        }
        double pen = 0;
        // One glyph per UTF-16 unit, so advances must hold at least text.size() entries; pen ends
        // as the run's width, 20 for advances 7, 8 and 5.
        for (size_t i = 0; i < text.size(); ++i) {
            run.Glyphs.push_back(font.Glyph(text[i]));
            run.Offsets.push_back(pen);
            pen += advances[i];
        }
        // Right alignment moves the start left by the whole width, 20 in that example, centring by
        // half of it, 10.
        if (State().TextAlign.Horz == THorzAlign::haRight) {
            run.X -= pen;
        } else if (State().TextAlign.Horz == THorzAlign::haCenter) {
            run.X -= pen / 2;
        }
        run.Font = static_cast<int>(found - m_fonts.begin());
        run.Size = font.PixelSize();
        run.Color = State().TextColor;
        run.Clipped =
                (static_cast<int>(options) & static_cast<int>(TTextOutOption::tooClipped)) != 0;
        run.Clip = rect;
        // The index is taken before the push, so it equals the position the run is stored at.
        m_page.Order.emplace_back(true, m_page.Texts.size());
        m_page.Texts.push_back(std::move(run));
    }

    void onDrawBitmap(const TRect&, const TSurfaceBitmap&, const TRect&, TRasterOp, TColor) override
    {
        ++Ignored;
    }

    void onDrawMonoBitmap(const TRect&, const TMonoBitmap&, TColor, TRasterOp) override
    {
        ++Ignored;
    }

    void onPlayMetafile(const TMetafile&, const TXForm&) override { ++Ignored; }

private:
    void Add(const TShape& shape)
    {
        // Same order-then-push step as for texts, keeping Order's indexes equal to positions in
        // Shapes.
        m_page.Order.emplace_back(false, m_page.Shapes.size());
        m_page.Shapes.push_back(shape);
    }

    TPageDrawing& m_page;
    std::vector<TFontFile>& m_fonts;
};

struct TCollected
{
    std::vector<TPageDrawing> Pages;
    std::vector<TFontFile> Fonts;
};

// Paints each page once onto a collecting surface and caches the result per page count, so
// BM_CairoPayroll's iterations only replay; a non-empty Pages means the count is done.
const TCollected& Collected(int32_t pages)
{
    static std::map<int32_t, TCollected> cache;
    TCollected& collected = cache[pages];
    if (!collected.Pages.empty()) {
        return collected;
    }
    TCvFileStream stream(g_archives.Payroll(pages).string(), fmOpenRead);
    TrwVirtualPage page;
    // The header is read first so that PageCount is known; pages are numbered from 1.
    page.ReadHeader(stream);
    for (int32_t n = 1; n <= page.PageCount(); ++n) {
        page.LoadPage(n, stream);
        TPageDrawing& drawing = collected.Pages.emplace_back();
        drawing.Width = page.Width();
        drawing.Height = page.Height();
        TCollectingSurface surface(drawing, collected.Fonts);
        page.SetCanvas(&surface);
        page.Paint();
        // The canvas is cleared before the surface is destroyed at the end of the loop body, so
        // the page keeps no pointer to it.
        page.SetCanvas(nullptr);
        if (surface.Ignored != 0) {
            throw Exception("The payroll page drew something the cairo replay does not draw");
        }
    }
    return collected;
}

void SetColor(cairo_t* cr, TColor color)
{
    // The low byte is red, the next green and the third blue; 0x00FF8000 gives red 0, green
    // 128/255 and blue 1.
    cairo_set_source_rgb(
            cr,
            (color & 0xFF) / 255.0,
            ((color >> 8) & 0xFF) / 255.0,
            ((color >> 16) & 0xFF) / 255.0);
}

void BM_CairoPayroll(benchmark::State& state)
{
    const auto pages = static_cast<int32_t>(state.range(0));
    const TCollected& collected = Collected(pages);
    const fs::path output = TempPath("cairo.pdf");
    // One FreeType library serves the whole benchmark, while the faces are opened inside each
    // iteration, so loading fonts is part of every timed run.
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    for (auto _ : state) {
        // The first size is replaced by cairo_pdf_surface_set_size before each page is drawn.
        cairo_surface_t* surface = cairo_pdf_surface_create(output.c_str(), 612, 792);
        cairo_t* cr = cairo_create(surface);
        std::vector<cairo_font_face_t*> faces;
        for (const TFontFile& file : collected.Fonts) {
            FT_Face face = nullptr;
            FT_New_Face(library, file.Path.c_str(), file.Index, &face);
            // The cairo face takes over the FreeType face: the destroy callback stored with it
            // calls FT_Done_Face when the cairo face's last reference is released. The static
            // key's address names that slot, the same for every face.
            cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
            static cairo_user_data_key_t key;
            cairo_font_face_set_user_data(
                    cairoFace, &key, face, [](void* f) { FT_Done_Face(static_cast<FT_Face>(f)); });
            faces.push_back(cairoFace);
        }
        std::vector<cairo_glyph_t> glyphs;
        for (const TPageDrawing& page : collected.Pages) {
            // Pixels at 96 per inch times 0.75 give points at 72 per inch: 816 pixels become 612
            // points.
            cairo_pdf_surface_set_size(surface, page.Width * 0.75, page.Height * 0.75);
            // The save and restore around the scale start each page from the unscaled matrix;
            // without them the scales would compound to 0.5625 on the second page.
            cairo_save(cr);
            cairo_scale(cr, 0.75, 0.75); // drawn in pixels of 96 per inch
            for (const auto& [isText, index] : page.Order) {
                if (isText) {
                    const TTextRun& run = page.Texts[index];
                    if (run.Clipped) {
                        // The clip gets its own save and restore so it bounds this run only.
                        cairo_save(cr);
                        cairo_rectangle(
                                cr,
                                run.Clip.Left,
                                run.Clip.Top,
                                run.Clip.Right - run.Clip.Left,
                                run.Clip.Bottom - run.Clip.Top);
                        cairo_clip(cr);
                    }
                    cairo_set_font_face(cr, faces[static_cast<size_t>(run.Font)]);
                    cairo_set_font_size(cr, run.Size);
                    SetColor(cr, run.Color);
                    // The glyph buffer is reused across runs so it is not reallocated for every
                    // run.
                    glyphs.resize(run.Glyphs.size());
                    for (size_t i = 0; i < glyphs.size(); ++i) {
                        glyphs[i] = {run.Glyphs[i], run.X + run.Offsets[i], run.Y};
                    }
                    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
                    if (run.Clipped) {
                        cairo_restore(cr);
                    }
                    continue;
                }
                const TShape& shape = page.Shapes[index];
                const TRect& b = shape.Box;
                SetColor(cr, shape.Color);
                switch (shape.Kind) {
                case TShape::TKind::Fill:
                    cairo_rectangle(cr, b.Left, b.Top, b.Right - b.Left, b.Bottom - b.Top);
                    cairo_fill(cr);
                    break;
                case TShape::TKind::Frame:
                    cairo_set_line_width(cr, shape.Width);
                    cairo_rectangle(cr, b.Left, b.Top, b.Right - b.Left, b.Bottom - b.Top);
                    cairo_stroke(cr);
                    break;
                case TShape::TKind::Line: {
                    static const double dots[] = {1, 1};
                    // A dotted line uses one unit drawn and one skipped; a count of 0 turns
                    // dashing off. Dashing is cleared after the stroke so later frames are drawn
                    // solid.
                    cairo_set_dash(cr, dots, shape.Dotted ? 2 : 0, 0);
                    cairo_set_line_width(cr, shape.Width);
                    // Half a pixel centres a one-pixel line on a pixel row instead of straddling
                    // two rows.
                    cairo_move_to(cr, b.Left + 0.5, b.Top + 0.5);
                    cairo_line_to(cr, b.Right + 0.5, b.Bottom + 0.5);
                    cairo_stroke(cr);
                    cairo_set_dash(cr, nullptr, 0, 0);
                    break;
                }
                }
            }
            cairo_restore(cr);
            cairo_show_page(cr);
        }
        cairo_destroy(cr);
        // Finishing the surface completes the file; the faces are released only after that.
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
        for (cairo_font_face_t* face : faces) {
            cairo_font_face_destroy(face);
        }
    }
    FT_Done_FreeType(library);
    state.SetItemsProcessed(state.iterations() * pages);
    // As in BM_ExportPayroll, the size is the last iteration's file.
    state.counters["pdf_bytes"] = static_cast<double>(fs::file_size(output));
    fs::remove(output);
}

BENCHMARK(BM_CairoPayroll)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// ----- Peak memory ------------------------------------------------------------------------------

// Runs the program's export of a payroll register of N pages in a process of its own and reports
// that process's peak resident set.
void BM_ExportPeakMemory(benchmark::State& state)
{
    const auto pages = static_cast<int32_t>(state.range(0));
    const std::string archive = g_archives.Payroll(pages).string();
    const std::string output = TempPath("memory.pdf").string();
    long peakKiB = 0;
    for (auto _ : state) {
        // posix_spawn does not search PATH, so DAV_PROGRAM must be a path it can open directly;
        // the same string also becomes the child's argv[0].
        std::vector<std::string> args = {
                DAV_PROGRAM, "--export-pdf", archive, "-o", output, "--compress"};
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start the program");
            return;
        }
        int status = 0;
        rusage usage{};
        // wait4 returns the child's exit status and its own resource usage together, so ru_maxrss
        // is the export process's peak in kilobytes and excludes this benchmark's memory.
        wait4(pid, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the export failed");
            return;
        }
        // Only the last iteration's peak is kept; with Iterations(1) that is the single run.
        peakKiB = usage.ru_maxrss;
    }
    // Kilobytes over 1024 give MiB: 524288 KiB reports 512.
    state.counters["peak_rss_MiB"] = static_cast<double>(peakKiB) / 1024.0;
    state.counters["pdf_MiB"] = static_cast<double>(fs::file_size(output)) / (1024.0 * 1024.0);
    fs::remove(output);
}

// At 100,000 pages the register is built by g_archives.Payroll before the loop, so its
// construction is not timed.
BENCHMARK(BM_ExportPeakMemory)->Arg(1000)->Arg(100000)->Unit(benchmark::kSecond)->Iterations(1);

// ----- Encryption and signatures ----------------------------------------------------------------
//
// Run: build/ci/bench/pdf/pdf_export_bench --benchmark_filter='BesidePlain|SHA256|Sign|Key|AES'
// The protected or signed export alternates with the plain one within each iteration, so that
// both meet the same machine; the reported time is the protected or signed export's, the
// counters give both (wall and processor time) and their ratio or difference.

// Processor time of the process, which a busy machine disturbs less than the clock.
double ProcessSeconds()
{
    timespec t{};
    // CLOCK_PROCESS_CPUTIME_ID counts the processor time of all threads of the process; 2 s and
    // 500,000,000 ns give 2.5.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The key file of the run, removed at exit.
struct TKeyFile
{
    ~TKeyFile()
    {
        std::error_code ec;
        fs::remove(Path, ec);
    }

    // Fixed when the global is constructed, before any benchmark runs; BenchKey writes the PKCS#12
    // file at this path and the destructor removes it at exit.
    const std::string Path = TempPath("key.p12").string();
};

const TKeyFile g_keyFile;

// An RSA-2048 key with a self-signed certificate, as openssl makes them, read once.
const std::shared_ptr<const TPDFSigningKey>& BenchKey()
{
    // A function-local static is initialised once, on the first call; if the initialiser throws it
    // stays uninitialised and the next call tries again.
    static const std::shared_ptr<const TPDFSigningKey> key = [] {
        const std::string pem = TempPath("key.pem").string();
        const std::string certificate = TempPath("cert.pem").string();
        const std::string& p12 = g_keyFile.Path;
        // Two openssl steps: a self-signed certificate with an unencrypted 2048-bit RSA key, then
        // both packed into a PKCS#12 file under the password Load is given below.
        const std::string command =
                "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=Bench -days 2 -keyout " + pem
                + " -out " + certificate + " 2>/dev/null && openssl pkcs12 -export -passout "
                + "pass:bench -inkey " + pem + " -in " + certificate + " -out " + p12;
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("openssl could not make the key file");
        }
        auto loaded = TPDFSigningKey::Load(p12, "bench");
        // The PEM files are only intermediates; the PKCS#12 file stays for BM_LoadKeyFile.
        fs::remove(pem);
        fs::remove(certificate);
        return loaded;
    }();
    return key;
}

void ExportBesidePlain(benchmark::State& state, const TrwPDFInfoRec& other)
{
    const auto pages = static_cast<int32_t>(state.range(0));
    const fs::path archive = g_archives.Payroll(pages);
    TrwPDFInfoRec plain;
    plain.Compression = true;
    const fs::path plainOutput = TempPath("plain.pdf");
    const fs::path otherOutput = TempPath("other.pdf");
    double wall[2] = {0, 0};
    double processor[2] = {0, 0};
    // which is 0 for plain and 1 for the other export; opening the archive falls inside both
    // clocks.
    auto run = [&](int which, const TrwPDFInfoRec& options, const fs::path& output) {
        const auto start = std::chrono::steady_clock::now();
        const double startProcessor = ProcessSeconds();
        TCvFileStream stream(archive.string(), fmOpenRead);
        TComPtr<ICvDualStream> result;
        ExportToPDF(stream, nullptr, &options, result, output.string());
        processor[which] += ProcessSeconds() - startProcessor;
        const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        wall[which] += seconds;
        return seconds;
    };
    for (auto _ : state) {
        run(0, plain, plainOutput);
        // SetIterationTime is only honoured with UseManualTime, which each registration of a
        // benchmark calling this sets.
        state.SetIterationTime(run(1, other, otherOutput));
    }
    const auto iterations = static_cast<double>(state.iterations());
    // Averages per iteration: 2.5 s of plain wall time over 5 iterations reports 500 ms.
    state.counters["plain_ms"] = wall[0] * 1000 / iterations;
    state.counters["other_ms"] = wall[1] * 1000 / iterations;
    state.counters["plain_cpu_ms"] = processor[0] * 1000 / iterations;
    state.counters["other_cpu_ms"] = processor[1] * 1000 / iterations;
    // Both totals cover the same iterations, so the ratio of totals equals the ratio of the
    // averages.
    state.counters["cpu_ratio"] = processor[1] / processor[0];
    state.counters["cpu_extra_ms"] = (processor[1] - processor[0]) * 1000 / iterations;
    state.counters["plain_bytes"] = static_cast<double>(fs::file_size(plainOutput));
    state.counters["other_bytes"] = static_cast<double>(fs::file_size(otherOutput));
    fs::remove(plainOutput);
    fs::remove(otherOutput);
}

void BM_ExportPayrollAES256BesidePlain(benchmark::State& state)
{
    TrwPDFInfoRec options;
    options.Compression = true;
    options.OwnerPassword = "owner";
    options.UserPassword = "user";
    options.ProtectionOptions = coPrint;
    options.ProtectionKeyLength = TPDFKeyLength::kl256;
    ExportBesidePlain(state, options);
}

BENCHMARK(BM_ExportPayrollAES256BesidePlain)
        ->Arg(1000)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);

// The whole file is hashed on its way out; beyond that a signature costs one CMS signature and
// the tail of the file held back. One page shows that part alone.
void BM_ExportPayrollSignedBesidePlain(benchmark::State& state)
{
    TrwPDFInfoRec options;
    options.Compression = true;
    // BenchKey runs here, before ExportBesidePlain's loop, so generating the key with openssl is
    // never timed.
    options.SigningKey = BenchKey();
    ExportBesidePlain(state, options);
}

BENCHMARK(BM_ExportPayrollSignedBesidePlain)
        ->Arg(1000)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
// The same function registered again with one page, and more iterations because each one is short.
BENCHMARK(BM_ExportPayrollSignedBesidePlain)
        ->Arg(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(50);

void BM_SHA256(benchmark::State& state)
{
    // Blocks of the size the document writes out.
    const std::string block(64 * 1024, 'x');
    // 1024 blocks of 64 KiB hash 64 MiB per iteration, the figure SetBytesProcessed reports.
    constexpr int kBlocks = 1024;
    for (auto _ : state) {
        TSHA256 digest;
        for (int i = 0; i < kBlocks; ++i) {
            digest.Update(block);
        }
        benchmark::DoNotOptimize(digest.Final());
    }
    state.SetBytesProcessed(state.iterations() * kBlocks * static_cast<int64_t>(block.size()));
}

BENCHMARK(BM_SHA256)->Unit(benchmark::kMillisecond);

void BM_SignDigest(benchmark::State& state)
{
    const auto& key = BenchKey();
    // 32 bytes is the length of a SHA-256 digest; only the length matters for the timing.
    const std::string digest(32, '\x5a');
    for (auto _ : state) {
        benchmark::DoNotOptimize(key->Sign(digest));
    }
}

BENCHMARK(BM_SignDigest)->Unit(benchmark::kMillisecond);

void BM_LoadKeyFile(benchmark::State& state)
{
    // The first call creates the key file, so the loop times only reading and decoding it.
    BenchKey();
    for (auto _ : state) {
        benchmark::DoNotOptimize(TPDFSigningKey::Load(g_keyFile.Path, "bench"));
    }
}

BENCHMARK(BM_LoadKeyFile)->Unit(benchmark::kMillisecond);

// The key derivation of one AES-256 document (four password hashes).
void BM_AES256Derivation(benchmark::State& state)
{
    // Fixed inputs, so every iteration repeats exactly the same derivation.
    const std::string fileKey(32, '\x11');
    const std::string random(36, '\x22');
    for (auto _ : state) {
        benchmark::DoNotOptimize(AES256Values("user", "owner", fileKey, -3904, random));
    }
}

BENCHMARK(BM_AES256Derivation)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace dav

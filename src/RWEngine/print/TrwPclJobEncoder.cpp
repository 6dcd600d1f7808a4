// The raw PCL route: one PCL 5 stream for the whole job. Each page starts with its paper, tray and
// duplex commands (only where they change, since on a printer they start a new sheet), then its
// pieces in order: drawn content as raster graphics at its place on the sheet, raw bytes as they
// are, each piece of them in a write of its own; a form feed ends it. A page that would carry
// nothing gets one white dot, since some printers do not eject a sheet that nothing was put on
// (a blank back side in a duplex job would then shift every following page). PCL units are
// device pixels (ESC & u # D), and a PCL position is a position on the sheet.

#include "RWEngine/print/TrwJobEncoder.h"
#include "RWEngine/print/TrwPclRaster.h"
#include "RWEngine/print/TrwSheetRenderer.h"
#include "platform/print/PrintService.h"

#include <algorithm>
#include <optional>

namespace dav {

namespace {

constexpr size_t kChunk = 64 * 1024;

// PCL page size codes (ESC & l # A) of the device mode's paper size codes.
int32_t PclPageSize(int16_t paperCode)
{
    switch (paperCode) {
    case 1:
    case 18:
        return 2; // Letter
    case 3:
    case 17:
        return 6; // Ledger (11 x 17)
    case 5:
        return 3; // Legal
    case 7:
        return 1; // Executive
    case 8:
        return 27; // A3
    case 9:
        return 26; // A4
    case 11:
        return 25; // A5
    case 12:
        return 46; // JIS B4
    case 13:
        return 45; // JIS B5
    case 19:
    case 20:
        return 81; // Com-10 (the nearest envelope a PCL 5 printer knows for No. 9 too)
    default:
        return -1; // the printer's own paper
    }
}

// The PCL paper source of a tray: the driver's own PCL code, else its PostScript media
// position, which PCL drivers take as the paper source; manual feed is source 2.
int32_t PclSource(const print::TPaperSource& source)
{
    if (source.PclSource >= 0) {
        return source.PclSource;
    }
    if (source.ManualFeed) {
        return 2;
    }
    return source.MediaPosition;
}

struct TPageSetup
{
    int32_t PageSize = -1;
    bool Landscape = false;
    int32_t Source = -1;
    int32_t Duplex = 0; // ESC & l # S

    friend bool operator==(const TPageSetup&, const TPageSetup&) = default;
};

class TrwPclJobEncoder final : public IrwJobEncoder
{
public:
    TrwPclJobEncoder(print::IByteSink& sink, int32_t copies)
        : m_sink(sink)
    {
        m_out = "\x1b"
                "E";
        if (copies > 1) {
            Command("\x1b&l", copies, 'X');
        }
    }

    void Page(const TrwRecordedPage& page) override
    {
        const TrwSheetSetup& sheet = page.Sheet;
        const int32_t dpi = sheet.Device.PixelsPerInchX;
        TPageSetup setup;
        setup.PageSize = PclPageSize(sheet.PaperCode);
        setup.Landscape = sheet.Landscape;
        setup.Source = sheet.Source ? PclSource(*sheet.Source) : -1;
        setup.Duplex = sheet.Duplex == 2 ? 1 : sheet.Duplex == 3 ? 2 : 0;
        if (!m_setup || !(*m_setup == setup)) {
            if (setup.PageSize >= 0) {
                Command("\x1b&l", setup.PageSize, 'A');
            }
            Command("\x1b&l", setup.Landscape ? 1 : 0, 'O');
            // Source 0 would eject the page.
            if (setup.Source > 0) {
                Command("\x1b&l", setup.Source, 'H');
            }
            Command("\x1b&l", setup.Duplex, 'S');
            m_setup = setup;
        }
        // Units of the device, positions from the sheet's top left corner (no margins), no
        // perforation skip, raster turning with the page.
        Command("\x1b&u", dpi, 'D');
        m_out += "\x1b&l0E\x1b&a0L\x1b&l0L\x1b*r0F";
        Flush(false);

        const int64_t start = Produced();
        TrwPclRaster raster(m_out, dpi);
        for (const TrwPageItem& item : page.Items) {
            if (!item.Drawing) {
                WriteRaw(item.Raw);
                continue;
            }
            const TRect bounds = TrwSheetRenderer::SheetBounds(sheet, *item.Drawing);
            if (bounds.IsEmpty()) {
                continue;
            }
            const int32_t left = bounds.Left / 8 * 8;
            const int32_t band = TrwSheetRenderer::BandRows(bounds.Right - left);
            for (int32_t y = bounds.Top; y < bounds.Bottom; y += band) {
                const TRect region{left, y, bounds.Right, std::min(y + band, bounds.Bottom)};
                const auto pixels = m_renderer.Render(sheet, std::span(&item.Drawing, 1), region);
                raster.AddBand(pixels.Data, pixels.Stride, region);
                Flush(false);
            }
        }
        if (Produced() == start) {
            // A 1 x 1 dot rectangle filled white (ESC * c # P, pattern 1) at the printable
            // area's corner: the sheet has something on it and stays white.
            Command("\x1b*p", sheet.Device.PhysicalOffsetX, 'X');
            Command("\x1b*p", sheet.Device.PhysicalOffsetY, 'Y');
            m_out += "\x1b*c1a1b1P";
        }
        m_out += '\f';
        Flush(false);
    }

    void Raw(std::string_view bytes) override { WriteRaw(bytes); }

    void Finish() override
    {
        m_out += "\x1b"
                 "E";
        Flush(true);
    }

private:
    void Command(std::string_view prefix, int32_t value, char terminator)
    {
        m_out += prefix;
        m_out += std::to_string(value);
        m_out += terminator;
    }

    void Flush(bool all)
    {
        if (!all && m_out.size() < kChunk) {
            return;
        }
        size_t at = 0;
        while (at < m_out.size()) {
            const size_t n = std::min(kChunk, m_out.size() - at);
            Write({m_out.data() + at, n});
            at += n;
        }
        m_out.clear();
    }

    // Raw bytes after everything before them.
    void WriteRaw(std::string_view bytes)
    {
        if (bytes.empty()) {
            return;
        }
        Flush(true);
        Write(bytes);
    }

    void Write(std::string_view bytes)
    {
        m_sink.Write({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
        m_written += static_cast<int64_t>(bytes.size());
    }

    // Bytes of the document so far.
    int64_t Produced() const { return m_written + static_cast<int64_t>(m_out.size()); }

    print::IByteSink& m_sink;
    std::string m_out;
    int64_t m_written = 0;
    std::optional<TPageSetup> m_setup;
    TrwSheetRenderer m_renderer;
};

} // namespace

std::unique_ptr<IrwJobEncoder> MakePclJobEncoder(print::IByteSink& sink, int32_t copies)
{
    return std::make_unique<TrwPclJobEncoder>(sink, copies);
}

} // namespace dav

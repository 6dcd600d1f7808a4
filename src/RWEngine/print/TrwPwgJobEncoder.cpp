// The PWG raster route: each page is rendered band by band onto the whole sheet, turned onto the
// sheet's feed orientation for landscape pages, and written as it comes. Rows no drawing reaches
// are written white without being drawn.

#include "QvClasses/Rounding.h"
#include "RWEngine/print/TrwJobEncoder.h"
#include "RWEngine/print/TrwSheetRenderer.h"
#include "platform/print/PwgRasterWriter.h"

#include <algorithm>
#include <vector>

namespace dav {

namespace {

int32_t Points(int32_t hundredthsOfMm)
{
    return Round(hundredthsOfMm * 72.0 / 2540.0);
}

class TrwPwgJobEncoder final : public IrwJobEncoder
{
public:
    explicit TrwPwgJobEncoder(print::IByteSink& sink)
        : m_writer(sink)
    {}

    void Page(const TrwRecordedPage& page) override
    {
        const TrwSheetSetup& sheet = page.Sheet;
        const TDeviceInfo& d = sheet.Device;
        std::vector<TMetafilePtr> drawings;
        TRect used; // sheet pixels in the page's orientation
        for (const TrwPageItem& item : page.Items) {
            if (!item.Drawing) {
                continue;
            }
            const TRect b = TrwSheetRenderer::SheetBounds(sheet, *item.Drawing);
            if (b.IsEmpty()) {
                continue;
            }
            drawings.push_back(item.Drawing);
            used = used.IsEmpty() ? b
                                  : TRect{std::min(used.Left, b.Left),
                                          std::min(used.Top, b.Top),
                                          std::max(used.Right, b.Right),
                                          std::max(used.Bottom, b.Bottom)};
        }

        print::TPwgPageHeader h;
        // The raster is the sheet as it is fed: portrait.
        h.Width = sheet.Landscape ? d.PhysicalHeight : d.PhysicalWidth;
        h.Height = sheet.Landscape ? d.PhysicalWidth : d.PhysicalHeight;
        h.ResolutionX = sheet.Landscape ? d.PixelsPerInchY : d.PixelsPerInchX;
        h.ResolutionY = sheet.Landscape ? d.PixelsPerInchX : d.PixelsPerInchY;
        h.PageWidthPoints = Points(sheet.Media.Width);
        h.PageLengthPoints = Points(sheet.Media.Length);
        h.PageSizeName = sheet.Media.Name;
        h.Color = sheet.Color;
        h.Duplex = sheet.Duplex == 2 || sheet.Duplex == 3;
        h.Tumble = sheet.Duplex == 3;
        if (sheet.Source) {
            h.MediaPosition = sheet.Source->MediaPosition;
            h.ManualFeed = sheet.Source->ManualFeed;
        }
        h.Orientation = sheet.Landscape ? 1 : 0;
        m_writer.BeginPage(h);

        // Portrait raster rows the drawing can reach.
        int32_t top = h.Height;
        int32_t bottom = h.Height;
        if (!used.IsEmpty()) {
            // Landscape content is turned a quarter counter-clockwise onto the sheet: its column
            // x lands on raster row (height - 1 - x).
            top = sheet.Landscape ? h.Height - used.Right : used.Top;
            bottom = sheet.Landscape ? h.Height - used.Left : used.Bottom;
        }
        m_writer.WriteWhiteRows(top);
        if (!sheet.Landscape) {
            const int32_t band = TrwSheetRenderer::BandRows(h.Width);
            for (int32_t y = top; y < bottom; y += band) {
                const int32_t rows = std::min(band, bottom - y);
                const auto pixels = m_renderer.Render(sheet, drawings, {0, y, h.Width, y + rows});
                m_writer.WriteRows(pixels.Data, pixels.Stride, rows);
            }
        } else {
            const int32_t band = TrwSheetRenderer::BandRows(h.Width);
            m_turned.resize(static_cast<size_t>(h.Width) * band);
            for (int32_t y = top; y < bottom; y += band) {
                const int32_t rows = std::min(band, bottom - y);
                // Raster rows y .. y + rows are the content's columns H - y - rows .. H - y.
                const auto strip = m_renderer.Render(
                        sheet, drawings, {h.Height - y - rows, 0, h.Height - y, h.Width});
                for (int32_t r = 0; r < rows; ++r) {
                    uint32_t* out = m_turned.data() + static_cast<size_t>(r) * h.Width;
                    const int32_t column = rows - 1 - r;
                    for (int32_t x = 0; x < h.Width; ++x) {
                        const auto* row = reinterpret_cast<const uint32_t*>(
                                strip.Data + static_cast<ptrdiff_t>(x) * strip.Stride);
                        out[x] = row[column];
                    }
                }
                m_writer.WriteRows(
                        reinterpret_cast<const uint8_t*>(m_turned.data()), h.Width * 4, rows);
            }
        }
        m_writer.WriteWhiteRows(h.Height - bottom);
        m_writer.EndPage();
    }

    void Raw(std::string_view) override {}

    void Finish() override { m_writer.Finish(); }

private:
    print::TPwgRasterWriter m_writer;
    TrwSheetRenderer m_renderer;
    std::vector<uint32_t> m_turned;
};

} // namespace

std::unique_ptr<IrwJobEncoder> MakePwgJobEncoder(print::IByteSink& sink)
{
    return std::make_unique<TrwPwgJobEncoder>(sink);
}

} // namespace dav

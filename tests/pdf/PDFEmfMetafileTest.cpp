/*
 * Checks that drawing on a page's canvas is recorded as an enhanced metafile. The metafile
 * services get a factory that keeps the recorded bytes and returns a translator adding nothing to
 * the page. The test then walks the records.
 */
#include "PDFTestDocument.h"
#include "QvClasses/DrawingSurface.h"
#include "pdf/TPDFEmfMetafile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace dav {
namespace {

// Copies four bytes at the offset into a uint32_t in host byte order; the caller keeps at + 4
// within the string.
uint32_t U32At(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

class TCapturingTranslator : public IPDFMetafileTranslator
{
public:
    TSize DrawingSize() override { return {0, 0}; } // adds nothing to the page

    void Translate(TPDFPage&) override {}
};

TEST(TPDFEmfMetafile, APageCanvasRecordsEnhancedMetafileRecords)
{
    test::TMemoryDocument doc;
    std::string recorded;
    doc.Document.SetMetafileServices(EmfMetafileServices([&](TPDFPage&, const std::string& bytes) {
        recorded = bytes;
        return std::make_unique<TCapturingTranslator>();
    }));
    doc.Document.BeginDoc();
    doc.Page().SetPageSize(1); // Letter: 816 x 1056 reference pixels
    IDrawingSurface& canvas = doc.Document.Canvas()->Canvas();
    canvas.Rectangle({10, 20, 110, 70});
    doc.Finish();

    ASSERT_GE(recorded.size(), 88u);
    EXPECT_EQ(U32At(recorded, 0), 1u) << "EMR_HEADER first";
    EXPECT_EQ(U32At(recorded, 40), 0x464D4520u) << "the \" EMF\" signature";
    // The frame's right edge is 816 pixels at 96 dpi expressed in 0.01 mm: 816 × 2540 / 96 =
    // 21590.
    EXPECT_EQ(static_cast<int32_t>(U32At(recorded, 32)), 816 * 2540 / 96) << "frame right, 0.01 mm";
    std::vector<uint32_t> types;
    bool rectangle = false;
    // Every record begins with its type and byte size, so adding the size steps to the next
    // record. The size ≥ 8 assertion stops an endless loop on a zero size.
    for (size_t at = 0; at + 8 <= recorded.size();) {
        const uint32_t type = U32At(recorded, at);
        const uint32_t size = U32At(recorded, at + 4);
        ASSERT_GE(size, 8u);
        if (type == 43) { // EMR_RECTANGLE
            // The rectangle record's bounds follow its 8-byte head in the order left, top, right,
            // bottom.
            rectangle = U32At(recorded, at + 8) == 10 && U32At(recorded, at + 12) == 20
                        && U32At(recorded, at + 16) == 110 && U32At(recorded, at + 20) == 70;
        }
        types.push_back(type);
        at += size;
    }
    EXPECT_TRUE(rectangle) << "the rectangle as drawn";
    EXPECT_EQ(types.back(), 14u) << "EMR_EOF last";
}

} // namespace
} // namespace dav

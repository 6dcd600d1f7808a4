#pragma once

// The metafile canvas of PDF pages on the drawing surface's EMF recorder: what the caller draws on
// a page's canvas is recorded as MS-EMF at the 96-dpi reference screen and handed to the
// translator when the canvas is closed.

#include "pdf/IPDFMetafile.h"

#include <memory>

namespace dav {

namespace gdi {
class TEmfRecorder;
} // namespace gdi

class TPDFEmfMetafile final : public IPDFMetafile
{
public:
    TPDFEmfMetafile(int widthPixels, int heightPixels);
    ~TPDFEmfMetafile() override;

    void Resize(int widthPixels, int heightPixels) override;
    IDrawingSurface& Canvas() override;
    std::string Finish() override;

private:
    std::unique_ptr<gdi::TEmfRecorder> m_recorder;
};

// Services whose metafiles are TPDFEmfMetafile; the translator is given by the caller (none: the
// canvas is recorded but adds nothing to the page).
TPDFMetafileServices EmfMetafileServices(
        std::function<std::unique_ptr<IPDFMetafileTranslator>(TPDFPage&, std::string)> translator =
                {});

} // namespace dav

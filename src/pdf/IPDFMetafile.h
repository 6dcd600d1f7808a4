#pragma once

// The metafile canvas of a PDF page. A page records the caller's drawing on a metafile sized in
// pixels of the reference screen; when the page is finished the recorded enhanced-metafile bytes
// go to a translator that appends equivalent content to the page. Both sides come from outside
// this folder (the metafile recorder of the drawing surface, the translator of the export) and
// plug in through TPDFMetafileServices.

#include "QvClasses/Types.h"

namespace dav {
class IDrawingSurface;
} // namespace dav

#include <functional>
#include <memory>
#include <string>

namespace dav {

class TPDFPage;

class IPDFMetafile
{
public:
    virtual ~IPDFMetafile() = default;
    // Gives the recording a new size and a fresh canvas (only before the canvas is handed out).
    virtual void Resize(int widthPixels, int heightPixels) = 0;
    // The surface the caller draws on, in pixels of the reference screen.
    virtual IDrawingSurface& Canvas() = 0;
    // Ends the recording and answers the enhanced-metafile bytes.
    virtual std::string Finish() = 0;
};

class IPDFMetafileTranslator
{
public:
    virtual ~IPDFMetafileTranslator() = default;
    // Size of the drawing: bounds times the translator's scale, plus 1, in each direction.
    virtual TSize DrawingSize() = 0;
    // Appends the drawing to the page through its content operations.
    virtual void Translate(TPDFPage& page) = 0;
};

struct TPDFMetafileServices
{
    std::function<std::unique_ptr<IPDFMetafile>(int widthPixels, int heightPixels)> CreateMetafile;
    // A translator for one page's recorded metafile, which it is given to keep (pages record tens
    // of kilobytes, not copied again).
    std::function<std::unique_ptr<IPDFMetafileTranslator>(TPDFPage& page, std::string metafile)>
            CreateTranslator;
};

} // namespace dav

// Loads every page of an archive and draws it on a surface that measures text but draws
// nothing, then reads its text in reading order: placement entries, text layout, digit nets,
// picture decoding and the page's text on hostile input.

#include "QvClasses/Exceptions.h"
#include "QvClasses/MemoryStream.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/PageText.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "platform/gdi/NullSurface.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = (dav::RegisterResultModelClasses(), true);
    (void)registered;
    dav::TMemoryStream stream;
    stream.WriteBuffer(data, static_cast<int64_t>(size));
    stream.SetPosition(0);
    dav::TrwVirtualPage page;
    try {
        page.ReadHeader(stream);
    } catch (const dav::Exception&) {
        return 0;
    }
    dav::gdi::TNullSurface canvas({dav::TDeviceTechnology::dtNone, 96, 96, 816, 1056});
    page.SetCanvas(&canvas);
    const int32_t pages = std::min(page.PageCount(), 64);
    for (int32_t n = 1; n <= pages; ++n) {
        try {
            page.LoadPage(n, stream);
            page.SetScale(n % 2 == 0 ? 1.5 : 1.0, n % 2 == 0 ? 1.5 : 1.0);
            page.Paint();
            const dav::TrwPageText text = dav::TrwPageText::Read(page, n % 2 == 0 ? 1.5 : 1.0);
            const dav::TrwTextSelection all = text.All();
            if (text.TextOf(all).size() + 1 < all.size() || text.BoxesOf(all).size() > all.size()) {
                __builtin_trap(); // rows and cells only add separators; one box per run
            }
            text.TextOf(text.InRect({0, 0, 400, 300}));
        } catch (const dav::Exception&) {
            // this page draws badly; the others may still draw
        }
    }
    return 0;
}

// Reads an archive's header, then loads every page with its repository and reads each
// placement entry, as the viewer does.

#include "RWEngine/model/Archive.h"

#include "QvClasses/Exceptions.h"
#include "QvClasses/MemoryStream.h"
#include "RWEngine/model/TrwVirtualPage.h"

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
    const int32_t pages = std::min(page.PageCount(), 256);
    for (int32_t n = 1; n <= pages; ++n) {
        try {
            page.LoadPage(n, stream);
            dav::TMemoryStream& entries = page.PageData();
            entries.SetPosition(0);
            while (entries.GetPosition() + 2 <= entries.GetSize()) {
                dav::TrwPrintObject* object = page.Repository().Object(entries.ReadU16());
                if (object == nullptr) {
                    break;
                }
                object->ReadPlacement(entries);
            }
        } catch (const dav::Exception&) {
            // the page stays unreadable; the others may still load
        }
    }
    return 0;
}

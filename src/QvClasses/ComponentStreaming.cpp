/*
 * Keeps one process-wide table of component-stream entry points; SetComponentStreaming replaces it
 * whole, and ComponentStreaming hands it out only once all three entries are set.
 */
#include "QvClasses/ComponentStreaming.h"

#include "QvClasses/Exceptions.h"

namespace dav {

namespace {

TComponentStreaming& Entries()
{
    // A function-local static is constructed on first use, so a static initialiser in another
    // library can install entries safely.
    static TComponentStreaming entries;
    return entries;
}

} // namespace

void SetComponentStreaming(const TComponentStreaming& entries)
{
    Entries() = entries;
}

const TComponentStreaming& ComponentStreaming()
{
    const TComponentStreaming& entries = Entries();
    if (entries.WriteComponent == nullptr || entries.ReadComponent == nullptr
        || entries.ReadNewComponent == nullptr) {
        throw EStreamError("Component streaming is not available");
    }
    return entries;
}

} // namespace dav

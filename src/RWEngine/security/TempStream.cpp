/*
 * Hands out intermediate streams as caller-owned TTempFileStream objects.
 */
#include "RWEngine/security/TempStream.h"

#include "RWEngine/component/TTempFileStream.h"

namespace dav {

std::unique_ptr<TStream> NewTempStream()
{
    return std::make_unique<TTempFileStream>();
}

} // namespace dav

#include "RWEngine/security/TempStream.h"

#include "QvClasses/MemoryStream.h"

namespace dav {

std::unique_ptr<TStream> NewTempStream()
{
    return std::make_unique<TMemoryStream>();
}

} // namespace dav

/*
 * CopyStreamTo gives IStream::CopyTo one shared body. It moves up to cb bytes from source to
 * target in chunks of at most 64 KiB, using only Read and Write, and reports the totals through
 * the optional out-pointers.
 */
#include "QvClasses/IStream.h"

#include <algorithm>
#include <vector>

namespace dav {

HRESULT CopyStreamTo(
        IStream& source, IStream* target, uint64_t cb, uint64_t* cbRead, uint64_t* cbWritten)
{
    if (target == nullptr) {
        return STG_E_INVALIDPOINTER;
    }
    constexpr uint64_t kChunk = 65536;
    // The buffer is never larger than cb. With cb 0 it is empty and the loop does not run.
    std::vector<char> buffer(static_cast<size_t>(std::min(cb, kChunk)));
    uint64_t totalRead = 0;
    uint64_t totalWritten = 0;
    HRESULT result = S_OK;
    while (totalRead < cb) {
        const auto want = static_cast<uint32_t>(std::min(cb - totalRead, kChunk));
        uint32_t got = 0;
        result = source.Read(buffer.data(), want, &got);
        if (Failed(result)) {
            break;
        }
        totalRead += got;
        uint32_t put = 0;
        if (got > 0) {
            result = target->Write(buffer.data(), got, &put);
            totalWritten += put;
            if (Failed(result)) {
                break;
            }
            // A short write that still reports success is turned into STG_E_MEDIUMFULL, so the
            // caller sees that the copy is incomplete.
            if (put < got) {
                result = STG_E_MEDIUMFULL;
                break;
            }
        }
        // A short read with success means the source reached its end, so copying stops before cb
        // bytes.
        if (got < want) {
            break;
        }
    }
    if (cbRead != nullptr) {
        *cbRead = totalRead;
    }
    if (cbWritten != nullptr) {
        *cbWritten = totalWritten;
    }
    // The totals are reported even on failure, so callers can see how far the copy got.
    return Failed(result) ? result : S_OK;
}

} // namespace dav

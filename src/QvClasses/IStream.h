#pragma once

// IStream: the byte-stream interface results travel through between the engine and the
// preview. Counts are 32-bit per call, positions 64-bit; every operation answers a status.

#include "QvClasses/ComBase.h"

#include <cstdint>

namespace dav {

// Seek origins.
constexpr uint32_t STREAM_SEEK_SET = 0;
constexpr uint32_t STREAM_SEEK_CUR = 1;
constexpr uint32_t STREAM_SEEK_END = 2;

// Storage element types reported by Stat.
constexpr uint32_t STGTY_STORAGE = 1;
constexpr uint32_t STGTY_STREAM = 2;

// Stat flags: names are never reported, so both flags behave alike.
constexpr uint32_t STATFLAG_DEFAULT = 0;
constexpr uint32_t STATFLAG_NONAME = 1;

struct STATSTG
{
    uint32_t type = 0;
    uint64_t cbSize = 0;
    int64_t mtime = 0; // seconds since the Unix epoch; 0 when unknown
    uint32_t grfMode = 0;
};

class IStream : public IUnknown
{
public:
    static constexpr TGUID IID = {
            0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

    // Reads up to cb bytes; *cbRead (when given) receives the count. Fewer bytes than asked
    // with S_OK means the end was reached.
    virtual HRESULT Read(void* pv, uint32_t cb, uint32_t* cbRead) = 0;
    virtual HRESULT Write(const void* pv, uint32_t cb, uint32_t* cbWritten) = 0;
    virtual HRESULT Seek(int64_t move, uint32_t origin, uint64_t* newPosition) = 0;
    virtual HRESULT SetSize(uint64_t newSize) = 0;
    // Copies cb bytes from this stream's position to target's position.
    virtual HRESULT CopyTo(IStream* target, uint64_t cb, uint64_t* cbRead, uint64_t* cbWritten) = 0;
    virtual HRESULT Commit(uint32_t flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(uint64_t offset, uint64_t cb, uint32_t lockType) = 0;
    virtual HRESULT UnlockRegion(uint64_t offset, uint64_t cb, uint32_t lockType) = 0;
    virtual HRESULT Stat(STATSTG* statstg, uint32_t flags) = 0;
    virtual HRESULT Clone(IStream** stream) = 0;
};

// CopyTo through Read and Write, for IStream implementations to share.
HRESULT CopyStreamTo(
        IStream& source, IStream* target, uint64_t cb, uint64_t* cbRead, uint64_t* cbWritten);

} // namespace dav

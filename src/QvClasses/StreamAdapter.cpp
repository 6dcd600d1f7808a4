/*
 * TCvStreamAdapter implements IStream on top of the holder's TStream. Each method checks its
 * pointers, calls the stream, and turns any exception into a status code instead of letting it
 * pass to IStream callers. The stream's own position is the IStream position.
 */
#include "QvClasses/StreamAdapter.h"

#include <limits>
#include <new>

namespace dav {

TCvStreamAdapter::TCvStreamAdapter(TComPtr<ICvDualStream> holder)
    : m_holder(std::move(holder))
{
    // A null holder is refused here, so the other methods can call GetStream without checking.
    if (!m_holder) {
        throw EStreamError("No stream given");
    }
}

HRESULT TCvStreamAdapter::Read(void* pv, uint32_t cb, uint32_t* cbRead)
{
    // A null buffer is answered with a status, and the stream is not touched.
    if (pv == nullptr) {
        return STG_E_INVALIDPOINTER;
    }
    try {
        // cb fits in 32 bits, so the number of bytes read fits back into cbRead. A short count
        // with S_OK tells the caller the end was reached.
        const int64_t got = m_holder->GetStream().Read(pv, cb);
        if (cbRead != nullptr) {
            *cbRead = static_cast<uint32_t>(got);
        }
        return S_OK;
    } catch (...) {
        if (cbRead != nullptr) {
            *cbRead = 0;
        }
        return STG_E_READFAULT;
    }
}

HRESULT TCvStreamAdapter::Write(const void* pv, uint32_t cb, uint32_t* cbWritten)
{
    if (pv == nullptr) {
        return STG_E_INVALIDPOINTER;
    }
    try {
        const int64_t put = m_holder->GetStream().Write(pv, cb);
        if (cbWritten != nullptr) {
            *cbWritten = static_cast<uint32_t>(put);
        }
        // A short write is reported as STG_E_MEDIUMFULL, together with the number of bytes
        // actually written.
        return put == cb ? S_OK : STG_E_MEDIUMFULL;
    } catch (...) {
        if (cbWritten != nullptr) {
            *cbWritten = 0;
        }
        return STG_E_CANTSAVE;
    }
}

HRESULT TCvStreamAdapter::Seek(int64_t move, uint32_t origin, uint64_t* newPosition)
{
    TSeekOrigin seekOrigin = TSeekOrigin::soBeginning;
    switch (origin) {
    case STREAM_SEEK_SET:
        seekOrigin = TSeekOrigin::soBeginning;
        break;
    case STREAM_SEEK_CUR:
        seekOrigin = TSeekOrigin::soCurrent;
        break;
    case STREAM_SEEK_END:
        seekOrigin = TSeekOrigin::soEnd;
        break;
    // An unknown origin is rejected before the stream is used.
    default:
        return STG_E_INVALIDFUNCTION;
    }
    try {
        TStream& stream = m_holder->GetStream();
        const int64_t position = stream.Seek(move, seekOrigin);
        // TMemoryStream can seek to a negative position, but IStream positions are unsigned, so a
        // negative result is reported as an error.
        if (position < 0) {
            return STG_E_INVALIDFUNCTION;
        }
        if (newPosition != nullptr) {
            *newPosition = static_cast<uint64_t>(position);
        }
        return S_OK;
    } catch (...) {
        return STG_E_SEEKERROR;
    }
}

HRESULT TCvStreamAdapter::SetSize(uint64_t newSize)
{
    // Sizes above the int64 maximum cannot be passed to TStream::SetSize.
    if (newSize > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return STG_E_INVALIDFUNCTION;
    }
    try {
        // The base TStream::SetSize throws, so streams without resize support end up as
        // E_UNEXPECTED.
        m_holder->GetStream().SetSize(static_cast<int64_t>(newSize));
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT TCvStreamAdapter::CopyTo(
        IStream* target, uint64_t cb, uint64_t* cbRead, uint64_t* cbWritten)
{
    try {
        // The copy goes through this adapter's own Read and Write, which already turn stream
        // exceptions into statuses. Here, only a failed buffer allocation is mapped to
        // E_OUTOFMEMORY.
        return CopyStreamTo(*this, target, cb, cbRead, cbWritten);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT TCvStreamAdapter::Commit(uint32_t)
{
    return S_OK;
}

HRESULT TCvStreamAdapter::Revert()
{
    return STG_E_REVERTED;
}

HRESULT TCvStreamAdapter::LockRegion(uint64_t, uint64_t, uint32_t)
{
    return STG_E_INVALIDFUNCTION;
}

HRESULT TCvStreamAdapter::UnlockRegion(uint64_t, uint64_t, uint32_t)
{
    return STG_E_INVALIDFUNCTION;
}

HRESULT TCvStreamAdapter::Stat(STATSTG* statstg, uint32_t)
{
    if (statstg == nullptr) {
        return STG_E_INVALIDPOINTER;
    }
    try {
        *statstg = STATSTG{};
        statstg->type = STGTY_STREAM;
        statstg->cbSize = static_cast<uint64_t>(m_holder->GetStream().GetSize());
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT TCvStreamAdapter::Clone(IStream** stream)
{
    // The out-pointer is cleared, so a caller never holds a leftover value after E_NOTIMPL.
    if (stream != nullptr) {
        *stream = nullptr;
    }
    return E_NOTIMPL;
}

} // namespace dav

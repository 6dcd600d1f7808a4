#pragma once

// TCvStreamAdapter: an IStream over a holder's stream, at that stream's current position. It
// keeps one reference to the holder, so the holder and its stream live at least as long as the
// adapter. Commit succeeds and does nothing; Revert, LockRegion, UnlockRegion and Clone are not
// supported.

#include "QvClasses/DualStream.h"

namespace dav {

class TCvStreamAdapter : public TInterfacedObject<IStream>
{
public:
    explicit TCvStreamAdapter(TComPtr<ICvDualStream> holder);

    HRESULT Read(void* pv, uint32_t cb, uint32_t* cbRead) override;
    HRESULT Write(const void* pv, uint32_t cb, uint32_t* cbWritten) override;
    HRESULT Seek(int64_t move, uint32_t origin, uint64_t* newPosition) override;
    HRESULT SetSize(uint64_t newSize) override;
    HRESULT CopyTo(IStream* target, uint64_t cb, uint64_t* cbRead, uint64_t* cbWritten) override;
    HRESULT Commit(uint32_t flags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(uint64_t offset, uint64_t cb, uint32_t lockType) override;
    HRESULT UnlockRegion(uint64_t offset, uint64_t cb, uint32_t lockType) override;
    HRESULT Stat(STATSTG* statstg, uint32_t flags) override;
    HRESULT Clone(IStream** stream) override;

    ICvDualStream* Holder() const { return m_holder.Get(); }

private:
    TComPtr<ICvDualStream> m_holder;
};

} // namespace dav

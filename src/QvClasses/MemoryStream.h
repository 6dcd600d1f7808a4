#pragma once

// TMemoryStream: a stream over one contiguous block with Size, Position and Capacity. The block
// is managed by the virtual Realloc, which the heap streams override with their growth rule.

#include "QvClasses/Stream.h"

#include <cstddef>

namespace dav {

class TMemoryStream : public TStream
{
public:
    TMemoryStream() = default;
    ~TMemoryStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    int64_t GetSize() override { return m_size; }

    void SetSize(int64_t newSize) override;

    void Clear();

    void* Memory() const { return m_memory; }

    int64_t Capacity() const { return m_capacity; }

    void SetCapacity(int64_t newCapacity);

    void LoadFromStream(TStream& source);
    void SaveToStream(TStream& target);

protected:
    // Answers the block for newCapacity (the granted capacity may be rounded up and is written
    // back), moving the old contents; newCapacity 0 frees the block. The default grows the way
    // the classic memory stream does: by a quarter, in 8 KiB steps.
    virtual void* Realloc(int64_t& newCapacity);

    void* m_memory = nullptr;
    int64_t m_capacity = 0;

private:
    int64_t m_size = 0;
    int64_t m_position = 0;
};

} // namespace dav

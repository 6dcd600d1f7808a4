/*
 * TMemoryStream keeps its bytes in one block described by size, capacity and position. Read and
 * Write copy with memcpy at the position, and Write grows the block through SetCapacity when it
 * goes past the size. SetCapacity always goes through the virtual Realloc, so derived heap streams
 * can change the rounding rule.
 */
#include "QvClasses/MemoryStream.h"

#include "QvClasses/Exceptions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace dav {

TMemoryStream::~TMemoryStream()
{
    std::free(m_memory);
}

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
    // A negative position, which Seek allows, makes Read move nothing and answer 0.
    if (m_position < 0 || count <= 0) {
        return 0;
    }
    // When the position is at or beyond the size, n is not positive and nothing is read.
    const int64_t n = std::min(count, m_size - m_position);
    if (n <= 0) {
        return 0;
    }
    std::memcpy(buffer, static_cast<char*>(m_memory) + m_position, static_cast<size_t>(n));
    m_position += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
    if (m_position < 0 || count <= 0) {
        return 0;
    }
    const int64_t end = m_position + count;
    // Writing past the size makes the size end. The capacity is raised only when end goes beyond
    // it.
    if (end > m_size) {
        if (end > m_capacity) {
            SetCapacity(end);
        }
        m_size = end;
    }
    std::memcpy(static_cast<char*>(m_memory) + m_position, buffer, static_cast<size_t>(count));
    m_position = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    switch (origin) {
    case TSeekOrigin::soBeginning:
        m_position = offset;
        break;
    case TSeekOrigin::soCurrent:
        m_position += offset;
        break;
    case TSeekOrigin::soEnd:
        m_position = m_size + offset;
        break;
    }
    return m_position;
}

// The capacity is changed to fit newSize first, so a failing Realloc throws before the size
// changes. The position moves to the new end only when it was beyond it.
void TMemoryStream::SetSize(int64_t newSize)
{
    const int64_t oldPosition = m_position;
    SetCapacity(newSize);
    m_size = newSize;
    if (oldPosition > newSize) {
        Seek(0, TSeekOrigin::soEnd);
    }
}

void TMemoryStream::Clear()
{
    SetCapacity(0);
    m_size = 0;
    m_position = 0;
}

// Realloc may round the requested value and write it back in granted. If Realloc throws, m_memory
// and m_capacity stay as they were.
void TMemoryStream::SetCapacity(int64_t newCapacity)
{
    int64_t granted = newCapacity;
    m_memory = Realloc(granted);
    m_capacity = granted;
}

void* TMemoryStream::Realloc(int64_t& newCapacity)
{
    constexpr int64_t kDelta = 8192;
    // A request is rounded up to 8 KiB unless it equals the current size. For example, the first
    // Write of 10000 bytes asks for 10000 and gets 16384.
    if (newCapacity > 0 && newCapacity != m_size) {
        newCapacity = (newCapacity + (kDelta - 1)) & ~(kDelta - 1);
    }
    if (newCapacity == m_capacity) {
        return m_memory;
    }
    // A capacity of 0 frees the block, and SetCapacity then stores nullptr.
    if (newCapacity == 0) {
        std::free(m_memory);
        return nullptr;
    }
    void* block = std::realloc(m_memory, static_cast<size_t>(newCapacity));
    if (block == nullptr) {
        newCapacity = m_capacity;
        throw EStreamError("Out of memory while expanding memory stream");
    }
    return block;
}

// The stream is sized to the source first, so ReadBuffer fills the block directly. It throws if
// the source gives fewer bytes than its size.
void TMemoryStream::LoadFromStream(TStream& source)
{
    source.SetPosition(0);
    const int64_t count = source.GetSize();
    SetSize(count);
    if (count != 0) {
        source.ReadBuffer(m_memory, count);
    }
    m_position = 0;
}

// The whole content is written regardless of the current position, and the position does not
// change.
void TMemoryStream::SaveToStream(TStream& target)
{
    if (m_size != 0) {
        target.WriteBuffer(m_memory, m_size);
    }
}

} // namespace dav

/*
 * Realloc gives the heap memory streams their own way of growing. It rounds the requested capacity
 * up to a multiple of the granularity, resizes the block with realloc and writes the granted
 * capacity back. TMemoryStream::SetCapacity stores that capacity together with the returned block.
 */
#include "QvClasses/HeapMemoryStream.h"

#include "QvClasses/Exceptions.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace dav {

void* TCvBasicHeapMemoryStream::Realloc(int64_t& newCapacity)
{
    int64_t capacity = newCapacity;
    if (capacity < 0) {
        throw EOutOfMemory("Out of memory (Requested size: " + std::to_string(capacity) + ")");
    }
    if (capacity > 0 && m_granularity > 0) {
        // A value this close to the int64 maximum would overflow when the granularity is added for
        // rounding, so it is refused first.
        if (capacity > std::numeric_limits<int64_t>::max() - m_granularity) {
            throw EOutOfMemory("Out of memory (Requested size: " + std::to_string(capacity) + ")");
        }
        // The mask only rounds correctly for a power-of-two granularity. With 32768, a request for
        // 40000 becomes (40000 + 32767) & ~32767 = 65536.
        capacity = (capacity + m_granularity - 1) & ~(m_granularity - 1);
    }
    // When the capacity is unchanged, the current block is reused as it is, and so is a null block
    // when the capacity is 0.
    if (capacity == m_capacity) {
        newCapacity = capacity;
        return m_memory;
    }
    if (capacity == 0) {
        std::free(m_memory);
        newCapacity = 0;
        return nullptr;
    }
    void* block = nullptr;
    // Beyond any real address space: do not even ask the heap.
    constexpr int64_t kLargestBlock = int64_t{1} << 46;
    // A capacity above 2^46 leaves block null, so the request fails below without calling realloc.
    if (capacity <= kLargestBlock) {
        block = std::realloc(m_memory, static_cast<size_t>(capacity));
    }
    // realloc leaves the old block in place when it fails, and this throw comes before SetCapacity
    // assigns anything, so the stream keeps its contents and capacity.
    if (block == nullptr) {
        throw EStreamError(
                "Out of memory while expanding memory stream\r(Requested size: "
                + std::to_string(capacity) + ")");
    }
    newCapacity = capacity;
    return block;
}

} // namespace dav

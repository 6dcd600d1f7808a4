#pragma once

// TPDFSpilledArray: a growing array of 32-bit values, for the tables of a document being written
// that grow with every page (object offsets, page numbers). Its first entries and the most recent
// block stay in memory; the blocks in between move to an unnamed temporary file, so memory stays
// flat however long the document gets. Changes go where the entry is: the table's beginning and
// its newest entries, where nearly all of them fall, cost no system call.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace dav {

class TTempFileStream;

class TPDFSpilledArray
{
public:
    // Entries below head stay in memory, and the newest up to tail entries.
    explicit TPDFSpilledArray(size_t head = 16384, size_t tail = 4096);
    TPDFSpilledArray(const TPDFSpilledArray&) = delete;
    TPDFSpilledArray& operator=(const TPDFSpilledArray&) = delete;
    ~TPDFSpilledArray();

    size_t Size() const { return m_size; }

    bool Empty() const { return m_size == 0; }

    void PushBack(uint32_t value);
    // An index at or beyond Size is a fault of the caller (EAssertionFailed).
    void Set(size_t index, uint32_t value);
    uint32_t Get(size_t index) const;
    // Every entry in index order.
    void ForEach(const std::function<void(uint32_t)>& visit) const;
    void Clear();

private:
    size_t SpilledEnd() const { return m_head.size() + m_spilled; }

    void FlushTail();
    void Write(size_t index, const uint32_t* values, size_t count);
    void Read(size_t index, uint32_t* values, size_t count) const;

    size_t m_headCapacity;
    size_t m_tailCapacity;
    std::vector<uint32_t> m_head;
    std::vector<uint32_t> m_tail;
    size_t m_spilled = 0; // entries in the file
    size_t m_size = 0;
    std::unique_ptr<TTempFileStream> m_file;
};

} // namespace dav

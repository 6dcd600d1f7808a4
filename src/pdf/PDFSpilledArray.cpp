/*
 * Keeps entries in three index ranges: m_head holds the first entries, the temporary file the
 * middle ones and m_tail the newest. PushBack fills the head, then the tail, and FlushTail moves a
 * full tail to the file. Get and Set pick the range by index, and file access goes through pread
 * and pwrite. File offsets are counted from the end of the head, which stops growing once full, so
 * those offsets stay fixed.
 */
#include "pdf/PDFSpilledArray.h"

#include "QvClasses/Exceptions.h"
#include "RWEngine/component/TTempFileStream.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace dav {

TPDFSpilledArray::TPDFSpilledArray(size_t head, size_t tail)
    : m_headCapacity(head)
    , m_tailCapacity(tail > 0 ? tail : 1)
{}

TPDFSpilledArray::~TPDFSpilledArray() = default;

void TPDFSpilledArray::PushBack(uint32_t value)
{
    if (m_head.size() < m_headCapacity) {
        m_head.push_back(value);
    } else {
        // With the defaults, the push of index 20480 finds 4096 tail entries and flushes them to
        // file entries 0..4095 first.
        if (m_tail.size() == m_tailCapacity) {
            FlushTail();
        }
        m_tail.push_back(value);
    }
    ++m_size;
}

void TPDFSpilledArray::Set(size_t index, uint32_t value)
{
    if (index >= m_size) {
        throw EAssertionFailed("Table index out of range");
    }
    if (index < m_head.size()) {
        m_head[index] = value;
    } else if (index >= SpilledEnd()) {
        m_tail[index - SpilledEnd()] = value;
    } else {
        Write(index, &value, 1);
    }
}

uint32_t TPDFSpilledArray::Get(size_t index) const
{
    if (index >= m_size) {
        throw EAssertionFailed("Table index out of range");
    }
    if (index < m_head.size()) {
        return m_head[index];
    }
    if (index >= SpilledEnd()) {
        return m_tail[index - SpilledEnd()];
    }
    uint32_t value = 0;
    Read(index, &value, 1);
    return value;
}

void TPDFSpilledArray::ForEach(const std::function<void(uint32_t)>& visit) const
{
    for (const uint32_t value : m_head) {
        visit(value);
    }
    std::vector<uint32_t> block(m_tailCapacity);
    for (size_t done = 0; done < m_spilled;) {
        const size_t count = std::min(block.size(), m_spilled - done);
        Read(m_head.size() + done, block.data(), count);
        for (size_t i = 0; i < count; ++i) {
            visit(block[i]);
        }
        done += count;
    }
    for (const uint32_t value : m_tail) {
        visit(value);
    }
}

void TPDFSpilledArray::Clear()
{
    m_head.clear();
    m_head.shrink_to_fit();
    m_tail.clear();
    m_tail.shrink_to_fit();
    m_spilled = 0;
    m_size = 0;
    m_file.reset();
}

void TPDFSpilledArray::FlushTail()
{
    if (!m_file) {
        // The file is created only at the first flush; arrays that never outgrow head plus tail
        // never touch it.
        m_file = std::make_unique<TTempFileStream>();
    }
    Write(SpilledEnd(), m_tail.data(), m_tail.size());
    // Counted only after Write succeeds, so a failed flush leaves the tail in memory and still
    // full.
    m_spilled += m_tail.size();
    m_tail.clear();
}

void TPDFSpilledArray::Write(size_t index, const uint32_t* values, size_t count)
{
    const auto offset = static_cast<off_t>((index - m_head.size()) * sizeof(uint32_t));
    const size_t bytes = count * sizeof(uint32_t);
    if (::pwrite(m_file->Handle(), values, bytes, offset) != static_cast<ssize_t>(bytes)) {
        RaiseLastOSError(errno);
    }
}

void TPDFSpilledArray::Read(size_t index, uint32_t* values, size_t count) const
{
    const auto offset = static_cast<off_t>((index - m_head.size()) * sizeof(uint32_t));
    const size_t bytes = count * sizeof(uint32_t);
    if (::pread(m_file->Handle(), values, bytes, offset) != static_cast<ssize_t>(bytes)) {
        throw EReadError("Stream read error");
    }
}

} // namespace dav

#pragma once

// TrwPageImageCache: drawn pages kept by page number, the least recently used given up first
// once their bytes pass a limit. The few most recently used entries stay whatever their size, so
// the pages on the screen are never thrown away while they are shown.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>

namespace dav {

template <class TEntry>
class TrwPageImageCache
{
public:
    // limitBytes: what the entries may hold together; keep: entries kept even beyond it.
    explicit TrwPageImageCache(size_t limitBytes, size_t keep = 4)
        : m_limit(limitBytes)
        , m_keep(keep)
    {}

    // Called with each entry given up (by the limit, Remove or Clear), so its storage can be
    // used again.
    void SetRelease(std::function<void(TEntry&&)> release) { m_release = std::move(release); }

    // The entry of a page, now the most recently used; null when there is none.
    TEntry* Find(int32_t page)
    {
        const auto it = m_index.find(page);
        if (it == m_index.end()) {
            return nullptr;
        }
        m_order.splice(m_order.begin(), m_order, it->second);
        return &it->second->Entry;
    }

    // The entry of a page without counting as a use; null when there is none.
    const TEntry* Peek(int32_t page) const
    {
        const auto it = m_index.find(page);
        return it == m_index.end() ? nullptr : &it->second->Entry;
    }

    // Stores the entry of a page (replacing one it had) as the most recently used, then gives up
    // old entries beyond the limit.
    TEntry& Insert(int32_t page, TEntry entry, size_t bytes)
    {
        Remove(page);
        m_order.push_front(TSlot{page, std::move(entry), bytes});
        m_index[page] = m_order.begin();
        m_bytes += bytes;
        Trim();
        return m_order.front().Entry;
    }

    // An entry's size changed (it was drawn further, or grew).
    void Resize(int32_t page, size_t bytes)
    {
        const auto it = m_index.find(page);
        if (it != m_index.end()) {
            m_bytes = m_bytes - it->second->Bytes + bytes;
            it->second->Bytes = bytes;
            Trim();
        }
    }

    void Remove(int32_t page)
    {
        const auto it = m_index.find(page);
        if (it != m_index.end()) {
            m_bytes -= it->second->Bytes;
            Release(it->second->Entry);
            m_order.erase(it->second);
            m_index.erase(it);
        }
    }

    void Clear()
    {
        for (TSlot& slot : m_order) {
            Release(slot.Entry);
        }
        m_order.clear();
        m_index.clear();
        m_bytes = 0;
    }

    size_t Bytes() const { return m_bytes; }

    size_t Count() const { return m_index.size(); }

    size_t Limit() const { return m_limit; }

private:
    struct TSlot
    {
        int32_t Page;
        TEntry Entry;
        size_t Bytes;
    };

    void Release(TEntry& entry)
    {
        if (m_release) {
            m_release(std::move(entry));
        }
    }

    void Trim()
    {
        while (m_bytes > m_limit && m_order.size() > m_keep) {
            TSlot& last = m_order.back();
            m_bytes -= last.Bytes;
            Release(last.Entry);
            m_index.erase(last.Page);
            m_order.pop_back();
        }
    }

    size_t m_limit;
    size_t m_keep;
    size_t m_bytes = 0;
    std::list<TSlot> m_order; // most recently used first
    std::unordered_map<int32_t, typename std::list<TSlot>::iterator> m_index;
    std::function<void(TEntry&&)> m_release;
};

} // namespace dav

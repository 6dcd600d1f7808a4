/*
 * Compresses a byte buffer into a zlib stream made of dynamic-Huffman DEFLATE blocks.
 * FastZlibCompress walks the input once. At each position it picks between the match one pixel
 * back and the latest earlier position with the same four-byte hash, and hands a literal or a
 * match to TBlockWriter, which stores the symbols and their frequencies. When 65536 symbols are
 * held, or the input ends, TBlockWriter::Write builds length-limited code lengths with
 * CodeLengths, turns them into bit-reversed canonical codes with Codes, and emits the block
 * through TBitWriter into the caller's output vector. The final block must be written before
 * TBitWriter::Flush, and the Adler-32 trailer is appended only after that flush.
 */
#include "platform/gdi/FastDeflate.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <libdeflate.h>
#include <utility>

namespace dav::gdi {

namespace {

// DEFLATE's alphabets (RFC 1951, 3.2.5): literal/length symbols 0..285, distance symbols 0..29.
constexpr int kLitLenSymbols = 286;
constexpr int kDistSymbols = 30;
constexpr int kCodeLengthSymbols = 19;
// Write counts this symbol once per block, so it always receives a code.
constexpr int kEndOfBlock = 256;
constexpr uint32_t kMinMatch = 3;
constexpr uint32_t kMaxMatch = 258;
// Largest distance DEFLATE can encode; earlier candidates farther back than this are rejected.
constexpr uint32_t kWindow = 32768;
constexpr int kMaxBits = 15;
// Code length code lengths are sent in 3-bit fields, which limits that code to 7 bits.
constexpr int kMaxCodeLengthBits = 7;
// Symbols per block: the code tables of a block cost some hundred bits.
constexpr size_t kBlockSymbols = 65536;
// The match finder's table has 2^15 entries, indexed by the top 15 bits of a multiplicative hash.
constexpr int kHashBits = 15;

// Length symbol 257 + i covers kLengthBase[i] up to kLengthBase[i] + 2^kLengthExtra[i] - 1. For
// example, length 20 falls in index 12 (base 19, 2 extra bits), so it is sent as symbol 269 with
// extra value 1.
constexpr std::array<uint16_t, 29> kLengthBase{3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                               15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                               67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Distance symbol i works the same way: distance 300 falls under base 257 (index 16, 7 extra
// bits), so it is sent as symbol 16 with extra value 43.
constexpr std::array<uint16_t, 30> kDistBase{
        1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistExtra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the code length code lengths are sent.
constexpr std::array<uint8_t, kCodeLengthSymbols> kCodeLengthOrder{
        16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Length and distance symbols by value, looked up instead of searched.
struct TSymbolTables
{
    // Indexed by the length itself, 3..258; entries 0..2 stay 0 and are never read.
    std::array<uint8_t, kMaxMatch + 1> LengthSymbol{}; // minus 257
    std::array<uint8_t, 256> NearDistance{};           // distances 1..256
    // Above 256 every distance base has the form 128k + 1 (257, 385, 513, 769, ...), so all
    // distances in one 128-wide group share a symbol. Distance 32768 maps to index 255, the last
    // entry.
    std::array<uint8_t, 256> FarDistance{};            // by (distance - 1) / 128

    TSymbolTables()
    {
        // The search runs downward, so each length gets the largest base not above it. As a result
        // 258 lands on index 28 (symbol 285, no extra bits) rather than on index 27, whose range
        // also reaches 258.
        for (uint32_t len = kMinMatch; len <= kMaxMatch; ++len) {
            size_t i = kLengthBase.size() - 1;
            while (kLengthBase[i] > len) {
                --i;
            }
            LengthSymbol[len] = static_cast<uint8_t>(i);
        }
        const auto search = [](uint32_t d) {
            size_t i = kDistBase.size() - 1;
            while (kDistBase[i] > d) {
                --i;
            }
            return static_cast<uint8_t>(i);
        };
        for (uint32_t d = 1; d <= 256; ++d) {
            NearDistance[d - 1] = search(d);
        }
        for (uint32_t k = 0; k < 256; ++k) {
            FarDistance[k] = search(k * 128 + 1);
        }
    }

    // d must be in 1..32768, the range of DEFLATE distances.
    uint8_t Distance(uint32_t d) const
    {
        return d <= 256 ? NearDistance[d - 1] : FarDistance[(d - 1) >> 7];
    }
};

const TSymbolTables& Symbols()
{
    // Built on the first call and shared by every later call.
    static const TSymbolTables s_tables;
    return s_tables;
}

// Bits least significant first, as DEFLATE packs them.
class TBitWriter
{
public:
    explicit TBitWriter(std::vector<uint8_t>& out)
        : m_out(out)
    {}

    // bits must fit in count bits, and count must be at most 32. Fewer than 32 bits are pending on
    // entry, so the buffer holds at most 63 afterwards; once 32 or more are pending, the low 32 go
    // out as four bytes, least significant first.
    void Put(uint32_t bits, int count)
    {
        m_buffer |= uint64_t{bits} << m_count;
        m_count += count;
        if (m_count >= 32) {
            const size_t at = m_out.size();
            m_out.resize(at + 4);
            for (size_t i = 0; i < 4; ++i) {
                m_out[at + i] = static_cast<uint8_t>(m_buffer >> (8 * i));
            }
            m_buffer >>= 32;
            m_count -= 32;
        }
    }

    void Flush()
    {
        // Writes the pending bits rounded up to whole bytes, padded with zero bits. For example,
        // 13 pending bits become two bytes, and m_count reaches -3 before the reset.
        while (m_count > 0) {
            m_out.push_back(static_cast<uint8_t>(m_buffer));
            m_buffer >>= 8;
            m_count -= 8;
        }
        m_buffer = 0;
        m_count = 0;
    }

private:
    std::vector<uint8_t>& m_out;
    uint64_t m_buffer = 0;
    int m_count = 0;
};

// Code lengths of a Huffman code for the frequencies, none longer than maxBits; symbols of
// frequency 0 get length 0. Optimal lengths (in-place, after Moffat and Katajainen), then the
// longest moved up to maxBits and the Kraft sum brought back to 1.
void CodeLengths(std::span<const uint32_t> freq, int maxBits, std::span<uint8_t> lengths)
{
    std::fill(lengths.begin(), lengths.end(), uint8_t{0});
    std::vector<std::pair<uint32_t, uint16_t>> leaves; // frequency, symbol
    for (size_t i = 0; i < freq.size(); ++i) {
        if (freq[i] != 0) {
            leaves.emplace_back(freq[i], static_cast<uint16_t>(i));
        }
    }
    if (leaves.empty()) {
        return;
    }
    // A single used symbol still needs a code, so it gets a one-bit one.
    if (leaves.size() == 1) {
        lengths[leaves[0].second] = 1;
        return;
    }
    // Sorted by ascending frequency, ties broken by symbol, which is the order the in-place method
    // below needs.
    std::sort(leaves.begin(), leaves.end());
    const int n = static_cast<int>(leaves.size());
    std::vector<uint32_t> a(leaves.size());
    for (int i = 0; i < n; ++i) {
        a[static_cast<size_t>(i)] = leaves[static_cast<size_t>(i)].first;
    }
    const auto at = [&a](int i) -> uint32_t& {
        return a[static_cast<size_t>(i)];
    };
    // Internal node weights, then parents, then depths.
    int root = 0;
    int leaf = 0;
    // Phase one merges the two smallest unconsumed items into internal node next, taking leaves
    // from leaf and internal nodes from root. A consumed internal node's slot is overwritten with
    // its parent's index. For frequencies {1, 1, 2}: node 0 = 1 + 1 and node 1 = 2 + node 0,
    // leaving a = {1, 4, 2}, where a[0] is now the parent index 1.
    for (int next = 0; next < n - 1; ++next) {
        for (int k = 0; k < 2; ++k) {
            const bool takeRoot = leaf >= n || (root < next && at(root) < at(leaf));
            const uint32_t weight = takeRoot ? at(root) : at(leaf);
            if (takeRoot) {
                at(root++) = static_cast<uint32_t>(next);
            } else {
                ++leaf;
            }
            at(next) = k == 0 ? weight : at(next) + weight;
        }
    }
    // Phase two: the root n - 2 has depth 0, and every parent sits at a higher index than its
    // children. A downward pass can therefore turn each parent index into a depth; in the example
    // a becomes {1, 0, 2}.
    at(n - 2) = 0;
    for (int next = n - 3; next >= 0; --next) {
        at(next) = at(static_cast<int>(at(next))) + 1;
    }
    // Phase three counts internal nodes per depth. Slots at a depth not taken by internal nodes
    // are leaves and get that depth, filled from the end of a (the most frequent leaves) downward.
    // The example ends with a = {2, 2, 1}.
    int available = 1;
    int used = 0;
    uint32_t depth = 0;
    root = n - 2;
    int next = n - 1;
    while (available > 0) {
        while (root >= 0 && at(root) == depth) {
            ++used;
            --root;
        }
        while (available > used) {
            at(next--) = depth;
            --available;
        }
        available = 2 * used;
        ++depth;
        used = 0;
    }
    // a[i] is now the length of the i-th least frequent leaf.
    std::array<int, 64> count{};
    for (int i = 0; i < n; ++i) {
        // Depths of 63 or more share the last bucket; they exceed every maxBits used here and are
        // clamped below anyway.
        ++count[std::min<size_t>(at(i), count.size() - 1)];
    }
    bool overflow = false;
    // Lengths over maxBits are clamped to maxBits, which makes the code oversubscribed.
    for (size_t bits = static_cast<size_t>(maxBits) + 1; bits < count.size(); ++bits) {
        overflow = overflow || count[bits] != 0;
        count[static_cast<size_t>(maxBits)] += count[bits];
        count[bits] = 0;
    }
    if (overflow) {
        // Kraft sum in units of 2^-maxBits; a complete code sums to exactly 2^maxBits.
        uint64_t kraft = 0;
        for (int bits = maxBits; bits > 0; --bits) {
            kraft += uint64_t(count[static_cast<size_t>(bits)]) << (maxBits - bits);
        }
        // Each pass drops one maxBits code and splits the longest code shorter than maxBits into
        // two codes one bit longer. The symbol count is unchanged and the sum falls by exactly one
        // unit (-1 - 2^(maxBits-b) + 2 * 2^(maxBits-b-1)), so the loop stops at a complete code.
        while (kraft != (uint64_t{1} << maxBits)) {
            --count[static_cast<size_t>(maxBits)];
            for (int bits = maxBits - 1; bits > 0; --bits) {
                if (count[static_cast<size_t>(bits)] != 0) {
                    --count[static_cast<size_t>(bits)];
                    count[static_cast<size_t>(bits) + 1] += 2;
                    break;
                }
            }
            --kraft;
        }
    }
    // The shortest codes to the most frequent symbols.
    int i = n - 1;
    // Lengths are handed out again by count, from the most frequent leaf (index n - 1) down, so
    // the clamped lengths still follow frequency order.
    for (int bits = 1; bits <= maxBits; ++bits) {
        for (int k = 0; k < count[static_cast<size_t>(bits)]; ++k) {
            lengths[leaves[static_cast<size_t>(i--)].second] = static_cast<uint8_t>(bits);
        }
    }
}

// Canonical codes for the lengths (RFC 1951, 3.2.2), bit-reversed for TBitWriter.
void Codes(std::span<const uint8_t> lengths, std::span<uint16_t> codes)
{
    std::array<uint16_t, kMaxBits + 1> count{};
    std::array<uint16_t, kMaxBits + 2> next{};
    for (uint8_t len : lengths) {
        ++count[len];
    }
    // Unused symbols (length 0) must not shift the first codes of the real lengths.
    count[0] = 0;
    uint16_t code = 0;
    // next[bits] becomes the first code of each length. For lengths {2, 1, 3, 3} this gives
    // next[1] = 0, next[2] = 2 and next[3] = 6, so the four symbols get codes 10, 0, 110 and 111.
    for (size_t bits = 1; bits <= kMaxBits; ++bits) {
        code = static_cast<uint16_t>((code + count[bits - 1]) << 1);
        next[bits] = code;
    }
    for (size_t i = 0; i < lengths.size(); ++i) {
        const uint8_t len = lengths[i];
        if (len == 0) {
            continue;
        }
        // Codes of one length are numbered in symbol order. They are reversed because DEFLATE
        // sends Huffman codes most significant bit first while TBitWriter packs from the least
        // significant bit, so 110 goes out as 011.
        uint16_t c = next[len]++;
        uint16_t reversed = 0;
        for (uint8_t k = 0; k < len; ++k) {
            reversed = static_cast<uint16_t>((reversed << 1) | (c & 1));
            c = static_cast<uint16_t>(c >> 1);
        }
        codes[i] = reversed;
    }
}

uint32_t Load32(const uint8_t* p)
{
    uint32_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint64_t Load64(const uint8_t* p)
{
    uint64_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// How many bytes from a and b agree, up to limit (little-endian words).
uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t limit)
{
    uint32_t n = 0;
    // Both a and b must have limit readable bytes. The two regions may overlap, as with a
    // previous-pixel distance below 8.
    while (n + 8 <= limit) {
        const uint64_t x = Load64(a + n) ^ Load64(b + n);
        if (x != 0) {
            // With little-endian loads, the lowest differing byte holds the lowest set bit of x,
            // so ctz / 8 counts the equal bytes. If the fourth byte is the first to differ, ctz is
            // 24..31 and 3 is added. x is nonzero here, as __builtin_ctzll needs.
            return n + (static_cast<uint32_t>(__builtin_ctzll(x)) >> 3);
        }
        n += 8;
    }
    while (n < limit && a[n] == b[n]) {
        ++n;
    }
    return n;
}

// Literals and matches of one block, and their frequencies.
class TBlockWriter
{
public:
    explicit TBlockWriter(TBitWriter& bits)
        : m_bits(bits)
    {
        // Reserved once; Write clears the vector without giving the capacity back.
        m_symbols.reserve(kBlockSymbols);
    }

    void Literal(uint8_t byte)
    {
        m_symbols.push_back(byte);
        ++m_litLenFreq[byte];
    }

    // A symbol keeps the length in its low 9 bits and the distance above them.
    void Match(uint32_t length, uint32_t distance)
    {
        // Length is at most 258 and fits in the 9 bits. With length at least 3 and distance at
        // least 1, a packed match is always at least 515, so Write can tell literals apart by s <
        // 256.
        m_symbols.push_back(distance << 9 | length);
        ++m_litLenFreq[257 + Symbols().LengthSymbol[length]];
        ++m_distFreq[Symbols().Distance(distance)];
    }

    // The caller checks this after each symbol, so every block but the last holds exactly
    // kBlockSymbols symbols.
    bool Full() const { return m_symbols.size() >= kBlockSymbols; }

    // A block with dynamic Huffman codes (RFC 1951, 3.2.7).
    void Write(bool last)
    {
        ++m_litLenFreq[kEndOfBlock];
        std::array<uint8_t, kLitLenSymbols> litLenLengths{};
        std::array<uint8_t, kDistSymbols> distLengths{};
        CodeLengths(m_litLenFreq, kMaxBits, litLenLengths);
        CodeLengths(m_distFreq, kMaxBits, distLengths);
        if (std::all_of(distLengths.begin(), distLengths.end(), [](uint8_t l) { return l == 0; })) {
            distLengths[0] = 1; // a block without matches still describes one distance code
        }
        // HLIT and HDIST cannot go below 257 and 1, so trailing unused codes are cut only down to
        // those counts.
        int litLenCount = kLitLenSymbols;
        while (litLenCount > 257 && litLenLengths[static_cast<size_t>(litLenCount) - 1] == 0) {
            --litLenCount;
        }
        int distCount = kDistSymbols;
        while (distCount > 1 && distLengths[static_cast<size_t>(distCount) - 1] == 0) {
            --distCount;
        }
        // Both length lists, run-length coded with symbols 16 (repeat), 17 and 18 (zeros).
        std::vector<uint8_t> all(litLenLengths.begin(), litLenLengths.begin() + litLenCount);
        // The two lists are run-length coded as one sequence, so a run may cross from
        // literal/length lengths into distance lengths.
        all.insert(all.end(), distLengths.begin(), distLengths.begin() + distCount);
        std::vector<std::pair<uint8_t, uint8_t>> runs; // symbol, extra bits value
        std::array<uint32_t, kCodeLengthSymbols> clFreq{};
        const auto add = [&](uint8_t symbol, size_t extra) {
            runs.emplace_back(symbol, static_cast<uint8_t>(extra));
            ++clFreq[symbol];
        };
        for (size_t i = 0; i < all.size();) {
            size_t j = i;
            while (j < all.size() && all[j] == all[i]) {
                ++j;
            }
            size_t run = j - i;
            if (all[i] == 0) {
                // Symbol 18 takes 11..138 zeros and 17 takes 3..10; a leftover of 1 or 2 goes out
                // as plain zeros. 140 zeros become 18 with extra 127, then two zeros; 150 zeros
                // become 18 with extra 127 and 18 with extra 1.
                for (; run >= 11; run -= std::min<size_t>(run, 138)) {
                    add(18, std::min<size_t>(run, 138) - 11);
                }
                if (run >= 3) {
                    add(17, run - 3);
                    run = 0;
                }
            } else {
                // A non-zero value is sent once, then 16 repeats it 3..6 times. A run of eight 5s
                // becomes 5, 16 with extra 3, then 5.
                add(all[i], 0);
                --run;
                for (; run >= 3; run -= std::min<size_t>(run, 6)) {
                    add(16, std::min<size_t>(run, 6) - 3);
                }
            }
            for (; run > 0; --run) {
                add(all[i], 0);
            }
            i = j;
        }
        std::array<uint8_t, kCodeLengthSymbols> clLengths{};
        CodeLengths(clFreq, kMaxCodeLengthBits, clLengths);
        int clCount = kCodeLengthSymbols;
        // Lengths are sent in kCodeLengthOrder, so only zeros trailing in that order can be
        // dropped, and HCLEN keeps at least four.
        while (clCount > 4 && clLengths[kCodeLengthOrder[static_cast<size_t>(clCount) - 1]] == 0) {
            --clCount;
        }
        std::array<uint16_t, kCodeLengthSymbols> clCodes{};
        std::array<uint16_t, kLitLenSymbols> litLenCodes{};
        std::array<uint16_t, kDistSymbols> distCodes{};
        Codes(clLengths, clCodes);
        Codes(litLenLengths, litLenCodes);
        Codes(distLengths, distCodes);

        // Block header: final flag, block type, then HLIT, HDIST and HCLEN, each sent as its count
        // minus its minimum.
        m_bits.Put(last ? 1 : 0, 1);
        m_bits.Put(2, 2); // dynamic Huffman codes
        m_bits.Put(static_cast<uint32_t>(litLenCount - 257), 5);
        m_bits.Put(static_cast<uint32_t>(distCount - 1), 5);
        m_bits.Put(static_cast<uint32_t>(clCount - 4), 4);
        for (size_t i = 0; i < static_cast<size_t>(clCount); ++i) {
            m_bits.Put(clLengths[kCodeLengthOrder[i]], 3);
        }
        for (const auto& [symbol, extra] : runs) {
            m_bits.Put(clCodes[symbol], clLengths[symbol]);
            if (symbol >= 16) {
                // Extra bit widths are 2 for symbol 16, 3 for 17 and 7 for 18.
                m_bits.Put(extra, symbol == 16 ? 2 : symbol == 17 ? 3 : 7);
            }
        }
        const TSymbolTables& tables = Symbols();
        for (const uint32_t s : m_symbols) {
            if (s < 256) {
                m_bits.Put(litLenCodes[s], litLenLengths[s]);
                continue;
            }
            // Unpacks what Match stored; the length and distance symbols are looked up again
            // rather than kept.
            const uint32_t length = s & 0x1FF;
            const uint32_t distance = s >> 9;
            const uint8_t ls = tables.LengthSymbol[length];
            m_bits.Put(litLenCodes[257u + ls], litLenLengths[257u + ls]);
            if (kLengthExtra[ls] != 0) {
                m_bits.Put(length - kLengthBase[ls], kLengthExtra[ls]);
            }
            const uint8_t ds = tables.Distance(distance);
            m_bits.Put(distCodes[ds], distLengths[ds]);
            if (kDistExtra[ds] != 0) {
                m_bits.Put(distance - kDistBase[ds], kDistExtra[ds]);
            }
        }
        m_bits.Put(litLenCodes[kEndOfBlock], litLenLengths[kEndOfBlock]);
        // Symbols and frequencies are reset so the same writer starts the next block empty.
        m_symbols.clear();
        m_litLenFreq.fill(0);
        m_distFreq.fill(0);
    }

private:
    TBitWriter& m_bits;
    std::vector<uint32_t> m_symbols;
    std::array<uint32_t, kLitLenSymbols> m_litLenFreq{};
    std::array<uint32_t, kDistSymbols> m_distFreq{};
};

} // namespace

std::vector<uint8_t> FastZlibCompress(std::span<const uint8_t> data, uint32_t pixelBytes)
{
    // zlib header: deflate with a 32 KB window, "fastest" level, check bits.
    std::vector<uint8_t> out{0x78, 0x01};
    out.reserve(data.size() / 4 + 64);
    TBitWriter bits(out);
    TBlockWriter block(bits);
    // UINT32_MAX marks an empty slot.
    std::vector<uint32_t> last(size_t{1} << kHashBits, UINT32_MAX); // latest place of each hash
    const uint8_t* const base = data.data();
    const size_t size = data.size();
    size_t p = 0;
    while (p < size) {
        const auto limit = static_cast<uint32_t>(std::min<size_t>(kMaxMatch, size - p));
        uint32_t length = 0;
        uint32_t distance = 0;
        // Load32 reads four bytes at p, so the last three or fewer bytes always go out as
        // literals.
        if (limit >= 4) {
            // The previous pixel is tried first. It is skipped before the first full pixel and
            // when pixelBytes exceeds the window.
            if (p >= pixelBytes && pixelBytes <= kWindow) {
                length = MatchLength(base + p, base + p - pixelBytes, limit);
                distance = pixelBytes;
            }
            const uint32_t hash = (Load32(base + p) * 2654435761u) >> (32 - kHashBits);
            const uint32_t earlier = last[hash];
            // Only positions where a hash is computed are recorded: literals and match starts, not
            // the bytes inside a match.
            last[hash] = static_cast<uint32_t>(p);
            // Different four-byte groups may share a hash, so MatchLength checks the actual bytes.
            // The hash candidate replaces the pixel match only when strictly longer, so ties keep
            // the pixel distance.
            if (length < limit && earlier != UINT32_MAX && p - earlier <= kWindow) {
                const uint32_t l = MatchLength(base + p, base + earlier, limit);
                if (l > length) {
                    length = l;
                    distance = static_cast<uint32_t>(p - earlier);
                }
            }
        }
        // Greedy: a match of at least 3 bytes is always taken; anything shorter becomes a literal.
        if (length >= kMinMatch) {
            block.Match(length, distance);
            p += length;
        } else {
            block.Literal(base[p]);
            ++p;
        }
        if (block.Full()) {
            block.Write(false);
        }
    }
    // Always written, so empty input still yields one final block holding only the end-of-block
    // code.
    block.Write(true);
    // The trailer must start on a byte boundary.
    bits.Flush();
    const uint32_t adler = libdeflate_adler32(1, base, size);
    // Adler-32 of the uncompressed data, seeded with 1, appended most significant byte first.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(adler >> shift));
    }
    return out;
}

} // namespace dav::gdi

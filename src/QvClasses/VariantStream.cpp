/*
 * Writes a TVariant to a TStream as a block starting with byte 0xFF, and reads it back. Each value
 * is a 32-bit little-endian type code and then its payload: for arrays the dimension count, each
 * dimension's element count, then the packed element bytes or each variant element in turn; for
 * strings a 32-bit length and the units; for scalars the low VariantScalarSize bytes. Lower bounds
 * are not stored, so read arrays start at 0. WriteVariantBlock checks the whole value with
 * CheckWritable before writing any byte, and TVariantReader counts the bytes left so counts read
 * from the stream are tested before memory is allocated.
 */
#include "QvClasses/VariantStream.h"

#include "QvClasses/ByteReader.h"
#include "QvClasses/Exceptions.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace dav {

namespace {

// Array writes enlarge the stream in 1 MiB steps instead of once per small write.
constexpr int64_t kGrowStep = 1048576;

[[noreturn]] void RaiseUnsupported(uint32_t code)
{
    throw QvException("Unsupported type: " + std::to_string(code));
}

void CheckWritable(const TVariant& value, int depth)
{
    if (depth > MaxVariantNesting) {
        throw QvException("Variant arrays are nested too deeply");
    }
    const uint16_t type = value.VarType();
    if (value.IsArray()) {
        const uint16_t elementType = value.ElementType();
        if (elementType == varVariant) {
            for (const TVariant& element : value.ArrayElements()) {
                CheckWritable(element, depth + 1);
            }
        } else if (VariantScalarSize(elementType) == 0 || (type & ~(varArray | varTypeMask)) != 0) {
            RaiseUnsupported(type);
        }
        return;
    }
    if (type == varEmpty || type == varNull || type == varOleStr || type == varString
        || VariantScalarSize(type) > 0) {
        return;
    }
    RaiseUnsupported(type);
}

class TVariantWriter
{
public:
    TVariantWriter(TStream& stream, bool growAhead)
        : m_stream(stream)
        , m_growAhead(growAhead)
    {
        // Position and size are read once, then tracked here, so no stream query is made per
        // write.
        if (m_growAhead) {
            m_position = stream.GetPosition();
            m_size = stream.GetSize();
        }
    }

    void Put(const void* data, int64_t count)
    {
        if (count <= 0) {
            return;
        }
        if (m_growAhead) {
            // The test keeps at least one spare byte past the data: from position 0 and size 0, a
            // 4-byte write finds 5 missing and rounds up to one step, so the size becomes 1048576.
            if (m_position + count >= m_size) {
                const int64_t missing = m_position + count - m_size + 1;
                m_size += (missing + kGrowStep - 1) / kGrowStep * kGrowStep;
                m_stream.SetSize(m_size);
                // Some streams move to the new end when resized.
                m_stream.SetPosition(m_position);
            }
            m_position += count;
        }
        m_stream.WriteBuffer(data, count);
    }

    void PutU32(uint32_t value)
    {
        // Least significant byte first, whatever the host byte order.
        const uint8_t b[4] = {
                static_cast<uint8_t>(value),
                static_cast<uint8_t>(value >> 8),
                static_cast<uint8_t>(value >> 16),
                static_cast<uint8_t>(value >> 24)};
        Put(b, 4);
    }

    void PutValue(const TVariant& value)
    {
        const uint16_t type = value.VarType();
        PutU32(type);
        if (value.IsArray()) {
            // Only the element counts are written; each lower bound is dropped and reads back as
            // 0.
            PutU32(static_cast<uint32_t>(value.DimCount()));
            for (const TVarArrayBound& bound : value.Bounds()) {
                PutU32(static_cast<uint32_t>(bound.ElementCount));
            }
            if (value.ElementType() == varVariant) {
                for (const TVariant& element : value.ArrayElements()) {
                    PutValue(element);
                }
            } else {
                const std::vector<uint8_t>& data = value.ArrayData();
                Put(data.data(), static_cast<int64_t>(data.size()));
            }
            return;
        }
        if (type == varOleStr) {
            const std::u16string& text = value.AsOleStr();
            PutLength(text.size());
            // Each UTF-16 unit is split into its low then high byte: u'A' (0x0041) becomes 41 00.
            std::string bytes(text.size() * 2, '\0');
            for (size_t i = 0; i < text.size(); ++i) {
                bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
                bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
            }
            Put(bytes.data(), static_cast<int64_t>(bytes.size()));
            return;
        }
        if (type == varString) {
            const std::string& text = value.AsString();
            PutLength(text.size());
            Put(text.data(), static_cast<int64_t>(text.size()));
            return;
        }
        // CheckWritable has passed, so this is a fixed-size scalar of 1 to 8 bytes, or empty or
        // null with size 0, whose type code alone is written.
        const int size = VariantScalarSize(type);
        uint8_t raw[8];
        uint64_t bits = value.RawBits();
        for (int i = 0; i < size; ++i) {
            raw[i] = static_cast<uint8_t>(bits);
            bits >>= 8;
        }
        Put(raw, size);
    }

private:
    void PutLength(size_t length)
    {
        // Larger lengths would read back as negative counts and be refused, so they are rejected
        // on writing.
        if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
            throw EWriteError("Stream write error");
        }
        PutU32(static_cast<uint32_t>(length));
    }

    TStream& m_stream;
    bool m_growAhead;
    int64_t m_position = 0;
    int64_t m_size = 0;
};

class TVariantReader
{
public:
    // m_left is the data from the current position to the end, clamped at 0 when the position is
    // past the end.
    explicit TVariantReader(TStream& stream)
        : m_stream(stream)
        , m_left(std::max<int64_t>(stream.GetSize() - stream.GetPosition(), 0))
    {}

    void Get(void* data, int64_t count)
    {
        // Tested before reading, so a short stream raises EReadError without a partial read.
        if (count > m_left) {
            throw EReadError("Stream read error");
        }
        m_stream.ReadBuffer(data, count);
        m_left -= count;
    }

    uint32_t GetU32()
    {
        uint8_t b[4];
        Get(b, 4);
        return TByteReader(b).U32();
    }

    // A count of items of itemSize bytes each that must still fit in the data.
    int32_t GetCount(int64_t itemSize)
    {
        const auto count = static_cast<int32_t>(GetU32());
        // Through int32_t, codes with the top bit set become negative and are refused; the second
        // test refuses counts whose items cannot fit in the rest, such as 10 UTF-16 units with 15
        // bytes left.
        if (count < 0 || count > m_left / std::max<int64_t>(itemSize, 1)) {
            throw EReadError("Stream read error");
        }
        return count;
    }

    TVariant GetValue(int depth)
    {
        if (depth > MaxVariantNesting) {
            throw QvException("Variant arrays are nested too deeply");
        }
        const uint32_t code = GetU32();
        // Type codes are 16 bits, so any higher bit in the 32-bit field means an unknown type.
        if (code > 0xFFFF) {
            RaiseUnsupported(code);
        }
        if ((code & varArray) != 0) {
            return GetArray(code, depth);
        }
        const auto type = static_cast<uint16_t>(code);
        if (type == varEmpty) {
            return {};
        }
        if (type == varNull) {
            return TVariant::Null();
        }
        if (type == varOleStr) {
            const int32_t length = GetCount(2);
            // length is at most m_left / 2, so this allocation is bounded by the data that
            // remains.
            std::string bytes(static_cast<size_t>(length) * 2, '\0');
            Get(bytes.data(), static_cast<int64_t>(bytes.size()));
            TByteReader units(bytes);
            std::u16string text(static_cast<size_t>(length), u'\0');
            for (char16_t& unit : text) {
                unit = static_cast<char16_t>(units.U16());
            }
            return TVariant::OleStr(std::move(text));
        }
        if (type == varString) {
            const int32_t length = GetCount(1);
            std::string text(static_cast<size_t>(length), '\0');
            Get(text.data(), length);
            return TVariant::String(std::move(text));
        }
        const int size = VariantScalarSize(type);
        if (size == 0) {
            RaiseUnsupported(code);
        }
        uint8_t raw[8] = {}; // little-endian, zero-extended to 8 bytes
        Get(raw, size);
        return TVariant::FromRaw(type, TByteReader(raw).U64());
    }

private:
    TVariant GetArray(uint32_t code, int depth)
    {
        const auto elementType = static_cast<uint16_t>(code & varTypeMask);
        const int elementSize = VariantScalarSize(elementType);
        if (elementSize == 0 && elementType != varVariant) {
            RaiseUnsupported(code);
        }
        const auto dimCount = static_cast<int32_t>(GetU32());
        if (dimCount <= 0 || dimCount > MaxVariantDimensions) {
            throw QvException("Error creating variant or safe array");
        }
        std::vector<TVarArrayBound> bounds(static_cast<size_t>(dimCount));
        // Every element takes at least its fixed size, a nested record at least its type code.
        const int64_t minElementSize = elementSize > 0 ? elementSize : 4;
        bool anyZero = false;
        for (TVarArrayBound& bound : bounds) {
            bound.ElementCount = static_cast<int32_t>(GetU32());
            if (bound.ElementCount < 0) {
                throw QvException("Error creating variant or safe array");
            }
            anyZero = anyZero || bound.ElementCount == 0;
        }
        if (!anyZero) {
            int64_t total = 1;
            for (const TVarArrayBound& bound : bounds) {
                total *= bound.ElementCount;
                // Tested after each factor, so the running product never passes what the remaining
                // bytes could hold: counts {1000, 1000} of 8-byte elements need 8000000 bytes
                // left.
                if (total > m_left / minElementSize) {
                    throw EReadError("Stream read error");
                }
            }
        }
        // CreateArray also refuses element totals above the int32_t maximum.
        TVariant array = TVariant::CreateArray(bounds, elementType);
        if (elementType == varVariant) {
            for (TVariant& element : array.ArrayElements()) {
                // Each nested element is read at depth + 1, so nesting past MaxVariantNesting is
                // refused.
                element = GetValue(depth + 1);
            }
        } else {
            std::vector<uint8_t>& data = array.ArrayData();
            Get(data.data(), static_cast<int64_t>(data.size()));
        }
        return array;
    }

    TStream& m_stream;
    int64_t m_left;
};

} // namespace

void WriteVariantBlock(TStream& stream, const TVariant& value)
{
    CheckWritable(value, 0);
    // Growing ahead is used only for arrays, whose payload may be large.
    TVariantWriter writer(stream, value.IsArray());
    const uint8_t marker = 0xFF;
    writer.Put(&marker, 1);
    writer.PutValue(value);
    // Cuts off the spare space grown ahead and any older bytes left after the block.
    stream.SetSize(stream.GetPosition());
}

TVariant ReadVariantBlock(TStream& stream)
{
    TVariantReader reader(stream);
    uint8_t marker = 0;
    reader.Get(&marker, 1);
    // Refuses data not written by WriteVariantBlock; the byte is already consumed at that point.
    if (marker != 0xFF) {
        throw EAssertionFailed("Assertion failed: no variant block at this position");
    }
    return reader.GetValue(0);
}

} // namespace dav

/*
 * Implements TVariant, a tagged value whose type code in m_type decides which storage counts:
 * m_bits for scalars, m_oleStr or m_string for text, and a heap TArray for arrays. The scalar
 * factories go through FromRaw, which masks the bits to the size VariantScalarSize gives, so equal
 * values are equal bit for bit. Fixed-size array elements are packed little-endian bytes in Data,
 * other elements are TVariant objects in Elements, both in memory order with the first dimension
 * fastest; ElementIndex maps per-dimension indices to that order and GetElement rebuilds a variant
 * from it. Copying clones the array.
 */
#include "QvClasses/Variant.h"

#include "QvClasses/Exceptions.h"

#include <cstring>
#include <limits>

namespace dav {

// CreateArray fills only Data or only Elements, chosen by whether the element type has a fixed
// size.
struct TVariant::TArray
{
    std::vector<TVarArrayBound> Bounds;
    std::vector<uint8_t> Data;
    std::vector<TVariant> Elements;

    friend bool operator==(const TArray&, const TArray&) = default;
};

// Strings, variants, 64-bit integers and other unlisted codes give 0, which callers treat as no
// packed scalar.
int VariantScalarSize(uint16_t type)
{
    switch (type) {
    case varSmallint:
    case varWord:
    case varBoolean:
        return 2;
    case varInteger:
    case varLongWord:
    case varSingle:
        return 4;
    case varDouble:
    case varCurrency:
    case varDate:
        return 8;
    case varShortInt:
    case varByte:
        return 1;
    default:
        return 0;
    }
}

TVariant::TVariant() = default;

// The array is cloned rather than shared, so changing a copy's elements never affects the
// original; nested variant elements are copied through this constructor in turn.
TVariant::TVariant(const TVariant& other)
    : m_type(other.m_type)
    , m_bits(other.m_bits)
    , m_oleStr(other.m_oleStr)
    , m_string(other.m_string)
    , m_array(other.m_array ? std::make_unique<TArray>(*other.m_array) : nullptr)
{}

TVariant::TVariant(TVariant&& other) noexcept = default;

TVariant& TVariant::operator=(const TVariant& other)
{
    // Copy first, then move in: if copying throws, *this keeps its old value.
    if (this != &other) {
        TVariant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

TVariant& TVariant::operator=(TVariant&& other) noexcept = default;

TVariant::~TVariant() = default;

TVariant TVariant::FromRaw(uint16_t type, uint64_t bits)
{
    TVariant v;
    v.m_type = type;
    const int size = VariantScalarSize(type);
    // Shifting a 64-bit 1 by 64 bits is undefined, so 8-byte and unsized types keep every bit; for
    // size 2, 0x12345 is masked with 0xFFFF to 0x2345.
    v.m_bits = size == 0 || size == 8 ? bits : bits & ((uint64_t{1} << (size * 8)) - 1);
    return v;
}

TVariant TVariant::Null()
{
    return FromRaw(varNull, 0);
}

TVariant TVariant::Smallint(int16_t value)
{
    // The unsigned cast keeps the two's-complement pattern without sign extension, so -1 is stored
    // as 0xFFFF and AsInteger sign-extends it back.
    return FromRaw(varSmallint, static_cast<uint16_t>(value));
}

TVariant TVariant::Integer(int32_t value)
{
    return FromRaw(varInteger, static_cast<uint32_t>(value));
}

TVariant TVariant::Single(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return FromRaw(varSingle, bits);
}

TVariant TVariant::Double(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    return FromRaw(varDouble, bits);
}

TVariant TVariant::Currency(int64_t value)
{
    return FromRaw(varCurrency, static_cast<uint64_t>(value));
}

TVariant TVariant::Date(double value)
{
    // A date has the double's bit layout; only the type code differs.
    TVariant v = Double(value);
    v.m_type = varDate;
    return v;
}

TVariant TVariant::Boolean(bool value)
{
    // True is all 16 bits set, the 16-bit -1 of the automation boolean.
    return FromRaw(varBoolean, value ? 0xFFFF : 0);
}

TVariant TVariant::ShortInt(int8_t value)
{
    return FromRaw(varShortInt, static_cast<uint8_t>(value));
}

TVariant TVariant::Byte(uint8_t value)
{
    return FromRaw(varByte, value);
}

TVariant TVariant::Word(uint16_t value)
{
    return FromRaw(varWord, value);
}

TVariant TVariant::LongWord(uint32_t value)
{
    return FromRaw(varLongWord, value);
}

TVariant TVariant::OleStr(std::u16string value)
{
    TVariant v;
    v.m_type = varOleStr;
    v.m_oleStr = std::move(value);
    return v;
}

TVariant TVariant::String(std::string value)
{
    TVariant v;
    v.m_type = varString;
    v.m_string = std::move(value);
    return v;
}

TVariant TVariant::CreateArray(const std::vector<TVarArrayBound>& bounds, uint16_t elementType)
{
    if (bounds.empty()) {
        throw ERangeError("Range check error");
    }
    // A zero count in any dimension makes the array empty, so the overflow test is skipped and
    // total stays 0.
    bool anyZero = false;
    for (const TVarArrayBound& bound : bounds) {
        if (bound.ElementCount < 0) {
            throw ERangeError("Range check error");
        }
        anyZero = anyZero || bound.ElementCount == 0;
    }
    int64_t total = 0;
    if (!anyZero) {
        total = 1;
        for (const TVarArrayBound& bound : bounds) {
            // Dividing before multiplying keeps the product within int32_t: counts {50000, 50000}
            // fail because 50000 > 2147483647 / 50000 = 42949.
            if (total > std::numeric_limits<int32_t>::max() / bound.ElementCount) {
                throw ERangeError("Range check error");
            }
            total *= bound.ElementCount;
        }
    }
    TVariant v;
    // Only the base type bits of elementType are kept, so varArray or varByRef flags passed in are
    // dropped.
    v.m_type = static_cast<uint16_t>(varArray | (elementType & varTypeMask));
    v.m_array = std::make_unique<TArray>();
    v.m_array->Bounds = bounds;
    const int size = VariantScalarSize(elementType & varTypeMask);
    if (size > 0) {
        // Elements start as zero bytes: a 3 by 4 array of varInteger gets 48 bytes.
        v.m_array->Data.assign(static_cast<size_t>(total * size), 0);
    } else {
        TVariant element;
        // Variant elements stay varEmpty; other element types get their type code with an empty
        // value.
        if ((elementType & varTypeMask) != varVariant) {
            element.m_type = elementType & varTypeMask;
        }
        v.m_array->Elements.assign(static_cast<size_t>(total), element);
    }
    return v;
}

TVariant TVariant::ByteArray(std::span<const uint8_t> bytes)
{
    // Tested before narrowing, so the count cannot wrap to a negative int32_t.
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        throw ERangeError("Range check error");
    }
    TVariant v = CreateArray({{0, static_cast<int32_t>(bytes.size())}}, varByte);
    if (!bytes.empty()) {
        std::memcpy(v.m_array->Data.data(), bytes.data(), bytes.size());
    }
    return v;
}

int32_t TVariant::AsInteger() const
{
    switch (m_type) {
    case varSmallint:
        return static_cast<int16_t>(m_bits);
    case varInteger:
    case varLongWord:
        // Values above 0x7FFFFFFF come out negative through this cast: 0xFFFFFFFF gives -1.
        return static_cast<int32_t>(static_cast<uint32_t>(m_bits));
    case varShortInt:
        return static_cast<int8_t>(m_bits);
    case varByte:
    case varWord:
        // Stored zero-extended, so no sign handling is needed.
        return static_cast<int32_t>(m_bits);
    default:
        return 0;
    }
}

double TVariant::AsDouble() const
{
    if (m_type == varSingle) {
        float f = 0;
        const auto bits = static_cast<uint32_t>(m_bits);
        std::memcpy(&f, &bits, 4);
        return f;
    }
    if (m_type == varDouble || m_type == varDate) {
        double d = 0;
        std::memcpy(&d, &m_bits, 8);
        return d;
    }
    return 0;
}

namespace {

// Shared empty results let the const accessors return references for non-arrays without
// allocating.
const std::vector<TVarArrayBound> kNoBounds;
const std::vector<uint8_t> kNoData;
const std::vector<TVariant> kNoElements;

} // namespace

int TVariant::DimCount() const
{
    return m_array ? static_cast<int>(m_array->Bounds.size()) : 0;
}

const std::vector<TVarArrayBound>& TVariant::Bounds() const
{
    return m_array ? m_array->Bounds : kNoBounds;
}

int32_t TVariant::LowBound(int dim) const
{
    if (dim < 1 || dim > DimCount()) {
        throw ERangeError("Variant array bounds error");
    }
    return m_array->Bounds[static_cast<size_t>(dim - 1)].LowBound;
}

int32_t TVariant::HighBound(int dim) const
{
    if (dim < 1 || dim > DimCount()) {
        throw ERangeError("Variant array bounds error");
    }
    const TVarArrayBound& bound = m_array->Bounds[static_cast<size_t>(dim - 1)];
    // Summed in 64 bits before narrowing: LowBound 5 with count 3 gives 7, and a zero count gives
    // LowBound - 1.
    return static_cast<int32_t>(int64_t{bound.LowBound} + bound.ElementCount - 1);
}

int64_t TVariant::ElementCount() const
{
    if (!m_array) {
        return 0;
    }
    int64_t total = 1;
    for (const TVarArrayBound& bound : m_array->Bounds) {
        total *= bound.ElementCount;
    }
    return total;
}

std::vector<uint8_t>& TVariant::ArrayData()
{
    // Unlike the const overload, which returns an empty vector, the writable form throws, as there
    // is no storage to hand out.
    if (!m_array) {
        throw ERangeError("Variant is not an array");
    }
    return m_array->Data;
}

const std::vector<uint8_t>& TVariant::ArrayData() const
{
    return m_array ? m_array->Data : kNoData;
}

std::vector<TVariant>& TVariant::ArrayElements()
{
    if (!m_array) {
        throw ERangeError("Variant is not an array");
    }
    return m_array->Elements;
}

const std::vector<TVariant>& TVariant::ArrayElements() const
{
    return m_array ? m_array->Elements : kNoElements;
}

int64_t TVariant::ElementIndex(std::span<const int32_t> indices) const
{
    if (!m_array || indices.size() != m_array->Bounds.size()) {
        throw ERangeError("Variant array bounds error");
    }
    int64_t index = 0;
    int64_t stride = 1;
    for (size_t i = 0; i < indices.size(); ++i) {
        const TVarArrayBound& bound = m_array->Bounds[i];
        // Done in 64 bits so indices near the int32_t limits cannot overflow; with bounds {1,3}
        // and {0,2}, indices (2,1) give 1 + 1 * 3 = 4.
        const int64_t offset = int64_t{indices[i]} - bound.LowBound;
        if (offset < 0 || offset >= bound.ElementCount) {
            throw ERangeError("Variant array bounds error");
        }
        index += offset * stride;
        stride *= bound.ElementCount;
    }
    return index;
}

TVariant TVariant::GetElement(int64_t index) const
{
    if (!m_array || index < 0 || index >= ElementCount()) {
        throw ERangeError("Variant array bounds error");
    }
    const uint16_t elementType = ElementType();
    const int size = VariantScalarSize(elementType);
    if (size == 0) {
        // Non-fixed element types are returned as stored in Elements.
        return m_array->Elements[static_cast<size_t>(index)];
    }
    uint64_t bits = 0;
    const uint8_t* p = m_array->Data.data() + index * size;
    // Bytes are taken from the highest down to build a little-endian value: stored bytes 34 12
    // give 0x1234.
    for (int i = size - 1; i >= 0; --i) {
        bits = (bits << 8) | p[i];
    }
    return FromRaw(elementType, bits);
}

bool operator==(const TVariant& a, const TVariant& b)
{
    if (a.m_type != b.m_type || a.m_bits != b.m_bits || a.m_oleStr != b.m_oleStr
        || a.m_string != b.m_string) {
        return false;
    }
    // Two non-arrays are equal here, and an array never equals a non-array.
    if (!a.m_array || !b.m_array) {
        return !a.m_array && !b.m_array;
    }
    return *a.m_array == *b.m_array;
}

} // namespace dav

#pragma once

// TVariant: a value of one of the automation variant types, with value semantics. Scalars keep
// their raw bits (a boolean is the 16-bit -1/0 of the automation type, currency a 64-bit count
// of 1/10000, a date a double), strings are UTF-16 ("OLE string") or 8-bit, and arrays have any
// number of dimensions, each with a lower bound and an element count. Array elements are kept
// in memory order, the first dimension varying fastest.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace dav {

// Variant type codes.
constexpr uint16_t varEmpty = 0x0000;
constexpr uint16_t varNull = 0x0001;
constexpr uint16_t varSmallint = 0x0002;
constexpr uint16_t varInteger = 0x0003;
constexpr uint16_t varSingle = 0x0004;
constexpr uint16_t varDouble = 0x0005;
constexpr uint16_t varCurrency = 0x0006;
constexpr uint16_t varDate = 0x0007;
constexpr uint16_t varOleStr = 0x0008;
constexpr uint16_t varDispatch = 0x0009;
constexpr uint16_t varError = 0x000A;
constexpr uint16_t varBoolean = 0x000B;
constexpr uint16_t varVariant = 0x000C;
constexpr uint16_t varUnknown = 0x000D;
constexpr uint16_t varShortInt = 0x0010;
constexpr uint16_t varByte = 0x0011;
constexpr uint16_t varWord = 0x0012;
constexpr uint16_t varLongWord = 0x0013;
constexpr uint16_t varInt64 = 0x0014;
constexpr uint16_t varUInt64 = 0x0015;
constexpr uint16_t varString = 0x0100;
constexpr uint16_t varTypeMask = 0x0FFF;
constexpr uint16_t varArray = 0x2000;
constexpr uint16_t varByRef = 0x4000;

// Size in bytes of a fixed-size scalar type (2, 3, 4, 5, 6, 7, 11, 16, 17, 18, 19), else 0.
int VariantScalarSize(uint16_t type);

struct TVarArrayBound
{
    int32_t LowBound = 0;
    int32_t ElementCount = 0;

    friend bool operator==(const TVarArrayBound&, const TVarArrayBound&) = default;
};

class TVariant
{
public:
    TVariant();
    TVariant(const TVariant& other);
    TVariant(TVariant&& other) noexcept;
    TVariant& operator=(const TVariant& other);
    TVariant& operator=(TVariant&& other) noexcept;
    ~TVariant();

    static TVariant Null();
    static TVariant Smallint(int16_t value);
    static TVariant Integer(int32_t value);
    static TVariant Single(float value);
    static TVariant Double(double value);
    // value in units of 1/10000.
    static TVariant Currency(int64_t value);
    static TVariant Date(double value);
    static TVariant Boolean(bool value);
    static TVariant ShortInt(int8_t value);
    static TVariant Byte(uint8_t value);
    static TVariant Word(uint16_t value);
    static TVariant LongWord(uint32_t value);
    static TVariant OleStr(std::u16string value);
    static TVariant String(std::string value);
    // Any scalar type with its raw bits (the low VariantScalarSize bytes count), also types
    // the stream format does not support.
    static TVariant FromRaw(uint16_t type, uint64_t bits);
    // An array of elementType with the given bounds; elements start zeroed or empty.
    static TVariant CreateArray(const std::vector<TVarArrayBound>& bounds, uint16_t elementType);
    // A one-dimensional array of bytes (type 0x2011) with bounds 0 .. size - 1.
    static TVariant ByteArray(std::span<const uint8_t> bytes);

    uint16_t VarType() const { return m_type; }

    bool IsArray() const { return (m_type & varArray) != 0; }

    bool IsEmpty() const { return m_type == varEmpty; }

    bool IsNull() const { return m_type == varNull; }

    // Scalars.
    uint64_t RawBits() const { return m_bits; }

    int32_t AsInteger() const; // the integer types; 0 otherwise
    double AsDouble() const;   // single, double and date; 0 otherwise

    bool AsBoolean() const { return m_type == varBoolean && static_cast<uint16_t>(m_bits) != 0; }

    const std::u16string& AsOleStr() const { return m_oleStr; }

    const std::string& AsString() const { return m_string; }

    // Arrays.
    uint16_t ElementType() const { return m_type & varTypeMask; }

    int DimCount() const;
    const std::vector<TVarArrayBound>& Bounds() const;
    int32_t LowBound(int dim) const;  // dim counts from 1
    int32_t HighBound(int dim) const; // dim counts from 1
    int64_t ElementCount() const;
    // Fixed-size element types: the elements' bytes in memory order.
    std::vector<uint8_t>& ArrayData();
    const std::vector<uint8_t>& ArrayData() const;
    // Other element types (variants, strings, ...): the elements in memory order.
    std::vector<TVariant>& ArrayElements();
    const std::vector<TVariant>& ArrayElements() const;
    // Index in memory order of the element at indices (one per dimension, within bounds).
    int64_t ElementIndex(std::span<const int32_t> indices) const;
    // An element as a variant of the element type (a variant element as itself).
    TVariant GetElement(int64_t index) const;

    friend bool operator==(const TVariant& a, const TVariant& b);

private:
    struct TArray;

    uint16_t m_type = varEmpty;
    uint64_t m_bits = 0;
    std::u16string m_oleStr;
    std::string m_string;
    std::unique_ptr<TArray> m_array;
};

} // namespace dav

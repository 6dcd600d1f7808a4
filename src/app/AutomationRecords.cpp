/*
 * Converts the variants of an automation client's D-Bus calls into the engine's values and
 * records. Strings go to the ANSI code page, and integers follow the engine's text parsing and
 * range rules. ParseWholeNumber, ParseDecimal and CheckedInteger together make IntegerFromText,
 * which VariantToInteger uses for string variants; LayersFromText turns a comma list into a bit
 * mask. Record maps are first checked against their known keys, then filled field by field, with
 * each failure raised as an EConvertError.
 */
#include "app/AutomationRecords.h"

#include "QvClasses/BasicUtils.h"
#include "QvClasses/CodePage.h"
#include "QvClasses/Exceptions.h"
#include "QvClasses/Rounding.h"

#include <QMetaType>

#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace dav::app {

namespace {

EConvertError NotAnInteger(std::string_view text)
{
    return EConvertError(Format("'%s' is not a valid integer value", {text}));
}

EConvertError CannotConvert(const QVariant& value, std::string_view target)
{
    // name() may be null for an unregistered type, hence the "unknown" fallback.
    const char* type = value.metaType().name();
    return EConvertError(
            Format("Could not convert variant of type (%s) into type (%s)",
                   {type != nullptr ? type : "unknown", target}));
}

// Whole numbers as the engine writes them: optional blanks before, a sign, then decimal digits or
// a hexadecimal number after "$" or "0x".
std::optional<int64_t> ParseWholeNumber(std::string_view text)
{
    size_t i = 0;
    // Only leading spaces and tabs are skipped; a trailing blank fails in the digit loop below.
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    // "$1F" and "0x1F" both give 31.
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (
            i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // An empty text, or a sign or prefix with no digits ("-", "0x"), is not a number.
    if (i >= text.size()) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        int digit = 0;
        if (std::isdigit(ch)) {
            digit = ch - '0';
        } else if (base == 16 && std::isxdigit(ch)) {
            // isxdigit has passed and decimal digits were handled above, so ch is a letter a-f or
            // A-F, giving 10 to 15.
            digit = std::tolower(ch) - 'a' + 10;
        } else {
            return std::nullopt;
        }
        value = value * base + digit;
        // Capping at 4294967296 stops int64 overflow on long inputs. "-2147483648" still passes
        // here and fits once negated, while "$FFFFFFFF" passes here but is rejected later by
        // CheckedInteger.
        if (value > int64_t{std::numeric_limits<uint32_t>::max()} + 1) {
            return std::nullopt;
        }
    }
    return negative ? -value : value;
}

int32_t CheckedInteger(int64_t value, std::string_view text)
{
    if (value < std::numeric_limits<int32_t>::min()
        || value > std::numeric_limits<int32_t>::max()) {
        throw NotAnInteger(text);
    }
    return static_cast<int32_t>(value);
}

// A fractional text ("2.5") converts like a floating value: to the nearest integer, halves to
// even. The decimal separator is always ".".
std::optional<double> ParseDecimal(const std::string& text)
{
    const QString q = QString::fromStdString(text).trimmed();
    bool ok = false;
    const double value = q.toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

int32_t IntegerFromText(const std::string& text)
{
    // Integral text is taken exactly and never goes through double. Text the whole-number parser
    // refuses, such as "2.5" or "1e3", goes on to the decimal parse. A whole number out of int32
    // range throws at once rather than falling through.
    if (const auto whole = ParseWholeNumber(text)) {
        return CheckedInteger(*whole, text);
    }
    if (const auto decimal = ParseDecimal(text)) {
        // The bounds let in values within half a unit of the int32 limits; CheckedInteger then
        // rejects any that round outside the range.
        if (*decimal >= std::numeric_limits<int32_t>::min() - 0.5
            && *decimal <= std::numeric_limits<int32_t>::max() + 0.5) {
            return CheckedInteger(Round64(*decimal), text);
        }
    }
    throw NotAnInteger(text);
}

// The keys of TrwPrintJobInfo, in record order.
constexpr std::array<std::string_view, 11> kPrintJobFields{
        "PrintJobName",
        "PrinterName",
        "TrayName",
        "OutBinNbr",
        "DuplexingMode",
        "PrinterVerticalOffset",
        "PrinterHorizontalOffset",
        "FirstPage",
        "LastPage",
        "Layers",
        "Copies"};

constexpr std::array<std::string_view, 5> kReportResultFields{
        "Name", "FormatType", "SecuredMode", "PreviewPwd", "PrintPwd"};

template <size_t N>
void CheckKeys(
        const QVariantMap& info, const std::array<std::string_view, N>& fields, const char* record)
{
    // Every key must be one of fields, compared case-sensitively. Missing keys are allowed:
    // info.value then gives an invalid variant, which converts to an empty string or 0.
    for (auto it = info.cbegin(); it != info.cend(); ++it) {
        const std::string key = it.key().toStdString();
        bool known = false;
        for (std::string_view field : fields) {
            known = known || key == field;
        }
        if (!known) {
            throw EConvertError(Format("%s has no field \"%s\"", {record, key}));
        }
    }
}

} // namespace

std::string VariantToString(const QVariant& value)
{
    // An invalid or null variant is an empty string here, and 0 in VariantToInteger.
    if (!value.isValid() || value.isNull()) {
        return {};
    }
    switch (value.metaType().id()) {
    case QMetaType::QString: {
        const QByteArray utf8 = value.toString().toUtf8();
        return Utf8ToAnsi(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    }
    case QMetaType::Bool:
        return value.toBool() ? "True" : "False";
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return value.toString().toStdString();
    case QMetaType::Double:
        // 15 significant digits in 'g' form: 0.1 gives "0.1", and 1e20 gives "1e+20".
        return QString::number(value.toDouble(), 'g', 15).toStdString();
    default:
        // Lists, maps, byte arrays and every other type not listed are refused.
        throw CannotConvert(value, "String");
    }
}

int32_t VariantToInteger(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        return 0;
    }
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return IntegerFromText(VariantToString(value));
    case QMetaType::Bool:
        // true is -1 and false is 0.
        return value.toBool() ? -1 : 0;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return value.toInt();
    // These types can hold values outside int32, so they are range-checked rather than cast.
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        bool ok = false;
        const qlonglong wide = value.toLongLong(&ok);
        if (!ok || wide < std::numeric_limits<int32_t>::min()
            || wide > std::numeric_limits<int32_t>::max()) {
            throw NotAnInteger(value.toString().toStdString());
        }
        return static_cast<int32_t>(wide);
    }
    case QMetaType::Double: {
        const double d = value.toDouble();
        // NaN, infinities and values such as 3e9 throw; the message shows the number in 15-digit
        // form.
        if (!std::isfinite(d) || d < std::numeric_limits<int32_t>::min() - 0.5
            || d > std::numeric_limits<int32_t>::max() + 0.5) {
            throw NotAnInteger(QString::number(d, 'g', 15).toStdString());
        }
        return static_cast<int32_t>(Round64(d));
    }
    default:
        throw CannotConvert(value, "Integer");
    }
}

// Each pass takes the next comma-separated item off text. "0,3,31" gives bits 0, 3 and 31
// (0x80000009), and empty text gives 0. Items outside 0..31, such as "40" or "-1", add nothing,
// while a non-number throws.
TrwLayers LayersFromText(std::string text)
{
    TrwLayers layers = 0;
    while (!text.empty()) {
        const std::string item = SplitFirst(text, ",");
        const auto number = ParseWholeNumber(item);
        if (!number) {
            throw NotAnInteger(item);
        }
        const int32_t layer = CheckedInteger(*number, item);
        if (layer >= 0 && layer < 32) {
            layers |= TrwLayers{1} << layer;
        }
    }
    return layers;
}

TrwPrintJobInfoRec EmptyPrintJobInfo()
{
    // Only these three fields are set here; the rest keep the record's default construction.
    TrwPrintJobInfoRec job;
    job.PrintJobName.clear();
    job.PrintPCLAsGraphics = false;
    job.Copies = 0;
    return job;
}

TrwPrintJobInfoRec ConvertPrintJobInfo(const QVariantMap& info)
{
    // Unknown keys fail before any field is converted.
    CheckKeys(info, kPrintJobFields, "TrwPrintJobInfo");
    TrwPrintJobInfoRec job = EmptyPrintJobInfo();
    job.PrintJobName = VariantToString(info.value("PrintJobName"));
    job.PrinterName = VariantToString(info.value("PrinterName"));
    job.TrayName = VariantToString(info.value("TrayName"));
    job.OutBinNbr = VariantToInteger(info.value("OutBinNbr"));
    // Only the low 8 bits are kept, so 257 becomes 1.
    job.DuplexingMode = static_cast<uint8_t>(VariantToInteger(info.value("DuplexingMode")) & 0xFF);
    // PrintPCLAsGraphics is not among the keys, so every job converted from a client gets true.
    job.PrintPCLAsGraphics = true;
    job.PrinterVerticalOffset = VariantToInteger(info.value("PrinterVerticalOffset"));
    job.PrinterHorizontalOffset = VariantToInteger(info.value("PrinterHorizontalOffset"));
    job.FirstPage = VariantToInteger(info.value("FirstPage"));
    job.LastPage = VariantToInteger(info.value("LastPage"));
    // Layers may arrive as a string or a number: the integer 5 becomes "5", which is bit 5.
    job.Layers = LayersFromText(VariantToString(info.value("Layers")));
    job.Copies = VariantToInteger(info.value("Copies"));
    return job;
}

TrwReportResultInfoRec ConvertReportResultInfo(const QVariantMap& info)
{
    CheckKeys(info, kReportResultFields, "TrwReportResultInfo");
    TrwReportResultInfoRec result;
    result.Name = VariantToString(info.value("Name"));
    result.FormatType = static_cast<uint8_t>(VariantToInteger(info.value("FormatType")) & 0xFF);
    // Any nonzero value counts as secured, including true (-1). A string such as "True" throws
    // instead, since it is not an integer.
    result.SecuredMode = VariantToInteger(info.value("SecuredMode")) != 0;
    result.PreviewPwd = VariantToString(info.value("PreviewPwd"));
    result.PrintPwd = VariantToString(info.value("PrintPwd"));
    return result;
}

} // namespace dav::app

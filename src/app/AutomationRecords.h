#pragma once

// The records of the automation interface as they travel on the bus: TrwPrintJobInfo and
// TrwReportResultInfo are dictionaries of variants keyed by their field names (a missing key is
// an empty VARIANT), TrwBounds is four integers. The conversions follow the VARIANT rules the
// engine relies on: an empty value gives "" or 0, a text is parsed as a number, a number becomes
// its decimal text. Strings arrive as UTF-8 and are kept in the ANSI code page.

#include "RWEngine/model/TrwPrintJobInfo.h"

#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <string>

namespace dav::app {

struct TrwBounds
{
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;

    bool operator==(const TrwBounds&) const = default;
};

// What Add keeps of a TrwReportResultInfo.
struct TrwReportResultInfoRec
{
    std::string Name;
    uint8_t FormatType = 0; // low byte of TrwReportResultFormatType
    bool SecuredMode = false;
    std::string PreviewPwd;
    std::string PrintPwd;
};

// EConvertError for values that have no text (arrays, structures).
std::string VariantToString(const QVariant& value);
// EConvertError "'%s' is not a valid integer value" for a text that is no number, and for
// values outside the 32-bit range or without a number.
int32_t VariantToInteger(const QVariant& value);
// "0,2,5" gives layers 0, 2 and 5; numbers outside 0..31 add nothing; an item that is no number
// raises EConvertError.
TrwLayers LayersFromText(std::string text);

// A record with every field empty: what a group entry keeps when its print job cannot be read.
TrwPrintJobInfoRec EmptyPrintJobInfo();

// The internal print job of an automation call; PrintPCLAsGraphics is always set. A key that is
// no field of the record raises EConvertError, as does a field that cannot be converted.
TrwPrintJobInfoRec ConvertPrintJobInfo(const QVariantMap& info);
TrwReportResultInfoRec ConvertReportResultInfo(const QVariantMap& info);

} // namespace dav::app

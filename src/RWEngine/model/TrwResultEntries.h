#pragma once

// The report results handed to the preview: one entry per result, as the automation server's
// groups and the stand-alone viewer build them.

#include "QvClasses/DualStream.h"
#include "RWEngine/model/TrwPrintJobInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dav {

enum TrwReportResultFormatType : uint8_t
{
    rwRRTUnknown = 0,
    rwRRTRWA = 1,
    rwRRTASCII = 2,
    rwRRTPDF = 3,
    rwRRTHTML = 4,
    rwRRTXML = 5
};

struct TrwRWAInfoRec
{
    // Caption in the preview's report list.
    std::string Name;
    // The result's bytes; may be empty (listed, but nothing is shown).
    TComPtr<ICvDualStream> Data;
    // View only: printing, printer setup, saving and security are unavailable.
    bool SecuredMode = false;
    std::string PreviewPwd;
    std::string PrintPwd;
    TrwPrintJobInfoRec PrintJobInfo;
};

// Value semantics: a copy shares the entries' Data holders but not the list itself.
using TrwRWAInfoList = std::vector<TrwRWAInfoRec>;

struct TdaVivezevInfoRec
{
    TrwRWAInfoList Items;
};

} // namespace dav

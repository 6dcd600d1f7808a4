#pragma once

// TrwReportResultGroup: the results an engine collects to preview, merge or print together.
// Entries keep their order; the group format is the one format all entries share, or
// rwRRTUnknown when the group is empty or mixed.

#include "QvClasses/DualStream.h"
#include "RWEngine/model/TrwResultEntries.h"

#include <QVariantMap>

#include <cstdint>

namespace dav::app {

class TrwReportResultGroup
{
public:
    // Appends one entry. A missing stream or a TrwReportResultInfo that cannot be read fails
    // before anything is appended; a print job that cannot be converted fails after the entry was
    // appended and filled, leaving it with empty print settings and the group format unchanged.
    void Add(
            TComPtr<IStream> reportResult,
            const QVariantMap& reportResultInfo,
            const QVariantMap& printJobInfo);
    void Clear();

    int32_t Count() const { return static_cast<int32_t>(m_items.size()); }

    TrwReportResultFormatType GroupFormat() const { return m_groupFormat; }

    // A copy shares the entries' data holders but not the list.
    const TrwRWAInfoList& Items() const { return m_items; }

private:
    TrwRWAInfoList m_items;
    TrwReportResultFormatType m_groupFormat = rwRRTUnknown;
};

// One stream of the group's results: RWA archives merged page by page (with each entry's copies,
// layers, tray and output bin), or ASCII texts joined. The holder is a temporary file positioned
// at its end; null when an archive merge produced no page. Other formats, an empty or a mixed
// group raise ErwException "Group merge operation supports only RWA and ASCII formats".
TComPtr<ICvDualStream> MergeGroup(const TrwReportResultGroup& group);

} // namespace dav::app

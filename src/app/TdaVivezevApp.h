#pragma once

// TdaVivezevApp: the automation object an engine drives. It previews and prints results handed
// over as streams, keeps a group of results, merges and prints that group, and answers the
// preview window's bounds and the program's version. Calls arrive one at a time on the main
// thread; errors are raised as exceptions, which the bus adaptor turns into error replies.

#include "QvClasses/DualStream.h"
#include "RWEngine/model/TrwResultEntries.h"
#include "app/AutomationRecords.h"
#include "app/TrwReportResultGroup.h"

#include <QVariantMap>

#include <functional>
#include <memory>
#include <string>

namespace dav::app {

class IPreviewHost;

class TdaVivezevApp
{
public:
    explicit TdaVivezevApp(IPreviewHost& preview);

    // The same group on every call; it outlives this object while someone holds it.
    std::shared_ptr<TrwReportResultGroup> ReportResultGroup() const { return m_group; }

    // A null reportResult closes the preview. done is called when the call may return: at once
    // for an embedded window, when the user closes a modal one.
    void Preview(TComPtr<IStream> reportResult, uint32_t parentWindow, std::function<void()> done);
    void PreviewGroup(uint32_t parentWindow, std::function<void()> done);

    void Print(TComPtr<IStream> reportResult, const QVariantMap& printJobInfo);
    void PrintGroup(const QVariantMap& printJobInfo);
    // Null when an archive merge produced no page.
    TComPtr<ICvDualStream> MergeGroup();

    TrwBounds FormBounds();
    void SetFormBounds(const TrwBounds& bounds);

    // "Version" (any case) answers "Version=" and the program's four-part version; any other
    // item the empty text.
    static std::string QueryInfo(const std::string& itemName);

private:
    void Show(uint32_t parentWindow, std::function<void()> done);

    IPreviewHost& m_preview;
    std::shared_ptr<TrwReportResultGroup> m_group;
    // The results last handed to the preview frame.
    TdaVivezevInfoRec m_shown;
};

} // namespace dav::app

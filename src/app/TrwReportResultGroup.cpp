/*
 * Keeps the entries of a result group and builds one stream from them. Add converts the result
 * info, appends an entry and tracks the format all entries share. MergeGroup records each holder's
 * position, picks the archive merge or the text join from the group format, and puts the positions
 * back when it leaves, also when merging throws.
 */
#include "app/TrwReportResultGroup.h"

#include "QvClasses/DualStreamHolder.h"
#include "QvClasses/Exceptions.h"
#include "RWEngine/model/Archive.h"
#include "app/AutomationRecords.h"

#include <vector>

namespace dav::app {

namespace {

// Puts the entries' streams back where they were: the preview may be reading the same holders.
class TPositionsKeeper
{
public:
    explicit TPositionsKeeper(const TrwRWAInfoList& items)
    {
        for (const TrwRWAInfoRec& item : items) {
            if (item.Data) {
                // Entries without data are skipped; the kept pointer also holds the holder alive
                // until its position is restored.
                m_kept.push_back({item.Data, item.Data->GetPosition()});
            }
        }
    }

    TPositionsKeeper(const TPositionsKeeper&) = delete;
    TPositionsKeeper& operator=(const TPositionsKeeper&) = delete;

    ~TPositionsKeeper()
    {
        for (auto& [holder, position] : m_kept) {
            // Errors are swallowed here because a throw from this destructor while an exception is
            // already unwinding would end the program.
            try {
                holder->SetPosition(position);
            } catch (const std::exception&) {
                // A stream that broke while merging has reported that already.
            }
        }
    }

private:
    std::vector<std::pair<TComPtr<ICvDualStream>, int64_t>> m_kept;
};

TComPtr<ICvDualStream> MergeArchiveGroup(const TrwRWAInfoList& items)
{
    // Registered here so that a merge requested before anything else has read an archive can still
    // read the entries.
    RegisterResultModelClasses();
    std::vector<TrwMergeInput> inputs;
    for (const TrwRWAInfoRec& item : items) {
        // An entry without data was never filled; it has nothing to merge.
        if (!item.Data) {
            continue;
        }
        TrwMergeInput input;
        // A pointer into the holder's stream; it stays valid while the group's items, held by the
        // caller, are alive.
        input.Stream = &item.Data->GetStream();
        input.Copies = item.PrintJobInfo.Copies;
        input.Layers = item.PrintJobInfo.Layers;
        input.TrayName = item.PrintJobInfo.TrayName;
        input.OutBinNbr = item.PrintJobInfo.OutBinNbr;
        inputs.push_back(std::move(input));
    }
    TComPtr<ICvDualStream> output = TCvDualStreamHolder::Create(false);
    // A false result from MergeArchives yields a null holder, which callers take as nothing to
    // print.
    if (!MergeArchives(inputs, output->GetStream())) {
        return {};
    }
    // Leaves the result at its end; readers must rewind, as PrintHolder does.
    output->Seek(0, TSeekOrigin::soEnd);
    return output;
}

TComPtr<ICvDualStream> JoinTextGroup(const TrwRWAInfoList& items)
{
    TComPtr<ICvDualStream> output = TCvDualStreamHolder::Create(false);
    TStream& target = output->GetStream();
    for (const TrwRWAInfoRec& item : items) {
        if (!item.Data) {
            continue;
        }
        // Texts are appended in entry order with nothing placed between them.
        target.CopyFrom(item.Data->GetStream(), 0);
    }
    output->Seek(0, TSeekOrigin::soEnd);
    return output;
}

} // namespace

void TrwReportResultGroup::Add(
        TComPtr<IStream> reportResult,
        const QVariantMap& reportResultInfo,
        const QVariantMap& printJobInfo)
{
    if (!reportResult) {
        throw ErwException("Interface not supported");
    }
    // Converted before emplace_back, so an unreadable result info leaves the list unchanged.
    const TrwReportResultInfoRec info = ConvertReportResultInfo(reportResultInfo);
    TrwRWAInfoRec& entry = m_items.emplace_back();
    // Set before the conversion at the end, so when ConvertPrintJobInfo throws, the new entry
    // keeps empty print settings and the format below is not updated.
    entry.PrintJobInfo = EmptyPrintJobInfo();
    entry.Name = info.Name;
    entry.Data = TCvDualStreamHolder::CreateForIStream(std::move(reportResult));
    entry.SecuredMode = info.SecuredMode;
    entry.PreviewPwd = info.PreviewPwd;
    entry.PrintPwd = info.PrintPwd;
    entry.PrintJobInfo = ConvertPrintJobInfo(printJobInfo);
    // The first entry sets the format, and any differing entry turns it into rwRRTUnknown for
    // good: RWA, RWA, ASCII gives Unknown, and a further RWA still differs from Unknown.
    if (m_items.size() == 1) {
        m_groupFormat = static_cast<TrwReportResultFormatType>(info.FormatType);
    } else if (info.FormatType != m_groupFormat) {
        m_groupFormat = rwRRTUnknown;
    }
}

void TrwReportResultGroup::Clear()
{
    m_items.clear();
    // Resetting the format lets the next Add start a new group format.
    m_groupFormat = rwRRTUnknown;
}

TComPtr<ICvDualStream> MergeGroup(const TrwReportResultGroup& group)
{
    const TrwRWAInfoList& items = group.Items();
    // The keeper is destroyed after the chosen merge returns or throws, so positions are restored
    // in both cases.
    const TPositionsKeeper keeper(items);
    switch (group.GroupFormat()) {
    case rwRRTRWA:
        return MergeArchiveGroup(items);
    case rwRRTASCII:
        return JoinTextGroup(items);
    default:
        // An empty group also lands here, because its format is rwRRTUnknown.
        throw ErwException("Group merge operation supports only RWA and ASCII formats");
    }
}

} // namespace dav::app

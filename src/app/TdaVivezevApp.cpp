/*
 * Implements the automation object on top of the preview host and the shared result group. Each
 * incoming IStream is wrapped in a dual-stream holder. Previews replace m_shown and hand it to the
 * preview host. Prints go through PrintHolder, which keeps a job copy, rewinds the holder and
 * passes its stream to PrintArchive. Group calls read the shared group, and PrintGroup prints the
 * single stream that MergeGroup builds from it.
 */
#include "app/TdaVivezevApp.h"

#include "QvClasses/BasicUtils.h"
#include "QvClasses/DualStreamHolder.h"
#include "QvClasses/Exceptions.h"
#include "app/PreviewHost.h"
#include "app/PrintJobCopy.h"
#include "app/PrintRoute.h"

#include <QString>

#include <climits>
#include <unistd.h>

namespace dav::app {

namespace {

// Items are joined as "name=item" with a carriage return between them; the first item gets no
// separator.
void AddInfoItem(std::string& value, const std::string& name, const std::string& item)
{
    if (!value.empty()) {
        value += '\r';
    }
    value += name + "=" + item;
}

std::string ProgramFile()
{
    char path[PATH_MAX];
    // One byte of the buffer is left spare, and a failed or empty read gives an empty file name.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

// A print job's stream: a copy goes to the job-copy folder first.
void PrintHolder(ICvDualStream& holder, const TrwPrintJobInfoRec& job)
{
    KeepPrintJobCopy(holder, PrintJobsFolder());
    // The merged group stream arrives positioned at its end and KeepPrintJobCopy keeps the
    // position, so the rewind makes PrintArchive read the archive from its first byte.
    holder.SetPosition(0);
    PrintArchive(holder.GetStream(), job);
}

} // namespace

TdaVivezevApp::TdaVivezevApp(IPreviewHost& preview)
    : m_preview(preview)
    , m_group(std::make_shared<TrwReportResultGroup>())
{}

void TdaVivezevApp::Preview(
        TComPtr<IStream> reportResult, uint32_t parentWindow, std::function<void()> done)
{
    if (!reportResult) {
        m_preview.ClosePreview();
        done();
        return;
    }
    TdaVivezevInfoRec shown;
    TrwRWAInfoRec& entry = shown.Items.emplace_back();
    // A single preview entry has empty print settings and no name or passwords.
    entry.PrintJobInfo = EmptyPrintJobInfo();
    entry.Data = TCvDualStreamHolder::CreateForIStream(std::move(reportResult));
    m_shown = std::move(shown);
    Show(parentWindow, std::move(done));
}

void TdaVivezevApp::PreviewGroup(uint32_t parentWindow, std::function<void()> done)
{
    // The copied list shares the group's data holders, so later Add or Clear calls on the group do
    // not change what is being shown.
    m_shown.Items = m_group->Items();
    Show(parentWindow, std::move(done));
}

void TdaVivezevApp::Show(uint32_t parentWindow, std::function<void()> done)
{
    m_preview.ShowResults(m_shown, parentWindow, std::move(done));
}

void TdaVivezevApp::Print(TComPtr<IStream> reportResult, const QVariantMap& printJobInfo)
{
    if (!reportResult) {
        // Unlike Preview, a null stream is an error here, not a request to close.
        throw ErwException("Interface not supported");
    }
    TComPtr<ICvDualStream> holder = TCvDualStreamHolder::CreateForIStream(std::move(reportResult));
    // The job is read before anything is kept, so a job that cannot be printed leaves no copy.
    const TrwPrintJobInfoRec job = ConvertPrintJobInfo(printJobInfo);
    PrintHolder(*holder, job);
}

void TdaVivezevApp::PrintGroup(const QVariantMap& printJobInfo)
{
    TComPtr<ICvDualStream> merged = MergeGroup();
    if (!merged) {
        // With no merged page, nothing is printed, no copy is kept and the print job info is not
        // converted at all.
        return;
    }
    const TrwPrintJobInfoRec job = ConvertPrintJobInfo(printJobInfo);
    PrintHolder(*merged, job);
}

TComPtr<ICvDualStream> TdaVivezevApp::MergeGroup()
{
    return app::MergeGroup(*m_group);
}

TrwBounds TdaVivezevApp::FormBounds()
{
    return m_preview.FormBounds();
}

void TdaVivezevApp::SetFormBounds(const TrwBounds& bounds)
{
    m_preview.SetFormBounds(bounds);
}

std::string TdaVivezevApp::QueryInfo(const std::string& itemName)
{
    std::string value;
    if (QString::fromStdString(itemName).compare("Version", Qt::CaseInsensitive) == 0) {
        AddInfoItem(value, "Version", GetFileVersionText(ProgramFile()));
    }
    return value;
}

} // namespace dav::app

#pragma once

// qvDAVivezev client library: for report engines that hand their results to the DA Vivezev
// preview, print and export server over the session bus.
//
// Mapping from the type library qvDAVivezev 1.0
// ---------------------------------------------
// | Type library                      | On the bus                       | Here |
// |-----------------------------------|----------------------------------|---------------------------|
// | coclass DAVivezevApp (creatable)  | bus name qvDAVivezev.DAVivezevApp,|
// TdaVivezevAppProxy::Create| |                                   | object
// /qvDAVivezev/DAVivezevApp |                           | | coclass RWReportResultGroup       |
// object                           | TrwReportResultGroupProxy | | |
// /qvDAVivezev/RWReportResultGroup |                           | | interface IdaVivezevApp |
// interface qvDAVivezev.IdaVivezevApp                          | | interface IrwReportResultGroup
// | interface qvDAVivezev.IrwReportResultGroup                   | | IUnknown::Release |
// qvDAVivezev.IUnknown.Release     | Release()                 | | IOleStream [in] | "h": a Unix
// file descriptor      | TReportResult             | | IOleStream [in] that may be null  | "ah":
// zero or one descriptor     | TReportResult (null)      | | IOleStream [out, retval]          |
// "ah": zero or one descriptor     | QDBusUnixFileDescriptor   | | TrwPrintJobInfo,
// TrwReportResultInfo | "a{sv}" keyed by field name   | the structs below         | | TrwBounds |
// "(iiii)" Left, Top, Width, Height| TrwBounds                 | | 32-bit integer ParentWindow |
// "u": an X11 window id            | uint32_t                  | | VARIANT [out, retval] | "v" |
// QVariant / QString        | | property get / put                | org.freedesktop.DBus.Properties
// | getter / setter           | | failing HRESULT + error object    | D-Bus error named after the
// | EAutomationError          | |                                   | coclass's ProgID, message =
// text |                           |
//
// Methods of IdaVivezevApp in interface order: Preview, PreviewGroup, ReportResultGroup (get),
// PrintGroup, Print, MergeGroup, FormBounds (get, put), QueryInfo. IrwReportResultGroup: Add,
// Clear, Count.
//
// Lifetime: every Create starts a server process of its own (single use). The process serves the
// connection that created it and refuses any other; it ends when that connection has released
// both objects or has closed. A result stream is read by the server while the preview shows it:
// keep the file as it is until the preview is closed (a descriptor handed over stays valid on its
// own; the server keeps a duplicate).
//
// Calls: each method blocks until the server answers and raises EAutomationError on failure;
// Preview and PreviewGroup without a parent window block until the user closes the window. The
// ...Async forms return at once with a QDBusPendingCall (wait on it, or watch it with
// QDBusPendingCallWatcher inside a Qt event loop). Objects are used from one thread.

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <stdexcept>

namespace qvDAVivezev {

enum TrwDuplexingMode : int32_t
{
    rdmDefault = 0,
    rdmDuplex = 1,
    rdmSimplex = 2
};

enum TrwReportResultFormatType : int32_t
{
    rwRRTUnknown = 0,
    rwRRTRWA = 1,
    rwRRTASCII = 2,
    rwRRTPDF = 3,
    rwRRTHTML = 4,
    rwRRTXML = 5
};

// Every field is sent; on the server a missing field would be an empty VARIANT (0 copies).
struct TrwPrintJobInfo
{
    QString PrintJobName;
    QString PrinterName; // empty: the default printer
    QString TrayName;    // empty: the trays of the result
    int32_t OutBinNbr = 0;
    TrwDuplexingMode DuplexingMode = rdmDefault;
    int32_t PrinterVerticalOffset = 0; // printer pixels
    int32_t PrinterHorizontalOffset = 0;
    int32_t FirstPage = 0; // 0 and 0: every page
    int32_t LastPage = 0;
    QString Layers; // "0,2,5"; empty: the layers of the result
    int32_t Copies = 1;

    QVariantMap ToVariantMap() const;
};

struct TrwReportResultInfo
{
    QString Name; // caption in the preview's report list
    TrwReportResultFormatType FormatType = rwRRTRWA;
    bool SecuredMode = false; // view only
    QString PreviewPwd;
    QString PrintPwd;

    QVariantMap ToVariantMap() const;
};

struct TrwBounds
{
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
};

// A failed call: Name is the D-Bus error name (the ProgID of the object that failed, or a bus
// error such as org.freedesktop.DBus.Error.AccessDenied), what() the server's message.
class EAutomationError : public std::runtime_error
{
public:
    EAutomationError(QString name, const QString& message);

    const QString& Name() const { return m_name; }

private:
    QString m_name;
};

// A report result stream to hand over: a file (opened for reading), a descriptor of the caller
// (duplicated), or bytes in memory. A default-constructed one is null.
class TReportResult
{
public:
    TReportResult() = default;
    static TReportResult FromFile(const QString& path);
    static TReportResult FromDescriptor(int fd);
    static TReportResult FromBytes(const QByteArray& bytes);

    bool IsNull() const { return !m_descriptor.isValid(); }

    const QDBusUnixFileDescriptor& Descriptor() const { return m_descriptor; }

private:
    QDBusUnixFileDescriptor m_descriptor;
};

class TrwReportResultGroupProxy
{
public:
    void Add(
            const TReportResult& reportResult,
            const TrwReportResultInfo& reportResultInfo,
            const TrwPrintJobInfo& printJobInfo);
    void Clear();
    int32_t Count();

    QDBusPendingCall AddAsync(
            const TReportResult& reportResult,
            const TrwReportResultInfo& reportResultInfo,
            const TrwPrintJobInfo& printJobInfo);
    QDBusPendingCall ClearAsync();
    QDBusPendingCall CountAsync();

    // Drops the client's hold of the group.
    void Release();

private:
    friend class TdaVivezevAppProxy;
    TrwReportResultGroupProxy(QDBusConnection bus, QString server, QString path);

    QDBusConnection m_bus;
    QString m_server;
    QString m_path;
};

class TdaVivezevAppProxy
{
public:
    // Asks the bus for a new server process and binds it to this connection. EAutomationError
    // when no server can be started.
    static TdaVivezevAppProxy Create(QDBusConnection bus = QDBusConnection::sessionBus());

    // A null result closes the preview. parentWindow: an X11 window to show the preview in (the
    // call returns at once); 0 or a window that does not exist: a modal window (the call returns
    // when the user has closed it).
    void Preview(const TReportResult& reportResult, uint32_t parentWindow = 0);
    void PreviewGroup(uint32_t parentWindow = 0);
    TrwReportResultGroupProxy ReportResultGroup();
    void PrintGroup(const TrwPrintJobInfo& printJobInfo);
    void Print(const TReportResult& reportResult, const TrwPrintJobInfo& printJobInfo);
    // The merged result, positioned at its end (seek to 0 before reading); invalid when the
    // merge produced no page. The descriptor belongs to the caller.
    QDBusUnixFileDescriptor MergeGroup();
    TrwBounds FormBounds();
    void SetFormBounds(const TrwBounds& bounds);
    // "Version" answers "Version=major.minor.release.build".
    QString QueryInfo(const QString& itemName);

    QDBusPendingCall PreviewAsync(const TReportResult& reportResult, uint32_t parentWindow = 0);
    QDBusPendingCall PreviewGroupAsync(uint32_t parentWindow = 0);
    QDBusPendingCall PrintGroupAsync(const TrwPrintJobInfo& printJobInfo);
    QDBusPendingCall PrintAsync(
            const TReportResult& reportResult, const TrwPrintJobInfo& printJobInfo);
    QDBusPendingCall MergeGroupAsync();
    QDBusPendingCall QueryInfoAsync(const QString& itemName);

    // Drops the application object; the server ends once the group is released too (or was never
    // asked for).
    void Release();

    // The unique bus name of the server process.
    const QString& Server() const { return m_server; }

private:
    TdaVivezevAppProxy(QDBusConnection bus, QString server);

    QDBusConnection m_bus;
    QString m_server;
};

// The reply of an ...Async call once it has finished: raises EAutomationError for an error.
void CheckReply(QDBusPendingCall& call);

} // namespace qvDAVivezev

/*
 * Implements the client proxies by building D-Bus method calls addressed to one server process and
 * sending them either blocking or as pending calls, turning every error reply into
 * EAutomationError. Create starts the service through the bus driver, looks up the unique name
 * that owns it, and binds that process with a first message; every later call is sent to that
 * unique name rather than the well-known one. Report streams travel as Unix file descriptors,
 * either as a required "h" argument or as an "ah" array holding zero or one descriptor. Most
 * blocking methods wrap their Async form with CheckReply, while Clear, Count, Release, QueryInfo
 * and the properties go through Blocking with the default timeout.
 */
#include "qvDAVivezev/Client.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QList>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace qvDAVivezev {

namespace {

// Used only by Create to start and look up the service; calls after that go to the owner's unique
// name.
constexpr char kBusName[] = "qvDAVivezev.DAVivezevApp";
constexpr char kAppPath[] = "/qvDAVivezev/DAVivezevApp";
constexpr char kAppInterface[] = "qvDAVivezev.IdaVivezevApp";
constexpr char kGroupInterface[] = "qvDAVivezev.IrwReportResultGroup";
// Holds Release for both the application and the group object.
constexpr char kLifetimeInterface[] = "qvDAVivezev.IUnknown";
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";
// Create takes this error from its probe as a sign that the process was bound by another
// connection, and tries again.
constexpr char kAccessDenied[] = "org.freedesktop.DBus.Error.AccessDenied";

// Calls that wait for a user or for a whole print job have no time limit.
constexpr int kNoTimeout = INT_MAX;

// The static local runs the registration once per process, so QtDBus can marshal and read arrays
// of descriptors for the "ah" arguments of Preview and MergeGroup.
void RegisterTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<QList<QDBusUnixFileDescriptor>>();
        return true;
    }();
    (void)registered;
}

// Only builds the message and sends nothing; because it calls RegisterTypes first, any message
// built here has the descriptor list type available.
QDBusMessage Call(
        const QString& server,
        const QString& path,
        const char* interface,
        const char* method,
        const QVariantList& args = {})
{
    RegisterTypes();
    QDBusMessage message = QDBusMessage::createMethodCall(server, path, interface, method);
    message.setArguments(args);
    return message;
}

// Passes any non-error reply through unchanged, so callers can read its arguments.
QDBusMessage Check(const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ErrorMessage) {
        throw EAutomationError(reply.errorName(), reply.errorMessage());
    }
    return reply;
}

// A timeout of -1 leaves the connection's default timeout in force.
QDBusMessage Blocking(const QDBusConnection& bus, const QDBusMessage& message, int timeout = -1)
{
    return Check(bus.call(message, QDBus::Block, timeout));
}

// The value of a property of the application object.
QVariant AppProperty(const QDBusConnection& bus, const QString& server, const char* name)
{
    const QDBusMessage reply = Blocking(
            bus,
            Call(server, kAppPath, kProperties, "Get", {QString(kAppInterface), QString(name)}));
    // Properties.Get answers with a "v", so the QDBusVariant is unwrapped; a reply without
    // arguments yields an invalid QVariant.
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

// Builds the "ah" form: a null result gives an empty array, which the header documents as closing
// the preview.
QDBusArgument StreamList(const TReportResult& result)
{
    QDBusArgument list;
    // The element type is given up front so that an empty array still carries the signature "ah".
    list.beginArray(QMetaType::fromType<QDBusUnixFileDescriptor>());
    if (!result.IsNull()) {
        list << result.Descriptor();
    }
    list.endArray();
    return list;
}

// An "h" argument cannot be left out, so a null result is refused here under a client-side error
// name before any message is sent.
QVariant StreamArgument(const TReportResult& result)
{
    if (result.IsNull()) {
        throw EAutomationError("qvDAVivezev.Error.NullStream", "A report result is required");
    }
    return QVariant::fromValue(result.Descriptor());
}

// giveFileDescriptor takes ownership without duplicating, so the descriptor opened by the caller
// is closed by the returned object and not left open.
QDBusUnixFileDescriptor Adopt(int fd)
{
    QDBusUnixFileDescriptor descriptor;
    descriptor.giveFileDescriptor(fd);
    return descriptor;
}

} // namespace

// All eleven fields are always sent, keyed by field name, with the enum sent as a plain int32.
QVariantMap TrwPrintJobInfo::ToVariantMap() const
{
    return {
            {"PrintJobName", PrintJobName},
            {"PrinterName", PrinterName},
            {"TrayName", TrayName},
            {"OutBinNbr", OutBinNbr},
            {"DuplexingMode", static_cast<int32_t>(DuplexingMode)},
            {"PrinterVerticalOffset", PrinterVerticalOffset},
            {"PrinterHorizontalOffset", PrinterHorizontalOffset},
            {"FirstPage", FirstPage},
            {"LastPage", LastPage},
            {"Layers", Layers},
            {"Copies", Copies},
    };
}

QVariantMap TrwReportResultInfo::ToVariantMap() const
{
    return {
            {"Name", Name},
            {"FormatType", static_cast<int32_t>(FormatType)},
            {"SecuredMode", SecuredMode},
            {"PreviewPwd", PreviewPwd},
            {"PrintPwd", PrintPwd},
    };
}

// what() holds the message converted to UTF-8.
EAutomationError::EAutomationError(QString name, const QString& message)
    : std::runtime_error(message.toStdString())
    , m_name(std::move(name))
{}

TReportResult TReportResult::FromFile(const QString& path)
{
    // O_CLOEXEC keeps the descriptor from being inherited by child processes, and
    // QFile::encodeName converts the path to the local 8-bit encoding that open expects.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw EAutomationError(
                "qvDAVivezev.Error.File",
                QString("Cannot open file \"%1\". %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    TReportResult result;
    result.m_descriptor = Adopt(fd);
    return result;
}

// The QDBusUnixFileDescriptor constructor duplicates fd, so the caller keeps its own descriptor
// and stays responsible for closing it.
TReportResult TReportResult::FromDescriptor(int fd)
{
    TReportResult result;
    result.m_descriptor = QDBusUnixFileDescriptor(fd);
    return result;
}

TReportResult TReportResult::FromBytes(const QByteArray& bytes)
{
    // An anonymous in-memory file lets bytes be handed over as a descriptor, like a file on disk.
    const int fd = ::memfd_create("report-result", MFD_CLOEXEC);
    if (fd < 0) {
        throw EAutomationError(
                "qvDAVivezev.Error.File", QString::fromLocal8Bit(std::strerror(errno)));
    }
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    // write may write fewer bytes than asked; for example, 100 bytes written with 60 accepted
    // leaves 40, and the loop continues from data + 60.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        // A write cut short by a signal is retried without counting as a failure.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A return of zero is treated as a failure too, and errno is saved before close can change
        // it.
        if (written <= 0) {
            const int error = errno;
            ::close(fd);
            throw EAutomationError(
                    "qvDAVivezev.Error.File", QString::fromLocal8Bit(std::strerror(error)));
        }
        data += written;
        left -= written;
    }
    ::lseek(fd, 0, SEEK_SET);
    TReportResult result;
    result.m_descriptor = Adopt(fd);
    return result;
}

// ---- the group ---------------------------------------------------------------------------------

TrwReportResultGroupProxy::TrwReportResultGroupProxy(
        QDBusConnection bus, QString server, QString path)
    : m_bus(std::move(bus))
    , m_server(std::move(server))
    , m_path(std::move(path))
{}

// Even this asynchronous form throws at once for a null result, because StreamArgument runs while
// the message is built; Add uses the default timeout, not kNoTimeout.
QDBusPendingCall TrwReportResultGroupProxy::AddAsync(
        const TReportResult& reportResult,
        const TrwReportResultInfo& reportResultInfo,
        const TrwPrintJobInfo& printJobInfo)
{
    return m_bus.asyncCall(
            Call(m_server,
                 m_path,
                 kGroupInterface,
                 "Add",
                 {StreamArgument(reportResult),
                  reportResultInfo.ToVariantMap(),
                  printJobInfo.ToVariantMap()}));
}

void TrwReportResultGroupProxy::Add(
        const TReportResult& reportResult,
        const TrwReportResultInfo& reportResultInfo,
        const TrwPrintJobInfo& printJobInfo)
{
    QDBusPendingCall call = AddAsync(reportResult, reportResultInfo, printJobInfo);
    CheckReply(call);
}

QDBusPendingCall TrwReportResultGroupProxy::ClearAsync()
{
    return m_bus.asyncCall(Call(m_server, m_path, kGroupInterface, "Clear"));
}

// Sent directly with Blocking instead of going through ClearAsync and CheckReply.
void TrwReportResultGroupProxy::Clear()
{
    Blocking(m_bus, Call(m_server, m_path, kGroupInterface, "Clear"));
}

QDBusPendingCall TrwReportResultGroupProxy::CountAsync()
{
    return m_bus.asyncCall(Call(m_server, m_path, kGroupInterface, "Count"));
}

// A reply without arguments reads as 0.
int32_t TrwReportResultGroupProxy::Count()
{
    return Blocking(m_bus, Call(m_server, m_path, kGroupInterface, "Count"))
            .arguments()
            .value(0)
            .toInt();
}

// After this the server may end, once the application object has been released as well.
void TrwReportResultGroupProxy::Release()
{
    Blocking(m_bus, Call(m_server, m_path, kLifetimeInterface, "Release"));
}

// ---- the application object ----------------------------------------------------------------

TdaVivezevAppProxy::TdaVivezevAppProxy(QDBusConnection bus, QString server)
    : m_bus(std::move(bus))
    , m_server(std::move(server))
{}

// Fails at once without a connection; otherwise it makes up to five attempts, each of which starts
// the service, reads its unique owner and probes it.
TdaVivezevAppProxy TdaVivezevAppProxy::Create(QDBusConnection bus)
{
    if (!bus.isConnected()) {
        throw EAutomationError("org.freedesktop.DBus.Error.NoServer", "No session bus");
    }
    QDBusConnectionInterface* driver = bus.interface();
    // Another client may bind the process we were shown before our first call reaches it; the
    // bus then starts a new one for us.
    QString lastError;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // startService either starts the process or confirms it is already running.
        const QDBusReply<void> started = driver->startService(kBusName);
        if (!started.isValid()) {
            lastError = started.error().message();
            continue;
        }
        const QDBusReply<QString> owner = driver->serviceOwner(kBusName);
        if (!owner.isValid()) {
            lastError = owner.error().message();
            continue;
        }
        // The first message to its objects binds the server to this connection.
        const QDBusMessage probe = bus.call(QDBusMessage::createMethodCall(
                owner.value(), kAppPath, "org.freedesktop.DBus.Introspectable", "Introspect"));
        // Only AccessDenied leads to a retry; any other probe error is raised immediately under
        // its own name.
        if (probe.type() == QDBusMessage::ErrorMessage) {
            lastError = probe.errorMessage();
            if (probe.errorName() == kAccessDenied) {
                continue;
            }
            throw EAutomationError(probe.errorName(), probe.errorMessage());
        }
        return TdaVivezevAppProxy(bus, owner.value());
    }
    // After five failed attempts, the message carries the last error seen, and the error name is
    // the well-known bus name.
    throw EAutomationError(kBusName, "No automation server could be started: " + lastError);
}

// No time limit applies, since a modal preview answers only when the user closes it.
QDBusPendingCall TdaVivezevAppProxy::PreviewAsync(
        const TReportResult& reportResult, uint32_t parentWindow)
{
    return m_bus.asyncCall(
            Call(m_server,
                 kAppPath,
                 kAppInterface,
                 "Preview",
                 {QVariant::fromValue(StreamList(reportResult)),
                  QVariant::fromValue(parentWindow)}),
            kNoTimeout);
}

void TdaVivezevAppProxy::Preview(const TReportResult& reportResult, uint32_t parentWindow)
{
    QDBusPendingCall call = PreviewAsync(reportResult, parentWindow);
    CheckReply(call);
}

QDBusPendingCall TdaVivezevAppProxy::PreviewGroupAsync(uint32_t parentWindow)
{
    return m_bus.asyncCall(
            Call(m_server,
                 kAppPath,
                 kAppInterface,
                 "PreviewGroup",
                 {QVariant::fromValue(parentWindow)}),
            kNoTimeout);
}

void TdaVivezevAppProxy::PreviewGroup(uint32_t parentWindow)
{
    QDBusPendingCall call = PreviewGroupAsync(parentWindow);
    CheckReply(call);
}

// Reads the object path of the group; the returned proxy shares this connection and server, and no
// message is sent to the group here.
TrwReportResultGroupProxy TdaVivezevAppProxy::ReportResultGroup()
{
    const QVariant value = AppProperty(m_bus, m_server, "ReportResultGroup");
    return TrwReportResultGroupProxy(m_bus, m_server, value.value<QDBusObjectPath>().path());
}

QDBusPendingCall TdaVivezevAppProxy::PrintGroupAsync(const TrwPrintJobInfo& printJobInfo)
{
    return m_bus.asyncCall(
            Call(m_server, kAppPath, kAppInterface, "PrintGroup", {printJobInfo.ToVariantMap()}),
            kNoTimeout);
}

void TdaVivezevAppProxy::PrintGroup(const TrwPrintJobInfo& printJobInfo)
{
    QDBusPendingCall call = PrintGroupAsync(printJobInfo);
    CheckReply(call);
}

QDBusPendingCall TdaVivezevAppProxy::PrintAsync(
        const TReportResult& reportResult, const TrwPrintJobInfo& printJobInfo)
{
    return m_bus.asyncCall(
            Call(m_server,
                 kAppPath,
                 kAppInterface,
                 "Print",
                 {StreamArgument(reportResult), printJobInfo.ToVariantMap()}),
            kNoTimeout);
}

void TdaVivezevAppProxy::Print(
        const TReportResult& reportResult, const TrwPrintJobInfo& printJobInfo)
{
    QDBusPendingCall call = PrintAsync(reportResult, printJobInfo);
    CheckReply(call);
}

QDBusPendingCall TdaVivezevAppProxy::MergeGroupAsync()
{
    return m_bus.asyncCall(Call(m_server, kAppPath, kAppInterface, "MergeGroup"), kNoTimeout);
}

// The "ah" reply may arrive still marshalled as a QDBusArgument or already converted to a list, so
// both forms are handled; an empty array becomes an invalid descriptor, and only the first
// descriptor is returned.
QDBusUnixFileDescriptor TdaVivezevAppProxy::MergeGroup()
{
    QDBusPendingCall call = MergeGroupAsync();
    CheckReply(call);
    const QVariant value = call.reply().arguments().value(0);
    QList<QDBusUnixFileDescriptor> list;
    if (value.canConvert<QDBusArgument>()) {
        const auto argument = value.value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            QDBusUnixFileDescriptor descriptor;
            argument >> descriptor;
            list.append(descriptor);
        }
        argument.endArray();
    } else {
        list = value.value<QList<QDBusUnixFileDescriptor>>();
    }
    return list.isEmpty() ? QDBusUnixFileDescriptor() : list.first();
}

TrwBounds TdaVivezevAppProxy::FormBounds()
{
    // The "(iiii)" structure is read in the order Left, Top, Width, Height, the same order
    // SetFormBounds writes.
    const auto argument = AppProperty(m_bus, m_server, "FormBounds").value<QDBusArgument>();
    TrwBounds bounds;
    argument.beginStructure();
    argument >> bounds.Left >> bounds.Top >> bounds.Width >> bounds.Height;
    argument.endStructure();
    return bounds;
}

void TdaVivezevAppProxy::SetFormBounds(const TrwBounds& bounds)
{
    // Properties.Set takes a "v", so the structure is wrapped in a QDBusVariant.
    QDBusArgument value;
    value.beginStructure();
    value << bounds.Left << bounds.Top << bounds.Width << bounds.Height;
    value.endStructure();
    Blocking(
            m_bus,
            Call(m_server,
                 kAppPath,
                 kProperties,
                 "Set",
                 {QString(kAppInterface),
                  QString("FormBounds"),
                  QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)))}));
}

// Uses the default timeout, unlike the preview, print and merge calls.
QDBusPendingCall TdaVivezevAppProxy::QueryInfoAsync(const QString& itemName)
{
    return m_bus.asyncCall(Call(m_server, kAppPath, kAppInterface, "QueryInfo", {itemName}));
}

QString TdaVivezevAppProxy::QueryInfo(const QString& itemName)
{
    // The answer comes back as a "v" and is unwrapped into a string.
    return Blocking(m_bus, Call(m_server, kAppPath, kAppInterface, "QueryInfo", {itemName}))
            .arguments()
            .value(0)
            .value<QDBusVariant>()
            .variant()
            .toString();
}

void TdaVivezevAppProxy::Release()
{
    Blocking(m_bus, Call(m_server, kAppPath, kLifetimeInterface, "Release"));
}

// Blocks until the reply arrives, so an Async call checked here waits just as its blocking form
// does.
void CheckReply(QDBusPendingCall& call)
{
    call.waitForFinished();
    if (call.isError()) {
        throw EAutomationError(call.error().name(), call.error().message());
    }
}

} // namespace qvDAVivezev

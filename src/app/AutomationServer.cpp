/*
 * Publishes the app object and its report result group on a D-Bus connection as two virtual
 * objects, each of which forwards every message to one server implementation. Handle admits only
 * the first sender as client, answers QueryInfo at once and queues every other call in a
 * TAutomationCallQueue, which later hands each call to Dispatch in order. Dispatch chooses by
 * interface between Properties, Release and the app's or the group's methods; each handler checks
 * the exact signature before calling TdaVivezevApp or TrwReportResultGroup, and any std::exception
 * becomes an error reply named after the object's ProgID. Shared state is the client's name, the
 * released app pointer and the group flags; Finish runs at most once, from the bind timer, the bus
 * check, the client watcher or the last Release.
 */
#include "app/AutomationServer.h"

#include "QvClasses/Exceptions.h"
#include "QvClasses/HandleStream.h"
#include "app/AutomationCallQueue.h"
#include "app/AutomationNames.h"
#include "app/PreviewHost.h"
#include "app/TdaVivezevApp.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

using dav::app::TrwBounds;

// Lets TrwBounds live in a QVariant, which FormBounds needs for QVariant::fromValue and
// qdbus_cast; with the qDBusRegisterMetaType call in TImpl it also gets a D-Bus signature.
Q_DECLARE_METATYPE(dav::app::TrwBounds)

QDBusArgument& operator<<(QDBusArgument& argument, const TrwBounds& bounds)
{
    // Marshals the four fields as one structure in the order Left, Top, Width, Height, which gives
    // the signature (iiii) that a FormBounds Set is checked against.
    argument.beginStructure();
    argument << bounds.Left << bounds.Top << bounds.Width << bounds.Height;
    argument.endStructure();
    return argument;
}

// Demarshalling must read the fields in the same order that operator<< writes them.
const QDBusArgument& operator>>(const QDBusArgument& argument, TrwBounds& bounds)
{
    argument.beginStructure();
    argument >> bounds.Left >> bounds.Top >> bounds.Width >> bounds.Height;
    argument.endStructure();
    return argument;
}

namespace dav::app {

namespace {

// Standard freedesktop interface and error names: calls on the first three are routed by
// interface, and the rest name the error replies.
constexpr char kIntrospectable[] = "org.freedesktop.DBus.Introspectable";
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";
constexpr char kPeer[] = "org.freedesktop.DBus.Peer";
constexpr char kAccessDenied[] = "org.freedesktop.DBus.Error.AccessDenied";
constexpr char kInvalidArgs[] = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr char kUnknownMethod[] = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr char kUnknownProperty[] = "org.freedesktop.DBus.Error.UnknownProperty";
constexpr char kUnknownInterface[] = "org.freedesktop.DBus.Error.UnknownInterface";
constexpr char kPropertyReadOnly[] = "org.freedesktop.DBus.Error.PropertyReadOnly";

// Without a client the process would wait for nobody.
constexpr int kBindTimeoutMs = 60000;
// How often, in milliseconds, the timer polls whether the bus connection still stands.
constexpr int kBusCheckMs = 2000;

// Methods and properties in the order of the type library, with their dispatch ids.
const char kAppXml[] = R"xml(  <interface name="qvDAVivezev.IdaVivezevApp">
    <method name="Preview">
      <annotation name="qvDAVivezev.DispId" value="101"/>
      <arg name="ReportResult" type="ah" direction="in"/>
      <arg name="ParentWindow" type="u" direction="in"/>
    </method>
    <method name="PreviewGroup">
      <annotation name="qvDAVivezev.DispId" value="102"/>
      <arg name="ParentWindow" type="u" direction="in"/>
    </method>
    <property name="ReportResultGroup" type="o" access="read">
      <annotation name="qvDAVivezev.DispId" value="103"/>
    </property>
    <method name="PrintGroup">
      <annotation name="qvDAVivezev.DispId" value="104"/>
      <arg name="PrintJobInfo" type="a{sv}" direction="in"/>
    </method>
    <method name="Print">
      <annotation name="qvDAVivezev.DispId" value="105"/>
      <arg name="ReportResult" type="h" direction="in"/>
      <arg name="PrintJobInfo" type="a{sv}" direction="in"/>
    </method>
    <method name="MergeGroup">
      <annotation name="qvDAVivezev.DispId" value="106"/>
      <arg name="Value" type="ah" direction="out"/>
    </method>
    <property name="FormBounds" type="(iiii)" access="readwrite">
      <annotation name="qvDAVivezev.DispId" value="107"/>
    </property>
    <method name="QueryInfo">
      <annotation name="qvDAVivezev.DispId" value="108"/>
      <arg name="ItemName" type="s" direction="in"/>
      <arg name="Value" type="v" direction="out"/>
    </method>
  </interface>
)xml";

// Methods of the group object; the server answers Add, Clear and Count only in HandleGroup.
const char kGroupXml[] = R"xml(  <interface name="qvDAVivezev.IrwReportResultGroup">
    <method name="Add">
      <annotation name="qvDAVivezev.DispId" value="101"/>
      <arg name="ReportResult" type="h" direction="in"/>
      <arg name="ReportResultInfo" type="a{sv}" direction="in"/>
      <arg name="PrintJobInfo" type="a{sv}" direction="in"/>
    </method>
    <method name="Clear">
      <annotation name="qvDAVivezev.DispId" value="102"/>
    </method>
    <method name="Count">
      <annotation name="qvDAVivezev.DispId" value="103"/>
      <arg name="Value" type="i" direction="out"/>
    </method>
  </interface>
)xml";

// Appended to the introspection of both objects, so either object can be released on its own.
const char kLifetimeXml[] = R"xml(  <interface name="qvDAVivezev.IUnknown">
    <method name="Release"/>
  </interface>
)xml";

// An a{sv} argument usually arrives as a QDBusArgument inside the QVariant; qdbus_cast demarshals
// it into the map.
QVariantMap RecordArgument(const QVariant& value)
{
    return qdbus_cast<QVariantMap>(value);
}

// An "ah" argument may already be a demarshalled list or still a QDBusArgument; the meta type test
// keeps a QDBusArgument from taking the first branch. An empty array gives an empty list, which
// Preview takes as a null stream.
QList<QDBusUnixFileDescriptor> DescriptorList(const QVariant& value)
{
    if (value.canConvert<QList<QDBusUnixFileDescriptor>>()
        && value.metaType() != QMetaType::fromType<QDBusArgument>()) {
        return value.value<QList<QDBusUnixFileDescriptor>>();
    }
    QList<QDBusUnixFileDescriptor> list;
    const auto argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusUnixFileDescriptor descriptor;
        argument >> descriptor;
        list.append(descriptor);
    }
    argument.endArray();
    return list;
}

// A descriptor of its own on the merged file (the holder deletes the file when it goes; the
// descriptor keeps the content), positioned at the end like the stream it stands for.
QDBusUnixFileDescriptor DescriptorOfHolder(ICvDualStream& holder)
{
    // The end position is read first so the new descriptor can be placed there. Reopening through
    // /proc/self/fd yields an open file of its own, with an offset independent of the holder's,
    // and this also works after the file has been deleted.
    const int64_t end = holder.Seek(0, TSeekOrigin::soEnd);
    auto* handle = dynamic_cast<THandleStream*>(&holder.GetStream());
    if (handle == nullptr) {
        // Dispatch turns this exception into an error reply to MergeGroup.
        throw EStreamError("The merged result is not kept in a file");
    }
    const std::string path = "/proc/self/fd/" + std::to_string(handle->Handle());
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        RaiseLastOSError();
    }
    ::lseek(fd, static_cast<off_t>(end), SEEK_SET);
    QDBusUnixFileDescriptor descriptor;
    // giveFileDescriptor takes ownership of fd without duplicating it, so the descriptor object
    // closes it.
    descriptor.giveFileDescriptor(fd);
    return descriptor;
}

} // namespace

// The members are built in declaration order: m_group comes from m_app, and m_calls is built last,
// so its callbacks never see an unbuilt member.
class TAutomationServer::TImpl
{
public:
    // Stored as an int in TAutomationCall::Object and cast back in Dispatch.
    enum class TObjectKind
    {
        App,
        Group
    };

    // Registered once per object path; both instances share the server and differ only in kind.
    class TBusObject : public QDBusVirtualObject
    {
    public:
        TBusObject(TImpl& server, TObjectKind kind)
            : m_server(server)
            , m_kind(kind)
        {}

        // The path argument is ignored: each object reports its own interface plus the Release
        // interface.
        QString introspect(const QString&) const override
        {
            return QString::fromLatin1(m_kind == TObjectKind::App ? kAppXml : kGroupXml)
                   + QString::fromLatin1(kLifetimeXml);
        }

        // Returning false lets QtDBus apply its default handling; true means the message has been
        // answered or queued.
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
        {
            return m_server.Handle(m_kind, message, connection);
        }

    private:
        TImpl& m_server;
        TObjectKind m_kind;
    };

    // m_group is a shared_ptr, so the group stays usable after Release resets m_app. The queue
    // gets a dispatch callback and a test of whether the preview runs a nested loop.
    TImpl(QDBusConnection connection, IPreviewHost& preview)
        : m_connection(std::move(connection))
        , m_preview(preview)
        , m_app(std::make_unique<TdaVivezevApp>(preview))
        , m_group(m_app->ReportResultGroup())
        , m_appObject(*this, TObjectKind::App)
        , m_groupObject(*this, TObjectKind::Group)
        , m_calls([this](TAutomationCall& call) { Dispatch(call); },
                  [&preview] { return preview.InNestedLoop(); })
    {
        // Calls held back while a nested loop runs resume when the host reports that the loops
        // have ended; the destructor clears this callback.
        m_preview.SetNestedLoopsEnded([this] { m_calls.Resume(); });
        // Without these registrations, TrwBounds and descriptor lists could not be marshalled or
        // read.
        qDBusRegisterMetaType<TrwBounds>();
        qDBusRegisterMetaType<QList<QDBusUnixFileDescriptor>>();
        // The bind timeout fires at most once; Admit stops it when the first client arrives.
        m_bindTimer.setSingleShot(true);
        // No client within kBindTimeoutMs finishes the server.
        QObject::connect(&m_bindTimer, &QTimer::timeout, [this] { Finish(); });
        // A bus that went away (the session ended) leaves nobody to serve.
        QObject::connect(&m_busTimer, &QTimer::timeout, [this] {
            if (!m_connection.isConnected()) {
                Finish();
            }
        });
    }

    ~TImpl()
    {
        // The host callback is detached first and the queue stopped next, so no queued call is
        // dispatched while members are being destroyed.
        m_preview.SetNestedLoopsEnded({});
        m_calls.Stop();
        m_connection.unregisterObject(kAppPath);
        m_connection.unregisterObject(kGroupPath);
    }

    // The objects are registered before the name is taken, so a client that finds the name can
    // reach them at once. DontQueueService makes a taken name fail here instead of waiting, and
    // the timers start only after a successful start.
    bool Start(QString& error)
    {
        if (!m_connection.isConnected()) {
            error = "No session bus: " + m_connection.lastError().message();
            return false;
        }
        if (!m_connection.registerVirtualObject(kAppPath, &m_appObject)
            || !m_connection.registerVirtualObject(kGroupPath, &m_groupObject)) {
            error = "Cannot publish the automation objects: " + m_connection.lastError().message();
            return false;
        }
        const auto reply = m_connection.interface()->registerService(
                kBusName,
                QDBusConnectionInterface::DontQueueService,
                QDBusConnectionInterface::DontAllowReplacement);
        if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
            error = QString("The bus name %1 is taken").arg(kBusName);
            return false;
        }
        m_bindTimer.start(kBindTimeoutMs);
        m_busTimer.start(kBusCheckMs);
        return true;
    }

    std::function<void()> m_finished;

private:
    // Several sources can trigger this (the timers, the watcher, Admit and Release); m_done makes
    // sure m_finished is called only once.
    void Finish()
    {
        if (m_done) {
            return;
        }
        m_done = true;
        // Nobody waits for the answers any more; a stream still being copied is dropped.
        m_calls.Stop();
        if (m_finished) {
            m_finished();
        }
    }

    // The first sender becomes the client; anyone else is refused.
    bool Admit(const QDBusMessage& message, const QDBusConnection& connection)
    {
        // The sender is the unique connection name of the caller.
        const QString sender = message.service();
        if (m_client.isEmpty() && !sender.isEmpty()) {
            m_client = sender;
            m_bindTimer.stop();
            // Watches the client's unique name, so losing its connection finishes the server.
            m_watcher = std::make_unique<QDBusServiceWatcher>(
                    m_client, m_connection, QDBusServiceWatcher::WatchForUnregistration);
            QObject::connect(m_watcher.get(), &QDBusServiceWatcher::serviceUnregistered, [this] {
                Finish();
            });
            // The next client gets a process of its own.
            m_connection.interface()->unregisterService(kBusName);
            // Gone before the watch began?
            if (!m_connection.interface()->isServiceRegistered(m_client).value()) {
                // The client may have vanished before the watcher existed; the check is deferred
                // so Finish does not run while this message is still being handled.
                QTimer::singleShot(0, [this] { Finish(); });
            }
            return true;
        }
        // Every later message from the same client passes.
        if (sender == m_client) {
            return true;
        }
        // The refused message is answered here, and Handle then reports it as handled.
        connection.send(message.createErrorReply(
                kAccessDenied, "This server serves another client; ask the bus for a new one"));
        return false;
    }

    // Admit runs before the Introspectable and Peer test, so even an introspection by the first
    // caller makes it the client, while any other caller gets AccessDenied.
    bool Handle(TObjectKind kind, const QDBusMessage& message, const QDBusConnection& connection)
    {
        if (message.type() != QDBusMessage::MethodCallMessage) {
            return false;
        }
        if (!Admit(message, connection)) {
            return true;
        }
        const QString interface = message.interface();
        if (interface == kIntrospectable || interface == kPeer) {
            return false;
        }
        TAutomationCall call;
        call.Message = message;
        call.Connection = connection;
        call.Object = static_cast<int>(kind);
        const QString member = message.member();
        // An empty interface counts as the object's own, since D-Bus allows method calls without
        // one.
        const bool own =
                interface.isEmpty()
                || interface == (kind == TObjectKind::App ? kAppInterface : kGroupInterface);
        // QueryInfo skips the queue and is answered even while earlier calls wait.
        if (own && kind == TObjectKind::App && member == "QueryInfo") {
            // Needs no order: answered at once, also while other calls wait.
            Dispatch(call);
            return true;
        }
        // More than one descriptor is stored as an error rather than answered now; Dispatch
        // rethrows it, so the reply still comes in queue order.
        if (own && (member == "Preview" || member == "Print" || member == "Add")) {
            call.Descriptors = StreamArguments(message);
            if (call.Descriptors.size() > 1) {
                call.Descriptors.clear();
                call.Error = std::make_exception_ptr(
                        EInvalidArgument("Preview takes one stream or none"));
            }
        }
        // What a nested loop of the window holds is neither closed, replaced nor printed
        // meanwhile: only the group's own calls and property reads go on.
        call.RunsInNestedLoop = interface == kProperties
                                        ? member != "Set"
                                        : own && kind == TObjectKind::Group && member != "Release";
        // The nested-loop flag works out like this: a Properties Get or GetAll is true and a Set
        // is false; a group Add, Clear or Count is true and a group Release is false; every app
        // method is false.
        m_calls.Add(std::move(call));
        return true;
    }

    // The descriptors of a call's stream arguments (none when the signature is not the
    // method's: the call then fails on it).
    static QList<QDBusUnixFileDescriptor> StreamArguments(const QDBusMessage& message)
    {
        // The signature is checked before indexing, so args[0] exists whenever it is read. A wrong
        // signature yields no descriptors, and Expect later rejects the call.
        const QString signature = message.signature();
        const QVariantList args = message.arguments();
        if (message.member() == "Preview" && signature == "ahu") {
            return DescriptorList(args[0]);
        }
        if ((message.member() == "Print" && signature == "ha{sv}")
            || (message.member() == "Add" && signature == "ha{sv}a{sv}")) {
            return {args[0].value<QDBusUnixFileDescriptor>()};
        }
        return {};
    }

    // Only std::exception is caught; each error, including one stored in call.Error, is answered
    // under the ProgID of the object's coclass.
    void Dispatch(TAutomationCall& call)
    {
        const auto kind = static_cast<TObjectKind>(call.Object);
        const QDBusMessage& message = call.Message;
        const QDBusConnection& connection = call.Connection;
        const QString interface = message.interface();
        const char* progId = kind == TObjectKind::App ? kAppProgID : kGroupProgID;
        // Calls queued behind a Release are answered with UnknownObject. QueryInfo also comes
        // here, so it fails once the app is released.
        if ((kind == TObjectKind::App && !m_app) || (kind == TObjectKind::Group && m_groupGone)) {
            SendError(
                    message,
                    connection,
                    "org.freedesktop.DBus.Error.UnknownObject",
                    "The object was released");
            return;
        }
        try {
            // Rethrowing a stored error sends it through the same catch as any other failure.
            if (call.Error) {
                std::rethrow_exception(call.Error);
            }
            if (interface == kProperties) {
                HandleProperties(kind, message, connection);
            } else if (
                    message.member() == "Release"
                    && (interface.isEmpty() || interface == kLifetimeInterface)) {
                // The reply is sent while the object is still registered, because Release defers
                // the unregistration.
                Release(kind);
                connection.send(message.createReply());
            } else if (
                    kind == TObjectKind::App
                    && (interface.isEmpty() || interface == kAppInterface)) {
                HandleApp(call);
            } else if (
                    kind == TObjectKind::Group
                    && (interface.isEmpty() || interface == kGroupInterface)) {
                HandleGroup(call);
            } else {
                SendError(
                        message, connection, kUnknownInterface, "No such interface: " + interface);
            }
        } catch (const std::exception& e) {
            SendError(message, connection, progId, QString::fromUtf8(e.what()));
        }
    }

    static void SendError(
            const QDBusMessage& message,
            const QDBusConnection& connection,
            const QString& name,
            const QString& text)
    {
        connection.send(message.createErrorReply(name, text));
    }

    // True when the message has exactly this signature; answers the error otherwise.
    static bool Expect(
            const QDBusMessage& message, const QDBusConnection& connection, const char* signature)
    {
        // Only an exact match passes. For example, Print sent with a{sv} gets "Print takes
        // (ha{sv}), not (a{sv})".
        if (message.signature() == QLatin1String(signature)) {
            return true;
        }
        SendError(
                message,
                connection,
                kInvalidArgs,
                QString("%1 takes (%2), not (%3)")
                        .arg(message.member(), signature, message.signature()));
        return false;
    }

    // Each branch replies only once Expect has accepted the signature, so a rejected call gets
    // exactly one error reply.
    void HandleApp(TAutomationCall& call)
    {
        const QDBusMessage& message = call.Message;
        const QDBusConnection& connection = call.Connection;
        const QString member = message.member();
        const QVariantList args = message.arguments();
        if (member == "Preview") {
            if (!Expect(message, connection, "ahu")) {
                return;
            }
            TComPtr<IStream> stream;
            // An "ah" with no descriptor leaves the stream null, and Preview accepts that.
            if (!call.Streams.empty()) {
                stream = call.Streams.front();
            }
            // Replier defers the reply; the app calls the returned function when the modal preview
            // returns.
            m_app->Preview(std::move(stream), args[1].toUInt(), Replier(message, connection));
        } else if (member == "PreviewGroup") {
            if (Expect(message, connection, "u")) {
                m_app->PreviewGroup(args[0].toUInt(), Replier(message, connection));
            }
        } else if (member == "PrintGroup") {
            if (Expect(message, connection, "a{sv}")) {
                m_app->PrintGroup(RecordArgument(args[0]));
                connection.send(message.createReply());
            }
        } else if (member == "Print") {
            if (Expect(message, connection, "ha{sv}")) {
                // Streams.at(0) throws std::out_of_range when no stream was given, and Dispatch
                // reports that as an error.
                m_app->Print(call.Streams.at(0), RecordArgument(args[1]));
                connection.send(message.createReply());
            }
        } else if (member == "MergeGroup") {
            if (Expect(message, connection, "")) {
                // A null result gives an empty list, which is an "ah" with zero descriptors.
                TComPtr<ICvDualStream> merged = m_app->MergeGroup();
                QList<QDBusUnixFileDescriptor> value;
                if (merged) {
                    value.append(DescriptorOfHolder(*merged));
                }
                connection.send(message.createReply(QVariant::fromValue(value)));
            }
        } else if (member == "QueryInfo") {
            if (Expect(message, connection, "s")) {
                const std::string value =
                        TdaVivezevApp::QueryInfo(args[0].toString().toStdString());
                // Wrapping the value in QDBusVariant makes the reply signature v, as the
                // introspection declares.
                connection.send(message.createReply(
                        QVariant::fromValue(QDBusVariant(QString::fromStdString(value)))));
            }
        } else {
            SendError(message, connection, kUnknownMethod, "No such method: " + member);
        }
    }

    void HandleGroup(TAutomationCall& call)
    {
        const QDBusMessage& message = call.Message;
        const QDBusConnection& connection = call.Connection;
        const QString member = message.member();
        const QVariantList args = message.arguments();
        if (member == "Add") {
            if (Expect(message, connection, "ha{sv}a{sv}")) {
                m_group->Add(call.Streams.at(0), RecordArgument(args[1]), RecordArgument(args[2]));
                connection.send(message.createReply());
            }
        } else if (member == "Clear") {
            if (Expect(message, connection, "")) {
                m_group->Clear();
                connection.send(message.createReply());
            }
        } else if (member == "Count") {
            if (Expect(message, connection, "")) {
                // The count goes out as a QVariant int, which makes the reply signature i.
                connection.send(message.createReply(QVariant(m_group->Count())));
            }
        } else {
            SendError(message, connection, kUnknownMethod, "No such method: " + member);
        }
    }

    // Reading ReportResultGroup marks the group as held, so releasing the app alone no longer
    // finishes the server. An unknown name returns an invalid QVariant, which callers turn into
    // UnknownProperty.
    QVariant AppProperty(const QString& name)
    {
        if (name == "ReportResultGroup") {
            m_groupHeld = true;
            return QVariant::fromValue(QDBusObjectPath(kGroupPath));
        }
        if (name == "FormBounds") {
            return QVariant::fromValue(m_app->FormBounds());
        }
        return {};
    }

    // Because of the &&, Expect runs only for a matching member. The group has no properties: Get
    // on it fails and GetAll returns an empty map.
    void HandleProperties(
            TObjectKind kind, const QDBusMessage& message, const QDBusConnection& connection)
    {
        const QString member = message.member();
        const QVariantList args = message.arguments();
        const char* own = kind == TObjectKind::App ? kAppInterface : kGroupInterface;
        if (member == "Get" && Expect(message, connection, "ss")) {
            QVariant value;
            if (args[0].toString() == own && kind == TObjectKind::App) {
                value = AppProperty(args[1].toString());
            }
            if (!value.isValid()) {
                SendError(
                        message, connection, kUnknownProperty, "No property " + args[1].toString());
                return;
            }
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        } else if (member == "GetAll" && Expect(message, connection, "s")) {
            QVariantMap all;
            if (args[0].toString() == own && kind == TObjectKind::App) {
                // GetAll goes through AppProperty, so it also marks the group as held.
                all.insert("ReportResultGroup", AppProperty("ReportResultGroup"));
                all.insert("FormBounds", AppProperty("FormBounds"));
            }
            connection.send(message.createReply(QVariant::fromValue(all)));
        } else if (member == "Set" && Expect(message, connection, "ssv")) {
            const QString name = args[1].toString();
            if (args[0].toString() != own || kind != TObjectKind::App
                || (name != "FormBounds" && name != "ReportResultGroup")) {
                SendError(message, connection, kUnknownProperty, "No property " + name);
                return;
            }
            if (name == "ReportResultGroup") {
                SendError(message, connection, kPropertyReadOnly, name + " is read-only");
                return;
            }
            // A structure inside the variant stays a QDBusArgument; checking its current signature
            // before qdbus_cast rejects, for example, an (ii) or a plain integer.
            const QVariant value = args[2].value<QDBusVariant>().variant();
            if (value.metaType() != QMetaType::fromType<QDBusArgument>()
                || value.value<QDBusArgument>().currentSignature() != "(iiii)") {
                SendError(message, connection, kInvalidArgs, "FormBounds takes (iiii)");
                return;
            }
            m_app->SetFormBounds(qdbus_cast<TrwBounds>(value));
            connection.send(message.createReply());
        }
    }

    // The reply of a call that may return later (a modal preview).
    static std::function<void()> Replier(
            const QDBusMessage& message, const QDBusConnection& connection)
    {
        // A delayed reply stops QtDBus from answering when handleMessage returns. The lambda keeps
        // copies of the message and connection, so it can be called after this call has ended.
        message.setDelayedReply(true);
        return [message, connection] {
            connection.send(message.createReply());
        };
    }

    // For example, if the client read ReportResultGroup and then released the app, m_app is null
    // but the group is held, so nothing finishes; the later group Release clears m_groupHeld and
    // finishes. Without that read, releasing the app alone finishes the server.
    void Release(TObjectKind kind)
    {
        if (kind == TObjectKind::App) {
            // The object goes; its group lives on while the client holds it.
            m_app.reset();
            // Unregistering is deferred so the reply to Release goes out first.
            QTimer::singleShot(0, [this] { m_connection.unregisterObject(kAppPath); });
        } else {
            m_groupHeld = false;
            m_groupGone = true;
            QTimer::singleShot(0, [this] { m_connection.unregisterObject(kGroupPath); });
        }
        if (!m_app && !m_groupHeld) {
            QTimer::singleShot(0, [this] { Finish(); });
        }
    }

    QDBusConnection m_connection;
    IPreviewHost& m_preview;
    std::unique_ptr<TdaVivezevApp> m_app;
    std::shared_ptr<TrwReportResultGroup> m_group;
    TBusObject m_appObject;
    TBusObject m_groupObject;
    QString m_client;
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
    QTimer m_bindTimer;
    QTimer m_busTimer;
    // The client asked for the group and has not released it.
    bool m_groupHeld = false;
    // Set once the group is released. It is separate from m_groupHeld because the group answers
    // calls even when it was never read as a property.
    bool m_groupGone = false;
    bool m_done = false;
    // Declared last, so it is built after and destroyed before the members its callbacks use.
    TAutomationCallQueue m_calls;
};

TAutomationServer::TAutomationServer(QDBusConnection connection, IPreviewHost& preview)
    : m_impl(std::make_unique<TImpl>(std::move(connection), preview))
{}

TAutomationServer::~TAutomationServer() = default;

bool TAutomationServer::Start(QString& error)
{
    return m_impl->Start(error);
}

// The callback is stored directly in the implementation; Finish calls it only if one is set.
void TAutomationServer::SetFinished(std::function<void()> finished)
{
    m_impl->m_finished = std::move(finished);
}

// Returns the same text that introspect serves for the app object, without the Release interface.
QString TAutomationServer::AppInterfaceXml()
{
    return QString::fromLatin1(kAppXml);
}

QString TAutomationServer::GroupInterfaceXml()
{
    return QString::fromLatin1(kGroupXml);
}

} // namespace dav::app

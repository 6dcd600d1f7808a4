/*
 * Runs this process's automation server on a private session bus and drives it from a second
 * connection of the same process, so a scenario sees both the client's asynchronous calls and the
 * server's windows. PrivateBus starts one dbus-daemon for the whole program. Each
 * TAutomationScenario opens a server connection and a client connection with names unique to it,
 * builds the preview host and the server over that host, and sends calls whose answers TCall
 * keeps. Steps queued with When act one at a time from Tick, a timer chain that Qt keeps firing
 * inside any nested modal loop. At the deadline, Unblock closes dialogs and the preview window
 * until Run's loop can quit.
 */
#include "ScenarioSupport.h"

#include "app/AutomationNames.h"
#include "app/AutomationServer.h"
#include "app/PreviewHost.h"
#include "preview/TdaVivezevPage.h"
#include "preview/TrwFormPreview.h"
#include "preview/TrwOneRepPreview.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDialog>
#include <QEventLoop>
#include <QInputDialog>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace dav::test {

namespace {

// How often the steps look at what shows.
constexpr int kTickMs = 10;
// A call's own timeout: longer than any scenario, which has its own.
constexpr int kCallTimeoutMs = 600000;

// The pid of the forked daemon, or -1 while none was started or after it was stopped.
int g_busPid = -1;

// Registered with atexit. It resets the pid after sending SIGTERM, so a second call does nothing.
void StopBus()
{
    if (g_busPid > 0) {
        ::kill(g_busPid, SIGTERM);
        g_busPid = -1;
    }
}

QDBusUnixFileDescriptor DescriptorOfFile(const std::string& path)
{
    // O_CLOEXEC keeps the descriptor out of processes started later, such as ResultInfo's; a file
    // that cannot be opened throws.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + path);
    }
    // The descriptor object keeps a duplicate.
    QDBusUnixFileDescriptor descriptor(fd);
    ::close(fd);
    return descriptor;
}

// Wraps the list so the call carries an array of descriptors; Close sends an empty one.
QVariant Streams(const QList<QDBusUnixFileDescriptor>& descriptors)
{
    return QVariant::fromValue(descriptors);
}

} // namespace

// The address is cached in a static, so only the first call starts a daemon. With --fork the
// launched process exits once the daemon runs, after writing the address on its first output line
// and the daemon's pid on the second.
QString PrivateBus()
{
    static QString address;
    if (!address.isEmpty()) {
        return address;
    }
    QProcess daemon;
    daemon.start(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"),
             QStringLiteral("--fork"),
             QStringLiteral("--print-address=1"),
             QStringLiteral("--print-pid=1")});
    // Waits up to 30 s for the launcher; a timeout or a nonzero exit code throws, and the cache
    // stays empty.
    if (!daemon.waitForFinished(30000) || daemon.exitCode() != 0) {
        throw std::runtime_error("dbus-daemon did not start");
    }
    const QStringList lines =
            QString::fromUtf8(daemon.readAllStandardOutput()).split(QLatin1Char('\n'));
    if (lines.size() < 2) {
        throw std::runtime_error("dbus-daemon gave no address");
    }
    address = lines[0].trimmed();
    g_busPid = lines[1].trimmed().toInt();
    // Reached only on the first successful start, so StopBus is registered once.
    std::atexit(StopBus);
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    return address;
}

// --- TCall ------------------------------------------------------------------------------------

TCall::TCall(QDBusPendingCall call)
    : m_call(std::make_shared<QDBusPendingCall>(std::move(call)))
{}

bool TCall::Answered() const
{
    // False for a default-constructed TCall, which holds no pending call.
    return m_call && m_call->isFinished();
}

bool TCall::Failed() const
{
    return Answered() && m_call->isError();
}

QString TCall::Error() const
{
    return Failed() ? m_call->error().message() : QString();
}

QVariant TCall::Value() const
{
    // An unanswered, failed or argument-less reply gives an empty QVariant.
    if (!Answered() || m_call->isError()) {
        return {};
    }
    const QList<QVariant> values = m_call->reply().arguments();
    return values.isEmpty() ? QVariant() : values.front();
}

// --- TAutomationScenario ----------------------------------------------------------------------

TAutomationScenario::TAutomationScenario()
    : m_context(std::make_unique<QObject>())
{
    // Connection names are process-wide in Qt, and connectToBus with a name already in use returns
    // that connection. The serial keeps each scenario's server and client apart, e.g.
    // "scenario-server-2" for the second scenario.
    static int serial = 0;
    ++serial;
    m_serverConnection = QStringLiteral("scenario-server-%1").arg(serial);
    m_clientConnection = QStringLiteral("scenario-client-%1").arg(serial);
    const QString bus = PrivateBus();
    QDBusConnection server = QDBusConnection::connectToBus(bus, m_serverConnection);
    // The host is built before the server, which is given a reference to it; the destructor
    // releases them in reverse order.
    m_host = app::CreatePreviewHost();
    m_server = std::make_unique<app::TAutomationServer>(server, *m_host);
    m_server->SetFinished([this] { m_finished = true; });
    QString error;
    // A server that cannot start throws with its own error text, so no scenario runs without one.
    if (!m_server->Start(error)) {
        throw std::runtime_error(error.toStdString());
    }
    // Calls are addressed to this unique name rather than to a well-known one.
    m_serverName = server.baseService();
}

TAutomationScenario::~TAutomationScenario()
{
    // The server goes before the host it refers to, and the bus connections close last.
    m_server.reset();
    m_host.reset();
    QDBusConnection::disconnectFromBus(m_clientConnection);
    QDBusConnection::disconnectFromBus(m_serverConnection);
}

TCall TAutomationScenario::Call(
        const QString& path,
        const QString& interface,
        const QString& member,
        const QVariantList& args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_serverName, path, interface, member);
    message.setArguments(args);
    // The same name is used every time, so repeated calls share one client connection, until
    // Disconnect closes it.
    QDBusConnection client = QDBusConnection::connectToBus(PrivateBus(), m_clientConnection);
    // The call does not block; its answer arrives while Run's event loop turns, and kCallTimeoutMs
    // lets the scenario's own deadline fire first.
    return TCall(client.asyncCall(message, kCallTimeoutMs));
}

TCall TAutomationScenario::CallApp(const QString& member, const QVariantList& args)
{
    return Call(
            QString::fromLatin1(app::kAppPath),
            QString::fromLatin1(app::kAppInterface),
            member,
            args);
}

TCall TAutomationScenario::CallGroup(const QString& member, const QVariantList& args)
{
    return Call(
            QString::fromLatin1(app::kGroupPath),
            QString::fromLatin1(app::kGroupInterface),
            member,
            args);
}

TCall TAutomationScenario::Preview(const std::string& path, uint32_t parent)
{
    // An array holding one descriptor for the file, plus the parent window id, where 0 means no
    // window of the engine.
    return CallApp(
            QStringLiteral("Preview"),
            {Streams({DescriptorOfFile(path)}), QVariant::fromValue(parent)});
}

TCall TAutomationScenario::PreviewDescriptor(int fd, uint32_t parent)
{
    return CallApp(
            QStringLiteral("Preview"),
            {Streams({QDBusUnixFileDescriptor(fd)}), QVariant::fromValue(parent)});
}

TCall TAutomationScenario::Close()
{
    return CallApp(QStringLiteral("Preview"), {Streams({}), QVariant::fromValue(uint32_t{0})});
}

TCall TAutomationScenario::PreviewGroup(uint32_t parent)
{
    return CallApp(QStringLiteral("PreviewGroup"), {QVariant::fromValue(parent)});
}

TCall TAutomationScenario::Add(const std::string& path, int formatType)
{
    // Unlike Preview, Add passes a single descriptor, not an array, with a result record carrying
    // only FormatType and a print job of one copy.
    return CallGroup(
            QStringLiteral("Add"),
            {QVariant::fromValue(DescriptorOfFile(path)),
             QVariantMap{{QStringLiteral("FormatType"), formatType}},
             QVariantMap{{QStringLiteral("Copies"), 1}}});
}

TCall TAutomationScenario::AddDescriptor(int fd, int formatType)
{
    return CallGroup(
            QStringLiteral("Add"),
            {QVariant::fromValue(QDBusUnixFileDescriptor(fd)),
             QVariantMap{{QStringLiteral("FormatType"), formatType}},
             QVariantMap{{QStringLiteral("Copies"), 1}}});
}

TCall TAutomationScenario::Count()
{
    return CallGroup(QStringLiteral("Count"), {});
}

TCall TAutomationScenario::MergeGroup()
{
    return CallApp(QStringLiteral("MergeGroup"), {});
}

TCall TAutomationScenario::QueryInfo()
{
    return CallApp(QStringLiteral("QueryInfo"), {QStringLiteral("Version")});
}

TCall TAutomationScenario::SetFormBounds(const app::TrwBounds& bounds)
{
    // Properties Set requires the value wrapped in a variant, so the bounds are marshalled inside
    // a QDBusVariant.
    return Call(
            QString::fromLatin1(app::kAppPath),
            QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Set"),
            {QString::fromLatin1(app::kAppInterface),
             QStringLiteral("FormBounds"),
             QVariant::fromValue(QDBusVariant(QVariant::fromValue(bounds)))});
}

TCall TAutomationScenario::FormBounds()
{
    return Call(
            QString::fromLatin1(app::kAppPath),
            QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"),
            {QString::fromLatin1(app::kAppInterface), QStringLiteral("FormBounds")});
}

app::TrwBounds TAutomationScenario::BoundsOf(const TCall& call)
{
    app::TrwBounds bounds;
    // The Get reply's first value is a variant holding the structure; its four fields are read in
    // the order Left, Top, Width, Height.
    const auto argument = call.Value().value<QDBusVariant>().variant().value<QDBusArgument>();
    argument.beginStructure();
    argument >> bounds.Left >> bounds.Top >> bounds.Width >> bounds.Height;
    argument.endStructure();
    return bounds;
}

void TAutomationScenario::Disconnect()
{
    QDBusConnection::disconnectFromBus(m_clientConnection);
}

TrwFormPreview* TAutomationScenario::Window() const
{
    // Only top-level widgets are searched, so this is null until the first result was shown.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<TrwFormPreview*>(widget)) {
            return window;
        }
    }
    return nullptr;
}

TrwOneRepPreview* TAutomationScenario::Frame() const
{
    TrwFormPreview* window = Window();
    return window != nullptr ? window->Preview() : nullptr;
}

TAutomationScenario& TAutomationScenario::When(
        const QString& what, std::function<bool()> condition, std::function<void()> act)
{
    // Steps are kept in the order given; returning the scenario lets calls be chained.
    m_steps.push_back({what, std::move(condition), std::move(act)});
    return *this;
}

void TAutomationScenario::Tick()
{
    // After Run has returned, the timer chain stops here instead of rescheduling.
    if (m_loop == nullptr) {
        return;
    }
    // The next look is due first: the act may open an event loop that runs until a later step
    // ends it.
    QTimer::singleShot(kTickMs, m_context.get(), [this] { Tick(); });
    // Only the front step is tested, so steps act in order, at most one per tick, and none acts
    // after the deadline.
    if (!m_steps.empty() && !m_timedOut && m_steps.front().Condition()) {
        TStep step = std::move(m_steps.front());
        m_steps.pop_front();
        m_journal << step.What;
        step.Act();
    }
    // The act may have ended Run's loop through a nested one, so m_loop is checked again. The loop
    // quits on timeout, or once no step is left and done holds.
    if (m_loop != nullptr && (m_timedOut || (m_steps.empty() && m_done()))) {
        m_loop->quit();
    }
}

void TAutomationScenario::Unblock()
{
    if (m_loop == nullptr) {
        return;
    }
    // Repeats every 50 ms for as long as Run's loop runs, since closing one modal may show the
    // next one.
    QTimer::singleShot(50, m_context.get(), [this] { Unblock(); });
    // Handles only the top modal per pass, cancelling a progress dialog, rejecting a dialog or
    // closing anything else, so nested loops unwind one level at a time.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* progress = qobject_cast<QProgressDialog*>(modal)) {
            progress->cancel();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
        return;
    }
    // The preview window is closed only when no modal remains, which ends a modal preview's loop.
    if (TrwFormPreview* window = Window(); window != nullptr && window->isVisible()) {
        window->close();
    }
}

bool TAutomationScenario::Run(const std::function<bool()>& done, int timeoutMs)
{
    // The journal is not cleared, so it accumulates across Runs of one scenario.
    m_done = done;
    m_timedOut = false;
    m_failure.clear();
    QEventLoop loop;
    m_loop = &loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    // Records which step was awaited when time ran out, then starts Unblock's repeating chain.
    QObject::connect(&deadline, &QTimer::timeout, m_context.get(), [this] {
        m_timedOut = true;
        m_failure = m_steps.empty() ? QStringLiteral("the end (the calls' answers)")
                                    : QStringLiteral("step \"%1\"").arg(m_steps.front().What);
        Unblock();
    });
    deadline.start(timeoutMs);
    // The first tick waits for the loop to start, so each step's condition is tested only inside
    // the event loop.
    QTimer::singleShot(0, m_context.get(), [this] { Tick(); });
    loop.exec();
    // Clearing m_loop ends both timer chains; steps that never acted are dropped so a later Run
    // does not inherit them.
    m_loop = nullptr;
    m_steps.clear();
    // Whatever the steps left open has ended by now; posted work runs before the next check.
    QCoreApplication::processEvents();
    return !m_timedOut;
}

QString TAutomationScenario::Failure() const
{
    // Gives, for example, "timed out waiting for step "open"; journal: preview | open".
    return QStringLiteral("timed out waiting for %1; journal: %2")
            .arg(m_failure, m_journal.join(QStringLiteral(" | ")));
}

// --- helpers ----------------------------------------------------------------------------------

void Settle(int ms)
{
    // A nested loop, so timers and replies keep being handled even when this is called from inside
    // a step's act.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QDialog* ModalDialog(const QString& title)
{
    // Null unless the active modal widget is a visible QDialog with exactly that title.
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    return dialog != nullptr && dialog->isVisible() && dialog->windowTitle() == title ? dialog
                                                                                      : nullptr;
}

QProgressDialog* ShownProgress()
{
    // Searches all top-level widgets, not only the active modal, so a progress dialog is found
    // even under another dialog.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* progress = qobject_cast<QProgressDialog*>(widget);
            progress != nullptr && progress->isVisible()) {
            return progress;
        }
    }
    return nullptr;
}

void DragMark(TdaVivezevPage& page, QPoint from, QPoint to)
{
    // Press, move and release in order; the release may open a modal loop and return only after it
    // ends.
    QTest::mousePress(&page, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(&page, to);
    QTest::mouseRelease(&page, Qt::LeftButton, Qt::NoModifier, to);
}

void AcceptInput(QDialog& dialog, const QString& text)
{
    // Only a QInputDialog gets the text; any other dialog is simply accepted.
    if (auto* input = qobject_cast<QInputDialog*>(&dialog)) {
        input->setTextValue(text);
    }
    dialog.accept();
}

QString ResultInfo(const std::string& path, const std::string& passwordFile)
{
    QStringList arguments{QStringLiteral("--info"), QString::fromStdString(path)};
    if (!passwordFile.empty()) {
        arguments << QStringLiteral("--password-file") << QString::fromStdString(passwordFile);
    }
    QProcess info;
    // Runs the program built as DAV_PROGRAM with --info, waiting up to 60 s. Only standard output
    // is returned, so a failed start gives an empty string.
    info.start(QStringLiteral(DAV_PROGRAM), arguments);
    info.waitForFinished(60000);
    return QString::fromUtf8(info.readAllStandardOutput());
}

int MarkCount(const QString& info)
{
    // The non-greedy match ends at the first "]" after the "marks" key. For example, "marks":
    // [{"pageNum":1},{"pageNum":3}] gives 2, and an empty array gives 0.
    const QRegularExpressionMatch marks = QRegularExpression(
                                                  QStringLiteral("\"marks\":\\s*\\[(.*?)\\]"),
                                                  QRegularExpression::DotMatchesEverythingOption)
                                                  .match(info);
    if (!marks.hasMatch()) {
        return -1;
    }
    return static_cast<int>(marks.captured(1).count(QStringLiteral("\"pageNum\"")));
}

} // namespace dav::test

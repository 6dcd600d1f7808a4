#pragma once

// The scenario layer: what people do with the program, a few lines per scenario over these
// helpers. A private session bus; the automation server of this process on it, with the preview
// window of the automation mode; a client that calls the server asynchronously, as an engine
// with a window of its own does; and steps that act on the windows and dialogs as they come up,
// however deeply nested the event loop that shows them (a modal preview, a dialog over it, the
// progress of long work inside that).

#include "app/AutomationRecords.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

class QDialog;
class QEventLoop;
class QObject;
class QProgressDialog;

namespace dav {
class TdaVivezevPage;
class TrwFormPreview;
class TrwOneRepPreview;
} // namespace dav

namespace dav::app {
class IPreviewHost;
class TAutomationServer;
} // namespace dav::app

namespace dav::test {

// The address of a private session bus, started on first use (DBUS_SESSION_BUS_ADDRESS then
// names it for the programs a scenario starts) and stopped when the test program ends.
QString PrivateBus();

// A call of the client, answered later.
class TCall
{
public:
    TCall() = default;
    explicit TCall(QDBusPendingCall call);

    bool Answered() const;
    bool Failed() const;
    // The error's message, or "".
    QString Error() const;
    // The first value of the reply.
    QVariant Value() const;

private:
    std::shared_ptr<QDBusPendingCall> m_call;
};

// One automation server with its preview window, and its client.
class TAutomationScenario
{
public:
    TAutomationScenario();
    ~TAutomationScenario();
    TAutomationScenario(const TAutomationScenario&) = delete;
    TAutomationScenario& operator=(const TAutomationScenario&) = delete;

    // --- the client's calls --------------------------------------------------------------------
    // A result file, passed as its descriptor (a regular file is read in place).
    TCall Preview(const std::string& path, uint32_t parent = 0);
    // Any descriptor (a pipe, a device).
    TCall PreviewDescriptor(int fd, uint32_t parent = 0);
    // Preview of no stream: the window is closed.
    TCall Close();
    TCall PreviewGroup(uint32_t parent = 0);
    TCall Add(const std::string& path, int formatType);
    TCall AddDescriptor(int fd, int formatType);
    TCall Count();
    TCall MergeGroup();
    TCall QueryInfo();
    TCall SetFormBounds(const app::TrwBounds& bounds);
    TCall FormBounds();
    // The value of a FormBounds call's reply.
    static app::TrwBounds BoundsOf(const TCall& call);
    // The client goes away (its connection closes).
    void Disconnect();

    // --- the server's side ---------------------------------------------------------------------
    // The preview window once a result was shown, and its frame.
    TrwFormPreview* Window() const;
    TrwOneRepPreview* Frame() const;

    // The server's unique name on the bus (its well-known name goes to its first client).
    const QString& ServerName() const { return m_serverName; }

    // Whether the server has nothing left to serve (its client went or released it).
    bool Finished() const { return m_finished; }

    // --- steps ---------------------------------------------------------------------------------
    // A step acts once its condition holds and the steps before it have acted.
    TAutomationScenario& When(
            const QString& what, std::function<bool()> condition, std::function<void()> act);
    // Runs the event loop until every step has acted and done holds. After timeoutMs the open
    // dialogs and the window are closed and false is answered (Failure says what was awaited).
    bool Run(const std::function<bool()>& done, int timeoutMs = 30000);
    QString Failure() const;

    // What happened, in order (steps, and Note), for checks of the order of events.
    const QStringList& Journal() const { return m_journal; }

    void Note(const QString& event) { m_journal << event; }

private:
    TCall CallApp(const QString& member, const QVariantList& args);
    TCall CallGroup(const QString& member, const QVariantList& args);
    TCall Call(
            const QString& path,
            const QString& interface,
            const QString& member,
            const QVariantList& args);
    void Tick();
    void Unblock();

    struct TStep
    {
        QString What;
        std::function<bool()> Condition;
        std::function<void()> Act;
    };

    QString m_serverConnection;
    QString m_clientConnection;
    QString m_serverName;
    std::unique_ptr<app::IPreviewHost> m_host;
    std::unique_ptr<app::TAutomationServer> m_server;
    std::unique_ptr<QObject> m_context;
    bool m_finished = false;
    bool m_connected = true;
    std::deque<TStep> m_steps;
    std::function<bool()> m_done;
    QEventLoop* m_loop = nullptr;
    bool m_timedOut = false;
    QString m_failure;
    QStringList m_journal;
};

// Runs the event loop for ms milliseconds, inside whatever loop runs now.
void Settle(int ms);
// The modal dialog on top, when its title is title; else null.
QDialog* ModalDialog(const QString& title);
// The progress dialog of long work while it shows; else null.
QProgressDialog* ShownProgress();
// Drags with the left button from one point of the page to another; in marking mode the
// release asks for the note (and returns once that dialog is answered).
void DragMark(TdaVivezevPage& page, QPoint from, QPoint to);
// Accepts an input dialog with a text.
void AcceptInput(QDialog& dialog, const QString& text);

// The program's --info of a result file (JSON text); an envelope is read with passwordFile.
QString ResultInfo(const std::string& path, const std::string& passwordFile = {});
// The number of marks in that description, -1 when there is none.
int MarkCount(const QString& info);

} // namespace dav::test

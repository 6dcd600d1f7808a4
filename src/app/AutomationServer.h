#pragma once

// TAutomationServer: publishes TdaVivezevApp and its group on the session bus.
//
// One process serves one client. The first connection that sends a message to our objects
// becomes the client; the server then gives up the well-known name, so the bus starts a new
// process for the next client, and refuses every message from any other connection. The server
// is finished when its client has released both objects (qvDAVivezev.IUnknown.Release), when the
// client's connection goes away, or when no client came within a minute of the start.
//
// Streams travel as Unix file descriptors: a stream argument that must be given is "h", one that
// may be null is "ah" with zero or one descriptor. Records are dictionaries of variants keyed by
// their field names, TrwBounds is "(iiii)". A failed call answers a D-Bus error named after the
// ProgID of the object's coclass, with the error's text as message.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace dav::app {

class IPreviewHost;

class TAutomationServer
{
public:
    TAutomationServer(QDBusConnection connection, IPreviewHost& preview);
    ~TAutomationServer();
    TAutomationServer(const TAutomationServer&) = delete;
    TAutomationServer& operator=(const TAutomationServer&) = delete;

    // Registers the objects and takes the bus name; false with a message when that fails.
    bool Start(QString& error);

    // Called once, when the server has nothing left to serve.
    void SetFinished(std::function<void()> finished);

    // The introspection data of the two interfaces, for the documentation and the tests.
    static QString AppInterfaceXml();
    static QString GroupInterfaceXml();

private:
    class TImpl;
    std::unique_ptr<TImpl> m_impl;
};

} // namespace dav::app

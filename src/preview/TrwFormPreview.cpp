/*
 * A window holding a TrwOneRepPreview. It either embeds into a foreign X11 window given by id,
 * filling it and hidden from the taskbar, or shows itself maximized and application-modal. In the
 * modal case it runs a local event loop until it is hidden or closed. X11 work goes through xcb:
 * checking that a window exists, reading its size and setting _NET_WM_STATE_SKIP_TASKBAR. When
 * OpenOnShow is set, the next show triggers the preview's Open action, and the caption follows the
 * preview's file name.
 */
#include "preview/TrwFormPreview.h"

#include "preview/Dialogs.h"
#include "preview/TrwOneRepPreview.h"

#include <QAction>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>

namespace dav {

namespace {

// Null when the platform is not xcb or it has no X11 interface; callers then skip all X11 work.
xcb_connection_t* X11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    // This is a blocking round trip. xcb allocates the reply with malloc, so it is released with
    // free, and a failure gives XCB_ATOM_NONE.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
    if (reply == nullptr) {
        return XCB_ATOM_NONE;
    }
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

} // namespace

TrwFormPreview::TrwFormPreview(QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_preview(new TrwOneRepPreview(this))
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("rwFormPreview"));
    setWindowTitle(QStringLiteral("ZI Vedovo Rovezid"));
    setAccessibleName(QStringLiteral("Preview window"));
    m_baseCaption = windowTitle();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_preview);
    // The window is placed at its normal size before being maximized, so restoring it gives the
    // centred size.
    PlaceCentred(QSize(808, 560));
    setWindowState(Qt::WindowMaximized);
    SetDefaultDialogParent(this);

    // The single-shot 1 ms timer runs the Open action after the show event has returned, and only
    // if the action is enabled.
    m_timer->setInterval(1);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_timer->stop();
        if (m_preview->actOpen->isEnabled()) {
            m_preview->actOpen->trigger();
        }
    });
    connect(m_preview, &TrwOneRepPreview::FileOpened, this, &TrwFormPreview::UpdateCaption);
    connect(m_preview, &TrwOneRepPreview::FileNameChanged, this, &TrwFormPreview::UpdateCaption);
}

void TrwFormPreview::PlaceCentred(QSize size)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        resize(size);
        return;
    }
    // Within the screen's available area, also where the screen is small or scaled up.
    const QRect area = screen->availableGeometry();
    // The size is bounded by the available area, then raised to at least the minimum size hint.
    // For example, 808x560 on a 700x500 area becomes 700x500. max(0, ...) keeps the window from
    // starting left of or above the area.
    size = size.boundedTo(area.size()).expandedTo(minimumSizeHint());
    resize(size);
    move(area.x() + std::max(0, (area.width() - width()) / 2),
         area.y() + std::max(0, (area.height() - height()) / 2));
}

TrwFormPreview::~TrwFormPreview()
{
    // The native window is unparented from the foreign one before this widget goes.
    Detach();
}

bool TrwFormPreview::CanEmbedInto(WId parent)
{
    xcb_connection_t* connection = X11Connection();
    // xcb window ids are 32 bits wide. A window is taken to exist when a geometry request for it
    // gets a reply.
    if (connection == nullptr || parent == 0 || parent > UINT32_MAX) {
        return false;
    }
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(
            connection, xcb_get_geometry(connection, static_cast<xcb_window_t>(parent)), nullptr);
    if (geometry == nullptr) {
        return false;
    }
    std::free(geometry);
    return true;
}

void TrwFormPreview::Detach()
{
    // Unparented first, then the QWindow wrapping the foreign window is deleted.
    if (QWindow* handle = windowHandle(); handle != nullptr && handle->parent() != nullptr) {
        handle->setParent(nullptr);
    }
    delete m_foreign;
    m_foreign = nullptr;
    m_embedded = false;
}

void TrwFormPreview::ShowPreview(WId parent)
{
    if (m_foreign != nullptr && !CanEmbedInto(m_foreign->winId())) {
        // The engine's window is gone, and with it ours (X destroys the windows inside a
        // destroyed one): the window is made anew.
        hide();
        Detach();
        // destroy drops the native window, so the next winId makes a new one.
        destroy();
    }
    if (parent != 0 && CanEmbedInto(parent)) {
        // The wrapper is kept when the same parent is given again.
        if (m_foreign == nullptr || m_foreign->winId() != parent) {
            hide();
            Detach();
            m_foreign = QWindow::fromWinId(parent);
        }
        m_embedded = true;
        setWindowModality(Qt::NonModal);
        setWindowState(Qt::WindowNoState);
        // winId creates the native window, so windowHandle is non-null for setParent.
        winId();
        windowHandle()->setParent(m_foreign);
        HideTaskbarButton();
        // The engine's window is the frame; the preview fills it.
        xcb_connection_t* connection = X11Connection();
        // If the geometry request fails, the window keeps its current size.
        if (xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(
                    connection,
                    xcb_get_geometry(connection, static_cast<xcb_window_t>(parent)),
                    nullptr)) {
            setGeometry(0, 0, geometry->width, geometry->height);
            std::free(geometry);
        }
        show();
        return;
    }

    hide();
    // Read before Detach clears m_foreign.
    const bool wasEmbedded = m_foreign != nullptr;
    Detach();
    if (wasEmbedded) {
        // Made again with the style of a top-level window.
        destroy();
    }
    PlaceCentred(QSize(800, 560));
    setWindowState(Qt::WindowMaximized);
    ShowTaskbarButton();
    setWindowModality(Qt::ApplicationModal);
    show();
    // ShowPreview blocks here until hideEvent or closeEvent exits the loop through m_modalLoop.
    QEventLoop loop;
    m_modalLoop = &loop;
    loop.exec(QEventLoop::DialogExec);
    m_modalLoop = nullptr;
    setWindowModality(Qt::NonModal);
}

void TrwFormPreview::UpdateCaption()
{
    QString caption = m_baseCaption;
    const std::string& fileName = m_preview->FileName();
    if (!fileName.empty()) {
        caption += QStringLiteral(" \"") + QFile::decodeName(QByteArray::fromStdString(fileName))
                   + QLatin1Char('"');
    }
    setWindowTitle(caption);
}

void TrwFormPreview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (OpenOnShow) {
        OpenOnShow = false;
        m_timer->start();
    }
    UpdateCaption();
}

void TrwFormPreview::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hides caused by the window system, such as minimizing, do not end the modal loop.
    if (m_modalLoop != nullptr && !event->spontaneous()) {
        m_modalLoop->exit();
    }
}

void TrwFormPreview::closeEvent(QCloseEvent* event)
{
    m_preview->ClosePreview();
    // In AutomationMode the close is refused and the window is hidden instead. In both modes the
    // loop ends and PreviewClosed is emitted.
    if (AutomationMode) {
        event->ignore();
        hide();
        HideTaskbarButton();
    } else {
        event->accept();
    }
    if (m_modalLoop != nullptr) {
        m_modalLoop->exit();
    }
    emit PreviewClosed();
}

void TrwFormPreview::HideTaskbarButton()
{
    m_taskbarHidden = true;
    SetSkipTaskbar(true);
}

void TrwFormPreview::ShowTaskbarButton()
{
    m_taskbarHidden = false;
    SetSkipTaskbar(false);
}

// Asks the window manager through a client message only while the window is visible and top-level.
// The _NET_WM_STATE property is rewritten every time.
void TrwFormPreview::SetSkipTaskbar(bool skip)
{
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr) {
        return;
    }
    const auto window = static_cast<xcb_window_t>(winId());
    const xcb_atom_t state = Atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE) {
        return;
    }
    if (isVisible() && windowHandle() != nullptr && windowHandle()->parent() == nullptr) {
        // A mapped window asks the window manager.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = state;
        // Under EWMH, data32[0] is 1 to add the state and 0 to remove it. data32[3] 1 marks an
        // ordinary application as the source.
        message.data.data32[0] = skip ? 1 : 0;
        message.data.data32[1] = skipTaskbar;
        message.data.data32[3] = 1;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_send_event(
                connection,
                0,
                root,
                XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                reinterpret_cast<const char*>(&message));
    }
    // The property itself, which the window manager reads when the window is mapped (and which
    // Qt keeps when it adds its own states).
    std::vector<xcb_atom_t> atoms;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, window, state, XCB_ATOM_ATOM, 0, 1024),
            nullptr);
    if (reply != nullptr) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        // The value length is in bytes, and each 32-bit atom takes four.
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count; ++i) {
            // An existing skip atom is dropped and added back only when skipping, so it never
            // appears twice.
            if (values[i] != skipTaskbar) {
                atoms.push_back(values[i]);
            }
        }
        std::free(reply);
    }
    if (skip) {
        atoms.push_back(skipTaskbar);
    }
    xcb_change_property(
            connection,
            XCB_PROP_MODE_REPLACE,
            window,
            state,
            XCB_ATOM_ATOM,
            32,
            static_cast<uint32_t>(atoms.size()),
            atoms.data());
    // Nothing waits for a reply here, so the queued requests are sent at once.
    xcb_flush(connection);
}

} // namespace dav

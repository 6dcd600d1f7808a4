/*
 * Runs the preview frame: a toolbar with three panels, a stack of three views (paged scroll box,
 * text view, XML view) and a find dialog. Results come in through SetResults, which lists named
 * entries in the report combo, or through ShowDualStream. ShowStream checks the stream's content
 * and hands it to ShowArchive (a TdaVivezevPage in the scroll box), ShowXml (copied to a temporary
 * file and shown in the XML view) or ShowText. SetActionsEnabled decides which actions work from
 * the security level, the restriction and the current view. CloseResult undoes all of this before
 * another result is shown. Every action handler runs through Guarded, so exceptions become error
 * messages.
 */
#include "preview/TrwOneRepPreview.h"

#include "QvClasses/CodePage.h"
#include "QvClasses/Exceptions.h"
#include "QvClasses/FileStreams.h"
#include "QvClasses/Rounding.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/print/GlobalPrinter.h"
#include "RWEngine/print/PrintResult.h"
#include "platform/settings/RegistrySettings.h"
#include "preview/Dialogs.h"
#include "preview/PreviewTempFolder.h"
#include "preview/TdaVivezevPage.h"
#include "preview/TrwPrintDialog.h"
#include "preview/TrwTextView.h"
#include "preview/TrwXmlView.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPrintDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace dav {

namespace {

// The smallest and largest zoom factors (1: As Is).
constexpr double kMinZoom = 0.05;
// StepZoom is the only place that applies both limits; ApplyScale uses kMinZoom only as a
// replacement for a scale that is not positive or not finite.
constexpr double kMaxZoom = 4.0;
// Room left around a fitted page, and its distance from the top of the scroll box.
constexpr int kFitMargin = 20;
// The page sits this many pixels below the top of the page area; CenterPage adds it to the page
// height when deciding on a vertical scroll bar.
constexpr int kPageTop = 10;
// One arrow-key press, and one single step of either scroll bar, moves the view by 8 pixels.
constexpr int kScrollIncrement = 8;

// Selects the picture DrawnIcon paints; gPrint and gPrinterSetup share one drawing, and Printer
// Setup adds a dot.
enum class TGlyph
{
    gPrint,
    gPrinterSetup,
    gSecurity,
    gAsIs,
    gFitToWindow,
    gFitToWidth,
    gSearch,
    gMarking
};

// Icons drawn here for the buttons whose picture the desktop theme may lack.
QIcon DrawnIcon(TGlyph glyph)
{
    // Each glyph is drawn at 16, 24 and 32 pixels on a 16-unit grid and then scaled; at 32 the
    // scale is 2, so a rectangle at 4.5 starts at 9.
    QIcon icon;
    for (int size : {16, 24, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 16.0, size / 16.0);
        QPen pen(QColor(40, 40, 40), 1.2);
        p.setPen(pen);
        switch (glyph) {
        case TGlyph::gPrint:
        case TGlyph::gPrinterSetup:
            p.setBrush(Qt::white);
            p.drawRect(QRectF(4.5, 1.5, 7, 5));
            p.setBrush(QColor(150, 150, 150));
            p.drawRoundedRect(QRectF(1.5, 6.5, 13, 5), 1, 1);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(4.5, 9.5, 7, 5));
            if (glyph == TGlyph::gPrinterSetup) {
                p.setBrush(QColor(60, 110, 200));
                p.drawEllipse(QRectF(10, 10, 5.5, 5.5));
            }
            break;
        case TGlyph::gSecurity:
            p.setBrush(Qt::NoBrush);
            // Arc angles are in sixteenths of a degree, so 0 to 180*16 is the upper half of the
            // ellipse, the shackle above the lock body.
            p.drawArc(QRectF(4.5, 1.5, 7, 8), 0, 180 * 16);
            p.drawLine(QPointF(4.5, 5.5), QPointF(4.5, 7.5));
            p.drawLine(QPointF(11.5, 5.5), QPointF(11.5, 7.5));
            p.setBrush(QColor(220, 170, 40));
            p.drawRect(QRectF(2.5, 7.5, 11, 7));
            break;
        case TGlyph::gAsIs:
            p.setBrush(Qt::white);
            p.drawRect(QRectF(1.5, 1.5, 13, 13));
            p.setFont(QFont(QStringLiteral("DejaVu Sans"), 5, QFont::Bold));
            p.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, QStringLiteral("1:1"));
            break;
        case TGlyph::gFitToWindow:
            p.setBrush(Qt::white);
            p.drawRect(QRectF(1.5, 1.5, 13, 13));
            p.setBrush(QColor(150, 150, 150));
            p.drawRect(QRectF(4.5, 3.5, 7, 9));
            break;
        case TGlyph::gFitToWidth:
            p.setBrush(Qt::white);
            p.drawRect(QRectF(1.5, 1.5, 13, 13));
            p.drawLine(QPointF(3, 8), QPointF(13, 8));
            p.drawLine(QPointF(3, 8), QPointF(5.5, 5.5));
            p.drawLine(QPointF(3, 8), QPointF(5.5, 10.5));
            p.drawLine(QPointF(13, 8), QPointF(10.5, 5.5));
            p.drawLine(QPointF(13, 8), QPointF(10.5, 10.5));
            break;
        case TGlyph::gSearch:
            // pen is a copy, so the wider width only takes effect once it is set on the painter
            // again.
            pen.setWidthF(1.8);
            p.setPen(pen);
            p.setBrush(QColor(200, 225, 255));
            p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
            p.drawLine(QPointF(9, 9), QPointF(14.5, 14.5));
            break;
        case TGlyph::gMarking:
            pen.setColor(QColor(255, 0, 255));
            pen.setWidthF(1.8);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(1.5, 3.5, 13, 9));
            break;
        }
        // The painter has to finish with the pixmap before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The desktop theme's icon is used when the theme has one; otherwise the fallback is used.
QIcon ThemeIcon(const char* name, const QIcon& fallback)
{
    return QIcon::fromTheme(QString::fromLatin1(name), fallback);
}

// Each panel has a fixed width, so the toolbar's size hint, and with it FitToolbar's cap, depends
// only on which panels are visible.
QWidget* NewPanel(QWidget* parent, const char* name, int width)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFixedWidth(width);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(4);
    return panel;
}

// With no text interaction the label never selects text, so a press on it reaches eventFilter only
// as a jump request.
QLabel* NewSunkenLabel(QWidget* panel, const char* name)
{
    auto* label = new QLabel(panel);
    label->setObjectName(QString::fromLatin1(name));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

} // namespace

// The order matters: the toolbar adds the actions and the scroll box takes m_navigation, so
// CreateActions runs first. ReadSettings checks zoom actions, so it runs after the actions exist.
TrwOneRepPreview::TrwOneRepPreview(QWidget* parent)
    : QWidget(parent)
    , m_busy(std::make_unique<TBusyCursorIndicator>())
{
    setObjectName(QStringLiteral("rwOneRepPreview"));
    setAccessibleName(QStringLiteral("Preview"));
    setMinimumSize(480, 230);
    setAcceptDrops(true);
    // The indicator is registered here and unregistered with nullptr at the end of the destructor.
    SetBusyIndicator(m_busy.get());

    CreateActions();
    CreateToolBar();
    CreateViews();

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_toolBar);
    top->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addWidget(m_views, 1);

    m_printDialog = std::make_unique<TrwPrintDialog>(this);
    ReadSettings();

    // The frame starts in the page layout; the report panel stays hidden until a group with two or
    // more entries arrives.
    ShowPagePanel(true);
    SetPanelShown(m_reportPanel, false);
    FitToolbar();

    try {
        // CreatePreviewTempFolder reports whether this frame created the folder; only that owner
        // deletes it in the destructor.
        m_ownsTempFolder = CreatePreviewTempFolder();
    } catch (const std::exception&) {
        // Without the folder only the XML view is unavailable; showing XML reports the cause.
        m_ownsTempFolder = false;
    }
    // Nothing is shown yet, so no action may work.
    SetActionsEnabled(false);
}

TrwOneRepPreview::~TrwOneRepPreview()
{
    // The dialog is disconnected before it is deleted, so none of its signals reaches this frame
    // while the frame is being destroyed.
    if (m_findDialog != nullptr) {
        m_findDialog->disconnect(this);
        delete m_findDialog;
        m_findDialog = nullptr;
    }
    try {
        // Nobody can be asked any more (the program may be ending on a signal).
        CloseResult();
    } catch (...) {
        // Nothing can be reported while the frame goes.
    }
    // CloseResult above still clears the text view, so the view is deleted only afterwards.
    delete m_textView;
    m_textView = nullptr;
    if (m_ownsTempFolder) {
        DeletePreviewTempFolder();
    }
    SetBusyIndicator(nullptr);
}

// --- Construction -----------------------------------------------------------------------------

QAction* TrwOneRepPreview::NewAction(
        const char* name,
        const QString& caption,
        const QString& hint,
        const QKeySequence& shortcut,
        void (TrwOneRepPreview::*handler)())
{
    // The hint becomes both the tool tip and the status tip; an empty hint leaves both unset.
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty()) {
        action->setToolTip(hint);
        action->setStatusTip(hint);
    }
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        // The key works only while the focus is inside the widget the action is added to: the
        // frame for most actions, and the scroll box for m_navigation.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    // Every trigger runs through Guarded, so a handler's exception is reported instead of escaping
    // into the event loop.
    connect(action, &QAction::triggered, this, [this, handler] { Guarded(handler); });
    return action;
}

// EAbort is swallowed and other std::exception types are shown; exceptions of any other type pass
// on to the caller.
void TrwOneRepPreview::Guarded(void (TrwOneRepPreview::*handler)())
{
    try {
        (this->*handler)();
    } catch (const EAbort&) {
        // Cancelled by the user: nothing to report.
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TrwOneRepPreview::CreateActions()
{
    // An empty sequence means the action gets no key.
    const QKeySequence none;
    QStyle* s = style();
    actOpen =
            NewAction("actOpen", "Open", "Open From File", none, &TrwOneRepPreview::actOpenExecute);
    actOpen->setIcon(ThemeIcon("document-open", s->standardIcon(QStyle::SP_DialogOpenButton)));
    actSave = NewAction("actSave", "Save", "Save To File", none, &TrwOneRepPreview::actSaveExecute);
    actSave->setIcon(ThemeIcon("document-save", s->standardIcon(QStyle::SP_DialogSaveButton)));
    actSecurity = NewAction(
            "actSecurity",
            "Security",
            "Security Options",
            none,
            &TrwOneRepPreview::actSecurityExecute);
    actSecurity->setIcon(ThemeIcon("security-high", DrawnIcon(TGlyph::gSecurity)));
    actPrint =
            NewAction("actPrint", "Print", "Quick Print", none, &TrwOneRepPreview::actPrintExecute);
    actPrint->setIcon(ThemeIcon("document-print", DrawnIcon(TGlyph::gPrint)));
    actPrinterSetup = NewAction(
            "actPrinterSetup",
            "Printer Setup",
            "Printing Property",
            none,
            &TrwOneRepPreview::actPrinterSetupExecute);
    actPrinterSetup->setIcon(ThemeIcon("document-properties", DrawnIcon(TGlyph::gPrinterSetup)));
    actAsIs = NewAction("actAsIs", "As Is", "True Size", none, &TrwOneRepPreview::actAsIsExecute);
    actAsIs->setIcon(ThemeIcon("zoom-original", DrawnIcon(TGlyph::gAsIs)));
    actFitToWnd = NewAction(
            "actFitToWnd",
            "Fit To Window",
            "Fit To Window",
            none,
            &TrwOneRepPreview::actFitToWndExecute);
    actFitToWnd->setIcon(ThemeIcon("zoom-fit-best", DrawnIcon(TGlyph::gFitToWindow)));
    actFitToWidth = NewAction(
            "actFitToWidth",
            "Fit To Width",
            "Fit To Width",
            none,
            &TrwOneRepPreview::actFitToWidthExecute);
    actFitToWidth->setIcon(ThemeIcon("zoom-fit-width", DrawnIcon(TGlyph::gFitToWidth)));
    // Checking one mode unchecks the others, yet the group may also have nothing checked, which
    // SetZoomMode(nullptr) uses for a custom zoom.
    m_zoomGroup = new QActionGroup(this);
    // None is checked while a step zoom is shown.
    m_zoomGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction* zoom : {actAsIs, actFitToWnd, actFitToWidth}) {
        zoom->setCheckable(true);
        m_zoomGroup->addAction(zoom);
    }
    // As Is is the default until ReadSettings applies the stored mode.
    actAsIs->setChecked(true);
    actSearchText = NewAction(
            "actSearchText",
            "Search",
            "Search",
            QKeySequence(Qt::CTRL | Qt::Key_F),
            &TrwOneRepPreview::actSearchTextExecute);
    actSearchText->setIcon(ThemeIcon("edit-find", DrawnIcon(TGlyph::gSearch)));
    actMarking = NewAction(
            "actMarking", "Marking", "Marking On/Off", none, &TrwOneRepPreview::actMarkingExecute);
    actMarking->setCheckable(true);
    actMarking->setIcon(ThemeIcon("draw-ellipse", DrawnIcon(TGlyph::gMarking)));
    actFirst = NewAction(
            "actFirst",
            "First Page",
            "First Page",
            QKeySequence(Qt::CTRL | Qt::Key_Home),
            &TrwOneRepPreview::actFirstExecute);
    actFirst->setIcon(ThemeIcon("go-first", s->standardIcon(QStyle::SP_MediaSkipBackward)));
    actPrev = NewAction(
            "actPrev",
            "Previous Page",
            "Prev Page",
            QKeySequence(Qt::Key_PageUp),
            &TrwOneRepPreview::actPrevExecute);
    actPrev->setIcon(ThemeIcon("go-previous", s->standardIcon(QStyle::SP_ArrowLeft)));
    actNext = NewAction(
            "actNext",
            "Next Page",
            "Next Page",
            QKeySequence(Qt::Key_PageDown),
            &TrwOneRepPreview::actNextExecute);
    actNext->setIcon(ThemeIcon("go-next", s->standardIcon(QStyle::SP_ArrowRight)));
    actLast = NewAction(
            "actLast",
            "Last Page",
            "Last Page",
            QKeySequence(Qt::CTRL | Qt::Key_End),
            &TrwOneRepPreview::actLastExecute);
    actLast->setIcon(ThemeIcon("go-last", s->standardIcon(QStyle::SP_MediaSkipForward)));

    // These key-only actions use their object name as caption, have no hint and appear on no
    // toolbar; CreateViews adds them to the scroll box, not to the frame.
    actDown = NewAction(
            "actDown",
            "actDown",
            {},
            QKeySequence(Qt::Key_Down),
            &TrwOneRepPreview::actDownExecute);
    actUp = NewAction(
            "actUp", "actUp", {}, QKeySequence(Qt::Key_Up), &TrwOneRepPreview::actUpExecute);
    actLeft = NewAction(
            "actLeft",
            "actLeft",
            {},
            QKeySequence(Qt::Key_Left),
            &TrwOneRepPreview::actLeftExecute);
    actRight = NewAction(
            "actRight",
            "actRight",
            {},
            QKeySequence(Qt::Key_Right),
            &TrwOneRepPreview::actRightExecute);
    actHome = NewAction(
            "actHome",
            "actHome",
            {},
            QKeySequence(Qt::Key_Home),
            &TrwOneRepPreview::actHomeExecute);
    actEnd = NewAction(
            "actEnd", "actEnd", {}, QKeySequence(Qt::Key_End), &TrwOneRepPreview::actEndExecute);
    actCtrlLeft = NewAction(
            "actCtrlLeft",
            "actCtrlLeft",
            {},
            QKeySequence(Qt::CTRL | Qt::Key_Left),
            &TrwOneRepPreview::actCtrlLeftExecute);
    actCtrlRight = NewAction(
            "actCtrlRight",
            "actCtrlRight",
            {},
            QKeySequence(Qt::CTRL | Qt::Key_Right),
            &TrwOneRepPreview::actCtrlRightExecute);
    actCtrlUp = NewAction(
            "actCtrlUp",
            "actCtrlUp",
            {},
            QKeySequence(Qt::CTRL | Qt::Key_Up),
            &TrwOneRepPreview::actCtrlUpExecute);
    actCtrlDown = NewAction(
            "actCtrlDown",
            "actCtrlDown",
            {},
            QKeySequence(Qt::CTRL | Qt::Key_Down),
            &TrwOneRepPreview::actCtrlDownExecute);
    actJumpToPage = NewAction(
            "actJumpToPage",
            "actJumpToPage",
            {},
            QKeySequence(Qt::CTRL | Qt::Key_P),
            &TrwOneRepPreview::actJumpToPageExecute);
    m_navigation = {
            actDown,
            actUp,
            actLeft,
            actRight,
            actHome,
            actEnd,
            actCtrlLeft,
            actCtrlRight,
            actCtrlUp,
            actCtrlDown,
            actJumpToPage};
    for (QAction* action : m_navigation) {
        action->setProperty("category", QStringLiteral("Navigation"));
    }

    actZoomIn = NewAction(
            "actZoomIn",
            "Zoom In",
            "Zoom In",
            QKeySequence::ZoomIn,
            &TrwOneRepPreview::actZoomInExecute);
    // setShortcuts replaces the single key NewAction set with two keys, adding Ctrl+= next to the
    // platform's zoom-in key; the shortcut context set earlier stays.
    actZoomIn->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    actZoomOut = NewAction(
            "actZoomOut",
            "Zoom Out",
            "Zoom Out",
            QKeySequence::ZoomOut,
            &TrwOneRepPreview::actZoomOutExecute);
    // Added to the frame so that their keys work wherever the focus is inside it; the navigation
    // actions are left out on purpose.
    addActions(
            {actOpen,
             actSave,
             actSecurity,
             actPrint,
             actPrinterSetup,
             actAsIs,
             actFitToWnd,
             actFitToWidth,
             actSearchText,
             actMarking,
             actFirst,
             actPrev,
             actNext,
             actLast,
             actZoomIn,
             actZoomOut});
}

void TrwOneRepPreview::CreateToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    m_toolBar->setAccessibleName(QStringLiteral("Tool bar"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolBar->addActions({actOpen, actSave, actSecurity});
    m_toolBar->addSeparator();
    m_toolBar->addActions({actPrint, actPrinterSetup});
    m_toolBar->addSeparator();
    m_toolBar->addActions({actAsIs, actFitToWnd, actFitToWidth});
    m_toolBar->addSeparator();
    m_toolBar->addActions({actSearchText, actMarking});
    m_toolBar->addSeparator();
    m_toolBar->addActions({actFirst, actPrev, actNext, actLast});
    // Each tool button is named after its action without the "act" prefix, e.g. actPrint gives
    // btnPrint; this runs before the panels are added, so they keep their own names.
    for (QAction* action : m_toolBar->actions()) {
        if (QWidget* button = m_toolBar->widgetForAction(action); button != nullptr) {
            button->setAccessibleName(action->text());
            button->setObjectName(QStringLiteral("btn") + action->objectName().mid(3));
        }
    }

    // Page panel: "Page" and the current page of the count; a click jumps to a page.
    m_pagePanel = NewPanel(m_toolBar, "PagePanel", 112);
    auto* pageLabel = new QLabel(QStringLiteral("Page"), m_pagePanel);
    m_pageNumber = NewSunkenLabel(m_pagePanel, "PageNumber");
    m_pageNumber->setToolTip(QStringLiteral("Click to jump onto desired Page (Ctrl+P)"));
    m_pageNumber->setAccessibleName(QStringLiteral("Page number"));
    // The filter turns a press on the page number into a jump request.
    m_pageNumber->installEventFilter(this);
    m_pagePanel->setAccessibleName(QStringLiteral("Page"));
    m_pagePanel->layout()->addWidget(pageLabel);
    m_pagePanel->layout()->addWidget(m_pageNumber);
    // Stretch index 1 is m_pageNumber, so the number takes whatever width the "Page" label leaves.
    static_cast<QHBoxLayout*>(m_pagePanel->layout())->setStretch(1, 1);

    // Text position panel: the caret's line and column and the code of its character.
    m_textPosPanel = NewPanel(m_toolBar, "TextPositionPanel", 206);
    m_textPosPanel->setAccessibleName(QStringLiteral("Text position"));
    m_position = NewSunkenLabel(m_textPosPanel, "Position");
    m_position->setAccessibleName(QStringLiteral("Position"));
    m_charCode = NewSunkenLabel(m_textPosPanel, "CharCode");
    m_charCode->setAccessibleName(QStringLiteral("Char #"));
    m_position->installEventFilter(this);
    m_charCode->installEventFilter(this);
    auto* textLayout = static_cast<QHBoxLayout*>(m_textPosPanel->layout());
    textLayout->addWidget(new QLabel(QStringLiteral("Position"), m_textPosPanel));
    // The position field and the character-code field share the spare width in the ratio 3 to 2.
    textLayout->addWidget(m_position, 3);
    textLayout->addWidget(new QLabel(QStringLiteral("Char #"), m_textPosPanel));
    textLayout->addWidget(m_charCode, 2);

    // Report panel: the names of the results of a group.
    m_reportPanel = NewPanel(m_toolBar, "ReportPanel", 284);
    m_reportPanel->setAccessibleName(QStringLiteral("Report"));
    m_reportList = new QComboBox(m_reportPanel);
    m_reportList->setObjectName(QStringLiteral("ReportList"));
    m_reportList->setAccessibleName(QStringLiteral("Report"));
    m_reportList->setMaxVisibleItems(16);
    m_reportList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* reportLayout = static_cast<QHBoxLayout*>(m_reportPanel->layout());
    reportLayout->addWidget(new QLabel(QStringLiteral("Report"), m_reportPanel));
    reportLayout->addWidget(m_reportList, 1);
    // activated fires only on a user's choice, not on setCurrentIndex, so SetResults calls
    // ReportListChange itself.
    connect(m_reportList, &QComboBox::activated, this, [this] {
        Guarded(&TrwOneRepPreview::ReportListChange);
    });

    // The button that shows the buttons a narrow toolbar has no room for.
    if (auto* more = m_toolBar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
        more->setAccessibleName(QStringLiteral("More"));
    }
    // A widget inside a toolbar is shown or hidden through the action addWidget returns, so
    // PanelShown and SetPanelShown use these actions.
    m_pagePanelAction = m_toolBar->addWidget(m_pagePanel);
    m_textPosPanelAction = m_toolBar->addWidget(m_textPosPanel);
    m_reportPanelAction = m_toolBar->addWidget(m_reportPanel);
}

void TrwOneRepPreview::CreateViews()
{
    m_views = new QStackedWidget(this);
    m_views->setObjectName(QStringLiteral("Views"));

    m_scrollBox = new QScrollArea(m_views);
    m_scrollBox->setObjectName(QStringLiteral("ScrollBox"));
    m_scrollBox->setAccessibleName(QStringLiteral("Page view"));
    m_scrollBox->setFrameShape(QFrame::NoFrame);
    // The page area is not resized with the viewport; CenterPage sizes it.
    m_scrollBox->setWidgetResizable(false);
    m_pageHost = new QWidget;
    m_pageHost->setObjectName(QStringLiteral("PageHost"));
    m_pageHost->setAccessibleName(QStringLiteral("Page area"));
    QPalette grey = m_pageHost->palette();
    // The system's grey text colour behind the page.
    grey.setColor(QPalette::Window, palette().color(QPalette::Disabled, QPalette::WindowText));
    m_pageHost->setPalette(grey);
    m_pageHost->setAutoFillBackground(true);
    m_scrollBox->setPalette(grey);
    m_scrollBox->viewport()->setPalette(grey);
    m_scrollBox->viewport()->setAutoFillBackground(true);
    m_scrollBox->setWidget(m_pageHost);
    m_scrollBox->horizontalScrollBar()->setSingleStep(kScrollIncrement);
    m_scrollBox->verticalScrollBar()->setSingleStep(kScrollIncrement);
    // The scroll box is watched for Resize, the viewport for wheel events and presses, and the
    // page area for presses.
    m_scrollBox->installEventFilter(this);
    m_scrollBox->viewport()->installEventFilter(this);
    m_pageHost->installEventFilter(this);
    // The navigation keys move the page view only while it has the focus.
    m_scrollBox->addActions({m_navigation.begin(), m_navigation.end()});

    m_textView = new TrwTextView(m_views);
    connect(m_textView, &TrwTextView::CaretMoved, this, &TrwOneRepPreview::UpdateTextPosition);

    m_browserView = new QWidget(m_views);
    m_browserView->setObjectName(QStringLiteral("BrowserView"));
    m_browserView->setAccessibleName(QStringLiteral("XML view"));
    m_xmlView = new TrwXmlView(m_browserView);
    auto* browserLayout = new QVBoxLayout(m_browserView);
    browserLayout->setContentsMargins(0, 0, 0, 0);
    browserLayout->addWidget(m_xmlView);

    // CurrentView maps these three widgets back to result formats, so each view must be one of
    // them.
    m_views->addWidget(m_scrollBox);
    m_views->addWidget(m_textView);
    m_views->addWidget(m_browserView);
    m_views->setCurrentWidget(m_scrollBox);

    m_findDialog = new TrwFindDialog(this);
    m_findDialog->setObjectName(QStringLiteral("PageFindDialog"));
    // FindNext takes the search text, so it cannot go through Guarded and repeats its handling
    // here.
    connect(m_findDialog, &TrwFindDialog::FindNext, this, [this](const QString& text) {
        try {
            FindNext(text);
        } catch (const EAbort&) {
        } catch (const std::exception& e) {
            ShowError(e);
        }
    });
    connect(m_findDialog, &TrwFindDialog::Shown, this, &TrwOneRepPreview::FindDialogShown);
    connect(m_findDialog, &TrwFindDialog::Closed, this, &TrwOneRepPreview::FindDialogClosed);
}

void TrwOneRepPreview::ReadSettings()
{
    // The stored mode is "1" for Fit To Window, "2" for Fit To Width, and anything else, empty
    // included, for As Is; only the first character counts.
    const std::string fit = ReadRegistryString(kSettingsSection, "PreviewPageFit", "0");
    const char mode = fit.empty() ? '0' : fit[0];
    (mode == '1' ? actFitToWnd : mode == '2' ? actFitToWidth : actAsIs)->setChecked(true);
    // The window never waits for the print server.
    StartPrinterLookup();
    // Only the exact value "1" turns printing PCL as graphics on.
    GlobalJobInfo().PrintPCLAsGraphics =
            ReadRegistryString(kSettingsSection, "PrintPCLAsGraphics", "0") == "1";
}

// --- Panels and toolbar -------------------------------------------------------------------------

bool TrwOneRepPreview::PanelShown(QWidget* panel) const
{
    // Visibility comes from the toolbar action wrapping the panel, not from the panel widget.
    if (panel == m_pagePanel) {
        return m_pagePanelAction->isVisible();
    }
    if (panel == m_textPosPanel) {
        return m_textPosPanelAction->isVisible();
    }
    if (panel == m_reportPanel) {
        return m_reportPanelAction->isVisible();
    }
    return false;
}

void TrwOneRepPreview::SetPanelShown(QWidget* panel, bool shown)
{
    // Any panel other than the page and text-position panels falls through to the report panel.
    QAction* action = panel == m_pagePanel      ? m_pagePanelAction
                      : panel == m_textPosPanel ? m_textPosPanelAction
                                                : m_reportPanelAction;
    action->setVisible(shown);
}

void TrwOneRepPreview::ShowPagePanel(bool pagePanel)
{
    // The page and text position panels never show together; both sit right of Last Page.
    SetPanelShown(m_textPosPanel, !pagePanel);
    SetPanelShown(m_pagePanel, pagePanel);
}

void TrwOneRepPreview::UpdateReportPanel()
{
    // A single result needs no choice, so the report panel appears only with two or more entries.
    SetPanelShown(m_reportPanel, m_reportList->count() >= 2);
}

void TrwOneRepPreview::FitToolbar()
{
    // The toolbar ends at the right edge of its last visible panel.
    m_toolBar->setMaximumWidth(QWIDGETSIZE_MAX);
    m_toolBar->updateGeometry();
    if (m_toolBar->layout() != nullptr) {
        m_toolBar->layout()->invalidate();
        m_toolBar->layout()->activate();
    }
    m_toolBar->setMaximumWidth(m_toolBar->sizeHint().width());
}

void TrwOneRepPreview::UpdatePageNumber()
{
    // PageNum 0 means no page is loaded yet; ShowArchive sets it before loading the first page.
    if (m_page == nullptr || m_page->PageNum <= 0) {
        m_pageNumber->clear();
        return;
    }
    // For example, "3 of 12".
    m_pageNumber->setText(QStringLiteral("%1 of %2").arg(m_page->PageNum).arg(m_page->PageCount()));
}

void TrwOneRepPreview::UpdateTextPosition(int line, int column, int charCode)
{
    m_position->setText(QStringLiteral("%1 : %2").arg(line).arg(column));
    // A negative code leaves the character field empty.
    m_charCode->setText(charCode < 0 ? QString() : QString::number(charCode));
}

bool TrwOneRepPreview::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // A press on any of these labels opens the jump dialog when jumping is enabled; the press
        // is consumed either way.
        if (watched == m_pageNumber || watched == m_position || watched == m_charCode) {
            if (actJumpToPage->isEnabled()) {
                actJumpToPage->trigger();
            }
            return true;
        }
        // A click on the grey area gives the page the focus, so its keys work.
        if ((watched == m_pageHost || watched == m_scrollBox->viewport()) && m_page != nullptr) {
            m_page->setFocus(Qt::MouseFocusReason);
        }
        break;
    case QEvent::Resize:
        // Only a loaded page is refitted. As Is keeps its scale and only recentres; the other
        // modes depend on the box size, so their scale is recomputed.
        if (watched == m_scrollBox && m_page != nullptr && m_page->PageNum > 0) {
            if (actAsIs->isChecked()) {
                CenterPage();
            } else {
                ApplyZoom();
            }
        }
        break;
    case QEvent::Wheel:
        if (watched == m_scrollBox->viewport()) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            // Ctrl+wheel zooms; the event is consumed even when zooming is disabled, so the view
            // does not scroll instead.
            if ((wheel->modifiers() & Qt::ControlModifier) != 0) {
                if (actZoomIn->isEnabled() && wheel->angleDelta().y() != 0) {
                    if (wheel->angleDelta().y() > 0) {
                        ZoomIn();
                    } else {
                        ZoomOut();
                    }
                }
                return true;
            }
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// --- Showing results ----------------------------------------------------------------------------

TrwReportResultFormatType TrwOneRepPreview::CurrentView() const
{
    QWidget* current = m_views->currentWidget();
    if (current == m_scrollBox) {
        return rwRRTRWA;
    }
    if (current == m_textView) {
        return rwRRTASCII;
    }
    if (current == m_browserView) {
        return rwRRTXML;
    }
    return rwRRTUnknown;
}

void TrwOneRepPreview::SetResults(const TdaVivezevInfoRec& info)
{
    // Once results have been handed in, Open stays disabled, because SetActionsEnabled enables it
    // only through OpenAllowed.
    OpenAllowed = false;
    m_reportList->clear();
    m_results = info;
    for (size_t i = 0; i < m_results.Items.size(); ++i) {
        const TrwRWAInfoRec& entry = m_results.Items[i];
        // Entries without data are still listed, marked as empty, and nothing is shown when they
        // are chosen.
        QString name = QString::fromStdString(AnsiToUtf8(entry.Name));
        if (!entry.Data) {
            name += QStringLiteral("     (EMPTY)");
        }
        // Each item carries its index into m_results.Items, which ReportListChange reads back.
        m_reportList->addItem(name, QVariant::fromValue(static_cast<qulonglong>(i)));
    }
    UpdateReportPanel();
    FitToolbar();
    // The first entry is selected, or none with an empty list; setCurrentIndex does not emit
    // activated, so ReportListChange is called directly.
    m_reportList->setCurrentIndex(m_reportList->count() > 0 ? 0 : -1);
    ReportListChange();
}

void TrwOneRepPreview::ReportListChange()
{
    // The shown result is closed first, with an offer to save, even when the new choice turns out
    // to be empty or invalid.
    ClosePreview();
    const int index = m_reportList->currentIndex();
    if (index < 0) {
        return;
    }
    const auto entryIndex = m_reportList->itemData(index).toULongLong();
    if (entryIndex >= m_results.Items.size() || !m_results.Items[entryIndex].Data) {
        return;
    }
    const TrwRWAInfoRec& entry = m_results.Items[entryIndex];
    // The restriction has to be set before ShowDualStream, because the SetActionsEnabled call
    // inside ShowArchive reads m_restricted.
    SetRestricted(entry.SecuredMode);
    ApplyPrintJob(&entry.PrintJobInfo);
    ShowDualStream(*entry.Data);
}

void TrwOneRepPreview::SetRestricted(bool restricted)
{
    m_restricted = restricted;
    for (QAction* action : {actPrint, actPrinterSetup, actSecurity, actSave}) {
        action->setEnabled(!restricted);
    }
}

void TrwOneRepPreview::ShowDualStream(ICvDualStream& holder)
{
    // The holder is kept while its stream is shown, and CloseResult clears it.
    m_shownHolder = TComPtr<ICvDualStream>(&holder);
    ShowStream(holder.GetStream());
}

void TrwOneRepPreview::ShowStream(TStream& s)
{
    // A fresh stream starts with no security change pending.
    m_securityChanged = false;
    CloseDialogs();
    try {
        // The RWA check comes first, then XML; anything else is shown as text.
        if (LooksLikeRwa(s)) {
            ShowArchive(s);
        } else if (LooksLikeXml(s)) {
            ShowXml(s);
        } else {
            ShowText(s);
        }
    } catch (...) {
        // Nothing half-shown stays behind: the window remains usable for the next result.
        delete m_page;
        m_page = nullptr;
        m_stream = nullptr;
        m_textView->Clear();
        m_views->setCurrentWidget(m_scrollBox);
        ShowPagePanel(true);
        UpdatePageNumber();
        FitToolbar();
        SetActionsEnabled(false);
        throw;
    }
}

void TrwOneRepPreview::ShowArchive(TStream& s)
{
    m_views->setCurrentWidget(m_scrollBox);
    m_pageNumber->clear();
    ShowPagePanel(true);
    UpdateReportPanel();
    FitToolbar();

    RegisterResultModelClasses();
    // A new page is built for each archive; on the ReportListChange path the previous page was
    // deleted by ClosePreview.
    m_page = new TdaVivezevPage(this, m_pageHost);
    m_page->SetMarkingMode(actMarking->isChecked());
    // The page starts with zero size at the top margin until CenterPage sizes it.
    m_page->setGeometry(0, kPageTop, 0, 0);
    m_page->show();
    m_stream = &s;
    m_page->ReadHeader(s);
    // Follows ReadHeader, so the marks just read count as saved and MarksDiffer, read by
    // DocumentModified, reports only later changes.
    m_page->MarksSaved();
    // When a security level is set, the entry's restriction is lifted and the SetActionsEnabled
    // call below decides by that level instead.
    if (m_security.Level != TrwRWASecurityRec::kUnsecured) {
        SetRestricted(false);
    }
    // With PageNum 0, actNextExecute loads page 1 whenever the archive has pages.
    m_page->PageNum = 0;
    // The page count is kept as the page range offered by the printer dialog.
    m_printPageCount = m_page->PageCount();
    SetActionsEnabled(m_page->PageCount() > 0);
    actNextExecute();
    UpdatePageNumber();
}

void TrwOneRepPreview::ShowText(TStream& s)
{
    m_stream = &s;
    s.SetPosition(0);
    ShowPagePanel(false);
    FitToolbar();
    m_views->setCurrentWidget(m_textView);
    // An empty stream leaves every action disabled.
    SetActionsEnabled(s.GetSize() > 0);
    {
        TBusyScope busy("Loading text...", 0);
        m_textView->LoadFromStream(s);
    }
    // This has to follow SetActionsEnabled, which would otherwise re-enable zoom, page and print
    // actions that mean nothing for text.
    DisablePageActions();
    SaveFileName = QString::fromStdString(AnsiToUtf8(GlobalJobInfo().PrintJobName));
}

void TrwOneRepPreview::ShowXml(TStream& s)
{
    m_stream = &s;
    s.SetPosition(0);
    // XML shows neither the page panel nor the text position panel.
    SetPanelShown(m_pagePanel, false);
    SetPanelShown(m_textPosPanel, false);
    FitToolbar();
    m_views->setCurrentWidget(m_browserView);
    SetActionsEnabled(s.GetSize() > 0);

    // The folder is made here when construction could not make it; if that throws, ShowStream
    // cleans up and the error is reported.
    if (PreviewTempFolder().empty()) {
        m_ownsTempFolder = CreatePreviewTempFolder();
    }
    m_xmlFile = PreviewTempFolder() + "Result.xml";
    ::unlink(m_xmlFile.c_str());
    {
        TCvUniqueFileStream file(m_xmlFile, false, false);
        file.CopyFrom(s, 0);
    }
    // The stream is rewound after the copy, leaving it at its start.
    s.SetPosition(0);
    m_xmlView->Navigate(QString::fromStdString(m_xmlFile));

    actSecurity->setEnabled(false);
    DisablePageActions();
    SaveFileName = QString::fromStdString(AnsiToUtf8(GlobalJobInfo().PrintJobName));
}

// actJumpToPage keeps the state SetActionsEnabled gave it.
void TrwOneRepPreview::DisablePageActions()
{
    for (QAction* action : m_navigation) {
        if (action != actJumpToPage) {
            action->setEnabled(false);
        }
    }
    for (QAction* action :
         {actPrint,
          actPrinterSetup,
          actFirst,
          actLast,
          actNext,
          actPrev,
          actAsIs,
          actFitToWnd,
          actFitToWidth,
          actMarking,
          actZoomIn,
          actZoomOut}) {
        action->setEnabled(false);
    }
    // Unchecked as well, so no marking mode survives into text or XML.
    actMarking->setChecked(false);
}

void TrwOneRepPreview::SetActionsEnabled(bool enabled)
{
    m_actionsEnabled = enabled;
    bool printAllowed = false;
    // With a security level and something shown, preview-only locks printing, saving, marking and
    // security and puts the text view in secure mode, while full access unlocks them. Any other
    // level leaves those five actions as they are. Without a level, print, setup, save and
    // security follow enabled && !m_restricted, and marking follows enabled alone.
    if (m_security.Level != TrwRWASecurityRec::kUnsecured && enabled) {
        if (m_security.Level == TrwRWASecurityRec::kPreviewOnly) {
            for (QAction* action : {actPrint, actPrinterSetup, actSave, actMarking, actSecurity}) {
                action->setEnabled(false);
            }
            m_textView->SetSecureMode(true);
        } else if (m_security.Level == TrwRWASecurityRec::kFullAccess) {
            for (QAction* action : {actPrint, actPrinterSetup, actSave, actMarking, actSecurity}) {
                action->setEnabled(true);
            }
            printAllowed = true;
            m_textView->SetSecureMode(false);
        }
    } else {
        printAllowed = enabled && !m_restricted;
        for (QAction* action : {actPrint, actPrinterSetup, actSave, actSecurity}) {
            action->setEnabled(printAllowed);
        }
        actMarking->setEnabled(enabled);
        m_textView->SetSecureMode(!(enabled && !m_restricted));
    }
    // Open depends on OpenAllowed alone, whatever is shown.
    actOpen->setEnabled(OpenAllowed);
    for (QAction* action :
         {actFirst,
          actLast,
          actNext,
          actPrev,
          actAsIs,
          actFitToWnd,
          actFitToWidth,
          actZoomIn,
          actZoomOut}) {
        action->setEnabled(enabled);
    }
    // A disabled Marking action also turns marking mode off on the page, so no mark can be drawn.
    if (!actMarking->isEnabled()) {
        actMarking->setChecked(false);
        if (m_page != nullptr) {
            m_page->SetMarkingMode(false);
        }
    }
    // Navigation keys work only in the page view.
    const bool navigation = enabled && CurrentView() == rwRRTRWA;
    for (QAction* action : m_navigation) {
        action->setEnabled(navigation);
    }
    m_printAllowed = printAllowed;
    // While the printer lookup has not finished this is null and setup keeps its state; a
    // placeholder printer disables setup even when printing is allowed.
    if (const TrwPrinter* printer = GlobalPrinterIfReady();
        printer != nullptr && printer->IsPlaceholder()) {
        actPrinterSetup->setEnabled(false);
    }
    // Search works in the page and text views but never in the XML view.
    actSearchText->setEnabled(enabled && CurrentView() != rwRRTXML);
}

void TrwOneRepPreview::FreeFileStream()
{
    // m_stream is cleared only when it points at the file stream being freed, so it never dangles.
    if (m_fileStream && m_stream == m_fileStream.get()) {
        m_stream = nullptr;
    }
    m_fileStream.reset();
}

namespace {

bool SameSecurity(const TrwRWASecurityRec& a, const TrwRWASecurityRec& b)
{
    // Two records are the same when level, compression and both passwords match.
    return a.Level == b.Level && a.Compressed == b.Compressed
           && a.PreviewPassword == b.PreviewPassword && a.FullPassword == b.FullPassword;
}

} // namespace

bool TrwOneRepPreview::DocumentModified() const
{
    // Only a result read from a named file can count as modified.
    if (!m_fileStream || m_fileName.empty()) {
        return false;
    }
    // A security change counts only if the settings really differ from the saved ones; changing
    // them and then changing them back counts as unmodified.
    return (m_securityChanged && !SameSecurity(m_security, m_savedSecurity))
           || (m_page != nullptr && m_page->MarksDiffer());
}

void TrwOneRepPreview::AskToSaveChanges()
{
    // The question is asked only for a modified result, and saving happens only on Yes.
    if (!DocumentModified()
        || ShowMessageDlg(
                   QStringLiteral("Do you want to save changes?"),
                   TMessageKind::mkConfirmation,
                   TMessageButtons::mbYesNo)
                   != TModalResult::mrYes) {
        return;
    }
    // A failed save is reported, and the close that follows still goes ahead.
    try {
        SaveToFile(m_fileName);
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TrwOneRepPreview::ClosePreview()
{
    AskToSaveChanges();
    CloseResult();
}

void TrwOneRepPreview::CloseResult()
{
    // The file stream goes first, which also clears m_stream when it pointed at that stream.
    FreeFileStream();
    if (m_page != nullptr) {
        delete m_page;
        m_page = nullptr;
    }
    m_stream = nullptr;
    m_shownHolder = TComPtr<ICvDualStream>();
    m_pageNumber->clear();
    ShowPagePanel(true);
    UpdateReportPanel();
    FitToolbar();
    m_views->setCurrentWidget(m_scrollBox);
    m_textView->Clear();
    if (!m_xmlView->LocationURL().isEmpty()) {
        m_xmlView->Navigate(QStringLiteral("about:blank"));
    }
    // Nothing is shown any more, whatever was: no action may work on the closed result.
    SetActionsEnabled(false);
    m_security = TrwRWASecurityRec{};
    m_savedSecurity = TrwRWASecurityRec{};
    m_securityChanged = false;
    // The zoom mode is stored as "1", "2" or "0", the values ReadSettings expects; a custom step
    // zoom is stored as "0".
    WriteRegistryString(
            kSettingsSection,
            "PreviewPageFit",
            actFitToWnd->isChecked()     ? "1"
            : actFitToWidth->isChecked() ? "2"
                                         : "0");
    // The temporary XML copy is removed and forgotten, so the next close does not unlink it again.
    if (!m_xmlFile.empty()) {
        ::unlink(m_xmlFile.c_str());
        m_xmlFile.clear();
    }
}

void TrwOneRepPreview::CloseDialogs()
{
    m_textView->CloseFind();
    // The find dialog is hidden, not destroyed, so it can be shown again.
    if (m_findDialog != nullptr && m_findDialog->isVisible()) {
        m_findDialog->hide();
    }
}

// --- Pages, zoom and scrolling ------------------------------------------------------------------

void TrwOneRepPreview::GoToPage(int32_t n)
{
    if (m_page == nullptr || m_stream == nullptr) {
        return;
    }
    // Pages may differ in resolution; when it changes, the zoom is reapplied so the page keeps its
    // apparent size.
    const int32_t ppi = m_page->PagePixelsPerInch();
    m_page->LoadPage(n, *m_stream);
    if (m_page->PagePixelsPerInch() != ppi) {
        ApplyZoom();
    }
    RefreshPage();
    m_toolBar->update();
}

void TrwOneRepPreview::RefreshPage()
{
    // A newly loaded page is shown from its top-left corner.
    ScrollTo(Qt::Horizontal, 0);
    ScrollTo(Qt::Vertical, 0);
    if (m_page != nullptr) {
        m_page->InvalidatePage();
        m_page->RepaintNow();
    }
    UpdatePageNumber();
}

int TrwOneRepPreview::ScrollBarExtent() const
{
    return m_scrollBox->style()->pixelMetric(
            QStyle::PM_ScrollBarExtent, nullptr, m_scrollBox->verticalScrollBar());
}

void TrwOneRepPreview::SetScrollBars(bool horizontal, bool vertical)
{
    // The flags are remembered because ScrollBy and the Home, End and Ctrl keys check them instead
    // of the policies.
    m_hbarShown = horizontal;
    m_vbarShown = vertical;
    m_scrollBox->setHorizontalScrollBarPolicy(
            horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_scrollBox->setVerticalScrollBarPolicy(
            vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TrwOneRepPreview::CenterPage()
{
    if (m_page == nullptr) {
        return;
    }
    // Scrolling back first puts the page area at a known origin before it is resized.
    ScrollTo(Qt::Horizontal, 0);
    ScrollTo(Qt::Vertical, 0);
    const double s = m_page->ScaleX();
    const int w = Round(m_page->Width() * s);
    const int h = Round(m_page->Height() * s);
    const int boxW = m_scrollBox->width();
    const int boxH = m_scrollBox->height();
    const int bar = ScrollBarExtent();
    // The scroll bars follow from the page's extent, so the client size is known before the
    // page is placed.
    bool vertical = m_autoScroll && kPageTop + h > boxH;
    int clientW = boxW - (vertical ? bar : 0);
    bool horizontal = m_autoScroll && w > clientW;
    // One bar can bring on the other. Example: box 800x600, bar 16, page 810x585: the vertical
    // test 595 > 600 fails, 810 > 800 adds a horizontal bar, 595 > 584 then adds the vertical bar,
    // and clientW drops to 784.
    if (horizontal && !vertical && kPageTop + h > boxH - bar) {
        vertical = true;
        clientW -= bar;
    }
    const int clientH = boxH - (horizontal ? bar : 0);
    // The page is centred horizontally, or at the left edge when it is wider than the client area.
    const int x = std::max(0, (clientW - w) / 2);
    SetScrollBars(horizontal, vertical);
    // The page area is at least the client size, so the grey fills the whole view.
    m_pageHost->resize(std::max(clientW, x + w), std::max(clientH, kPageTop + h));
    m_page->setGeometry(x, kPageTop, std::max(w, 0), std::max(h, 0));
    ScrollTo(Qt::Horizontal, 0);
    ScrollTo(Qt::Vertical, 0);
}

void TrwOneRepPreview::ApplyScale(double s)
{
    // A scale that is zero, negative, NaN or infinite, e.g. a fit into a box narrower than
    // kFitMargin, falls back to kMinZoom.
    if (!(s > 0) || !std::isfinite(s)) {
        s = kMinZoom;
    }
    m_page->SetScale(s, s);
    CenterPage();
    m_page->InvalidatePage();
}

void TrwOneRepPreview::ApplyZoom()
{
    if (actAsIs->isChecked()) {
        actAsIsExecute();
    } else if (actFitToWidth->isChecked()) {
        actFitToWidthExecute();
    } else if (actFitToWnd->isChecked()) {
        actFitToWndExecute();
    } else if (m_page != nullptr) {
        m_autoScroll = true;
        // A custom zoom is a factor against 96 pixels per inch; a factor of 1.5 on a 192 ppi page
        // gives scale 0.75. The max guards against a zero resolution.
        ApplyScale(m_customZoom * 96.0 / std::max(m_page->PagePixelsPerInch(), 1));
    }
}

void TrwOneRepPreview::SetZoomMode(QAction* mode)
{
    if (mode != nullptr) {
        mode->setChecked(true);
    } else if (QAction* checked = m_zoomGroup->checkedAction()) {
        checked->setChecked(false);
    }
}

void TrwOneRepPreview::actAsIsExecute()
{
    SetZoomMode(actAsIs);
    if (m_page == nullptr) {
        return;
    }
    m_autoScroll = true;
    // As Is maps the page's resolution to 96 per inch; a 300 ppi page gets scale 0.32.
    ApplyScale(96.0 / std::max(m_page->PagePixelsPerInch(), 1));
}

void TrwOneRepPreview::actFitToWndExecute()
{
    SetZoomMode(actFitToWnd);
    if (m_page == nullptr || m_page->Width() <= 0 || m_page->Height() <= 0) {
        return;
    }
    m_autoScroll = false;
    // Fit To Window shows no scroll bars and takes the smaller ratio; a box 820x620 and a page
    // 1600x2000 give min(0.5, 0.3) = 0.3.
    const double s = std::min(
            double(m_scrollBox->width() - kFitMargin) / m_page->Width(),
            double(m_scrollBox->height() - kFitMargin) / m_page->Height());
    ApplyScale(s);
}

void TrwOneRepPreview::actFitToWidthExecute()
{
    SetZoomMode(actFitToWidth);
    if (m_page == nullptr || m_page->Width() <= 0) {
        return;
    }
    m_autoScroll = true;
    ApplyScale(double(m_scrollBox->width() - kFitMargin) / m_page->Width());
    // When the first fit leaves a vertical bar, the fit is redone with the bar's width taken off.
    if (m_vbarShown) {
        ApplyScale(double(m_scrollBox->width() - kFitMargin - ScrollBarExtent()) / m_page->Width());
    }
}

const std::vector<double>& TrwOneRepPreview::ZoomSteps()
{
    // The fixed stops in ascending order; 1.0 is taken as As Is by StepZoom.
    static const std::vector<double> steps{
            0.1, 0.25, 0.33, 0.5, 0.67, 0.75, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0};
    return steps;
}

double TrwOneRepPreview::ZoomFactor() const
{
    if (m_page == nullptr) {
        return m_customZoom;
    }
    // ZoomFactor reverses the conversion to a scale: scale 0.32 at 300 ppi gives factor 1.0.
    return m_page->ScaleX() * std::max(m_page->PagePixelsPerInch(), 1) / 96.0;
}

void TrwOneRepPreview::ZoomIn()
{
    StepZoom(true);
}

void TrwOneRepPreview::ZoomOut()
{
    StepZoom(false);
}

void TrwOneRepPreview::StepZoom(bool in)
{
    if (m_page == nullptr || m_page->Width() <= 0 || m_page->Height() <= 0) {
        return;
    }
    const double ppi = std::max(m_page->PagePixelsPerInch(), 1);
    const double current = ZoomFactor();
    // The fit modes are stops on the way, so stepping passes through them.
    const double fitWindow = std::min(
                                     double(m_scrollBox->width() - kFitMargin) / m_page->Width(),
                                     double(m_scrollBox->height() - kFitMargin) / m_page->Height())
                             * ppi / 96.0;
    double fitWidth = double(m_scrollBox->width() - kFitMargin) / m_page->Width();
    // When the page fitted to width would be taller than the box, a vertical bar will appear, so
    // its width is taken off first, as actFitToWidthExecute does.
    if (kPageTop + Round(m_page->Height() * fitWidth) > m_scrollBox->height()) {
        fitWidth = double(m_scrollBox->width() - kFitMargin - ScrollBarExtent()) / m_page->Width();
    }
    fitWidth *= ppi / 96.0;
    std::vector<double> stops = ZoomSteps();
    stops.push_back(fitWindow);
    stops.push_back(fitWidth);
    std::sort(stops.begin(), stops.end());
    double next = current;
    if (in) {
        for (double stop : stops) {
            // The 0.1% tolerance skips a stop equal to the current factor up to rounding; from
            // 1.0, zooming in takes 1.1 unless a fit stop lies in between.
            if (stop > current * 1.001 && stop <= kMaxZoom) {
                next = stop;
                break;
            }
        }
    } else {
        for (auto it = stops.rbegin(); it != stops.rend(); ++it) {
            if (*it < current * 0.999 && *it >= kMinZoom) {
                next = *it;
                break;
            }
        }
    }
    // At either end of the stops nothing changes.
    if (next == current) {
        return;
    }
    // Exact comparison works because next was copied from these very values.
    if (next == fitWindow) {
        actFitToWndExecute();
    } else if (next == fitWidth) {
        actFitToWidthExecute();
    } else if (next == 1.0) {
        actAsIsExecute();
    } else {
        // A custom zoom unchecks every mode and remembers its factor, so ApplyZoom can apply it
        // again after a resize or a resolution change.
        SetZoomMode(nullptr);
        m_customZoom = next;
        m_autoScroll = true;
        ApplyScale(next * 96.0 / ppi);
    }
}

void TrwOneRepPreview::actZoomInExecute()
{
    ZoomIn();
}

void TrwOneRepPreview::actZoomOutExecute()
{
    ZoomOut();
}

void TrwOneRepPreview::ScrollTo(Qt::Orientation orientation, int position)
{
    QScrollBar* bar = orientation == Qt::Horizontal ? m_scrollBox->horizontalScrollBar()
                                                    : m_scrollBox->verticalScrollBar();
    bar->setValue(position);
}

void TrwOneRepPreview::ScrollBy(Qt::Orientation orientation, int delta)
{
    // Without a shown bar the key does nothing.
    const bool shown = orientation == Qt::Horizontal ? m_hbarShown : m_vbarShown;
    if (!shown) {
        return;
    }
    QScrollBar* bar = orientation == Qt::Horizontal ? m_scrollBox->horizontalScrollBar()
                                                    : m_scrollBox->verticalScrollBar();
    bar->setValue(bar->value() + delta);
}

void TrwOneRepPreview::actMarkingExecute()
{
    if (m_page != nullptr) {
        m_page->SetMarkingMode(actMarking->isChecked());
    }
}

void TrwOneRepPreview::actFirstExecute()
{
    // Page 1 is loaded only when it is not already shown.
    if (m_page != nullptr && m_page->PageNum != 1 && m_page->PageCount() > 0) {
        GoToPage(1);
    }
}

void TrwOneRepPreview::actPrevExecute()
{
    if (m_page != nullptr && m_page->PageNum > 1) {
        GoToPage(m_page->PageNum - 1);
    }
}

void TrwOneRepPreview::actNextExecute()
{
    // With PageNum 0 this loads page 1, which is how ShowArchive shows the first page.
    if (m_page != nullptr && m_page->PageNum < m_page->PageCount()) {
        GoToPage(m_page->PageNum + 1);
    }
}

void TrwOneRepPreview::actLastExecute()
{
    if (m_page != nullptr && m_page->PageNum != m_page->PageCount() && m_page->PageCount() > 0) {
        GoToPage(m_page->PageCount());
    }
}

void TrwOneRepPreview::actDownExecute()
{
    ScrollBy(Qt::Vertical, kScrollIncrement);
}

void TrwOneRepPreview::actUpExecute()
{
    ScrollBy(Qt::Vertical, -kScrollIncrement);
}

void TrwOneRepPreview::actLeftExecute()
{
    ScrollBy(Qt::Horizontal, -kScrollIncrement);
}

void TrwOneRepPreview::actRightExecute()
{
    ScrollBy(Qt::Horizontal, kScrollIncrement);
}

void TrwOneRepPreview::actHomeExecute()
{
    if (m_vbarShown) {
        ScrollTo(Qt::Vertical, 0);
    }
}

void TrwOneRepPreview::actEndExecute()
{
    if (m_vbarShown) {
        ScrollTo(Qt::Vertical, m_scrollBox->verticalScrollBar()->maximum());
    }
}

void TrwOneRepPreview::actCtrlLeftExecute()
{
    if (m_hbarShown) {
        ScrollTo(Qt::Horizontal, 0);
    }
}

void TrwOneRepPreview::actCtrlRightExecute()
{
    if (m_hbarShown) {
        ScrollTo(Qt::Horizontal, m_scrollBox->horizontalScrollBar()->maximum());
    }
}

// Ctrl+Up does the same as Home; Ctrl+Down below does the same as End.
void TrwOneRepPreview::actCtrlUpExecute()
{
    actHomeExecute();
}

void TrwOneRepPreview::actCtrlDownExecute()
{
    actEndExecute();
}

void TrwOneRepPreview::actJumpToPageExecute()
{
    // There is nothing to jump to with fewer than two pages.
    if (m_page == nullptr || m_page->PageCount() <= 1) {
        return;
    }
    // The dialog starts at the current page, or at 1 before any page is shown, and accepts 1 to
    // PageCount; the page changes only when it is accepted.
    int n = std::max(m_page->PageNum, 1);
    if (InputInteger(
                QStringLiteral("Jump onto page"),
                QStringLiteral("Page number"),
                n,
                1,
                m_page->PageCount())) {
        GoToPage(n);
    }
}

// --- Printing -----------------------------------------------------------------------------------

void TrwOneRepPreview::AfterPrint() {}

std::string TrwOneRepPreview::PrintJobName() const
{
    // The chosen report's name is the job name; without one, the file name without its last
    // extension is used, e.g. "sales.q1.rwa" gives "sales.q1".
    if (!m_reportList->currentText().isEmpty()) {
        return Utf8ToAnsi(m_reportList->currentText().toStdString());
    }
    return Utf8ToAnsi(QFileInfo(QFile::decodeName(QByteArray::fromStdString(m_fileName)))
                              .completeBaseName()
                              .toStdString());
}

void TrwOneRepPreview::actPrintExecute()
{
    if (m_page == nullptr || m_stream == nullptr) {
        return;
    }
    TStream& stream = *m_stream;
    // The stream position is restored after printing, whether it succeeds or throws, so the page
    // view keeps reading from where it was.
    const int64_t position = stream.GetPosition();
    GlobalPrinter().JobInfo().PrintJobName = PrintJobName();
    TrwPrintProgress progress;
    // The progress callbacks drive the busy indicator from start to end of the job.
    progress.Started = [](int32_t count) {
        BeginBusy("Printing...", count);
    };
    progress.Printed = [](int32_t page, int32_t done, int32_t count) {
        StepBusy(
                "Printed page " + std::to_string(page) + " (" + std::to_string(done) + " of "
                        + std::to_string(count) + ")",
                done);
    };
    progress.Finished = [] {
        EndBusy();
    };
    try {
        // The page header's marks are passed along with the stream.
        PrintResult(stream, &m_page->Header().Marks, nullptr, progress);
    } catch (...) {
        stream.SetPosition(position);
        throw;
    }
    stream.SetPosition(position);
    AfterPrint();
}

void TrwOneRepPreview::actPrinterSetupExecute()
{
    CloseDialogs();
    QPrintDialog& dialog = m_printDialog->Prepare();
    // The page range is limited to the result's pages when their number is known.
    if (m_printPageCount > 0) {
        dialog.setMinMax(1, m_printPageCount);
    }
    // A cancelled dialog is reported to the print dialog object, and nothing is printed.
    if (ExecModal(dialog) != QDialog::Accepted) {
        m_printDialog->Cancelled();
        return;
    }
    m_printDialog->Apply();
    // The page is prepared for the new printer and its zoom reapplied before it is repainted.
    if (m_page != nullptr) {
        m_page->PrepareForPrinter();
        ApplyZoom();
        m_page->InvalidatePage();
        m_page->RepaintNow();
    }
    // Accepting the setup dialog prints at once.
    actPrintExecute();
}

} // namespace dav

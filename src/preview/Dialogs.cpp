/*
 * Keeps process-wide state for the preview's dialogs: a count of nested event loops, a handler run
 * once that count is back at zero, an optional modal handler that replaces QDialog::exec, and a
 * fallback dialog parent. Each dialog helper here builds its Qt dialog on DialogParent() and runs
 * it through ExecModal, which counts the loop and lets an installed handler answer instead.
 * TBusyCursorIndicator holds one TNestedLoopScope from Begin to End, so long work counts as a
 * nested loop just like a modal dialog.
 */
#include "preview/Dialogs.h"

#include "QvClasses/CodePage.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

namespace dav {

namespace {

TModalHandler& ModalHandler()
{
    static TModalHandler handler;
    return handler;
}

// A QPointer reads as null once its widget is destroyed, so a deleted window is never handed out
// as a parent.
QPointer<QWidget>& DefaultParent()
{
    static QPointer<QWidget> parent;
    return parent;
}

int g_nestedLoops = 0;
// Read when a progress dialog is made, so a new delay applies only to dialogs created afterwards.
int g_progressDelay = 400;

std::function<void()>& LoopsEndedHandler()
{
    static std::function<void()> handler;
    return handler;
}

QString LineBreaks(QString text)
{
    // "\r\n" is replaced first so that the pair becomes one line break, not two.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

int NestedLoopDepth()
{
    return g_nestedLoops;
}

void SetNestedLoopsEndedHandler(std::function<void()> handler)
{
    LoopsEndedHandler() = std::move(handler);
}

TNestedLoopScope::TNestedLoopScope()
{
    ++g_nestedLoops;
}

TNestedLoopScope::~TNestedLoopScope()
{
    // Only the scope that brings the count back to zero posts the handler.
    if (--g_nestedLoops > 0 || !LoopsEndedHandler() || QCoreApplication::instance() == nullptr) {
        return;
    }
    // Posted: the handler that ran the loop is still below on the stack and goes on with what
    // it holds; the event loop comes back only once it has returned (or opens another loop,
    // which then ends in its turn).
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        // Checked again when the timer fires: a loop opened since then has raised the count, and
        // its own end posts another call. The handler is copied because it may replace itself
        // while it runs.
        if (g_nestedLoops == 0 && LoopsEndedHandler()) {
            const std::function<void()> handler = LoopsEndedHandler();
            handler();
        }
    });
}

int ExecModal(QDialog& dialog)
{
    const TNestedLoopScope loop;
    if (ModalHandler()) {
        // A copy: the handler may install the next one.
        const TModalHandler handler = ModalHandler();
        return handler(dialog);
    }
    return dialog.exec();
}

void SetModalHandler(TModalHandler handler)
{
    ModalHandler() = std::move(handler);
}

QWidget* DialogParent()
{
    // An open modal dialog comes first, so a new dialog stacks over it rather than over the window
    // beneath.
    if (QWidget* active = QApplication::activeModalWidget()) {
        return active;
    }
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    return DefaultParent().data();
}

void SetDefaultDialogParent(QWidget* parent)
{
    DefaultParent() = parent;
}

TModalResult ShowMessageDlg(const QString& message, TMessageKind kind, TMessageButtons buttons)
{
    QMessageBox box(DialogParent());
    switch (kind) {
    case TMessageKind::mkError:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(QStringLiteral("Error"));
        break;
    case TMessageKind::mkInformation:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QStringLiteral("Information"));
        break;
    case TMessageKind::mkConfirmation:
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(QStringLiteral("Confirm"));
        break;
    }
    box.setText(LineBreaks(message));
    if (buttons == TMessageButtons::mbYesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    box.setAccessibleName(box.windowTitle());
    switch (ExecModal(box)) {
    case QMessageBox::Yes:
        return TModalResult::mrYes;
    case QMessageBox::No:
        return TModalResult::mrNo;
    case QMessageBox::Ok:
        return TModalResult::mrOK;
    default:
        // Closed by the window manager: the escape button's answer.
        return buttons == TMessageButtons::mbYesNo ? TModalResult::mrNo : TModalResult::mrOK;
    }
}

void ShowError(const std::exception& error)
{
    ShowMessageDlg(
            QString::fromStdString(AnsiToUtf8(error.what())),
            TMessageKind::mkError,
            TMessageButtons::mbOK);
}

QString InputText(const QString& caption, const QString& prompt, const QString& defaultValue)
{
    QInputDialog dialog(DialogParent());
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaultValue);
    dialog.setAccessibleName(caption);
    if (ExecModal(dialog) != QDialog::Accepted) {
        // A cancelled dialog gives back defaultValue, so the caller cannot tell Cancel from an
        // unchanged OK.
        return defaultValue;
    }
    return dialog.textValue();
}

bool InputInteger(
        const QString& caption, const QString& prompt, int& value, int minimum, int maximum)
{
    // A spin box takes digits only and keeps the number within its bounds, so no text that is
    // not a number, and no number out of range, can be confirmed.
    QInputDialog dialog(DialogParent());
    dialog.setInputMode(QInputDialog::IntInput);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setIntRange(minimum, maximum);
    dialog.setIntValue(std::clamp(value, minimum, maximum));
    dialog.setAccessibleName(caption);
    if (ExecModal(dialog) != QDialog::Accepted) {
        return false;
    }
    // Clamped again, so value ends within minimum..maximum whatever the dialog answers.
    value = std::clamp(dialog.intValue(), minimum, maximum);
    return true;
}

TBusyCursorIndicator::TBusyCursorIndicator() = default;

TBusyCursorIndicator::~TBusyCursorIndicator()
{
    // End can be repeated, so an indicator dropped during unwinding, as after EAbort from Step,
    // still restores the cursor and the loop count.
    End();
}

void TBusyCursorIndicator::SetProgressDelay(int milliseconds)
{
    g_progressDelay = milliseconds;
}

void TBusyCursorIndicator::Begin(std::string_view message, int64_t count)
{
    // Begin may come again before End; each guard keeps the loop scope, the override cursor and
    // the progress dialog to one apiece, so a single End undoes them.
    if (!m_loop) {
        m_loop = std::make_unique<TNestedLoopScope>();
    }
    if (!m_cursorSet) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursorSet = true;
    }
    if (count > 0 && m_progress == nullptr) {
        m_progress = new QProgressDialog(DialogParent());
        m_progress->setWindowTitle(QStringLiteral("DA Vivezev"));
        m_progress->setAccessibleName(QStringLiteral("Progress"));
        m_progress->setWindowModality(Qt::ApplicationModal);
        m_progress->setMinimumDuration(g_progressDelay);
        // With automatic reset and close off, reaching the maximum neither hides the dialog nor
        // clears wasCanceled; it stays until End.
        m_progress->setAutoReset(false);
        m_progress->setAutoClose(false);
        // The range is int, so a count of 5000000000 gives 0..2147483647.
        m_progress->setRange(0, static_cast<int>(std::min<int64_t>(count, INT32_MAX)));
        m_progress->setLabelText(QString::fromStdString(AnsiToUtf8(message)));
        m_progress->setValue(0);
    }
}

void TBusyCursorIndicator::Step(std::string_view message, int64_t step)
{
    if (m_progress == nullptr) {
        return;
    }
    m_progress->setLabelText(QString::fromStdString(AnsiToUtf8(message)));
    // setValue processes events once the dialog is shown; the dialog is modal, so only its
    // Cancel button can be pressed meanwhile.
    m_progress->setValue(static_cast<int>(std::clamp<int64_t>(step, 0, m_progress->maximum())));
    if (m_progress->wasCanceled()) {
        throw EAbort();
    }
}

void TBusyCursorIndicator::End()
{
    if (m_progress != nullptr) {
        m_progress->close();
        delete m_progress;
        m_progress = nullptr;
    }
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
    // The loop scope ends last, so the loops-ended handler it posts finds the progress dialog gone
    // and the cursor restored.
    m_loop.reset();
}

} // namespace dav

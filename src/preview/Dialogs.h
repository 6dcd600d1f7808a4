#pragma once

// The program's standard dialogs: messages, one-line input, a number, and the busy cursor with
// progress for long work. Every modal dialog of the preview runs through ExecModal, so that tests
// can answer dialogs without a nested event loop.

#include "QvClasses/BusyIndicator.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>

class QDialog;
class QProgressDialog;
class QWidget;

namespace dav {

enum class TMessageKind
{
    mkError,
    mkInformation,
    mkConfirmation
};

enum class TMessageButtons
{
    mbOK,
    mbYesNo
};

enum class TModalResult
{
    mrNone,
    mrOK,
    mrCancel,
    mrYes,
    mrNo
};

// Shows dialog modally and answers its result code (QDialog::Accepted, a QMessageBox button).
// Counts as a nested loop (below).
int ExecModal(QDialog& dialog);

// The nested event loops the preview runs inside its own handlers: modal dialogs and the
// progress of long work. The handler below such a loop keeps the shown page, its stream and its
// marks in hand, so nothing that an event does meanwhile may close or replace the shown result:
// whoever would (the automation server) waits while NestedLoopDepth() is above 0.
int NestedLoopDepth();
// handler runs from the event loop, once no nested loop runs any more, each time the nested
// loops have ended. One handler per process; an empty one removes it.
void SetNestedLoopsEndedHandler(std::function<void()> handler);

// A nested loop for the scope's lifetime.
class TNestedLoopScope
{
public:
    TNestedLoopScope();
    ~TNestedLoopScope();
    TNestedLoopScope(const TNestedLoopScope&) = delete;
    TNestedLoopScope& operator=(const TNestedLoopScope&) = delete;
};

// Tests answer dialogs here: the handler gets each dialog instead of its event loop, acts on it
// and answers the result code. An empty handler restores the real dialogs.
using TModalHandler = std::function<int(QDialog&)>;
void SetModalHandler(TModalHandler handler);

// Where dialogs are centred: the active window, else the preview window.
QWidget* DialogParent();
void SetDefaultDialogParent(QWidget* parent);

// A "\r" in message texts breaks the line.
TModalResult ShowMessageDlg(const QString& message, TMessageKind kind, TMessageButtons buttons);
// The error's message as an error with an OK button.
void ShowError(const std::exception& error);

// OK answers the edited text, Cancel answers defaultValue.
QString InputText(const QString& caption, const QString& prompt, const QString& defaultValue);
// Asks for a whole number between minimum and maximum, proposing value; on OK stores the answer
// in value and answers true.
bool InputInteger(
        const QString& caption, const QString& prompt, int& value, int minimum, int maximum);

// The busy cursor while long work runs; counted work also shows a progress dialog whose Cancel
// makes the next step raise EAbort. Installed for the process by the preview window. Busy work
// counts as a nested loop: the progress dialog runs the event loop at each step.
class TBusyCursorIndicator final : public IBusyIndicator
{
public:
    TBusyCursorIndicator();
    ~TBusyCursorIndicator() override;

    void Begin(std::string_view message, int64_t count) override;
    void Step(std::string_view message, int64_t step) override;
    void End() override;

    // How long counted work runs before its progress dialog shows (400 ms); tests shorten it.
    static void SetProgressDelay(int milliseconds);

private:
    QProgressDialog* m_progress = nullptr;
    bool m_cursorSet = false;
    std::unique_ptr<TNestedLoopScope> m_loop;
};

} // namespace dav

#pragma once

// The program's standard dialogs: messages, one-line input, a number, and the busy cursor with
// progress for long work. Every modal dialog of the preview runs through ExecModal, so that tests
// can answer dialogs without a nested event loop.

#include "QvClasses/BusyIndicator.h"

#include <QString>

#include <exception>
#include <functional>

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
int ExecModal(QDialog& dialog);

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
// makes the next step raise EAbort. Installed for the process by the preview window.
class TBusyCursorIndicator final : public IBusyIndicator
{
public:
    TBusyCursorIndicator();
    ~TBusyCursorIndicator() override;

    void Begin(std::string_view message, int64_t count) override;
    void Step(std::string_view message, int64_t step) override;
    void End() override;

private:
    QProgressDialog* m_progress = nullptr;
    bool m_cursorSet = false;
};

} // namespace dav

#pragma once

// TrwPrintDialog: the system print dialog (Qt's) pointed at GlobalPrinter's selected printer and
// device mode, with an options tab holding the "Print PCL as Graphics" check box. Page ranges
// are allowed. On confirmation the chosen printer and its settings (paper, orientation, duplex,
// copies, collation) are selected on GlobalPrinter and its JobInfo takes the printer's name, the
// page range, the copies and the check box. Printing to a file is not offered (Save writes PDF).

#include <memory>

class QCheckBox;
class QPrintDialog;
class QPrinter;
class QWidget;

namespace dav {

class TrwPrintDialog
{
public:
    explicit TrwPrintDialog(QWidget* parent = nullptr);
    ~TrwPrintDialog();
    TrwPrintDialog(const TrwPrintDialog&) = delete;
    TrwPrintDialog& operator=(const TrwPrintDialog&) = delete;

    // Shows the dialog modally; true when the user confirmed.
    bool Execute();

    // The steps of Execute, for a caller that shows the dialog itself: Prepare makes a dialog for
    // the printer's current settings, Apply takes a confirmed dialog's choice, Cancelled puts the
    // check box back.
    QPrintDialog& Prepare();
    void Apply();
    void Cancelled();

    QCheckBox& PclAsGraphics() { return *m_pclAsGraphics; }

    QPrinter& Printer() { return *m_printer; }

private:
    QWidget* m_parent;
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QPrintDialog> m_dialog;
    QWidget* m_options = nullptr;
    QCheckBox* m_pclAsGraphics = nullptr;
};

} // namespace dav

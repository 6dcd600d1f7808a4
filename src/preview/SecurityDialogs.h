#pragma once

// The two dialogs of a result's protection: TrwPassword asks for one password (to open a
// protected file, or to confirm a new one); TrwRWASecurity edits how a result is protected when
// it is saved: no password, one password, or a full-access and a preview-only password, and
// compression. Passwords leave the dialogs in the model's ANSI code page.

#include <QDialog>

#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace dav {

class TrwPassword : public QDialog
{
    Q_OBJECT

public:
    explicit TrwPassword(QWidget* parent = nullptr);

    QLabel* Label;
    QLineEdit* edPass;
    QPushButton* btnCancel;
    QPushButton* btnOK;
};

class TrwRWASecurity : public QDialog
{
    Q_OBJECT

public:
    explicit TrwRWASecurity(QWidget* parent = nullptr);

    // The level whose radio button is checked: 0 unsecured, 1 one password, 2 two passwords.
    int Level() const;
    // Checks a level's radio button and applies it to the edits.
    void SetLevel(int level);

    // OK closes only when the passwords are complete and confirmed.
    void accept() override;

    QGroupBox* rgLevel;
    QRadioButton* rbUnsecured;
    QRadioButton* rbOnePassword;
    QRadioButton* rbTwoPasswords;
    QGroupBox* rgPasswd;
    QLabel* evLabel2;
    QLineEdit* edtFullAccess;
    QLabel* evLabel1;
    QLineEdit* edtPreviewAccess;
    QCheckBox* chbCompression;
    QPushButton* btnCancel;
    QPushButton* btnOK;

private:
    void rgLevelClick(int level);
};

// The most characters a password edit of the security dialog takes.
inline constexpr int kMaxDialogPassword = 20;

// Asks for a password; an empty caption or prompt keeps the dialog's own. Cancel answers "".
std::string AskPassword(const QString& caption, const QString& prompt);

// Asks to type value again; on a different answer shows name + " is not confirmed".
bool ConfirmPassword(const QString& name, const std::string& value);

// Edits the protection of a result; answers whether anything changed. Cancel changes nothing.
bool EditSecurity(std::string& previewPwd, std::string& fullPwd, bool& compression);

} // namespace dav

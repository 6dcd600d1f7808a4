/*
 * Builds the two password dialogs in code, together with the functions that run them through
 * ExecModal. AskPassword shows TrwPassword and answers the typed text through ToAnsi;
 * ConfirmPassword asks a second time and compares. EditSecurity derives a security level from the
 * current preview and full-access passwords and fills TrwRWASecurity with a masked placeholder
 * instead of the passwords. After OK it writes back only the passwords whose edits changed and
 * answers whether anything differs. TrwRWASecurity::accept checks the passwords for the chosen
 * level and has each changed one confirmed before the dialog closes.
 */
#include "preview/SecurityDialogs.h"

#include "QvClasses/CodePage.h"
#include "preview/Dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace dav {

namespace {

// What an edit shows for a password that is set but never shown.
const QString kHiddenPassword(kMaxDialogPassword, QLatin1Char('*'));

std::string ToAnsi(const QString& text)
{
    // utf16() with size() passes the UTF-16 code units without relying on a terminator.
    return Utf16ToAnsi(std::u16string_view(
            reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
}

// A dialog border with the close box only.
void SetDialogFrame(QWidget& dialog)
{
    dialog.setWindowFlags(
            Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

// The dialog's client area at its designed size, or larger where its texts need more room (a
// larger font, another style): the layout's minimum holds, so no caption is ever cut off.
void FitClientArea(QDialog& dialog, QSize designed)
{
    // Polishing first applies the style and font, so sizeHint reflects what the texts really need.
    dialog.ensurePolished();
    dialog.resize(designed.expandedTo(dialog.sizeHint()));
}

} // namespace

// The child widgets take this dialog as parent, so Qt deletes them with it; AskPassword reaches
// Label and edPass directly.
TrwPassword::TrwPassword(QWidget* parent)
    : QDialog(parent)
    , Label(new QLabel(QStringLiteral("Please input Password"), this))
    , edPass(new QLineEdit(this))
    , btnCancel(new QPushButton(QStringLiteral("Cancel"), this))
    , btnOK(new QPushButton(QStringLiteral("OK"), this))
{
    SetDialogFrame(*this);
    setWindowTitle(QStringLiteral("Access password"));
    setAccessibleName(windowTitle());
    setObjectName(QStringLiteral("rwPassword"));
    edPass->setObjectName(QStringLiteral("edPass"));
    edPass->setEchoMode(QLineEdit::Password);
    edPass->setAccessibleName(QStringLiteral("Password"));
    QFont bold = edPass->font();
    bold.setBold(true);
    edPass->setFont(bold);
    Label->setBuddy(edPass);
    Label->setAccessibleName(QStringLiteral("Prompt"));
    // The default button takes Enter, so typing the password and pressing Enter accepts.
    btnOK->setDefault(true);
    btnOK->setAccessibleName(btnOK->text());
    btnCancel->setAccessibleName(btnCancel->text());
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label);
    layout->addWidget(edPass);
    layout->addLayout(buttons);
    FitClientArea(*this, QSize(232, 91));
    // Focus goes to the edit so the password can be typed at once.
    edPass->setFocus();
}

TrwRWASecurity::TrwRWASecurity(QWidget* parent)
    : QDialog(parent)
    , rgLevel(new QGroupBox(QStringLiteral("Security Level"), this))
    , rbUnsecured(new QRadioButton(QStringLiteral("Unsecured"), rgLevel))
    , rbOnePassword(new QRadioButton(QStringLiteral("One password"), rgLevel))
    , rbTwoPasswords(new QRadioButton(QStringLiteral("Two passwords"), rgLevel))
    , rgPasswd(new QGroupBox(QStringLiteral("Specify Password"), this))
    , evLabel2(new QLabel(QStringLiteral("Full Acces Password"), rgPasswd))
    , edtFullAccess(new QLineEdit(rgPasswd))
    , evLabel1(new QLabel(QStringLiteral("Preview Only Password"), rgPasswd))
    , edtPreviewAccess(new QLineEdit(rgPasswd))
    , chbCompression(new QCheckBox(QStringLiteral("Compression"), this))
    , btnCancel(new QPushButton(QStringLiteral("Cancel"), this))
    , btnOK(new QPushButton(QStringLiteral("OK"), this))
{
    SetDialogFrame(*this);
    setWindowTitle(QStringLiteral("Report Security"));
    setAccessibleName(windowTitle());
    setObjectName(QStringLiteral("rwRWASecurity"));

    // Button ids 0, 1 and 2 follow the order of the list and are the level numbers that Level,
    // SetLevel and rgLevelClick use.
    auto* levels = new QButtonGroup(this);
    int index = 0;
    auto* levelRow = new QHBoxLayout(rgLevel);
    for (QRadioButton* button : {rbUnsecured, rbOnePassword, rbTwoPasswords}) {
        button->setAccessibleName(button->text());
        levels->addButton(button, index++);
        levelRow->addWidget(button);
    }
    rgLevel->setAccessibleName(rgLevel->title());
    // idClicked fires for clicks, not for setChecked, which is why SetLevel calls rgLevelClick
    // itself.
    connect(levels, &QButtonGroup::idClicked, this, [this](int id) { rgLevelClick(id); });

    auto* rows = new QGridLayout(rgPasswd);
    int row = 0;
    for (auto [label, edit] :
         {std::pair{evLabel2, edtFullAccess}, std::pair{evLabel1, edtPreviewAccess}}) {
        edit->setEchoMode(QLineEdit::Password);
        // The length limit equals kHiddenPassword's length, so the placeholder exactly fills the
        // edit.
        edit->setMaxLength(kMaxDialogPassword);
        edit->setAccessibleName(label->text());
        label->setBuddy(edit);
        rows->addWidget(label, row, 0);
        rows->addWidget(edit, row, 1);
        ++row;
    }
    edtFullAccess->setObjectName(QStringLiteral("edtFullAccess"));
    edtPreviewAccess->setObjectName(QStringLiteral("edtPreviewAccess"));
    rgPasswd->setAccessibleName(rgPasswd->title());
    chbCompression->setAccessibleName(chbCompression->text());
    btnOK->setDefault(true);
    btnOK->setAccessibleName(btnOK->text());
    btnCancel->setAccessibleName(btnCancel->text());
    // Connected to the override of accept, so OK runs its checks instead of closing at once.
    connect(btnOK, &QPushButton::clicked, this, &TrwRWASecurity::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chbCompression);
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rgLevel);
    layout->addWidget(rgPasswd);
    layout->addLayout(buttons);
    FitClientArea(*this, QSize(354, 195));
}

int TrwRWASecurity::Level() const
{
    if (rbTwoPasswords->isChecked()) {
        return 2;
    }
    return rbOnePassword->isChecked() ? 1 : 0;
}

void TrwRWASecurity::SetLevel(int level)
{
    (level == 2 ? rbTwoPasswords : level == 1 ? rbOnePassword : rbUnsecured)->setChecked(true);
    rgLevelClick(level);
}

void TrwRWASecurity::rgLevelClick(int level)
{
    switch (level) {
    case 0:
        edtFullAccess->setEnabled(false);
        edtPreviewAccess->setEnabled(false);
        edtFullAccess->clear();
        // Going unsecured removes the full-access password: that is a change.
        edtFullAccess->setModified(true);
        edtPreviewAccess->clear();
        break;
    case 1:
        // Level 1 uses one password for both, so the preview edit is emptied and disabled;
        // EditSecurity copies the full-access password into it.
        edtPreviewAccess->setEnabled(false);
        edtPreviewAccess->clear();
        edtFullAccess->setEnabled(true);
        break;
    default:
        edtFullAccess->setEnabled(true);
        edtPreviewAccess->setEnabled(true);
        break;
    }
}

void TrwRWASecurity::accept()
{
    const int level = Level();
    // Returning without QDialog::accept keeps the dialog open after the message, so the entry can
    // be corrected.
    if (level >= 1 && edtFullAccess->text().isEmpty()) {
        ShowMessageDlg(
                QStringLiteral("Full Access Password is empty"),
                TMessageKind::mkError,
                TMessageButtons::mbOK);
        return;
    }
    if (level == 2 && edtPreviewAccess->text().isEmpty()) {
        ShowMessageDlg(
                QStringLiteral("Preview Password is empty"),
                TMessageKind::mkError,
                TMessageButtons::mbOK);
        return;
    }
    // Only enabled, edited fields are confirmed; an untouched placeholder is not modified and
    // needs no retyping.
    if (edtFullAccess->isEnabled() && edtFullAccess->isModified()
        && !ConfirmPassword(
                QStringLiteral("Full Access Password"), ToAnsi(edtFullAccess->text()))) {
        return;
    }
    if (edtPreviewAccess->isEnabled() && edtPreviewAccess->isModified()
        && !ConfirmPassword(QStringLiteral("Preview Password"), ToAnsi(edtPreviewAccess->text()))) {
        return;
    }
    QDialog::accept();
}

std::string AskPassword(const QString& caption, const QString& prompt)
{
    TrwPassword dialog(DialogParent());
    // An empty caption or prompt keeps the dialog's own texts.
    if (!caption.isEmpty()) {
        dialog.setWindowTitle(caption);
        dialog.setAccessibleName(caption);
    }
    if (!prompt.isEmpty()) {
        dialog.Label->setText(prompt);
    }
    if (ExecModal(dialog) != QDialog::Accepted) {
        // Cancel answers an empty string, the same as an empty password.
        return {};
    }
    return ToAnsi(dialog.edPass->text());
}

bool ConfirmPassword(const QString& name, const std::string& value)
{
    // A cancelled confirmation answers "" and so fails against any non-empty value.
    if (AskPassword(QStringLiteral("Confirm Password"), name) == value) {
        return true;
    }
    ShowMessageDlg(
            name + QStringLiteral(" is not confirmed"),
            TMessageKind::mkError,
            TMessageButtons::mbOK);
    return false;
}

bool EditSecurity(std::string& previewPwd, std::string& fullPwd, bool& compression)
{
    int initial = 0;
    // The level follows from the stored pair: both empty is 0, different is 2, and equal and
    // non-empty is 1; a preview of "" with a full-access password of "x" differs and so opens at
    // level 2.
    if (previewPwd.empty() && fullPwd.empty()) {
        initial = 0;
    } else if (previewPwd != fullPwd) {
        initial = 2;
    } else {
        initial = 1;
    }
    TrwRWASecurity dialog(DialogParent());
    dialog.SetLevel(initial);
    // The real passwords never enter the edits.
    if (initial >= 1) {
        dialog.edtFullAccess->setText(kHiddenPassword);
    }
    if (initial == 2) {
        dialog.edtPreviewAccess->setText(kHiddenPassword);
    }
    dialog.chbCompression->setChecked(compression);
    // SetLevel(0) marked the full-access edit modified; resetting both flags here means an
    // untouched dialog reports no change and never writes the placeholder back.
    dialog.edtFullAccess->setModified(false);
    dialog.edtPreviewAccess->setModified(false);
    if (ExecModal(dialog) != QDialog::Accepted) {
        return false;
    }
    const int level = dialog.Level();
    const bool fullModified = dialog.edtFullAccess->isModified();
    const bool previewModified = dialog.edtPreviewAccess->isModified();
    // A level change alone counts as a change, such as going from 2 to 1 with both edits
    // untouched.
    const bool changed = dialog.chbCompression->isChecked() != compression || fullModified
                         || previewModified || level != initial;
    switch (level) {
    case 0:
        previewPwd.clear();
        fullPwd.clear();
        break;
    case 1:
        if (fullModified) {
            fullPwd = ToAnsi(dialog.edtFullAccess->text());
        }
        // At level 1 the preview password follows the full-access one, whether it was kept or
        // entered.
        previewPwd = fullPwd;
        break;
    default:
        // Untouched edits still hold the placeholder, so only modified ones replace the stored
        // passwords.
        if (previewModified) {
            previewPwd = ToAnsi(dialog.edtPreviewAccess->text());
        }
        if (fullModified) {
            fullPwd = ToAnsi(dialog.edtFullAccess->text());
        }
        break;
    }
    // The checkbox is written back whether or not anything changed.
    compression = dialog.chbCompression->isChecked();
    return changed;
}

} // namespace dav

/*
 * Builds the find bar and turns user input into signals. Both buttons, F3 and Shift+F3, and Enter
 * and Shift+Enter in the field all go through Step, which emits FindNext or FindPrevious with the
 * field's text unless it is empty. A user edit clears the shown result and emits TextChanged. The
 * owner answers through ShowCount, ShowNotFound and ShowWrapped. Close hides the bar and emits
 * Closed only if it was shown.
 */
#include "preview/TrwFindBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>

namespace dav {

namespace {

// Each button's accessible name and description repeat its text and tooltip. TabFocus keeps a
// click from taking focus away from the text field.
QToolButton* NewButton(
        QWidget* parent,
        const char* name,
        const QString& text,
        const QString& tip,
        QStyle::StandardPixmap icon)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setToolTip(tip);
    button->setAccessibleName(text);
    button->setAccessibleDescription(tip);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

TrwFindBar::TrwFindBar(QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_previous(NewButton(
              this,
              "FindPrevious",
              QStringLiteral("Previous"),
              QStringLiteral("Previous hit (Shift+F3)"),
              QStyle::SP_ArrowUp))
    , m_next(NewButton(
              this,
              "FindNext",
              QStringLiteral("Next"),
              QStringLiteral("Next hit (F3)"),
              QStyle::SP_ArrowDown))
    , m_count(new QLabel(this))
    , m_notice(new QLabel(this))
    , m_close(NewButton(
              this,
              "FindClose",
              QStringLiteral("Close"),
              QStringLiteral("Close the find bar (Esc)"),
              QStyle::SP_DialogCloseButton))
{
    setObjectName(QStringLiteral("FindBar"));
    setAccessibleName(QStringLiteral("Find bar"));
    setAccessibleDescription(QStringLiteral("Finds text in the shown result"));
    auto* label = new QLabel(QStringLiteral("Find:"), this);
    label->setBuddy(m_edit);
    m_edit->setObjectName(QStringLiteral("FindText"));
    m_edit->setAccessibleName(QStringLiteral("Find text"));
    m_edit->setAccessibleDescription(
            QStringLiteral("Enter or F3 finds the next hit, Shift+Enter or Shift+F3 the previous"));
    m_edit->setClearButtonEnabled(true);
    m_edit->setMinimumWidth(220);
    // The filter sees Enter together with its modifiers, so Shift can choose the direction.
    m_edit->installEventFilter(this);
    m_count->setObjectName(QStringLiteral("FindCount"));
    m_count->setAccessibleName(QStringLiteral("Hits"));
    m_count->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_notice->setObjectName(QStringLiteral("FindNotice"));
    m_notice->setAccessibleName(QStringLiteral("Find notice"));
    m_notice->setStyleSheet(QStringLiteral("font-style: italic"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->addWidget(label);
    layout->addWidget(m_edit);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    layout->addSpacing(8);
    layout->addWidget(m_count);
    layout->addSpacing(8);
    layout->addWidget(m_notice, 1);
    layout->addWidget(m_close);

    connect(m_next, &QToolButton::clicked, this, [this] { Step(true); });
    connect(m_previous, &QToolButton::clicked, this, [this] { Step(false); });
    connect(m_close, &QToolButton::clicked, this, &TrwFindBar::Close);
    // textEdited fires only for user edits, so SetText never emits TextChanged.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        ClearResult();
        emit TextChanged(text);
    });
    auto shortcut = [this](const QKeySequence& key, auto handler) {
        auto* s = new QShortcut(key, this);
        // The shortcuts act only while focus is in the bar or its children, so F3 and Esc
        // elsewhere in the window are not caught.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, handler);
    };
    shortcut(QKeySequence(Qt::Key_F3), [this] { Step(true); });
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { Step(false); });
    shortcut(QKeySequence(Qt::Key_Escape), [this] { Close(); });
    // The bar stays hidden until Open.
    hide();
}

void TrwFindBar::Open()
{
    show();
    m_edit->setFocus(Qt::ShortcutFocusReason);
    m_edit->selectAll();
}

void TrwFindBar::Close()
{
    // Closed fires only when the bar was visible, so closing twice emits it once.
    const bool wasShown = isVisible();
    hide();
    ClearResult();
    if (wasShown) {
        emit Closed();
    }
}

QString TrwFindBar::Text() const
{
    return m_edit->text();
}

void TrwFindBar::SetText(const QString& text)
{
    m_edit->setText(text);
    ClearResult();
}

void TrwFindBar::ShowCount(const QString& count)
{
    m_count->setText(count);
    m_notice->clear();
}

void TrwFindBar::ShowNotFound(const QString& text)
{
    // The count label also carries the not-found message, and any notice is cleared.
    m_count->setText(QStringLiteral("Text \"%1\" is not found").arg(text));
    m_notice->clear();
}

void TrwFindBar::ShowWrapped(bool forward)
{
    m_notice->setText(
            forward ? QStringLiteral("Reached the end of the result, continued from the start")
                    : QStringLiteral("Reached the start of the result, continued from the end"));
}

void TrwFindBar::ClearResult()
{
    m_count->clear();
    m_notice->clear();
}

void TrwFindBar::Step(bool forward)
{
    const QString text = m_edit->text();
    if (text.isEmpty()) {
        return;
    }
    if (forward) {
        emit FindNext(text);
    } else {
        emit FindPrevious(text);
    }
}

bool TrwFindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Returning true consumes the key, so the line edit does not handle Enter as well.
            Step((key->modifiers() & Qt::ShiftModifier) == 0);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace dav

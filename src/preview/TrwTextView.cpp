/*
 * Shows a stream's bytes as read-only, line-numbered text with a block caret that the keyboard
 * moves, plus a find dialog. LoadFromStream fills the text. A TrwLineNumberGutter child paints the
 * line numbers through the view's PaintGutter, and the blockCountChanged and updateRequest signals
 * keep it in step with the text. Every caret move goes out as CaretMoved, carrying the line, the
 * column and the character code. TrwFindDialog is made on the first ExecuteFind and sends each
 * Find Next back to FindNextText. Secure mode blocks copying in three places: the copy and cut
 * keys, the context menu, and the MIME data built from a selection.
 */
#include "preview/TrwTextView.h"

#include "QvClasses/CodePage.h"
#include "QvClasses/Stream.h"
#include "preview/Dialogs.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTextBlock>

namespace dav {

TrwFindDialog::TrwFindDialog(QWidget* parent)
    : QDialog(parent)
    , Edit(new QLineEdit(this))
    , btnFindNext(new QPushButton(QStringLiteral("Find Next"), this))
{
    setWindowTitle(QStringLiteral("Find"));
    setAccessibleName(windowTitle());
    setWindowFlags(
            Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* label = new QLabel(QStringLiteral("Fi&nd what:"), this);
    label->setBuddy(Edit);
    Edit->setAccessibleName(QStringLiteral("Find what"));
    btnFindNext->setAccessibleName(btnFindNext->text());
    // This is the default button, so Enter in the text box runs Find Next; the textChanged handler
    // below keeps it disabled while the box is empty.
    btnFindNext->setDefault(true);
    btnFindNext->setEnabled(false);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(Edit, 1);
    layout->addWidget(btnFindNext);
    connect(Edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        btnFindNext->setEnabled(!text.isEmpty());
    });
    connect(btnFindNext, &QPushButton::clicked, this, [this] { emit FindNext(Edit->text()); });
}

QString TrwFindDialog::FindText() const
{
    return Edit->text();
}

void TrwFindDialog::SetFindText(const QString& text)
{
    Edit->setText(text);
}

void TrwFindDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Selecting all lets the first key typed replace the previous search text.
    Edit->selectAll();
    Edit->setFocus();
    // Shown and Closed follow the dialog's visibility; closing it with the close button hides it,
    // so Closed is emitted then too.
    emit Shown();
}

void TrwFindDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    emit Closed();
}

// The line numbers left of the text.
class TrwLineNumberGutter final : public QWidget
{
public:
    // The gutter is a child of the view and covers the left viewport margin that UpdateGutterWidth
    // reserves; resizeEvent sets its geometry.
    explicit TrwLineNumberGutter(TrwTextView* view)
        : QWidget(view)
        , m_view(view)
    {
        setAccessibleName(QStringLiteral("Line numbers"));
    }

    QSize sizeHint() const override { return {m_view->GutterWidth(), 0}; }

protected:
    // The view paints the gutter because it knows the blocks and the scroll offset; friend access
    // makes PaintGutter reachable.
    void paintEvent(QPaintEvent* event) override { m_view->PaintGutter(event); }

private:
    TrwTextView* m_view;
};

TrwTextView::TrwTextView(QWidget* parent)
    : QPlainTextEdit(parent)
    , m_gutter(new TrwLineNumberGutter(this))
{
    setObjectName(QStringLiteral("TextView"));
    setAccessibleName(QStringLiteral("Text view"));
    setReadOnly(true);
    // Read-only, yet with a caret that the keyboard moves.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // A caret as wide as an 'M' in the fixed font covers a whole character, which makes it a block
    // caret.
    setCursorWidth(std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('M'))));
    setUndoRedoEnabled(false);
    // More lines can need another digit, so the margin is recomputed whenever the block count
    // changes.
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateGutterWidth(); });
    connect(this, &QPlainTextEdit::updateRequest, this, &TrwTextView::UpdateGutter);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TrwTextView::ReportCaret);
    UpdateGutterWidth();
}

void TrwTextView::LoadFromStream(TStream& stream)
{
    // The whole stream is read from position 0, and the stream is left at 0 again so later readers
    // of it start at the beginning.
    stream.SetPosition(0);
    std::string bytes = stream.ReadBytes(stream.GetSize());
    stream.SetPosition(0);
    QString text = QString::fromStdU16String(AnsiToUtf16(bytes));
    // The byte copy is freed before the document is built, so it does not stay in memory beside
    // the text.
    bytes.clear();
    bytes.shrink_to_fit();
    // QPlainTextEdit breaks lines at LF only; CR LF and a lone CR end lines too.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // CR LF is replaced before lone CRs; in the other order "a\r\nb" would become "a\n\nb", adding
    // an empty line.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    setPlainText(text);
    moveCursor(QTextCursor::Start);
    ReportCaret();
}

void TrwTextView::Clear()
{
    clear();
    ReportCaret();
}

void TrwTextView::SetSecureMode(bool secure)
{
    // Read-only is set for either value, so leaving secure mode never makes the text editable.
    m_secure = secure;
    setReadOnly(true);
}

int TrwTextView::CaretLine() const
{
    return textCursor().blockNumber() + 1;
}

int TrwTextView::CaretColumn() const
{
    return textCursor().positionInBlock() + 1;
}

int TrwTextView::CaretCharCode() const
{
    const QTextCursor cursor = textCursor();
    const QString line = cursor.block().text();
    const int column = cursor.positionInBlock();
    // At the end of a line positionInBlock equals line.size() and no character is there, so the
    // result is -1; an empty line gives -1 as well.
    if (column >= line.size()) {
        return -1;
    }
    const QChar ch = line.at(column);
    const char16_t unit = ch.unicode();
    const std::string ansi = Utf16ToAnsi(std::u16string_view(&unit, 1));
    // A character that converts to a single ANSI byte gives that byte (0 to 255); otherwise the
    // result is the UTF-16 code unit itself.
    return ansi.size() == 1 ? static_cast<uint8_t>(ansi[0]) : ch.unicode();
}

void TrwTextView::SetCaret(int line, int column)
{
    // A line of 0 or below selects the first line; a line past the end leaves the caret where it
    // is.
    const QTextBlock block = document()->findBlockByNumber(std::max(line, 1) - 1);
    if (!block.isValid()) {
        return;
    }
    QTextCursor cursor(block);
    // block.length() counts the text plus the line end, so length-1 is the end of the text; for
    // "abc" (length 4), column 10 clamps to 3, which puts the caret after the 'c'.
    cursor.movePosition(
            QTextCursor::Right,
            QTextCursor::MoveAnchor,
            std::clamp(column - 1, 0, block.length() - 1));
    setTextCursor(cursor);
}

void TrwTextView::ExecuteFind()
{
    // The dialog is created once and parented to the view, so its text is kept between openings.
    if (m_findDialog == nullptr) {
        m_findDialog = new TrwFindDialog(this);
        m_findDialog->setObjectName(QStringLiteral("TextFindDialog"));
        connect(m_findDialog, &TrwFindDialog::FindNext, this, [this](const QString& text) {
            if (!FindNextText(text)) {
                ShowMessageDlg(
                        QStringLiteral("Text \"%1\" is not found").arg(text),
                        TMessageKind::mkInformation,
                        TMessageButtons::mbOK);
            }
        });
    }
    const QString selected = textCursor().selectedText();
    // selectedText marks line breaks with U+2029, so only a selection within one line becomes the
    // search text.
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator)) {
        m_findDialog->SetFindText(selected);
    }
    // raise and activateWindow also bring an already open dialog to the front.
    m_findDialog->show();
    m_findDialog->raise();
    m_findDialog->activateWindow();
}

void TrwTextView::CloseFind()
{
    if (m_findDialog != nullptr) {
        m_findDialog->hide();
    }
}

bool TrwTextView::FindNextText(const QString& text)
{
    if (text.isEmpty()) {
        return false;
    }
    // QPlainTextEdit::find searches forward from the cursor and selects the match; at the end of
    // the document it returns false without wrapping around.
    return find(text);
}

int TrwTextView::GutterWidth() const
{
    int digits = 1;
    for (int count = std::max(1, blockCount()); count >= 10; count /= 10) {
        ++digits;
    }
    return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(digits, 3);
}

void TrwTextView::UpdateGutterWidth()
{
    setViewportMargins(GutterWidth(), 0, 0, 0);
}

void TrwTextView::UpdateGutter(const QRect& rect, int dy)
{
    // When the view scrolls, dy is nonzero and the gutter is shifted by the same amount instead of
    // being repainted whole.
    if (dy != 0) {
        m_gutter->scroll(0, dy);
    } else {
        m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
    }
    if (rect.contains(viewport()->rect())) {
        UpdateGutterWidth();
    }
}

void TrwTextView::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect r = contentsRect();
    m_gutter->setGeometry(QRect(r.left(), r.top(), GutterWidth(), r.height()));
}

void TrwTextView::PaintGutter(QPaintEvent* event)
{
    QPainter painter(m_gutter);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    QTextBlock block = firstVisibleBlock();
    // Block geometry is in document coordinates; adding contentOffset gives the y in the viewport,
    // whose top lines up with the gutter's.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    const int lineHeight = fontMetrics().height();
    // The loop stops at the first block below the repainted rectangle, so only the visible numbers
    // are drawn.
    while (block.isValid() && top <= event->rect().bottom()) {
        if (block.isVisible()) {
            painter.drawText(
                    0,
                    top,
                    m_gutter->width() - 4,
                    lineHeight,
                    Qt::AlignRight,
                    QString::number(block.blockNumber() + 1));
        }
        top += qRound(blockBoundingRect(block).height());
        block = block.next();
    }
}

void TrwTextView::keyPressEvent(QKeyEvent* event)
{
    // In secure mode the copy and cut keys are accepted and dropped, so they reach neither the
    // editor nor the parent.
    if (m_secure && (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut))) {
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Find)) {
        ExecuteFind();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TrwTextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu(event->pos());
    if (m_secure) {
        // Copy is disabled by Qt's action name and also by action text.
        for (QAction* action : menu->actions()) {
            if (action->objectName() == QLatin1String("edit-copy")
                || action->text().contains(QLatin1String("Copy"))) {
                action->setEnabled(false);
            }
        }
    }
    // A new menu is built for each event; popup returns at once, so WA_DeleteOnClose frees the
    // menu when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QMimeData* TrwTextView::createMimeDataFromSelection() const
{
    if (m_secure) {
        // Nothing leaves the view: copy and drag get empty data.
        return new QMimeData;
    }
    return QPlainTextEdit::createMimeDataFromSelection();
}

void TrwTextView::ReportCaret()
{
    emit CaretMoved(CaretLine(), CaretColumn(), CaretCharCode());
}

} // namespace dav

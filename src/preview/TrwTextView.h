#pragma once

// The text view of the preview: the result's lines read-only, with line numbers in a gutter, a
// block caret whose line, column and character code are reported, its own find, and a secure
// mode in which nothing can be copied out. TrwFindDialog is the small find dialog (a text box and
// Find Next, searching downward) that the text view and the page view share.

#include <QDialog>
#include <QPlainTextEdit>

class QLineEdit;
class QPushButton;

namespace dav {

class TStream;

class TrwFindDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TrwFindDialog(QWidget* parent = nullptr);

    QString FindText() const;
    void SetFindText(const QString& text);

    QLineEdit* Edit;
    QPushButton* btnFindNext;

signals:
    void FindNext(const QString& text);
    void Shown();
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

class TrwTextView : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit TrwTextView(QWidget* parent = nullptr);

    // The stream's bytes (ANSI code page) from position 0 as lines; CR, LF and CR LF end lines.
    void LoadFromStream(TStream& stream);
    void Clear();

    // No copying to the clipboard or by dragging; always read-only.
    void SetSecureMode(bool secure);

    bool SecureMode() const { return m_secure; }

    // Caret line and column from 1; the ANSI code of the character at the caret, or -1 past the
    // end of the line.
    int CaretLine() const;
    int CaretColumn() const;
    int CaretCharCode() const;
    // Puts the caret on line and column (from 1).
    void SetCaret(int line, int column);

    // Opens the view's find dialog.
    void ExecuteFind();
    void CloseFind();
    // Searches downward from the caret; answers whether text was found (and selected).
    bool FindNextText(const QString& text);

    TrwFindDialog* FindDialog() const { return m_findDialog; }

    int GutterWidth() const;

signals:
    void CaretMoved(int line, int column, int charCode);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    friend class TrwLineNumberGutter;
    void PaintGutter(QPaintEvent* event);
    void UpdateGutterWidth();
    void UpdateGutter(const QRect& rect, int dy);
    void ReportCaret();

    QWidget* m_gutter;
    TrwFindDialog* m_findDialog = nullptr;
    bool m_secure = false;
};

} // namespace dav

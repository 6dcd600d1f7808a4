#pragma once

// TrwFindBar: the find bar at the bottom of the frame, in place of a find dialog, so that it
// never covers the page. Enter and F3 ask for the next hit, Shift+Enter and Shift+F3 for the
// previous one; it shows which hit is shown ("n of m"), says so when the search went past the
// last hit to the first (or back past the first to the last), and Esc closes it.

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace dav {

class TrwFindBar : public QWidget
{
    Q_OBJECT

public:
    explicit TrwFindBar(QWidget* parent = nullptr);

    // Shows the bar with the text field focused and its text selected.
    void Open();
    // Hides the bar; Closed is emitted.
    void Close();

    QString Text() const;
    void SetText(const QString& text);

    // The result: "n of m" (or the count text given) and no notice.
    void ShowCount(const QString& count);
    // Nothing found for text.
    void ShowNotFound(const QString& text);
    // The search went on from the start (forward) or from the end (backward).
    void ShowWrapped(bool forward);
    void ClearResult();

    QLineEdit* Edit() const { return m_edit; }

    QLabel* CountLabel() const { return m_count; }

    QLabel* NoticeLabel() const { return m_notice; }

    QToolButton* NextButton() const { return m_next; }

    QToolButton* PreviousButton() const { return m_previous; }

signals:
    void FindNext(const QString& text);
    void FindPrevious(const QString& text);
    // The text was changed by the user: the search starts anew.
    void TextChanged(const QString& text);
    void Closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Step(bool forward);

    QLineEdit* m_edit;
    QToolButton* m_previous;
    QToolButton* m_next;
    QLabel* m_count;
    QLabel* m_notice;
    QToolButton* m_close;
};

} // namespace dav

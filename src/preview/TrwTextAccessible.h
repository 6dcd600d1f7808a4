#pragma once

// Screen-reader access to the text of a page view: a widget that can tell its text in reading
// order implements IrwAccessibleText, and InstallTextAccessibility lets Qt's accessibility bridge
// offer that text through the text interface (read by AT-SPI clients on Linux).

#include <QAccessibleWidget>

class QWidget;

namespace dav {

class IrwAccessibleText
{
public:
    virtual ~IrwAccessibleText() = default;

    // The text shown, in reading order.
    virtual QString AccessibleText() const = 0;
};

// Registers the accessibility factory once; widgets implementing IrwAccessibleText then have a
// read-only document with that text.
void InstallTextAccessibility();

class TrwTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit TrwTextAccessible(QWidget* widget);

    using QAccessibleWidget::text;

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;

    // QAccessibleTextInterface: the whole text, read-only, with no selection of its own.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    QString Text() const;

    int m_cursor = 0;
};

} // namespace dav

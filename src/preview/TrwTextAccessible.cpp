/*
 * Registers a Qt accessibility factory once; for any widget implementing IrwAccessibleText it
 * returns a TrwTextAccessible, a read-only multi-line document exposing the text interface. The
 * text is fetched from the widget again on every query. Selection, character geometry and
 * attributes report nothing, while the cursor is only a stored number clamped to the text length.
 */
#include "preview/TrwTextAccessible.h"

#include <QWidget>

#include <algorithm>

namespace dav {

namespace {

QAccessibleInterface* TextAccessibleFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    // Any other object gets null, so Qt falls back to its own interfaces for it.
    if (widget != nullptr && dynamic_cast<IrwAccessibleText*>(widget) != nullptr) {
        return new TrwTextAccessible(widget);
    }
    return nullptr;
}

} // namespace

void InstallTextAccessibility()
{
    // The static's initializer runs once, so repeated calls never install the factory twice.
    static const bool installed = [] {
        QAccessible::installFactory(&TextAccessibleFactory);
        return true;
    }();
    (void)installed;
}

TrwTextAccessible::TrwTextAccessible(QWidget* widget)
    : QAccessibleWidget(widget, QAccessible::Document)
{}

void* TrwTextAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface) {
        // The cast moves this to the text-interface base, which sits at a different address under
        // multiple inheritance.
        return static_cast<QAccessibleTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TrwTextAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.multiLine = true;
    return s;
}

QString TrwTextAccessible::Text() const
{
    const auto* source = dynamic_cast<const IrwAccessibleText*>(widget());
    return source != nullptr ? source->AccessibleText() : QString();
}

void TrwTextAccessible::selection(int, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
}

int TrwTextAccessible::selectionCount() const
{
    return 0;
}

void TrwTextAccessible::addSelection(int, int) {}

void TrwTextAccessible::removeSelection(int) {}

void TrwTextAccessible::setSelection(int, int, int) {}

int TrwTextAccessible::cursorPosition() const
{
    return m_cursor;
}

void TrwTextAccessible::setCursorPosition(int position)
{
    // Worked example: with 10 characters of text, a position of 15 is stored as 10.
    m_cursor = std::clamp(position, 0, characterCount());
}

QString TrwTextAccessible::text(int startOffset, int endOffset) const
{
    const QString all = Text();
    const int start = std::clamp(startOffset, 0, static_cast<int>(all.size()));
    // A negative end means the end of the text. Worked example: on "abcdef", start 2 with end -1
    // gives "cdef"; start 4 with end 2 clamps end to 4 and gives "".
    const int end = endOffset < 0 ? static_cast<int>(all.size())
                                  : std::clamp(endOffset, start, static_cast<int>(all.size()));
    return all.mid(start, end - start);
}

int TrwTextAccessible::characterCount() const
{
    return static_cast<int>(Text().size());
}

QRect TrwTextAccessible::characterRect(int) const
{
    return {};
}

int TrwTextAccessible::offsetAtPoint(const QPoint&) const
{
    // -1 tells the client that no character lies at any point.
    return -1;
}

void TrwTextAccessible::scrollToSubstring(int, int) {}

QString TrwTextAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    *startOffset = offset;
    *endOffset = offset;
    // An empty range at offset, with no attributes.
    return {};
}

} // namespace dav

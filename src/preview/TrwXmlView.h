#pragma once

// The XML view: the document of an XML file as a read-only tree of collapsible elements with
// their attributes and texts, or the raw text when the file is not well formed.

#include <QStackedWidget>

class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace dav {

class TrwXmlView : public QStackedWidget
{
    Q_OBJECT

public:
    explicit TrwXmlView(QWidget* parent = nullptr);

    // Shows fileName; "about:blank" (or "") shows nothing.
    void Navigate(const QString& fileName);

    const QString& LocationURL() const { return m_location; }

    // Whether the shown file was well formed (the tree is shown).
    bool ShowsTree() const;

    QTreeWidget* Tree() const { return m_tree; }

    QPlainTextEdit* RawText() const { return m_raw; }

    // Adds the elements of an XML document below root (its attributes and texts as values);
    // false when the document is not well formed or nests too deep (root may then hold a part).
    static bool BuildTree(const QByteArray& bytes, QTreeWidgetItem& root);

private:
    QTreeWidget* m_tree;
    QPlainTextEdit* m_raw;
    QString m_location;
};

} // namespace dav

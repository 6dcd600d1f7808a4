/*
 * Shows an XML file either as a two-column tree (element and value) or as raw text. Navigate reads
 * the file and hands the bytes to BuildTree, which walks the QXmlStreamReader tokens with a stack
 * of open tree items. If the file cannot be opened, or the parse fails or nests too deep, the
 * stacked widget switches to the plain-text page, which then shows the error message or the bytes.
 */
#include "preview/TrwXmlView.h"

#include <QFile>
#include <QFontDatabase>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QXmlStreamReader>

namespace dav {

namespace {

// Deeper documents are shown as raw text: the tree is built recursively by Qt's own code paths.
constexpr int kMaxDepth = 256;

QString Attributes(const QXmlStreamAttributes& attributes)
{
    // Each attribute becomes name="value", with the value as the reader returns it; the attributes
    // are joined by single spaces.
    QStringList parts;
    for (const QXmlStreamAttribute& a : attributes) {
        parts << a.qualifiedName().toString() + QStringLiteral("=\"") + a.value().toString()
                         + QLatin1Char('"');
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

TrwXmlView::TrwXmlView(QWidget* parent)
    : QStackedWidget(parent)
    , m_tree(new QTreeWidget(this))
    , m_raw(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("XmlView"));
    setAccessibleName(QStringLiteral("XML view"));
    m_tree->setAccessibleName(QStringLiteral("XML document"));
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({QStringLiteral("Element"), QStringLiteral("Value")});
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_tree->setUniformRowHeights(true);
    m_raw->setAccessibleName(QStringLiteral("XML text"));
    m_raw->setReadOnly(true);
    m_raw->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_raw->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    addWidget(m_tree);
    addWidget(m_raw);
}

bool TrwXmlView::BuildTree(const QByteArray& bytes, QTreeWidgetItem& root)
{
    QXmlStreamReader reader(bytes);
    // The stack of items that new children go under; root stays at the bottom.
    QList<QTreeWidgetItem*> open{&root};
    auto newItem = [&open] {
        return new QTreeWidgetItem(open.back());
    };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // The stack holds root plus the open elements, so 256 nested elements are accepted and
            // the 257th fails.
            if (open.size() > kMaxDepth) {
                return false;
            }
            QTreeWidgetItem* item = newItem();
            item->setText(0, reader.qualifiedName().toString());
            item->setText(1, Attributes(reader.attributes()));
            open.push_back(item);
            break;
        }
        case QXmlStreamReader::EndElement:
            // The guard keeps root on the stack even for an unmatched end tag.
            if (open.size() > 1) {
                open.pop_back();
            }
            break;
        case QXmlStreamReader::Characters:
            if (!reader.isWhitespace() && open.size() > 1) {
                QTreeWidgetItem* item = open.back();
                const QString text = reader.text().toString().trimmed();
                // Text after the attributes is added with a space, so <a x="1">hi</a> gives the
                // value x="1" hi; text split across several tokens is joined the same way.
                item->setText(
                        1,
                        item->text(1).isEmpty() ? text : item->text(1) + QLatin1Char(' ') + text);
            }
            break;
        case QXmlStreamReader::Comment: {
            // A comment becomes its own item under the current element.
            QTreeWidgetItem* item = newItem();
            item->setText(0, QStringLiteral("<!-- -->"));
            item->setText(1, reader.text().toString().trimmed());
            break;
        }
        default:
            break;
        }
    }
    // The reader's error also covers a document that ends before its elements are closed.
    return !reader.hasError();
}

bool TrwXmlView::ShowsTree() const
{
    return currentWidget() == m_tree;
}

void TrwXmlView::Navigate(const QString& fileName)
{
    m_tree->clear();
    m_raw->clear();
    // Each call starts from the empty tree page, so a previous raw view does not remain.
    setCurrentWidget(m_tree);
    m_location = fileName.isEmpty() ? QStringLiteral("about:blank") : fileName;
    if (fileName.isEmpty() || fileName == QLatin1String("about:blank")) {
        return;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_raw->setPlainText(file.errorString());
        setCurrentWidget(m_raw);
        return;
    }
    const QByteArray bytes = file.readAll();
    if (!BuildTree(bytes, *m_tree->invisibleRootItem())) {
        m_tree->clear();
        // The partial tree is dropped and the bytes are shown as UTF-8 text instead.
        m_raw->setPlainText(QString::fromUtf8(bytes));
        setCurrentWidget(m_raw);
        return;
    }
    // The top three levels of items are opened.
    m_tree->expandToDepth(2);
}

} // namespace dav

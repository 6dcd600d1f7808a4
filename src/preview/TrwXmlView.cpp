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

bool TrwXmlView::ShowsTree() const
{
    return currentWidget() == m_tree;
}

void TrwXmlView::Navigate(const QString& fileName)
{
    m_tree->clear();
    m_raw->clear();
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
    QXmlStreamReader reader(bytes);
    QList<QTreeWidgetItem*> open;
    bool ok = true;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (open.size() >= kMaxDepth) {
                ok = false;
                break;
            }
            auto* item =
                    open.isEmpty() ? new QTreeWidgetItem(m_tree) : new QTreeWidgetItem(open.back());
            item->setText(0, reader.qualifiedName().toString());
            item->setText(1, Attributes(reader.attributes()));
            open.push_back(item);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!open.isEmpty()) {
                open.pop_back();
            }
            break;
        case QXmlStreamReader::Characters:
            if (!reader.isWhitespace() && !open.isEmpty()) {
                QTreeWidgetItem* item = open.back();
                const QString text = reader.text().toString().trimmed();
                item->setText(
                        1,
                        item->text(1).isEmpty() ? text : item->text(1) + QLatin1Char(' ') + text);
            }
            break;
        case QXmlStreamReader::Comment: {
            auto* item =
                    open.isEmpty() ? new QTreeWidgetItem(m_tree) : new QTreeWidgetItem(open.back());
            item->setText(0, QStringLiteral("<!-- -->"));
            item->setText(1, reader.text().toString().trimmed());
            break;
        }
        default:
            break;
        }
        if (!ok) {
            break;
        }
    }
    if (!ok || reader.hasError()) {
        m_tree->clear();
        m_raw->setPlainText(QString::fromUtf8(bytes));
        setCurrentWidget(m_raw);
        return;
    }
    m_tree->expandToDepth(2);
}

} // namespace dav

/*
 * Builds the Help menu's material from the window's actions and the program's version data.
 * ActionDescription names an action. KeyEntries turns a list of actions into description-and-keys
 * rows, and ShowKeyInToolTip appends an action's first key to its tool tip. TrwKeysDialog shows
 * those rows in a read-only two-column table. TrwAboutDialog renders the version and the library
 * list as HTML in a selectable label, and Text hands back the same content as plain text, which
 * the label also uses as its accessible description.
 */
#include "preview/TrwHelpDialogs.h"

#include "QvClasses/BasicUtils.h"
#include "preview/LibraryVersions.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

namespace dav {

QString ActionDescription(const QAction& action)
{
    const QVariant described = action.property("keysDescription");
    if (described.isValid() && !described.toString().isEmpty()) {
        return described.toString();
    }
    QString text = action.text();
    // Removes each ampersand that is not followed by another, so "&Open" becomes "Open" and "Save
    // && &Close" becomes "Save & Close".
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return text;
}

std::vector<TrwKeyEntry> KeyEntries(const QList<QAction*>& actions)
{
    std::vector<TrwKeyEntry> entries;
    for (const QAction* action : actions) {
        // Null entries and actions without any key are skipped, so the result can be shorter than
        // the input list.
        if (action == nullptr || action->shortcuts().isEmpty()) {
            continue;
        }
        QStringList keys;
        // Every key of the action goes into one cell, joined by a comma, so an action with two
        // keys still takes a single row.
        for (const QKeySequence& key : action->shortcuts()) {
            keys << key.toString(QKeySequence::NativeText);
        }
        entries.push_back({ActionDescription(*action), keys.join(QStringLiteral(", "))});
    }
    return entries;
}

void ShowKeyInToolTip(QAction& action)
{
    // The status tip wins over the tool tip, and the description is the last resort, so an action
    // with neither tip still gets a readable hint.
    QString hint = action.statusTip().isEmpty() ? action.toolTip() : action.statusTip();
    if (hint.isEmpty()) {
        hint = ActionDescription(action);
    }
    // shortcut() gives only the action's first key, so any further keys stay out of the tool tip.
    const QKeySequence key = action.shortcut();
    action.setToolTip(
            key.isEmpty()
                    ? hint
                    : QStringLiteral("%1 (%2)").arg(hint, key.toString(QKeySequence::NativeText)));
}

// The table gets one row per entry and two columns up front; the loop below only fills cells.
TrwKeysDialog::TrwKeysDialog(const std::vector<TrwKeyEntry>& entries, QWidget* parent)
    : QDialog(parent)
    , m_table(new QTableWidget(static_cast<int>(entries.size()), 2, this))
{
    setObjectName(QStringLiteral("KeysDialog"));
    setWindowTitle(QStringLiteral("Keyboard Shortcuts"));
    setAccessibleName(QStringLiteral("Keyboard shortcuts"));
    m_table->setObjectName(QStringLiteral("KeysTable"));
    m_table->setAccessibleName(QStringLiteral("Keys"));
    m_table->setAccessibleDescription(QStringLiteral("What each key does"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Action"), QStringLiteral("Keys")});
    m_table->verticalHeader()->hide();
    // Cells cannot be edited and a click selects the whole row.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int row = 0; row < static_cast<int>(entries.size()); ++row) {
        m_table->setItem(row, 0, new QTableWidgetItem(entries[size_t(row)].What));
        m_table->setItem(row, 1, new QTableWidgetItem(entries[size_t(row)].Keys));
    }
    // Columns are sized to their text first; the last column then stretches to take the remaining
    // width.
    m_table->resizeColumnsToContents();
    m_table->horizontalHeader()->setStretchLastSection(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button emits rejected, which closes the dialog through reject().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addWidget(buttons);
    resize(460, 480);
}

TrwAboutDialog::TrwAboutDialog(QWidget* parent)
    : QDialog(parent)
    , m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(QStringLiteral("About DA Vivezev"));
    // Every inserted string is HTML-escaped, so a version or library name containing "<" or "&"
    // cannot break the markup.
    QString html = QStringLiteral("<h3>DA Vivezev</h3><p>Version %1</p>"
                                  "<p>The preview, print and export server of a report engine, "
                                  "and a viewer of its result files.</p>"
                                  "<p>Libraries in use:</p><table>")
                           .arg(QString::fromStdString(ProgramVersionText()).toHtmlEscaped());
    for (const auto& [name, version] : LibraryVersions()) {
        html += QStringLiteral("<tr><td>%1</td><td>&nbsp;&nbsp;%2</td></tr>")
                        .arg(QString::fromStdString(name).toHtmlEscaped(),
                             QString::fromStdString(version).toHtmlEscaped());
    }
    html += QStringLiteral("</table>");
    m_label->setObjectName(QStringLiteral("AboutText"));
    m_label->setTextFormat(Qt::RichText);
    m_label->setText(html);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_label->setAccessibleName(QStringLiteral("About"));
    // Text() parses the label's HTML, so this has to come after setText above.
    m_label->setAccessibleDescription(Text());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(buttons);
}

QString TrwAboutDialog::Text() const
{
    // Loading the HTML into a document strips the tags and resolves entities such as &nbsp; before
    // the plain text is taken.
    QTextDocument document;
    document.setHtml(m_label->text());
    return document.toPlainText();
}

} // namespace dav

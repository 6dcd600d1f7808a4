#pragma once

// The Help menu's dialogs: the list of keys and About (the version and the libraries in use),
// and the tool tips that name an action's key.

#include <QDialog>
#include <QList>

#include <vector>

class QAction;
class QLabel;
class QTableWidget;

namespace dav {

struct TrwKeyEntry
{
    QString What;
    QString Keys;
};

// What an action does, for lists: its "keysDescription" property when set, else its caption
// without the mnemonic.
QString ActionDescription(const QAction& action);

// The actions that have keys, in their order: what each does and its keys as the platform
// writes them.
std::vector<TrwKeyEntry> KeyEntries(const QList<QAction*>& actions);

// The action's tool tip becomes its hint followed by its first key in brackets ("Search
// (Ctrl+F)"); an action without a key keeps its hint.
void ShowKeyInToolTip(QAction& action);

class TrwKeysDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TrwKeysDialog(const std::vector<TrwKeyEntry>& entries, QWidget* parent = nullptr);

    QTableWidget* Table() const { return m_table; }

private:
    QTableWidget* m_table;
};

class TrwAboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TrwAboutDialog(QWidget* parent = nullptr);

    // What the dialog says, as plain text.
    QString Text() const;

private:
    QLabel* m_label;
};

} // namespace dav

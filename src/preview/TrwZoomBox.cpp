/*
 * Turns zoom text such as "150%" into a zoom factor and back, and wraps this in an editable combo
 * box of preset steps. Choosing an item or finishing an edit goes through Commit, which parses,
 * clamps and emits ZoomChosen. SetZoom only updates what is shown, with signals blocked.
 */
#include "preview/TrwZoomBox.h"

#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace dav {

std::optional<double> ParseZoomPercent(const QString& text)
{
    QString t = text.trimmed();
    if (t.endsWith(u'%')) {
        t.chop(1);
        t = t.trimmed();
    }
    bool ok = false;
    const double percent = t.toDouble(&ok);
    if (!ok || !std::isfinite(percent)) {
        return std::nullopt;
    }
    // Percent becomes a factor clamped to the box's range: "250 %" gives 2.5, and "1000" gives
    // kMaxZoom.
    return std::clamp(percent / 100.0, TrwZoomBox::kMinZoom, TrwZoomBox::kMaxZoom);
}

QString ZoomPercentText(double zoom)
{
    // Rounds to a whole percent: 0.333 shows as "33%".
    return QStringLiteral("%1%").arg(std::lround(zoom * 100.0));
}

TrwZoomBox::TrwZoomBox(QWidget* parent)
    : QComboBox(parent)
{
    setObjectName(QStringLiteral("ZoomBox"));
    setAccessibleName(QStringLiteral("Zoom"));
    setAccessibleDescription(QStringLiteral("The zoom in percent; type a value from 10% to 400%"));
    setToolTip(QStringLiteral("Zoom (10% to 400%)"));
    setEditable(true);
    // NoInsert keeps typed values from being added as items.
    setInsertPolicy(QComboBox::NoInsert);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setMinimumContentsLength(5);
    lineEdit()->setAccessibleName(QStringLiteral("Zoom in percent"));
    connect(this, &QComboBox::activated, this, [this](int index) { Commit(itemText(index)); });
    connect(lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // editingFinished also fires when focus leaves; the modified flag keeps unchanged text
        // from being committed again.
        if (lineEdit()->isModified()) {
            lineEdit()->setModified(false);
            Commit(lineEdit()->text());
        }
    });
    SetZoom(1.0);
}

void TrwZoomBox::SetSteps(const std::vector<double>& steps)
{
    const QString shown = currentText();
    blockSignals(true);
    clear();
    for (double step : steps) {
        // The 1e-9 tolerance keeps steps that land just outside the limits through floating-point
        // error.
        if (step >= kMinZoom - 1e-9 && step <= kMaxZoom + 1e-9) {
            addItem(ZoomPercentText(step), step);
        }
    }
    // The typed or shown text is restored without selecting an item, so replacing the steps does
    // not change the displayed zoom.
    setCurrentIndex(-1);
    setEditText(shown);
    blockSignals(false);
}

void TrwZoomBox::SetZoom(double zoom)
{
    m_zoom = zoom;
    const QString text = ZoomPercentText(zoom);
    blockSignals(true);
    setCurrentIndex(findText(text));
    setEditText(text);
    blockSignals(false);
    // Clearing the modified flag stops the next editingFinished from committing the text that was
    // just set.
    lineEdit()->setModified(false);
}

void TrwZoomBox::Commit(const QString& text)
{
    const std::optional<double> zoom = ParseZoomPercent(text);
    if (!zoom) {
        SetZoom(m_zoom); // not a number: back to what is shown
        return;
    }
    const int index = findText(text.trimmed());
    // A typed text that matches an item uses the item's stored value, which may be more exact than
    // the rounded percent (an item "33%" can hold 0.3333).
    const double chosen = index >= 0 ? itemData(index).toDouble() : *zoom;
    SetZoom(chosen);
    emit ZoomChosen(chosen);
}

} // namespace dav

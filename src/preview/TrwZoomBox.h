#pragma once

// TrwZoomBox: the toolbar's zoom box. It shows the current zoom in percent and offers the zoom
// steps; a value from 10% to 400% can be typed (a value beyond is brought to the nearer end).

#include <QComboBox>

#include <optional>
#include <vector>

namespace dav {

// The zoom of a typed percentage ("150", "150%", "87.5 %"), brought into 10% to 400%; nothing
// for a text that is not a number.
std::optional<double> ParseZoomPercent(const QString& text);
// A zoom as the box shows it: whole percent.
QString ZoomPercentText(double zoom);

class TrwZoomBox : public QComboBox
{
    Q_OBJECT

public:
    static constexpr double kMinZoom = 0.10;
    static constexpr double kMaxZoom = 4.0;

    explicit TrwZoomBox(QWidget* parent = nullptr);

    // The zooms the list offers (1 is As Is); those outside 10% to 400% are left out.
    void SetSteps(const std::vector<double>& steps);
    // Shows a zoom without asking for it.
    void SetZoom(double zoom);

    double Zoom() const { return m_zoom; }

signals:
    // The user chose or typed a zoom.
    void ZoomChosen(double zoom);

private:
    void Commit(const QString& text);

    double m_zoom = 1.0;
};

} // namespace dav

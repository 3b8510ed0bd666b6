#pragma once

#include <QWidget>

namespace qx {

class LineChart;

// The chart's navigation strip: Home, Zoom and Customize, then a read-out of the
// cursor's chart time and temperature. The buttons only report their clicks: the program
// decides what they do (LineChart::set_zoom_mode, LineChart::home). Zoom is a plain
// button, so it never stays pressed. At the strip's right end, the cursors' toggle stays
// pressed while the measuring cursors are shown.
class ChartToolbar : public QWidget {
    Q_OBJECT
public:
    explicit ChartToolbar(LineChart* canvas, QWidget* parent = nullptr);

signals:
    void home_clicked();
    void zoom_clicked();
    void customize_clicked();
};

}  // namespace qx

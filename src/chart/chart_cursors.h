#pragma once

#include <qcustomplot.h>

#include <QObject>
#include <QPointF>
#include <QString>
#include <optional>

#include "store/chart_time.h"

namespace qx {

class LineChart;

// What the two measuring cursors show: where each stands and its label's text.
struct CursorMarks {
    ChartTime a, b;
    QString a_text, b_text;
    char active = 'A';  // the one the arrow keys move; its label is bold
};

// A cursor's vertical line across the plot.
class CursorLine : public QCPItemStraightLine {
    Q_OBJECT
public:
    CursorLine(QCustomPlot* plot, char name, double x_seconds);
    char name() const { return name_; }
    double x_seconds() const { return point1->coords().x(); }

private:
    char name_;
};

// A cursor's time in a small boxed label at the top of the plot, drawn above the notes.
class CursorLabel : public QCPItemText {
    Q_OBJECT
public:
    CursorLabel(QCustomPlot* plot, char name, double x_seconds, double row_ratio);
    double row_ratio() const { return position->coords().y(); }
};

// Replaces the cursor items of a chart with `marks` (nothing: removes them) and repaints
// only the cursors' layer, so that moving a cursor never redraws the curves.
void draw_cursors(LineChart& chart, const std::optional<CursorMarks>& marks);
// Gives an image copy the cursor items of the chart it copies.
void copy_cursors(const QCustomPlot& from, LineChart& to);
// The x pixel of a cursor line on the chart; none while it is not drawn.
std::optional<double> cursor_pixel(const LineChart& chart, char name);

// Turns presses, drags and arrow keys on a chart into cursor requests while enabled:
// a left press in the plot (outside zoom mode) and the drag after it belong to the
// cursors, not to notes; Left and Right step one reading, ten with Shift.
class CursorControl : public QObject {
    Q_OBJECT
public:
    explicit CursorControl(LineChart* chart);
    void set_enabled(bool on);
    bool enabled() const { return enabled_; }

signals:
    void pressed(QPointF pixel);
    void dragged(QPointF pixel);
    void stepped(int readings);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LineChart* chart_;
    bool enabled_ = false;
    bool dragging_ = false;
    Qt::FocusPolicy saved_focus_ = Qt::NoFocus;
};

}  // namespace qx

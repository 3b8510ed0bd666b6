#include "chart/chart_cursors.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cmath>

#include "chart/line_chart.h"

namespace qx {

namespace {

const QString LAYER = QStringLiteral("cursors");
const QColor A_COLOR(0x1f, 0x5f, 0xbf);
const QColor B_COLOR(0xc2, 0x18, 0x5b);
constexpr double LINE_PT = 1.1;
constexpr double LABEL_PT = 8;
// Labels closer than this (pixels between the lines) would overprint: B goes a row lower.
constexpr double LABEL_ROOM_PX = 130;

QColor color_of(char name) {
    return name == 'A' ? A_COLOR : B_COLOR;
}

// The cursors get a layer of their own above the notes' texts, buffered so that moving
// them repaints that layer alone. It is made the first time cursors are drawn.
QCPLayer* cursor_layer(QCustomPlot& chart) {
    if (QCPLayer* layer = chart.layer(LAYER)) {
        return layer;
    }
    QCPLayer* below = chart.layer(QStringLiteral("note_texts"));
    chart.addLayer(LAYER, below ? below : chart.layer(chart.layerCount() - 1),
                   QCustomPlot::limAbove);
    QCPLayer* layer = chart.layer(LAYER);
    layer->setMode(QCPLayer::lmBuffered);
    return layer;
}

// Whether there were any.
bool remove_cursor_items(QCustomPlot& chart) {
    bool any = false;
    for (int i = chart.itemCount() - 1; i >= 0; --i) {
        QCPAbstractItem* item = chart.item(i);
        if (qobject_cast<CursorLine*>(item) || qobject_cast<CursorLabel*>(item)) {
            chart.removeItem(i);
            any = true;
        }
    }
    return any;
}

template <class Item>
Item* find_item(const QCustomPlot& chart, const QString& name) {
    for (int i = 0; i < chart.itemCount(); ++i) {
        if (auto* item = qobject_cast<Item*>(chart.item(i)); item && item->objectName() == name) {
            return item;
        }
    }
    return nullptr;
}

// Moves a cursor's items, making them the first time (then true). Items that stay on their
// layer keep its buffer valid, so that repainting the layer alone is enough.
bool place_cursor(QCustomPlot& chart, char name, double x, const QString& text, double row,
                  bool bold) {
    bool made = false;
    auto* line =
        find_item<CursorLine>(chart, QStringLiteral("cursor_line_%1").arg(QLatin1Char(name)));
    if (!line) {
        line = new CursorLine(&chart, name, x);
        line->setLayer(LAYER);
        made = true;
    }
    line->point1->setCoords(x, 0);
    line->point2->setCoords(x, 1);
    auto* label =
        find_item<CursorLabel>(chart, QStringLiteral("cursor_label_%1").arg(QLatin1Char(name)));
    if (!label) {
        label = new CursorLabel(&chart, name, x, row);
        label->setLayer(LAYER);
        made = true;
    }
    label->position->setCoords(x, row);
    label->setText(text);
    // Near an end of the plot the label stands inside it, beside its line.
    const QCPAxisRect* rect = chart.axisRect();
    const double half = QFontMetricsF(label->font()).horizontalAdvance(text) / 2 + 4;
    const double px = chart.xAxis->coordToPixel(x);
    label->setPositionAlignment(px - half < rect->left()    ? Qt::AlignTop | Qt::AlignLeft
                                : px + half > rect->right() ? Qt::AlignTop | Qt::AlignRight
                                                            : Qt::AlignTop | Qt::AlignHCenter);
    if (label->font().bold() != bold) {
        QFont font = label->font();
        font.setBold(bold);
        label->setFont(font);
    }
    return made;
}

}  // namespace

CursorLine::CursorLine(QCustomPlot* plot, char name, double x_seconds)
    : QCPItemStraightLine(plot), name_(name) {
    setObjectName(QStringLiteral("cursor_line_%1").arg(QLatin1Char(name)));
    setSelectable(false);
    setPen(QPen(color_of(name), pt_to_px(LINE_PT)));
    point1->setCoords(x_seconds, 0);
    point2->setCoords(x_seconds, 1);
}

CursorLabel::CursorLabel(QCustomPlot* plot, char name, double x_seconds, double row_ratio)
    : QCPItemText(plot) {
    setObjectName(QStringLiteral("cursor_label_%1").arg(QLatin1Char(name)));
    setSelectable(false);
    position->setTypeX(QCPItemPosition::ptPlotCoords);
    position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    position->setCoords(x_seconds, row_ratio);
    setPositionAlignment(Qt::AlignTop | Qt::AlignHCenter);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(qRound(pt_to_px(LABEL_PT)));
    setFont(font);
    setColor(color_of(name));
    setPen(QPen(color_of(name), 1));
    setBrush(Qt::white);
    setPadding(QMargins(3, 1, 3, 1));
}

void draw_cursors(LineChart& chart, const std::optional<CursorMarks>& marks) {
    QCPLayer* layer = cursor_layer(chart);
    bool items_changed = false;
    if (!marks) {
        items_changed = remove_cursor_items(chart);
    } else {
        const double xa = marks->a.seconds(), xb = marks->b.seconds();
        const double apart =
            std::fabs(chart.xAxis->coordToPixel(xa) - chart.xAxis->coordToPixel(xb));
        const double height = std::max(1, chart.axisRect()->height());
        const double b_row = apart < LABEL_ROOM_PX ? pt_to_px(LABEL_PT) * 1.8 / height : 0.0;
        items_changed = place_cursor(chart, 'A', xa, marks->a_text, 0.0, marks->active == 'A');
        items_changed = place_cursor(chart, 'B', xb, marks->b_text, b_row, marks->active == 'B') ||
                        items_changed;
    }
    // Items made or removed leave the layers' buffers to be drawn anew: the chart is drawn
    // as at a redraw, which takes the curves drawn at the last one (a replot of the layers
    // alone would stroke every curve again, seconds on a long range).
    if (items_changed) {
        chart.redraw();
    } else {
        layer->replot();
    }
}

void copy_cursors(const QCustomPlot& from, LineChart& to) {
    for (int i = 0; i < from.itemCount(); ++i) {
        QCPAbstractItem* item = from.item(i);
        if (auto* line = qobject_cast<CursorLine*>(item)) {
            cursor_layer(to);
            auto* twin = new CursorLine(&to, line->name(), line->x_seconds());
            twin->setLayer(LAYER);
        } else if (auto* label = qobject_cast<CursorLabel*>(item)) {
            cursor_layer(to);
            const char name = label->objectName().endsWith(QLatin1Char('A')) ? 'A' : 'B';
            auto* twin =
                new CursorLabel(&to, name, label->position->coords().x(), label->row_ratio());
            twin->setLayer(LAYER);
            twin->setText(label->text());
            twin->setPositionAlignment(label->positionAlignment());
            twin->setFont(label->font());
        }
    }
}

std::optional<double> cursor_pixel(const LineChart& chart, char name) {
    for (int i = 0; i < chart.itemCount(); ++i) {
        if (auto* line = qobject_cast<CursorLine*>(chart.item(i)); line && line->name() == name) {
            return chart.xAxis->coordToPixel(line->x_seconds());
        }
    }
    return std::nullopt;
}

CursorControl::CursorControl(LineChart* chart) : QObject(chart), chart_(chart) {
    chart->installEventFilter(this);
}

void CursorControl::set_enabled(bool on) {
    if (on == enabled_) {
        return;
    }
    enabled_ = on;
    dragging_ = false;
    // The arrow keys need the keyboard focus; the chart takes none while the cursors are off.
    if (on) {
        saved_focus_ = chart_->focusPolicy();
        chart_->setFocusPolicy(Qt::StrongFocus);
    } else {
        chart_->setFocusPolicy(saved_focus_);
    }
}

bool CursorControl::eventFilter(QObject* watched, QEvent* event) {
    // Only input events touch the chart: others also come while it is being destroyed.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease && type != QEvent::KeyPress) {
        return false;
    }
    if (!enabled_ || watched != chart_ || chart_->zoom_mode()) {
        return false;
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton || !chart_->in_plot_area(mouse->localPos())) {
                return false;
            }
            chart_->setFocus(Qt::MouseFocusReason);
            dragging_ = true;
            emit pressed(mouse->localPos());
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (dragging_ && (mouse->buttons() & Qt::LeftButton)) {
                emit dragged(mouse->localPos());
            }
            return false;  // the read-out follows the pointer as ever
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && dragging_) {
                dragging_ = false;
                return true;
            }
            return false;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            const int step = key->modifiers() & Qt::ShiftModifier ? 10 : 1;
            if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) {
                emit stepped(key->key() == Qt::Key_Left ? -step : step);
                return true;
            }
            return false;
        }
        default:
            return false;
    }
}

}  // namespace qx

/*
 * Builds the chart's strip of tool buttons and the cursor read-out. The buttons' icons are painted
 * in code into pixmaps rather than loaded from files. Home, Zoom and Customize only pass their
 * clicks on as the strip's own signals. The read-out follows LineChart::cursor_moved and shows the
 * time and temperature under the cursor.
 */
#include "chart/chart_toolbar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "chart/line_chart.h"

namespace qx {

namespace {

constexpr int ICON_PX = 24;

// Paints at twice the size on a 48 by 48 pixmap and then marks it as ratio 2, so each icon is
// drawn on a 24-unit grid and stays sharp on dense screens.
QIcon draw_icon(const std::function<void(QPainter&)>& paint) {
    QPixmap pm(ICON_PX * 2, ICON_PX * 2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(2, 2);
    // The rounded pen each icon starts with. The painters below may change it for their own
    // strokes.
    p.setPen(QPen(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    paint(p);
    p.end();
    pm.setDevicePixelRatio(2);
    return QIcon(pm);
}

QIcon home_icon() {
    return draw_icon([](QPainter& p) {
        QPainterPath roof;
        roof.moveTo(3, 12);
        roof.lineTo(12, 4);
        roof.lineTo(21, 12);
        p.drawPath(roof);
        p.drawRect(QRectF(6, 11, 12, 9));
        // The door is filled, not outlined, so it stays visible at 24 pixels.
        p.fillRect(QRectF(10.5, 14, 3, 6), Qt::black);
    });
}

QIcon zoom_icon() {
    return draw_icon([](QPainter& p) {
        p.drawEllipse(QPointF(10, 10), 6, 6);
        // A thick handle, then a dashed square inside the lens for the rectangle being zoomed.
        p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14.5, 14.5), QPointF(20.5, 20.5));
        p.setPen(QPen(Qt::black, 1.2, Qt::DashLine));
        p.drawRect(QRectF(7, 7, 6, 6));
    });
}

QIcon customize_icon() {
    return draw_icon([](QPainter& p) {
        // Three slider rows at y 6, 12 and 18, with knobs at x 8, 15 and 11. The white brush hides
        // the line under each knob.
        for (int i = 0; i < 3; ++i) {
            const double y = 6 + 6 * i;
            p.drawLine(QPointF(3, y), QPointF(21, y));
            const double x = i == 1 ? 15 : (i == 0 ? 8 : 11);
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(x, y), 2.5, 2.5);
        }
    });
}

QIcon cursors_icon() {
    return draw_icon([](QPainter& p) {
        // The two cursors in two colours with a double arrow between them, as the button shows
        // measured distances.
        p.setPen(QPen(QColor(0x1f, 0x5f, 0xbf), 2));
        p.drawLine(QPointF(7, 3), QPointF(7, 21));
        p.setPen(QPen(QColor(0xc2, 0x18, 0x5b), 2));
        p.drawLine(QPointF(17, 3), QPointF(17, 21));
        p.setPen(QPen(Qt::black, 1.2));
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        p.drawLine(QPointF(8, 12), QPointF(10.5, 10));
        p.drawLine(QPointF(8, 12), QPointF(10.5, 14));
        p.drawLine(QPointF(16, 12), QPointF(13.5, 10));
        p.drawLine(QPointF(16, 12), QPointF(13.5, 14));
    });
}

QToolButton* make_button(QWidget* parent, const char* name, const QIcon& icon, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(icon);
    button->setIconSize(QSize(ICON_PX, ICON_PX));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    // Every button starts unchecked and not checkable. Only the cursors toggle is made checkable
    // afterwards.
    button->setCheckable(false);
    return button;
}

QFrame* separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

ChartToolbar::ChartToolbar(LineChart* canvas, QWidget* parent) : QWidget(parent) {
    // A fixed height, so the strip never grows with the chart.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(2);
    auto* home = make_button(this, "btn_chart_home", home_icon(), tr("Reset original view"));
    auto* zoom = make_button(this, "btn_chart_zoom", zoom_icon(), tr("Zoom to rectangle"));
    auto* customize =
        make_button(this, "btn_chart_customize", customize_icon(), tr("Edit chart preferences"));
    auto* cursors = make_button(this, "btn_chart_cursors", cursors_icon(),
                                tr("Cursors A and B with measurements (Ctrl+M)"));
    cursors->setCheckable(true);
    auto* readout = new QLabel(this);
    readout->setObjectName(QStringLiteral("label_chart_cursor"));
    readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A minimum width from a sample of the widest read-out, so the label keeps its size as the
    // text changes.
    readout->setMinimumWidth(readout->fontMetrics().horizontalAdvance(
        QStringLiteral("x=0000-00-00 00:00:00  y=-0000.0 °F")));

    layout->addWidget(home);
    layout->addWidget(separator(this));
    layout->addWidget(zoom);
    layout->addWidget(customize);
    layout->addWidget(separator(this));
    // The stretch pushes the read-out and the cursors toggle to the right end.
    layout->addStretch(1);
    layout->addWidget(readout);
    layout->addWidget(cursors);

    // The cursors toggle's clicks are not connected here.
    connect(home, &QToolButton::clicked, this, &ChartToolbar::home_clicked);
    connect(zoom, &QToolButton::clicked, this, &ChartToolbar::zoom_clicked);
    connect(customize, &QToolButton::clicked, this, &ChartToolbar::customize_clicked);
    // The label is the context, so the connection ends with it. An empty position clears the text,
    // and the temperature shows one decimal, for example 451.27 as 451.3.
    connect(canvas, &LineChart::cursor_moved, readout,
            [readout](std::optional<std::pair<ChartTime, double>> at) {
                readout->setText(at ? QStringLiteral("x=%1  y=%2 °F")
                                          .arg(at->first.format("%Y-%m-%d %H:%M:%S"))
                                          .arg(at->second, 0, 'f', 1)
                                    : QString());
            });
}

}  // namespace qx

#pragma once

#include <qcustomplot.h>

#include <QFont>
#include <QPainterPath>
#include <QPen>
#include <QString>
#include <vector>

#include "store/chart_time.h"

namespace qx {

// Ticks exactly at the given positions (duplicates kept), each with its own label; the
// positions outside the axis range are left out when the axis asks for them.
class FixedTicker : public QCPAxisTicker {
public:
    std::vector<double> positions;
    std::vector<QString> labels;

    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                  QVector<double>& ticks, QVector<double>* subTicks,
                  QVector<QString>* tickLabels) override;
};

// The date row: a tick at each given chart time, labelled with its date. Where more of
// them are in view than the axis has room for, only every n-th tick is kept (grid lines
// stay apart) and of those only every m-th is labelled (labels never overprint).
class DateTicker : public QCPAxisTicker {
public:
    static constexpr const char* FORMAT = "%d-%b-%Y";
    std::vector<ChartTime> times;
    double room_px = 0;  // the axis length; 0 until laid out, nothing thinned
    QFont font;          // of the labels, to measure them

    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                  QVector<double>& ticks, QVector<double>* subTicks,
                  QVector<QString>* tickLabels) override;

private:
    double label_room(ChartTime latest) const;
};

// A filled circle of a fixed size on the screen, centred on a point in plot coordinates.
// A circle of a fixed size in pixels around a point of the plot.
class AnchoredCircle : public QCPItemEllipse {
    Q_OBJECT
public:
    AnchoredCircle(QCustomPlot* plot, double diameter_px);
    QCPItemPosition* const anchor;
    double diameter_px() const { return diameter_; }

private:
    double diameter_;
};

class NoteMarker : public AnchoredCircle {
    Q_OBJECT
public:
    NoteMarker(QCustomPlot* plot, double diameter_px, const QColor& color);
};

// Behind the chart's texts: near-white, so that what lies under a text still shows faintly.
inline const QColor TEXT_BACKGROUND(255, 255, 255, 230);

// Text whose left end and baseline sit on its position, drawn as glyph outlines with a
// white halo on a light box so that it stays readable over the curves. The chart may stand it off
// its position (shift, in pixels) where it would overprint another text or leave the plot.
class OutlinedText : public QCPItemText {
    Q_OBJECT
public:
    OutlinedText(QCustomPlot* plot, double halo_px);
    double halo_px() const { return halo_; }
    double line_spacing() const;

    void set_shift(QPointF shift) { shift_ = shift; }
    QPointF shift() const { return shift_; }
    // The glyphs with their halo, relative to the position and without the shift; empty
    // for a text of blanks.
    QRectF ink_box() const;
    // The glyphs with their halo where they are drawn, in pixels.
    QRectF drawn_box() const;

protected:
    void draw(QCPPainter* painter) override;

private:
    // Relative to the position; kept until the text or its font changes, as a chart with
    // many notes would otherwise shape every text several times a redraw.
    const QPainterPath& outline() const;

    double halo_;
    QPointF shift_;
    mutable QPainterPath outline_;
    mutable QString outline_text_;
    mutable QFont outline_font_;
    mutable bool outline_made_ = false;
};

// The legend of an exported chart: a box in the figure's lower left corner with a row of
// short line samples and labels per row, square corners and a drop shadow.
class ImageLegend : public QCPLayerable {
    Q_OBJECT
public:
    struct Entry {
        QPen pen;
        QString label;
    };
    ImageLegend(QCustomPlot* plot, std::vector<Entry> entries, int columns, QFont font);
    QRectF box() const;
    int columns() const { return columns_; }
    const std::vector<Entry>& entries() const { return entries_; }
    // The labels as drawn: cut to their column where the legend would be wider than the
    // image (long channel names), so that every curve keeps its entry.
    std::vector<QString> drawn_labels() const;

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;

private:
    struct Layout {
        std::vector<double> col_w;
        std::vector<QString> labels;
    };
    Layout layout() const;
    std::vector<Entry> entries_;
    int columns_;
    QFont font_;
};

}  // namespace qx

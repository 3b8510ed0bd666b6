#pragma once

#include <qcustomplot.h>

#include <QByteArray>
#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "chart/chart_scales.h"
#include "chart/curve_graph.h"
#include "chart/curve_parts.h"
#include "report/curve_series.h"
#include "store/ordered_map.h"

namespace qx {

// The chart is laid out at 100 dots per inch: px = pt * CHART_DPI / 72.
constexpr double CHART_DPI = 100;
inline double pt_to_px(double pt) {
    return pt * CHART_DPI / 72.0;
}

// A note's text as the chart draws it: at most NOTE_MAX_CHARS characters on at most
// NOTE_MAX_LINES lines, ending in "…" where it was cut, so that a note of any length
// draws quickly. Lists of notes elsewhere show the whole text.
constexpr int NOTE_MAX_CHARS = 200;
constexpr int NOTE_MAX_LINES = 4;
QString shorten_note_text(const QString& txt);
// A view writes the texts of this many notes at most, and no more texts once they hold
// this many characters; further notes show their markers only. More text than this
// cannot be told apart on any chart, and each character costs time at every redraw.
constexpr int NOTE_TEXTS_MAX = 1000;
constexpr int NOTE_TEXT_CHARS_MAX = 10000;
// The text cut to at most max_chars characters on at most max_lines lines, ending in "…"
// where it was cut; a character of two UTF-16 units stays whole.
QString shorten_text(const QString& txt, int max_chars, int max_lines);

class DateTicker;
class FixedTicker;
class ImageLegend;

// The line chart of the first wizard page. The x axis carries chart times as seconds
// (ChartTime::seconds()); everything the chart hands out or takes as an x limit is a
// chart day number (ChartTime::day_number()), the unit of the applied zoom.
class LineChart : public QCustomPlot {
    Q_OBJECT
public:
    explicit LineChart(QWidget* parent = nullptr);
    ~LineChart() override;

    struct CurveHandle {
        QCPGraph* curve_handle = nullptr;
        QString curr_label;
        // Where the curve's chart times go back (see curve_parts), the graphs it goes on
        // in: drawn alike, without a legend entry of their own.
        std::vector<QCPGraph*> more_graphs;
        // All of the curve's graphs, curve_handle first.
        std::vector<QCPGraph*> graphs() const {
            std::vector<QCPGraph*> all{curve_handle};
            all.insert(all.end(), more_graphs.begin(), more_graphs.end());
            return all;
        }
    };
    OrderedMap<QString, CurveHandle> curve_handles;  // drawing order

    // A drawn note: its number, the black marker, the text (null once clear_texts
    // took it off the chart, or where the view holds as much text as it writes) and the
    // coloured dot.
    struct NoteHandle {
        int chart_number = 0;
        QCPItemEllipse* marker = nullptr;
        QCPItemText* text = nullptr;
        QCPItemEllipse* dot = nullptr;
    };
    OrderedMap<std::int64_t, NoteHandle> note_handles;

    // The unzoomed view of the curves last drawn: x in chart day numbers, y in °F.
    std::optional<Limits> before_zoom_limits;
    std::vector<ChartTime> before_zoom_xticks_major, before_zoom_xticks_minor;
    std::vector<double> before_zoom_yticks;

    // Draws at once unless `redraw` is false (the caller draws when it has added the rest).
    void update_curves(const CurveMap& by_sid,
                       const std::optional<Zoom>& applied_zoom = std::nullopt,
                       const Preferences& settings = {}, bool redraw = true);
    static std::pair<std::vector<ChartTime>, std::vector<ChartTime>> calc_xticks(
        const Preferences& settings, ChartTime x_start, ChartTime x_end);
    Limits get_limits() const;
    void clear(bool redraw = true);
    void redraw();
    static QString get_default_color(int ch_db_id);
    static QString get_default_color(const QString& ch_db_id);

    std::vector<double> major_xtick_day_numbers() const;
    std::vector<double> ytick_values() const;
    std::vector<ChartTime> major_xticks() const { return major_; }
    std::vector<ChartTime> minor_xticks() const { return minor_; }
    double xtick_label_rotation() const;  // degrees, counter-clockwise

    QString curve_color(const QString& sid) const;
    void set_curve_color(const QString& sid, const QString& color);
    void set_curve_label(const QString& sid, const QString& label);

    void draw_note(std::optional<std::int64_t> note_id_db, int note_id_chart, const QString& txt,
                   std::pair<ChartTime, double> xy, bool show_txt = false,
                   const QColor& color = QColor(191, 191, 0), bool temp = false,
                   bool redraw = true);
    void clear_texts();
    std::optional<std::int64_t> note_at(const QPointF& pixel) const;
    std::optional<QString> curve_at(const QPointF& pixel,
                                    const std::function<bool(const QString& sid)>& accept) const;
    bool in_plot_area(const QPointF& pixel) const;
    std::pair<ChartTime, double> pixel_to_chart(const QPointF& pixel) const;

    QByteArray get_chart_image(QSizeF print_size = {45, 30}, double print_dpi = 350,
                               bool legend = true, bool zoom_lens_rect = false);
    // The figure an image is drawn from: a copy of this chart at print size, with the
    // legend and the zoom frame; this chart is not touched.
    std::unique_ptr<LineChart> make_image_copy(QSizeF print_size, double print_dpi, bool legend,
                                               bool zoom_lens_rect) const;
    const ImageLegend* image_legend() const { return image_legend_; }  // of an image copy
    std::optional<int> fixed_bottom_margin() const { return fixed_bottom_margin_; }
    static std::array<std::pair<QPointF, QPointF>, 4> _get_rect_lines(std::pair<double, double> x,
                                                                      std::pair<double, double> y);

    // For tests: from how many readings in all a redraw of the screen draws the curves
    // ahead on several threads (see CurveGraph); returns the number before.
    static std::size_t set_draw_ahead_min_points(std::size_t points);

    void set_zoom_mode(bool on);
    bool zoom_mode() const { return zoom_mode_; }
    // `draw`: false when a redraw follows at once anyway.
    void home(bool draw = true);

signals:
    void zoom_pressed();
    void zoom_released();
    void chart_pressed(QMouseEvent* event);
    // The cursor's chart time and temperature, or nothing outside the plotting area.
    void cursor_moved(std::optional<std::pair<ChartTime, double>> at);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateLayout() override;

private:
    void setup_look();
    void set_xticks(const std::vector<ChartTime>& major, const std::vector<ChartTime>& minor,
                    double rotation);
    void set_yticks(std::optional<std::vector<double>> fixed);
    void set_x_view(ChartTime x1, ChartTime x2);
    void apply_layout();
    void apply_zoom_rect(const QRect& rect);
    void place_note_texts();
    void copy_into(LineChart& copy) const;
    void add_legend(LineChart& copy) const;
    QCPAxis* axis_like(const QCPAxis* other) const;

    std::vector<ChartTime> major_, minor_;
    double rotation_ = 0;
    std::optional<std::vector<double>> fixed_yticks_;
    QSharedPointer<FixedTicker> x_ticker_, y_fixed_ticker_;
    QSharedPointer<DateTicker> x2_ticker_;
    QSharedPointer<QCPAxisTicker> y_auto_ticker_;
    bool top_at_088_ = true;  // the screen keeps room above the plot for the date labels
    std::optional<int> fixed_bottom_margin_;
    bool zoom_mode_ = false;
    bool drawing_ahead_ = false;  // in redraw()
    DrawnAhead drawn_ahead_;
    // Texts draw_note put on the chart since it was cleared, and their characters.
    int note_texts_ = 0;
    int note_text_chars_ = 0;
    void remove_items();
    // The readings of the last update's curves and their auto-range top and bottom: an
    // update with the same readings shares them (and so its curves' drawn images).
    struct DrawnCurve {
        std::vector<CurvePart> parts;
        double top = 0, bottom = 0;
    };
    std::map<QString, DrawnCurve> drawn_curves_;
    // Those of the update before that held other readings, unless they hold more than
    // EARLIER_MAX_POINTS readings.
    std::map<QString, DrawnCurve> earlier_curves_;
    static constexpr std::size_t EARLIER_MAX_POINTS = 6'000'000;
    bool zoom_press_active_ = false;
    std::optional<QRect> zoom_rect_;
    ImageLegend* image_legend_ = nullptr;
};

}  // namespace qx

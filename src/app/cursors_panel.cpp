/*
 * Places two measurement cursors, A and B, on the chart and fills a Measurements panel that takes
 * the place of the legend and notes with per-curve measurements between them. One file-level
 * `CursorState` holds whether the cursors are on, their stored-time positions, the active cursor
 * and an index of the drawn curves' reading times. `refresh_cursors` rebuilds the index, then
 * keeps or first places the cursors, then redraws the marks and the table. Presses, drags and
 * steps from `CursorControl` reach `set_time` through `move_cursor_to_pixel` and `step_cursor`.
 * `setup_cursors` must run first: it resets the state and builds the panel widgets that the
 * `widget<>` lookups find by these object names.
 */
#include "app/cursors_panel.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>
#include <set>

#include "app/globals.h"
#include "app/progress.h"
#include "app/setup.h"
#include "app/ui_seams.h"
#include "app/widgets.h"
#include "chart/chart_cursors.h"
#include "chart/chart_toolbar.h"
#include "chart/line_chart.h"
#include "report/csv_text.h"
#include "store/local_time.h"
#include "store/parallel.h"
#include "store/sorted_runs.h"

namespace qx {

namespace {

const QString TOGGLE = QStringLiteral("btn_chart_cursors");
const QString GROUP = QStringLiteral("group_measurements");
const QString TABLE = QStringLiteral("table_measurements");
const QString SPAN = QStringLiteral("label_cursor_span");
const QString THRESHOLD = QStringLiteral("spin_cursor_threshold");
const QString COPY = QStringLiteral("btn_copy_measurements");
const QString EXPORT = QStringLiteral("btn_export_measurements");
// Where the cursors stand at first: this far into the visible range from either side.
constexpr double FIRST_PLACE = 0.25;

// The cursors' state. Reset by setup_cursors at every start of the window; the reading
// index is rebuilt by every refresh that draws.
struct CursorState {
    bool on = false;
    // The stored times of A and B. They stay empty until `place_in_view` or a restore sets them,
    // and they survive refreshes, so the cursors keep their places.
    std::optional<CursorTimes> times;
    // The cursor that drags and key steps move; every `set_time` sets it.
    char active = 'A';
    std::vector<double> reading_ts;  // the drawn curves' samples by stored time, ascending
    // The largest last `dts_ORIG` among the drawn curves, or 0 when there are none.
    // `keep_in_range` accepts cursor times up to the larger of this value and `reading_ts.back()`.
    double last_reading_ts = 0;      // the last reading of the last sample
    // (chart seconds, stored time) of the same samples, by chart time: a press finds
    // its sample here; of the two of the repeated autumn hour, the earlier.
    std::vector<std::pair<double, double>> by_chart;
};
// The one instance, read and written directly by every function below instead of being passed
// around.
CursorState state;

// The curves of the readings kept that are drawn: a refresh that cleared the chart leaves
// the readings of the chart before it.
bool drawn(const QString& sid) {
    return CHART_HANDLE->curve_handles.contains(sid);
}

// The same three index fields as `CursorState`. They are built away from the window and then moved
// into `state` by `build_index`.
struct ReadingIndex {
    std::vector<double> reading_ts;
    double last_reading_ts = 0;
    std::vector<std::pair<double, double>> by_chart;
};

ReadingIndex index_of(const CurveMap& curves, const std::set<QString>& sids) {
    ReadingIndex index;
    // Only the curves named in `sids` contribute. `last_reading_ts` stays 0 when none of them has
    // readings.
    index.reading_ts =
        reading_times(curves, [&sids](const QString& sid) { return sids.count(sid) > 0; });
    for (const auto& [sid, series] : curves) {
        if (sids.count(sid) && !series.dts_ORIG.empty()) {
            index.last_reading_ts = std::max(index.last_reading_ts, series.dts_ORIG.back());
        }
    }
    const std::vector<double>& times = index.reading_ts;
    index.by_chart.resize(times.size());
    const std::size_t half = times.size() / 2;
    // `by_chart` is sized beforehand and each part writes only its own index range, so the two
    // threads never touch the same element. For example, with 5 times `half` is 2: part 0 fills
    // 0–1 and part 1 fills 2–4.
    on_two_threads(2, [&](std::size_t part) {
        const std::size_t end = part == 0 ? half : times.size();
        for (std::size_t i = part == 0 ? 0 : half; i < end; ++i) {
            index.by_chart[i] = {get_localdt_from_ts(times[i]).seconds(), times[i]};
        }
    });
    // In order already but where the clock went back (the repeated autumn hour).
    sort_ascending_runs(index.by_chart);
    return index;
}

// Over a long range of many curves the index takes a while: it is made beside the window,
// which shows the progress bar meanwhile (inside work that shows its own bar, in place).
void build_index() {
    // Curves still cached from a cleared chart stay out of the index.
    std::set<QString> sids;
    for (const auto& [sid, series] : CURRENT_POINTS_CACHE) {
        if (drawn(sid)) {
            sids.insert(sid);
        }
    }
    // The result comes back as the return value, so `sids`, captured by reference, is still alive
    // while the lambda runs.
    ReadingIndex index =
        run_beside_window<ReadingIndex>(QStringLiteral("Placing the cursors"),
                                        [&sids] { return index_of(CURRENT_POINTS_CACHE, sids); });
    state.reading_ts = std::move(index.reading_ts);
    state.last_reading_ts = index.last_reading_ts;
    state.by_chart = std::move(index.by_chart);
}

// Returns the reading nearest to chart time `x`. It is empty only when the index is empty. A time
// before the first entry gives the first reading, and a time past the last gives the last. An
// exact tie goes to the earlier entry: with neighbours at 100 and 110, x = 105 gives 100's reading
// and x = 106 gives 110's.
std::optional<double> reading_at_chart_seconds(double x) {
    const auto& v = state.by_chart;
    if (v.empty()) {
        return std::nullopt;
    }
    // Pairing `x` with `-HUGE_VAL` lands on the first pair whose chart seconds are at least `x`,
    // whatever its stored time.
    auto after = std::lower_bound(v.begin(), v.end(), std::pair{x, -HUGE_VAL});
    if (after == v.begin()) {
        return after->second;
    }
    if (after == v.end()) {
        return v.back().second;
    }
    auto before = after - 1;
    if (x - before->first > after->first - x) {
        return after->second;
    }
    // Among readings shown at the same chart time, the earliest.
    return std::lower_bound(v.begin(), v.end(), std::pair{before->first, -HUGE_VAL})->second;
}

// The curves as the legend shows them now, with their readings.
Measurements measure_now() {
    // `drawn` limits the measurement to drawn curves. Each label and colour is then replaced by
    // what the chart shows for that sid.
    Measurements m = measure(CURRENT_POINTS_CACHE, *state.times,
                             widget<QDoubleSpinBox>(THRESHOLD)->value(), drawn);
    for (CurveMeasurement& c : m.curves) {
        if (const LineChart::CurveHandle* h = CHART_HANDLE->curve_handles.get(c.sid)) {
            c.label = h->curve_handle->name();
            c.color = CHART_HANDLE->curve_color(c.sid);
        }
    }
    return m;
}

// All four must hold; `measure_now` and `marks_now` dereference `state.times` only after this
// check.
bool measurable() {
    return state.on && state.times && !state.reading_ts.empty() &&
           !CHART_HANDLE->curve_handles.empty();
}

QIcon swatch(const QString& color) {
    QPixmap pm(12, 12);
    pm.fill(QColor(color));
    return QIcon(pm);
}

// An item is created once, without the editable flag, and columns after the first are
// right-aligned. Its text is written only when it differs.
void set_cell(QTableWidget* table, int row, int col, const QString& text) {
    QTableWidgetItem* item = table->item(row, col);
    if (!item) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (col > 0) {
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        table->setItem(row, col, item);
    }
    if (item->text() != text) {
        item->setText(text);
    }
}

void show_table() {
    auto* table = widget<QTableWidget>(TABLE);
    auto* span = widget<QLabel>(SPAN);
    if (!measurable()) {
        table->setRowCount(0);
        span->setText(state.on ? QStringLiteral("No curves drawn") : QString());
        return;
    }
    const Measurements m = measure_now();
    const MeasurementTable texts = measurement_table(m);
    span->setText(texts.span);
    const int rows = static_cast<int>(texts.rows.size());
    // Taken before `setRowCount`: columns are sized to their contents only when the number of rows
    // changes, and their widths are otherwise left alone.
    const bool reshaped = table->rowCount() != rows;
    QStringList shown;
    for (int col = 0; col < table->columnCount(); ++col) {
        shown << table->horizontalHeaderItem(col)->text();
    }
    if (shown != texts.columns) {
        table->setColumnCount(texts.columns.size());
        table->setHorizontalHeaderLabels(texts.columns);
    }
    table->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        const QStringList& cells = texts.rows[std::size_t(row)];
        for (int col = 0; col < cells.size(); ++col) {
            set_cell(table, row, col, cells[col]);
        }
        // Indexes `m.curves` by table row, so the table's rows must keep the order and count of
        // `m.curves`. The colour is stored in `UserRole`, so the icon is rebuilt only when the
        // colour changes.
        QTableWidgetItem* label = table->item(row, 0);
        const QString& color = m.curves[std::size_t(row)].color;
        if (label->data(Qt::UserRole).toString() != color) {
            label->setData(Qt::UserRole, color);
            label->setIcon(swatch(color));
        }
    }
    if (reshaped) {
        table->resizeColumnsToContents();
    }
}

// Each label is the cursor's letter followed by its local day, abbreviated month and time to the
// second.
CursorMarks marks_now() {
    auto text = [](char name, double ts) {
        return QString(QLatin1Char(name)) + QLatin1Char(' ') +
               get_localdt_from_ts(ts).format("%d-%b %H:%M:%S");
    };
    return CursorMarks{get_localdt_from_ts(state.times->a_ts),
                       get_localdt_from_ts(state.times->b_ts), text('A', state.times->a_ts),
                       text('B', state.times->b_ts), state.active};
}

void redraw_cursors() {
    // Marks are passed only when measuring is possible; otherwise `draw_cursors` gets none. The
    // table is updated either way.
    draw_cursors(*CHART_HANDLE, measurable() ? std::optional(marks_now()) : std::nullopt);
    show_table();
}

// The first places: a quarter into the visible range from either side.
void place_in_view() {
    // The limits are in days, hence the factor of 86400. For a view from 10.0 to 10.5, `span` is
    // 43200 s, A goes to 864000 + 10800 and B to 907200 − 10800. `value()` relies on the caller
    // having checked that the index is not empty.
    const Limits view = CHART_HANDLE->get_limits();
    const double span = (view.x_to - view.x_from) * 86400.0;
    const double a = reading_at_chart_seconds(view.x_from * 86400.0 + FIRST_PLACE * span).value();
    const double b = reading_at_chart_seconds(view.x_to * 86400.0 - FIRST_PLACE * span).value();
    state.times = CursorTimes{a, b};
}

// Times within the readings stay (on their sample); otherwise both go to the ends.
void keep_in_range() {
    // The caller guarantees that `reading_ts` is not empty. If either time falls outside the
    // range, both cursors move to the first and last readings; otherwise each snaps to a reading.
    const double first = state.reading_ts.front(), last = state.reading_ts.back();
    const double end = std::max(last, state.last_reading_ts);
    auto inside = [first, end](double ts) { return ts >= first && ts <= end; };
    if (!inside(state.times->a_ts) || !inside(state.times->b_ts)) {
        state.times = CursorTimes{first, last};
        return;
    }
    state.times = CursorTimes{snap_to_reading(state.reading_ts, state.times->a_ts).value(),
                              snap_to_reading(state.reading_ts, state.times->b_ts).value()};
}

// Does not snap: callers pass reading times from the index or from `step_reading`.
void set_time(char name, double ts) {
    if (!measurable()) {
        return;
    }
    state.active = name;
    (name == 'A' ? state.times->a_ts : state.times->b_ts) = ts;
    redraw_cursors();
}

void show_panel(bool on) {
    widget<QGroupBox>(GROUP)->setVisible(on);
    widget<QGroupBox>(QStringLiteral("group_legend"))->setVisible(!on);
    widget<QGroupBox>(QStringLiteral("group_notes"))->setVisible(!on);
}

// Shows or hides the panel and the control right away. Placing the cursors is left to the refresh,
// or skipped during a restore.
void toggled(bool on) {
    state.on = on;
    WINDOW->findChild<CursorControl*>()->set_enabled(on);
    show_panel(on);
    // A restored chart's cursors are placed by the refresh that draws it.
    if (CURRENT.flag_do_not_refresh) {
        return;
    }
    if (on) {
        refresh_cursors();
    } else {
        // With `state.on` false, `show_table` empties the table and the span label.
        draw_cursors(*CHART_HANDLE, std::nullopt);
        show_table();
    }
}

// The char of the cursor nearest to a pixel column; A when neither is drawn.
char nearest_cursor(double x_px) {
    const std::optional<double> a = cursor_pixel(*CHART_HANDLE, 'A');
    const std::optional<double> b = cursor_pixel(*CHART_HANDLE, 'B');
    if (!a || !b) {
        return 'A';
    }
    // A tie goes to A, since the comparison is strict.
    return std::abs(*b - x_px) < std::abs(*a - x_px) ? 'B' : 'A';
}

// Does nothing when there is nothing to measure, whereas the export tells the user so.
void copy_clicked() {
    if (!measurable()) {
        return;
    }
    QApplication::clipboard()->setText(measurement_tsv(measurement_table(measure_now())));
}

void export_clicked() {
    if (!measurable()) {
        InfoMessage(QStringLiteral("There are no measurements to export."));
        return;
    }
    const QString path = get_save_file_name(QStringLiteral("Save measurements"),
                                            QStringLiteral("CSV files (*.csv)"));
    if (path.isEmpty()) {
        return;
    }
    // A write failure is reported in a message instead of leaving the handler.
    try {
        write_file_atomically(path, measurement_csv(measurement_table(measure_now())));
    } catch (const std::exception& e) {
        InfoMessage(QStringLiteral("The measurements could not be saved:\n%1")
                        .arg(QString::fromStdString(e.what())));
        return;
    }
    InfoMessage(QStringLiteral("Measurements \"%1\" have been saved.").arg(path));
}

// Each widget that is looked up later gets its object name here. The group starts hidden until the
// toggle shows it.
QGroupBox* build_group() {
    auto* group = new QGroupBox(QStringLiteral("Measurements"));
    group->setObjectName(GROUP);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    auto* span = new QLabel(group);
    span->setObjectName(SPAN);
    span->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(span);
    auto* row = new QHBoxLayout;
    auto* table = new QTableWidget(0, 0, group);
    table->setObjectName(TABLE);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(22);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::ContiguousSelection);
    row->addWidget(table, 1);
    // The controls stand beside the table, which keeps every row it can show.
    auto* controls = new QVBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("Threshold"), group));
    auto* threshold = new QDoubleSpinBox(group);
    threshold->setObjectName(THRESHOLD);
    threshold->setRange(-1000, 5000);
    threshold->setDecimals(0);
    threshold->setSuffix(QStringLiteral(" \u00b0F"));
    threshold->setValue(DEFAULT_THRESHOLD_F);
    // With keyboard tracking off, `valueChanged`, and so the table rebuild, fires only when an
    // edit is finished, not on each keystroke.
    threshold->setKeyboardTracking(false);
    controls->addWidget(threshold);
    auto* copy = new QPushButton(QStringLiteral("Copy"), group);
    copy->setObjectName(COPY);
    copy->setToolTip(QStringLiteral("Copy the table as tab-separated text"));
    controls->addWidget(copy);
    auto* export_csv = new QPushButton(QStringLiteral("Export CSV..."), group);
    export_csv->setObjectName(EXPORT);
    controls->addWidget(export_csv);
    controls->addStretch(1);
    row->addLayout(controls);
    layout->addLayout(row, 1);
    group->hide();
    return group;
}

}  // namespace

void setup_cursors() {
    // Starts from an empty state on every setup, so no cursor times or index carry over into a new
    // window.
    state = CursorState();
    auto* bottom = widget<QWidget>(QStringLiteral("widget_chart_bottom"));
    // Before "Charts in report", in the room the legend and the notes leave.
    static_cast<QBoxLayout*>(bottom->layout())->insertWidget(2, build_group(), 7);
    auto* control = new CursorControl(CHART_HANDLE);
    auto* toggle = widget<QToolButton>(TOGGLE);
    // The toolbar strip's right part belongs to the grid-size label: the toggle joins the
    // read-out in the heading row.
    auto* heading =
        static_cast<QBoxLayout*>(widget<QWidget>(QStringLiteral("widget_chart_readout"))->layout());
    heading->insertWidget(0, toggle);
    on(toggle, &QToolButton::toggled, "cursors_toggled", [](bool on) { toggled(on); });
    // The shortcut toggles the button, so it goes through the same `toggled` handler as a click.
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+M")), WINDOW);
    on(shortcut, &QShortcut::activated, "cursors_shortcut",
       [] { widget<QToolButton>(TOGGLE)->toggle(); });
    // A press makes the nearest cursor active when it lands on a reading, so the drag that follows
    // moves that same cursor.
    on(control, &CursorControl::pressed, "cursor_pressed",
       [](QPointF px) { move_cursor_to_pixel(nearest_cursor(px.x()), px.x()); });
    on(control, &CursorControl::dragged, "cursor_dragged",
       [](QPointF px) { move_cursor_to_pixel(state.active, px.x()); });
    on(control, &CursorControl::stepped, "cursor_stepped",
       [](int readings) { step_cursor(state.active, readings); });
    on(widget<QDoubleSpinBox>(THRESHOLD), QOverload<double>::of(&QDoubleSpinBox::valueChanged),
       "cursor_threshold", [](double) { show_table(); });
    on(widget<QPushButton>(COPY), &QPushButton::clicked, "copy_measurements",
       [](bool) { copy_clicked(); });
    on(widget<QPushButton>(EXPORT), &QPushButton::clicked, "export_measurements",
       [](bool) { export_clicked(); });
}

// Does nothing while the cursors are off or the window or chart is missing. The index is rebuilt
// on every call; existing positions are kept and snapped, and new ones are placed a quarter of the
// way in. The redraw runs even with no readings, so the panel can say that no curves are drawn.
void refresh_cursors() {
    if (!state.on || !WINDOW || !CHART_HANDLE) {
        return;
    }
    build_index();
    if (!state.reading_ts.empty()) {
        if (state.times) {
            keep_in_range();
        } else {
            place_in_view();
        }
    }
    redraw_cursors();
}

// Empty when there is nothing to measure. Otherwise it saves the times and threshold together with
// the table text as it stands.
std::optional<CursorRecord> cursor_record_now() {
    if (!WINDOW || !measurable()) {
        return std::nullopt;
    }
    const Measurements m = measure_now();
    return CursorRecord{m.times, m.threshold_f, measurement_table(m)};
}

// The times are set before the toggle is checked, so the refresh that draws the chart keeps them.
// `setChecked` emits `toggled` only when the checked state actually changes.
void restore_cursors(const std::optional<CursorRecord>& record) {
    if (record) {
        state.times = record->times;
        widget<QDoubleSpinBox>(THRESHOLD)->setValue(record->threshold_f);
    }
    widget<QToolButton>(TOGGLE)->setChecked(record.has_value());
}

void move_cursor_to_pixel(char name, double x_px) {
    if (const std::optional<double> ts =
            reading_at_chart_seconds(CHART_HANDLE->xAxis->pixelToCoord(x_px))) {
        set_time(name, *ts);
    }
}

void step_cursor(char name, int readings) {
    if (!measurable()) {
        return;
    }
    const double from = name == 'A' ? state.times->a_ts : state.times->b_ts;
    // `step_reading` counts `readings` readings from the cursor's current time.
    set_time(name, step_reading(state.reading_ts, from, readings).value());
}

}  // namespace qx

#include "app/ht_check_panel.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/globals.h"
#include "app/progress.h"
#include "app/refresh.h"
#include "app/setup.h"
#include "app/widgets.h"
#include "app/working_state.h"
#include "chart/ht_overlay.h"
#include "chart/line_chart.h"
#include "report/ht_check_settings.h"
#include "store/controller_db.h"
#include "store/local_time.h"
#include "store/reporttool_db.h"

namespace qx {

namespace {

const QString CHECK_BOX = QStringLiteral("check_ht_check");
const QString PANEL = QStringLiteral("dock_ht_check");
const QString TABLE = QStringLiteral("table_ht_results");
const QString VERDICT = QStringLiteral("label_ht_verdict");
const QString PRESET = QStringLiteral("btn_ht_preset");
const QString PLACE_ROLE_TS = QStringLiteral("ts_ms");
const QString PLACE_ROLE_VALUE = QStringLiteral("value");

// Markers beyond this many per curve add nothing a person can read.
constexpr std::size_t MAX_MARKS_PER_CURVE = 50;
constexpr int RESULT_COLUMN = 3;

struct SpinField {
    const char* name;
    const char* label;
    double HtProcedure::*member;
    double min, max;
    int decimals;
};
const SpinField SPIN_FIELDS[] = {
    {"spin_ht_thickness", "Thickness (in)", &HtProcedure::thickness_in, 0.01, 20, 2},
    {"spin_ht_hold_min", "Hold minimum (\u00b0F)", &HtProcedure::hold_min_f, 0, 2500, 0},
    {"spin_ht_hold_max", "Hold maximum (\u00b0F)", &HtProcedure::hold_max_f, 0, 2500, 0},
    {"spin_ht_hold_minutes", "Minimum hold time (min)", &HtProcedure::hold_minutes, 0, 6000, 1},
    {"spin_ht_threshold", "Rates counted above (\u00b0F)", &HtProcedure::threshold_f, 0, 2500, 0},
    {"spin_ht_heat_rate", "Largest heating rate (\u00b0F/h)", &HtProcedure::heat_rate_max, 1, 5000,
     1},
    {"spin_ht_cool_rate", "Largest cooling rate (\u00b0F/h)", &HtProcedure::cool_rate_max, 1, 5000,
     1},
    {"spin_ht_spread", "Largest spread during hold (\u00b0F)", &HtProcedure::spread_max, 0, 2500,
     0},
};

// Programmatic fills of the spin boxes recompute once, at their end.
bool filling_fields = false;

bool check_on() {
    return WINDOW && widget<QCheckBox>(CHECK_BOX)->isChecked();
}

HtProcedure procedure_of_fields() {
    HtProcedure p;
    for (const SpinField& f : SPIN_FIELDS) {
        p.*f.member = widget<QDoubleSpinBox>(QString::fromLatin1(f.name))->value();
    }
    return p;
}

void fill_fields(const HtProcedure& p) {
    const bool was = filling_fields;
    filling_fields = true;
    for (const SpinField& f : SPIN_FIELDS) {
        widget<QDoubleSpinBox>(QString::fromLatin1(f.name))->setValue(p.*f.member);
    }
    filling_fields = was;
}

// The drawn curves, the master first, as the check reads them, named as the chart names
// them: the cache keeps the labels the curves were drawn with, before a legend rename.
std::vector<HtCurve> drawn_curves() {
    std::vector<HtCurve> curves;
    const QString master = CURRENT.chart.master_channel.value_or(QString());
    for (const auto& [sid, series] : CURRENT_POINTS_CACHE) {
        // A refresh that cleared the chart leaves the cache of the chart before it.
        const LineChart::CurveHandle* handle = CHART_HANDLE->curve_handles.get(sid);
        if (!handle) {
            continue;
        }
        HtCurve c{sid,
                  handle->curve_handle->name(),
                  CH_IDS.contains(sid),
                  {},
                  {},
                  &series.dts_ORIG,
                  &series.vals};
        if (sid == master) {
            curves.insert(curves.begin(), std::move(c));
        } else {
            curves.push_back(std::move(c));
        }
    }
    return curves;
}

QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

void show_result(const HtResult& result, const HtProcedure& p) {
    auto* table = widget<QTableWidget>(TABLE);
    table->setRowCount(static_cast<int>(result.criteria.size()));
    int row = 0;
    for (const HtCriterion& c : result.criteria) {
        const QString at = c.place ? ht_time_text(c.place->ts_ms) : QString();
        const QStringList texts{c.name,
                                c.measured,
                                c.limit,
                                ht_verdict_text(c.verdict),
                                ht_worst_text(result, std::size_t(row), p),
                                at};
        for (int col = 0; col < texts.size(); ++col) {
            QTableWidgetItem* item = cell(texts[col]);
            if (c.place) {
                item->setData(Qt::UserRole, QVariantMap{{PLACE_ROLE_TS, c.place->ts_ms},
                                                        {PLACE_ROLE_VALUE, c.place->value}});
            }
            if (col == RESULT_COLUMN && c.verdict != HtVerdict::not_measured) {
                item->setBackground(c.verdict == HtVerdict::pass ? QColor(214, 240, 214)
                                                                 : QColor(250, 210, 210));
            }
            table->setItem(row, col, item);
        }
        ++row;
    }
    table->resizeColumnsToContents();
    auto* verdict = widget<QLabel>(VERDICT);
    verdict->setText(result.passed() ? QStringLiteral("PASS \u2013 the record meets the procedure")
                                     : QStringLiteral("FAIL \u2013 see the rows marked FAIL"));
    verdict->setStyleSheet(result.passed() ? QStringLiteral("color: #1a7f37; font-weight: bold")
                                           : QStringLiteral("color: #c62828; font-weight: bold"));
}

// Each stretch over a rate limit as the readings of its curve between its ends.
std::vector<std::pair<ChartTime, double>> stretch_of(const HtCurve& curve, const HtBreak& b) {
    std::vector<std::pair<ChartTime, double>> points;
    const std::vector<double>& ts = curve.times();
    const auto from = std::lower_bound(ts.begin(), ts.end(), b.from_ms);
    const auto to = std::upper_bound(from, ts.end(), b.to_ms);
    for (auto it = from; it != to; ++it) {
        const auto i = static_cast<std::size_t>(it - ts.begin());
        if (i < curve.values().size()) {
            points.emplace_back(get_localdt_from_ts(*it), curve.values()[i]);
        }
    }
    if (points.empty()) {
        points.emplace_back(get_localdt_from_ts(b.peak.ts_ms), b.peak.value);
    }
    return points;
}

HtOverlay overlay_of(const HtProcedure& p, const std::vector<HtCurve>& curves,
                     const HtResult& result) {
    HtOverlay overlay;
    overlay.band_f = std::pair{p.hold_min_f, p.hold_max_f};
    for (std::size_t c = 0; c < result.curves.size() && c < curves.size(); ++c) {
        const HtCurveResult& curve = result.curves[c];
        std::size_t count = 0;
        for (const auto* breaks : {&curve.heat_breaks, &curve.cool_breaks}) {
            for (const HtBreak& b : *breaks) {
                if (count++ < MAX_MARKS_PER_CURVE) {
                    overlay.breaks.push_back(stretch_of(curves[c], b));
                }
            }
        }
    }
    return overlay;
}

// Shows a row's place on the chart: a line through its time.
void remove_place() {
    for (int i = CHART_HANDLE->itemCount() - 1; i >= 0; --i) {
        if (CHART_HANDLE->item(i)->objectName() == QStringLiteral("ht_check_place")) {
            CHART_HANDLE->removeItem(i);
        }
    }
}

// A zoomed view that leaves a time out pans to centre it, keeping its width and staying
// within the unzoomed view where that is wide enough; the view is kept as the chart's zoom.
void bring_into_view(ChartTime time) {
    const Limits now = CHART_HANDLE->get_limits();
    const double x = time.day_number();
    if (x >= now.x_from && x <= now.x_to) {
        return;
    }
    const double width = now.x_to - now.x_from;
    double from = x - width / 2;
    if (const auto& home = CHART_HANDLE->before_zoom_limits;
        home && home->x_to - home->x_from >= width) {
        from = std::clamp(from, home->x_from, home->x_to - width);
    }
    set_filter({"chart", "applied_zoom"},
               std::optional<Zoom>(Zoom{from, from + width, now.y_from, now.y_to}));
    refresh_chart();
}

void show_place(int row) {
    const QVariantMap place = widget<QTableWidget>(TABLE)->item(row, 0)->data(Qt::UserRole).toMap();
    remove_place();
    if (place.isEmpty()) {
        CHART_HANDLE->redraw();
        return;
    }
    const ChartTime time = get_localdt_from_ts(place.value(PLACE_ROLE_TS).toDouble());
    bring_into_view(time);
    const double x = time.seconds();
    auto* line = new QCPItemStraightLine(CHART_HANDLE);
    line->setObjectName(QStringLiteral("ht_check_place"));
    line->setLayer(QStringLiteral("frame"));
    line->setPen(QPen(QColor(33, 102, 172), 1.5, Qt::DashLine));
    line->point1->setCoords(x, 0);
    line->point2->setCoords(x, 1);
    CHART_HANDLE->redraw();
}

// The check of a long range of many curves takes a second or more: it runs beside the
// window, which shows the progress bar meanwhile (work that shows its own bar waits).
HtResult check_showing_progress(const std::vector<HtCurve>& curves, const HtProcedure& p) {
    return run_beside_window<HtResult>(QStringLiteral("Checking the heat treatment"),
                                       [&curves, &p] { return ht_check(curves, p); });
}

// A check under way: the window runs events while the bar is up, and a change they make
// (a step of a spin box's repeat timer, a refresh) is checked once it ends, with the fields
// and curves as they are then; a result older than the fields is never shown.
bool checking = false;
bool changed_while_checking = false;

void recompute() {
    if (!CHART_HANDLE) {
        return;
    }
    if (checking) {
        changed_while_checking = true;
        return;
    }
    std::optional<HtOverlay> overlay;
    if (check_on() && !CHART_HANDLE->curve_handles.empty()) {
        FlagScope hold(checking, true);
        HtProcedure p;
        std::vector<HtCurve> curves;
        HtResult result;
        do {
            changed_while_checking = false;
            p = procedure_of_fields();
            curves = drawn_curves();
            result = check_showing_progress(curves, p);
        } while (changed_while_checking && CHART_HANDLE && check_on() &&
                 !CHART_HANDLE->curve_handles.empty());
        if (!CHART_HANDLE) {
            return;
        }
        show_result(result, p);
        overlay = overlay_of(p, curves, result);
    } else if (WINDOW) {
        widget<QTableWidget>(TABLE)->setRowCount(0);
        widget<QLabel>(VERDICT)->setText(check_on() ? QStringLiteral("No curves drawn")
                                                    : QString());
        widget<QLabel>(VERDICT)->setStyleSheet(QString());
    }
    remove_place();
    draw_ht_overlay(*CHART_HANDLE, overlay);
}

void procedure_changed() {
    if (filling_fields) {
        return;
    }
    save_ht_procedure(*db_reports_data, procedure_of_fields());
    // A spin box steps as its arrow is pressed; a check showing the bar before the button
    // is let go would keep the release from it, and its repeat timer would go on stepping.
    // The check waits for the button.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        static QTimer* later = nullptr;
        if (!later) {
            later = new QTimer(QCoreApplication::instance());
            later->setSingleShot(true);
            later->setInterval(50);
            QObject::connect(later, &QTimer::timeout, [] {
                if (QGuiApplication::mouseButtons() != Qt::NoButton) {
                    later->start();
                } else if (CHART_HANDLE) {
                    guarded("procedure_changed", [] {
                        recompute();
                        CHART_HANDLE->redraw();
                    });
                }
            });
        }
        later->start();
        return;
    }
    recompute();
    CHART_HANDLE->redraw();
}

QWidget* build_procedure(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* page = new QWidget(scroll);
    auto* layout = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    for (const SpinField& f : SPIN_FIELDS) {
        auto* spin = new QDoubleSpinBox(page);
        spin->setObjectName(QString::fromLatin1(f.name));
        spin->setRange(f.min, f.max);
        spin->setDecimals(f.decimals);
        spin->setKeyboardTracking(false);
        form->addRow(new QLabel(QString::fromUtf8(f.label), page), spin);
    }
    layout->addLayout(form);
    auto* preset = new QPushButton(QStringLiteral("Fill from thickness: ") + HT_PRESET_NAME, page);
    preset->setObjectName(PRESET);
    layout->addWidget(preset);
    auto* note = new QLabel(
        QStringLiteral("Rates over a 15-minute sliding window above the threshold. Check the "
                       "preset against the procedure that applies."),
        page);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

QWidget* build_result(QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    auto* verdict = new QLabel(page);
    verdict->setObjectName(VERDICT);
    verdict->setWordWrap(true);
    layout->addWidget(verdict);
    auto* table = new QTableWidget(0, 6, page);
    table->setObjectName(TABLE);
    table->setHorizontalHeaderLabels({QStringLiteral("Criterion"), QStringLiteral("Measured"),
                                      QStringLiteral("Limit"), QStringLiteral("Result"),
                                      QStringLiteral("Worst curve"), QStringLiteral("At")});
    // Beside the chart the table is narrow: the result follows the criterion's name.
    table->horizontalHeader()->moveSection(RESULT_COLUMN, 1);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(22);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setToolTip(QStringLiteral("A click on a row shows its place on the chart."));
    layout->addWidget(table, 1);
    return page;
}

// The chart's frame becomes the centre of a main window of its own inside the page, so
// that the panel docks beside the chart (or under it), floating only when undocked.
QDockWidget* build_panel() {
    auto* frame = widget<QFrame>(QStringLiteral("frame_chart"));
    auto* holder = new QMainWindow;
    holder->setObjectName(QStringLiteral("window_chart_docks"));
    holder->setWindowFlags(Qt::Widget);
    holder->setDockOptions(QMainWindow::AnimatedDocks);
    // The layout hands back the frame's old item, which is ours to delete.
    delete frame->parentWidget()->layout()->replaceWidget(frame, holder);
    holder->setCentralWidget(frame);

    auto* panel = new QDockWidget(QStringLiteral("Heat treatment check"), holder);
    panel->setObjectName(PANEL);
    panel->setAllowedAreas(Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
    panel->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                       QDockWidget::DockWidgetFloatable);
    auto* tabs = new QTabWidget(panel);
    tabs->setObjectName(QStringLiteral("tabs_ht_check"));
    tabs->addTab(build_result(tabs), QStringLiteral("Result"));
    tabs->addTab(build_procedure(tabs), QStringLiteral("Procedure"));
    panel->setWidget(tabs);
    holder->addDockWidget(Qt::RightDockWidgetArea, panel);
    panel->hide();
    return panel;
}

// Closing the panel turns the check off.
class UncheckOnClose : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            widget<QCheckBox>(CHECK_BOX)->setChecked(false);
        }
        return false;
    }
};

// The first time it shows beside the chart the panel takes about two fifths of the room,
// enough for the criteria and their results; the table scrolls to the rest.
void show_panel(bool shown) {
    auto* panel = widget<QDockWidget>(PANEL);
    panel->setVisible(shown);
    if (shown && !panel->property("sized").toBool() && !panel->isFloating()) {
        panel->setProperty("sized", true);
        auto* holder = static_cast<QMainWindow*>(panel->parentWidget());
        const int width = std::clamp(holder->width() * 2 / 5, 300, 560);
        holder->resizeDocks({panel}, {width}, Qt::Horizontal);
    }
}

// Keeps the check box in the top right corner of the chart as the chart is resized.
class KeepTopRight : public QObject {
public:
    explicit KeepTopRight(QWidget* kept) : QObject(kept), kept_(kept) { place(); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            place();
        }
        return false;
    }

private:
    void place() {
        const QWidget* chart = kept_->parentWidget();
        kept_->move(chart->width() - kept_->width() - 8, 4);
    }
    QWidget* kept_;
};

}  // namespace

void setup_ht_check() {
    // The toolbar strip is full; the chart's top right corner, beside the toolbar, is free.
    auto* toggle = new QCheckBox(QStringLiteral("Heat treatment check"), CHART_HANDLE);
    toggle->setObjectName(CHECK_BOX);
    // On a light ground of its own, as the chart's texts are: a curve under it stays behind.
    toggle->setAutoFillBackground(true);
    QPalette ground = toggle->palette();
    ground.setColor(QPalette::Window, TEXT_BACKGROUND);
    toggle->setPalette(ground);
    toggle->adjustSize();
    CHART_HANDLE->installEventFilter(new KeepTopRight(toggle));
    toggle->show();
    QDockWidget* panel = build_panel();
    panel->installEventFilter(new UncheckOnClose(panel));
    fill_fields(load_ht_procedure(*db_reports_data));

    for (const SpinField& f : SPIN_FIELDS) {
        on(widget<QDoubleSpinBox>(QString::fromLatin1(f.name)),
           QOverload<double>::of(&QDoubleSpinBox::valueChanged), "ht_check_procedure",
           [](double) { procedure_changed(); });
    }
    on(widget<QPushButton>(PRESET), &QPushButton::clicked, "ht_check_preset", [](bool) {
        const HtProcedure p = procedure_of_fields();
        fill_fields(ht_preset_ucs56_p1(p.thickness_in, p));
        procedure_changed();
    });
    on(toggle, &QCheckBox::toggled, "ht_check_toggled", [](bool checked) {
        show_panel(checked);
        recompute();
        CHART_HANDLE->redraw();
    });
    on(widget<QTableWidget>(TABLE), &QTableWidget::cellClicked, "ht_check_row",
       [](int row, int) { show_place(row); });
}

void refresh_ht_check() {
    if (WINDOW && WINDOW->findChild<QCheckBox*>(CHECK_BOX)) {
        recompute();
    }
}

void relabel_ht_check() {
    if (CHART_HANDLE && WINDOW && WINDOW->findChild<QCheckBox*>(CHECK_BOX) && check_on() &&
        !CHART_HANDLE->curve_handles.empty()) {
        const HtProcedure p = procedure_of_fields();
        show_result(ht_check(drawn_curves(), p), p);
    }
}

std::optional<HtRecord> ht_record_now() {
    const std::optional<HtCheckNow> now = ht_check_now();
    if (!now) {
        return std::nullopt;
    }
    const HtProcedure& p = now->procedure;
    auto num = [](double v, int decimals) { return QString::number(v, 'f', decimals); };
    HtRecord record;
    record.procedure.set(QStringLiteral("Thickness"),
                         num(p.thickness_in, 2) + QStringLiteral(" in"));
    record.procedure.set(
        QStringLiteral("Hold band"),
        QStringLiteral("%1 \u2013 %2 \u00b0F").arg(num(p.hold_min_f, 0), num(p.hold_max_f, 0)));
    record.procedure.set(QStringLiteral("Minimum hold time"),
                         ht_limit_duration_text(p.hold_minutes));
    record.procedure.set(QStringLiteral("Rates counted above"),
                         num(p.threshold_f, 0) + QStringLiteral(" \u00b0F"));
    record.procedure.set(QStringLiteral("Largest heating rate"),
                         num(p.heat_rate_max, 1) + QStringLiteral(" \u00b0F/h"));
    record.procedure.set(QStringLiteral("Largest cooling rate"),
                         num(p.cool_rate_max, 1) + QStringLiteral(" \u00b0F/h"));
    record.procedure.set(QStringLiteral("Largest spread during the hold"),
                         num(p.spread_max, 0) + QStringLiteral(" \u00b0F"));
    record.procedure.set(
        QStringLiteral("Method"),
        QStringLiteral("rates over a 15-minute sliding window; hold: the longest stretch with "
                       "every control curve in the band; drop-out: a gap of more than 3 "
                       "logging intervals; flat line: no change for 30 minutes while the "
                       "master moves"));
    record.columns = QStringList{QStringLiteral("Criterion"),   QStringLiteral("Measured"),
                                 QStringLiteral("Limit"),       QStringLiteral("Result"),
                                 QStringLiteral("Worst curve"), QStringLiteral("At")};
    for (std::size_t i = 0; i < now->result.criteria.size(); ++i) {
        const HtCriterion& c = now->result.criteria[i];
        record.rows.push_back({c.name, c.measured, c.limit, ht_verdict_text(c.verdict),
                               ht_worst_text(now->result, i, p),
                               c.place ? ht_time_text(c.place->ts_ms) : QString()});
    }
    record.verdict = now->result.passed() ? QStringLiteral("PASS") : QStringLiteral("FAIL");
    record.procedure_values = p;
    auto with_offset = [](double ts_ms) { return local_time_with_offset(ts_ms, "%Y-%m-%d %H:%M"); };
    record.range = QStringLiteral("%1 to %2")
                       .arg(with_offset(CURRENT.chart.chart_dt_start.value_or(0)),
                            with_offset(CURRENT.chart.chart_dt_end.value_or(0)));
    const QString master = CURRENT.chart.master_channel.value_or(QString());
    for (const HtCurve& c : drawn_curves()) {
        const QString kind = c.sid == master ? QStringLiteral("master")
                             : c.control     ? QStringLiteral("slave")
                                             : QStringLiteral("thermocouple");
        // The longest label a curve takes leaves room for what follows it in a report entry.
        const QString tail = QStringLiteral(" (%1, %2)").arg(c.sid, kind);
        record.curves << shorten_text(c.label, NAME_LIMIT - int(tail.size()), NAME_LIMIT) + tail;
    }
    return record;
}

void restore_ht_check(const std::optional<HtRecord>& record) {
    if (!WINDOW || !WINDOW->findChild<QCheckBox*>(CHECK_BOX)) {
        return;
    }
    if (record && record->procedure_values) {
        fill_fields(*record->procedure_values);
    }
    widget<QCheckBox>(CHECK_BOX)->setChecked(record.has_value());
}

std::optional<HtCheckNow> ht_check_now() {
    if (!check_on() || CURRENT_POINTS_CACHE.empty()) {
        return std::nullopt;
    }
    HtCheckNow now{procedure_of_fields(), {}};
    now.result = ht_check(drawn_curves(), now.procedure);
    return now;
}

}  // namespace qx

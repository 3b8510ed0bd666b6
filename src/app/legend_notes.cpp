#include "app/legend_notes.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/ht_check_panel.h"
#include "app/refresh.h"
#include "app/setup.h"
#include "app/ui_seams.h"
#include "app/widgets.h"
#include "chart/line_chart.h"
#include "report/measurements.h"
#include "store/local_time.h"

namespace qx {

namespace {

const QString SID = QStringLiteral("sid");
const QString COLOR_PICKER = QStringLiteral("color_picker");
const QColor NOTE_MARKER_RED(255, 0, 0);

const char* const NOTES_HELP =
    "Usage:\n\nTo add a note, click over a curve at the desired time.\nTo delete a note, click "
    "over its bullet on the curve.\nTo edit a note, use the table.\n\nNotes are global and "
    "appear at all charts referring a curve.";

QTableWidget* legend_table() {
    return widget<QTableWidget>(QStringLiteral("table_legend"));
}
QTableWidget* notes_table() {
    return widget<QTableWidget>(QStringLiteral("table_notes"));
}

QVariantMap data_of(const QTableWidgetItem* item) {
    return item->data(Qt::UserRole).toMap();
}

void set_legend(const CustomLegend& legend) {
    set_filter({"chart", "chart_custom_legend"}, legend);
}

// A cell shows at most this many characters of its text, far more than its width holds.
constexpr int CELL_MAX_CHARS = 1000;

// Cells show a cut copy of their text: laying out a note of a megabyte at every paint of the
// table would stall the window. The cell keeps its whole text, and so does its editor,
// which would otherwise cut a text to 32,767 characters and store it so cut.
class ShortTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override {
        return shorten_text(QStyledItemDelegate::displayText(value, locale), CELL_MAX_CHARS,
                            std::numeric_limits<int>::max());
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setMaxLength(std::numeric_limits<int>::max());
        }
        return editor;
    }
};

void set_up_table(QTableWidget* table) {
    table->setItemDelegate(new ShortTextDelegate(table));
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(26);
    table->setColumnCount(2);
    table->setColumnWidth(0, 30);
}

// A press on a note's marker: offer to delete it. True when a note was hit.
bool handle_note_press(const QPointF& pos) {
    const std::optional<std::int64_t> note_id = CHART_HANDLE->note_at(pos);
    if (!note_id) {
        return false;
    }
    const int number = CHART_HANDLE->note_handles.get(*note_id)->chart_number;
    const PromptResult answer =
        InfoMessage(QStringLiteral("Do you want to <b>delete</b> note %1?<br>This action affects "
                                   "all charts referring to this curve.")
                        .arg(number),
                    true);
    if (answer.accepted) {
        delete_note(*db_controller_data, current_scope(), *note_id);
        refresh_chart();
    }
    return true;
}

// A press on a control channel's curve: ask for a note's text and store it there.
void handle_curve_press(const QPointF& pos) {
    if (!CHART_HANDLE->in_plot_area(pos)) {
        return;
    }
    const std::optional<QString> sid =
        CHART_HANDLE->curve_at(pos, [](const QString& name) { return CH_IDS.contains(name); });
    if (!sid) {
        return;
    }
    const auto [clicked, temperature] = CHART_HANDLE->pixel_to_chart(pos);
    CHART_HANDLE->draw_note(std::nullopt, 0, QString(), {clicked, temperature}, false,
                            NOTE_MARKER_RED, true, true);
    try {
        const PromptResult answer = InfoMessage(QStringLiteral("Adding note for \"%1\" (%2):")
                                                    .arg(*sid, clicked.format("%Y-%m-%d %H:%M")),
                                                true, true);
        if (answer.accepted) {
            const CurveSeries* curve = CURRENT_POINTS_CACHE.get(*sid);
            const double at = curve ? press_instant(*curve, clicked, temperature,
                                                    CURRENT.chart.chart_dt_start.value_or(
                                                        -std::numeric_limits<double>::infinity()),
                                                    CURRENT.chart.chart_dt_end.value_or(
                                                        std::numeric_limits<double>::infinity()))
                                    : _to_db(clicked);
            insert_note(*db_controller_data, current_scope(), *CH_IDS.get(*sid), at, temperature,
                        answer.text.value_or(QString()));
        }
    } catch (...) {
        // The marker of the press stands for no note: it must not stay on the chart, nor go
        // into a report's image. The failure told is the note's.
        try {
            refresh_chart();
        } catch (...) {
        }
        throw;
    }
    refresh_chart();
}

}  // namespace

CustomLegend get_current_table_legend_w_previous() {
    CustomLegend legend = CURRENT.chart.chart_custom_legend;
    QTableWidget* table = legend_table();
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* color_cell = table->item(row, 0);
        if (!color_cell) {
            continue;
        }
        legend.set(
            data_of(color_cell).value(SID).toString(),
            LegendEntry{color_cell->background().color().name(), texter(table->item(row, 1))});
    }
    return legend;
}

double _to_db(ChartTime clicked) {
    return get_ts_from_localdt(clicked);
}

double press_instant(const CurveSeries& curve, ChartTime clicked, double temperature,
                     double from_ts, double to_ts) {
    const double first = _to_db(clicked);
    // The same wall-clock time an offset change later: the repeated hour's second run.
    const auto seconds = std::int64_t(std::floor(first / 1000));
    const double later =
        first + 1000.0 * (utc_offset_at(seconds) - utc_offset_at(seconds + 4 * 3600));
    if (!(later > first) || get_localdt_from_ts(later) != clicked) {
        return first;
    }
    auto off_by = [&](double ts) {
        if (ts < from_ts || ts > to_ts) {
            return std::numeric_limits<double>::infinity();
        }
        const std::optional<double> v = value_at(curve, ts);
        return v ? std::fabs(*v - temperature) : std::numeric_limits<double>::max();
    };
    return off_by(later) < off_by(first) ? later : first;
}

void _legend_changed_color(QTableWidgetItem* item) {
    const QVariantMap data = data_of(item);
    if (!data.value(COLOR_PICKER).toBool()) {
        return;
    }
    const QColor current = item->background().color();
    const QColor chosen = get_color(current);
    if (!chosen.isValid() || chosen.name() == current.name()) {
        return;
    }
    const QString color = chosen.name();
    item->setBackground(QColor(color));
    CHART_HANDLE->set_curve_color(data.value(SID).toString(), color);
    CHART_HANDLE->redraw();
    set_legend(get_current_table_legend_w_previous());
}

void _legend_changed_label(QTableWidgetItem* item) {
    const QVariantMap data = data_of(item);
    if (data.value(COLOR_PICKER).toBool()) {
        return;
    }
    const QString sid = data.value(SID).toString();
    // The legend's refill after every redraw sets each label again: only a new name is news.
    const LineChart::CurveHandle* handle = CHART_HANDLE->curve_handles.get(sid);
    const bool renamed = handle && handle->curve_handle->name() != item->text();
    CHART_HANDLE->set_curve_label(sid, item->text());
    set_legend(get_current_table_legend_w_previous());
    if (renamed) {
        relabel_ht_check();
    }
}

void _table_notes_changed(QTableWidgetItem* item) {
    const QVariantMap note = data_of(item);
    if (note.isEmpty() || item->text() == note.value(QStringLiteral("label")).toString()) {
        return;
    }
    try {
        update_note_label(*db_controller_data, current_scope(),
                          note.value(QStringLiteral("id")).toLongLong(), item->text());
    } catch (...) {
        // The table shows the stored text again: a chart added to the report takes its
        // notes from it.
        const QSignalBlocker hold(item->tableWidget());
        item->setText(note.value(QStringLiteral("label")).toString());
        throw;
    }
    refresh_chart();
}

void _chart_clicked(QMouseEvent* event) {
    // A press in zoom mode belongs to the zoom rectangle, whichever button it is.
    if (CURRENT.flag_zooming || CHART_HANDLE->zoom_mode() || !db_controller_data) {
        return;
    }
    const QPointF pos = event->localPos();
    if (handle_note_press(pos)) {
        return;
    }
    handle_curve_press(pos);
}

void setup_legend_notes() {
    QTableWidget* legend = legend_table();
    set_up_table(legend);
    legend->setColumnWidth(1, 120);
    // Labels take the width the window gives the legend.
    legend->horizontalHeader()->setStretchLastSection(true);
    on(legend, &QTableWidget::itemClicked, "_legend_changed_color",
       [](QTableWidgetItem* item) { _legend_changed_color(item); });
    on(legend, &QTableWidget::itemChanged, "_legend_changed_label",
       [](QTableWidgetItem* item) { _legend_changed_label(item); });

    QTableWidget* notes = notes_table();
    set_up_table(notes);
    notes->horizontalHeader()->setStretchLastSection(true);
    on(notes, &QTableWidget::itemChanged, "_table_notes_changed",
       [](QTableWidgetItem* item) { _table_notes_changed(item); });

    auto* display = widget<QCheckBox>(QStringLiteral("check_display_notes"));
    set_filter({"chart", "show_notes_txt"}, display->isChecked());
    on(display, &QCheckBox::stateChanged, "check_display_notes", [display](int) {
        set_filter({"chart", "show_notes_txt"}, display->isChecked(), false,
                   [] { refresh_notes(); });
    });

    on(widget<QToolButton>(QStringLiteral("btn_help_notes")), &QToolButton::clicked,
       "btn_help_notes", [](bool) { InfoMessage(QString::fromLatin1(NOTES_HELP)); });
}

}  // namespace qx

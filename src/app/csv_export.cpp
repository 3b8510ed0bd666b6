/*
 * Writes the curves the chart currently draws to a CSV file the user picks, with a progress bar
 * while the text is built. `_export_csv_clicked` narrows `CURRENT_POINTS_CACHE` to curves that
 * have a chart handle, passes them to `make_csv` and writes the result atomically;
 * `setup_csv_export` wires the button and leaves it disabled.
 */
#include "app/csv_export.h"

#include <QPushButton>

#include "app/globals.h"
#include "app/progress.h"
#include "app/setup.h"
#include "app/ui_seams.h"
#include "app/widgets.h"
#include "chart/line_chart.h"
#include "report/csv_text.h"

namespace qx {

void _export_csv_clicked() {
    const QString path =
        get_save_file_name(QStringLiteral("Save CSV file"), QStringLiteral("CSV files (*.csv)"));
    if (path.isEmpty()) {
        return;
    }
    // What the chart shows: a refresh that cleared the chart leaves an older copy behind.
    // The readings are copied only then: a long range of many curves takes gigabytes.
    auto drawn = [](const QString& sid) {
        return CHART_HANDLE && CHART_HANDLE->curve_handles.contains(sid);
    };
    bool all_drawn = true;
    for (const auto& [sid, curve] : CURRENT_POINTS_CACHE) {
        all_drawn = all_drawn && drawn(sid);
    }
    CurveMap some;
    if (!all_drawn) {
        for (const auto& [sid, curve] : CURRENT_POINTS_CACHE) {
            if (drawn(sid)) {
                some.set(sid, curve);
            }
        }
    }
    // The cache is used by reference when every curve in it is drawn, so the filtered copy is made
    // only when it is needed.
    const CurveMap& shown = all_drawn ? CURRENT_POINTS_CACHE : some;
    constexpr int STEPS = 100;
    SlowWork work(QStringLiteral("Exporting the CSV file"), STEPS);
    int told = 0;
    const QByteArray csv = make_csv(shown, [&](double done) {
        // `make_csv` reports a fraction done. The bar is advanced up to `int(done * 100)` steps,
        // so `done` = 0.375 after 30 steps adds 7 steps and leaves `told` at 37.
        for (; told < int(done * STEPS); ++told) {
            work.step();
        }
    });
    write_file_atomically(path, csv);
    work.finish();
    InfoMessage(QStringLiteral("Exported CSV \"%1\" has been saved.").arg(path));
}

void setup_csv_export() {
    auto* button = widget<QPushButton>(QStringLiteral("btn_export_csv"));
    button->setEnabled(false);
    on(button, &QPushButton::clicked, "_export_csv_clicked", [](bool) { _export_csv_clicked(); });
}

}  // namespace qx

// Composes the README's sample report from the demo data in the window, as a person would,
// and writes the report's snapshot document:
//   qx-demo-report DEMO_DIR SNAPSHOT.json
// DEMO_DIR is a folder made by qx-demo-data; the window is never shown on a screen when
// QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <cstdio>
#include <exception>

#include "app/globals.h"
#include "app/history.h"
#include "app/main_window.h"
#include "app/ui_seams.h"
#include "app/widgets.h"
#include "report/csv_text.h"
#include "store/local_time.h"
#include "store/reporttool_db.h"

using namespace qx;

namespace {

// Two arguments exactly; any other count prints this and exits with 2.
const char* const USAGE = "usage: qx-demo-report DEMO_DIR SNAPSHOT.json\n";

// Matched against the text in the title table's first column; names that match no row are ignored.
const std::pair<const char*, const char*> TITLE_VALUES[] = {
    {"Chart ID", "CH-7"},
    {"Line / ISO / Drawing No.", "ISO-4471-21 rev. B"},
    {"Weld ID", "W104"},
    {"Material", "SA-106 Gr. B"},
    {"Size / SCH", "8\" SCH 80"},
    {"Customer", "ACME Pipe & Steel"},
    {"P.O. / W.O. No.", "PO 55120 / WO 8812"},
};

// Nothing waits for a person: every prompt is answered OK, every dialog cancelled.
void answer_everything() {
    UiResponders r;
    // The prompt text goes to stderr, so a prompt that appears unexpectedly during a run still
    // shows in the log.
    r.prompt = [](const PromptRequest& request) {
        std::fprintf(stderr, "prompt: %s\n", request.text.toUtf8().constData());
        return PromptResult{1, request.input_fill};
    };
    r.file = [](const FileDialogRequest&) { return QString(); };
    r.color = [](const QColor&) { return QColor(); };
    r.settings = [](const auto&) { return SettingsDialogResult{}; };
    r.open_file = [](const QString&) { return true; };
    install_ui_responders(r);
}

void compose() {
    // The controller is chosen first so that the steps after it act on that controller's data.
    widget<QComboBox>(QStringLiteral("combo_controller_id"))->setCurrentText("10.0.0.21");
    widget<QPushButton>(QStringLiteral("btn_all_tc"))->click();
    widget<QCheckBox>(QStringLiteral("check_display_notes"))->setChecked(true);
    widget<QLineEdit>(QStringLiteral("lineedit_chart_name"))->setText("PWHT W104");
    widget<QPushButton>(QStringLiteral("btn_add_chart_to_report"))->click();
    // A count other than one means the add step did not take effect, so the run stops instead of
    // writing an empty report.
    if (REPORT_SNAPSHOT.chart_count() != 1) {
        throw std::runtime_error("the chart was not added to the report");
    }
    auto* title = widget<QTableWidget>(QStringLiteral("table_title_fields"));
    // Row 0 is skipped; each later row whose name matches an entry gets a new value item in column
    // 1.
    for (int row = 1; row < title->rowCount(); ++row) {
        for (const auto& [name, value] : TITLE_VALUES) {
            if (texter(title->item(row, 0)) == QLatin1String(name)) {
                title->setItem(row, 1, new QTableWidgetItem(QString::fromUtf8(value)));
            }
        }
    }
}

QByteArray snapshot_document() {
    // Completion fields are read from the window before the snapshot is written, so they reflect
    // the title values set in compose().
    complete_snapshot(REPORT_SNAPSHOT, completion_fields_from_window());
    return write_snapshot_document(REPORT_SNAPSHOT);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    try {
        // Made absolute before the directory change, which would otherwise resolve a relative
        // SNAPSHOT path inside DEMO_DIR.
        const QString out = QFileInfo(args[1]).absoluteFilePath();
        if (!QDir::setCurrent(args[0])) {
            throw std::runtime_error("cannot enter " + args[0].toStdString());
        }
        // Responders are installed before anything can prompt, and the database and local time are
        // set up before the window is built.
        answer_everything();
        db_reports_data = open_reporttool_db();
        init_local_time();
        APP = &app;
        build_window();
        show_window();
        compose();
        write_file_atomically(out, snapshot_document());
        // The window is deleted while the QApplication is still alive.
        delete WINDOW;
        WINDOW = nullptr;
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qx-demo-report: %s\n", e.what());
        return 1;
    }
}

#include "app/main_window.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QUiLoader>
#include <iostream>

#include "app/globals.h"
#include "app/setup.h"
#include "app/ui_seams.h"
#include "app/widgets.h"
#include "store/local_time.h"
#include "store/reporttool_db.h"
#include "store/version.h"

namespace qx {

namespace {

const char* const NO_CONTROLLER_MESSAGE =
    "IMPORTANT MESSAGE:\n\nNo controller data has been found!\nPlease ensure you have the "
    "database file(s) at the same folder as the Report Tool.\n\nFor example:\n\n - "
    "10.0.0.XXX-DB.db";

QWidget* load_form() {
    QFile form(resource_path(QStringLiteral("resources/reporttool1.ui")));
    if (!form.open(QFile::ReadOnly)) {
        throw std::runtime_error(
            QStringLiteral("cannot open the form %1").arg(form.fileName()).toStdString());
    }
    QUiLoader loader;
    QWidget* window = loader.load(&form, nullptr);
    if (!window) {
        throw std::runtime_error(QStringLiteral("cannot load the form %1: %2")
                                     .arg(form.fileName(), loader.errorString())
                                     .toStdString());
    }
    return window;
}

void place_window() {
    WINDOW->setWindowIcon(QIcon(resource_path(QStringLiteral("resources/qxsmallico.png"))));
    WINDOW->setWindowTitle(QStringLiteral("Quellix Report Tool - %1").arg(VERSION));
    WINDOW->resize(900, 800);
    const int screen_width = QGuiApplication::primaryScreen()->size().width();
    WINDOW->move(static_cast<int>(screen_width / 2.0 - 450), 20);
}

}  // namespace

void build_window() {
    WINDOW = load_form();
    place_window();
    setup_controller_selector();
    setup_channel_selection();
    setup_chart_area();
    setup_legend_notes();
    setup_report_charts();
    setup_brand_and_navigation();
    setup_certificates();
    setup_attachments();
    setup_fields();
    setup_logo();
    setup_history_and_generation();
    setup_csv_export();
    load_stored_preferences();
}

void show_window() {
    WINDOW->show();
    select_newest_cycle_at_start();
    write_version_record(*db_reports_data);
    if (!controllers_found_at_start()) {
        InfoMessage(QString::fromUtf8(NO_CONTROLLER_MESSAGE));
    }
}

int init_widgets() {
    static int argc = 1;
    static char program_name[] = "reporttool";
    static char* argv[] = {program_name, nullptr};
    APP = new QApplication(argc, argv);
    build_window();
    show_window();
    return APP->exec();
}

int run_program() {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "1");
    try {
        db_reports_data = open_reporttool_db();
    } catch (const std::exception& e) {
        std::cerr << "Cannot use the report-tool database " << REPORTTOOL_DB_FILE.toStdString()
                  << ": " << e.what() << std::endl;
        return 1;
    }
    init_local_time();
    try {
        return init_widgets();
    } catch (const std::exception& e) {
        std::cerr << "The Report Tool cannot start: " << e.what() << std::endl;
        return 1;
    }
}

}  // namespace qx

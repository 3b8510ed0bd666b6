#include "app/main_window.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QUiLoader>
#include <algorithm>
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
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screen_width = screen->size().width();
    // Centred on wide screens; on one narrower than the window its left edge stays on it.
    const int left =
        std::max(screen->availableGeometry().left(), static_cast<int>(screen_width / 2.0 - 450));
    WINDOW->move(left, 20);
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
    setup_ht_check();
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

namespace {

QApplication* application() {
    static int argc = 1;
    static char program_name[] = "reporttool";
    static char* argv[] = {program_name, nullptr};
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return existing;
    }
    return new QApplication(argc, argv);
}

// Someone starting the tool from a desktop sees no standard error: a failure before the
// window is up is shown in a message as well.
void show_startup_failure(const QString& text) {
    std::cerr << text.toStdString() << std::endl;
    APP = application();
    try {
        InfoMessage(text);
    } catch (const std::exception& e) {
        std::cerr << "Cannot show the message: " << e.what() << std::endl;
    }
}

}  // namespace

int init_widgets() {
    APP = application();
    build_window();
    show_window();
    return APP->exec();
}

int run_program() {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "1");
    try {
        db_reports_data = open_reporttool_db();
    } catch (const std::exception& e) {
        show_startup_failure(
            QStringLiteral("The Report Tool cannot start: the report-tool database %1 cannot be "
                           "used.\n\n%2")
                .arg(QFileInfo(REPORTTOOL_DB_FILE).absoluteFilePath(),
                     QString::fromUtf8(e.what())));
        return 1;
    }
    init_local_time();
    try {
        return init_widgets();
    } catch (const std::exception& e) {
        show_startup_failure(
            QStringLiteral("The Report Tool cannot start.\n\n%1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
}

}  // namespace qx

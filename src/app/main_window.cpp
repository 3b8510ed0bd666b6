#include "app/main_window.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QStyleOptionComboBox>
#include <QUiLoader>
#include <algorithm>
#include <csignal>
#include <iostream>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

#include "app/click_to_browse.h"
#include "app/draft.h"
#include "app/globals.h"
#include "app/setup.h"
#include "app/ui_seams.h"
#include "app/widgets.h"
#include "store/local_time.h"
#include "store/memory_reuse.h"
#include "store/reporttool_db.h"
#include "store/resource_path.h"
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

// Keeps a drop-down list at least as wide as a box that shows its longest item whole, in
// every style: a narrow box still lists long heat-cycle names in full. Items are measured
// as they come, so filling a long list stays linear.
class PopupWidth : public QObject {
public:
    explicit PopupWidth(QComboBox* combo) : QObject(combo), combo_(combo) {
        QAbstractItemModel* model = combo->model();
        on(model, &QAbstractItemModel::rowsInserted, "fit_popup_width",
           [this](const QModelIndex&, int first, int last, auto&&...) { measure(first, last); });
        on(model, &QAbstractItemModel::dataChanged, "fit_popup_width",
           [this](const QModelIndex& from, const QModelIndex& to, auto&&...) {
               measure(from.row(), to.row());
           });
        on(model, &QAbstractItemModel::rowsRemoved, "fit_popup_width",
           [this](auto&&...) { remeasure(); });
        on(model, &QAbstractItemModel::modelReset, "fit_popup_width",
           [this](auto&&...) { remeasure(); });
        remeasure();
    }

private:
    void remeasure() {
        widest_ = 0;
        measure(0, combo_->count() - 1);
    }

    void measure(int first, int last) {
        const QFontMetrics fm = combo_->fontMetrics();
        for (int row = std::max(first, 0); row <= last && row < combo_->count(); ++row) {
            const QString text = combo_->itemText(row);
            const int icon = combo_->itemIcon(row).isNull() ? 0 : combo_->iconSize().width() + 4;
            // Glyphs may reach beyond the advance: the wider of the two is what shows whole.
            const int ink = std::max(fm.horizontalAdvance(text), fm.boundingRect(text).width());
            widest_ = std::max(widest_, ink + icon);
        }
        QStyleOptionComboBox option;
        option.initFrom(combo_);
        option.editable = combo_->isEditable();
        const QSize box =
            combo_->style()->sizeFromContents(QStyle::CT_ComboBox, &option, {widest_, 0}, combo_);
        QAbstractItemView* view = combo_->view();
        int width = box.width() + 2 * view->frameWidth();
        if (combo_->count() > combo_->maxVisibleItems()) {
            width += view->verticalScrollBar()->sizeHint().width();
        }
        view->setMinimumWidth(width);
    }

    QComboBox* combo_;
    int widest_ = 0;
};

void fit_popups_to_items() {
    for (QComboBox* combo : WINDOW->findChildren<QComboBox*>()) {
        new PopupWidth(combo);
    }
}

}  // namespace

void build_window() {
    WINDOW = load_form();
    place_window();
    setup_window_geometry();
    fit_popups_to_items();
    setup_controller_selector();
    setup_folder_watch();
    setup_channel_selection();
    setup_chart_area();
    setup_legend_notes();
    setup_report_charts();
    setup_brand_and_navigation();
    setup_certificates();
    setup_attachments();
    setup_fields();
    setup_logo();
    setup_click_to_browse();
    setup_history_and_generation();
    setup_report_pdf_tools();
    setup_csv_export();
    setup_ht_check();
    setup_cursors();
    load_stored_preferences();
    setup_draft();
}

void show_window() {
    WINDOW->show();
    select_newest_cycle_at_start();
    // A record nothing reads back: another program holding the database a while (a second
    // window storing a large attachment) must not keep this one from starting.
    try {
        write_version_record(*db_reports_data);
    } catch (const DatabaseError& e) {
        std::cerr << "The version record is not written: " << e.what() << std::endl;
    }
    if (!controllers_found_at_start()) {
        InfoMessage(QString::fromUtf8(NO_CONTROLLER_MESSAGE));
    }
    offer_draft();
}

namespace {

// Ctrl-C in the terminal, a request to terminate and a closed terminal end the run as
// closing the window does.
// The signal handler only writes a byte; the event loop reads it and quits, so nothing is
// cut off in the middle of a handler. A second signal ends the process at once.
int quit_signal_pipe[2] = {-1, -1};
bool quit_requested = false;

extern "C" void on_quit_signal(int signal_number) {
    std::signal(signal_number, SIG_DFL);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(quit_signal_pipe[0], &byte, 1);
}

void catch_quit_signals() {
    if (quit_signal_pipe[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, quit_signal_pipe) != 0) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    // A reader of the debug lines that went away (a pipe into a pager, a launcher that
    // stopped reading) must not end the program: its writes just fail.
    std::signal(SIGPIPE, SIG_IGN);
}

// Once per run: the start-up failure message may follow a window that was being built.
void quit_on_signals() {
    static bool listening = false;
    if (quit_signal_pipe[1] < 0 || listening) {
        return;
    }
    listening = true;
    auto* notifier = new QSocketNotifier(quit_signal_pipe[1], QSocketNotifier::Read, APP);
    on(notifier, &QSocketNotifier::activated, "quit_on_signal", [notifier](auto&&...) {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(quit_signal_pipe[1], &byte, 1);
        notifier->setEnabled(false);
        quit_requested = true;
        // Every event loop returns, an open prompt's as if it were cancelled.
        QCoreApplication::exit(0);
    });
}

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
    quit_on_signals();
    try {
        InfoMessage(text);
    } catch (const std::exception& e) {
        std::cerr << "Cannot show the message: " << e.what() << std::endl;
    }
}

}  // namespace

bool quitting() {
    return quit_requested;
}

int init_widgets() {
    APP = application();
    quit_on_signals();
    build_window();
    show_window();
    if (quit_requested) {
        return 0;  // ended while the start-up message was open
    }
    return APP->exec();
}

int run_program(int argc, char** argv) {
    if (argc > 1 && argv) {
        const std::string first = argv[1];
        if (argc == 3 && first == "--cannot-start") {
            catch_quit_signals();
            show_startup_failure(QString::fromLocal8Bit(argv[2]));
            return 1;
        }
        const char* usage =
            "usage: reporttool\n"
            "Starts the Report Tool in the current folder, which holds the controller files "
            "and the tool's own data.\n";
        if (argc == 2 && (first == "--help" || first == "-h")) {
            std::cout << usage;
            return 0;
        }
        std::cerr << "reporttool: unknown argument " << first << "\n" << usage;
        return 2;
    }
    keep_freed_memory_for_reuse();
    catch_quit_signals();
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "1");
    try {
        db_reports_data = open_reporttool_db();
    } catch (const std::exception& e) {
        const QFileInfo file(REPORTTOOL_DB_FILE);
        QString text = QStringLiteral(
                           "The Report Tool cannot start: the report-tool database %1 cannot be "
                           "used.\n\n%2")
                           .arg(file.absoluteFilePath(), QString::fromUtf8(e.what()));
        // SQLite says only that it cannot open the file it was to make.
        if (!file.exists() && ::access(QFile::encodeName(file.absolutePath()).constData(), W_OK)) {
            text += QStringLiteral(
                        "\n\nThe folder %1 cannot be written to, and the tool keeps "
                        "its database there: start it in a folder you may write to.")
                        .arg(file.absolutePath());
        }
        show_startup_failure(text);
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

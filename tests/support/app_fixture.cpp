/*
 * Test helpers that drive the program's window without a person at the keyboard. ScriptedUser
 * installs UI responders that answer prompts and the colour, preferences, file and open-file
 * requests from queues, and it logs anything that was not scripted. CaseFolders gives each test
 * function its own working folder. start_app and stop_app build and tear down the process-wide
 * state. StreamCapture points a file descriptor at a file so that its output can be read back. A
 * test scripts its answers, calls start_app, checks all_answered, and must call stop_app before
 * the next start so that the globals begin empty.
 */
#include "support/app_fixture.h"

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QWidget>
#include <cstdio>
#include <iostream>

#include "app/draft.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "store/local_time.h"
#include "store/memory_reuse.h"
#include "store/reporttool_db.h"

namespace qx::test {

// Each responder takes the front of its own queue, so answers are used strictly in the order they
// were scripted. A request that finds its queue empty or unmatched is logged in unexpected and
// given a harmless answer instead of failing here; report() names it later.
ScriptedUser::ScriptedUser() {
    UiResponders r;
    r.prompt = [this](const PromptRequest& request) {
        prompts.push_back(request);
        // A prompt matches when its text begins with the scripted text_start. For example, "Remove
        // \"report.pdf\"" matches any longer confirmation text that starts that way.
        if (script_.empty() || !request.text.startsWith(script_.front().text_start)) {
            unexpected << request.text;
            // The cancel answer still carries text: the input's own preset, or else the first
            // combo item. Code that reads the text therefore gets a value it offered itself.
            PromptResult cancel;
            if (request.input) {
                cancel.text = request.input_fill.value_or(QString());
            } else if (!request.input_combo_items.isEmpty()) {
                cancel.text = request.input_combo_items.front();
            }
            return cancel;
        }
        PromptResult answer = script_.front().answer;
        script_.pop_front();
        return answer;
    };
    // With no colour queued, the invalid QColor() is returned.
    r.color = [this](const QColor&) {
        if (colors.empty()) {
            unexpected << QStringLiteral("colour dialog");
            return QColor();
        }
        QColor c = colors.front();
        colors.pop_front();
        return c;
    };
    r.settings = [this](const std::vector<std::pair<QString, QString>>&) {
        // Every preferences request is counted, scripted or not.
        ++settings_asked;
        if (settings.empty()) {
            unexpected << QStringLiteral("preferences dialog");
            return SettingsDialogResult{};
        }
        SettingsDialogResult s = settings.front();
        settings.pop_front();
        return s;
    };
    r.file = [this](const FileDialogRequest& request) {
        // Every file request is recorded, even an unexpected one. An empty path answers it as a
        // cancelled dialog.
        file_requests.push_back(request);
        if (files.empty()) {
            unexpected << QStringLiteral("file dialog: ") + request.title;
            return QString();
        }
        QString path = files.front();
        files.pop_front();
        return path;
    };
    r.open_file = [this](const QString& path) {
        // An unscripted open, or an open of a different path, is logged but still reported as a
        // viewer that started.
        if (opens.empty() || opens.front() != path) {
            unexpected << QStringLiteral("open ") + path;
            return true;
        }
        opens.pop_front();
        // expect_open pushes to opens and open_starts together, so the front flag belongs to the
        // path that just matched.
        const bool starts = open_starts.front();
        open_starts.pop_front();
        return starts;
    };
    install_ui_responders(r);
}

ScriptedUser::~ScriptedUser() {
    // The lambdas capture this, so the responders are replaced with an empty set before the object
    // goes away.
    install_ui_responders({});
}

void ScriptedUser::expect_prompt(const QString& text_start, int accepted,
                                 std::optional<QString> text) {
    script_.push_back(Expected{text_start, PromptResult{accepted, std::move(text)}});
}

QString ScriptedUser::report() const {
    QStringList lines;
    for (const auto& e : script_) {
        lines << QStringLiteral("not asked: ") + e.text_start;
    }
    for (const auto& f : files) {
        lines << QStringLiteral("file dialog not asked: ") + f;
    }
    for (const auto& u : unexpected) {
        lines << QStringLiteral("unexpected: ") + u;
    }
    return lines.join(QLatin1Char('\n'));
}

// home_ is the working folder at construction. Case folders are made below it and numbered from 1.
CaseFolders::CaseFolders() : home_(QDir::currentPath()) {}

QString CaseFolders::enter() {
    // count_ is incremented before use, so the first call makes home/case1, the next home/case2,
    // and no two test functions share a folder.
    const QString dir = QStringLiteral("%1/case%2").arg(home_).arg(++count_);
    QDir().mkpath(dir);
    QDir::setCurrent(dir);
    return dir;
}

void CaseFolders::leave() const {
    QDir::setCurrent(home_);
}

// The reports database is opened in the current working folder, so a test that called
// CaseFolders::enter first gets a fresh one. It is opened before the window is built.
void start_app() {
    keep_freed_memory_for_reuse();  // as the program does
    db_reports_data = open_reporttool_db();
    init_local_time();
    APP = qApp;
    build_window();
    show_window();
}

void stop_app() {
    // The draft is let go before the window is deleted. The globals are then reset and the
    // database handles are dropped last.
    let_go_of_draft();  // as the window does when it closes
    delete WINDOW;
    WINDOW = nullptr;
    CHART_HANDLE = nullptr;
    CURRENT = WorkingState{};
    CURRENT_POINTS_CACHE.clear();
    REPORT_SNAPSHOT = ReportSnapshot{};
    db_controller_data.reset();
    db_reports_data.reset();
}

StreamCapture::StreamCapture(int fd) : fd_(fd) {
    path_ = QDir::current().filePath(QStringLiteral("capture-%1.txt").arg(fd));
    // All C streams are flushed before redirecting, so output already buffered goes to the
    // original target. dup keeps the original descriptor for the destructor.
    std::fflush(nullptr);
    saved_fd_ = dup(fd_);
    FILE* f = std::fopen(path_.toLocal8Bit().constData(), "w");
    // After dup2 the descriptor refers to the file itself, so closing the FILE leaves the capture
    // open.
    dup2(fileno(f), fd_);
    std::fclose(f);
}

StreamCapture::~StreamCapture() {
    // Flushing again before restoring keeps late buffered output in the capture file rather than
    // on the real stream.
    std::fflush(nullptr);
    dup2(saved_fd_, fd_);
    close(saved_fd_);
    QFile::remove(path_);
}

QString StreamCapture::text() {
    // Both stdio and std::cerr are flushed so that buffered text reaches the file. Each call
    // rereads the whole file from the start.
    std::fflush(nullptr);
    std::cerr.flush();
    QFile f(path_);
    f.open(QFile::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

int StreamCapture::count(const QString& part) {
    int n = 0;
    // Lines are counted, not occurrences: a line that holds part twice counts once.
    for (const QString& line : text().split(QLatin1Char('\n'))) {
        n += line.contains(part) ? 1 : 0;
    }
    return n;
}

}  // namespace qx::test

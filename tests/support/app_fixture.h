#pragma once

#include <QColor>
#include <QString>
#include <deque>
#include <vector>

#include "app/ui_seams.h"

namespace qx::test {

// Answers the program's prompts and dialogs from a script and records every request.
// A prompt that was not scripted is recorded in `unexpected` and answered with Cancel.
class ScriptedUser {
public:
    ScriptedUser();
    ~ScriptedUser();
    ScriptedUser(const ScriptedUser&) = delete;
    ScriptedUser& operator=(const ScriptedUser&) = delete;

    // The next prompt must start with `text_start`; it gets `answer`.
    void expect_prompt(const QString& text_start, int accepted = 1,
                       std::optional<QString> text = std::nullopt);
    void expect_color(const QColor& chosen) { colors.push_back(chosen); }
    void expect_settings(SettingsDialogResult result) { settings.push_back(std::move(result)); }
    // The next file dialog returns `path` (the empty text: cancelled).
    void expect_file(const QString& path) { files.push_back(path); }
    // The next "open with the default application" must be of `path`; it starts a viewer
    // unless `starts` is false.
    void expect_open(const QString& path, bool starts = true) {
        opens.push_back(path);
        open_starts.push_back(starts);
    }

    std::vector<PromptRequest> prompts;
    QStringList unexpected;
    std::deque<QColor> colors;
    std::deque<SettingsDialogResult> settings;
    std::deque<QString> files;
    std::deque<QString> opens;
    std::deque<bool> open_starts;
    std::vector<FileDialogRequest> file_requests;
    int settings_asked = 0;

    // Every scripted answer used and nothing unexpected asked.
    bool all_answered() const { return script_.empty() && files.empty() && opens.empty() && unexpected.isEmpty();
    }
    QString report() const;

private:
    struct Expected {
        QString text_start;
        PromptResult answer;
    };
    std::deque<Expected> script_;
};

// Gives each test function a fresh folder below the working folder the test started in.
class CaseFolders {
public:
    CaseFolders();
    // Creates the next folder, makes it the working folder and returns its path.
    QString enter();
    // Makes the starting folder the working folder again.
    void leave() const;
    const QString& home() const { return home_; }

private:
    QString home_;
    int count_ = 0;
};

// Builds and shows the main window in the working folder, as the program does after
// opening reporttool.db there; the QApplication must exist already.
void start_app();
// Closes the window and drops every process-wide object, so the next start is fresh.
void stop_app();

// Captures what is written to a standard stream (stderr by default) while it lives.
class StreamCapture {
public:
    explicit StreamCapture(int fd = 2);
    ~StreamCapture();
    QString text();
    // How many lines hold `part`.
    int count(const QString& part);

private:
    int fd_;
    int saved_fd_ = -1;
    QString path_;
};
using StderrCapture = StreamCapture;

}  // namespace qx::test

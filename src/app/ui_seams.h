#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Every place where the program waits for a person goes through here. The program
// shows the real dialogs; tests install responders that answer from a script.

namespace qx {

// What a prompt dialog asked, as a responder sees it.
struct PromptRequest {
    QString text;
    bool confirm = false;
    bool input = false;
    std::optional<QString> input_fill;
    QStringList input_combo_items;
    bool has_image = false;
};

// accepted is 1 after OK, 0 after Cancel, Escape or closing the window. text is set for
// a text entry (the field's text) and for a choice (the chosen item), also when cancelled.
struct PromptResult {
    int accepted = 0;
    std::optional<QString> text;
};

struct FileDialogRequest {
    bool save = false;
    QString title;
    QString filter;
    QString proposed;  // the file name a save dialog proposes in the working folder
};

// The preferences dialog's answer: accepted, and each edited key with its final text
// in the order the keys were first edited.
struct SettingsDialogResult {
    bool accepted = false;
    std::vector<std::pair<QString, QString>> changes;
};

struct UiResponders {
    std::function<PromptResult(const PromptRequest&)> prompt;
    std::function<QString(const FileDialogRequest&)> file;  // empty text: cancelled
    std::function<QColor(const QColor& initial)> color;     // invalid colour: cancelled
    std::function<SettingsDialogResult(const std::vector<std::pair<QString, QString>>& start)>
        settings;
    // False: no application could be started for the file.
    std::function<bool(const QString& path)> open_file;
};

// Installs responders for tests; an empty member falls back to the real dialog.
void install_ui_responders(UiResponders responders);
const UiResponders& ui_responders();

// The prompt dialog in its five forms (message, question, text entry, choice, image).
PromptResult InfoMessage(const QString& text, bool confirm = false, bool input = false,
                         const QByteArray& img_svg = {},
                         const std::optional<QString>& input_fill = std::nullopt,
                         const QStringList& input_combo_items = {});

// Qt's standard file dialogs with a title and one filter; the empty text when cancelled.
// The save dialog starts in the working folder, proposing the file name `proposed` there.
QString get_open_file_name(const QString& title, const QString& filter);
QString get_save_file_name(const QString& title, const QString& filter,
                           const QString& proposed = QString());

// Qt's colour chooser starting at `initial`; an invalid colour when cancelled.
QColor get_color(const QColor& initial);

// Opens a file with the system's default application; false when none could be started.
bool open_with_default_app(const QString& path);

}  // namespace qx

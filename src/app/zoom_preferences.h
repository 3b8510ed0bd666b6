#pragma once

#include <QDialog>
#include <QString>
#include <utility>
#include <vector>

#include "app/ui_seams.h"

namespace qx {

// The chart preferences dialog. Inputs start at the working state's values; only edits
// made after that are recorded, in the order the keys were first edited.
class DialogSettings : public QDialog {
public:
    explicit DialogSettings(const std::vector<std::pair<QString, QString>>& start,
                            QWidget* parent = nullptr);
    std::vector<std::pair<QString, QString>> changes() const { return changes_; }

    // Shows the dialog modally (or asks the test responder) and returns its answer.
    static SettingsDialogResult ask(const std::vector<std::pair<QString, QString>>& start);

private:
    void record(const QString& key, const QString& text);
    std::vector<std::pair<QString, QString>> changes_;
};

void _open_preferences();
void _override_home();
void _override_press_zoom();
void _override_post_zoom();

}  // namespace qx

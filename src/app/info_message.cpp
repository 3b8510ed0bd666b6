#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QVBoxLayout>
#include <limits>

#include "app/globals.h"
#include "app/main_window.h"
#include "app/ui_seams.h"
#include "store/svg_check.h"

namespace qx {

namespace {

// An SVG drawn with its aspect ratio kept inside a fixed area; one that would open files
// on this computer is not drawn.
QWidget* make_image(const QByteArray& svg, QWidget* parent) {
    auto* image = new QSvgWidget(parent);
    try {
        check_self_contained_svg(svg);
        image->load(svg);
    } catch (const SvgError&) {
        // Left blank: the prompt's text still names the chart.
    }
    image->renderer()->setAspectRatioMode(Qt::KeepAspectRatio);
    image->setFixedSize(900, 600);
    return image;
}

}  // namespace

PromptResult InfoMessage(const QString& text, bool confirm, bool input, const QByteArray& img_svg,
                         const std::optional<QString>& input_fill,
                         const QStringList& input_combo_items) {
    const bool choice = !input && !input_combo_items.isEmpty();
    if (ui_responders().prompt) {
        PromptRequest request{text,       confirm,           input,
                              input_fill, input_combo_items, !img_svg.isEmpty()};
        PromptResult answer = ui_responders().prompt(request);
        if (!input && !choice) {
            answer.text.reset();
        }
        return answer;
    }
    if (quitting()) {
        return PromptResult{};  // the run is ending: as if cancelled, whenever it was asked
    }

    QDialog dialog(WINDOW);
    dialog.setWindowTitle(QStringLiteral("Info"));
    dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(&dialog);

    auto* label = new QLabel(text, &dialog);
    label->setTextFormat(Qt::AutoText);
    label->setStyleSheet(QStringLiteral("QLabel{font-size: 9pt;}"));
    // Polishing applies the style sheet's box, which would reset the margins set before.
    label->ensurePolished();
    label->setContentsMargins(0, 20, 50, 20);
    layout->addWidget(label);

    QLineEdit* field = nullptr;
    if (input) {
        field = new QLineEdit(&dialog);
        // A pasted note is taken whole (a line edit cuts at 32,767 characters by default).
        field->setMaxLength(std::numeric_limits<int>::max());
        if (input_fill) {
            field->setText(*input_fill);
        }
        layout->addWidget(field);
    }
    QComboBox* combo = nullptr;
    if (!input_combo_items.isEmpty()) {
        combo = new QComboBox(&dialog);
        combo->addItems(input_combo_items);
        combo->setCurrentIndex(0);
        combo->setStyleSheet(QStringLiteral("font-size:11pt;"));
        layout->addWidget(combo);
    }
    if (!img_svg.isEmpty()) {
        layout->addWidget(make_image(img_svg, &dialog));
    }
    auto buttons =
        QDialogButtonBox::Ok | (confirm ? QDialogButtonBox::Cancel : QDialogButtonBox::NoButton);
    auto* box = new QDialogButtonBox(buttons, &dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(box);

    PromptResult result;
    result.accepted = dialog.exec() == QDialog::Accepted ? 1 : 0;
    if (field) {
        result.text = field->text();
    } else if (combo) {
        result.text = combo->currentText();
    }
    return result;
}

}  // namespace qx

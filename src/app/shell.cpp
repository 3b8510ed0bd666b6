/*
 * Builds the window's shell: it swaps the logo placeholder label for an SVG logo that answers
 * double-clicks, finds the controller database files in the working folder, and steps the wizard's
 * stacked pages. _move is the one path for page changes. Back, forward and the history button all
 * call it with an offset, and it works out the buttons' state, the forward label and whether the
 * generate button shows from the page it lands on. setup_brand_and_navigation wires these buttons
 * and then calls _move(0), so the first page starts with correct buttons.
 */
#include <QAbstractButton>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QSvgWidget>

#include "app/globals.h"
#include "app/history.h"
#include "app/setup.h"
#include "app/ui_seams.h"
#include "app/widgets.h"
#include "store/resource_path.h"

namespace qx {

namespace {

// Indexed by the current page, 0 to 2, naming the page that Next leads to.
const char* const NEXT_PAGE_LABELS[] = {"To Additional info", "To Attachments",
                                        "To Generate report"};
// The page the history button jumps to; forward is disabled there.
constexpr int LAST_PAGE = 4;
// On this page the generate button takes the place of the forward button.
constexpr int GENERATE_PAGE = 3;
const QString WEBSITE = QStringLiteral("https://www.quellix-controls.example");

// Shows the thank-you message when the brand logo is double-clicked.
class LogoDoubleClick : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true consumes the double click, so it goes no further; every other event goes on
    // to the base filter.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick) {
            guarded("_logo_double_clicked", [] {
                InfoMessage(QStringLiteral("\tThank you for being an invaluable customer of "
                                           "Quellix Controls!\n\t\tPlease visit our website at ") +
                            WEBSITE);
            });
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The view box scaled by 0.23 gives a fixed size of 156 by 57 pixels (680 × 0.23 = 156.4 and 250 ×
// 0.23 = 57.5, both truncated). The filter is parented to the logo and lives as long as it.
void place_brand_logo() {
    auto* placeholder = widget<QLabel>(QStringLiteral("label_qx_logo"));
    placeholder->setText(QString());
    QWidget* parent = placeholder->parentWidget();
    auto* logo = new QSvgWidget(resource_path(QStringLiteral("resources/qxlogo2.svg")), parent);
    logo->setObjectName(QStringLiteral("svg_qx_logo"));
    logo->renderer()->setAspectRatioMode(Qt::KeepAspectRatio);
    const QRectF view_box(10, 10, 680, 250);
    logo->renderer()->setViewBox(view_box);
    logo->setFixedSize(static_cast<int>(view_box.width() * 0.23),
                       static_cast<int>(view_box.height() * 0.23));
    // replaceWidget returns the layout item that held the placeholder, which is deleted here.
    // Without a layout, the logo is only a child of the parent.
    if (QLayout* layout = parent->layout()) {
        delete layout->replaceWidget(placeholder, logo);
    }
    placeholder->deleteLater();
    logo->installEventFilter(new LogoDoubleClick(logo));
}

}  // namespace

// File names are matched without regard to case: "Oven-DB.db" gives ("Oven", "Oven-DB.db"). The
// size check rejects a name that is only the suffix. The combined file goes to the front, shown
// without its ".db". The others keep the folder's unsorted order, and hidden files count too.
std::vector<std::pair<QString, QString>> get_controller_dbs_paths() {
    std::vector<std::pair<QString, QString>> found;
    const QStringList names = QDir::current().entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const QString& name : names) {
        const QString lower = name.toLower();
        if (lower.endsWith(QLatin1String("-db.db")) && name.size() > 6) {
            found.emplace_back(name.left(name.size() - 6), name);
        } else if (lower == QLatin1String("quellixdb.db")) {
            found.insert(found.begin(), {name.left(name.size() - 3), name});
        }
    }
    return found;
}

// The offset is applied without clamping, so callers keep the result within pages 0 to 4. On page
// 0 the forward button reads "Next step >" and then "To Additional info"; on pages 3 and 4 it has
// no text.
void _move(int by) {
    auto* pages = widget<QStackedWidget>(QStringLiteral("tab_widget"));
    const int page = pages->currentIndex() + by;
    pages->setCurrentIndex(page);

    auto* back = widget<QPushButton>(QStringLiteral("btn_back"));
    back->setEnabled(page != 0);
    back->setText(QStringLiteral("<"));

    auto* fwd = widget<QPushButton>(QStringLiteral("btn_fwd"));
    fwd->setEnabled(page != LAST_PAGE);
    fwd->setText(page >= 0 && page < GENERATE_PAGE
                     ? QStringLiteral("Next step >\n%1").arg(QLatin1String(NEXT_PAGE_LABELS[page]))
                     : QString());

    auto* generate = widget<QPushButton>(QStringLiteral("btn_generate_report"));
    if (page == GENERATE_PAGE) {
        fwd->hide();
        generate->show();
        // The contents list is refreshed before generation is enabled, and generation needs at
        // least one chart in the report.
        refresh_list_report_contents();
        generate->setEnabled(REPORT_SNAPSHOT.chart_count() > 0);
    } else {
        fwd->show();
        generate->hide();
    }
}

void _reports_history_clicked() {
    auto* pages = widget<QStackedWidget>(QStringLiteral("tab_widget"));
    // The offset is the distance to the last page: from page 1 it is 3.
    _move(LAST_PAGE - pages->currentIndex());
}

void setup_brand_and_navigation() {
    place_brand_logo();

    auto* history = widget<QPushButton>(QStringLiteral("btn_history"));
    QString icon = resource_path(QStringLiteral("resources/history.svg"));
    // Backslashes become forward slashes because the path goes into a style-sheet url.
    _set_icon(history, icon.replace(QLatin1Char('\\'), QLatin1Char('/')));
    on(history, &QPushButton::clicked, "_reports_history_clicked",
       [](bool) { _reports_history_clicked(); });

    on(widget<QPushButton>(QStringLiteral("btn_back")), &QPushButton::clicked, "_move",
       [](bool) { _move(-1); });
    on(widget<QPushButton>(QStringLiteral("btn_fwd")), &QPushButton::clicked, "_move",
       [](bool) { _move(1); });
    _move(0);
}

}  // namespace qx

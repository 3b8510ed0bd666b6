/*
 * Checks that the main window's named controls do not overlap at several window sizes, on every
 * page and with the heat treatment check's panel docked, and that tables and the heat cycle list
 * show their texts whole. The helpers in the anonymous namespace gather each visible named control
 * with its rectangle in window coordinates, then compare every pair. initTestCase writes the demo
 * data once. Each slot then enters a fresh case folder, copies that data and starts the app.
 * cleanup stops the app after every slot and every data row, so no state passes from one run to
 * the next.
 */
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest>

#include "app/globals.h"
#include "app/setup.h"
#include "app/widgets.h"
#include "chart/chart_items.h"
#include "chart/line_chart.h"
#include "demo_data.h"
#include "support/app_fixture.h"
#include "support/test_env.h"

using namespace qx;
using qx::test::ScriptedUser;

namespace {

// A widget counts as a named control when its objectName starts with any of these prefixes; for
// example "btn_back" matches "btn_".
const char* const NAMED_KINDS[] = {"btn_",      "list_",  "combo_", "table_", "label_",
                                   "lineedit_", "check_", "dt_",    "frame_", "spin_"};
// Below the pages: always shown with any of them.
const char* const AROUND_PAGES[] = {"btn_back", "btn_fwd", "btn_generate_report", "btn_history"};
// The number of stacked pages that no_page_has_overlaps visits, indexes 0 through 4.
constexpr int PAGES = 5;

// The chart is matched by identity rather than by a prefix, so its plot area is checked against
// the controls around it.
bool is_named_control(const QWidget* w) {
    if (w == CHART_HANDLE) {
        return true;
    }
    for (const char* kind : NAMED_KINDS) {
        if (w->objectName().startsWith(QLatin1String(kind))) {
            return true;
        }
    }
    return false;
}

// QStackedWidget::widget returns nullptr for an index outside 0..count-1.
QWidget* page(int index) {
    return widget<QStackedWidget>("tab_widget")->widget(index);
}

// The visible named controls inside `root` (a page with the buttons around the pages, or a
// window of its own), each with its rectangle in the coordinates of root's window.
std::vector<std::pair<QWidget*, QRect>> visible_controls(QWidget* root) {
    std::vector<std::pair<QWidget*, QRect>> out;
    QWidget* top = root->window();
    QList<QWidget*> all = root->findChildren<QWidget*>();
    // The buttons below the pages are added only when root lies in the main window, because
    // mapTo(top, ...) needs top to be an ancestor of each widget it maps.
    if (top == WINDOW) {
        for (const char* name : AROUND_PAGES) {
            all << widget<QWidget>(QLatin1String(name));
        }
    }
    // Moved into the toolbar frame, the preferences box and the grid-size label stay page 0's.
    for (QWidget* w : all) {
        // findChildren returns every descendant, so both a frame_ and the controls nested inside
        // it are collected. Hidden widgets and widgets of zero size are left out because they draw
        // nothing.
        if (is_named_control(w) && w->isVisibleTo(top) && !w->size().isEmpty()) {
            // Mapping each top-left corner into top's coordinates lets rectangles of widgets with
            // different parents be compared in one space.
            out.emplace_back(w, QRect(w->mapTo(top, QPoint(0, 0)), w->size()));
        }
    }
    return out;
}

// The default argument is evaluated on every call. Each pair is tested once (j > i), so n controls
// give n(n-1)/2 tests; for example 4 controls give 6.
QStringList overlaps(QWidget* root = page(0)) {
    QStringList found;
    const auto controls = visible_controls(root);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const auto& [a, ra] = controls[i];
            const auto& [b, rb] = controls[j];
            // A widget and its ancestor always intersect, because a frame contains its children,
            // so such pairs are not counted as overlaps.
            if (a->isAncestorOf(b) || b->isAncestorOf(a) || !ra.intersects(rb)) {
                continue;
            }
            QString line;
            // QDebug writes into the QString, giving one readable line per overlapping pair with
            // both names and rectangles for the failure message.
            QDebug(&line).nospace() << a->objectName() << ra << " and " << b->objectName() << rb;
            found << line;
        }
    }
    return found;
}

// Several passes let events that are posted while earlier ones are handled, such as layout
// requests after a resize, run before anything is measured.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
    }
}

// The replot after settling makes the chart's axis rect and items follow the new size before their
// positions are read.
void resize_window(QSize size) {
    WINDOW->resize(size);
    settle();
    CHART_HANDLE->replot();
}

// Moves the mouse over the middle of the plot, so that the cursor read-out shows text.
void hover_the_chart() {
    // The axis rect is in the chart widget's own coordinates, which is what a mouse event sent to
    // that widget expects.
    const QPoint centre = CHART_HANDLE->axisRect()->rect().center();
    QMouseEvent move(QEvent::MouseMove, centre, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers the move at once, without the event queue; callers still settle
    // afterwards before reading the labels.
    QApplication::sendEvent(CHART_HANDLE, &move);
}

// Note texts of the chart over each other or out of its plot.
QStringList colliding_note_texts() {
    // Only OutlinedText items are checked; other chart items are ignored.
    QStringList found;
    const QRectF plot = CHART_HANDLE->axisRect()->rect();
    std::vector<QRectF> boxes;
    for (int i = 0; i < CHART_HANDLE->itemCount(); ++i) {
        if (auto* text = qobject_cast<OutlinedText*>(CHART_HANDLE->item(i))) {
            const QRectF box = text->drawn_box();
            // QRectF::contains needs the whole box inside the plot, so a text that sticks out by
            // even part of a pixel is reported.
            if (!plot.contains(box)) {
                found << text->text() + " leaves the plot";
            }
            // Each text is compared with every text before it, so a text that covers two earlier
            // ones is reported twice.
            for (const QRectF& other : boxes) {
                if (other.intersects(box)) {
                    found << text->text() + " overprints another";
                }
            }
            boxes.push_back(box);
        }
    }
    return found;
}

// The texts of a table that do not show whole: wider than their column, or in a column that
// runs past the table's visible width.
QStringList cut_texts(QTableWidget* table) {
    QStringList cut;
    const QFontMetrics fm(table->font());
    // The focus frame margin plus one pixel on each side; for example a margin of 2 gives 2 × (2 +
    // 1) = 6 pixels.
    const int padding = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    // right is the running right edge of the columns so far. With widths 100 and 150 and a
    // viewport 220 wide, column 1 ends at 250 > 220, so every non-empty text in it is reported.
    int right = 0;
    for (int column = 0; column < table->columnCount(); ++column) {
        right += table->columnWidth(column);
        for (int row = 0; row < table->rowCount(); ++row) {
            const QString text = texter(table->item(row, column));
            if (fm.horizontalAdvance(text) + padding > table->columnWidth(column) ||
                (!text.isEmpty() && right > table->viewport()->width())) {
                cut << text;
            }
        }
    }
    return cut;
}

}  // namespace

// Each slot starts its own app on its own copy of the demo data; cleanup undoes this after every
// row.
class TestWindowLayout : public QObject {
    Q_OBJECT

    qx::test::CaseFolders cases_;
    // Members are initialised in declaration order, so cases_ must stay declared before data_,
    // which calls cases_.home().
    const QString data_ = cases_.home() + "/data";

    // The window on the demo data, with the newest cycle of 10.0.0.21: its master, seven
    // slaves and eight thermocouples (16 curves) and their notes' texts.
    void start_with_chart() {
        // Copying into the case folder means that anything a run changes affects only that copy,
        // never data_.
        const QString dir = cases_.enter();
        for (const QString& name : QDir(data_).entryList(QDir::Files)) {
            QFile::copy(data_ + "/" + name, dir + "/" + name);
        }
        qx::test::start_app();
        widget<QComboBox>("combo_controller_id")->setCurrentText("10.0.0.21");
        widget<QPushButton>("btn_all_tc")->click();
        widget<QCheckBox>("check_display_notes")->setChecked(true);
    }

private slots:
    // Runs once before all slots: 4 days at 120 s gives 4 × 86400 / 120 = 2880 intervals of
    // readings.
    void initTestCase() {
        DemoOptions options;
        options.days = 4;
        options.interval_s = 120;
        write_demo_data(data_, options);
    }

    // Runs after each slot and after each data row, so every row starts from a stopped app and a
    // fresh folder.
    void cleanup() {
        qx::test::stop_app();
        cases_.leave();
    }

    void nothing_overlaps_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("laptop 1280x700") << QSize(1280, 700);
        QTest::newRow("laptop 1366x700") << QSize(1366, 700);
        QTest::newRow("laptop 1280x740") << QSize(1280, 740);
        QTest::newRow("default 900x800") << QSize(900, 800);
        QTest::newRow("desktop 1920x1080") << QSize(1920, 1080);
    }
    void nothing_overlaps() {
        QFETCH(QSize, size);
        ScriptedUser user;
        start_with_chart();
        // No prompt is expected here, so any question the app asks while loading fails the test,
        // with the scripted user's report as the message.
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        // Confirms that the 16 curves described above are drawn before the layout is judged.
        QCOMPARE(CHART_HANDLE->curve_handles.size(), std::size_t(16));
        resize_window(size);
        hover_the_chart();
        settle();
        // The window must take the size exactly; a larger minimum size would otherwise test a
        // different layout than the row names.
        QCOMPARE(WINDOW->size(), size);
        // Both labels must hold text, so that their widths reflect real content when overlaps are
        // measured.
        QVERIFY(!widget<QLabel>("label_grid_size")->text().isEmpty());
        QVERIFY(!widget<QLabel>("label_chart_cursor")->text().isEmpty());
        // Kept for a person to look at: page 0 with 16 curves and the notes' texts.
        QVERIFY(WINDOW->grab().save(QStringLiteral("%1/window_%2x%3.png")
                                        .arg(qx::test::output_dir())
                                        .arg(size.width())
                                        .arg(size.height())));
        // Comparing with an empty list prints the offending note texts when the check fails.
        QCOMPARE(colliding_note_texts(), QStringList());
        const QStringList found = overlaps();
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
    }

    // Every page, and the heat treatment check's panel, with a chart in the report.
    void no_page_has_overlaps_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("laptop 1366x700") << QSize(1366, 700);
        QTest::newRow("laptop 1366x768") << QSize(1366, 768);
        QTest::newRow("desktop 1920x1080") << QSize(1920, 1080);
    }
    void no_page_has_overlaps() {
        QFETCH(QSize, size);
        ScriptedUser user;
        start_with_chart();
        // Adding a named chart to the report gives the report page content to lay out.
        widget<QLineEdit>("lineedit_chart_name")->setText("Main chart");
        widget<QPushButton>("btn_add_chart_to_report")->click();
        resize_window(size);
        QCOMPARE(WINDOW->size(), size);
        QStringList found;
        for (int index = 0; index < PAGES; ++index) {
            // The argument is an offset from the current page; for example, from page 3 to index 1
            // it is -2.
            _move(index - widget<QStackedWidget>("tab_widget")->currentIndex());
            settle();
            // Screenshots are saved for this size only, one per page.
            if (size == QSize(1366, 768)) {
                QVERIFY(WINDOW->grab().save(QStringLiteral("%1/page%2_1366x768.png")
                                                .arg(qx::test::output_dir())
                                                .arg(index)));
            }
            for (const QString& overlap : overlaps(page(index))) {
                found << QStringLiteral("page %1: %2").arg(index).arg(overlap);
            }
        }
        // The check's panel docks beside the chart, within the page: nothing of the page
        // overlaps it, the chart included.
        _move(-widget<QStackedWidget>("tab_widget")->currentIndex());
        widget<QCheckBox>("check_ht_check")->setChecked(true);
        settle();
        auto* panel = widget<QDockWidget>("dock_ht_check");
        QVERIFY(panel->isVisible());
        // The panel must lie inside page 0, so that its named controls are collected as page 0's
        // children and compared with the chart.
        QVERIFY(page(0)->isAncestorOf(panel));
        QVERIFY(WINDOW->grab().save(QStringLiteral("%1/page0_ht_check_%2x%3.png")
                                        .arg(qx::test::output_dir())
                                        .arg(size.width())
                                        .arg(size.height())));
        for (const QString& overlap : overlaps(page(0))) {
            found << QStringLiteral("page 0 with the check's panel: %1").arg(overlap);
        }
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
    }

    // The title table shows its last row when scrolled down: no button covers it.
    void the_title_table_scrolls_to_its_last_row_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("laptop 1366x700") << QSize(1366, 700);
        QTest::newRow("laptop 1366x768") << QSize(1366, 768);
    }
    void the_title_table_scrolls_to_its_last_row() {
        QFETCH(QSize, size);
        ScriptedUser user;
        start_with_chart();
        resize_window(size);
        // Steps one page forward, to page 1, where the title table is.
        _move(1);
        settle();
        auto* table = widget<QTableWidget>("table_title_fields");
        const int last = table->rowCount() - 1;
        table->scrollToBottom();
        settle();
        const QRect cell = table->visualRect(table->model()->index(last, 0));
        // After scrolling to the bottom, the last row's first cell must lie wholly inside the
        // viewport.
        QVERIFY(table->viewport()->rect().contains(cell));
        // The cell is mapped into window coordinates, the same space as the buttons' rectangles
        // below.
        const QRect in_window(table->viewport()->mapTo(WINDOW, cell.topLeft()), cell.size());
        for (auto* button : page(1)->findChildren<QPushButton*>()) {
            if (button->isVisible()) {
                const QRect b(button->mapTo(WINDOW, QPoint(0, 0)), button->size());
                QVERIFY2(!b.intersects(in_window), qPrintable(button->objectName()));
            }
        }
    }

    void legend_and_notes_show_whole_texts_on_a_laptop() {
        ScriptedUser user;
        start_with_chart();
        auto* legend = widget<QTableWidget>("table_legend");
        // A long label in row 0, column 1 tests whether the legend's column widens to fit it.
        legend->item(0, 1)->setText("Spool 21 weld W104, inlet side");
        resize_window(QSize(1280, 700));
        auto* notes = widget<QTableWidget>("table_notes");
        // The demo data gives this cycle three notes; row 2 is the last.
        QCOMPARE(notes->rowCount(), 3);
        QCOMPARE(texter(notes->item(2, 1)), QString("Insulation checked, TC 3 re-fixed"));
        QCOMPARE(legend->rowCount(), 16);
        QCOMPARE(cut_texts(legend), QStringList());
        QCOMPARE(cut_texts(notes), QStringList());
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
    }

    void the_empty_chart_says_what_to_do() {
        ScriptedUser user;
        const QString dir = cases_.enter();
        // Only one controller file is copied, and none is chosen at start, so the chart is empty.
        QFile::copy(data_ + "/10.0.0.21-DB.db", dir + "/10.0.0.21-DB.db");
        qx::test::start_app();
        auto* hint = widget<QLabel>("label_chart_hint");
        QCOMPARE(hint->text(), QString("Choose a controller to chart its newest heat cycle."));
        QVERIFY(hint->isVisible());
        QVERIFY(CHART_HANDLE->isAncestorOf(hint));

        auto* controllers = widget<QComboBox>("combo_controller_id");
        controllers->setCurrentText("10.0.0.21");
        QVERIFY(!CHART_HANDLE->curve_handles.empty());
        QVERIFY(!hint->isVisible());
        // Clearing the controller empties the chart again, so the hint must return.
        controllers->setCurrentText("");
        QVERIFY(hint->isVisible());
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
    }

    void heat_cycle_list_fits_its_longest_item() {
        ScriptedUser user;
        const QString long_name = "PWHT 21-003, spool 21 weld W104, second treatment after repair";
        // The UPDATE has no WHERE clause, so every cycle in data_ gets the long name before
        // start_with_chart copies the file.
        DB(data_ + "/10.0.0.21-DB.db").execute("UPDATE heat_cycles SET name = ?", {long_name});
        start_with_chart();
        resize_window(QSize(1280, 700));
        auto* combo = widget<QComboBox>("combo_preset_cycle");
        // Index 0 is not a cycle, so the long name must be found at index 1 or later.
        QVERIFY(combo->findText(long_name) > 0);

        // A box of the same kind that shows every item whole: the list is at least as wide.
        QComboBox fits;
        fits.setFont(combo->font());
        fits.setSizeAdjustPolicy(QComboBox::AdjustToContents);
        for (int row = 0; row < combo->count(); ++row) {
            fits.addItem(combo->itemText(row));
        }
        // The closed box is narrower than its widest item, so only a popup wider than the box can
        // pass the check below.
        QVERIFY(fits.sizeHint().width() > combo->width());
        combo->showPopup();
        settle();
        QAbstractItemView* view = combo->view();
        QVERIFY(view->isVisible());
        // The popup's width is read while it is shown, then the popup is closed before the
        // comparison.
        const int room = view->viewport()->width();
        combo->hidePopup();
        QVERIFY2(room >= fits.sizeHint().width(),
                 qPrintable(QString("%1 < %2").arg(room).arg(fits.sizeHint().width())));
    }
};

// QTEST_MAIN supplies main(), and the .moc include is needed because a Q_OBJECT class is declared
// in a .cpp file.
QTEST_MAIN(TestWindowLayout)
#include "test_window_layout.moc"

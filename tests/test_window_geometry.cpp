/*
 * Checks how the main window's place is chosen, stored and restored: first the pure fit_window
 * rule on sample screen areas, then the running app, started through the test fixture in a case
 * folder entered for each test. The place is kept as a window_geometry setting of four numbers, a
 * maximised flag and a screen name, written when the window closes and read at start. ScriptedUser
 * answers the prompt expected at each start, and its all_answered check confirms no other prompt
 * went unanswered. Cleanup stops the app before leaving the case folder.
 */
#include <sqlite3.h>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

#include "app/globals.h"
#include "app/window_geometry.h"
#include "store/reporttool_db.h"
#include "support/app_fixture.h"

using namespace qx;
using qx::test::ScriptedUser;

class TestWindowGeometry : public QObject {
    Q_OBJECT

    qx::test::CaseFolders cases_;

    // Each start through this helper shows a message beginning "IMPORTANT MESSAGE:", so it is
    // expected before start_app.
    void start_in_empty_folder(ScriptedUser& user) {
        user.expect_prompt("IMPORTANT MESSAGE:");
        qx::test::start_app();
    }

private slots:
    void init() { cases_.enter(); }

    void cleanup() {
        qx::test::stop_app();
        cases_.leave();
    }

    // The window as placed by its rule (900x800 centred, 20 from the top) on various
    // screens' available areas; the frame takes 10x40 more.
    void the_window_fits_the_available_area_data() {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QRect>("fitted");
        const QSize small(600, 500);
        QTest::newRow("1920x1080 unchanged")
            << QRect(0, 0, 1920, 1050) << small << QRect(510, 20, 900, 800)
            << QRect(510, 20, 900, 800);
        // From y 20, a height of 800 plus the 40 of frame passes 768, so the window moves to the
        // top and its height becomes 768 - 40 = 728.
        QTest::newRow("1366x768, no panel: moved up and shorter")
            << QRect(0, 0, 1366, 768) << small << QRect(233, 20, 900, 800)
            << QRect(233, 0, 900, 728);
        // Under the panel the top is 28 and the height 740 - 40 = 700.
        QTest::newRow("1366x768 under a top panel")
            << QRect(0, 28, 1366, 740) << small << QRect(233, 20, 900, 800)
            << QRect(233, 28, 900, 700);
        QTest::newRow("1600x900: the rule kept")
            << QRect(0, 0, 1600, 870) << small << QRect(350, 20, 900, 800)
            << QRect(350, 20, 900, 800);
        // Width and height both shrink to the area less the frame, 790x560, and x rises from -50
        // to 0.
        QTest::newRow("narrow screen")
            << QRect(0, 0, 800, 600) << small << QRect(-50, 20, 900, 800) << QRect(0, 0, 790, 560);
        // The area's own origin counts: x 3000 is pulled back to 1920 + 1366 - 900 - 10 = 2376.
        QTest::newRow("second screen on the right")
            << QRect(1920, 0, 1366, 768) << small << QRect(3000, 20, 900, 800)
            << QRect(2376, 0, 900, 728);
        // The minimum wins over the area: 882x680 is kept though it exceeds 790x560, and it sits
        // at the area's top left.
        QTest::newRow("contents need more than the screen")
            << QRect(0, 0, 800, 600) << QSize(882, 680) << QRect(-50, 20, 900, 800)
            << QRect(0, 0, 882, 680);
    }
    void the_window_fits_the_available_area() {
        QFETCH(QRect, area);
        QFETCH(QSize, minimum);
        QFETCH(QRect, window);
        QFETCH(QRect, fitted);
        QCOMPARE(fit_window(window, minimum, area), fitted);
    }

    // The offscreen screen (800x600) is smaller than the window's contents need.
    void the_window_opens_at_the_screens_top_left() {
        ScriptedUser user;
        start_in_empty_folder(user);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(WINDOW->pos(), area.topLeft());
        // The size is the area less FRAME_ALLOWANCE, but never smaller than the contents' minimum
        // size hint.
        QCOMPARE(WINDOW->size(),
                 WINDOW->minimumSizeHint().expandedTo(area.size() - FRAME_ALLOWANCE));
    }

    void a_maximised_window_opens_maximised_again() {
        ScriptedUser user;
        start_in_empty_folder(user);
        QVERIFY(!WINDOW->isMaximized());
        WINDOW->showMaximized();
        WINDOW->close();
        // Closing writes the window_geometry setting; for a maximised window it holds the flag 1
        // followed by the primary screen's name.
        const QString stored =
            *get_preferences(*db_reports_data, "window_geometry").get("window_geometry");
        QVERIFY2(stored.contains(",1," + QGuiApplication::primaryScreen()->name()),
                 qPrintable(stored));
        qx::test::stop_app();
        // A second start in the same folder reads the stored place back.
        start_in_empty_folder(user);
        QVERIFY(WINDOW->isMaximized());
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
    }

    // Only a place on a screen that is still there is taken.
    void a_stored_place_counts_on_its_screen_only_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("maximized");
        const QString screen = QGuiApplication::primaryScreen()->name();
        QTest::newRow("same screen") << "0,0,900,700,1," + screen << true;
        QTest::newRow("screen gone") << "0,0,900,700,1,no such screen" << false;
        // x 3000 lies outside the 800-wide offscreen area.
        QTest::newRow("off the screen") << "3000,40,900,700,1," + screen << false;
        QTest::newRow("malformed") << "0,zero,900,700,1," + screen << false;
    }
    void a_stored_place_counts_on_its_screen_only() {
        QFETCH(QString, stored);
        QFETCH(bool, maximized);
        // The setting is written before the app starts, so its first read sees it.
        write_setting(*open_reporttool_db(), "window_geometry", "window_geometry", stored);
        ScriptedUser user;
        start_in_empty_folder(user);
        QCOMPARE(WINDOW->isMaximized(), maximized);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
    }

    // The window's place gives way to the user's data: a title default of its name stays,
    // and a database another program holds at closing is told once on standard error, not
    // in messages that held up the closing.
    void the_place_gives_way() {
        // A title field named window_geometry exists before start; with settings keyed by name
        // alone, the closing must leave its value as it is.
        write_setting(*open_reporttool_db(), "window_geometry", "title_fields", "W-7");
        ScriptedUser user;
        start_in_empty_folder(user);
        WINDOW->close();
        const auto defaults = get_preferences(*db_reports_data);
        QVERIFY(defaults.get("window_geometry"));
        QCOMPARE(*defaults.get("window_geometry"), QString("W-7"));
        qx::test::stop_app();

        // Removing the database lets the next start create it afresh.
        QVERIFY(QFile::remove("reporttool.db"));
        start_in_empty_folder(user);
        sqlite3* other = nullptr;
        // A raw connection holds an exclusive lock while the window closes, so storing the place
        // cannot succeed.
        QCOMPARE(sqlite3_open("reporttool.db", &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        int told = 0;
        {
            // Captures file descriptor 2 across the close and the quit signal, and counts the
            // message there.
            qx::test::StreamCapture err(2);
            WINDOW->close();
            // aboutToQuit is emitted directly, with {} as its private-signal tag, so quit-time
            // handlers also run while the lock is held.
            QCoreApplication::instance()->aboutToQuit({});
            told = err.count("The window's place is not kept");
        }
        sqlite3_close(other);
        // Exactly one message across the close and the quit, with every prompt answered.
        QCOMPARE(told, 1);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
    }
};

// QTEST_MAIN creates a QGuiApplication, which the screen queries need.
QTEST_MAIN(TestWindowGeometry)
#include "test_window_geometry.moc"

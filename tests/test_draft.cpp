#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLockFile>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>
#include <csignal>

#include "app/draft.h"
#include "app/fields.h"
#include "app/globals.h"
#include "app/history.h"
#include "app/widgets.h"
#include "demo_data.h"
#include "store/reporttool_db.h"
#include "support/app_fixture.h"
#include "support/test_env.h"

using namespace qx;
using qx::test::ScriptedUser;

// The report being composed survives the end of a run, and is not replaced unasked.

namespace {

void add_as(const QString& name) {
    widget<QLineEdit>("lineedit_chart_name")->setText(name);
    widget<QPushButton>("btn_add_chart_to_report")->click();
}
QStringList texts(const char* list_name) {
    QStringList out;
    auto* list = widget<QListWidget>(list_name);
    for (int i = 0; i < list->count(); ++i) {
        out << list->item(i)->text();
    }
    return out;
}
QTableWidget* title_table() {
    return widget<QTableWidget>("table_title_fields");
}
QListWidget* attachments() {
    return widget<QListWidget>("list_stored_attachments");
}
QByteArray draft_text() {
    QFile f(draft_path());
    return f.open(QFile::ReadOnly) ? f.readAll() : QByteArray();
}
// The window ends without closing, as in a crash: only what was written counts.
void restart() {
    qx::test::stop_app();
    qx::test::start_app();
}

}  // namespace

class TestDraft : public QObject {
    Q_OBJECT

    qx::test::CaseFolders cases_;

    // A chart of 10.0.0.21, a title value and a ticked attachment.
    void compose(ScriptedUser& user, const QString& dir) {
        widget<QComboBox>("combo_controller_id")->setCurrentText("10.0.0.21");
        add_as("Main chart");
        title_table()->setItem(1, 1, new QTableWidgetItem("CH-7"));
        user.expect_file(dir + "/procedure.pdf");
        widget<QToolButton>("btn_browse_attachment")->click();
        QCOMPARE(attachments()->count(), 1);
        attachments()->item(0)->setCheckState(Qt::Checked);
        QTRY_VERIFY(draft_text().contains("CH-7") && draft_text().contains("\"attach_ids\": [1]"));
    }

private slots:
    void init() {
        const QString dir = cases_.enter();
        DemoOptions options;
        options.days = 2;
        options.interval_s = 600;
        options.thermocouples = 1;
        write_controller_file(dir + "/10.0.0.21-DB.db", "10.0.0.21", true, options);
        QFile f(dir + "/procedure.pdf");
        QVERIFY(f.open(QFile::WriteOnly));
        f.write(qx::test::pdf_with_pages(1));
    }

    void cleanup() {
        qx::test::stop_app();
        cases_.leave();
    }

    void the_composed_report_is_offered_at_the_next_start() {
        ScriptedUser user;
        qx::test::start_app();
        QVERIFY(!QFile::exists(draft_path()));
        compose(user, QDir::currentPath());
        QVERIFY(draft_path().startsWith(qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath())));

        user.expect_prompt("Continue the report you were composing? 1 chart", 1);
        restart();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(texts("list_report_charts"), QStringList{"Main chart"});
        QVERIFY(widget<QListWidget>("list_report_charts")->isEnabled());
        QCOMPARE(widget<QLabel>("label_chart_qty")->text(), QString("1 charts added."));
        QCOMPARE(REPORT_SNAPSHOT.charts.keys(), std::vector<QString>{"Main chart"});
        QCOMPARE(texter(title_table()->item(1, 1)), QString("CH-7"));
        QCOMPARE(attachments()->item(0)->checkState(), Qt::Checked);
        QCOMPARE(CURRENT.attach_ids, std::vector<std::int64_t>{1});

        // Declined, it is gone, as the question says: the run after asks nothing.
        user.expect_prompt("Continue the report you were composing? 1 chart\n\nCancel discards it.",
                           0);
        restart();
        QCOMPARE(REPORT_SNAPSHOT.chart_count(), 0);
        QCOMPARE(attachments()->item(0)->checkState(), Qt::Unchecked);
        QVERIFY(!QFile::exists(draft_path()));
        restart();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
    }

    // A second window of the tool in the same folder leaves the first one's draft alone:
    // declining it there deleted the draft the first window was still keeping.
    void a_draft_kept_by_another_window_is_left_alone() {
        ScriptedUser user;
        qx::test::start_app();
        compose(user, QDir::currentPath());
        qx::test::stop_app();
        const QByteArray kept = draft_text();
        QLockFile first_window(draft_path() + ".lock");
        QVERIFY(first_window.tryLock(0));

        user.expect_prompt(
            "Another window of the Report Tool is composing a report in this "
            "folder. The report composed in this window is not kept as a draft.");
        qx::test::start_app();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(REPORT_SNAPSHOT.chart_count(), 0);
        widget<QComboBox>("combo_controller_id")->setCurrentText("10.0.0.21");
        add_as("Second window's chart");
        QCoreApplication::processEvents();  // where a change would be written
        QCOMPARE(draft_text(), kept);

        qx::test::stop_app();
        first_window.unlock();
        user.expect_prompt("Continue the report you were composing? 1 chart", 1);
        qx::test::start_app();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(REPORT_SNAPSHOT.charts.keys(), std::vector<QString>{"Main chart"});
    }

    // A lock that was not renewed for minutes (left by a window of another machine, or
    // unreadable) is taken over, and the draft offered.
    void a_stale_lock_is_taken_over() {
        ScriptedUser user;
        qx::test::start_app();
        compose(user, QDir::currentPath());
        qx::test::stop_app();
        const QString lock = draft_path() + ".lock";
        for (const QByteArray& left :
             {QByteArray("999999\nreporttool\nanother-host\n"), QByteArray()}) {
            QFile f(lock);
            QVERIFY(f.open(QFile::WriteOnly));
            f.write(left);
            f.close();
            const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
            QVERIFY(f.open(QFile::ReadWrite));
            QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
            f.close();
            user.expect_prompt("Continue the report you were composing? 1 chart", 1);
            qx::test::start_app();
            QVERIFY2(user.all_answered(), qPrintable(user.report()));
            QCOMPARE(REPORT_SNAPSHOT.chart_count(), 1);
            qx::test::stop_app();
        }
    }

    // A request to terminate while the offer waits (or before it is made) ends the run, and
    // the draft is offered again at the next start: nobody declined it.
    void a_draft_outlives_a_signal_at_start() {
        // Drafts are kept under the program's name.
        const QString name = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName("reporttool");
        auto restore_name = qScopeGuard([&] { QCoreApplication::setApplicationName(name); });
        {
            ScriptedUser user;
            qx::test::start_app();
            compose(user, QDir::currentPath());
            qx::test::stop_app();
        }
        const QByteArray draft = draft_text();
        QVERIFY(draft.contains("Main chart"));
        const QString program = QCoreApplication::applicationDirPath() + "/reporttool";
        QVERIFY2(QFile::exists(program), "build reporttool first");
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, QStringList());
        QVERIFY(p.waitForStarted());
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT(!(out += p.readAll()).isEmpty(), 30000);
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        const bool ended = p.waitForFinished(20000);
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        QVERIFY2(ended, "the program kept running");
        QCOMPARE(draft_text(), draft);
    }

    // Each unreadable draft is put aside under a name of its own.
    void a_draft_that_cannot_be_read_is_put_aside() {
        QDir().mkpath(QFileInfo(draft_path()).absolutePath());
        const QByteArray drafts[] = {"{\"charts\": ", "{\"charts\": [1"};
        for (const QByteArray& text : drafts) {
            {
                QFile f(draft_path());
                QVERIFY(f.open(QFile::WriteOnly));
                f.write(text);
            }
            ScriptedUser user;
            user.expect_prompt("The report you were composing cannot be read back");
            qx::test::start_app();
            QVERIFY2(user.all_answered(), qPrintable(user.report()));
            qx::test::stop_app();
        }
        for (const QString suffix : {".unreadable", ".unreadable-2"}) {
            QFile aside(draft_path() + suffix);
            QVERIFY(aside.open(QFile::ReadOnly));
            QCOMPARE(aside.readAll(), drafts[suffix.endsWith("-2") ? 1 : 0]);
        }
        // One that cannot be opened at all (a folder in its place) no more keeps the window
        // from starting.
        QVERIFY(QDir().mkpath(draft_path()));
        ScriptedUser user;
        user.expect_prompt(
            "The report you were composing cannot be read back (cannot read the "
            "draft " +
            draft_path());
        qx::test::start_app();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QVERIFY(WINDOW);
        QVERIFY(QFileInfo(draft_path() + ".unreadable-3").isDir());
    }

    // A draft that cannot be written leaves the change made, and the user is told once.
    void a_draft_that_cannot_be_written_is_told_once() {
        const QString folder = QFileInfo(draft_path()).absolutePath();
        QDir(folder).removeRecursively();  // left by the cases before
        QDir().mkpath(QFileInfo(folder).absolutePath());
        {
            QFile in_the_way(folder);  // a file where the drafts' folder belongs
            QVERIFY(in_the_way.open(QFile::WriteOnly));
        }
        auto out_of_the_way = qScopeGuard([&] { QFile::remove(folder); });
        ScriptedUser user;
        qx::test::start_app();
        widget<QComboBox>("combo_controller_id")->setCurrentText("10.0.0.21");
        user.expect_prompt(
            "The report you are composing cannot be kept as a draft for the "
            "next start: cannot write the draft " +
            draft_path());
        add_as("Main chart");
        QTRY_VERIFY(user.prompts.size() == 1);
        title_table()->setItem(1, 1, new QTableWidgetItem("CH-7"));
        add_as("Second chart");
        QCoreApplication::processEvents();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(REPORT_SNAPSHOT.chart_count(), 2);
        QCOMPARE(texter(title_table()->item(1, 1)), QString("CH-7"));
    }

    // Opening a report from the history asks first while a composed chart is in no
    // generated report; Cancel changes nothing.
    void opening_a_history_report_asks_for_unsaved_charts() {
        ScriptedUser user;
        qx::test::start_app();
        widget<QComboBox>("combo_controller_id")->setCurrentText("10.0.0.21");
        add_as("Main chart");
        REPORT_SNAPSHOT.controller_id = QString("10.0.0.21");
        insert_report(*db_reports_data, "saved.pdf", "2024-11-05T10:00:00+01:00",
                      QString::fromUtf8(write_snapshot_document(REPORT_SNAPSHOT)));
        refresh_list_old_reports();
        auto* history = widget<QListWidget>("list_old_reports");

        // Every chart is in the generated report: no question.
        history->setCurrentRow(0);
        user.expect_prompt("Loaded report saved.pdf");
        widget<QPushButton>("btn_open_report")->click();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));

        add_as("Second chart");
        history->setCurrentRow(0);
        user.expect_prompt(
            "The report you are composing has 1 chart(s) that are in no generated report. "
            "Opening saved.pdf replaces them.",
            0);
        widget<QPushButton>("btn_open_report")->click();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(texts("list_report_charts"), (QStringList{"Main chart", "Second chart"}));

        user.expect_prompt("The report you are composing has 1 chart(s)", 1);
        user.expect_prompt("Loaded report saved.pdf");
        widget<QPushButton>("btn_open_report")->click();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(texts("list_report_charts"), QStringList{"Main chart"});

        // Title and appendix fields typed since are asked for too, with or without charts;
        // Cancel keeps them.
        auto* title = widget<QTableWidget>("table_title_fields");
        _add_field(title);
        const int row = title->rowCount() - 1;
        title->setItem(row, 0, new QTableWidgetItem("Weld ID"));
        title->setItem(row, 1, new QTableWidgetItem("W-17"));
        for (const bool with_chart : {true, false}) {
            if (with_chart) {
                add_as("Third chart");
            }
            history->setCurrentRow(0);
            user.expect_prompt(QString("The report you are composing has %1 that are in no "
                                       "generated report. Opening saved.pdf replaces them.")
                                   .arg(with_chart ? "1 chart(s) and title or appendix fields"
                                                   : "title or appendix fields"),
                               0);
            widget<QPushButton>("btn_open_report")->click();
            QVERIFY2(user.all_answered(), qPrintable(user.report()));
            QCOMPARE(title->item(row, 1)->text(), QString("W-17"));
            if (with_chart) {
                REPORT_SNAPSHOT.charts.erase("Third chart");
            }
        }
        // Fields a generated report holds are not asked for.
        REPORT_SNAPSHOT.title_fields = fields_of_table("table_title_fields");
        REPORT_SNAPSHOT.title_fields.set(SERIAL_NO_FIELD, "QX-1");
        insert_report(*db_reports_data, "fields.pdf", "2024-11-05T11:00:00+01:00",
                      QString::fromUtf8(write_snapshot_document(REPORT_SNAPSHOT)));
        refresh_list_old_reports();
        history->setCurrentRow(0);
        user.expect_prompt("Loaded report");
        widget<QPushButton>("btn_open_report")->click();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));

        // A report another window removed meanwhile is told, and leaves the list.
        history->setCurrentRow(0);
        mark_report_deleted(
            *db_reports_data,
            history->currentItem()->data(Qt::UserRole).toMap().value("id").toLongLong());
        user.expect_prompt("The report fields.pdf is no longer in the history.");
        widget<QPushButton>("btn_open_report")->click();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(history->count(), 1);
    }
};

QTEST_MAIN(TestDraft)
#include "test_draft.moc"

/*
 * Drives the main window through its attachment and logo buttons, with a ScriptedUser answering
 * the dialogs. Each test checks which files end up in the reports database and which are refused,
 * and with what message. init gives each test a fresh case folder of sample files. cleanup stops
 * the program and returns to the starting folder, so every test starts the program afresh. Each
 * test scripts the start-up "IMPORTANT MESSAGE:" prompt before start_app.
 */
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "app/attachments.h"
#include "app/globals.h"
#include "app/progress.h"
#include "app/widgets.h"
#include "store/reporttool_db.h"
#include "support/app_fixture.h"
#include "support/crafted_files.h"
#include "support/test_env.h"

using namespace qx;
using qx::test::black_png;
using qx::test::make_fifo;
using qx::test::pdf_with_pages;
using qx::test::ScriptedUser;

// Attachments and the logo through the window: only readable PDFs and PNG images are kept.

namespace {

QListWidget* attachments() {
    // The widget is looked up by object name on every call, so the pointer stays valid across
    // restarts of the window.
    return widget<QListWidget>("list_stored_attachments");
}

QStringList texts() {
    QStringList out;
    for (int i = 0; i < attachments()->count(); ++i) {
        out << attachments()->item(i)->text();
    }
    return out;
}

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // On failure QVERIFY returns only from this helper; the calling test goes on, but the failure
    // is still recorded.
    QVERIFY(f.open(QFile::WriteOnly));
    f.write(bytes);
}

QByteArray png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

}  // namespace

class TestAttachments : public QObject {
    Q_OBJECT

    qx::test::CaseFolders cases_;

private slots:
    void init() {
        cases_.enter();
        write("report.pdf", pdf_with_pages(1));
        // picture.pdf holds PNG bytes and notes.png holds plain text. Each has a file name that
        // fits the button but contents that do not.
        write("picture.pdf", png(10, 10));  // a PNG under a PDF's name
        // 750 by 250 is the 3:1 size the logo help recommends.
        write("logo.png", png(750, 250));
        write("other.png", png(300, 100));
        write("notes.png", "just some text");
    }

    void cleanup() {
        qx::test::stop_app();
        cases_.leave();
    }

    void attachments_are_added_ticked_and_removed() {
        ScriptedUser user;
        user.expect_prompt("IMPORTANT MESSAGE:");
        qx::test::start_app();
        QCOMPARE(attachments()->count(), 0);
        QVERIFY(!widget<QPushButton>("btn_delete_attachment")->isEnabled());

        const QString today = QDate::currentDate().toString("yyyy-MM-dd");
        // A file of hundreds of pages takes a while: it is read beside the window, under
        // the bar.
        QStringList bar;
        // A delay of 0 makes the bar appear even for a quick read. The listener gathers every
        // label it reports.
        set_progress_delay_ms(0);
        set_progress_listener([&](const QString& label, int) { bar << label; });
        for (int i = 0; i < 3; ++i) {
            user.expect_file(QDir::currentPath() + "/report.pdf");
            widget<QToolButton>("btn_browse_attachment")->click();
        }
        set_progress_listener({});
        // The delay is put back to 500 and the listener cleared, so later steps see the bar as
        // usual.
        set_progress_delay_ms(500);
        // Three clicks, each showing the bar and closing it, give six reports of the label.
        QCOMPARE(bar.count("Reading report.pdf"), 6);  // shown and closed each time
        QCOMPARE(texts(), QStringList({today + " - report.pdf", today + " - report.pdf",
                                       today + " - report.pdf"}));
        // Ticking rows 0 and 2 stores their ids. Row 0 is the newest, so its id is the larger one.
        attachments()->item(0)->setCheckState(Qt::Checked);
        attachments()->item(2)->setCheckState(Qt::Checked);
        QCOMPARE(CURRENT.attach_ids.size(), std::size_t(2));
        QVERIFY(CURRENT.attach_ids[0] > CURRENT.attach_ids[1]);  // newest first
        QCOMPARE(ticked_attachments().size(), std::size_t(2));

        // A file that is not a readable PDF is refused and nothing is stored.
        user.expect_file(QDir::currentPath() + "/picture.pdf");
        user.expect_prompt("picture.pdf cannot be attached: it is not a readable PDF file");
        widget<QToolButton>("btn_browse_attachment")->click();
        QCOMPARE(attachments()->count(), 3);
        QCOMPARE(list_attachments(*db_reports_data).size(), std::size_t(3));

        // Removing the ticked newest: Cancel keeps it; OK drops it and every tick.
        attachments()->setCurrentRow(0);
        QVERIFY(widget<QPushButton>("btn_delete_attachment")->isEnabled());
        // Answering 0 cancels, so the list keeps its three rows.
        user.expect_prompt("Remove \"report.pdf\" from the attachments list?", 0);
        widget<QPushButton>("btn_delete_attachment")->click();
        QCOMPARE(attachments()->count(), 3);
        // The accepted prompt's text goes on past the first line, and the match here includes that
        // second line.
        user.expect_prompt("Remove \"report.pdf\" from the attachments list?\nAny reports");
        widget<QPushButton>("btn_delete_attachment")->click();
        QCOMPARE(attachments()->count(), 2);
        QVERIFY(ticked_attachments().empty());
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
    }

    void the_logo_is_chosen_replaced_and_removed() {
        ScriptedUser user;
        user.expect_prompt("IMPORTANT MESSAGE:");
        qx::test::start_app();
        auto* preview = widget<QLabel>("label_selected_logo");
        QCOMPARE(preview->text(), QString("Browse file"));

        user.expect_file(QDir::currentPath() + "/logo.png");  // none stored: nothing asked
        widget<QToolButton>("btn_browse_logo")->click();
        // The 750 by 250 logo is shown scaled to a preview 85 pixels wide.
        QCOMPARE(preview->pixmap(Qt::ReturnByValue).width(), 85);

        user.expect_file(QDir::currentPath() + "/notes.png");
        user.expect_prompt("notes.png cannot be used as the logo: it is not a PNG image.");
        widget<QToolButton>("btn_browse_logo")->click();
        user.expect_file(QDir::currentPath() + "/other.png");
        // Answering 0 to the replace confirmation keeps the stored logo. The stored bytes are
        // compared with a fresh encoding of the same image.
        user.expect_prompt("This clears up the previous logo. \nConfirm?", 0);
        widget<QToolButton>("btn_browse_logo")->click();
        QCOMPARE(*get_logo_bytes(*db_reports_data), png(750, 250));

        user.expect_file(QDir::currentPath() + "/other.png");
        user.expect_prompt("This clears up the previous logo.");
        widget<QToolButton>("btn_browse_logo")->click();
        QCOMPARE(*get_logo_bytes(*db_reports_data), png(300, 100));

        user.expect_prompt("This clears up the previous logo.");
        widget<QPushButton>("btn_reset_logo")->click();
        QVERIFY(!get_logo_bytes(*db_reports_data));
        QCOMPARE(preview->text(), QString("Browse file"));
        // Reset asks for confirmation even when no logo is stored.
        user.expect_prompt("This clears up the previous logo.");  // asked with none stored too
        widget<QPushButton>("btn_reset_logo")->click();
        user.expect_prompt("Logo recommended size: 750x250 (3:1)\nAccepted format: .png");
        widget<QToolButton>("btn_help_logo")->click();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
    }

    // What cannot be read at once, or would not fit in memory decoded, is refused at once
    // and nothing is stored.
    void unfit_files_are_refused_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("prompt");
        // In each expected message, %1 is replaced with the absolute path in the test below.
        QTest::newRow("FIFO as attachment")
            << "btn_browse_attachment"
            << "pipe.pdf"
            << "Adding the attachment failed:\n%1 cannot be read: it is not a regular file";
        QTest::newRow("FIFO as logo") << "btn_browse_logo"
                                      << "pipe.png"
                                      << "Choosing the logo failed:\n%1 cannot be read: it is "
                                         "not a regular file";
        QTest::newRow("PNG bomb as logo")
            << "btn_browse_logo"
            << "bomb.png"
            << "bomb.png cannot be used as the logo: it is 30000 x 30000 pixels; at most 10000 "
               "pixels a side and 20 million pixels are taken.";
        QTest::newRow("folder as attachment")
            << "btn_browse_attachment"
            << "folder.pdf"
            << "Adding the attachment failed:\n%1 cannot be read: it is a folder";
    }

    void unfit_files_are_refused() {
        QFETCH(QString, button);
        QFETCH(QString, file);
        QFETCH(QString, prompt);
        const QString path = QDir::current().absoluteFilePath(file);
        // Each row's file is made to suit it: a FIFO for the pipe names, a declared-huge PNG for
        // the bomb, and otherwise a folder under a .pdf name.
        if (file.startsWith("pipe")) {
            QVERIFY(make_fifo(path));
        } else if (file == "bomb.png") {
            write(path, black_png(30000, 30000));
        } else {
            QVERIFY(QDir().mkdir(file));
        }
        ScriptedUser user;
        user.expect_prompt("IMPORTANT MESSAGE:");
        qx::test::start_app();
        user.expect_file(path);
        user.expect_prompt(prompt.arg(path));
        widget<QToolButton>(button)->click();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        // expect_prompt matches only a text's start, so the whole text of the last prompt is
        // compared here.
        QCOMPARE(user.prompts.back().text, prompt.arg(path));
        // The reports database is checked for both attachments and the logo, whichever button was
        // clicked, so nothing may be stored either way.
        QVERIFY(list_attachments(*db_reports_data).empty());
        QVERIFY(!get_logo_bytes(*db_reports_data));
    }

    // A logo stored before sizes were checked is not decoded at start: no picture shows,
    // and a report cannot be made with it until it is replaced.
    void a_stored_png_bomb_is_not_decoded() {
        {
            // The logo is stored in its own scope, so this handle is released before start_app
            // opens the database again.
            auto db = open_reporttool_db();
            insert_logo(*db, black_png(30000, 30000), "bomb.png");
        }
        ScriptedUser user;
        user.expect_prompt("IMPORTANT MESSAGE:");
        qx::test::start_app();
        auto* preview = widget<QLabel>("label_selected_logo");
        QVERIFY(preview->pixmap(Qt::ReturnByValue).isNull());
        // The preview shows neither a picture nor the "Browse file" text seen when no logo is
        // stored.
        QCOMPARE(preview->text(), QString());
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
    }
};

// QTEST_MAIN creates the QApplication that start_app requires.
QTEST_MAIN(TestAttachments)
#include "test_attachments.moc"

/*
 * Checks two things in the running app: clicking a preview box opens a file dialog with the
 * expected title, and the certificate status symbols are drawn as real glyphs in the status
 * label's font. Each case runs in its own case folder, entered in init and left in cleanup after
 * the app is stopped. A ScriptedUser answers the startup prompt and each request it expects, and
 * records what was asked.
 */
#include <QLabel>
#include <QPainter>
#include <QtTest>

#include "app/certificates.h"
#include "app/globals.h"
#include "app/widgets.h"
#include "support/app_fixture.h"
#include "support/test_env.h"

using namespace qx;
using qx::test::ScriptedUser;

namespace {

// The text drawn in the font the status label uses, on white.
QImage drawn(const QString& text, const QFont& font) {
    // A fixed 64×32 white image, so two drawings compare equal pixel for pixel only when the text
    // gives the same glyph.
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

}  // namespace

class TestClickToBrowse : public QObject {
    Q_OBJECT

    qx::test::CaseFolders cases_;

private slots:
    void init() { cases_.enter(); }

    void cleanup() {
        qx::test::stop_app();
        cases_.leave();
    }

    void a_preview_box_opens_its_browse_dialog_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("title");
        QTest::newRow("logo") << "label_selected_logo"
                              << "Select Logo file";
        QTest::newRow("certificate") << "label_selected_pdf_top"
                                     << "Select PDF file";
    }
    void a_preview_box_opens_its_browse_dialog() {
        QFETCH(QString, box);
        QFETCH(QString, title);
        ScriptedUser user;
        user.expect_prompt("IMPORTANT MESSAGE:");
        qx::test::start_app();
        // An empty file name is the answer for a cancelled dialog, so only the request itself is
        // checked.
        user.expect_file(QString());  // cancelled
        QTest::mouseClick(widget<QLabel>(box), Qt::LeftButton);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        // Exactly one dialog may be opened per click.
        QCOMPARE(user.file_requests.size(), std::size_t(1));
        QCOMPARE(user.file_requests[0].title, title);
    }

    // A symbol no installed font holds is drawn as the same empty box as an unassigned
    // character; the status symbols must be drawn as something else.
    void the_certificate_status_symbols_are_drawn_data() {
        QTest::addColumn<QString>("status");
        QTest::newRow("check mark") << AUTOCERT_OK;
        QTest::newRow("warning sign") << AUTOCERT_NOTFOUND;
    }
    void the_certificate_status_symbols_are_drawn() {
        QFETCH(QString, status);
        // Only the first character of the status text is compared against the missing-glyph
        // drawing; the whole text is drawn in the saved image.
        const QString symbol = status.left(1);
        ScriptedUser user;
        user.expect_prompt("IMPORTANT MESSAGE:");
        qx::test::start_app();
        auto* label = widget<QLabel>("label_autocert_status");
        const QImage missing = drawn(QString(QChar(0x0378)), label->font());
        QVERIFY(drawn(symbol, label->font()) != missing);
        // Kept for a person to look at.
        label->setText(status);
        label->adjustSize();
        // The replace works on the whole path, output folder included, so spaces in data tags such
        // as "check mark" become underscores.
        QVERIFY(label->grab().save(QStringLiteral("%1/certificate_status_%2.png")
                                       .arg(qx::test::output_dir())
                                       .arg(QTest::currentDataTag())
                                       .replace(' ', '_')));
    }
};

QTEST_MAIN(TestClickToBrowse)
#include "test_click_to_browse.moc"

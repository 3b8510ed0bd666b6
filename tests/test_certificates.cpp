/*
 * Drives the application's certificate page through Qt Test, and it also calls the certificate
 * functions directly. Each case enters a fresh folder through cases_ and may first seed the
 * reporttool database with calibration rows. It then starts the app, with a ScriptedUser answering
 * the startup prompt. After that it clicks widgets found by object name and checks labels, list
 * items, database rows and the shared globals CURRENT and cert_data. Helpers build PDFs with qpdf,
 * write files into the current folder and store charts in REPORT_SNAPSHOT at local wall-clock
 * times. FormView snapshots the whole form, so a test can show that a refused action changed
 * nothing.
 */
#include <sqlite3.h>
#include <QBuffer>
#include <QDateEdit>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "app/certificates.h"
#include "app/globals.h"
#include "app/widgets.h"
#include "store/compressed_file.h"
#include "store/local_time.h"
#include "store/pdf_check.h"
#include "store/reporttool_db.h"
#include "support/app_fixture.h"
#include "support/crafted_files.h"
#include "support/test_env.h"
#include "test_pdf_fixture.h"

using namespace qx;
using qx::test::pdf_with_pages;
using qx::test::ScriptedUser;
using qx::test::StreamCapture;

namespace {

// One calibration row to insert before the app starts. The dates are yyyy-MM-dd text passed to
// insert_calibration as they stand, and the serial also forms the stored file name, serial +
// ".pdf".
struct StoredCertRow {
    QString serial;
    QString valid_from;
    QString valid_to;
};
// A chart to put into the report. An empty serial stands for a chart with no serial at all; its
// missing-certificate line then shows nothing after "Serial No.".
struct ChartRow {
    std::optional<QString> serial;
    QString start;  // local wall-clock "yyyy-MM-dd HH:mm:ss.zzz"
};

}  // namespace

// Registering these vector types lets them serve as QTest data columns, which QFETCH in matching
// needs.
Q_DECLARE_METATYPE(QVector<StoredCertRow>)
Q_DECLARE_METATYPE(QVector<ChartRow>)
Q_DECLARE_METATYPE(QVector<qint64>)

namespace {

// Serialises a QPDF document into memory and copies the bytes out. With a non-null user password
// the output gets R6 encryption using that password and a fixed owner password; with null it is
// written unencrypted.
QByteArray qpdf_output(QPDF& pdf, const char* user_password = nullptr) {
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    if (user_password) {
        writer.setR6EncryptionParameters(user_password, "owner secret", false, false, false, false,
                                         false, false, qpdf_r3p_none, true);
    }
    // write() must run before the buffer is taken, because setOutputMemory only collects the bytes
    // during the write.
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                      static_cast<int>(buffer->getSize()));
}

// Re-encrypts a one-page PDF. An empty user password gives a file that still opens without a
// password, which readable_pdf expects to be accepted; a non-empty one must be refused with a
// reason that mentions a password.
QByteArray encrypted_pdf(const char* user_password) {
    const QByteArray plain = pdf_with_pages(1);
    QPDF pdf;
    // The description argument only names the in-memory source in qpdf's own messages.
    pdf.processMemoryFile("plain", plain.constData(), static_cast<size_t>(plain.size()));
    return qpdf_output(pdf, user_password);
}

// emptyPDF gives a structurally valid document with no pages at all, for the "no pages" refusal.
QByteArray pdf_without_pages() {
    QPDF pdf;
    pdf.emptyPDF();
    return qpdf_output(pdf);
}

// An 8x8 red PNG: real image data under any name, used where a file must not be taken as a PDF.
QByteArray png_bytes() {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// Writes the content into the current folder, which is the case folder entered by cases_. Returns
// the absolute path that the ScriptedUser hands back as the chosen file.
QString write_file(const QString& name, const QByteArray& content) {
    QFile file(name);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return QDir::current().absoluteFilePath(name);
}

// Parses local wall-clock text with milliseconds and converts it with get_ts_from_localdt, so the
// matching cases can probe day boundaries in local time, not UTC.
double local_ms(const QString& wall_clock) {
    return get_ts_from_localdt(
        QDateTime::fromString(wall_clock, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
}

// Stores one chart under the given name, always on master channel "Ch 1" and always one hour long.
// For example, a start of 2024-06-01 08:00:00.000 gives an end 3600000 ms later, at 09:00 the same
// day.
void store_chart(const QString& name, const ChartRow& row) {
    ChartEntry entry;
    entry.master_channel = QStringLiteral("Ch 1");
    entry.serial = row.serial;
    entry.chart_dt_start = local_ms(row.start);
    entry.chart_dt_end = entry.chart_dt_start + 3600000.0;
    REPORT_SNAPSHOT.store_chart(name, entry);
}

// Returns the texts in list order, so the comparisons also check the order of the items.
QStringList item_texts(QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        texts << list->item(i)->text();
    }
    return texts;
}

// These accessors look each widget up by object name at the moment of use instead of keeping a
// pointer, because the window is started anew in every case.
QListWidget* stored_list() {
    return widget<QListWidget>("list_stored_pdfs");
}
QLineEdit* serial_edit() {
    return widget<QLineEdit>("lineedit_cert_serial");
}
QDateEdit* start_edit() {
    return widget<QDateEdit>("dt_cert_start");
}
QDateEdit* end_edit() {
    return widget<QDateEdit>("dt_cert_end");
}
QPushButton* edit_button() {
    return widget<QPushButton>("btn_edit_cert");
}
QPushButton* save_button() {
    return widget<QPushButton>("btn_save_cert");
}
QString top_text() {
    return widget<QLabel>("label_selected_pdf_top")->text();
}
QString bottom_text() {
    return widget<QLabel>("label_selected_pdf_bottom")->text();
}
// The ScriptedUser answers the file dialog this click opens with the path queued earlier by
// expect_file.
void browse() {
    widget<QToolButton>("btn_browse_pdf")->click();
}

// The top label's text while a new file waits to be added; a stored certificate being shown gives
// "Details for:" instead.
const QString ADDING = QStringLiteral("\u26a0\ufe0f Adding new certificate:");
// The date both date edits show when no date is entered. adding_a_certificate expects it right
// after browse, and setting the start date back to it disables Save again.
const QDate NOT_SET(2000, 1, 1);

// What the form shows and holds, to tell that a refused action changed nothing.
struct FormView {
    QString top, bottom, serial, edit_text;
    QDate from, to;
    bool list_enabled, save_enabled, editing;
    // Copies of cert_data's pending compressed file and its name, so the comparison also catches a
    // refused action that drops or swaps the file waiting to be saved.
    std::optional<QByteArray> pending;
    std::optional<QString> pending_name;
    // Compares every field. It is used through QVERIFY rather than QCOMPARE, so a failure does not
    // say which field differed.
    bool operator==(const FormView& o) const {
        return top == o.top && bottom == o.bottom && serial == o.serial &&
               edit_text == o.edit_text && from == o.from && to == o.to &&
               list_enabled == o.list_enabled && save_enabled == o.save_enabled &&
               editing == o.editing && pending == o.pending && pending_name == o.pending_name;
    }
};
// Reads the widgets and globals at the moment of the call: take one snapshot just before the
// refused action and compare against a fresh one right after it.
FormView form_view() {
    return FormView{top_text(),
                    bottom_text(),
                    serial_edit()->text(),
                    edit_button()->text(),
                    start_edit()->date(),
                    end_edit()->date(),
                    stored_list()->isEnabled(),
                    save_button()->isEnabled(),
                    CURRENT.flag_editing_cal_cert_fields,
                    cert_data.compressed_bytes,
                    cert_data.name};
}

// adding_a_certificate shows step by step that Save is re-evaluated after such edits, so Save may
// change state after this call.
void fill(const QString& serial, const QDate& from, const QDate& to) {
    serial_edit()->setText(serial);
    start_edit()->setDate(from);
    end_edit()->setDate(to);
}

// Reads the calibration rows through the app's own database handle. The tests treat rows[0] as the
// newest, in the same order as the stored list.
Rows stored_rows() {
    return list_calibrations(*db_reports_data);
}

// Returns an empty array when no file is pending, so the result can be compared directly with the
// bytes that were written.
QByteArray decompress_pending() {
    return cert_data.compressed_bytes ? decompress_file(*cert_data.compressed_bytes) : QByteArray();
}

}  // namespace

// Each private slot is one test case run against a freshly started app; cleanup runs after every
// case, whether it passed or failed.
class TestCertificates : public QObject {
    Q_OBJECT

    qx::test::CaseFolders cases_;

    // A fresh folder without controller files, the window started on it.
    void start(ScriptedUser& user) {
        // Entering the folder must come before start_app, so the app opens in the empty case
        // folder.
        cases_.enter();
        // The prompt is queued before the start because the app shows it while starting;
        // all_answered later fails if a queued prompt never came.
        user.expect_prompt("IMPORTANT MESSAGE:");
        qx::test::start_app();
    }

    // The exact bytes start_with inserted. They are kept because two calls to pdf_with_pages
    // differ by their embedded creation time.
    QByteArray stored_pdf_;

    // Starts with certificates already stored, oldest first.
    void start_with(ScriptedUser& user, const QVector<StoredCertRow>& certs) {
        cases_.enter();
        // PDFs carry their creation time: keep the very bytes stored to compare with.
        stored_pdf_ = pdf_with_pages(1);
        {
            // The handle's lifetime ends with this block, before the app starts and opens the same
            // database file.
            auto db = open_reporttool_db();
            // Rows inserted in vector order get ids 1, 2, ... in turn, which the ids and ordering
            // columns of matching_data rely on.
            for (const StoredCertRow& c : certs) {
                insert_calibration(*db, stored_pdf_, c.valid_from, c.valid_to, c.serial,
                                   c.serial + QStringLiteral(".pdf"));
            }
        }
        user.expect_prompt("IMPORTANT MESSAGE:");
        qx::test::start_app();
    }

private slots:
    void cleanup() {
        // The app is stopped before the folder is left, so it no longer works on files inside the
        // folder.
        qx::test::stop_app();
        cases_.leave();
    }

    void matching_data() {
        // Certificates are inserted in this order, so their ids are 1, 2, and so on.
        QTest::addColumn<QVector<StoredCertRow>>("certs");  // stored in this order: ids 1, 2, ...
        QTest::addColumn<QVector<ChartRow>>("charts");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QVector<qint64>>("ids");
        QTest::addColumn<QStringList>("matched");  // certificate items of the matched list
        QTest::addColumn<QStringList>("missing");  // lines of the missing-certificate item

        // A certificate valid for all of 2024. year_text is its list item, in the form "serial -
        // valid_from - valid_to".
        const StoredCertRow year{"QX-1", "2024-01-01", "2024-12-31"};
        const QString year_text = "QX-1 - 2024-01-01 - 2024-12-31";
        const QString ok = AUTOCERT_OK;
        const QString notfound = AUTOCERT_NOTFOUND;

        QTest::newRow("exact serial")
            << QVector<StoredCertRow>{year}
            << QVector<ChartRow>{{"QX-1", "2024-06-01 08:00:00.000"}} << ok << QVector<qint64>{1}
            << QStringList{year_text} << QStringList{};
        // Serials must match exactly: another letter case or a trailing blank finds nothing. The
        // missing line repeats the chart's serial as stored, so the blank shows as two spaces
        // before the dash.
        QTest::newRow("serial in another case")
            << QVector<StoredCertRow>{year}
            << QVector<ChartRow>{{"qx-1", "2024-06-01 08:00:00.000"}} << notfound
            << QVector<qint64>{} << QStringList{}
            << QStringList{"Serial No. qx-1 - Date 2024-06-01"};
        QTest::newRow("serial with a blank")
            << QVector<StoredCertRow>{year}
            << QVector<ChartRow>{{"QX-1 ", "2024-06-01 08:00:00.000"}} << notfound
            << QVector<qint64>{} << QStringList{}
            << QStringList{"Serial No. QX-1  - Date 2024-06-01"};
        // A chart without a serial matches nothing, even a certificate stored with an empty
        // serial.
        QTest::newRow("chart without serial")
            << QVector<StoredCertRow>{{"", "2024-01-01", "2024-12-31"}}
            << QVector<ChartRow>{{std::nullopt, "2024-06-01 08:00:00.000"}} << notfound
            << QVector<qint64>{} << QStringList{} << QStringList{"Serial No.  - Date 2024-06-01"};
        // The following four rows pin the validity window: from local midnight of valid_from
        // through 23:59:59.999 of valid_to, both ends included.
        QTest::newRow("midnight of valid_from")
            << QVector<StoredCertRow>{year}
            << QVector<ChartRow>{{"QX-1", "2024-01-01 00:00:00.000"}} << ok << QVector<qint64>{1}
            << QStringList{year_text} << QStringList{};
        QTest::newRow("last millisecond of valid_to")
            << QVector<StoredCertRow>{year}
            << QVector<ChartRow>{{"QX-1", "2024-12-31 23:59:59.999"}} << ok << QVector<qint64>{1}
            << QStringList{year_text} << QStringList{};
        QTest::newRow("midnight after valid_to")
            << QVector<StoredCertRow>{year}
            << QVector<ChartRow>{{"QX-1", "2025-01-01 00:00:00.000"}} << notfound
            << QVector<qint64>{} << QStringList{}
            << QStringList{"Serial No. QX-1 - Date 2025-01-01"};
        QTest::newRow("minute before valid_from")
            << QVector<StoredCertRow>{year}
            << QVector<ChartRow>{{"QX-1", "2023-12-31 23:59:00.000"}} << notfound
            << QVector<qint64>{} << QStringList{}
            << QStringList{"Serial No. QX-1 - Date 2023-12-31"};
        // 00:30 local on 1 July is still 30 June in UTC: the local date decides.
        QTest::newRow("local date, not UTC")
            << QVector<StoredCertRow>{{"QX-1", "2024-01-01", "2024-06-30"}}
            << QVector<ChartRow>{{"QX-1", "2024-06-30 23:30:00.000"},
                                 {"QX-1", "2024-07-01 00:30:00.000"}}
            << notfound << QVector<qint64>{1} << QStringList{"QX-1 - 2024-01-01 - 2024-06-30"}
            << QStringList{"Serial No. QX-1 - Date 2024-07-01"};
        // Both certificates cover 15 June; the one with the larger id, 2, is chosen and only it is
        // listed.
        QTest::newRow("larger id wins")
            << QVector<StoredCertRow>{year, {"QX-1", "2024-06-01", "2024-06-30"}}
            << QVector<ChartRow>{{"QX-1", "2024-06-15 08:00:00.000"}} << ok << QVector<qint64>{2}
            << QStringList{"QX-1 - 2024-06-01 - 2024-06-30"} << QStringList{};
        // 15 August lies outside the June certificate, so the matching falls back to the year-long
        // certificate, id 1.
        QTest::newRow("older one when the newer does not cover")
            << QVector<StoredCertRow>{year, {"QX-1", "2024-06-01", "2024-06-30"}}
            << QVector<ChartRow>{{"QX-1", "2024-08-15 08:00:00.000"}} << ok << QVector<qint64>{1}
            << QStringList{year_text} << QStringList{};
        // Two charts matching the same certificate give one id and one list item.
        QTest::newRow("one certificate for two charts")
            << QVector<StoredCertRow>{year}
            << QVector<ChartRow>{{"QX-1", "2024-03-01 08:00:00.000"},
                                 {"QX-1", "2024-04-01 08:00:00.000"}}
            << ok << QVector<qint64>{1} << QStringList{year_text} << QStringList{};
        // Matched items follow chart order, so QX-2 comes first, while the ids are compared only
        // after sorting.
        QTest::newRow("two controllers, two certificates")
            << QVector<StoredCertRow>{year, {"QX-2", "2024-01-01", "2024-12-31"}}
            << QVector<ChartRow>{{"QX-2", "2024-03-01 08:00:00.000"},
                                 {"QX-1", "2024-04-01 08:00:00.000"}}
            << ok << QVector<qint64>{1, 2}
            << QStringList{"QX-2 - 2024-01-01 - 2024-12-31", year_text} << QStringList{};
        // Two charts with the same serial and date produce only one missing line.
        QTest::newRow("equal charts give one missing line")
            << QVector<StoredCertRow>{year}
            << QVector<ChartRow>{{"QX-9", "2024-03-01 08:00:00.000"},
                                 {"QX-9", "2024-03-01 08:00:00.000"}}
            << notfound << QVector<qint64>{} << QStringList{}
            << QStringList{"Serial No. QX-9 - Date 2024-03-01"};
        // Missing lines keep chart order (May before February), not date order, and the found
        // certificate is listed before them.
        QTest::newRow("one found, two missing in chart order")
            << QVector<StoredCertRow>{year}
            << QVector<ChartRow>{{"QX-9", "2024-05-01 08:00:00.000"},
                                 {"QX-1", "2024-03-01 08:00:00.000"},
                                 {"QX-8", "2024-02-01 08:00:00.000"}}
            << notfound << QVector<qint64>{1} << QStringList{year_text}
            << QStringList{"Serial No. QX-9 - Date 2024-05-01",
                           "Serial No. QX-8 - Date 2024-02-01"};
        // With no charts the status is AUTOCERT_WAITING, and the ids are still emptied.
        QTest::newRow("no charts")
            << QVector<StoredCertRow>{year} << QVector<ChartRow>{} << AUTOCERT_WAITING
            << QVector<qint64>{} << QStringList{} << QStringList{};
    }

    void matching() {
        QFETCH(QVector<StoredCertRow>, certs);
        QFETCH(QVector<ChartRow>, charts);
        QFETCH(QString, status);
        QFETCH(QVector<qint64>, ids);
        QFETCH(QStringList, matched);
        QFETCH(QStringList, missing);
        ScriptedUser user;
        start_with(user, certs);
        for (int i = 0; i < charts.size(); ++i) {
            store_chart(QStringLiteral("Chart %1").arg(i), charts[i]);
        }
        // Seeding a stale id shows that refresh_autocert replaces the list rather than adding to
        // it; the "no charts" row expects it empty.
        CURRENT.cert_ids = {99};  // a stale list from before must not survive

        refresh_autocert();

        QCOMPARE(widget<QLabel>("label_autocert_status")->text(), status);
        std::vector<std::int64_t> got = CURRENT.cert_ids;
        // Sorting makes the check independent of the order in which refresh_autocert collects the
        // ids.
        std::sort(got.begin(), got.end());
        QCOMPARE(QVector<qint64>(got.begin(), got.end()), ids);
        QStringList expected = matched;
        // All missing charts become one extra item: a leading newline, the header, each line on
        // its own line indented by twelve spaces, and a final newline. For example, QX-9 and QX-8
        // give "\n(!) ...information:\n            Serial No. QX-9 - Date 2024-05-01\n
        // Serial No. QX-8 - Date 2024-02-01\n".
        if (!missing.isEmpty()) {
            expected << "\n(!) A valid stored certificate was not found! The heat cycle(s) in the "
                        "report have the following information:" +
                            QStringLiteral("\n            ") +
                            missing.join(QStringLiteral("\n            ")) + "\n";
        }
        QCOMPARE(item_texts(widget<QListWidget>("list_autocert")), expected);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
    }

    // The list is ordered by id, newest first, not by date: QX-2, with 2023 dates, stays between
    // the two 2024 certificates.
    void stored_list_is_newest_first_and_cert_ids_are_logged() {
        ScriptedUser user;
        start_with(user, {{"QX-1", "2024-01-01", "2024-12-31"},
                          {"QX-2", "2023-01-01", "2023-12-31"},
                          {"QX-3", "2024-01-01", "2024-12-31"}});
        QCOMPARE(item_texts(stored_list()),
                 (QStringList{"QX-3 - 2024-01-01 - 2024-12-31", "QX-2 - 2023-01-01 - 2023-12-31",
                              "QX-1 - 2024-01-01 - 2024-12-31"}));
        QCOMPARE(widget<QLabel>("label_autocert_status")->text(), AUTOCERT_WAITING);
        store_chart("A", {"QX-3", "2024-02-01 08:00:00.000"});
        store_chart("B", {"QX-1", "2024-02-01 08:00:00.000"});
        // Records what refresh_list_stored_pdfs prints. The filter line lists the matched ids in
        // chart order: 3 for chart A, then 1 for chart B.
        StreamCapture out(1);
        refresh_list_stored_pdfs();
        QCOMPARE(out.count("set filter \"cert_ids\" to: \"[3, 1]\""), 1);
        // get_cert_bytes gives back the very bytes inserted for an existing id, and an empty
        // optional for id 4, which was never stored.
        QCOMPARE(*get_cert_bytes(3), stored_pdf_);
        QVERIFY(!get_cert_bytes(4));
    }

    void adding_a_certificate() {
        ScriptedUser user;
        start_with(user, {{"QX-OLD", "2020-01-01", "2020-12-31"}});
        store_chart("Main chart", {"QX-7", "2024-05-05 10:00:00.000"});
        refresh_autocert();
        QCOMPARE(widget<QLabel>("label_autocert_status")->text(), AUTOCERT_NOTFOUND);
        // A stored certificate is selected first, so the checks after browse show that its values
        // are cleared, not kept.
        stored_list()->setCurrentRow(0);
        QCOMPARE(serial_edit()->text(), QString("QX-OLD"));

        const QByteArray pdf = pdf_with_pages(2);
        // The queued path answers the next file dialog, and file_requests records that dialog's
        // title and filter for the checks below.
        user.expect_file(write_file("cal 2024.pdf", pdf));
        browse();
        QCOMPARE(user.file_requests.size(), std::size_t(1));
        QCOMPARE(user.file_requests[0].title, QString("Select PDF file"));
        QCOMPARE(user.file_requests[0].filter, QString("PDF files (*.pdf)"));

        // After browse the form is in adding mode: the list is locked, the fields are emptied and
        // editable, the edit button reads Cancel, the editing flag is set, and Save stays off.
        QCOMPARE(top_text(), ADDING);
        QCOMPARE(bottom_text(), QString("cal 2024.pdf"));
        QVERIFY(!stored_list()->isEnabled());
        QCOMPARE(serial_edit()->text(), QString());
        QCOMPARE(start_edit()->date(), NOT_SET);
        QCOMPARE(end_edit()->date(), NOT_SET);
        QVERIFY(serial_edit()->isEnabled() && start_edit()->isEnabled() && end_edit()->isEnabled());
        QVERIFY(edit_button()->isEnabled());
        QCOMPARE(edit_button()->text(), QString("Cancel"));
        QVERIFY(CURRENT.flag_editing_cal_cert_fields);
        QVERIFY(!save_button()->isEnabled());

        // Save waits for a serial number and both dates.
        serial_edit()->setText("QX-7");
        QVERIFY(!save_button()->isEnabled());
        start_edit()->setDate(QDate(2024, 1, 1));
        QVERIFY(!save_button()->isEnabled());
        end_edit()->setDate(QDate(2024, 12, 31));
        QVERIFY(save_button()->isEnabled());
        serial_edit()->setText("");
        QVERIFY(!save_button()->isEnabled());
        serial_edit()->setText("QX-7");
        start_edit()->setDate(NOT_SET);
        QVERIFY(!save_button()->isEnabled());
        start_edit()->setDate(QDate(2024, 1, 1));
        QVERIFY(save_button()->isEnabled());

        save_button()->click();

        // The stored rows come newest first, so rows[0] is the certificate just added, next to the
        // older QX-OLD row.
        const Rows rows = stored_rows();
        QCOMPARE(rows.size(), std::size_t(2));
        const std::int64_t id = to_int(rows[0]["id"]);
        QCOMPARE(to_text(rows[0]["name"]), QString("cal 2024.pdf"));
        QCOMPARE(to_text(rows[0]["serial_number"]), QString("QX-7"));
        QCOMPARE(to_text(rows[0]["valid_from"]), QString("2024-01-01"));
        QCOMPARE(to_text(rows[0]["valid_to"]), QString("2024-12-31"));
        // The stored certificate reads back exactly as the chosen file, although the pending copy
        // was held compressed.
        QCOMPARE(*get_cert_bytes(id), pdf);
        QCOMPARE(stored_list()->item(0)->text(), QString("QX-7 - 2024-01-01 - 2024-12-31"));
        QCOMPARE(stored_list()->currentRow(), 0);
        // Viewing the new certificate.
        QCOMPARE(top_text(), QString("Details for:"));
        QCOMPARE(bottom_text(), QString("cal 2024.pdf"));
        QVERIFY(stored_list()->isEnabled());
        QVERIFY(!CURRENT.flag_editing_cal_cert_fields);
        QCOMPARE(edit_button()->text(), QString("Edit details"));
        QVERIFY(!serial_edit()->isEnabled() && !start_edit()->isEnabled());
        QVERIFY(!save_button()->isEnabled());
        // The pending file is cleared once saved, so a later save cannot insert it a second time.
        QVERIFY(!cert_data.compressed_bytes);
        // The report's chart now has its certificate.
        QCOMPARE(widget<QLabel>("label_autocert_status")->text(), AUTOCERT_OK);
        QCOMPARE(CURRENT.cert_ids, std::vector<std::int64_t>{id});
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
    }

    void editing_a_stored_certificate_then_cancel_and_save() {
        ScriptedUser user;
        start_with(user,
                   {{"QX-1", "2024-01-01", "2024-12-31"}, {"QX-2", "2023-02-01", "2023-11-30"}});
        // With nothing selected there is nothing to edit, so the button starts disabled.
        QVERIFY(!edit_button()->isEnabled());
        // Row 1 is QX-1, because the list shows the newest certificate, QX-2, first.
        stored_list()->setCurrentRow(1);
        QCOMPARE(top_text(), QString("Details for:"));
        QCOMPARE(bottom_text(), QString("QX-1.pdf"));
        QCOMPARE(serial_edit()->text(), QString("QX-1"));
        QCOMPARE(start_edit()->date(), QDate(2024, 1, 1));
        QCOMPARE(end_edit()->date(), QDate(2024, 12, 31));
        QVERIFY(edit_button()->isEnabled());
        QVERIFY(!serial_edit()->isEnabled());

        edit_button()->click();
        QCOMPARE(edit_button()->text(), QString("Cancel"));
        QVERIFY(serial_edit()->isEnabled() && end_edit()->isEnabled());
        // Unlike adding, editing a stored certificate leaves the list usable.
        QVERIFY(stored_list()->isEnabled());
        fill("QX-1b", QDate(2024, 2, 1), QDate(2025, 1, 31));
        QVERIFY(save_button()->isEnabled());

        // Choosing another certificate while editing loads its values, still editable.
        stored_list()->setCurrentRow(0);
        QCOMPARE(serial_edit()->text(), QString("QX-2"));
        QVERIFY(save_button()->isEnabled());
        // Going back to QX-1 reloads its stored values, which is why the fields are filled again
        // below.
        stored_list()->setCurrentRow(1);

        fill("QX-1b", QDate(2024, 2, 1), QDate(2025, 1, 31));
        // Cancel restores the stored values in both the form and cert_data, and leaves the
        // database row untouched.
        edit_button()->click();  // Cancel
        QCOMPARE(serial_edit()->text(), QString("QX-1"));
        QCOMPARE(start_edit()->date(), QDate(2024, 1, 1));
        QCOMPARE(end_edit()->date(), QDate(2024, 12, 31));
        QCOMPARE(*cert_data.serial_number, QString("QX-1"));
        QCOMPARE(edit_button()->text(), QString("Edit details"));
        QVERIFY(!save_button()->isEnabled() && !serial_edit()->isEnabled());
        QCOMPARE(stored_list()->currentRow(), 1);
        QCOMPARE(to_text(stored_rows()[1]["serial_number"]), QString("QX-1"));

        // Edit, then Save, updates the row in place: the row count and stored file name stay, and
        // the selection stays on row 1.
        edit_button()->click();
        fill("QX-1b", QDate(2024, 2, 1), QDate(2025, 1, 31));
        save_button()->click();
        const Rows rows = stored_rows();
        QCOMPARE(rows.size(), std::size_t(2));
        QCOMPARE(to_text(rows[1]["serial_number"]), QString("QX-1b"));
        QCOMPARE(to_text(rows[1]["valid_from"]), QString("2024-02-01"));
        QCOMPARE(to_text(rows[1]["valid_to"]), QString("2025-01-31"));
        QCOMPARE(to_text(rows[1]["name"]), QString("QX-1.pdf"));
        QCOMPARE(to_text(rows[0]["serial_number"]), QString("QX-2"));
        QCOMPARE(stored_list()->currentRow(), 1);
        QCOMPARE(stored_list()->item(1)->text(), QString("QX-1b - 2024-02-01 - 2025-01-31"));
        QCOMPARE(serial_edit()->text(), QString("QX-1b"));
        QVERIFY(!CURRENT.flag_editing_cal_cert_fields);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
    }

    // Cancel abandons the add: the file must not be inserted later by a save of the
    // certificate shown then.
    void cancel_while_adding_drops_the_pending_file() {
        ScriptedUser user;
        start_with(user, {{"QX-1", "2024-01-01", "2024-12-31"}});
        // A selected certificate gives Cancel something to return to.
        stored_list()->setCurrentRow(0);
        user.expect_file(write_file("new.pdf", pdf_with_pages(1)));
        browse();
        fill("QX-NEW", QDate(2024, 3, 1), QDate(2025, 2, 28));

        edit_button()->click();  // Cancel
        // Cancel drops both the pending bytes and their name.
        QVERIFY(!cert_data.compressed_bytes && !cert_data.name);
        QVERIFY(stored_list()->isEnabled());
        QVERIFY(!CURRENT.flag_editing_cal_cert_fields);
        QCOMPARE(serial_edit()->text(), QString("QX-1"));  // the current certificate again
        QCOMPARE(bottom_text(), QString("QX-1.pdf"));

        // "Edit details" then Save changes the certificate shown, and adds none.
        edit_button()->click();
        fill("QX-1b", QDate(2024, 3, 1), QDate(2025, 2, 28));
        // A single row named QX-1.pdf afterwards shows that the save updated the shown certificate
        // instead of inserting the abandoned file.
        save_button()->click();
        const Rows rows = stored_rows();
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(to_text(rows[0]["name"]), QString("QX-1.pdf"));
        QCOMPARE(to_text(rows[0]["serial_number"]), QString("QX-1b"));

        // With no certificate chosen before, the form no longer names the abandoned file.
        stored_list()->setCurrentRow(-1);
        user.expect_file(write_file("other.pdf", pdf_with_pages(1)));
        browse();
        edit_button()->click();  // Cancel
        QVERIFY(!cert_data.compressed_bytes);
        QCOMPARE(top_text(), QString("Details for:"));
        QCOMPARE(bottom_text(), QString());
        QCOMPARE(serial_edit()->text(), QString());
        // With nothing selected after Cancel, both Edit and Save are disabled.
        QVERIFY(!edit_button()->isEnabled() && !save_button()->isEnabled());
        QCOMPARE(stored_rows().size(), std::size_t(1));
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
    }

    // A valid_to before valid_from is refused with a prompt and nothing is stored.
    void reversed_dates_are_refused() {
        ScriptedUser user;
        start(user);
        user.expect_file(write_file("c.pdf", pdf_with_pages(1)));
        browse();
        fill("QX-1", QDate(2024, 6, 2), QDate(2024, 6, 1));
        const FormView before = form_view();
        // The prompt is queued before the click, because the message appears while the click is
        // handled.
        user.expect_prompt("Please enter the correct valid dates.");
        save_button()->click();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(user.prompts.back().text, QString("Please enter the correct valid dates."));
        QVERIFY(stored_rows().empty());
        // The refusal leaves the fields, the pending file and the editing state exactly as they
        // were.
        QVERIFY(form_view() == before);
        // One day of validity is fine.
        start_edit()->setDate(QDate(2024, 6, 1));
        save_button()->click();
        QCOMPARE(stored_rows().size(), std::size_t(1));
    }

    // A cancelled browse forgets the file being added; the details typed for it must not
    // land on the stored certificate that was selected before.
    void cancelled_browse_while_adding_saves_nothing() {
        ScriptedUser user;
        start_with(user, {{"QX-1", "2024-01-01", "2024-12-31"}});
        stored_list()->setCurrentRow(0);
        user.expect_file(write_file("c.pdf", pdf_with_pages(1)));
        browse();
        fill("QX-NEW", QDate(2024, 3, 1), QDate(2025, 2, 28));
        // An empty path stands for a cancelled file dialog.
        user.expect_file(QString());
        browse();
        QVERIFY(!cert_data.compressed_bytes);
        // With no pending file, Save refuses with this message instead of writing the typed
        // details onto QX-1.
        user.expect_prompt("No certificate file is chosen");
        save_button()->click();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        const Rows rows = stored_rows();
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(to_text(rows[0]["serial_number"]), QString("QX-1"));
        QCOMPARE(to_text(rows[0]["valid_from"]), QString("2024-01-01"));
    }

    // Rows for the refusal test. content == "fifo" makes a FIFO at the path instead of a file, and
    // empty content leaves the path absent. An empty reason checks only the common refusal text,
    // since every message contains an empty string.
    void browse_refuses_what_is_not_a_readable_pdf_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");  // no file is written when empty
        QTest::addColumn<QString>("reason");
        QTest::newRow("PNG named .pdf") << "photo.pdf" << png_bytes() << "";
        const QByteArray whole = pdf_with_pages(1);
        QTest::newRow("truncated PDF") << "cut.pdf" << whole.left(whole.size() / 2) << "";
        QTest::newRow("vanished file") << "gone.pdf" << QByteArray() << "";
        QTest::newRow("FIFO") << "pipe.pdf" << QByteArray("fifo") << "not a regular file";
        // A page tree nested 100000 levels deep must be refused with a reason that mentions "64
        // levels".
        QTest::newRow("deep page tree")
            << "deep.pdf" << qx::test::pdf_with_page_tree_depth(100000, "X") << "64 levels";
        QTest::newRow("kid that is no page")
            << "odd.pdf" << qx::test::crafted_pdf(qx::test::one_page_bodies("X", "[3 0 R 42]"))
            << "not a page";
    }

    // A good file is made pending and a serial typed first, so the check shows that a refused
    // browse keeps both, with the pending bytes still those of good.pdf.
    void browse_refuses_what_is_not_a_readable_pdf() {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        ScriptedUser user;
        start(user);
        const QByteArray good = pdf_with_pages(1);
        user.expect_file(write_file("good.pdf", good));
        browse();
        serial_edit()->setText("QX-5");
        const FormView before = form_view();

        QString path = QDir::current().absoluteFilePath(file);
        // The "fifo" marker creates a named pipe, which the app must refuse as not a regular file.
        if (content == "fifo") {
            QVERIFY(qx::test::make_fifo(path));
        } else if (!content.isEmpty()) {
            write_file(file, content);
        }
        user.expect_file(path);
        // The refusal prompt begins by naming the chosen file in quotes.
        user.expect_prompt(QStringLiteral("The file \"%1\"").arg(file));
        browse();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QVERIFY(user.prompts.back().text.contains("not taken as a certificate"));
        QVERIFY2(user.prompts.back().text.contains(reason), qPrintable(user.prompts.back().text));
        QVERIFY(form_view() == before);
        QCOMPARE(decompress_pending(), good);
        QVERIFY(stored_rows().empty());
    }

    // The message names the stored certificate once, by its file name.
    void a_stored_certificate_that_cannot_be_appended_is_named() {
        ScriptedUser user;
        cases_.enter();
        {
            auto db = open_reporttool_db();
            // Bytes that are not a PDF are stored directly, bypassing the check browse would make,
            // so the failure appears only when the report is generated.
            insert_calibration(*db, "not a PDF", "2024-01-01", "2024-12-31", "QX-20417",
                               "calibration 2024.pdf");
        }
        user.expect_prompt("IMPORTANT MESSAGE:");
        qx::test::start_app();
        // The chart's serial and date select this row, as the check of exactly one id confirms.
        REPORT_SNAPSHOT.store_chart("Main chart",
                                    qx::test::chart_entry(qx::test::small_chart(false)));
        refresh_autocert();
        QCOMPARE(CURRENT.cert_ids.size(), std::size_t(1));
        const QString out = QDir::current().absoluteFilePath("report.pdf");
        user.expect_file(out);
        // The expected prefix names the certificate by its stored file name and stops at the
        // opening parenthesis, where the failure details follow.
        user.expect_prompt(
            "Generating the report failed:\nThe certificate \"calibration 2024.pdf\" is not a "
            "readable PDF file (");
        widget<QPushButton>("btn_generate_report")->click();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        // A failed generation leaves no report file at the chosen path.
        QVERIFY(!QFile::exists(out));
    }

    void locked_database_on_save_keeps_the_form() {
        ScriptedUser user;
        start(user);
        user.expect_file(write_file("c.pdf", pdf_with_pages(1)));
        browse();
        fill("QX-1", QDate(2024, 1, 1), QDate(2024, 12, 31));
        const FormView before = form_view();

        // A second connection takes an exclusive lock on the same database file in the case
        // folder, so the app's write fails with "database is locked".
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open("reporttool.db", &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        user.expect_prompt("Saving the certificate failed:\nThe certificate was not saved");
        save_button()->click();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QVERIFY(user.prompts.back().text.contains("database is locked"));
        QVERIFY(form_view() == before);
        // Releasing the lock and finding no rows shows that the failed save wrote nothing.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QVERIFY(stored_rows().empty());

        // Because the form was kept, the same click succeeds unchanged and leaves editing mode.
        save_button()->click();  // the same save, once the file is free
        QCOMPARE(stored_rows().size(), std::size_t(1));
        QVERIFY(!CURRENT.flag_editing_cal_cert_fields);
    }

    // The help text is shown as a plain message, not a confirmation, which confirm being false
    // shows.
    void help_explains_the_automatic_choice() {
        ScriptedUser user;
        start(user);
        const QString help =
            "The calibration certificates are selected automatically based \non matching "
            "controller Serial No. and validity dates, for each \nchart included on the report.";
        user.expect_prompt(help);
        widget<QToolButton>("btn_help_calcert")->click();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(user.prompts.back().text, help);
        QVERIFY(!user.prompts.back().confirm);
    }

    // An empty why means the content must be accepted with an empty reason. Otherwise it must be
    // refused and the reason must contain why.
    void readable_pdf_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("why");  // part of the reason; empty: readable
        const QByteArray one = pdf_with_pages(1);
        QTest::newRow("one page") << one << "";
        QTest::newRow("three pages") << pdf_with_pages(3) << "";
        // Opens without a password: only printing and copying are restricted.
        QTest::newRow("owner password only") << encrypted_pdf("") << "";
        QTest::newRow("user password") << encrypted_pdf("open sesame") << "password";
        QTest::newRow("no pages") << pdf_without_pages() << "no pages";
        // Content with no usable trailer is refused with a reason mentioning the trailer. This
        // covers a PNG, a file cut in half, a header alone and empty input.
        QTest::newRow("PNG") << png_bytes() << "trailer";
        QTest::newRow("truncated") << one.left(one.size() / 2) << "trailer";
        QTest::newRow("header only") << QByteArray("%PDF-1.4\n%%EOF\n") << "trailer";
        QTest::newRow("empty") << QByteArray() << "trailer";
    }

    void readable_pdf() {
        QFETCH(QByteArray, content);
        QFETCH(QString, why);
        QString reason;
        // is_readable_pdf returns whether the content is accepted and fills the reason. The second
        // check requires an empty reason exactly when the content is accepted.
        QCOMPARE(is_readable_pdf(content, &reason), why.isEmpty());
        QVERIFY2(reason.contains(why) && reason.isEmpty() == why.isEmpty(), qPrintable(reason));
    }
};

// QTEST_MAIN provides main, which creates the application object and runs every private slot. The
// moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestCertificates)
#include "test_certificates.moc"

/*
 * Tests how write_snapshot_document turns a ReportSnapshot into JSON text and how
 * read_snapshot_document turns such text back into one. small_entry gives a chart entry with every
 * member filled; one_chart_report gives a one-chart report whose notes and legend are empty, and
 * whose written text the hostile cases edit. Cases store charts with store_chart, write the
 * document, and compare exact text, round trips, or what reading refuses. A refused read must
 * throw SnapshotError with a short message and leave the target snapshot as it was.
 * complete_snapshot's checks on title and appendix rows are set against the same limits, so
 * anything it completes can also be read back.
 */
#include <QtTest>
#include <functional>

#include "report/report_snapshot.h"

using namespace qx;

namespace {

// A chart entry with every member set, including non-ASCII texts, a fractional end time, a legend,
// a note and the chart image as bytes; cases change single members from here.
ChartEntry small_entry() {
    ChartEntry e;
    e.master_channel = "Ch 1";
    e.slave_channels = QStringList{"Ch 2"};
    e.thermocouples = QStringList{};
    e.chart_dt_start = 1730851200000.0;
    e.chart_dt_end = 1730854800000.5;
    e.chart_custom_legend.set("Ch 1", LegendEntry{"#fefc00", "Weld W1 \u00b0"});
    e.serial = "QX-1";
    e.controller_id = "10.0.0.21";
    e.flag_multi_db = false;
    e.label_grid_size_txt = "Grid size:  Interval  \u2248 1 minute  |  Temperature  50 \u00b0F";
    // The image is held as bytes here, but after a read it comes back as text.
    e.chart_img = QByteArray("<?xml version=\"1.0\"?><svg/>");
    e.notes.set("1", "Soak \U0001F525");
    return e;
}

// Empty notes and legend make the written text contain the literals "notes": {} and
// "chart_custom_legend": {}, which the hostile cases replace.
ReportSnapshot one_chart_report() {
    ReportSnapshot s;
    ChartEntry e = small_entry();
    e.notes = {};
    e.chart_custom_legend = {};
    s.store_chart("Main chart", e);
    s.controller_id = "10.0.0.21";
    return s;
}

}  // namespace

class TestSnapshot : public QObject {
    Q_OBJECT

private slots:
    // The exact text: member order, separators, escapes (a character outside the BMP as a
    // surrogate pair), null versus a missing member, whole floats with ".0".
    void document_text_is_exact() {
        ReportSnapshot s;
        s.store_chart("Main chart", small_entry());
        ChartEntry zoomed = small_entry();
        // The zoom's second range, 100 and 1200.25, is written as [100.0, 1200.25], which shows
        // that whole numbers gain .0.
        zoomed.applied_zoom = std::optional<Zoom>(Zoom{20033.5, 20034.0, 100, 1200.25});
        zoomed.chart_img_zoom_rect = std::optional<ChartImage>(QString("<svg z/>"));
        // A reset serial is written as null, but a reset flag_multi_db drops the member entirely,
        // as the Zoomed part of the expected text shows.
        zoomed.serial.reset();
        zoomed.flag_multi_db.reset();
        s.store_chart("Zoomed", zoomed);
        ChartEntry unzoomed = small_entry();
        // An outer value holding an empty zoom or zoom image is written as null, while in Main
        // chart both members are left out, because the outer value is unset there.
        unzoomed.applied_zoom = std::optional<Zoom>();
        unzoomed.chart_img_zoom_rect = std::optional<ChartImage>();
        s.store_chart("Unzoomed", unzoomed);
        s.controller_id = "10.0.0.21";
        s.flag_multi_db = false;
        // Logo and certificate bytes never appear in the text; cert_ids and attach_ids are written
        // as empty lists.
        s.logo_bytes = std::optional<QByteArray>(QByteArray("png"));
        s.cert_bytes = std::vector<QByteArray>{"pdf"};

        // Members of every chart entry come in a fixed order, and show_notes_txt is written false
        // although small_entry never sets it.
        const QString entry_head =
            R"({"master_channel": "Ch 1", "slave_channels": ["Ch 2"], "thermocouples": [], )"
            R"("chart_dt_start": 1730851200000.0, "chart_dt_end": 1730854800000.5, )"
            R"("chart_custom_legend": {"Ch 1": {"color": "#fefc00", "curr_label": "Weld W1 \u00b0"}}, )"
            R"("show_notes_txt": false, )";
        const QString grid =
            R"("label_grid_size_txt": "Grid size:  Interval  \u2248 1 minute  |  Temperature  50 \u00b0F", )";
        // Quotes inside texts are escaped with a backslash.
        const QString img = "\"chart_img\": \"<?xml version=\\\"1.0\\\"?><svg/>\", ";
        const QString notes = R"("notes": {"1": "Soak \ud83d\udd25"}})";
        // Report-level members in order: a null serial, empty id lists, the charts in storing
        // order, empty field maps, then the report's own controller id and flag.
        const QString expected =
            R"({"serial": null, "cert_ids": [], "attach_ids": [], "charts": {"Main chart": )" +
            entry_head +
            R"("serial": "QX-1", "controller_id": "10.0.0.21", "flag_multi_db": false, )" + grid +
            img + notes + R"(, "Zoomed": )" + entry_head +
            R"("applied_zoom": [[20033.5, 20034.0], [100.0, 1200.25]], "serial": null, )"
            R"("controller_id": "10.0.0.21", )" +
            grid + img + R"("chart_img_zoom_rect": "<svg z/>", )" + notes + R"(, "Unzoomed": )" +
            entry_head +
            R"("applied_zoom": null, "serial": "QX-1", )"
            R"("controller_id": "10.0.0.21", "flag_multi_db": false, )" +
            grid + img + R"("chart_img_zoom_rect": null, )" + notes +
            R"(}, "title_fields": {}, "appendix_fields": {}, "controller_id": "10.0.0.21", )"
            R"("flag_multi_db": false})";
        QCOMPARE(QString::fromUtf8(write_snapshot_document(s)), expected);
    }

    // Reading gives back an equal record (images now text), and writing it again gives the
    // same bytes; absent and none stay apart.
    void write_read_write_is_identical() {
        // Chart A leaves applied_zoom unset and chart B sets it to an empty value. After reading,
        // A has no outer value while B has an outer value holding nothing.
        ReportSnapshot s;
        ChartEntry a = small_entry();
        ChartEntry b = small_entry();
        b.applied_zoom = std::optional<Zoom>();
        b.chart_img_zoom_rect = std::optional<ChartImage>();
        s.store_chart("A", a);
        s.store_chart("B", b);
        s.title_fields.set("Serial No.", "QX-1");
        s.title_fields.set("Temperature Unit", "Fahrenheit");
        // A key with an accent, and a value with quotes and a newline, test escaping in both
        // directions.
        s.title_fields.set("Customer \u00e9", "ACME \"Steel\"\n");
        // An empty field name is kept as a key like any other.
        s.appendix_fields.set("", "note");
        s.controller_id = "(10.0.0.31)";
        s.flag_multi_db = true;
        const QByteArray first = write_snapshot_document(s);

        ReportSnapshot back;
        read_snapshot_document(first, back);
        QCOMPARE(write_snapshot_document(back), first);
        QVERIFY(!back.charts.get("A")->applied_zoom);
        QVERIFY(back.charts.get("B")->applied_zoom && !*back.charts.get("B")->applied_zoom);
        QVERIFY(!back.charts.get("A")->chart_img_zoom_rect);
        // The image bytes come back as a QString of the same UTF-8 text. Once a's image is set to
        // that text, the whole entry compares equal.
        QCOMPARE(std::get<QString>(back.charts.get("A")->chart_img),
                 QString::fromUtf8(std::get<QByteArray>(a.chart_img)));
        a.chart_img = std::get<QString>(back.charts.get("A")->chart_img);
        QVERIFY(*back.charts.get("A") == a);
        QCOMPARE(back.title_fields, s.title_fields);
        QCOMPARE(back.controller_id, s.controller_id);
    }

    void storing_keeps_the_first_place() {
        ReportSnapshot s;
        for (const char* name : {"one", "two", "three"}) {
            s.store_chart(name, small_entry());
        }
        ChartEntry changed = small_entry();
        changed.master_channel = "Ch 5";
        // Storing under an existing name replaces the entry in place, so two keeps its second
        // place; removing one then shifts the rest forward.
        s.store_chart("two", changed);
        s.store_chart("four", small_entry());
        // remove_chart reports that an entry was found and removed.
        QVERIFY(s.remove_chart("one"));
        QCOMPARE(s.charts.keys(), (std::vector<QString>{"two", "three", "four"}));
        QCOMPARE(s.charts.get("two")->master_channel, QString("Ch 5"));
        QCOMPARE(s.chart_count(), 3);
    }

    void completion_puts_the_fixed_title_fields_first() {
        ReportSnapshot s;
        Completion c;
        c.serial = "QX-9";
        c.controller_id = "10.0.0.21";
        // Serial No. and Temperature Unit come first, then the rows in the order their names first
        // appear. A repeated name keeps its first place but takes its last value, so Customer is B
        // and the empty name holds y.
        c.title_rows = {{"Customer", "A"}, {"", "x"}, {"Customer", "B"}, {"", "y"}};
        c.appendix_rows = {{"Note", "1"}};
        complete_snapshot(s, c);
        QCOMPARE(s.title_fields.keys(),
                 (std::vector<QString>{"Serial No.", "Temperature Unit", "Customer", ""}));
        QCOMPARE(*s.title_fields.get("Customer"), QString("B"));
        QCOMPARE(*s.title_fields.get(""), QString("y"));
        // No row names Temperature Unit, yet it is filled with Fahrenheit.
        QCOMPARE(*s.title_fields.get("Temperature Unit"), QString("Fahrenheit"));
        // The stored document never carries the files.
        QVERIFY(!write_snapshot_document(s).contains("bytes"));

        // A fixed name, or a text beyond the limits: refused before anything changes.
        const TextFields before = s.title_fields;
        // Each change alone must make complete_snapshot throw invalid_argument and leave
        // title_fields untouched. The changes are a fixed field name given as a row, a name or
        // serial one character past NAME_LIMIT, a value one past VALUE_LIMIT, and too many rows.
        const std::vector<std::function<void(Completion&)>> refused = {
            [](Completion& c) {
                c.title_rows = {{"Temperature Unit", "Celsius"}};
            },
            [](Completion& c) {
                c.title_rows = {{QString(NAME_LIMIT + 1, 'n'), ""}};
            },
            [](Completion& c) {
                c.appendix_rows = {{"Note", QString(VALUE_LIMIT + 1, 'v')}};
            },
            [](Completion& c) { c.serial = QString(NAME_LIMIT + 1, 's'); },
            // More fields than a stored report is read back with.
            [](Completion& c) {
                // Rows are counted as given, duplicate names included. 9,999 title rows plus the
                // two fixed fields make 10,001, one more than the 10,000 members a read accepts.
                c.title_rows.resize(9999, {"Name", ""});
            },
            [](Completion& c) {
                // Appendix rows get no fixed fields, so here the refusal starts at 10,001 rows.
                c.appendix_rows.resize(10001, {"Name", ""});
            },
        };
        for (const auto& change : refused) {
            Completion bad = c;
            change(bad);
            QVERIFY_EXCEPTION_THROWN(complete_snapshot(s, bad), std::invalid_argument);
            QCOMPARE(s.title_fields, before);
        }
        // As many as it is read back with.
        Completion most = c;
        // 9,998 distinct title rows plus the two fixed fields give exactly 10,000. The appendix
        // gets the same 9,998 plus two more, also 10,000, and both read back whole.
        most.title_rows.clear();
        for (int i = 0; i < 9998; ++i) {
            most.title_rows.emplace_back(QString::number(i), "v");
        }
        most.appendix_rows = most.title_rows;
        most.appendix_rows.emplace_back("a", "");
        most.appendix_rows.emplace_back("b", "");
        complete_snapshot(s, most);
        ReportSnapshot back;
        read_snapshot_document(write_snapshot_document(s), back);
        QCOMPARE(back.title_fields.size(), std::size_t(10000));
        QCOMPARE(back.appendix_fields.size(), std::size_t(10000));
    }

    void a_document_that_is_not_ours_changes_nothing_data() {
        // Each row pairs a document that must be refused with a text its message must contain.
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("named");  // what the message names, when it matters
        // An empty named text is contained in any message, so these first rows check only that the
        // document is refused.
        QTest::newRow("not JSON") << QByteArray("{\"charts\": ") << QString();
        QTest::newRow("a list") << QByteArray("[]") << QString();
        QTest::newRow("no controller") << QByteArray(R"({"charts": {}})") << QString();
        // A report_version member is refused.
        QTest::newRow("a newer member")
            << QByteArray(R"({"controller_id": "1.2.3.4", "report_version": 2})") << QString();
        QTest::newRow("a chart of another shape")
            << QByteArray(R"({"controller_id": "1.2.3.4", "charts": {"A": {"master_channel": 1}}})")
            << QString();
        // applied_zoom must be two ranges; a flat pair of numbers is refused.
        QTest::newRow("a bad zoom")
            << QByteArray(
                   R"({"controller_id": "1.2.3.4", "charts": {"A": {"master_channel": "Ch 1", )"
                   R"("slave_channels": [], "thermocouples": [], "chart_dt_start": 1.0, )"
                   R"("chart_dt_end": 2.0, "chart_custom_legend": {}, "show_notes_txt": false, )"
                   R"("applied_zoom": [1, 2], "serial": null, "controller_id": "x", )"
                   R"("label_grid_size_txt": "", "chart_img": "", "notes": {}}}})")
            << QString();

        // Hostile documents: each refused with a short message naming what is wrong.
        const QByteArray good = write_snapshot_document(one_chart_report());
        // Replaces one literal in the good document. A pattern that is not present leaves the
        // document unchanged, so every row relies on one_chart_report's exact text.
        auto changed = [&](const QByteArray& from, const QByteArray& to) {
            QByteArray doc = good;
            return doc.replace(from, to);
        };
        // 300,000 opening brackets nest far beyond the 64-level limit; the second row leaves
        // 100,000 braces unclosed.
        const QByteArray deep(300000, '[');
        QTest::newRow("notes nested 300,000 deep")
            << changed(R"("notes": {})", "\"notes\": " + deep + QByteArray(300000, ']'))
            << "nests lists and objects more than 64 deep";
        QTest::newRow("unclosed nesting, 100,000 deep")
            << changed(R"("notes": {})", "\"notes\": " + QByteArray(100000, '{')) << "64 deep";
        // Chart times must be real times: a start of 1e300 ms and a negative end are both refused.
        QTest::newRow("a chart time of 1e300 ms")
            << changed("1730851200000.0", "1e300") << "chart_dt_start is not a time";
        QTest::newRow("a chart end before 1970")
            << changed("1730854800000.5", "-1.0") << "chart_dt_end is not a time";
        // Texts one over the limits: 1,001 characters for names, the serial and legend labels, and
        // 20,001 for title values and notes.
        QTest::newRow("a chart name of 1,001 characters")
            << changed(R"("Main chart")", "\"" + QByteArray(1001, 'c') + "\"")
            << "the name of the chart \"cccc";
        QTest::newRow("a serial of 1,001 characters")
            << changed(R"("serial": "QX-1")", "\"serial\": \"" + QByteArray(1001, 's') + "\"")
            << "serial is longer than 1,000 characters";
        QTest::newRow("a title field name of 1,001 characters")
            << changed(R"("title_fields": {})",
                       "\"title_fields\": {\"" + QByteArray(1001, 'n') + "\": \"\"}")
            << "the name of title_fields";
        QTest::newRow("a title value of 20,001 characters")
            << changed(R"("title_fields": {})",
                       "\"title_fields\": {\"Customer\": \"" + QByteArray(20001, 'v') + "\"}")
            << "title_fields.\"Customer\" is longer than 20,000 characters";
        QTest::newRow("a note of 20,001 characters")
            << changed(R"("notes": {})", "\"notes\": {\"1\": \"" + QByteArray(20001, 'v') + "\"}")
            << "notes.\"1\" is longer than 20,000";
        QTest::newRow("a legend label of 1,001 characters")
            << changed(R"("chart_custom_legend": {})",
                       "\"chart_custom_legend\": {\"Ch 1\": {\"color\": \"#000000\", "
                       "\"curr_label\": \"" +
                           QByteArray(1001, 'l') + "\"}}")
            << "curr_label is longer than 1,000";
        // A controller id names a file to read, which stays inside the folder.
        const QByteArray chart_id = R"("controller_id": "10.0.0.21", "flag_multi_db")";
        // Each id would point outside the folder: a parent path, an absolute path, a backslash
        // parent path, an id with an escaped NUL inside, and one with a leading dot.
        for (const char* id :
             {"../secret/x", "/home/u/x", "..\\\\secret\\\\x", "x\\u0000y", ".x"}) {
            QTest::newRow(qPrintable(QString("a chart's controller id %1").arg(id)))
                << changed(chart_id,
                           "\"controller_id\": \"" + QByteArray(id) + "\", \"flag_multi_db\"")
                << "the chart \"Main chart\".controller_id names a file outside the folder";
        }
        // The pattern ends with the closing brace, so only the report-level controller id is
        // changed.
        QTest::newRow("a controller id ../x")
            << changed(R"("controller_id": "10.0.0.21"})", R"("controller_id": "../x"})")
            << "controller_id names a file outside the folder";
        QByteArray crowd = "\"title_fields\": {";
        // Title fields numbered 0 to 10,000 make 10,001 members.
        for (int i = 0; i <= 10000; ++i) {
            crowd += (i ? ", \"" : "\"") + QByteArray::number(i) + "\": \"\"";
        }
        QTest::newRow("10,001 title fields")
            << changed(R"("title_fields": {})", crowd + "}") << "more than 10000 members";
        // Refused as they are read, before their tree takes gigabytes.
        QByteArray ids = "\"cert_ids\": [0";
        // One starting zero plus 10,000 more give a cert_ids list of 10,001 entries.
        for (int i = 0; i < 10000; ++i) {
            ids += ",0";
        }
        QTest::newRow("10,001 certificate ids")
            << changed(R"("title_fields": {})", R"("title_fields": {}, )" + ids + "]")
            << "the document holds a list of more than 10000 entries";
        QByteArray lists = "\"zz\": [";
        for (int i = 0; i < 401; ++i) {
            // Each of the 401 inner lists holds 10,000 empty lists, because every run of three
            // spaces becomes "[]," and a last one is added. That makes 401 × 10,001 + 1 =
            // 4,010,402 values, while no list goes over 10,000 entries.
            lists += (i ? ",[" : "[") + QByteArray(9999 * 3, ' ').replace("   ", "[],") + "[]]";
        }
        QTest::newRow("4,000,001 values")
            << changed(R"("title_fields": {})", R"("title_fields": {}, )" + lists + "]")
            << "the document holds more than 4000000 values";
        // Records whose tables are beyond any the tool makes.
        auto rows_of = [](int count) {
            QByteArray rows = "[";
            for (int i = 0; i < count; ++i) {
                rows += i ? ", [\"x\"]" : "[\"x\"]";
            }
            return rows + "]";
        };
        // ht_check rows beyond 100, a procedure with more than 16 entries or with over-long texts,
        // and cursors rows beyond 64 are all refused.
        QTest::newRow("a check of 101 rows")
            << changed(R"("notes": {})",
                       "\"notes\": {}, \"ht_check\": {\"procedure\": {}, "
                       "\"columns\": [\"c\"], \"rows\": " +
                           rows_of(101) + ", \"verdict\": \"PASS\", \"curves\": []}")
            << "ht_check.rows has more than 100 entries";
        auto check_with_procedure = [&](const QByteArray& procedure) {
            return changed(R"("notes": {})",
                           "\"notes\": {}, \"ht_check\": {\"procedure\": " + procedure +
                               ", \"columns\": [], \"rows\": [], \"verdict\": \"PASS\", "
                               "\"curves\": []}");
        };
        QByteArray procedure = "{";
        // Entries numbered 0 to 16 make 17 in all.
        for (int i = 0; i <= 16; ++i) {
            procedure += (i ? ", \"" : "\"") + QByteArray::number(i) + "\": \"\"";
        }
        QTest::newRow("a check's procedure of 17 entries")
            << check_with_procedure(procedure + "}") << "ht_check.procedure has more than 16";
        QTest::newRow("a check's procedure name of 1,001 characters")
            << check_with_procedure("{\"" + QByteArray(1001, 'n') + "\": \"1 h\"}")
            << "is longer than 1,000 characters";
        QTest::newRow("a check's procedure value of 1,001 characters")
            << check_with_procedure("{\"Thickness\": \"" + QByteArray(1001, 'v') + "\"}")
            << "ht_check.procedure.\"Thickness\" is longer than 1,000 characters";
        QTest::newRow("measurements of 65 rows")
            << changed(R"("notes": {})",
                       "\"notes\": {}, \"cursors\": {\"a_ts\": 1, \"b_ts\": 2, "
                       "\"threshold_f\": 800, \"span\": \"\", "
                       "\"columns\": [\"c\"], \"rows\": " +
                           rows_of(65) + "}")
            << "cursors.rows has more than 64 entries";
        // Adding Ch 1 beside TC 1 in thermocouples is refused.
        QTest::newRow("a thermocouple that is no curve")
            << changed(R"("thermocouples": [])", R"("thermocouples": ["TC 1", "Ch 1"])")
            << "\"Main chart\".thermocouples holds a text that is no curve name";
        // 24 repeated entries plus the replaced one give 25 slave channels.
        QTest::newRow("25 slave channels")
            << changed(R"("slave_channels": ["Ch 2")",
                       "\"slave_channels\": [" + QByteArray("\"Ch 2\", ").repeated(24) + "\"Ch 2\"")
            << "\"Main chart\".slave_channels has more than 24 entries";
        // readings_to_row_id must be a whole number; 1.5 is refused.
        QTest::newRow("a row id bound that is no whole number")
            << changed(R"("notes": {})", R"("notes": {}, "readings_to_row_id": 1.5)")
            << "\"Main chart\".readings_to_row_id is not a whole number";
        // show_notes_txt must be a JSON boolean, so the number 0 is refused.
        QTest::newRow("notes shown as a number")
            << changed(R"("show_notes_txt": false)", R"("show_notes_txt": 0)")
            << "\"Main chart\".show_notes_txt is not true or false";
        // Drops the last brace and opens a text that is never closed, so the document breaks at
        // its very end.
        QTest::newRow("an unclosed text of 50,000 characters")
            << good.left(good.size() - 1) + ", \"x\": \"" + QByteArray(50000, 'x')
            << "not valid JSON";
    }
    void a_document_that_is_not_ours_changes_nothing() {
        QFETCH(QByteArray, document);
        QFETCH(QString, named);
        ReportSnapshot s;
        s.store_chart("kept", small_entry());
        s.controller_id = "10.0.0.21";
        // The snapshot is written before and after the failed read; equal bytes show that the
        // refused read changed nothing.
        const QByteArray before = write_snapshot_document(s);
        try {
            read_snapshot_document(document, s);
            QFAIL("the document was read");
        } catch (const SnapshotError& e) {
            const QString message = QString::fromUtf8(e.what());
            QVERIFY2(message.contains(named), qPrintable(message));
            // Messages stay under 300 characters even when the offending text is long, such as the
            // 1,001-character chart name.
            QVERIFY2(message.size() < 300, qPrintable(message.left(400)));
        }
        QCOMPARE(write_snapshot_document(s), before);
    }

    // Numbers in the shortest form that reads back, a whole one with ".0", turning to the
    // exponent form from 1e16 on and below 1e-4.
    void numbers_near_the_exponent_form() {
        ReportSnapshot s = one_chart_report();
        // 1e15 stays in fixed form with .0, while 1e16 turns to exponent form; 1e-05 also takes
        // the exponent form.
        s.charts.begin()->second.applied_zoom =
            std::optional<Zoom>(Zoom{1e15, 1234567890123456.8, 1e16, 1e-05});
        QVERIFY(write_snapshot_document(s).contains(
            R"("applied_zoom": [[1000000000000000.0, 1234567890123456.8], [1e+16, 1e-05]])"));
        s.charts.begin()->second.applied_zoom =
            std::optional<Zoom>(Zoom{9999999999999998.0, -1e15, 0.0001, 123456789012345.6});
        QVERIFY(write_snapshot_document(s).contains(
            R"([[9999999999999998.0, -1000000000000000.0], [0.0001, 123456789012345.6]])"));
    }

    // The row id bound of a chart's readings is one more member at the end of its entry,
    // written only when known: a chart without it reads and writes as before.
    void the_row_id_bound_in_the_stored_document() {
        ReportSnapshot s = one_chart_report();
        const QByteArray without = write_snapshot_document(s);
        QVERIFY(!without.contains("readings_to_row_id"));
        // 138240 is written as a whole number right after notes, as the last member; reading gives
        // back the same value, and writing it again gives the same bytes.
        s.charts.begin()->second.readings_to_row_id = std::int64_t(138240);
        const QByteArray with = write_snapshot_document(s);
        QVERIFY(with.contains(R"("notes": {}, "readings_to_row_id": 138240}})"));
        ReportSnapshot back;
        read_snapshot_document(with, back);
        QCOMPARE(back.charts.begin()->second.readings_to_row_id,
                 std::optional<std::int64_t>(138240));
        QCOMPARE(write_snapshot_document(back), with);
    }

    // The longest texts the limits allow are read.
    void texts_at_the_limits_are_read() {
        ReportSnapshot s = one_chart_report();
        for (int i = 1; i < 10000; ++i) {  // with the next one, as many fields as are read
            s.title_fields.set(QString::number(i), QString());
        }
        // A name of exactly NAME_LIMIT and a value of exactly VALUE_LIMIT characters are read, as
        // are a note and a serial at those limits.
        s.title_fields.set(QString(NAME_LIMIT, 'n'), QString(VALUE_LIMIT, 'v'));
        s.charts.begin()->second.notes.set("2", QString(VALUE_LIMIT, 'v'));
        s.serial = QString(NAME_LIMIT, 's');
        ReportSnapshot back;
        read_snapshot_document(write_snapshot_document(s), back);
        QCOMPARE(back.title_fields, s.title_fields);
        QCOMPARE(back.serial, s.serial);
    }

    // Texts come back exactly as typed, a leading byte order mark (or two) included.
    void texts_come_back_exactly() {
        // U+FEFF is ordinary content here, placed at the start of names and values, and one value
        // starts with two of them; reading must not strip any.
        const QString mark(QChar(0xFEFF));
        ReportSnapshot s = one_chart_report();
        s.title_fields.set(mark + "Customer", mark + "ACME");
        s.title_fields.set("Weld", mark + mark + "W1");
        s.appendix_fields.set("Procedure", mark);
        s.charts.begin()->second.notes.set("2", mark + "soak");
        ReportSnapshot back;
        read_snapshot_document(write_snapshot_document(s), back);
        QCOMPARE(back.title_fields, s.title_fields);
        QCOMPARE(back.appendix_fields, s.appendix_fields);
        QCOMPARE(back.charts.begin()->second.notes, s.charts.begin()->second.notes);
    }

    void a_document_without_title_fields_reads_with_none() {
        ReportSnapshot s;
        s.title_fields.set("Customer", "old");
        s.store_chart("old", small_entry());
        // Reading replaces the whole snapshot: title fields and charts stored before are gone, and
        // with flag_multi_db absent from the document, the flag tests false.
        read_snapshot_document(R"({"controller_id": "10.0.0.21", "charts": {}})", s);
        QVERIFY(s.title_fields.empty());
        QVERIFY(s.charts.empty());
        QVERIFY(!s.flag_multi_db);
    }
};

QTEST_GUILESS_MAIN(TestSnapshot)
#include "test_snapshot.moc"

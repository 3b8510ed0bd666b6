/*
 * Checks measure() on small synthetic curves whose answers are worked out by hand, then follows
 * its result through measurement_table() into the clipboard and CSV texts and into the stored
 * snapshot document. series() turns minute offsets into millisecond timestamps after T0_MS. Each
 * data row's expectations go through compare_optional, where NaN demands an empty optional. Other
 * tests cover the merged reading times that the cursors snap to and step over, which
 * reading_times, snap_to_reading and step_reading provide. One test checks that a CursorRecord
 * written into a chart entry reads back whole, and that a damaged one is refused without touching
 * the target.
 */
#include <QtTest>
#include <cmath>

#include "report/measurements.h"
#include "report/report_snapshot.h"

using namespace qx;

// The measurements between the chart's cursors on small synthetic curves with known
// answers. Times are minutes after T0; "none" is NaN in the tables.

namespace {

// Every series and cursor time is an offset from this base, so a result timestamp turns back into
// minutes as (ts - T0_MS) / MIN_MS.
constexpr double T0_MS = 1730793600000.0;  // 2024-11-05 08:00 UTC
constexpr double MIN_MS = 60000.0;
// NaN marks "none" in the expectation tables and is also the default damaged value in ramp(); INF
// is used to damage a value with something that is not NaN.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// The minutes and values are paired by index, so both vectors should be the same length; minute 2
// becomes T0_MS + 120000. The fixed label and colour are checked back in
// one_curve_between_the_cursors.
CurveSeries series(const QVector<double>& minutes, const QVector<double>& vals, double t0 = T0_MS) {
    CurveSeries s;
    for (double m : minutes) {
        s.dts_ORIG.push_back(t0 + m * MIN_MS);
    }
    s.vals.assign(vals.begin(), vals.end());
    s.label = QStringLiteral("Ch 1");
    s.color = QStringLiteral("#ff0303");
    return s;
}

QVector<double> ramp_minutes() {
    return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
}
// Eleven readings, 0, 100 … 1000 at minutes 0 to 10, a rise of 100 °F per minute (6000 °F/h). Only
// index damaged_at is replaced; the default of -1 matches no index.
QVector<double> ramp(int damaged_at = -1, double damaged = NaN) {
    QVector<double> v;
    for (int i = 0; i <= 10; ++i) {
        v << (i == damaged_at ? damaged : 100.0 * i);
    }
    return v;
}

// The 1e-9 tolerance lets derived values such as a mean of 2500/3 match. When none was expected
// but a value came, the message prints that value; otherwise it prints 0.
void compare_optional(const std::optional<double>& got, double want, const char* what) {
    if (std::isnan(want)) {
        QVERIFY2(!got, qPrintable(
                           QStringLiteral("%1: %2, expected none").arg(what).arg(got.value_or(0))));
    } else {
        QVERIFY2(got, qPrintable(QStringLiteral("%1: none, expected %2").arg(what).arg(want)));
        QVERIFY2(std::fabs(*got - want) < 1e-9,
                 qPrintable(QStringLiteral("%1: %2, expected %3").arg(what).arg(*got).arg(want)));
    }
}

}  // namespace

class TestMeasurements : public QObject {
    Q_OBJECT

private slots:
    void one_curve_between_the_cursors_data() {
        QTest::addColumn<QVector<double>>("minutes");
        QTest::addColumn<QVector<double>>("vals");
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<double>("threshold");
        // at A, at B, B − A, rate (°F/h), lowest, its minute, highest, its minute, mean
        QTest::addColumn<QVector<double>>("want");
        QTest::addColumn<double>("above_min");
        QTest::addColumn<int>("readings");
        QTest::addColumn<int>("skipped");

        // Readings 200 to 800 lie between minutes 2 and 8: 7 readings with a mean of 500, and 600
        // °F over 6 minutes is 6000 °F/h. The line crosses 650 at minute 6.5, so 1.5 minutes are
        // above the threshold.
        QTest::newRow("ramp") << ramp_minutes() << ramp() << 2.0 << 8.0 << 650.0
                              << QVector<double>{200, 800, 600, 6000, 200, 2, 800, 8, 500} << 1.5
                              << 7 << 0;
        // The line from 100 to 900 over 2 minutes passes 800 at minute 1.75, leaving 0.25 minutes
        // above it; 800 °F in 2 minutes is 24000 °F/h.
        QTest::newRow("step between readings")
            << QVector<double>{0, 2} << QVector<double>{100, 900} << 0.0 << 2.0 << 800.0
            << QVector<double>{100, 900, 800, 24000, 100, 0, 900, 2, 500} << 0.25 << 2 << 0;
        // A at minute 1 is interpolated halfway, to 500. Only the reading at minute 2 lies in the
        // span, so lowest, highest and mean are all 900.
        QTest::newRow("cursor between readings")
            << QVector<double>{0, 2} << QVector<double>{100, 900} << 1.0 << 2.0 << 800.0
            << QVector<double>{500, 900, 400, 24000, 900, 2, 900, 2, 900} << 0.25 << 1 << 0;
        // Logged half a minute after the cursors' readings: the line up to each cursor counts.
        QTest::newRow("readings between the cursors' times")
            << QVector<double>{-0.5, 0.5, 1.5, 2.5, 3.5} << QVector<double>{900, 900, 700, 900, 900}
            << 0.0 << 3.0 << 800.0
            << QVector<double>{900, 900, 0, 0, 700, 1.5, 900, 0.5, 2500.0 / 3} << 2.0 << 3 << 0;
        // Both cursor values come from the 700→900 line, which rises 50 °F per minute: 750 at
        // minute 1 and 850 at minute 3, giving 100 °F in 2 minutes, or 3000 °F/h. There are no
        // readings, so there are no statistics. Yet the 2 minutes above 750 still count.
        QTest::newRow("no reading between the cursors")
            << QVector<double>{0, 4} << QVector<double>{700, 900} << 1.0 << 3.0 << 750.0
            << QVector<double>{750, 850, 100, 3000, NaN, NaN, NaN, NaN, NaN} << 2.0 << 0 << 0;
        // The gap breaks the line: neither its neighbouring stretch counts above the
        // threshold, and it is never a reading of 0.
        QTest::newRow("gap") << ramp_minutes() << ramp(7) << 2.0 << 8.0 << 650.0
                             << QVector<double>{200, 800, 600, 6000, 200, 2, 800, 8, 2800.0 / 6}
                             << 0.0 << 6 << 1;
        // The INF at minute 2 is skipped, so A has no value, and neither do B − A and the rate.
        // The statistics start at 300 at minute 3, and the mean of 300, 400, 500, 600, 700 and 800
        // is 550.
        QTest::newRow("damaged value at A")
            << ramp_minutes() << ramp(2, INF) << 2.0 << 8.0 << 650.0
            << QVector<double>{NaN, 800, NaN, NaN, 300, 3, 800, 8, 550} << 1.5 << 6 << 1;
        // A at 2.5 sits beside the NaN at minute 2, so no value is interpolated there. The NaN
        // lies before the span, so it is not counted as skipped.
        QTest::newRow("gap beside A")
            << ramp_minutes() << ramp(2) << 2.5 << 8.0 << 650.0
            << QVector<double>{NaN, 800, NaN, NaN, 300, 3, 800, 8, 550} << 1.5 << 6 << 0;
        // Swapped cursors give a signed delta of -600. The rate stays 6000 because the time span
        // is negative too: -600 / -0.1 h.
        QTest::newRow("A after B")
            << ramp_minutes() << ramp() << 8.0 << 2.0 << 650.0
            << QVector<double>{800, 200, -600, 6000, 200, 2, 800, 8, 500} << 1.5 << 7 << 0;
        // A span of zero length: the delta is 0, and there is no rate because there is no time to
        // divide by. The single reading 900 is both the lowest and the highest.
        QTest::newRow("A = B") << ramp_minutes() << ramp() << 9.0 << 9.0 << 650.0
                               << QVector<double>{900, 900, 0, NaN, 900, 9, 900, 9, 900} << 0.0 << 1
                               << 0;
        // The span starts after the last reading at minute 3, so nothing is interpolated and
        // everything is none.
        QTest::newRow("no readings in the span")
            << QVector<double>{0, 1, 2, 3} << QVector<double>{1, 2, 3, 4} << 5.0 << 8.0 << 800.0
            << QVector<double>{NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN} << 0.0 << 0 << 0;
        // Both NaN and -INF count as skipped, and the cursors standing on them get no value.
        QTest::newRow("only damaged values in the span")
            << QVector<double>{0, 1, 2, 3} << QVector<double>{1, NaN, -INF, 4} << 1.0 << 2.0
            << 800.0 << QVector<double>{NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN} << 0.0 << 0
            << 2;
        // The reading at minute 9 is already above 800, so the whole minute counts.
        QTest::newRow("above the threshold throughout")
            << ramp_minutes() << ramp() << 9.0 << 10.0 << 800.0
            << QVector<double>{900, 1000, 100, 6000, 900, 9, 1000, 10, 950} << 1.0 << 2 << 0;
    }
    // Each data row becomes a single curve "Ch 1". The test checks that its label and colour come
    // through, and compares every optional result with its want column. The times of the lowest
    // and highest readings are compared as minutes after T0.
    void one_curve_between_the_cursors() {
        QFETCH(QVector<double>, minutes);
        QFETCH(QVector<double>, vals);
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(double, threshold);
        QFETCH(QVector<double>, want);
        QFETCH(double, above_min);
        QFETCH(int, readings);
        QFETCH(int, skipped);

        CurveMap curves;
        curves.set(QStringLiteral("Ch 1"), series(minutes, vals));
        // The cursors are kept in the given order, which the "A after B" row relies on.
        const CursorTimes times{T0_MS + a * MIN_MS, T0_MS + b * MIN_MS};
        const Measurements m = measure(curves, times, threshold);
        QCOMPARE(m.curves.size(), std::size_t(1));
        const CurveMeasurement& c = m.curves[0];
        QCOMPARE(c.label, QStringLiteral("Ch 1"));
        QCOMPARE(c.color, QStringLiteral("#ff0303"));
        compare_optional(c.at_a, want[0], "at A");
        compare_optional(c.at_b, want[1], "at B");
        compare_optional(c.delta(), want[2], "B - A");
        compare_optional(c.rate_per_h(times), want[3], "rate");
        compare_optional(c.lowest ? std::optional(c.lowest->value) : std::nullopt, want[4],
                         "lowest");
        compare_optional(c.lowest ? std::optional((c.lowest->ts - T0_MS) / MIN_MS) : std::nullopt,
                         want[5], "lowest at");
        compare_optional(c.highest ? std::optional(c.highest->value) : std::nullopt, want[6],
                         "highest");
        compare_optional(c.highest ? std::optional((c.highest->ts - T0_MS) / MIN_MS) : std::nullopt,
                         want[7], "highest at");
        compare_optional(c.mean, want[8], "mean");
        // above_ms is in milliseconds, so the minutes column is scaled before comparing.
        QCOMPARE(c.above_ms, above_min * MIN_MS);
        QCOMPARE(int(c.readings), readings);
        QCOMPARE(int(c.skipped), skipped);
    }

    // Stored times count, not wall-clock ones: across the repeated autumn hour in Berlin
    // (02:00 to 03:00 twice on 27 October 2024), 02:30 summer time to 02:30 winter time
    // is an hour.
    void the_repeated_autumn_hour() {
        const double utc_0000 = 1729987200000.0;  // 2024-10-27 00:00 UTC, 02:00 CEST
        CurveMap curves;
        curves.set(QStringLiteral("TC 1"),
                   series({0, 30, 60, 90, 120}, {100, 200, 300, 400, 500}, utc_0000));
        // The cursors are 30 and 90 minutes after the base, 60 stored minutes apart. The readings
        // 200, 300 and 400 fall in the span, which gives 3 readings, a mean of 300 and 200 °F in
        // one hour.
        const CursorTimes times{utc_0000 + 30 * MIN_MS, utc_0000 + 90 * MIN_MS};
        const Measurements m = measure(curves, times, 800);
        const CurveMeasurement& c = m.curves.at(0);
        QCOMPARE(m.dt_ms(), 60 * MIN_MS);
        QCOMPARE(c.rate_per_h(times).value(), 200.0);
        QCOMPARE(int(c.readings), 3);
        QCOMPARE(c.mean.value(), 300.0);
        const MeasurementTable table = measurement_table(m);
        QCOMPARE(table.span,
                 QStringLiteral("A 2024-10-27 02:30:00 +02:00 \u00b7 B 2024-10-27 02:30:00 +01:00 "
                                "\u00b7 \u0394t 1:00:00"));
        // The lowest and the highest reading stand at the two 02:30s.
        QCOMPARE(table.rows.at(0).at(6), QStringLiteral("02:30:00 +02:00"));
        // Columns 6 and 8 hold the times of the lowest and the highest reading. Here they carry an
        // offset, unlike the times in the_table_as_texts_clipboard_and_csv's rows.
        QCOMPARE(table.rows.at(0).at(8), QStringLiteral("02:30:00 +01:00"));
    }

    // A logger writes a sample's channels milliseconds apart: the cursors stand on samples,
    // and each takes in every curve's reading of its own sample; a fast logger's samples
    // stay apart.
    void samples_logged_milliseconds_apart_data() {
        QTest::addColumn<double>("interval");  // ms between samples
        QTest::addColumn<int>("curves");
        QTest::addColumn<double>("spread");  // ms between the channels of a sample
        QTest::newRow("a minute, 4 ms apart") << 60000.0 << 3 << 4.0;
        QTest::newRow("half a second") << 500.0 << 2 << 4.0;
        QTest::newRow("a quarter of a second") << 250.0 << 2 << 4.0;
        QTest::newRow("a second, 12 channels 50 ms apart") << 1000.0 << 12 << 50.0;
    }
    // Curve k's sample i is logged at T0 + i·interval + k·spread with the value 100k + 10i. For 12
    // channels 50 ms apart, the last channel comes 550 ms after its sample's time, still short of
    // the next sample 1000 ms later.
    void samples_logged_milliseconds_apart() {
        QFETCH(double, interval);
        QFETCH(int, curves);
        QFETCH(double, spread);
        CurveMap map;
        for (int k = 0; k < curves; ++k) {
            CurveSeries s;
            for (int i = 0; i < 4; ++i) {
                s.dts_ORIG.push_back(T0_MS + i * interval + k * spread);
                s.vals.push_back(100.0 * k + 10.0 * i);
            }
            map.set(QStringLiteral("TC %1").arg(k + 1), s);
        }
        const std::vector<double> times = reading_times(map);
        // The channels of each sample collapse into one time, the first channel's, so there are
        // four times whatever the number of curves.
        QCOMPARE(times, (std::vector<double>{T0_MS, T0_MS + interval, T0_MS + 2 * interval,
                                             T0_MS + 3 * interval}));
        // A cursor placed at the second channel's time snaps back to its sample's time.
        QCOMPARE(snap_to_reading(times, T0_MS + interval + spread).value(), T0_MS + interval);
        QCOMPARE(step_reading(times, T0_MS + interval, 1).value(), T0_MS + 2 * interval);
        // Measuring from sample 1 to sample 2 takes in every curve's two readings, even those
        // logged up to spread·(curves − 1) ms later.
        const Measurements m = measure(map, CursorTimes{times[1], times[2]}, 800);
        for (const CurveMeasurement& c : m.curves) {
            QCOMPARE(int(c.readings), 2);
            // The values rise with i, so A holds each curve's lowest reading and B its highest, 10
            // apart.
            QCOMPARE(c.at_a.value(), c.lowest->value);
            QCOMPARE(c.at_b.value(), c.highest->value);
            QCOMPARE(c.delta().value(), 10.0);
        }
    }

    // Damaged readings far off any temperature read in a few characters, not 300 digits.
    void far_off_readings_read_short() {
        CurveMap curves;
        curves.set(QStringLiteral("Ch 1"), series({2, 8}, {-1e300, 1e300}));
        const Measurements m =
            measure(curves, CursorTimes{T0_MS + 2 * MIN_MS, T0_MS + 8 * MIN_MS}, 650);
        // The five columns are at A, at B, B − A, the rate and the lowest. For the rate, 2e300
        // over 6 minutes is 2e301 per hour.
        QCOMPARE(measurement_table(m).rows.at(0).mid(1, 5),
                 (QStringList{"-1e+300", "1e+300", "2e+300", "2e+301", "-1e+300"}));
    }

    void cursors_snap_and_step_over_every_curves_readings() {
        CurveMap curves;
        // The minutes {0, 2, 4} and {1, 2, 5} merge into 0, 1, 2, 4 and 5: minute 2 is shared and
        // appears once, so there are five times.
        curves.set(QStringLiteral("Ch 1"), series({0, 2, 4}, {1, 2, 3}));
        curves.set(QStringLiteral("TC 1"), series({1, 2, 5}, {1, 2, 3}));
        const std::vector<double> times = reading_times(curves);
        QCOMPARE(times.size(), std::size_t(5));
        auto at = [](double minute) { return T0_MS + minute * MIN_MS; };
        QCOMPARE(snap_to_reading(times, at(2.4)).value(), at(2));
        QCOMPARE(snap_to_reading(times, at(3)).value(), at(2));  // a tie: the earlier
        // Times outside the readings snap to the first or the last one.
        QCOMPARE(snap_to_reading(times, at(-50)).value(), at(0));
        QCOMPARE(snap_to_reading(times, at(50)).value(), at(5));
        // Stepping moves by a count of readings over the merged list. Counts past either end stop
        // at the first or the last time.
        QCOMPARE(step_reading(times, at(2), 1).value(), at(4));
        QCOMPARE(step_reading(times, at(2), -1).value(), at(1));
        QCOMPARE(step_reading(times, at(2), 10).value(), at(5));
        QCOMPARE(step_reading(times, at(2), -10).value(), at(0));
        // An empty list gives an empty optional rather than a time.
        QVERIFY(!snap_to_reading({}, at(0)));
        QVERIFY(!step_reading({}, at(0), 1));
    }

    void the_table_as_texts_clipboard_and_csv() {
        CurveMap curves;
        curves.set(QStringLiteral("Ch 1"), series(ramp_minutes(), ramp()));
        // Readings at minutes 20 and 21 lie outside the span. The label holds a comma and quotes
        // so that the CSV's quoting is exercised.
        CurveSeries empty = series({20, 21}, {5, 6});
        empty.label = QStringLiteral("Inlet, \"north\"");
        curves.set(QStringLiteral("TC 1"), empty);
        const Measurements m =
            measure(curves, CursorTimes{T0_MS + 8 * MIN_MS, T0_MS + 2 * MIN_MS}, 650);
        const MeasurementTable table = measurement_table(m);
        QCOMPARE(table.span, QStringLiteral("A 2024-11-05 09:08:00 +01:00 \u00b7 B 2024-11-05 "
                                            "09:02:00 +01:00 \u00b7 \u0394t \u22120:06:00"));
        QCOMPARE(table.columns.size(), 12);
        // Column 10's heading carries the threshold given to measure().
        QCOMPARE(table.columns[10], QStringLiteral("Above 650 \u00b0F"));
        // Values are shown with one decimal. The lowest and highest carry their times in the
        // column after them, and "0:01:30" is the 1.5 minutes above 650. The last column is the
        // skipped count.
        QCOMPARE(table.rows.at(0),
                 (QStringList{"Ch 1", "800.0", "200.0", "-600.0", "6000.0", "200.0", "09:02:00",
                              "800.0", "09:08:00", "500.0", "0:01:30", "0"}));
        // A curve without readings shows dashes, and its lowest column gives the reason instead.
        QCOMPARE(table.rows.at(1), (QStringList{"Inlet, \"north\"", "\u2014", "\u2014", "\u2014",
                                                "\u2014", "no readings in the span", "\u2014",
                                                "\u2014", "\u2014", "\u2014", "\u2014", "0"}));

        // Each line of the TSV ends with a newline, so splitting leaves an empty last piece.
        const QStringList tsv = measurement_tsv(table).split('\n');
        QCOMPARE(tsv.size(), 4);  // heading, two rows, the final line end
        QCOMPARE(tsv[0].split('\t'), table.columns);
        QCOMPARE(tsv[1].split('\t'), table.rows[0]);

        // CSV lines end in CRLF, which leaves a '\r' on every piece. There is one piece more than
        // in the TSV, and csv[3] is the second curve's row.
        const QList<QByteArray> csv = measurement_csv(table).split('\n');
        QCOMPARE(csv.size(), 5);
        QVERIFY(csv[0].endsWith('\r'));
        // The field holding a comma is quoted, and its inner quotes are doubled.
        QCOMPARE(csv[3].left(19), QByteArray("\"Inlet, \"\"north\"\"\","));

        // A label that begins like a spreadsheet formula is kept as text; numbers stay.
        MeasurementTable formulas = table;
        // Labels starting with =, +, -, @ or a carriage return, each put on a copy of the first
        // row.
        const QStringList labels{"=HYPERLINK(\"http://x\")", "+1", "-x", "@sum", "\rZone"};
        for (const QString& label : labels) {
            formulas.rows.push_back(table.rows[0]);
            formulas.rows.back()[0] = label;
        }
        const QStringList pasted = measurement_tsv(formulas).split('\n');
        const QList<QByteArray> saved = measurement_csv(formulas).split('\n');
        for (int i = 0; i < labels.size(); ++i) {
            // The pasted rows follow the heading and the two curve rows, hence 3 + i. Each label
            // gets a leading apostrophe and its '\r' becomes a space, but the number -600.0, which
            // also starts with '-', is left as it is.
            const QStringList cells = pasted.at(3 + i).split('\t');
            QCOMPARE(cells.at(0), QString("'" + labels[i]).replace('\r', ' '));
            QCOMPARE(cells.at(3), QString("-600.0"));
            // In the CSV the apostrophe starts the field, either inside the field's opening quote
            // or bare.
            QVERIFY2(saved.at(4 + i).startsWith("\"'") || saved.at(4 + i).startsWith("'"),
                     saved.at(4 + i).constData());
        }
        // A label that cannot be read as a formula gets no apostrophe.
        QCOMPARE(pasted.at(1).split('\t').at(0), QString("Ch 1"));
    }

    // The cursors are one more member at the end of a chart entry: a document without it
    // reads and writes exactly as before, one with it comes back whole, a damaged one is
    // refused.
    void the_cursors_in_the_stored_document() {
        ReportSnapshot report;
        report.controller_id = QStringLiteral("10.0.0.21");
        ChartEntry entry;
        entry.master_channel = QStringLiteral("Ch 1");
        entry.controller_id = QStringLiteral("10.0.0.21");
        entry.chart_img = QStringLiteral("<svg/>");
        report.store_chart(QStringLiteral("Plain"), entry);
        // A chart entry without cursors is written, read back and written again to the same bytes.
        const QByteArray plain = write_snapshot_document(report);
        ReportSnapshot read_plain;
        read_snapshot_document(plain, read_plain);
        QVERIFY(!read_plain.charts.get(QStringLiteral("Plain"))->cursors);
        QCOMPARE(write_snapshot_document(read_plain), plain);

        CurveMap curves;
        curves.set(QStringLiteral("Ch 1"), series(ramp_minutes(), ramp()));
        const Measurements m =
            measure(curves, CursorTimes{T0_MS + 2 * MIN_MS, T0_MS + 8.5 * MIN_MS}, 650);
        // B at 8.5 minutes. The record keeps the measured times, the threshold and the whole
        // table.
        entry.cursors = CursorRecord{m.times, m.threshold_f, measurement_table(m)};
        report.store_chart(QStringLiteral("Plain"), entry);
        const QByteArray with = write_snapshot_document(report);
        // The written a_ts and b_ts are T0 + 120000 and T0 + 510000 ms, the two cursors.
        const int at = with.indexOf(
            ", \"cursors\": {\"a_ts\": 1730793720000.0, \"b_ts\": "
            "1730794110000.0, \"threshold_f\": 650.0, \"span\": \"A ");
        QVERIFY(at > 0);
        // Cutting from the cursors member through the "]]}" that ends its table rows gives back
        // the plain document exactly, so the member only adds to the entry.
        QCOMPARE(with.left(at) + with.mid(with.indexOf("]]}", at) + 3), plain);
        ReportSnapshot read_with;
        read_snapshot_document(with, read_with);
        QCOMPARE(*read_with.charts.get(QStringLiteral("Plain")), entry);
        QCOMPARE(write_snapshot_document(read_with), with);

        // Three damages: the threshold as a string, a missing b_ts and an extra column heading.
        for (const auto& [from, to] :
             {std::pair{"\"threshold_f\": 650.0", "\"threshold_f\": \"650\""},
              std::pair{"\"b_ts\": 1730794110000.0, ", ""},
              std::pair{"\"Skipped\"]", "\"Skipped\", \"More\"]"}}) {
            QByteArray damaged = with;
            damaged.replace(from, to);
            QVERIFY(damaged != with);
            ReportSnapshot kept = read_plain;
            // Reading must throw SnapshotError, and the written comparison after it checks that
            // the target snapshot is left as it was.
            QVERIFY_EXCEPTION_THROWN(read_snapshot_document(damaged, kept), SnapshotError);
            QCOMPARE(write_snapshot_document(kept), plain);
        }
    }
};

QTEST_GUILESS_MAIN(TestMeasurements)
#include "test_measurements.moc"

/*
 * Qt Test cases check that LineChart stays finite and bounded on extreme input. Non-finite
 * readings become gaps that leave the limits as if they were absent, and curves with nothing
 * finite still get finite ranges. Huge temperatures give sorted, finite y ticks, and note texts
 * are shortened. A crowd of notes caps the drawn text, and date labels are thinned to fit the
 * axis. The helpers build series through qx::test::series_of and inspect three kinds of output:
 * the SVG text from get_chart_image, a grabbed QImage, and the tick labels of xAxis2. Every case
 * builds its own LineChart objects, so no chart state passes between rows.
 */
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QtTest>
#include <cmath>
#include <limits>

#include "chart/line_chart.h"
#include "test_chart_fixture.h"

using namespace qx;
using qx::test::chart_time;

// Registers these types with the meta-type system so QTest::addColumn and QFETCH can carry them as
// data-row columns.
Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(qx::ChartTime)

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// `n` readings ten minutes apart from 2 May 2024 08:00, ramping from 100 to 1100 °F.
CurveSeries ramp(int n, int channel = 0) {
    std::vector<ChartTime> dts;
    std::vector<double> vals;
    for (int i = 0; i < n; ++i) {
        // Casting the index to std::int64_t makes the product 64-bit before it is added to the
        // start time.
        dts.push_back(chart_time(2024, 5, 2, 8) + std::int64_t(i) * 600 * ChartTime::US_PER_SECOND);
        // Reading i gets 100 + 1000*i/(n-1), so the first is 100 and the last 1100; for n = 101
        // each step is 10 °F and reading 50 is 600.
        vals.push_back(100 + 1000.0 * i / (n - 1));
    }
    return qx::test::series_of(dts, vals, channel);
}

// Readings at `dts`, each with the next of `vals` in turn.
CurveSeries readings(const std::vector<ChartTime>& dts, const std::vector<double>& vals,
                     int channel) {
    std::vector<double> all;
    for (std::size_t i = 0; i < dts.size(); ++i) {
        // Values repeat with i % vals.size(); with three values over 60 times the pattern runs
        // NaN, INF, -INF, NaN and so on. Any non-empty `dts` needs a non-empty `vals`, which is
        // why the caller builds the empty case separately.
        all.push_back(vals[i % vals.size()]);
    }
    return qx::test::series_of(dts, all, channel);
}

// Preferences holding only the y grid step, passed as the third argument of update_curves.
Preferences y_grid(const QString& step) {
    Preferences out;
    out.set(QStringLiteral("settings_y_grid"), step);
    return out;
}

bool all_finite(const Limits& l) {
    return std::isfinite(l.x_from) && std::isfinite(l.x_to) && std::isfinite(l.y_from) &&
           std::isfinite(l.y_to);
}

bool all_finite(const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Polylines the SVG writer put under a group stroked in `color`.
int polylines_stroked(const QByteArray& svg, const QString& color) {
    int count = 0;
    const QString stroke = QStringLiteral("stroke=\"%1\"").arg(color);
    // Splitting at each "<g " starts every chunk with one group's attributes. Only the opening tag
    // is searched for the stroke. Polylines are counted up to that chunk's first "</g>", so a
    // nested group is counted as its own chunk.
    for (const QString& chunk : QString::fromUtf8(svg).split(QStringLiteral("<g "))) {
        const int tag_end = chunk.indexOf('>');
        if (chunk.left(tag_end).contains(stroke)) {
            count += chunk.left(chunk.indexOf(QStringLiteral("</g>"))).count("<polyline");
        }
    }
    return count;
}

bool has_non_number(const QByteArray& svg) {
    // Built once as a static; \b makes "nan" and "inf" match only as whole words, in any case, so
    // a non-number written into a coordinate is found while longer words containing them are not.
    static const QRegularExpression word(QStringLiteral("\\b(nan|inf)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    return word.match(QString::fromUtf8(svg)).hasMatch();
}

// Whether a pixel in columns x-1 to x+1 has the red of channel 0's curve.
bool red_near(const QImage& image, int x) {
    for (int cx = x - 1; cx <= x + 1; ++cx) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(cx, y);
            // A pixel counts as the curve's red when its red is above 200 and at least 80 over
            // both its green and its blue.
            if (c.red() > 200 && c.red() - c.green() > 80 && c.red() - c.blue() > 80) {
                return true;
            }
        }
    }
    return false;
}

QStringList date_labels(const LineChart& chart) {
    QStringList out;
    // Ticks that the chart left unlabelled have empty texts; dropping them leaves only the labels
    // actually shown.
    for (const QString& s : chart.xAxis2->tickVectorLabels()) {
        if (!s.isEmpty()) {
            out << s;
        }
    }
    return out;
}

}  // namespace

class TestChartBounds : public QObject {
    Q_OBJECT
private slots:
    void non_finite_value_is_a_gap_data();
    void non_finite_value_is_a_gap();
    void ranges_come_from_finite_values_data();
    void ranges_come_from_finite_values();
    void huge_temperatures_with_a_grid_data();
    void huge_temperatures_with_a_grid();
    void note_text_on_the_chart_data();
    void note_text_on_the_chart();
    void date_labels_fit_the_axis_data();
    void date_labels_fit_the_axis();
    void a_crowd_of_notes_writes_bounded_text();
};

void TestChartBounds::non_finite_value_is_a_gap_data() {
    QTest::addColumn<double>("value");
    QTest::newRow("nan") << NaN;
    QTest::newRow("+inf") << INF;
    QTest::newRow("-inf") << -INF;
}

void TestChartBounds::non_finite_value_is_a_gap() {
    QFETCH(double, value);
    CurveSeries series = ramp(101);
    // The copy is taken before reading 50 is replaced, so `without` is the same ramp with that one
    // reading removed.
    CurveSeries without = series;
    series.vals[50] = value;
    without.dts.erase(without.dts.begin() + 50);
    without.vals.erase(without.vals.begin() + 50);
    LineChart chart, reference;
    for (LineChart* c : {&chart, &reference}) {
        // Both charts get the same size so that their limits and pixel mapping can be compared.
        c->resize(1000, 600);
    }
    CurveMap curves, reference_curves;
    curves.set("Ch 1", series);
    reference_curves.set("Ch 1", without);
    chart.update_curves(curves);
    reference.update_curves(reference_curves);

    // Whatever non-finite value was given, the stored curve point at index 50 holds NaN.
    QVERIFY(std::isnan(chart.curve_handles.get("Ch 1")->curve_handle->data()->at(50)->value));
    // The reading is left out of the ranges as if it were not there.
    QCOMPARE(chart.get_limits(), reference.get_limits());

    const QImage screen = chart.grab().toImage();
    // Maps a reading's time, in seconds, to its pixel column on the drawn x axis.
    const auto x_of = [&](int i) {
        return qRound(chart.xAxis->coordToPixel(series.dts[i].seconds()));
    };
    // Reading 25 lies on a drawn stretch, so red is found near its column. Reading 50 is the gap,
    // and its neighbours are a whole step away on each side.
    QVERIFY(red_near(screen, x_of(25)));
    QVERIFY(!red_near(screen, x_of(50)));

    const QByteArray svg = chart.get_chart_image({45, 30}, 350, false);
    QVERIFY(!has_non_number(svg));
    // The gap splits the curve into two polylines, one before reading 50 and one after it.
    QCOMPARE(polylines_stroked(svg, series.color), 2);
}

void TestChartBounds::ranges_come_from_finite_values_data() {
    QTest::addColumn<std::vector<double>>(
        "values");  // of a curve that starts earlier and ends later
    QTest::newRow("all nan") << std::vector<double>{NaN};
    QTest::newRow("all +inf") << std::vector<double>{INF};
    QTest::newRow("all -inf") << std::vector<double>{-INF};
    QTest::newRow("mixed") << std::vector<double>{NaN, INF, -INF};
    QTest::newRow("no readings") << std::vector<double>{};
}

void TestChartBounds::ranges_come_from_finite_values() {
    QFETCH(std::vector<double>, values);
    std::vector<ChartTime> dts;
    // The bad curve has one reading per day for 60 days, against ramp(50)'s 49 steps of ten
    // minutes (490 minutes). If its times counted, the x limits would widen.
    for (int day = 0; day < (values.empty() ? 0 : 60); ++day) {
        dts.push_back(chart_time(2024, 4, 1) + day * ChartTime::US_PER_DAY);
    }
    const CurveSeries bad =
        values.empty() ? qx::test::series_of({}, {}, 1) : readings(dts, values, 1);
    const Preferences grid = y_grid("100");

    LineChart good_only, both, bad_only;
    CurveMap curves;
    curves.set("Ch 1", ramp(50));
    good_only.update_curves(curves, std::nullopt, grid);
    curves.set("Ch 2", bad);
    both.update_curves(curves, std::nullopt, grid);
    // Adding the bad curve must leave the limits, the y ticks and the major x ticks exactly as
    // they were with the good curve alone.
    QCOMPARE(both.get_limits(), good_only.get_limits());
    QCOMPARE(both.ytick_values(), good_only.ytick_values());
    QCOMPARE(both.major_xticks(), good_only.major_xticks());

    // Nothing finite at all: still a chart, on finite limits.
    CurveMap only_bad;
    only_bad.set("Ch 2", bad);
    bad_only.update_curves(only_bad, std::nullopt, grid);
    const Limits limits = bad_only.get_limits();
    QVERIFY(all_finite(limits));
    QVERIFY(limits.x_from < limits.x_to && limits.y_from < limits.y_to);
    QVERIFY(all_finite(bad_only.ytick_values()));
    QVERIFY(!has_non_number(bad_only.get_chart_image()));
}

void TestChartBounds::huge_temperatures_with_a_grid_data() {
    QTest::addColumn<double>("level");
    QTest::addColumn<bool>("in_view");
    QTest::newRow("1e17") << 1e17 << true;
    QTest::newRow("-1e17") << -1e17 << true;
    QTest::newRow("1e15") << 1e15 << true;
    // Beyond what an axis can span: the default range, with the curve off it.
    QTest::newRow("1e300") << 1e300 << false;
}

void TestChartBounds::huge_temperatures_with_a_grid() {
    QFETCH(double, level);
    QFETCH(bool, in_view);
    CurveSeries series = ramp(20);
    for (double& v : series.vals) {
        // The ramp divided by 10 puts readings at level + 10 up to level + 110. Near 1e17 adjacent
        // doubles are 16 apart, so the values stay distinct. At 1e300 the addition leaves `level`
        // unchanged, so the curve is flat.
        v = level + v / 10;
    }
    CurveMap curves;
    curves.set("Ch 1", series);
    LineChart chart;
    // A y grid step of 1 over a span of about 100 asks for far more ticks; the checks below hold
    // the count to MAX_YTICKS.
    chart.update_curves(curves, std::nullopt, y_grid("1"));
    const std::vector<double> ticks = chart.ytick_values();
    QVERIFY(!ticks.empty());
    QVERIFY(ticks.size() <= MAX_YTICKS);
    QVERIFY(all_finite(ticks));
    QVERIFY(std::is_sorted(ticks.begin(), ticks.end()));
    const Limits limits = chart.get_limits();
    if (in_view) {
        QVERIFY(limits.y_from <= level + 10 && limits.y_to >= level + 110);
    } else {
        QCOMPARE(std::pair(limits.y_from, limits.y_to), NO_READINGS_Y_RANGE);
    }
    // The limits kept for a return from zoom must agree with the applied top.
    QCOMPARE(chart.before_zoom_limits->y_to, limits.y_to);
}

void TestChartBounds::note_text_on_the_chart_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // The ellipsis character that shortened texts end with.
    const QString ellipsis(QChar(0x2026));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x94\xA5");
    QTest::newRow("short") << "Soak 2 h at 1150 °F"
                           << "Soak 2 h at 1150 °F";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("200 characters") << QString(200, 'a') << QString(200, 'a');
    // Shortened text stays at 200 characters: 199 of the text plus the ellipsis.
    QTest::newRow("201 characters") << QString(201, 'a') << QString(199, 'a') + ellipsis;
    QTest::newRow("4 lines") << "a\nb\nc\nd"
                             << "a\nb\nc\nd";
    QTest::newRow("5 lines") << "a\nb\nc\nd\ne"
                             << "a\nb\nc\nd" + ellipsis;
    QTest::newRow("cut before a character of two units")
        << QString(198, 'a') + emoji + "b" << QString(198, 'a') + ellipsis;
    QTest::newRow("1 MB") << QString(1 << 20, 'x') << QString(199, 'x') + ellipsis;
    // Four lines out of a megabyte of line ends leave three line ends before the ellipsis.
    QTest::newRow("1 MB of line ends") << QString(1 << 20, '\n') << QString(3, '\n') + ellipsis;
}

void TestChartBounds::note_text_on_the_chart() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(shorten_note_text(text), shown);

    LineChart chart;
    CurveMap curves;
    curves.set("Ch 1", ramp(50));
    chart.update_curves(curves);
    chart.draw_note(1, 1, text, {chart_time(2024, 5, 2, 12), 600}, true);
    // A drawn note's text is its number after two spaces and a colon, then the shortened text.
    QCOMPARE(chart.note_handles.get(1)->text->text(), "  1: " + shown);
    // An SVG is still written with the note on the chart.
    QVERIFY(chart.get_chart_image().startsWith("<?xml"));
}

void TestChartBounds::a_crowd_of_notes_writes_bounded_text() {
    LineChart chart;
    CurveMap curves;
    curves.set("Ch 1", ramp(50));
    // Each note text is as long as a note may be, so every drawn text costs the most characters.
    const QString long_text(NOTE_MAX_CHARS, QLatin1Char('w'));
    // Every note keeps its marker; texts stop at the view's bound on texts or characters,
    // and start again once the texts were taken off. Drawing the notes again (the notes'
    // texts turned on or off) leaves one marker and one dot per note.
    for (const auto& [notes, show_txt] : {std::pair{300, true}, std::pair{1500, false}}) {
        chart.update_curves(curves);
        int items_drawn = 0;
        for (int round = 0; round < 3; ++round) {
            // Each round clears the texts before drawing every note again, which is the redraw
            // that must not pile up items.
            chart.clear_texts();
            for (int n = 1; n <= notes; ++n) {
                // Notes are 10 s (10'000'000 µs) apart, so 300 notes span 50 minutes and 1500 span
                // 250 minutes, all within the ramp's 490 minutes.
                chart.draw_note(n, n, long_text,
                                {chart_time(2024, 5, 2, 9) + std::int64_t(n) * 10'000'000, 600},
                                show_txt, QColor(191, 191, 0), false, false);
            }
            chart.redraw();
            int texts = 0, chars = 0, longest = 0;
            for (const auto& [id, note] : chart.note_handles) {
                if (note.text) {
                    ++texts;
                    chars += int(note.text->text().size());
                    longest = std::max(longest, int(note.text->text().size()));
                }
            }
            // Every note keeps a handle, whether or not its text was drawn.
            QCOMPARE(int(chart.note_handles.size()), notes);
            if (round > 0) {
                // From the second round on, the item count must match the previous round, so
                // redrawing adds no duplicate markers or dots.
                QCOMPARE(chart.itemCount(), items_drawn);
            }
            items_drawn = chart.itemCount();
            if (show_txt) {
                // Texts are added until the total reaches NOTE_TEXT_CHARS_MAX. The total may pass
                // it by less than one text's length, but no more.
                QVERIFY(chars >= NOTE_TEXT_CHARS_MAX && chars < NOTE_TEXT_CHARS_MAX + longest);
            } else {
                QCOMPARE(texts, NOTE_TEXTS_MAX);
            }
        }
    }
}

void TestChartBounds::date_labels_fit_the_axis_data() {
    QTest::addColumn<ChartTime>("start");
    QTest::addColumn<ChartTime>("end");
    QTest::addColumn<int>("labels");       // 0: as many as fit
    QTest::addColumn<int>("zoom_labels");  // in a view of the first three days
    QTest::newRow("3 days") << chart_time(2024, 5, 2, 8) << chart_time(2024, 5, 5, 8) << 4 << 4;
    QTest::newRow("60 days") << chart_time(2024, 5, 2, 8) << chart_time(2024, 7, 1, 8) << 0 << 4;
    QTest::newRow("50 years") << chart_time(1974, 5, 2, 8) << chart_time(2024, 5, 2, 8) << 0 << 4;
    QTest::newRow("1970 to 2200") << chart_time(1970, 1, 1, 8) << chart_time(2200, 1, 1) << 0 << 4;
    // Too many days to keep one tick each: the first tick stays alone in three days.
    QTest::newRow("to year 100000")
        << chart_time(1970, 1, 1, 8) << chart_time(100000, 1, 1) << 0 << 1;
}

void TestChartBounds::date_labels_fit_the_axis() {
    QFETCH(ChartTime, start);
    QFETCH(ChartTime, end);
    QFETCH(int, labels);
    QFETCH(int, zoom_labels);
    CurveMap curves;
    // Two readings at the ends of the span, so the x range runs from `start` to `end`.
    curves.set("Ch 1", qx::test::series_of({start, end}, {100, 1100}));
    LineChart chart;
    chart.resize(1000, 600);
    chart.update_curves(curves);
    // A separate image copy of the chart gets the same checks as the chart on screen.
    const auto copy = chart.make_image_copy({45, 30}, 350, true, false);
    for (LineChart* c : {&chart, copy.get()}) {
        // Ticks and their labels are laid out by replot, so it must run before they are read.
        c->replot();
        const QStringList shown = date_labels(*c);
        const QFontMetricsF fm(c->xAxis2->tickLabelFont());
        double width = 0;
        for (const QString& label : shown) {
            width += fm.horizontalAdvance(label);
        }
        // The summed advance widths of the shown labels must not exceed the axis rect. The failure
        // message reports how many labels were shown.
        QVERIFY2(width <= c->axisRect()->width(), qPrintable(QString::number(shown.size())));
        // At most one tick per two pixels of axis width.
        QVERIFY(c->xAxis2->tickVector().size() <= c->axisRect()->width() / 2);
        QVERIFY(!shown.isEmpty());
        if (labels) {
            QCOMPARE(shown.size(), labels);
        }
    }
    // Thinning follows the view: a zoom into a few days labels each of them again.
    chart.xAxis->setRange(start.seconds(), start.seconds() + 3 * 86400);
    chart.replot();
    QCOMPARE(date_labels(chart).size(), zoom_labels);
}

QTEST_MAIN(TestChartBounds)
#include "test_chart_bounds.moc"

/*
 * Qt Test suite for the chart's print export. get_chart_image returns an SVG document, and
 * make_image_copy builds a separate chart for it, optionally with a legend and a zoom locator
 * frame. The tests check the page size, that text is outlined, that exporting leaves the on-screen
 * widget as it was, and the legend grid rules. They also check label cutting in the legend, the
 * dashed frame drawn around a zoom, and a size bound for 48 dense curves. Rasterized PNGs and one
 * SVG are written to the test output directory so they can be looked at.
 */
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtTest>

#include "chart/chart_items.h"
#include "chart/line_chart.h"
#include "support/test_env.h"
#include "test_chart_fixture.h"

using namespace qx;
using qx::test::chart_time;

namespace {

QString out_path(const QString& name) {
    // Joins a file name to the suite's output directory.
    return qx::test::output_dir() + "/" + name;
}

// Renders an SVG document the way a reader sees it, at about 150 dots per inch.
void save(const QByteArray& bytes, const QString& name) {
    // Writes the bytes as given. A failing QVERIFY here returns only from this helper, not from
    // the calling test.
    QFile file(out_path(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QImage rasterize(const QByteArray& svg) {
    QSvgRenderer renderer(svg);
    const QSizeF pts = renderer.viewBoxF().size();
    // The view box is in points (1/72 inch), so scaling by 150/72 gives pixels at 150 dpi. For
    // example, 925.714 pt becomes 1929 px wide.
    QImage image((pts * 150.0 / 72.0).toSize(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is filled white before the SVG is painted on it.
    image.fill(Qt::white);
    QPainter p(&image);
    renderer.render(&p);
    return image;
}

// 8 control channels and 3 thermocouples over a six-hour-odd cycle, with notes.
void draw_report_chart(LineChart& chart, const std::optional<Zoom>& zoom = std::nullopt) {
    // 1300 readings every 30 s start at 08:00 and end at 18:49:30, so all three note times fall
    // inside the data.
    const CurveMap curves = qx::test::heat_cycle(8, 3, chart_time(2024, 5, 2, 8), 1300, 30);
    chart.update_curves(curves, zoom);
    const std::pair<ChartTime, double> notes[] = {{chart_time(2024, 5, 2, 9, 30), 400},
                                                  {chart_time(2024, 5, 2, 13, 40), 1150},
                                                  {chart_time(2024, 5, 2, 16, 20), 780}};
    const char* texts[] = {"Ramp start", "Soak 2 h at 1150 °F", "Cooling"};
    for (int i = 0; i < 3; ++i) {
        // Each note gets a distinct first argument (100 + i) and a one-based number.
        chart.draw_note(100 + i, i + 1, texts[i], notes[i], true, QColor(191, 191, 0), false,
                        false);
    }
    // The notes are added after the curves, and a redraw then shows them.
    chart.redraw();
}

}  // namespace

class TestChartImage : public QObject {
    Q_OBJECT
private slots:
    void document_is_outlined_svg_at_print_size();
    void screen_chart_is_untouched();
    void legend_grid_data();
    void legend_grid();
    void legend_shows_current_labels();
    void image_without_legend_keeps_tight_layout();
    void zoom_locator_frames_the_zoomed_region();
    void big_chart_stays_small();
};

void TestChartImage::document_is_outlined_svg_at_print_size() {
    LineChart chart;
    chart.resize(1100, 650);
    draw_report_chart(chart);
    const QByteArray svg = chart.get_chart_image();
    // The printed size comes out in points with three decimals and does not follow the widget's
    // 1100×650 proportions.
    QVERIFY(svg.contains("width=\"925.714pt\" height=\"617.143pt\""));
    QVERIFY(svg.contains("viewBox=\"0 0 925.714 617.143\""));
    // Text written as paths looks the same wherever the SVG is opened, whether or not the fonts
    // are installed.
    QVERIFY2(!svg.contains("<text"), "text must be drawn as glyph outlines");
    QVERIFY(QSvgRenderer(svg).isValid());
    QVERIFY(rasterize(svg).save(out_path("chart_image.png")));
    // The widget grab is saved next to the export for side-by-side comparison.
    QVERIFY(chart.grab().save(out_path("chart_screen.png")));
}

void TestChartImage::screen_chart_is_untouched() {
    LineChart chart;
    chart.resize(1000, 600);
    draw_report_chart(chart);
    // Limits, plot rectangle, item count and ticks are captured first so they can be compared
    // after the export.
    const Limits limits = chart.get_limits();
    const QRect plot = chart.axisRect()->rect();
    const int items = chart.itemCount();
    const auto majors = chart.major_xtick_day_numbers();
    // The export runs with the legend and zoom flags on, the path that builds the most extra
    // items.
    chart.get_chart_image({45, 30}, 350, true, true);
    QCOMPARE(chart.get_limits(), limits);
    QCOMPARE(chart.axisRect()->rect(), plot);
    QCOMPARE(chart.itemCount(), items);
    // 11 graphs: 8 channels and 3 thermocouples.
    QCOMPARE(chart.graphCount(), 11);
    QCOMPARE(chart.major_xtick_day_numbers(), majors);
    QCOMPARE(chart.size(), QSize(1000, 600));
}

void TestChartImage::legend_grid_data() {
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("bottom");
    QStringList eight;
    for (int i = 1; i <= 8; ++i) {
        eight << QStringLiteral("Ch %1").arg(i);
    }
    QStringList nine_long = eight;
    nine_long << QString(16, 'x');
    // The rows expect 8 columns while every label has at most 15 characters, and 4 once any label
    // is longer. The rows count is labels divided by columns plus one, so a full row (8 in 8, or 4
    // in 4) still gives 2 rows. The bottom fraction rises by 0.02 per row, from 0.11 for one row.
    QTest::newRow("8 short labels") << eight << 8 << 2 << 0.13;
    QTest::newRow("9 curves, one label of 16") << nine_long << 4 << 3 << 0.15;
    QTest::newRow("15 characters is still short")
        << QStringList{QString(15, 'x')} << 8 << 1 << 0.11;
    QTest::newRow("14 characters and an emoji are 15")
        << QStringList{QString(14, 'x') + QString::fromUtf8("\xF0\x9F\x94\xA5")} << 8 << 1 << 0.11;
    QTest::newRow("7 short labels") << QStringList(eight.mid(0, 7)) << 8 << 1 << 0.11;
    QTest::newRow("4 long labels fill a row")
        << (QStringList() << QString(20, QChar(0x79)) << QString(20, QChar(0x79))
                          << QString(20, QChar(0x79)) << QString(20, QChar(0x79)))
        << 4 << 2 << 0.13;
}

void TestChartImage::legend_grid() {
    QFETCH(QStringList, labels);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(double, bottom);
    // legend_grid takes a std::vector, so the QStringList is copied into one.
    const LegendGrid grid = qx::legend_grid(std::vector<QString>(labels.begin(), labels.end()));
    QCOMPARE(grid.columns, columns);
    QCOMPARE(grid.rows, rows);
    // The bottom fraction is computed in floating point, so it is compared fuzzily.
    QVERIFY(qFuzzyCompare(grid.bottom, bottom));
}

void TestChartImage::legend_shows_current_labels() {
    LineChart chart;
    draw_report_chart(chart);
    // A long label given after the update shows in the legend, but the columns still
    // follow the labels the curves were drawn with.
    chart.set_curve_label("Ch 2", "Ch 2 north nozzle weld");
    chart.set_curve_color("Ch 2", "#123456");
    const auto copy = chart.make_image_copy({45, 30}, 350, true, false);
    const ImageLegend* legend = copy->image_legend();
    QVERIFY(legend);
    QCOMPARE(legend->columns(), 8);
    QCOMPARE(int(legend->entries().size()), 11);
    QCOMPARE(legend->entries()[1].label, QString("Ch 2 north nozzle weld"));
    QCOMPARE(legend->entries()[1].pen.color().name(), QString("#123456"));
    // Entry 8 is TC 1, which carries the thermocouple dash pattern set by series_of.
    QCOMPARE(legend->entries()[8].pen.dashPattern(), (QVector<qreal>{3, 1, 1, 1}));
    // 11 curves in 8 columns: 2 rows reserved, the plot's bottom at 0.13 of the height.
    QCOMPARE(copy->size(), QSize(1286, 857));
    // 0.13 × 857 = 111.41, which rounds to a 111 px bottom margin.
    QCOMPARE(copy->fixed_bottom_margin(), std::optional<int>(qRound(0.13 * 857)));
    // Replotting lays out the copy, so the plot rectangle, legend box and drawn labels are read
    // after it.
    copy->replot();
    const QRect plot = copy->axisRect()->rect();
    // The plot ends at 857 − 111 = 746 px, leaving the reserved band for the legend.
    QCOMPARE(plot.top() + plot.height(), 857 - qRound(0.13 * 857));
    QVERIFY(legend->box().bottom() < 857);
    QVERIFY(legend->box().top() > plot.top() + plot.height());
    QCOMPARE(legend->drawn_labels()[1], QString("Ch 2 north nozzle weld"));  // fits whole

    // Labels of 60 characters on every curve: the legend stays inside the image and every
    // curve keeps its entry, its label cut to its column.
    QStringList sids;
    for (const auto& [sid, handle] : chart.curve_handles) {
        // The keys are gathered first and relabelled in a second loop.
        sids << sid;
    }
    for (const QString& sid : sids) {
        chart.set_curve_label(sid, QString(60, 'W'));
    }
    const auto wide = chart.make_image_copy({45, 30}, 350, true, false);
    // The copy is laid out again so the 60-character labels are measured and cut.
    wide->replot();
    const ImageLegend* cut = wide->image_legend();
    QCOMPARE(int(cut->drawn_labels().size()), 11);
    QVERIFY(cut->box().right() < 1286);
    for (const QString& label : cut->drawn_labels()) {
        // Each label must have been cut short: longer than 5 characters, shorter than 60, ending
        // in the truncation mark.
        QVERIFY2(label.size() > 5 && label.size() < 60 && label.endsWith(QChar(0x2026)),
                 qPrintable(label));
    }
}

void TestChartImage::image_without_legend_keeps_tight_layout() {
    LineChart chart;
    draw_report_chart(chart);
    const auto copy = chart.make_image_copy({45, 30}, 350, false, false);
    QVERIFY(!copy->image_legend());
    // Without a legend no bottom margin is fixed, so the copy keeps the chart's own tight layout.
    QVERIFY(!copy->fixed_bottom_margin());
    LineChart empty;
    // With no curves, a requested legend is not built, and the export still contains no text
    // elements.
    empty.update_curves({});
    const auto empty_copy = empty.make_image_copy({45, 30}, 350, true, false);
    QVERIFY(!empty_copy->image_legend());
    QVERIFY(!empty.get_chart_image().contains("<text"));
}

void TestChartImage::zoom_locator_frames_the_zoomed_region() {
    LineChart chart;
    chart.resize(1100, 650);
    draw_report_chart(chart);
    // The unzoomed limits and ticks are captured before the zoom so the locator copy can be
    // compared with them.
    const Limits whole = *chart.before_zoom_limits;
    const auto whole_major = chart.major_xtick_day_numbers();
    const auto whole_yticks = chart.ytick_values();
    const Zoom zoom{chart_time(2024, 5, 2, 12).day_number(),
                    chart_time(2024, 5, 2, 15).day_number(), 900, 1250};
    draw_report_chart(chart, zoom);
    QCOMPARE(int(chart.note_handles.size()), 1);  // only the soak note lies inside
    // With the fourth flag on, the copy shows the whole range with a frame marking the zoomed
    // region.
    const auto copy = chart.make_image_copy({45, 30}, 350, true, true);

    std::vector<QCPItemLine*> frame;
    int markers = 0;
    for (int i = 0; i < copy->itemCount(); ++i) {
        if (auto* line = qobject_cast<QCPItemLine*>(copy->item(i))) {
            frame.push_back(line);
        }
        markers += qobject_cast<NoteMarker*>(copy->item(i)) ? 1 : 0;
    }
    QCOMPARE(markers, 2);  // marker and dot of the one note in view
    QCOMPARE(int(frame.size()), 4);
    const auto edges =
        LineChart::_get_rect_lines({zoom.x_from, zoom.x_to}, {zoom.y_from, zoom.y_to});
    for (int i = 0; i < 4; ++i) {
        // Frame coordinates on x are in seconds while _get_rect_lines gives day numbers, hence the
        // division by 86400. The frame items must come in the same edge order.
        QCOMPARE(frame[i]->start->coords().x() / 86400.0, edges[i].first.x());
        QCOMPARE(frame[i]->end->coords().y(), edges[i].second.y());
        QCOMPARE(frame[i]->pen().style(), Qt::DashLine);
        // The frame uses a 1.5 pt dashed pen, converted to pixels.
        QCOMPARE(frame[i]->pen().widthF(), pt_to_px(1.5));
    }
    const Limits shown = copy->get_limits();
    // The x limits pass through a day-to-second conversion, so they get a small tolerance; y must
    // match exactly.
    QVERIFY(qAbs(shown.x_from - whole.x_from) < 1e-9);
    QVERIFY(qAbs(shown.x_to - whole.x_to) < 1e-9);
    QCOMPARE(shown.y_from, whole.y_from);
    QCOMPARE(shown.y_to, whole.y_to);
    // The copy's ticks must equal the unzoomed chart's, not the zoomed view's.
    QCOMPARE(copy->major_xtick_day_numbers(), whole_major);
    QCOMPARE(copy->ytick_values(), whole_yticks);

    const QByteArray svg = chart.get_chart_image({45, 30}, 350, true, true);
    QVERIFY(rasterize(svg).save(out_path("chart_zoom_locator.png")));
    // Without arguments the export shows the zoomed view as it is on screen.
    QVERIFY(rasterize(chart.get_chart_image()).save(out_path("chart_zoomed_image.png")));
}

void TestChartImage::big_chart_stays_small() {
    LineChart chart;
    // 48 curves of 8640 readings each (24 h at 10 s) make 414,720 points.
    chart.update_curves(qx::test::heat_cycle(24, 24, chart_time(2024, 5, 2, 6), 8640, 10));
    const QByteArray svg = chart.get_chart_image();
    save(svg, "chart_48_curves.svg");
    // The bound leaves about 3.6 bytes per reading. The failure message shows the actual size.
    QVERIFY2(svg.size() < 1'500'000, qPrintable(QString::number(svg.size())));
    QVERIFY(rasterize(svg).save(out_path("chart_48_curves.png")));
}

// The moc include is needed because the Q_OBJECT test class is defined in this .cpp file.
QTEST_MAIN(TestChartImage)
#include "test_chart_image.moc"

/*
 * Tests the PDF report templates with Qt Test. The cases cover the order of pages a report
 * produces, the escaping, truncation and bidirectional isolation of note and title texts, and the
 * grid, styles and row heights of the chart, zoom and appendix pages. They also cover logo sizing
 * and the loading and size limits of SVG drawings. Helpers in the anonymous namespace reduce a
 * page to a short label, number the notes and encode PNG bytes in memory. Each `_data` slot fills
 * a table whose rows the slot of the same name reads back through QFETCH.
 */
#include <QBuffer>
#include <QtTest>

#include "pdf/templates.h"
#include "test_pdf_fixture.h"

// The pages of a report as data: which pages, in which order, with which texts.

using namespace qx;

namespace {

// Expected output writes a non-breaking space as this HTML entity, so in the truncation rows each
// one counts as six characters.
const QString NB = QStringLiteral("&nbsp;");
// The prefix of the first note is bullet, space, "1", space, em dash and space, so it uses 6 of
// the 580 characters a notes text may hold.
const QString BULLET_1 = QStringLiteral("\u2022 1 \u2014 ");  // 6 characters
// Marker that replaces everything after the cut when the notes run over the limit.
const QString TRUNCATED = QStringLiteral("... <i>(notes truncated)</i>");

// Gives an empty string for any element that is not a Paragraph, so a comparison against a drawing
// fails instead of throwing.
QString text_of(const Element& e) {
    const auto* p = std::get_if<Paragraph>(&e);
    return p ? p->text : QString();
}

// Takes the text after the first `open` up to the next `close`, e.g. between("<b>Main</b> — x",
// "<b>", "</b>") gives "Main".
QString between(const QString& text, const QString& open, const QString& close) {
    const int from = text.indexOf(open) + open.size();
    return text.mid(from, text.indexOf(close, from) - from);
}

// "zoom:NAME", "chart:NAME" or "appendix", from what the page's first cell shows.
QString describe(const Page& page) {
    // The first element of the top-left cell tells the page kinds apart.
    const Cell& first = page.grid.at(0).at(0);
    // A zoom locator page opens with this heading, and its second paragraph quotes the chart name.
    if (text_of(first.at(0)) == "Zoomed-in Chart Locator") {
        return "zoom:" + between(text_of(first.at(1)), "The \"", "\" chart");
    }
    // A chart page opens with the chart drawing, and the name is the bold part of the caption
    // below it.
    if (std::holds_alternative<PdfDrawing>(first.at(0))) {
        return "chart:" + between(text_of(first.at(1)), "<b>", "</b>");
    }
    // Any other page becomes "?", so an unexpected page shows up in the QCOMPARE diff.
    return text_of(first.at(0)) == "Appendix notes" ? "appendix" : "?";
}

// The elements must alternate Page, PageBreak: even indexes are described (std::get throws if one
// is not a Page), and each odd index that is not a break adds a marker.
QStringList sequence(const std::vector<PageElement>& elements) {
    QStringList pages;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i % 2 == 0) {
            pages << describe(std::get<Page>(elements[i]));
        } else if (!std::holds_alternative<PageBreak>(elements[i])) {
            pages << "missing page break";
        }
    }
    // An odd count means the last page has no break after it, e.g. [Page, Break, Page] yields one
    // more "missing page break".
    return elements.size() % 2 ? pages << "missing page break" : pages;
}

// Keys start at "1" and match the numbers that the bullets print.
OrderedMap<QString, QString> notes_of(const QStringList& texts) {
    OrderedMap<QString, QString> notes;
    for (int i = 0; i < texts.size(); ++i) {
        notes.set(QString::number(i + 1), texts[i]);
    }
    return notes;
}

// A solid image of known size, so the logo rows can check scaling against its aspect ratio.
QByteArray png(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

class TestPdfTemplates : public QObject {
    Q_OBJECT

private slots:
    void page_sequence_data();
    void page_sequence();
    void notes_text_data();
    void notes_text();
    void title_value_data();
    void title_value();
    void title_lines_and_styles();
    void chart_page();
    void chart_of_another_controller_data();
    void chart_of_another_controller();
    void zoom_and_appendix_pages();
    void logo_data();
    void logo();
    void svg_sources();
    void svg_sizes_data();
    void svg_sizes();
};

// Columns are the chart names, whether each chart is zoomed, appendix fields as "name=value" and
// the expected page labels.
void TestPdfTemplates::page_sequence_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<bool>>("zoomed");
    QTest::addColumn<QStringList>("appendix");  // "name=value"
    QTest::addColumn<QStringList>("pages");
    QTest::newRow("one chart") << QStringList{"Main"} << QList<bool>{false} << QStringList{}
                               << QStringList{"chart:Main"};
    QTest::newRow("zoomed chart") << QStringList{"Main"} << QList<bool>{true} << QStringList{}
                                  << QStringList{"zoom:Main", "chart:Main"};
    // A zoomed chart's locator page comes right before the chart, and the appendix comes after all
    // charts.
    QTest::newRow("3 charts, 1 zoomed, appendix")
        << QStringList{"A", "B", "C"} << QList<bool>{false, true, false}
        << QStringList{"Inspector=J. Doe"}
        << QStringList{"chart:A", "zoom:B", "chart:B", "chart:C", "appendix"};
    QTest::newRow("appendix field with a name only")
        << QStringList{"A"} << QList<bool>{false} << QStringList{"Inspector="}
        << QStringList{"chart:A", "appendix"};
    QTest::newRow("appendix field with a value only")
        << QStringList{"A"} << QList<bool>{false} << QStringList{"=see attached"}
        << QStringList{"chart:A", "appendix"};
    // A field with a name or a value keeps the appendix page, but one that is empty on both sides
    // adds no page.
    QTest::newRow("appendix field without name and value")
        << QStringList{"A"} << QList<bool>{false} << QStringList{"="} << QStringList{"chart:A"};
    QTest::newRow("zoomed charts each get their locator")
        << QStringList{"A", "B"} << QList<bool>{true, true} << QStringList{}
        << QStringList{"zoom:A", "chart:A", "zoom:B", "chart:B"};
}

void TestPdfTemplates::page_sequence() {
    QFETCH(QStringList, names);
    QFETCH(QList<bool>, zoomed);
    QFETCH(QStringList, appendix);
    QFETCH(QStringList, pages);
    FieldRows rows;
    for (const QString& field : appendix) {
        // Splits at the first '=', e.g. "Inspector=J. Doe" gives ("Inspector", "J. Doe") and "="
        // gives two empty strings, and a value may contain further '='.
        rows.emplace_back(field.section('=', 0, 0), field.section('=', 1));
    }
    const ReportSnapshot s = qx::test::report(names, zoomed, rows);
    // The direct call and the registry entry "Template 1" must give the same sequence.
    QCOMPARE(sequence(template1(s)), pages);
    QCOMPARE(sequence(TEMPLATES.at("Template 1")(s)), pages);
}

void TestPdfTemplates::notes_text_data() {
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<QString>("text");
    // Three non-breaking spaces close every note, the last one included.
    const QString three = NB + NB + NB;
    QTest::newRow("none") << QStringList{} << "Blank.<br /><br />";
    QTest::newRow("two, one after the other")
        << QStringList{"Ramp", "Soak"}
        << BULLET_1 + "Ramp" + three + QString::fromUtf8("\u2022 2 \u2014 Soak") + three;
    // Mark-up the user typed is escaped and is not rendered.
    QTest::newRow("user mark-up prints as typed")
        << QStringList{"<b>hot</b> & \"fast\""}
        << BULLET_1 + "&lt;b&gt;hot&lt;/b&gt; &amp; \"fast\"" + three;
    // 6 + 556 + 18 = 580 characters: kept whole.
    QTest::newRow("exactly 580") << QStringList{QString(556, 'x')}
                                 << BULLET_1 + QString(556, 'x') + three;
    // 581: the cut after 580 falls inside the last SPACE, and moves back before it.
    QTest::newRow("581, cut inside a space")
        << QStringList{QString(557, 'x')} << BULLET_1 + QString(557, 'x') + NB + NB + TRUNCATED;
    // 6 prefix + 574 text = 580, so 26 characters and the closing spaces are dropped.
    QTest::newRow("cut in plain text")
        << QStringList{QString(600, 'x')} << BULLET_1 + QString(574, 'x') + TRUNCATED;
    // The notes count as typed: an "&" is one character, not the five of "&amp;".
    QTest::newRow("escaped characters count once")
        << QStringList{QString(550, 'x') + "&<>&<>"}
        << BULLET_1 + QString(550, 'x') + "&amp;&lt;&gt;&amp;&lt;&gt;" + three;
    // 6 + 572 + "&y" = 580: the cut falls just after "y", and the ampersand is still escaped in
    // full.
    QTest::newRow("cut after an escaped ampersand")
        << QStringList{QString(572, 'x') + "&y"}
        << BULLET_1 + QString(572, 'x') + "&amp;y" + TRUNCATED;
    // 6 + 574 = 580: the cut falls before "&y", so no partial "&amp;" is left behind.
    QTest::newRow("cut before an escaped ampersand")
        << QStringList{QString(574, 'x') + "&y"} << BULLET_1 + QString(574, 'x') + TRUNCATED;
    // Right-to-left text and direction controls are kept to their own note: they reordered
    // the notes after them.
    const QString hebrew = QString::fromUtf8("\u05d7\u05d9\u05de\u05d5\u05dd");
    // The right-to-left note is wrapped in U+2068 and U+2069 isolate marks, and the left-to-right
    // note after it is not.
    QTest::newRow("right-to-left note isolated")
        << QStringList{hebrew, "Soak"}
        << BULLET_1 + QChar(0x2068) + hebrew + QChar(0x2069) + three +
               QString::fromUtf8("\u2022 2 \u2014 Soak") + three;
    // The U+202E override is removed, and the note it appeared in is still isolated.
    QTest::newRow("direction override dropped")
        << QStringList{QString::fromUtf8("Ramp\u202e"), "Soak"}
        << BULLET_1 + QChar(0x2068) + "Ramp" + QChar(0x2069) + three +
               QString::fromUtf8("\u2022 2 \u2014 Soak") + three;
    // The isolate marks are not counted, and a cut note keeps its closing mark.
    QTest::newRow("right-to-left note cut")
        << QStringList{QString(hebrew).repeated(120)}
        << BULLET_1 + QChar(0x2068) + QString(hebrew).repeated(120).left(574) + QChar(0x2069) +
               TRUNCATED;
    // The character takes two UTF-16 units in a QString but counts once, so 574 of them fit after
    // the prefix.
    QTest::newRow("a character outside the BMP counts once")
        << QStringList{QString::fromUtf8("\U0001F525").repeated(600)}
        << BULLET_1 + QString::fromUtf8("\U0001F525").repeated(574) + TRUNCATED;
}

void TestPdfTemplates::notes_text() {
    QFETCH(QStringList, notes);
    QFETCH(QString, text);
    QCOMPARE(_notes_text(notes_of(notes)), text);
}

void TestPdfTemplates::title_value_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    // An empty value prints as "-".
    QTest::newRow("empty") << ""
                           << "-";
    // Each space starts a new line, one word per line.
    QTest::newRow("short words") << "L-220 / DWG 7731"
                                 << "L-220\n/\nDWG\n7731";
    QTest::newRow("a word of 18 stays") << "ABCDEFGHIJKLMNOPQR x"
                                        << "ABCDEFGHIJKLMNOPQR\nx";
    // A word over 18 characters cuts the whole value once at 18, and the rest ("S tail") stays on
    // one line without further splitting.
    QTest::newRow("a word of 19 cuts the whole value") << "ABCDEFGHIJKLMNOPQRS tail"
                                                       << "ABCDEFGHIJKLMNOPQR\nS tail";
    // Splitting keeps empty words, so a double space gives an empty line.
    QTest::newRow("two spaces make an empty word") << "a  b"
                                                   << "a\n\nb";
    QTest::newRow("escaped") << "A<B & C"
                             << "A&lt;B\n&amp;\nC";
    // The cut counts raw characters before escaping: 19 '&' become 18 escaped, a newline and one
    // more.
    QTest::newRow("escaped after cutting")
        << QString(19, '&') << QString("&amp;").repeated(18) + "\n&amp;";
}

void TestPdfTemplates::title_value() {
    QFETCH(QString, value);
    QFETCH(QString, text);
    QCOMPARE(_title_value_text(value), text);
}

// _dict_to_lines gives two paragraphs per field, the name in _line1 style and the value in _line2
// style. An empty value becomes "-", and names are escaped.
void TestPdfTemplates::title_lines_and_styles() {
    TextFields fields;
    fields.set("Serial No.", "QX-1");
    fields.set("Customer <main>", "");
    const std::vector<Paragraph> lines = _dict_to_lines(fields);
    QCOMPARE(int(lines.size()), 4);
    QCOMPARE(lines[0].style.name, QString("_line1"));
    QCOMPARE(lines[0].text, QString("Serial No."));
    QCOMPARE(lines[1].style.name, QString("_line2"));
    QCOMPARE(lines[1].text, QString("QX-1"));
    QCOMPARE(lines[2].text, QString("Customer &lt;main&gt;"));
    QCOMPARE(lines[3].text, QString("-"));

    const Paragraph heading = _line1("x"), body = _line2("x"), appendix = _line_appendix("x"),
                    footer = FOOTER(QString("QX<1>"));
    // Headings are bold on light grey, while body lines have no background.
    QVERIFY(heading.style.bold && heading.style.background == QColor("#d3d3d3"));
    QCOMPARE(heading.style.align, TextAlign::Centre);
    QCOMPARE(heading.style.size, 8.0);
    QVERIFY(!body.style.bold && !body.style.background);
    QCOMPARE(body.style.space_after, 2.0);
    QCOMPARE(appendix.style.align, TextAlign::Left);
    QCOMPARE(appendix.style.space_after, 5.0);
    QCOMPARE(footer.style.size, 6.0);
    // The footer starts with five non-breaking spaces and escapes the serial it is given.
    QCOMPARE(footer.text, NB.repeated(5) +
                              "Serial QX&lt;1&gt;. Powered by Quellix Controls. Visit our website: "
                              "<a href=\"https://www.quellix-controls.example\">"
                              "www.quellix-controls.example</a>");
}

// A chart page is 3 by 2: the chart with its caption beside the title column, then the notes row,
// then the footer row.
void TestPdfTemplates::chart_page() {
    ReportSnapshot s = qx::test::report({"Weld <W1> & W2"}, {false});
    s.charts.get("Weld <W1> & W2")->notes = notes_of({});
    const Page page = make_page(s, NamedChart{"Weld <W1> & W2", *s.charts.get("Weld <W1> & W2")});
    QCOMPARE(page.rows(), 3);
    QCOMPARE(page.cols(), 2);
    const auto& chart = std::get<PdfDrawing>(page.grid[0][0].at(0));
    // Compared as rounded hundredths to avoid exact float equality: the chart is 564.69 by 376.46.
    QCOMPARE(qRound(chart.width * 100), 56469);
    QCOMPARE(qRound(chart.height * 100), 37646);
    // The chart name is escaped inside the bold part, and the grid-size text follows the em dash.
    QCOMPARE(text_of(page.grid[0][0].at(1)),
             QString::fromUtf8("<b>Weld &lt;W1&gt; &amp; W2</b> \u2014 Grid size:  Interval "
                               "\u2248 30 minutes  |  Temperature  50 \u00b0F"));
    // Logo, then two lines per title field: "Serial No.", "Temperature Unit" and seven.
    const Cell& title = page.grid[0][1];
    // Index 0 is the logo, after which names sit at odd indexes and values at even ones, so
    // title[4] is the value of the second field.
    QCOMPARE(int(title.size()), 1 + 2 * 9);
    QVERIFY(std::holds_alternative<PdfDrawing>(title[0]));
    QCOMPARE(text_of(title[1]), QString("Serial No."));
    QCOMPARE(text_of(title[4]), QString("Fahrenheit"));
    QVERIFY(page.grid[1][1].empty());
    QCOMPARE(text_of(page.grid[1][0].at(0)), QString("Chart notes"));
    QCOMPARE(text_of(page.grid[1][0].at(1)), QString("Blank.<br /><br />"));
    QCOMPARE(text_of(page.grid[2][0].at(0)), FOOTER(QString("QX-20417")).text);
    QVERIFY(page.grid[2][1].empty());
    // Only the notes row has a fixed height of 66.24, and the other rows take their content's
    // height.
    QCOMPARE(page.row_heights,
             (std::vector<std::optional<double>>{std::nullopt, 66.24, std::nullopt}));
    QCOMPARE(int(page.style.size()), 3);
    QCOMPARE(page.style[0].kind, StyleRule::Grid);
    QCOMPARE(page.style[0].width, 0.25);
    // With single-digit indexes, 11 means col1 = 1 and row1 = 1.
    QCOMPARE(page.style[0].range.col1 * 10 + page.style[0].range.row1, 11);
    QCOMPARE(page.style[2].kind, StyleRule::Span);
    // 101 reads as col0 = 1, row0 = 0, row1 = 1: the title column spans the chart row and the
    // notes row.
    QCOMPARE(
        page.style[2].range.col0 * 100 + page.style[2].range.row0 * 10 + page.style[2].range.row1,
        101);
    // Only the cell at QPoint(1, 0) is marked to flow.
    QVERIFY(page.flow && page.flow->cells == std::vector<QPoint>{QPoint(1, 0)});
}

void TestPdfTemplates::chart_of_another_controller_data() {
    QTest::addColumn<QString>("controller_id");
    QTest::addColumn<QString>("serial");  // "none": the chart has no serial
    QTest::addColumn<QString>("added");
    // Same address and serial as the report's controller: the caption gets nothing added.
    QTest::newRow("the report's controller") << "10.0.0.21"
                                             << "QX-20417"
                                             << "";
    QTest::newRow("another controller")
        << "10.0.0.6"
        << "QX-7" << QString::fromUtf8(" \u2014 controller 10.0.0.6, serial QX-7");
    // A different serial is enough to name the controller, and the serial is escaped.
    QTest::newRow("same address, another serial")
        << "10.0.0.21"
        << "QX-<9>" << QString::fromUtf8(" \u2014 controller 10.0.0.21, serial QX-&lt;9&gt;");
    // "none" becomes a missing serial, which prints as "-".
    QTest::newRow("inside the combined file, no serial")
        << "(10.0.0.21)"
        << "none" << QString::fromUtf8(" \u2014 controller (10.0.0.21), serial -");
}

// Footer and title column name the report's controller; the chart page of another one
// names the chart's own in its caption.
void TestPdfTemplates::chart_of_another_controller() {
    QFETCH(QString, controller_id);
    QFETCH(QString, serial);
    QFETCH(QString, added);
    ReportSnapshot s = qx::test::report({"Other"}, {false});
    ChartEntry& entry = *s.charts.get("Other");
    entry.controller_id = controller_id;
    entry.serial = serial == "none" ? std::nullopt : std::optional<QString>(serial);
    const Page page = make_page(s, NamedChart{"Other", entry});
    // Only the caption names the chart's controller. The footer and the title column's serial
    // value (at index 2, after the logo and its name) keep the report's "QX-20417".
    QCOMPARE(text_of(page.grid[0][0].at(1)),
             "<b>Other</b> \u2014 " + entry.label_grid_size_txt + added);
    QCOMPARE(text_of(page.grid[2][0].at(0)), FOOTER(QString("QX-20417")).text);
    QCOMPARE(text_of(page.grid[0][1].at(2)), QString("QX-20417"));
}

void TestPdfTemplates::zoom_and_appendix_pages() {
    const ReportSnapshot s = qx::test::report({"Soak & hold"}, {true},
                                              {{"Inspector", "J. Doe"}, {"Empty", ""}, {"", "x"}});
    const Page zoom = make_zoom_page(s, NamedChart{"Soak & hold", *s.charts.get("Soak & hold")});
    QCOMPARE(zoom.rows(), 2);
    QCOMPARE(text_of(zoom.grid[0][0].at(1)),
             QString("The \"Soak &amp; hold\" chart on the following page is magnification of "
                     "the highlighted area in the chart below."));
    // The zoom page draws the chart at the same width as the chart page does.
    QCOMPARE(qRound(std::get<PdfDrawing>(zoom.grid[0][0].at(2)).width * 100), 56469);
    QCOMPARE(zoom.style[0].range.row1, 0);

    const Page appendix = make_appendix(s);
    QCOMPARE(appendix.rows(), 3);
    QCOMPARE(appendix.cols(), 1);
    const Cell& lines = appendix.grid[1][0];
    QCOMPARE(int(lines.size()), 2);
    QCOMPARE(text_of(lines[0]), "<b>Inspector</b>" + NB + NB + "J. Doe");
    QCOMPARE(text_of(lines[1]), "<b></b>" + NB + NB + "x");
    // The appendix rows are fixed at 14.4, 540 and 1 points.
    QCOMPARE(appendix.row_heights, (std::vector<std::optional<double>>{14.4, 540.0, 1.0}));
    QCOMPARE(appendix.style[0].kind, StyleRule::Box);
    QCOMPARE(appendix.style[0].range.row1, 1);

    // Right-to-left text or a direction control in the user's text stays within it: it
    // reversed our own sentence around it.
    const QString rlo = QString::fromUtf8("W\u202e104");
    // Expected form: the override removed and the text wrapped in isolate marks.
    const QString isolated = QChar(0x2068) + QString("W104") + QChar(0x2069);
    // The same string is used as chart name, field name and field value, so each place is checked
    // for isolation.
    const ReportSnapshot r = qx::test::report({rlo}, {true}, {{rlo, rlo}});
    QVERIFY(text_of(make_zoom_page(r, NamedChart{rlo, *r.charts.get(rlo)}).grid[0][0].at(1))
                .startsWith("The \"" + isolated + "\" chart on"));
    QCOMPARE(text_of(make_appendix(r).grid[1][0].at(0)),
             "<b>" + isolated + "</b>" + NB + NB + isolated);
    // The footer isolates the serial as well.
    QVERIFY(FOOTER(rlo).text.contains("Serial " + isolated + ". Powered"));
}

void TestPdfTemplates::logo_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("raster");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    // Empty bytes mean no user logo: the default drawing is scaled by 0.13, so 650 wide (see
    // svg_sources) gives 84.5.
    QTest::newRow("default logo at 0.13") << QByteArray() << false << 84.5 << 28.08;
    // A 600 by 200 PNG is fitted to 85 wide, so it becomes 85/3 high.
    QTest::newRow("PNG 85 points wide") << png(600, 200) << true << 85.0 << 85.0 / 3;
    QTest::newRow("square PNG") << png(300, 300) << true << 85.0 << 85.0;
    // Taller than wide: no higher than it would be wide, so that the title fields keep
    // their room beside the chart.
    QTest::newRow("tall PNG") << png(100, 400) << true << 21.25 << 85.0;
}

void TestPdfTemplates::logo() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, raster);
    QFETCH(double, width);
    QFETCH(double, height);
    // 85 bounds the larger side of a raster logo in these rows, and 0.13 scales the default
    // drawing.
    const Element logo = get_user_logo_or_default(
        bytes.isEmpty() ? std::nullopt : std::optional<QByteArray>(bytes), 85, 0.13);
    QCOMPARE(std::holds_alternative<PdfImage>(logo), raster);
    const double w = raster ? std::get<PdfImage>(logo).width : std::get<PdfDrawing>(logo).width;
    const double h = raster ? std::get<PdfImage>(logo).height : std::get<PdfDrawing>(logo).height;
    // Compares within 1e-9 and prints the actual size on failure.
    QVERIFY2(qAbs(w - width) < 1e-9 && qAbs(h - height) < 1e-9,
             qPrintable(QStringLiteral("%1 x %2").arg(w).arg(h)));
}

void TestPdfTemplates::svg_sources() {
    // Width "2in" is 144 points and height "72" is 72; at scale 0.5 they give 72 and 36.
    const QByteArray svg =
        "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2in\" "
        "height=\"72\" viewBox=\"0 0 10 5\"><rect width=\"10\" height=\"5\"/></svg>";
    QCOMPARE(_get_pdf_svg_from_bytes(svg, 0.5).width, 72.0);
    // A QString may carry the SVG text itself, as here, or a file path, as in the next two calls.
    QCOMPARE(_get_pdf_svg_from_bytes(QString::fromUtf8(svg), 0.5).height, 36.0);
    QCOMPARE(_get_pdf_svg_from_bytes(default_logo_path(), 1.0).width, 650.0);
    // Well-formed XML whose root is not an svg element is refused with PdfError.
    QVERIFY_EXCEPTION_THROWN(_get_pdf_svg_from_bytes(QByteArray("<?xml version=\"1.0\"?><p/>"), 1),
                             PdfError);
    // A path that does not exist throws PdfError.
    QVERIFY_EXCEPTION_THROWN(_get_pdf_svg_from_bytes(QString("no/such.svg"), 1), PdfError);
    // Bytes that no image reader accepts throw PdfError.
    QVERIFY_EXCEPTION_THROWN(_get_pdf_image_from_bytes(QByteArray("not an image"), 85), PdfError);
}

// A drawing of a size no page takes, or of no finite size, is refused rather than drawn
// with coordinates a PDF cannot hold.
void TestPdfTemplates::svg_sizes_data() {
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("view_box");
    // The expected drawn size at scale 0.5, e.g. 600 gives 300.
    QTest::addColumn<double>("drawn");  // 0: refused
    QTest::newRow("600 wide") << "600"
                              << "0 0 10 10" << 300.0;
    // 20000 × 0.5 = 10000 is still drawn and 20000 is refused, so the limit lies between them.
    QTest::newRow("10,000 points once scaled") << "20000"
                                               << "0 0 10 10" << 10000.0;
    QTest::newRow("20,000 points once scaled") << "40000"
                                               << "0 0 10 10" << 0.0;
    QTest::newRow("1e20 wide") << "1e20"
                               << "0 0 10 10" << 0.0;
    // 1e400 does not fit a double and overflows to infinity.
    QTest::newRow("1e400 wide") << "1e400"
                                << "0 0 10 10" << 0.0;
    // The view box is checked too: a huge box or one far from the origin is refused even at a
    // normal width.
    QTest::newRow("a view box 1e20 wide") << "600"
                                          << "0 0 1e20 10" << 0.0;
    QTest::newRow("a view box far from the origin") << "600"
                                                    << "-1e20 0 10 10" << 0.0;
}

void TestPdfTemplates::svg_sizes() {
    QFETCH(QString, width);
    QFETCH(QString, view_box);
    QFETCH(double, drawn);
    const QString size =
        width.isEmpty() ? QString() : QString(" width=\"%1\" height=\"%1\"").arg(width);
    const QByteArray svg = QString(
                               "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"%1 "
                               "viewBox=\"%2\"><rect width=\"5\" height=\"5\"/></svg>")
                               .arg(size, view_box)
                               .toUtf8();
    // A drawn result must match the expected size on both sides, and a refusal is only accepted
    // for rows expecting 0 and must carry this exact message.
    try {
        const PdfDrawing drawing = _get_pdf_svg_from_bytes(svg, 0.5);
        QCOMPARE(drawing.width, drawn);
        QCOMPARE(drawing.height, drawn);
    } catch (const PdfError& e) {
        QVERIFY2(drawn == 0, e.what());
        QCOMPARE(QString(e.what()), QString("The chart image is not a readable SVG drawing."));
    }
}

// QTEST_MAIN supplies main(). The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestPdfTemplates)
#include "test_pdf_templates.moc"

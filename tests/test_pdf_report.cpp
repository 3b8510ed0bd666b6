/*
 * Tests the PDF report writer end to end. Each test builds a report snapshot with the shared
 * fixture and writes it with PDFReport or the qx-render-report tool. The output is then read back
 * with pdfinfo, pdftotext, pdffonts, pdfimages, pdftoppm and qpdf, called through the fixture's
 * run helper. Layout tests instead lay the template out in memory, using a Typesetter on a 72 dpi
 * QPdfWriter, and check grids, row heights, column widths and scale directly. Every file goes into
 * one temporary folder owned by the test object; initTestCase checks that folder and the tools
 * before any test runs.
 */
#include <QBuffer>
#include <QImage>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "demo_data.h"
#include "pdf/pdf_report.h"
#include "pdf/report_verify.h"
#include "pdf/templates.h"
#include "pdf/typesetter.h"
#include "report/ht_check_record.h"
#include "support/crafted_files.h"
#include "support/test_env.h"
#include "test_pdf_fixture.h"

using namespace qx;
using qx::test::pdf_of_pages;
using qx::test::run;

namespace {

// Gives n copies of text, so a run of equal page sizes from pdfinfo can be compared in one
// QCOMPARE; n of zero or less gives an empty list.
QStringList times(int n, const QString& text) {
    QStringList out;
    for (int i = 0; i < n; ++i) {
        out << text;
    }
    return out;
}

// -layout keeps text in its columns, and "-" sends the text to standard output, which run returns.
// A first page of 0 means the whole document. When first is given, last must be given too, because
// both -f and -l are passed.
QString pdftotext(const QString& pdf, int first = 0, int last = 0) {
    QStringList args{"-layout"};
    if (first > 0) {
        args << "-f" << QString::number(first) << "-l" << QString::number(last);
    }
    return run("pdftotext", args << pdf << "-");
}

// Whether the words of "Page N of M" on a page overlap any other word there.
bool page_number_overlaps(const QString& pdf, int page, const QString& number) {
    // With -bbox, pdftotext prints XHTML with one word element per word, carrying its box in
    // points.
    const QString xml = run(
        "pdftotext", {"-f", QString::number(page), "-l", QString::number(page), "-bbox", pdf, "-"});
    // Captures xMin, yMin, xMax, yMax and the word's text. It is static so it is compiled once for
    // all calls.
    static const QRegularExpression word(
        R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re");
    std::vector<std::pair<QRectF, QString>> words;
    for (auto it = word.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        words.push_back({QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                         m.captured(5)});
    }
    // number must have exactly four space-separated words, as the caller's "Page %1 of %2" does,
    // because the window below compares parts[0] to parts[3].
    const QStringList parts = number.split(' ');
    // Slides a window of four consecutive words across the page and keeps their united box. Only
    // the first window that spells the number is judged.
    for (std::size_t i = 0; i + 4 <= words.size(); ++i) {
        bool here = true;
        QRectF box;
        for (int k = 0; k < 4; ++k) {
            here = here && words[i + k].second == parts[k];
            box |= words[i + k].first;
        }
        if (!here) {
            continue;
        }
        // Any word outside the window that meets the box counts as an overlap. The box is shrunk
        // by 0.1 point on each side, so words that merely touch its edge do not count.
        for (std::size_t j = 0; j < words.size(); ++j) {
            if ((j < i || j >= i + 4) &&
                box.adjusted(0.1, 0.1, -0.1, -0.1).intersects(words[j].first)) {
                return true;
            }
        }
        return false;
    }
    return true;  // not found whole: its words run into others
}

// "Pages:" and every "Page N size:" line of pdfinfo.
struct PdfInfo {
    // Document page count, 0 when pdfinfo printed no "Pages:" line.
    int pages = 0;
    // One "W x H" string per page, in page order, exactly as pdfinfo rounds it.
    QStringList sizes;
};

PdfInfo pdfinfo(const QString& pdf) {
    PdfInfo info;
    // Giving -f and -l makes pdfinfo print a "Page N size" line for each of the first 1000 pages,
    // instead of one document size.
    const QString out = run("pdfinfo", {"-f", "1", "-l", "1000", pdf});
    info.pages = QRegularExpression("Pages:\\s+(\\d+)").match(out).captured(1).toInt();
    // Keeps pdfinfo's own text, e.g. "841.89 x 595.28" for A4 landscape, so the tests compare
    // strings rather than rounded numbers.
    auto it = QRegularExpression("Page\\s+\\d+ size:\\s+([0-9.]+ x [0-9.]+) pts").globalMatch(out);
    while (it.hasNext()) {
        info.sizes << it.next().captured(1);
    }
    return info;
}

// Data lines of a pdffonts or pdfimages table (below its two header lines).
QStringList table_rows(const QString& out) {
    // SkipEmptyParts drops the trailing blank line. mid(2) then skips the column titles and the
    // dashed rule, and gives an empty list when the tool listed nothing.
    QStringList rows = out.split('\n', Qt::SkipEmptyParts);
    return rows.mid(2);
}

// Gives an empty array when the file cannot be opened, so byte comparisons fail visibly rather
// than throwing.
QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed open is recorded as a test failure and returns from this helper only; the calling test
// keeps running.
void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Renders one page for a person to look at, into the test output folder.
void keep_png(const QString& pdf, int page, const QString& name) {
    // -singlefile makes pdftoppm write base + ".png" with no page suffix, which the QImage check
    // below relies on.
    const QString base = qx::test::output_dir() + "/" + name;
    run("pdftoppm", {"-png", "-r", "110", "-singlefile", "-f", QString::number(page), "-l",
                     QString::number(page), pdf, base});
    QVERIFY2(!QImage(base + ".png").isNull(), qPrintable(base));
}

// The record of a check that failed, as a chart added with the check on carries it.
HtRecord failed_check() {
    // Four rows of six cells, matching the six columns, with one row failing and the verdict FAIL.
    // Curves are given as "label (channel, role)". The record page test expects them printed as
    // "label – role", or as "label (channel) – role" when the label differs from the channel.
    HtRecord r;
    r.procedure.set("Thickness", "1.50 in");
    r.procedure.set("Hold band", "1100 \u2013 1200 \u00b0F");
    r.columns = QStringList{"Criterion", "Measured", "Limit", "Result", "Worst curve", "At"};
    r.rows = {{"Heating rate above 800 \u00b0F", "196.2 \u00b0F/h", "\u2264 266.7 \u00b0F/h",
               "pass", "Ch 4", "2024-05-02 10:10"},
              {"Spread between curves during the hold", "5 \u00b0F", "\u2264 150 \u00b0F", "pass",
               "Ch 3 \u2013 Ch 6", "2024-05-02 12:25"},
              {"Time in 1100 \u00b0F \u2013 1200 \u00b0F", "0 min", "\u2265 1 h 30 min", "FAIL",
               "all control curves", "2024-05-02 12:25"},
              {"Readings outside 0 \u2013 2,500 \u00b0F", "0", "none", "pass", "", ""}};
    r.verdict = "FAIL";
    r.curves = QStringList{"Ch 1 (Ch 1, master)", "Ch 3 (Ch 3, slave)", "Zone B (Ch 4, slave)",
                           "TC 1 (TC 1, thermocouple)"};
    return r;
}

// A one-row cursor table. It gives the checked chart its own "Measurements" page in the
// page-numbering test.
CursorRecord measured() {
    CursorRecord r;
    r.table.span = "A 2024-05-02 09:00 \u00b7 B 2024-05-02 11:00 \u00b7 \u0394t 2:00:00";
    r.table.columns = QStringList{"Curve", "At A", "At B", "Rate"};
    r.table.rows = {{"Ch 1", "700 \u00b0F", "1100 \u00b0F", "200 \u00b0F/h"}};
    return r;
}

// The report's pages as the first template lays them out on A4, measured at 72 dpi.
std::vector<LaidOutPage> laid_out(const ReportSnapshot& s) {
    // The writer serves only as the paint device that fonts are measured on. Nothing is drawn, and
    // the buffer is discarded.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dpi one device unit is one point, so widths and heights compare directly with point
    // values such as CELL_PAD_X and 66.24.
    writer.setResolution(72);
    Typesetter ts(&writer);
    // template1 turns the snapshot into pages. lay_out measures them, splits them into
    // continuation pages and scales them to the area inside the margins of landscape A4.
    return lay_out(template1(s), SheetGeometry{A4_LANDSCAPE, PAGE_MARGIN}.area(), ts);
}

}  // namespace

// Every test writes into one temporary folder. The XXXXXX in its name is replaced with a unique
// suffix, and path() joins a file name onto the folder.
class TestPdfReport : public QObject {
    Q_OBJECT

    QTemporaryDir dir_{QDir::tempPath() + "/qxpdf-XXXXXX"};
    QString path(const QString& name) const { return dir_.filePath(name); }

private slots:
    void initTestCase();
    void report_checked_from_outside();
    void png_logo_is_the_only_raster_image();
    void long_title_column_and_appendix_continue();
    void zoom_locator_stays_directly_before_its_chart();
    void many_title_fields_fill_page_after_page();
    void tall_notes_grow_their_row_and_a_huge_caption_shrinks_the_page();
    // QtTest runs unreadable_appended_file_is_named once per row added here, matching the two by
    // the _data suffix.
    void unreadable_appended_file_is_named_data();
    void unreadable_appended_file_is_named();
    void existing_file_is_replaced_and_kept_on_failure();
    void no_content();
    void command_line_tool();
    void every_laid_out_page_is_numbered();
    void record_page_reads_as_a_record();
    void charts_of_the_same_readings_carry_them_once();
    void appended_streams_are_copied_as_packed();
};

void TestPdfReport::initTestCase() {
    QVERIFY(dir_.isValid());
    // Setting QX_KEEP_TEST_FILES to anything non-empty keeps the folder and its PDFs after the
    // run, for inspection.
    dir_.setAutoRemove(qEnvironmentVariableIsEmpty("QX_KEEP_TEST_FILES"));
    // Every tool the tests call must be on PATH; a missing one fails the whole run here, before
    // any test starts.
    for (const char* tool : {"pdfinfo", "pdftotext", "pdffonts", "pdfimages", "pdftoppm", "qpdf"}) {
        QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing (poppler-utils, qpdf)").arg(tool)));
    }
}

// Three charts, the second zoomed, an appendix, a certificate of two portrait pages and an
// attachment of three landscape letter pages.
void TestPdfReport::report_checked_from_outside() {
    // Three charts with only the second zoomed. The appendix has a row with an empty value, which
    // must be left out of the appendix page.
    ReportSnapshot s =
        qx::test::report({"Main chart", "Soak <detail> & hold", "Cooling"}, {false, true, false},
                         {{"Inspector", "J. Doe, level II"}, {"Empty", ""}});
    // get returns a pointer into the snapshot. Note keys "2" and "3" follow the "1" that the
    // fixture sets.
    s.charts.get("Main chart")->notes.set("2", "Soak 2 h at 1150 \u00b0F");
    // Welders' and customers' own scripts print, not as blanks.
    s.charts.get("Main chart")->notes.set("3", QString::fromUtf8("焊缝 溶接 용접 Шов"));
    // The certificate has two portrait A4 pages; the attachment below has three landscape letter
    // pages of 792 × 612 points.
    s.cert_bytes = std::vector<QByteArray>{pdf_of_pages("CERT-A", 2)};
    s.attach_bytes = std::vector<QByteArray>{pdf_of_pages("ATTACH-B", 3, {792, 612})};
    // A copy, so the test can show that saving leaves the caller's set of charts as it was.
    const ReportSnapshot before = s;
    PDFReport report(s, "Template 1");
    const QString pdf = path("report.pdf");
    report.save_file(pdf);
    QCOMPARE(s.charts.keys(), before.charts.keys());

    const PdfInfo info = pdfinfo(pdf);
    // 10 pages: three chart pages, one zoom-locator page, the appendix, two certificate pages and
    // three attachment pages. Only the report's own five are landscape A4.
    QCOMPARE(info.pages, 10);
    QCOMPARE(info.sizes.mid(0, 5), times(5, "841.89 x 595.28"));
    QCOMPARE(info.sizes.mid(5, 2), times(2, "595 x 842"));
    QCOMPARE(info.sizes.mid(7), times(3, "792 x 612"));
    // Without -f and -l, pdfinfo prints the document metadata. The Title is expected to be the
    // output file name.
    const QString meta = run("pdfinfo", {pdf});
    QVERIFY(meta.contains(QRegularExpression("Title:\\s+report.pdf\n")));
    QVERIFY(meta.contains(QRegularExpression("Author:\\s+Quellix Report Tool\n")));
    QVERIFY(meta.contains("Quellix Report Tool ZT648_Std_V1.5.2"));
    QVERIFY(meta.contains(QRegularExpression("CreationDate:\\s+\\S")));

    // Chart page, zoom-locator page then its chart page, chart page, appendix.
    const QString p1 = pdftotext(pdf, 1, 1);
    // Chart title, grid label, notes in Latin and in CJK and Cyrillic scripts, the title fields
    // from the fixture and the footer must all be on page 1. The non-Latin note passes only when
    // the embedded fonts carry those glyphs.
    for (const char* text : {"Main chart",
                             "Grid size:",
                             "30 minutes",
                             "Chart notes",
                             "Ramp start",
                             "Soak 2 h at 1150",
                             "焊缝 溶接 용접 Шов",
                             "Serial No.",
                             "QX-20417",
                             "Temperature Unit",
                             "Fahrenheit",
                             "Chart No.",
                             "HT-0042",
                             "Weld No.",
                             "P91 (SA-335)",
                             "Customer",
                             "Northfield Power",
                             "Order No.",
                             "PO 55-1203",
                             "12\" SCH 80",
                             "Serial QX-20417. Powered by Quellix Controls.",
                             "www.quellix-controls.example"}) {
        // The literals hold UTF-8 bytes, so they are decoded with fromUtf8 before searching.
        QVERIFY2(p1.contains(QString::fromUtf8(text)), text);
    }
    const QString p2 = pdftotext(pdf, 2, 2);
    QVERIFY(p2.contains("Zoomed-in Chart Locator"));
    // The chart name contains <, > and &, and must print literally on both its locator page and
    // its chart page.
    QVERIFY(p2.contains("Soak <detail> & hold"));
    QVERIFY(pdftotext(pdf, 3, 3).contains("Soak <detail> & hold"));
    QVERIFY(pdftotext(pdf, 4, 4).contains("Cooling"));
    const QString p5 = pdftotext(pdf, 5, 5);
    QVERIFY(p5.contains("Appendix notes"));
    QVERIFY(p5.contains("Inspector") && p5.contains("J. Doe, level II"));
    // The appendix row whose value is empty is dropped, name and all.
    QVERIFY(!p5.contains("Empty"));
    QVERIFY(p5.contains("Serial QX-20417"));
    // Pages 6–7 come from the certificate and 8–10 from the attachment, each keeping its own page
    // labels. For example, page 8 must read "ATTACH-B page 1".
    for (int page = 6; page <= 10; ++page) {
        const QString expected = page <= 7 ? QStringLiteral("CERT-A page %1").arg(page - 5)
                                           : QStringLiteral("ATTACH-B page %1").arg(page - 7);
        QVERIFY2(pdftotext(pdf, page, page).contains(expected), qPrintable(expected));
    }

    // The footer's link works.
    QVERIFY(run("qpdf", {"--qdf", "--object-streams=disable", pdf, "-"})
                .contains("/URI (https://www.quellix-controls.example)"));
    // -l 5 limits the listing to the report's own pages. The regex requires the emb, sub and uni
    // columns all to be "yes", followed by the object and generation numbers.
    const QStringList fonts = table_rows(run("pdffonts", {"-l", "5", pdf}));
    QVERIFY(!fonts.isEmpty());
    for (const QString& font : fonts) {
        QVERIFY2(font.contains(QRegularExpression("\\s+yes\\s+yes\\s+yes\\s+\\d+\\s+\\d+$")),
                 qPrintable("not an embedded subset: " + font));
    }
    QVERIFY(fonts.filter("NimbusMonoPS-Regular").size() >= 1);
    QVERIFY(fonts.filter("NimbusMonoPS-Bold").size() >= 1);
    // The report's pages hold no raster images: charts are drawn as vectors.
    QCOMPARE(table_rows(run("pdfimages", {"-list", "-l", "5", pdf})), QStringList());
    QVERIFY(run("qpdf", {"--check", pdf}).contains("No syntax or stream encoding errors"));

    keep_png(pdf, 1, "pdf_chart_page");
    keep_png(pdf, 2, "pdf_zoom_locator_page");
    keep_png(pdf, 5, "pdf_appendix_page");
}

void TestPdfReport::png_logo_is_the_only_raster_image() {
    // A 600 × 200 logo with transparent background, so it needs a soft mask, and a 3:1 aspect
    // ratio.
    QImage logo(600, 200, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    {
        QPainter p(&logo);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor("#b22222"));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(10, 10, 180, 180));
        p.setPen(QColor("#303030"));
        p.setFont(QFont("Nimbus Sans", 60, QFont::Bold));
        p.drawText(QRectF(200, 0, 400, 200), Qt::AlignCenter, "ACME");
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(logo.save(&buffer, "PNG"));

    // The first chart is zoomed, giving a locator page, its chart page and the second chart page:
    // three pages.
    ReportSnapshot s = qx::test::report({"One", "Two"}, {true, false});
    s.logo_bytes = std::optional<QByteArray>(png);
    const QString pdf = path("logo.pdf");
    PDFReport(s, "Template 1").save_file(pdf);
    QCOMPARE(pdfinfo(pdf).pages, 3);
    // One image kept whole (no JPEG), with its transparency as a soft mask, at 300 dots per
    // inch of its 85 points, drawn on every page from one object.
    const QStringList images = table_rows(run("pdfimages", {"-list", pdf}));
    // Six rows, one image and one smask for each of the three pages.
    QCOMPARE(images.size(), 6);
    // 85 points at 300 dpi is 85 × 300 / 72 ≈ 354.2, expected as 355 pixels wide. The height is a
    // third of that and may come out as 118 or 119. "no" in the interp column is followed by the
    // captured object number.
    const QRegularExpression image(
        "^\\s*\\d\\s+\\d+\\s+image\\s+355\\s+11[89]\\s+rgb\\s+3\\s+8\\s+image\\s+no\\s+(\\d+)");
    QCOMPARE(images.filter(image).size(), 3);
    QCOMPARE(images.filter(QRegularExpression("\\s+smask\\s+355\\s")).size(), 3);
    // Rows 0 and 4 are the images listed on pages 1 and 3. An equal object number shows that all
    // pages draw the same image object.
    QCOMPARE(image.match(images[0]).captured(1), image.match(images[4]).captured(1));
    keep_png(pdf, 1, "pdf_png_logo_page");
}

// 40 title fields with values of up to 2,000 characters, and an appendix longer than its
// page: nothing is cut off, the rest continues on continuation pages.
void TestPdfReport::long_title_column_and_appendix_continue() {
    ReportSnapshot s = qx::test::report({"Long"}, {false});
    QStringList ends;
    for (int i = 1; i <= 40; ++i) {
        QString value;
        // Every fourth field (ten in all) grows to about 2,000 characters; the rest stop at about
        // 40. Each value ends with a unique ENDn marker.
        for (int w = 0; value.size() < (i % 4 == 0 ? 2000 : 40); ++w) {
            value += QStringLiteral("word%1 ").arg(w);
        }
        const QString end = QStringLiteral("END%1").arg(i);
        value += end;
        ends << end;
        s.title_fields.set(QStringLiteral("Field %1").arg(i), value);
    }
    for (int i = 1; i <= 60; ++i) {
        s.appendix_fields.set(QStringLiteral("Remark %1").arg(i),
                              QStringLiteral("Checked and accepted. ").repeated(i % 7 * 6 + 1) +
                                  QStringLiteral("TAIL%1").arg(i));
    }
    const QString pdf = path("long.pdf");
    PDFReport(s, "Template 1").save_file(pdf);
    const int pages = pdfinfo(pdf).pages;
    QVERIFY2(pages >= 4, qPrintable(QString::number(pages)));
    // Removing every space lets markers match even when layout spacing or line wrapping splits
    // them, and turns "Field 1" into "Field1".
    const QString text = pdftotext(pdf).simplified().remove(' ');
    for (const QString& end : ends) {
        QVERIFY2(text.contains(end), qPrintable(end));
    }
    for (int i = 1; i <= 40; ++i) {
        QVERIFY(text.contains(QStringLiteral("Field%1").arg(i)));
    }
    // Each of the ten long values prints each of its lines once: a line at a cut is
    // neither lost nor repeated.
    QCOMPARE(pdftotext(pdf).count("word224"), 10);
    for (int i = 1; i <= 60; ++i) {
        QVERIFY2(text.contains(QStringLiteral("TAIL%1").arg(i)), qPrintable(QString::number(i)));
    }
    QVERIFY(pdftotext(pdf, 1, 1).remove(' ').contains("(continuedonthenextpage)"));
    QVERIFY(pdftotext(pdf, 2, 2).remove(' ').contains("Titlefields(continued)"));
    QVERIFY(text.contains("Appendixnotes(continued)"));
    keep_png(pdf, 1, "pdf_long_title_column_page");
    keep_png(pdf, 2, "pdf_title_continuation_page");
}

// A title column too long for its sheet: the locator page announces the chart "on the
// following page", so the chart page follows it directly and the title fields continue
// after the chart page.
void TestPdfReport::zoom_locator_stays_directly_before_its_chart() {
    ReportSnapshot s = qx::test::report({"Zoomed"}, {true});
    for (int i = 1; i <= 40; ++i) {
        s.title_fields.set(QStringLiteral("Field %1").arg(i),
                           QStringLiteral("value of field %1").arg(i));
    }
    // The zoomed chart plus 40 short fields makes the title column overflow its sheet.
    const std::vector<LaidOutPage> laid = laid_out(s);
    QStringList pages;
    for (const LaidOutPage& page : laid) {
        // The first element of each page's top-left cell names the page: a chart drawing, or a
        // heading paragraph. Each page is expected to have a non-empty first cell.
        const Element& first = page.page.grid[0][0].at(0);
        const auto* p = std::get_if<Paragraph>(&first);
        pages << (std::holds_alternative<PdfDrawing>(first) ? QString("chart") : p ? p->text : "?");
    }
    QVERIFY2(pages.size() >= 3, qPrintable(pages.join(" | ")));
    QCOMPARE(pages.mid(0, 2), (QStringList{"Zoomed-in Chart Locator", "chart"}));
    for (const QString& page : pages.mid(2)) {
        QCOMPARE(page, QString("Title fields (continued)"));
    }
    // Column 1 of the locator page holds its title fields. They must end with a pointer to the
    // chart page rather than to the next page.
    const Cell& locator_title = laid[0].page.grid[0][1];
    QCOMPARE(std::get<Paragraph>(locator_title.back()).text,
             QString("<i>(continued on the chart page)</i>"));
}

// 20,000 title fields run on over continuation pages one after the other: every field
// once, in order, each name with its value.
void TestPdfReport::many_title_fields_fill_page_after_page() {
    ReportSnapshot s = qx::test::report({"Main chart"}, {false});
    const int count = 20000;
    for (int i = 1; i <= count; ++i) {
        s.title_fields.set(QStringLiteral("Field-%1").arg(i), "v");
    }
    const std::vector<LaidOutPage> laid = laid_out(s);
    // next is the field number expected next. value_follows is set after a field name, so the very
    // next paragraph must be its value "v".
    int next = 1, continued = 0;
    bool value_follows = false;
    for (const LaidOutPage& page : laid) {
        const Cell& top = page.page.grid[0][0];
        const auto* heading = top.empty() ? nullptr : std::get_if<Paragraph>(&top.front());
        continued += heading && heading->text == "Title fields (continued)";
        for (const std::vector<Cell>& row : page.page.grid) {
            for (const Cell& cell : row) {
                for (const Element& element : cell) {
                    const auto* p = std::get_if<Paragraph>(&element);
                    // The value check comes first, so a name followed directly by another name
                    // fails here instead of being taken as the next field.
                    if (p && value_follows) {
                        QCOMPARE(p->text, QString("v"));
                        value_follows = false;
                    } else if (p && p->text.startsWith("Field-")) {
                        QCOMPARE(p->text, QStringLiteral("Field-%1").arg(next++));
                        value_follows = true;
                    }
                }
            }
        }
    }
    // Fields 1 to 20,000 each seen exactly once, in order.
    QCOMPARE(next, count + 1);
    // Every page except the chart page must open with the continuation heading.
    QCOMPARE(continued, int(laid.size()) - 1);  // after the chart page
    QVERIFY2(continued > 100, qPrintable(QString::number(continued)));
}

// The notes row's 66.24 points are a least height: notes that need more make it taller.
// A chart name of 3,000 characters makes the caption taller than the sheet: the page is
// drawn smaller, whole, rather than cut.
void TestPdfReport::tall_notes_grow_their_row_and_a_huge_caption_shrinks_the_page() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    Typesetter ts(&writer);
    const QSizeF area = SheetGeometry{A4_LANDSCAPE, PAGE_MARGIN}.area();
    ReportSnapshot s = qx::test::report({"Notes"}, {false});
    ChartEntry& entry = *s.charts.get("Notes");
    // Nine 55-character notes need more than the row's 66.24-point minimum.
    for (int i = 1; i <= 9; ++i) {
        entry.notes.set(QString::number(i), QString(55, 'y'));
    }
    // make_page builds the single chart page and lay_out_page fits it to the area; it must still
    // fit on one page.
    std::vector<LaidOutPage> laid = lay_out_page(make_page(s, {"Notes", entry}), area, ts);
    QCOMPARE(int(laid.size()), 1);
    // Text width is the column width less the padding on both sides.
    const double width = laid[0].col_widths[0] - 2 * CELL_PAD_X;
    // The notes sit in row 1 of column 0. Their natural height plus top and bottom padding must
    // exceed the minimum and become the row's height exactly.
    const double notes = ts.height(laid[0].page.grid[1][0], width) + 2 * CELL_PAD_Y;
    QVERIFY2(notes > 66.24, qPrintable(QString::number(notes)));
    QCOMPARE(laid[0].row_heights[1], notes);
    QCOMPARE(laid[0].scale, 1.0);

    // "caption " is 8 characters, so 375 repeats make a 3,000-character name.
    const QString name = QString("caption ").repeated(375);
    laid = lay_out_page(make_page(s, {name, entry}), area, ts);
    QCOMPARE(int(laid.size()), 1);
    const double height =
        std::accumulate(laid[0].row_heights.begin(), laid[0].row_heights.end(), 0.0);
    // Rows keep their natural heights, which add up to more than the area. The page's scale then
    // shrinks the whole drawing so that height × scale fits, with 1e-9 allowed for rounding.
    QVERIFY(height > area.height());
    QVERIFY(laid[0].scale < 1.0);
    QVERIFY(height * laid[0].scale <= area.height() + 1e-9);
    // The caption row is not clipped to the sheet; it keeps the full height of its text at the
    // text width measured above.
    QCOMPARE(laid[0].row_heights[0], ts.height(laid[0].page.grid[0][0], width) + 2 * CELL_PAD_Y);
}

void TestPdfReport::unreadable_appended_file_is_named_data() {
    // bytes is the appended PDF, attachment says whether it is appended as an attachment or as a
    // certificate, and reason marks rows whose bytes the test must build itself.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("attachment");
    QTest::addColumn<QString>("reason");
    const QByteArray good = pdf_of_pages("GOOD", 2);
    QTest::newRow("not a PDF") << QByteArray("PK\x03\x04 a zip file") << false << "";
    // The first half of a valid two-page PDF.
    QTest::newRow("truncated") << good.left(good.size() / 2) << false << "";
    QTest::newRow("empty attachment") << QByteArray() << true << "";
    // The encrypted file is made in the test itself because it needs qpdf; its bytes are filled in
    // there.
    QTest::newRow("password") << QByteArray() << true << "password";
}

void TestPdfReport::unreadable_appended_file_is_named() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, attachment);
    QFETCH(QString, reason);
    if (reason == "password") {
        write(path("open.pdf"), pdf_of_pages("LOCKED", 1));
        // qpdf encrypts with 256-bit keys and a user password, so the file cannot be opened
        // without it.
        run("qpdf", {"--encrypt", "user-pw", "owner-pw", "256", "--", path("open.pdf"),
                     path("locked.pdf")});
        bytes = read(path("locked.pdf"));
        QVERIFY(!bytes.isEmpty());
    }
    ReportSnapshot s = qx::test::report({"Main chart"}, {false});
    // A good certificate goes first so that a bad one is "certificate 2" in the message.
    // attach_bytes is set to an empty vector so it can be dereferenced below.
    s.cert_bytes = std::vector<QByteArray>{pdf_of_pages("FIRST", 1)};
    s.attach_bytes = std::vector<QByteArray>{};
    (attachment ? *s.attach_bytes : *s.cert_bytes).push_back(bytes);
    PDFReport report(s, "Template 1");
    // attach_names gives the file name that messages use for an attachment.
    report.attach_names = {"scan.pdf"};
    const QString pdf = path("bad.pdf");
    // Removed beforehand so the last check shows the failed save wrote nothing.
    QFile::remove(pdf);
    try {
        report.save_file(pdf);
        QFAIL("an unreadable PDF was accepted");
    } catch (const PdfError& e) {
        const QString message = QString::fromStdString(e.what());
        QVERIFY2(message.startsWith(attachment ? "The attachment \"scan.pdf\" is not a readable PDF"
                                               : "The certificate 2 is not a readable PDF"),
                 qPrintable(message));
    }
    QVERIFY(!QFile::exists(pdf));
}

void TestPdfReport::existing_file_is_replaced_and_kept_on_failure() {
    const QString pdf = path("again.pdf");
    // An existing file that is not a PDF must simply be replaced by a good save.
    write(pdf, "an older report");
    ReportSnapshot s = qx::test::report({"First"}, {false});
    PDFReport(s, "Template 1").save_file(pdf);
    QCOMPARE(pdfinfo(pdf).pages, 1);
    const QByteArray first = read(pdf);

    // A bare header that no reader can parse. The save throws, and the earlier report's bytes must
    // be unchanged.
    s.cert_bytes = std::vector<QByteArray>{QByteArray("%PDF-1.4 nothing else")};
    QVERIFY_EXCEPTION_THROWN(PDFReport(s, "Template 1").save_file(pdf), PdfError);
    QCOMPARE(read(pdf), first);
    // A target whose folder cannot take a file fails before anything is touched.
    QVERIFY_EXCEPTION_THROWN(
        PDFReport(qx::test::report({"A"}, {false}), "Template 1").save_file(path("no/such/x.pdf")),
        PdfError);
    // Hidden files are listed too. Only again.pdf may remain with "again" in its name, so the
    // saves leave no side file behind.
    QCOMPARE(
        QDir(dir_.path()).entryList({"*.pdf", ".*"}, QDir::Files | QDir::Hidden).filter("again"),
        QStringList{"again.pdf"});
}

void TestPdfReport::no_content() {
    // No charts and an appendix row that is empty, so nothing is laid out.
    ReportSnapshot s = qx::test::report({}, {}, {{"", ""}});
    PDFReport report(s, "Template 1");
    QVERIFY(report.elements.empty());
    try {
        report.save_file(path("none.pdf"));
        QFAIL("a report without pages was written");
    } catch (const PdfError& e) {
        QCOMPARE(QString(e.what()), QString("no content!"));
    }
    QVERIFY(!QFile::exists(path("none.pdf")));
    // Constructing with Template 2 throws for this same empty snapshot, before any save.
    QVERIFY_EXCEPTION_THROWN(PDFReport(s, "Template 2"), PdfError);
}

// The tool reads a snapshot document as the history stores it (images as text).
void TestPdfReport::command_line_tool() {
    // The tool is expected next to the test program.
    const QString tool = QCoreApplication::applicationDirPath() + "/qx-render-report";
    QVERIFY2(QFile::exists(tool), "build qx-render-report first");
    ReportSnapshot s = qx::test::report({"Stored", "Stored zoomed"}, {false, true},
                                        {{"Note", "From the history"}});
    // Serialised as the history stores snapshots, images as text.
    write(path("snapshot.json"), write_snapshot_document(s));
    write(path("cert.pdf"), pdf_of_pages("CLI-CERT", 2));
    write(path("attach.pdf"), pdf_of_pages("CLI-ATTACH", 1));
    const QString out = path("cli.pdf");
    run(tool,
        {path("snapshot.json"), out, "--cert", path("cert.pdf"), "--attach", path("attach.pdf")});
    // Locator, zoomed chart, the other chart and the appendix make 4 report pages, plus 2
    // certificate pages and 1 attachment page. The zoomed chart lands on page 3 and the attachment
    // on page 7.
    QCOMPARE(pdfinfo(out).pages, 4 + 3);
    QVERIFY(pdftotext(out, 3, 3).contains("Stored zoomed"));
    QVERIFY(pdftotext(out, 7, 7).contains("CLI-ATTACH page 1"));

    // The readings come from the controller files of --folder, else of the working folder;
    // a chart whose file is not there is named, and the report made all the same.
    QDir().mkpath(path("controllers"));
    {
        // An empty controller database named after the fixture's controller id. The scope closes
        // it before the tool opens the folder.
        DB db(path("controllers/10.0.0.21-DB.db"));
        create_controller_schema(db, false);
    }
    QProcess p;
    // The working folder is the temporary root, which holds no controller file, so the run without
    // --folder finds none.
    p.setWorkingDirectory(path("."));
    for (const bool given : {false, true}) {
        QStringList args{path("snapshot.json"), path("data.pdf")};
        if (given) {
            args << "--folder" << path("controllers");
        }
        p.start(tool, args);
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 0);
        const QString error = p.readAllStandardError();
        QCOMPARE(error.contains("warning: the readings of the chart \"Stored zoomed\" were not "
                                "read, so it cannot be checked"),
                 !given);
        // The manifest is embedded in the PDF. Chart 1's unread flag must be set exactly when the
        // readings were not found.
        const EmbeddedReport embedded = read_embedded_report(read(path("data.pdf")));
        QCOMPARE(bool(embedded.manifest.charts[1].unread), !given);
    }

    write(path("broken.pdf"), "not a pdf");
    p.start(tool, {path("snapshot.json"), path("cli2.pdf"), "--cert", path("broken.pdf")});
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 1);
    // Exit code 1, the message names the file, and no partial output file is left.
    QVERIFY(QString(p.readAllStandardError()).contains("\"broken.pdf\" is not a readable PDF"));
    QVERIFY(!QFile::exists(path("cli2.pdf")));

    // A FIFO is refused at once; a logo is only ever a PNG, whatever it declares.
    QVERIFY(qx::test::make_fifo(path("pipe.pdf")));
    // SVG text under a .png name: the logo is judged by its content, not by its name.
    write(path("logo.png"),
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30000\" "
          "height=\"30000\"><rect width=\"9\" height=\"9\"/></svg>");
    for (const QStringList& extra :
         {QStringList{"--cert", path("pipe.pdf")}, QStringList{"--logo", path("logo.png")}}) {
        p.start(tool, QStringList{path("snapshot.json"), path("cli3.pdf")} + extra);
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 1);
        const QString error = p.readAllStandardError();
        QVERIFY2(error.contains(extra[0] == "--cert" ? "it is not a regular file"
                                                     : "The logo image cannot be used: it is "
                                                       "not a PNG image."),
                 qPrintable(error));
        QVERIFY(!QFile::exists(path("cli3.pdf")));
    }

    // A snapshot nested far too deep is refused, not a crash.
    write(path("deep.json"),
          "{\"notes\": " + QByteArray(300000, '[') + QByteArray(300000, ']') + "}");
    p.start(tool, {path("deep.json"), path("cli3.pdf")});
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(QString(p.readAllStandardError()).contains("more than 64 deep"));
    QVERIFY(!QFile::exists(path("cli3.pdf")));

    // A missing output argument is a usage error, code 2, reported on standard error. --help
    // prints the same usage on standard output with code 0.
    p.start(tool, {path("snapshot.json")});
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(QString(p.readAllStandardError()).contains("usage: qx-render-report"));
    p.start(tool, {"--help"});
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(QString(p.readAllStandardOutput()).startsWith("usage: qx-render-report"));

    // An output that would destroy data is refused and left as it was: a controller file,
    // or an input.
    const std::pair<QString, QString> refused[] = {
        {path("controllers/10.0.0.21-DB.db"), "is a database, which is not replaced"},
        {path("snapshot.json"), "is also an input"},
        {path("cert.pdf"), "is also an input"}};
    // Each refused target gives code 2 and a reason, and keeps its bytes unchanged.
    for (const auto& [target, why] : refused) {
        const QByteArray before = read(target);
        p.start(tool, {path("snapshot.json"), target, "--cert", path("cert.pdf")});
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY2(QString(p.readAllStandardError()).contains(why), qPrintable(target));
        QCOMPARE(read(target), before);
    }
}

// Every page that the report lays out is numbered among all of the document's pages, the
// appended ones counted; those keep their own pages unnumbered.
void TestPdfReport::every_laid_out_page_is_numbered() {
    ReportSnapshot s =
        qx::test::report({"Zoomed", "Checked"}, {true, false}, {{"Inspector", "J. Doe"}});
    for (int i = 1; i <= 40; ++i) {
        s.title_fields.set(QStringLiteral("Field %1").arg(i),
                           QStringLiteral("value of field %1").arg(i));
    }
    s.charts.get("Checked")->ht_check = failed_check();
    s.charts.get("Checked")->cursors = measured();
    // Two certificates of 2 and 3 pages: five appended pages that get no page numbers.
    s.cert_bytes = std::vector<QByteArray>{pdf_of_pages("CERT-A", 2), pdf_of_pages("CERT-B", 3)};
    // A serial number long enough to fill a footer under the whole page.
    s.serial = "SN-" + QString(150, '7');
    const QString pdf = path("numbered.pdf");
    PDFReport(s, "Template 1").save_file(pdf);
    const int pages = pdfinfo(pdf).pages;
    // Locator, chart, title continuation; chart, its continuation, record, measurements;
    // appendix; the certificates' five.
    QCOMPARE(pages, 8 + 5);
    const QStringList kinds{"Zoomed-in Chart Locator",
                            "Zoomed",
                            "Title fields (continued)",
                            "Checked",
                            "Title fields (continued)",
                            "Heat treatment record",
                            "Measurements",
                            "Appendix notes"};
    for (int page = 1; page <= pages; ++page) {
        const QString text = pdftotext(pdf, page, page);
        // Appended pages count toward the total, so every report page reads "Page N of 13".
        const QString number = QStringLiteral("Page %1 of %2").arg(page).arg(pages);
        if (page <= kinds.size()) {
            QVERIFY2(text.contains(kinds[page - 1]), qPrintable(text));
            QVERIFY2(text.contains(number), qPrintable(number + " on " + text));
            // Exactly one "Page " on each report page: the number is printed once, and no other
            // text on the page contains it.
            QCOMPARE(text.count("Page "), 1);
            // The footer's number must not collide with the long serial, checked with pdftotext
            // word boxes.
            QVERIFY2(!page_number_overlaps(pdf, page, number), qPrintable(number));
        } else {
            QVERIFY2(!text.contains("Page "), qPrintable(text));
        }
    }
    keep_png(pdf, 6, "pdf_ht_record_page");
    keep_png(pdf, 7, "pdf_measurements_page");
}

// The record page opens with its verdict and the chart it is about, names each curve once,
// draws FAIL in red and keeps every cell of its table on one line, within the headings.
void TestPdfReport::record_page_reads_as_a_record() {
    ReportSnapshot s = qx::test::report({"Checked"}, {false});
    ChartEntry& entry = *s.charts.get("Checked");
    entry.ht_check = failed_check();
    const QString pdf = path("record.pdf");
    PDFReport(s, "Template 1").save_file(pdf);
    // Whitespace runs are collapsed to one space, so the layout's column spacing does not affect
    // the comparisons.
    const QStringList lines = pdftotext(pdf, 2, 2)
                                  .split('\n', Qt::SkipEmptyParts)
                                  .replaceInStrings(QRegularExpression("\\s+"), " ");
    QVERIFY2(lines.size() > 3, qPrintable(lines.join('\n')));
    QCOMPARE(lines[0].trimmed(), QString("Heat treatment record"));
    QCOMPARE(lines[1].trimmed(), QString::fromUtf8("Verdict: FAIL – see the rows marked FAIL"));
    QCOMPARE(lines[2].trimmed(),
             QString::fromUtf8("Checked — controller 10.0.0.21, serial QX-20417, "
                               "2024-05-02 08:00 +02:00 to 2024-05-02 14:40 +02:00"));
    const QString text = lines.join('\n');
    for (const char* curve :
         {"Ch 1 – master", "Ch 3 – slave", "Zone B (Ch 4) – slave", "TC 1 – thermocouple"}) {
        QVERIFY2(lines.contains(QString::fromUtf8(curve)), curve);
    }
    // The raw "(channel, role)" form must not appear anywhere on the record page.
    QVERIFY(!text.contains("(Ch 3, slave)"));
    QVERIFY(text.contains(QRegularExpression(QString::fromUtf8(
        "Spread between curves during the hold 5 °F ≤ 150 °F pass Ch 3 – Ch 6"))));
    QVERIFY(text.contains(QString::fromUtf8("0 min ≥ 1 h 30 min FAIL all control curves")));

    // A record that carries its range as shown when the chart was added prints that.
    entry.ht_check->range = "2024-05-02 15:00 +09:00 to 2024-05-02 21:40 +09:00";
    PDFReport(s, "Template 1").save_file(pdf);
    QVERIFY(pdftotext(pdf, 2, 2).contains(
        QString::fromUtf8("Checked — controller 10.0.0.21, serial QX-20417, 2024-05-02 15:00 "
                          "+09:00 to 2024-05-02 21:40 +09:00")));
    // Clearing the stored range returns the page to the range worked out from the chart.
    entry.ht_check->range.reset();
    PDFReport(s, "Template 1").save_file(pdf);

    // Red is drawn: the verdict and the failed row.
    const QString png = path("record");
    // Page 2 rendered at 60 dpi. A pixel counts as red when red > 150 and green and blue are both
    // < 100, and more than 20 such pixels are required.
    run("pdftoppm", {"-png", "-r", "60", "-singlefile", "-f", "2", "-l", "2", pdf, png});
    const QImage page(png + ".png");
    int red = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            red += c.red() > 150 && c.green() < 100 && c.blue() < 100;
        }
    }
    QVERIFY2(red > 20, qPrintable(QString::number(red)));

    // Columns as wide as their texts, the table between gaps as wide as the headings' inset.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    Typesetter ts(&writer);
    // Laid out again in memory to measure the record table: the chart page and the record page.
    const std::vector<LaidOutPage> laid =
        lay_out(template1(s), SheetGeometry{A4_LANDSCAPE, PAGE_MARGIN}.area(), ts);
    QCOMPARE(int(laid.size()), 2);
    const LaidOutPage& record = laid[1];
    // The first and last columns are empty gaps, each CELL_PAD_X wide.
    QCOMPARE(record.col_widths.front(), CELL_PAD_X);
    QCOMPARE(record.col_widths.back(), CELL_PAD_X);
    for (const auto& row : record.page.grid) {
        // Every paragraph in a middle column must fit on one line at its column's text width.
        for (int col = 1; col + 1 < record.page.cols(); ++col) {
            for (const Element& e : row[col]) {
                const auto& p = std::get<Paragraph>(e);
                const double width = record.col_widths[col] - 2 * CELL_PAD_X;
                QVERIFY2(ts.lines(p, width).tops.size() == 1, qPrintable(p.text));
            }
        }
    }
    // The record page fits without being shrunk.
    QCOMPARE(record.scale, 1.0);
}

// QTEST_MAIN supplies main, which runs every private slot of TestPdfReport in declaration order.
// Q_OBJECT in a .cpp file needs the moc output included below.
QTEST_MAIN(TestPdfReport)
// An appended file's streams are copied as they are packed: an image packed twice, a few
// kilobytes that unpack to 48 MB (a certificate can unpack to gigabytes so), was unpacked
// and packed again at every report, for seconds to minutes.
void TestPdfReport::appended_streams_are_copied_as_packed() {
    // 4096 × 4096 × 3 zero bytes is the 48 MB image, compressed twice. qCompress puts a 4-byte
    // length before its zlib stream, and mid(4) strips it so each layer is a plain FlateDecode
    // stream.
    const QByteArray twice = qCompress(qCompress(QByteArray(4096 * 4096 * 3, '\0')).mid(4)).mid(4);
    QList<QByteArray> bodies = qx::test::one_page_bodies("PACKED");
    // The body holding the page's /Resources gets the two images. The bodies appended next are
    // referenced as objects 6 and 7.
    bodies[2].replace("/Resources <<", "/Resources << /XObject << /Im0 6 0 R >>");
    // A stream stored unpacked is packed all the same.
    bodies[2].replace("/Im0 6 0 R", "/Im0 6 0 R /Im1 7 0 R");
    bodies << "<< /Type /XObject /Subtype /Image /Width 4096 /Height 4096 /ColorSpace "
              "/DeviceRGB /BitsPerComponent 8 /Filter [/FlateDecode /FlateDecode] /Length " +
                  QByteArray::number(twice.size()) + " >>\nstream\n" + twice + "\nendstream";
    // 1,048,576 raw gray bytes stored with no filter at all.
    bodies << "<< /Type /XObject /Subtype /Image /Width 1024 /Height 1024 /ColorSpace /DeviceGray "
              "/BitsPerComponent 8 /Length 1048576 >>\nstream\n" +
                  QByteArray(1048576, '\0') + "\nendstream";
    ReportSnapshot s = qx::test::report({"Main chart"}, {false});
    s.cert_bytes = std::vector<QByteArray>{qx::test::crafted_pdf(bodies)};
    // document() gives the finished PDF's bytes without writing a file.
    const QByteArray document = PDFReport(s, "Template 1").document("packed.pdf");
    // The twice-packed stream appears byte for byte, so it was copied as packed. Staying under
    // 500,000 bytes shows the raw megabyte was packed.
    QVERIFY(document.contains(twice));
    QVERIFY2(document.size() < 500000, qPrintable(QString::number(document.size())));
    write(path("packed.pdf"), document);
    // One chart page plus the certificate's one page.
    QCOMPARE(pdfinfo(path("packed.pdf")).pages, 2);
}

#include "test_pdf_report.moc"

// Two charts of the same readings and one of others: two readings files, every chart
// verified against the controller file.
void TestPdfReport::charts_of_the_same_readings_carry_them_once() {
    const QString folder = path("same-readings");
    QDir().mkpath(folder);
    DemoOptions options;
    options.days = 1;
    // One day of readings every 600 seconds from one controller with two thermocouples, written
    // under the fixture's controller id.
    options.interval_s = 600;
    options.controllers = 1;
    options.thermocouples = 2;
    write_controller_file(QDir(folder).filePath("10.0.0.21-DB.db"), "10.0.0.21", true, options);
    ReportSnapshot s = qx::test::report({"A", "B", "C"}, {false, false, false});
    for (auto& [name, entry] : s.charts) {
        // A and B cover the last 12 hours and C the last 6; for C the start is 6 × 3600 × 1000 =
        // 21,600,000 ms before DEMO_END_TS.
        entry.chart_dt_start = double(DEMO_END_TS) - (name == "C" ? 6 : 12) * 3600 * 1000.0;
        entry.chart_dt_end = double(DEMO_END_TS);
    }
    const QString pdf = QDir(folder).filePath("report.pdf");
    // The third argument is the folder from which the readings are taken.
    PDFReport(s, "Template 1", folder).save_file(pdf);

    const EmbeddedReport embedded = read_embedded_report(read(pdf));
    const auto& charts = embedded.manifest.charts;
    // A and B share one readings file and C gets its own, so four files are embedded: the
    // snapshot, the manifest and the two readings files.
    QCOMPARE(charts[1].readings_file, charts[0].readings_file);
    QVERIFY(charts[2].readings_file != charts[0].readings_file);
    QCOMPARE(embedded.files.size(), std::size_t(4));  // snapshot, manifest, two readings
    // Every chart must verify against the controller file in the folder. C's shorter window holds
    // fewer readings than A's.
    const Verification v = verify_report(read(pdf), folder);
    QCOMPARE(v.exit_code(), 0);
    QCOMPARE(v.charts.size(), std::size_t(3));
    QVERIFY(*charts[2].readings > 0 && *charts[2].readings < *charts[0].readings);
}

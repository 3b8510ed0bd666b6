/*
 * Lays out a report's pages. For each chart there is a chart page: the drawing and caption, a
 * title column of logo and fields, the notes, and a footer with an optional digest beside it. A
 * chart may also get a zoom-locator page before its chart page and record pages after it, and an
 * appendix page comes last. template1 puts these in order with page breaks, and TEMPLATES names
 * it. Images are read through read_regular_file with a byte limit. SVG content must pass
 * check_self_contained_svg and have finite, bounded sizes. Logos are cached in function statics
 * shared by every call. Flow values tell how an overfull cell continues on further pages.
 */
#include "pdf/templates.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <cmath>

#include "pdf/ht_record_page.h"
#include "pdf/markup.h"
#include "pdf/measurements_page.h"
#include "store/compressed_file.h"
#include "store/png_image.h"
#include "store/regular_file.h"
#include "store/resource_path.h"
#include "store/svg_check.h"

namespace qx {

namespace {

const QColor BAND_GREY(QStringLiteral("#d3d3d3"));
const QColor BLACK(Qt::black);

// Scale of every chart drawing, and the logo's width in points with the default logo's SVG scale.
constexpr double CHART_SCALE = 0.61;
constexpr double LOGO_WIDTH = 85;
constexpr double LOGO_SVG_SCALE = 0.13;
constexpr double NOTES_ROW_HEIGHT = 66.24;  // 0.92 inch
// Title values with a longer word are cut into pieces of this many characters.
constexpr int TITLE_PIECE = 18;
constexpr double MAX_IMAGE_DPI = 300;

Paragraph paragraph(const QString& name, bool bold, double size, TextAlign align,
                    double space_after, std::optional<QColor> background, const QString& markup) {
    return Paragraph{ParagraphStyle{name, bold, size, align, space_after, background}, markup};
}

// A count of zero or less gives an empty string.
QString repeated(const QString& text, int times) {
    QString out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

}  // namespace

// _line1 is bold and centred on a grey band. _line2 is centred with 2 points after it, appendix
// lines are left-aligned with 5 points after them, and the footer uses 6-point text.
Paragraph _line1(const QString& markup) {
    return paragraph("_line1", true, TXT_SIZE, TextAlign::Centre, 0, BAND_GREY, markup);
}

Paragraph _line2(const QString& markup) {
    return paragraph("_line2", false, TXT_SIZE, TextAlign::Centre, 2, std::nullopt, markup);
}

Paragraph _line_appendix(const QString& markup) {
    return paragraph("_line_appendix", false, TXT_SIZE, TextAlign::Left, 5, std::nullopt, markup);
}

Paragraph _line_footer(const QString& markup) {
    return paragraph("_line_footer", false, 6, TextAlign::Left, 0, std::nullopt, markup);
}

Paragraph FOOTER(const std::optional<QString>& serial, bool page_number_beside) {
    const QString shown = QString(WEBSITE).remove(QRegularExpression("^[a-z]+://"));
    // A missing serial is shown as "-". The serial is isolated for direction first, then escaped.
    Paragraph footer =
        _line_footer(repeated(SPACE, 5) +
                     QStringLiteral("Serial %1. Powered by Quellix Controls. Visit our "
                                    "website: <a href=\"%2\">%3</a>")
                         .arg(escape_markup(bidi_isolated(serial.value_or(QStringLiteral("-")))),
                              WEBSITE, shown));
    if (page_number_beside) {
        // Keeps PAGE_NUMBER_ROOM points free at the right for the page number.
        footer.style.right_indent = PAGE_NUMBER_ROOM;
    }
    return footer;
}

namespace {

// A piece of the notes text: the user's text, counted as typed and escaped when placed
// (and, where it reads right to left, isolated then, so that a cut keeps the isolate whole),
// or our own mark-up, counted as written and never cut inside.
struct NotesPiece {
    QString text;
    bool markup = false;
    bool isolated = false;
};

NotesPiece user_text_piece(const QString& text) {
    const QString shown = bidi_isolated(text);
    // Direction controls are dropped from the text, so an isolate around it is one added.
    if (shown.size() >= 2 && shown.front() == QChar(0x2068) && shown.back() == QChar(0x2069)) {
        // Strips the first-strong isolate (U+2068) and pop isolate (U+2069), so that counting and
        // cutting see only the inner text. placed() wraps whatever part is kept again.
        return {shown.mid(1, shown.size() - 2), false, true};
    }
    return {shown, false, false};
}

// Escaping after the cut keeps counts on typed characters: "a&b" counts 3 but is emitted as
// "a&amp;b".
QString placed(const NotesPiece& piece, const QString& text) {
    const QString escaped = escape_markup(text);
    return piece.isolated ? QChar(0x2068) + escaped + QChar(0x2069) : escaped;
}

}  // namespace

QString _notes_text(const OrderedMap<QString, QString>& notes) {
    std::vector<NotesPiece> pieces;
    for (const auto& [number, note] : notes) {
        // The heading piece is not mark-up, so it is escaped and may be cut like user text. For
        // example, "• 1 — " counts 6.
        pieces.push_back({QStringLiteral("\u2022 %1 \u2014 ").arg(number)});
        pieces.push_back(user_text_piece(note));
        // Each "&nbsp;" counts as its 6 characters against the limit.
        for (int i = 0; i < 3; ++i) {
            pieces.push_back({SPACE, true});
        }
    }
    if (pieces.empty()) {
        return QStringLiteral("Blank.") + NEWLINE + NEWLINE;
    }
    QString text;
    int room = NOTES_MAX_CHARS;
    for (const NotesPiece& piece : pieces) {
        const int size = char_count(piece.text);
        // At the first piece that does not fit, a text piece is cut to the room left and a mark-up
        // piece is dropped whole. For example, room 580 less a 6-character heading leaves 574, so
        // a 600-character note keeps its first 574 characters, then gets the truncation note.
        if (size > room) {
            if (!piece.markup && room > 0) {
                text += placed(piece, first_chars(piece.text, room));
            }
            return text + QStringLiteral("... <i>(notes truncated)</i>");
        }
        text += piece.markup ? piece.text : placed(piece, piece.text);
        room -= size;
    }
    return text;
}

QString _title_value_text(const QString& value) {
    if (value.isEmpty()) {
        return QStringLiteral("-");
    }
    // Splits on single spaces, so two spaces in a row give an empty line.
    const QStringList words = value.split(' ');
    const bool short_words = std::all_of(
        words.begin(), words.end(), [](const QString& w) { return char_count(w) <= TITLE_PIECE; });
    QStringList lines;
    if (short_words) {
        lines = words;
    } else {
        // For example, a 29-character word gives an 18-character piece, then an 11-character one.
        // Removing by the piece's own size removes exactly what was taken.
        for (QString rest = value; !rest.isEmpty();) {
            const QString piece = first_chars(rest, TITLE_PIECE);
            lines << piece;
            rest.remove(0, piece.size());
        }
    }
    for (QString& line : lines) {
        // Each line is escaped on its own before the join, so an entity is never split across
        // lines.
        line = escape_markup(line);
    }
    return lines.join('\n');
}

std::vector<Paragraph> _dict_to_lines(const TextFields& fields) {
    std::vector<Paragraph> out;
    // One heading and one value paragraph per field, in the fields' order.
    for (const auto& [name, value] : fields) {
        out.push_back(_line1(escape_markup(name)));
        out.push_back(_line2(_title_value_text(value)));
    }
    return out;
}

PdfImage _get_pdf_image_from_bytes(const std::variant<QByteArray, QString>& path, double width) {
    // Decoded at most at 300 dots per inch of its printed width, after its header said
    // that decoding it whole fits in memory.
    const int max_px = int(std::ceil(width / 72.0 * MAX_IMAGE_DPI));
    // what is set before reading, so the error names the file, or "The logo image" when bytes were
    // given.
    QString what = QStringLiteral("The logo image");
    try {
        QByteArray bytes;
        if (const auto* given = std::get_if<QByteArray>(&path)) {
            bytes = *given;
        } else {
            what = QStringLiteral("The image %1").arg(std::get<QString>(path));
            bytes = read_regular_file(std::get<QString>(path), MAX_STORED_FILE_BYTES);
        }
        const QImage image = read_png(bytes, max_px);
        const std::optional<QSize> size = png_size(bytes);
        // The height comes from the PNG header's size, not the decoded image, so downscaling keeps
        // the aspect. For example, 1000×500 at 85 points wide gives 42.5 points high.
        return PdfImage{image, width, width * double(size->height()) / double(size->width())};
    } catch (const std::runtime_error& e) {
        throw PdfError(QStringLiteral("%1 cannot be used: %2.")
                           .arg(what, QString::fromStdString(e.what()))
                           .toStdString());
    }
}

namespace {

// A length of the SVG root in points; user units count as points.
double svg_length(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^\\s*([0-9.eE+-]+)\\s*([a-z%]*)\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) {
        return 0;
    }
    // For example, "2in" gives 144 and "10mm" gives about 28.35. An empty unit, "px" or any other
    // unit keeps the number as is, and text that does not parse as a number gives 0.
    const double value = m.captured(1).toDouble();
    const QString unit = m.captured(2);
    if (unit == "in") {
        return value * 72;
    }
    if (unit == "cm") {
        return value * 72 / 2.54;
    }
    if (unit == "mm") {
        return value * 72 / 25.4;
    }
    if (unit == "pc") {
        return value * 12;
    }
    // A percentage has no absolute size, so 0 sends declared_size to the view box.
    return unit == "%" ? 0 : value;
}

// The most a drawing may measure, in points once scaled and in its own units: a page is
// under 1,200 points, and a drawing beyond this is damaged rather than large.
constexpr double MAX_DRAWING_SIZE = 10000;

bool within_bounds(double value) {
    // Also rejects NaN and infinities.
    return std::isfinite(value) && std::abs(value) <= MAX_DRAWING_SIZE;
}

// The width and height the SVG declares on its root, or those of its view box.
QSizeF declared_size(const QByteArray& svg, const QSvgRenderer& renderer) {
    QXmlStreamReader xml(svg);
    // Stops at the root element. On malformed XML it reaches the end with no attributes, so both
    // lengths are 0.
    while (!xml.atEnd() && !xml.isStartElement()) {
        xml.readNext();
    }
    QSizeF size(svg_length(xml.attributes().value("width").toString()),
                svg_length(xml.attributes().value("height").toString()));
    // If either side is missing or non-positive, both come from the view box.
    if (size.width() <= 0 || size.height() <= 0) {
        size = renderer.viewBoxF().size();
    }
    return size;
}

}  // namespace

PdfDrawing _get_pdf_svg_from_bytes(const std::variant<QByteArray, QString>& contents_or_path,
                                   double scale) {
    QByteArray svg;
    QString what = QStringLiteral("The chart image");
    try {
        if (const auto* bytes = std::get_if<QByteArray>(&contents_or_path)) {
            svg = *bytes;
        } else {
            const QString& text = std::get<QString>(contents_or_path);
            // Only text with "<?xml" in its first 20 characters is content; any other string is a
            // file path.
            if (text.left(20).contains(QLatin1String("<?xml"))) {
                svg = text.toUtf8();
            } else {
                what = QStringLiteral("The image %1").arg(text);
                svg = read_regular_file(text, MAX_STORED_FILE_BYTES);
            }
        }
        // Drawing a stored document must not open files on this computer.
        check_self_contained_svg(svg);
    } catch (const std::runtime_error& e) {
        throw PdfError(QStringLiteral("%1 cannot be used: %2.")
                           .arg(what, QString::fromStdString(e.what()))
                           .toStdString());
    }
    // Shared, so copies of the drawing, such as the cached default logo, use one renderer.
    auto renderer = std::make_shared<QSvgRenderer>(svg);
    const QSizeF size = declared_size(svg, *renderer) * scale;
    const QRectF box = renderer->viewBoxF();
    const bool bounded = within_bounds(size.width()) && within_bounds(size.height()) &&
                         within_bounds(box.x()) && within_bounds(box.y()) &&
                         within_bounds(box.width()) && within_bounds(box.height());
    // A renderer that failed to parse, a zero size, or any size or view-box value outside ±10,000
    // is refused.
    if (!renderer->isValid() || size.isEmpty() || !bounded) {
        throw PdfError((what + QStringLiteral(" is not a readable SVG drawing.")).toStdString());
    }
    return PdfDrawing{renderer, scale, size.width(), size.height()};
}

QString default_logo_path() {
    return resource_path(QStringLiteral("resources/logo-black.svg"));
}

Element get_user_logo_or_default(const std::optional<QByteArray>& img_bytes, double img_width,
                                 double svg_scale) {
    // Every page of a report carries the same logo: decode it once, so that the PDF
    // holds its image once too.
    static QByteArray last_bytes;
    static double last_width = 0;
    static std::optional<PdfImage> last_image;
    // Empty bytes count as no logo and fall through to the default.
    if (img_bytes && !img_bytes->isEmpty()) {
        if (!last_image || last_bytes != *img_bytes || last_width != img_width) {
            last_image = _get_pdf_image_from_bytes(*img_bytes, img_width);
            // A logo taller than wide is printed no higher than it would be wide, narrower:
            // at its full height it took the title column's room, and the title fields
            // went to a page of their own or out of sight.
            if (last_image->height > img_width) {
                last_image->width *= img_width / last_image->height;
                last_image->height = img_width;
            }
            last_bytes = *img_bytes;
            last_width = img_width;
        }
        return *last_image;
    }
    static std::optional<PdfDrawing> default_logo;
    // Reloaded only when the requested scale changes.
    if (!default_logo || default_logo->scale != svg_scale) {
        default_logo = _get_pdf_svg_from_bytes(default_logo_path(), svg_scale);
    }
    return *default_logo;
}

namespace {

Cell title_column(const ReportSnapshot& report) {
    Cell cell{get_user_logo_or_default(report.logo_bytes ? *report.logo_bytes : std::nullopt,
                                       LOGO_WIDTH, LOGO_SVG_SCALE)};
    // The logo comes first, then a heading and value line per title field.
    for (Paragraph& line : _dict_to_lines(report.title_fields)) {
        cell.push_back(std::move(line));
    }
    return cell;
}

// Title fields that the title column cannot hold go on continuation pages.
Flow title_flow(const ReportSnapshot& report, QPoint cell) {
    // The title column sits in cell (1, 0). When it overflows, it continues under a "Title fields
    // (continued)" heading, with a footer that leaves room for the page number.
    return Flow{{cell},
                {_line1(QStringLiteral("Title fields (continued)"))},
                {_line2(QStringLiteral("<i>(continued on the next page)</i>"))},
                {FOOTER(report.serial, true)}};
}

// The zoom-locator page stays directly before its chart page, which shows the same title
// column and carries it on after itself: the locator's column continues there.
Flow locator_title_flow(QPoint cell) {
    Flow flow{{cell}, {}, {_line2(QStringLiteral("<i>(continued on the chart page)</i>"))}, {}};
    flow.continuation_pages = false;
    return flow;
}

// The footer and the title column name the report's controller; a chart of another one
// names its own in its caption.
QString own_controller(const ReportSnapshot& report, const ChartEntry& entry) {
    // A report without a controller id compares against an empty string. For example, an entry
    // with id "C2" and no serial, on a report of another controller, gets " — controller C2,
    // serial -".
    if (entry.controller_id == report.controller_id.value_or(QString()) &&
        entry.serial == report.serial) {
        return QString();
    }
    return QStringLiteral(" \u2014 controller %1, serial %2")
        .arg(escape_markup(entry.controller_id),
             escape_markup(bidi_isolated(entry.serial.value_or(QStringLiteral("-")))));
}

Element chart_drawing(const ChartImage& image) {
    return _get_pdf_svg_from_bytes(image_bytes(image), CHART_SCALE);
}

}  // namespace

Page make_page(const ReportSnapshot& report_data, const NamedChart& chart,
               const DataDigests& digests) {
    const ChartEntry& e = chart.entry;
    // Below the drawing is a caption line: the chart's name in bold, its grid-size label, and the
    // controller when it is not the report's.
    const Cell image{
        chart_drawing(e.chart_img),
        _line2(QStringLiteral("<b>%1</b> \u2014 ").arg(escape_markup(bidi_isolated(chart.name))) +
               escape_markup(e.label_grid_size_txt) + own_controller(report_data, e))};
    const Cell notes{_line1(QStringLiteral("Chart notes")), _line2(_notes_text(e.notes))};
    Cell digest;
    if (digests) {
        // The text is laid out with as many characters as it will have: in the Courier face
        // it takes the same room.
        Paragraph line =
            _line_footer(QStringLiteral("Data digest ") + QString(16, QLatin1Char('0')));
        line.drawn_text =
            std::make_shared<const std::function<QString()>>([digests, name = chart.name] {
                const QString digest = digests(name);
                return digest.isEmpty() ? QString()
                                        : QStringLiteral("Data digest ") + escape_markup(digest);
            });
        digest.push_back(std::move(line));
    }
    // The grid has three rows by two columns. The title column spans rows 0–1 beside the drawing
    // and the notes, and grid lines cover those two rows. The footer and digest share the last
    // row, and only the notes row has a fixed height.
    Page page(
        {{image, title_column(report_data)}, {notes, {}}, {{FOOTER(report_data.serial)}, digest}},
        {StyleRule::grid({0, 0, 1, 1}, 0.25, BLACK), StyleRule::align({0, 0, 1, 2}, VAlign::Top),
         StyleRule::span({1, 0, 1, 1})},
        {std::nullopt, NOTES_ROW_HEIGHT, std::nullopt});
    page.flow = title_flow(report_data, QPoint(1, 0));
    return page;
}

Page make_zoom_page(const ReportSnapshot& report_data, const NamedChart& chart) {
    const ChartEntry& e = chart.entry;
    // The zoom rectangle must be present and non-null, or the page cannot be made.
    if (!e.chart_img_zoom_rect || !*e.chart_img_zoom_rect) {
        throw PdfError(QStringLiteral("The chart \"%1\" has no zoom-locator image.")
                           .arg(chart.name)
                           .toStdString());
    }
    const Cell locator{
        _line1(QStringLiteral("Zoomed-in Chart Locator")),
        _line2(QStringLiteral("The \"%1\" chart on the following page is magnification of the "
                              "highlighted area in the chart below.")
                   .arg(escape_markup(bidi_isolated(chart.name)))),
        chart_drawing(**e.chart_img_zoom_rect)};
    // Two rows: the locator beside the title column, then the footer.
    Page page(
        {{locator, title_column(report_data)}, {{FOOTER(report_data.serial)}, {}}},
        {StyleRule::grid({0, 0, 1, 0}, 0.25, BLACK), StyleRule::align({0, 0, 1, 1}, VAlign::Top)});
    page.flow = locator_title_flow(QPoint(1, 0));
    return page;
}

Page make_appendix(const ReportSnapshot& report_data) {
    Cell lines;
    for (const auto& [name, value] : report_data.appendix_fields) {
        // Fields with an empty value are left out.
        if (!value.isEmpty()) {
            lines.push_back(
                _line_appendix(QStringLiteral("<b>%1</b>").arg(escape_markup(bidi_isolated(name))) +
                               SPACE + SPACE + escape_markup(bidi_isolated(value))));
        }
    }
    // A heading row, a body row 540 points high and the footer row, with a box around the first
    // two.
    Page page(
        {{{_line1(QStringLiteral("Appendix notes"))}},
         {lines},
         {{FOOTER(report_data.serial, true)}}},
        {StyleRule::box({0, 0, 0, 1}, 0.25, BLACK), StyleRule::align({0, 0, 0, 2}, VAlign::Top)},
        {14.4, 540, 1});
    // Overfull appendix lines in cell (0, 1) continue under a continued heading.
    page.flow = Flow{{QPoint(0, 1)},
                     {_line1(QStringLiteral("Appendix notes (continued)"))},
                     {_line_appendix(QStringLiteral("<i>(continued on the next page)</i>"))},
                     {FOOTER(report_data.serial, true)}};
    return page;
}

std::vector<PageElement> template1(const ReportSnapshot& report_data, const DataDigests& digests) {
    std::vector<PageElement> out;
    for (const auto& [name, entry] : report_data.charts) {
        const NamedChart chart{name, entry};
        // A zoom page is made only when the zoom image has bytes, so make_zoom_page's
        // missing-image error is not reached from here.
        const bool zoomed = entry.chart_img_zoom_rect && *entry.chart_img_zoom_rect &&
                            !image_bytes(**entry.chart_img_zoom_rect).isEmpty();
        if (zoomed) {
            out.emplace_back(make_zoom_page(report_data, chart));
            out.emplace_back(PageBreak{});
        }
        // Order per chart: the zoom page, the chart page, the HT record page, then the
        // measurements page. Each one present is followed by a break, the last page included.
        out.emplace_back(make_page(report_data, chart, digests));
        out.emplace_back(PageBreak{});
        if (entry.ht_check) {
            out.emplace_back(make_ht_record_page(report_data, chart));
            out.emplace_back(PageBreak{});
        }
        if (entry.cursors) {
            out.emplace_back(make_measurements_page(report_data, chart));
            out.emplace_back(PageBreak{});
        }
    }
    const bool appendix = std::any_of(
        report_data.appendix_fields.begin(), report_data.appendix_fields.end(),
        [](const auto& field) { return !field.first.isEmpty() || !field.second.isEmpty(); });
    if (appendix) {
        out.emplace_back(make_appendix(report_data));
        out.emplace_back(PageBreak{});
    }
    return out;
}

// Holds the single template, by its displayed name.
const std::map<QString, PageTemplate> TEMPLATES = {
    {QStringLiteral("Template 1"),
     PageTemplate{[](const ReportSnapshot& report_data, const DataDigests& digests) {
         return template1(report_data, digests);
     }}}};

}  // namespace qx

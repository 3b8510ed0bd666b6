#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "pdf/page_layout.h"
#include "report/report_snapshot.h"

namespace qx {

constexpr double TXT_SIZE = 8;
// What "Page 9999 of 9999" takes in the footer's size, kept free beside a footer that runs
// under the whole page.
constexpr double PAGE_NUMBER_ROOM = 64;
inline const QString NEWLINE = QStringLiteral("<br />");
inline const QString SPACE = QStringLiteral("&nbsp;");
// The maker's website, linked from every footer.
inline const QString WEBSITE = QStringLiteral("https://www.quellix-controls.example");
// Notes longer than this (mark-up included) are cut.
constexpr int NOTES_MAX_CHARS = 580;

// The paragraph styles: headings, body text, appendix lines and the footer line.
Paragraph _line1(const QString& markup);
Paragraph _line2(const QString& markup);
Paragraph _line_appendix(const QString& markup);
Paragraph _line_footer(const QString& markup);

// The footer line of every page, with the report's serial number.
// `page_number_beside`: the footer runs under the page's whole width, where the page
// number is printed at its right end; a long footer wraps before it.
Paragraph FOOTER(const std::optional<QString>& serial, bool page_number_beside = false);

// A chart of the report under its name. The name travels beside the entry, which has no
// field for it, so the laid-out copy of the report stays a plain snapshot.
struct NamedChart {
    QString name;
    const ChartEntry& entry;
};

// The notes of a chart as one paragraph text: "• number — text" and three spaces each,
// "Blank." and two line breaks when there are none, cut after 580 characters: the notes
// count as typed (an "&" once), each space mark-up "&nbsp;" as its six, never cut inside.
QString _notes_text(const OrderedMap<QString, QString>& notes);
// A title value as its lines: "-" when empty, its words when none is longer than 18
// characters, else 18-character pieces of the whole value (escaped for mark-up).
QString _title_value_text(const QString& value);
std::vector<Paragraph> _dict_to_lines(const TextFields& fields);

// A raster image `width` points wide from image bytes or a file path, its height keeping
// the aspect ratio. Large images are kept at most at 300 dots per inch of that width.
PdfImage _get_pdf_image_from_bytes(const std::variant<QByteArray, QString>& path,
                                   double width = 72);
// A vector drawing from SVG content (bytes, or text beginning with an XML declaration)
// or an SVG file path, scaled by `scale`.
PdfDrawing _get_pdf_svg_from_bytes(const std::variant<QByteArray, QString>& contents_or_path,
                                   double scale);
// The stored logo as a raster `img_width` points wide (one taller than wide: as high, and
// narrower), or the default logo drawn at `svg_scale` when there is none.
Element get_user_logo_or_default(const std::optional<QByteArray>& img_bytes, double img_width,
                                 double svg_scale);
// Where the default logo lies, found as every resource is.
QString default_logo_path();

// The first 16 hexadecimal digits of a chart's data digest (report/manifest.h) by chart
// name, asked for only when its page is drawn, so that the pages can be laid out while the
// readings are still being read; empty for a chart without a digest. None: no digest lines.
using DataDigests = std::function<QString(const QString& chart)>;

// With `digests`, the chart's digest is shown as "Data digest" beside the footer, so that a
// printed page can be matched with the readings it was made from.
Page make_page(const ReportSnapshot& report_data, const NamedChart& chart,
               const DataDigests& digests = {});
Page make_zoom_page(const ReportSnapshot& report_data, const NamedChart& chart);
Page make_appendix(const ReportSnapshot& report_data);

// Pages in report order, each followed by a page break: per chart its zoom-locator page
// when zoomed, then its chart page; the appendix page last when any appendix field has a
// name or a value.
std::vector<PageElement> template1(const ReportSnapshot& report_data,
                                   const DataDigests& digests = {});

struct PageTemplate {
    std::function<std::vector<PageElement>(const ReportSnapshot&, const DataDigests&)> lay_out;
    std::vector<PageElement> operator()(const ReportSnapshot& report_data,
                                        const DataDigests& digests = {}) const {
        return lay_out(report_data, digests);
    }
};
extern const std::map<QString, PageTemplate> TEMPLATES;

}  // namespace qx

#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

class QSvgRenderer;

namespace qx {

// A report that cannot be laid out or written; the message is meant for the user.
class PdfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TextAlign { Left, Centre, Right };

// How a paragraph looks. Text is always the Courier face; sizes and spaces in points.
struct ParagraphStyle {
    QString name;
    bool bold = false;
    double size = 8;
    TextAlign align = TextAlign::Left;
    double space_after = 0;
    std::optional<QColor> background;  // a band across the paragraph's whole width
    double right_indent = 0;           // room kept free at the right end of its lines
};

// A paragraph of text with inline mark-up (b, i, br, &nbsp;, a href). A paragraph that
// runs over from one cell into the next is cut at a line: each piece names its lines.
struct Paragraph {
    ParagraphStyle style;
    QString text;
    int first_line = 0;
    int line_count = -1;  // -1: to the last line
    // Text known only when the page is drawn, laid out as `text` (which must take the same
    // room); none: `text` is drawn.
    std::shared_ptr<const std::function<QString()>> drawn_text = nullptr;

    bool whole() const { return first_line == 0 && line_count < 0; }
};

// A raster image drawn `width` by `height` points.
struct PdfImage {
    QImage image;
    double width = 0;
    double height = 0;
};

// An SVG document drawn as vectors, `width` by `height` points (its declared size times
// `scale`). The parsed document is shared by the copies of an element.
struct PdfDrawing {
    std::shared_ptr<QSvgRenderer> svg;
    double scale = 1;
    double width = 0;
    double height = 0;
};

using Element = std::variant<Paragraph, PdfImage, PdfDrawing>;
// What a table cell holds, stacked top to bottom; empty for the empty text.
using Cell = std::vector<Element>;

// Cells from (col0, row0) to (col1, row1), both included.
struct CellRange {
    int col0 = 0, row0 = 0, col1 = 0, row1 = 0;
    bool contains(int col, int row) const {
        return col >= col0 && col <= col1 && row >= row0 && row <= row1;
    }
};

enum class VAlign { Top, Middle, Bottom };

// One rule of a page's table style.
struct StyleRule {
    enum Kind { Grid, Box, Valign, Span };
    Kind kind = Grid;
    CellRange range;
    double width = 0;  // Grid, Box
    QColor color;      // Grid, Box
    VAlign valign = VAlign::Top;

    static StyleRule grid(CellRange r, double w, QColor c) { return {Grid, r, w, c, VAlign::Top}; }
    static StyleRule box(CellRange r, double w, QColor c) { return {Box, r, w, c, VAlign::Top}; }
    static StyleRule align(CellRange r, VAlign v) { return {Valign, r, 0, QColor(), v}; }
    static StyleRule span(CellRange r) { return {Span, r, 0, QColor(), VAlign::Top}; }
};

// Where a page's long content runs when its sheet cannot hold it: the content of the
// first of `cells` flows through the cells in order; what still does not fit ends with
// `hint` and continues on continuation pages, each of `heading`, columns as wide as the
// first cell, and `footer`.
struct Flow {
    std::vector<QPoint> cells;  // (column, row) of cells
    Cell heading;
    Cell hint;
    Cell footer;
    bool continuation = false;  // a continuation page places at least one element
    // False: what does not fit is left out, with `hint`, for a page that follows with the
    // same content and its own flow.
    bool continuation_pages = true;
};

// One page: a table of `grid` rows, each a list of cells; a row with fewer cells than the
// others gets empty cells at its end. A row height is a number of points or none (as the
// content needs); a fixed height is a least height, taller content makes the row taller
// rather than being cut. Columns are as wide as the widest image or drawing they hold
// alone; the width left over goes to the columns without one, or to the last column.
class Page {
public:
    Page(std::vector<std::vector<Cell>> grid, std::vector<StyleRule> style,
         std::vector<std::optional<double>> row_heights = {});

    std::vector<std::vector<Cell>> grid;
    std::vector<StyleRule> style;
    std::vector<std::optional<double>> row_heights;
    std::vector<double> col_widths;  // fixed column widths; empty: from the content
    // A table of text, used when no widths are fixed: its columns are as wide as their longest
    // lines, sharing out the width left over in proportion to them, or narrowed in that
    // proportion when the sheet is too narrow; its first and last columns are gaps of one
    // cell padding, so that the table stands within headings that span the page.
    bool text_table = false;
    std::optional<Flow> flow;

    int rows() const { return static_cast<int>(grid.size()); }
    int cols() const { return grid.empty() ? 0 : static_cast<int>(grid.front().size()); }
};

struct PageBreak {};
using PageElement = std::variant<Page, PageBreak>;

// The geometry of laid-out pages: a sheet, and the equal margin on its four sides.
struct SheetGeometry {
    QSizeF size;
    double margin = 0;
    QSizeF area() const { return {size.width() - 2 * margin, size.height() - 2 * margin}; }
};

// How laid-out pages are numbered: "Page N of M" in `style`, at the right end of each page's
// last row, which holds its footer; M also counts the `appended` pages that follow them.
struct PageNumbering {
    ParagraphStyle style;
    int appended = 0;
};

}  // namespace qx

#pragma once

#include <QByteArray>
#include <QHash>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "pdf/page_layout.h"

class QPainter;
class QPaintDevice;
class QTextDocument;

namespace qx {

// Cell padding in points: left and right, top and bottom.
constexpr double CELL_PAD_X = 6;
constexpr double CELL_PAD_Y = 2;

// Measures and draws elements for one paint device (the PDF writer, at 72 dots per inch,
// so that one device unit is one point). Paragraphs are laid out once per text and width.
class Typesetter {
public:
    explicit Typesetter(QPaintDevice* device);
    ~Typesetter();
    Typesetter(const Typesetter&) = delete;
    Typesetter& operator=(const Typesetter&) = delete;

    // The lines of a whole paragraph laid out `width` wide: the top of each line, and the
    // height of the text.
    struct Lines {
        std::vector<double> tops;
        std::vector<std::pair<int, int>> at;  // block number and line within it
        double height = 0;
    };
    const Lines& lines(const Paragraph& paragraph, double width);

    // The height an element takes in a cell `width` wide; a paragraph's space after counts
    // when the piece ends the paragraph.
    double height(const Element& element, double width);
    double height(const Cell& cell, double width);
    // The width of an image or drawing; 0 for a paragraph, which takes any width.
    static double natural_width(const Element& element);
    // The width of a paragraph's longest line, laid out without wrapping.
    double text_width(const Paragraph& paragraph);

    // Draws an element at the top left of a box `width` wide; images and drawings are
    // centred across it.
    void draw(QPainter& painter, const Element& element, QPointF at, double width);

private:
    struct Laid {
        std::shared_ptr<QTextDocument> document;
        Lines lines;
    };
    const Laid& laid(const Paragraph& paragraph, double width);

    QPaintDevice* device_;
    QString family_;
    QHash<QString, Laid> cache_;
};

// A page as it goes on its sheet: its cells after the flow, its column widths and row
// heights, and the factor that shrinks a table larger than the sheet's area to fit it.
struct LaidOutPage {
    Page page;
    std::vector<double> col_widths;
    std::vector<double> row_heights;
    double scale = 1;
};

// One page and the continuation pages its flow needs, each on a sheet of its own.
std::vector<LaidOutPage> lay_out_page(const Page& page, QSizeF area, Typesetter& typesetter);
// Every page of the elements; a page always starts a sheet, a page break ends it.
std::vector<LaidOutPage> lay_out(const std::vector<PageElement>& elements, QSizeF area,
                                 Typesetter& typesetter);
void draw_page(QPainter& painter, const LaidOutPage& page, QPointF origin, Typesetter& typesetter);
// "Page N of M" in the page's last row, right-aligned across the whole table.
void draw_page_number(QPainter& painter, const LaidOutPage& page, QPointF origin,
                      Typesetter& typesetter, const ParagraphStyle& style, int number, int count);

// The elements laid out and drawn into a PDF document in memory, numbered when `numbering`
// is given; `after_page` is called after each page is drawn. Qt writes page sizes in whole
// points; the exact size is set when the document is assembled.
QByteArray render_pdf(const std::vector<PageElement>& elements, const SheetGeometry& geometry,
                      const std::optional<PageNumbering>& numbering = std::nullopt,
                      const std::function<void()>& after_page = {});

}  // namespace qx

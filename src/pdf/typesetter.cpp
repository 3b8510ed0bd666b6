/*
 * Measures and draws report pages for a PDF. Paragraphs are laid out as rich-text documents,
 * cached by style, width and text, and each later piece of a paragraph reuses that layout.
 * render_pdf calls lay_out, which builds each page through lay_out_page and lay_out_one: spans_of,
 * then column_widths, then row heights, then fill and take. These pour one flowing cell's items
 * into the page's flow cells and onto continuation pages. draw_page then paints cells and borders
 * through Typesetter::draw, and the Typesetter's cache is shared by every step for the whole
 * document.
 */
#include "pdf/typesetter.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgRenderer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <numeric>

#include "pdf/markup.h"
#include "pdf/pdf_fonts.h"

namespace qx {

namespace {

// Lines are 1.2 times the font size apart, the usual leading of printed forms.
constexpr double LEADING = 1.2;
// Slack for comparing heights, so that a line summing to the room up to rounding still counts as
// fitting; it also keeps a column count such as 499.9999/250 from dropping a column.
constexpr double EPS = 1e-6;

}  // namespace

// The device is kept so that every laid-out document takes its font metrics from it rather than
// from the screen.
Typesetter::Typesetter(QPaintDevice* device) : device_(device), family_(courier_family()) {}

Typesetter::~Typesetter() = default;

// The key holds only what changes line breaking: size, boldness, alignment, width to three
// decimals, right indent and text. Background, space after, first_line and line_count are left
// out, so every piece of one paragraph shares one layout. The text goes last, after fields that
// are plain numbers.
const Typesetter::Laid& Typesetter::laid(const Paragraph& p, double width) {
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                            .arg(p.style.size)
                            .arg(int(p.style.bold))
                            .arg(int(p.style.align))
                            .arg(width, 0, 'f', 3)
                            .arg(p.style.right_indent)
                            .arg(p.text);
    auto it = cache_.find(key);
    if (it != cache_.end()) {
        return *it;
    }
    // The document sits behind a shared_ptr because a QTextDocument cannot be copied, while a Laid
    // must be copyable to be stored in the QHash.
    auto doc = std::make_shared<QTextDocument>();
    // Layout against the PDF writer makes measured widths match the drawn ones at 72 dots per
    // inch.
    doc->documentLayout()->setPaintDevice(device_);
    QFont font(family_);
    font.setPointSizeF(p.style.size);
    font.setBold(p.style.bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    doc->setDefaultFont(font);
    doc->setDocumentMargin(0);
    QTextOption option;
    // Design metrics with no hinting give unrounded glyph advances, so text_width and wrapping
    // agree with the printed result.
    option.setUseDesignMetrics(true);
    // A word wider than the cell breaks inside rather than running out of it.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc->setDefaultTextOption(option);
    doc->setDefaultStyleSheet(QStringLiteral("a { color: #1a4c8b; text-decoration: underline; }"));
    doc->setHtml(normalise_space(p.text));
    QTextCursor cursor(doc.get());
    // Selecting the whole document makes mergeBlockFormat below apply to every block, not only the
    // first.
    cursor.select(QTextCursor::Document);
    QTextBlockFormat block;
    block.setAlignment(p.style.align == TextAlign::Centre  ? Qt::AlignHCenter
                       : p.style.align == TextAlign::Right ? Qt::AlignRight
                                                           : Qt::AlignLeft);
    // The report reads left to right: a paragraph whose first letters are right-to-left
    // (a note in Hebrew) would otherwise run the other way, and its other notes with it.
    block.setLayoutDirection(Qt::LeftToRight);
    // A fixed height gives each line the same step whatever glyphs it holds, for example 12 points
    // for a 10-point font.
    block.setLineHeight(p.style.size * LEADING, QTextBlockFormat::FixedHeight);
    block.setTopMargin(0);
    block.setBottomMargin(0);
    // The right margin narrows the wrap width of every block by the indent.
    block.setRightMargin(p.style.right_indent);
    cursor.mergeBlockFormat(block);
    // The width is set after the formats; the lines read below come from the layout at this width.
    doc->setTextWidth(width);

    Lines lines;
    auto* layout = doc->documentLayout();
    // Line tops are in document coordinates, the block's top plus the line's offset inside it.
    // `at` keeps block and line numbers so that draw can find each QTextLine again.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const double top = layout->blockBoundingRect(b).top();
        const QTextLayout* text = b.layout();
        for (int i = 0; i < text->lineCount(); ++i) {
            lines.tops.push_back(top + text->lineAt(i).y());
            lines.at.emplace_back(b.blockNumber(), i);
        }
    }
    // The document height serves as the top of the line after the last one; see line_top.
    lines.height = layout->documentSize().height();
    // insert returns an iterator to the stored entry, so the returned reference is the cached
    // value.
    return *cache_.insert(key, Laid{std::move(doc), std::move(lines)});
}

const Typesetter::Lines& Typesetter::lines(const Paragraph& paragraph, double width) {
    return laid(paragraph, width).lines;
}

namespace {

// The lines [from, to) of a paragraph piece, and whether it ends the paragraph.
struct Piece {
    int from = 0, to = 0;
    bool last = true;
};

// Clamps a paragraph's requested lines to those it has. With 10 lines, first_line 4 and line_count
// 3 give [4, 7) and last false. A line_count of -1 gives [4, 10) and last true, and first_line 12
// gives the empty piece [10, 10).
Piece piece_of(const Paragraph& p, const Typesetter::Lines& lines) {
    const int n = int(lines.tops.size());
    Piece piece;
    piece.from = std::min(p.first_line, n);
    piece.to = p.line_count < 0 ? n : std::min(n, piece.from + p.line_count);
    piece.last = piece.to == n;
    return piece;
}

// Any index past the last line yields the text height, so a piece ending with the paragraph
// includes its last line's full height.
double line_top(const Typesetter::Lines& lines, int i) {
    return i < int(lines.tops.size()) ? lines.tops[i] : lines.height;
}

}  // namespace

// A piece's height runs from its first line's top to the next piece's top. With tops 0, 12, 24 and
// height 36, the piece [1, 3) is 36 − 12 = 24 points, plus space after only because it ends the
// paragraph.
double Typesetter::height(const Element& element, double width) {
    if (const auto* p = std::get_if<Paragraph>(&element)) {
        const Lines& l = lines(*p, width);
        const Piece piece = piece_of(*p, l);
        return line_top(l, piece.to) - line_top(l, piece.from) +
               (piece.last ? p->style.space_after : 0);
    }
    if (const auto* image = std::get_if<PdfImage>(&element)) {
        return image->height;
    }
    // Anything that is neither paragraph nor image is read as a drawing.
    return std::get<PdfDrawing>(element).height;
}

double Typesetter::height(const Cell& cell, double width) {
    double h = 0;
    for (const Element& element : cell) {
        h += height(element, width);
    }
    return h;
}

double Typesetter::natural_width(const Element& element) {
    if (const auto* image = std::get_if<PdfImage>(&element)) {
        return image->width;
    }
    if (const auto* drawing = std::get_if<PdfDrawing>(&element)) {
        return drawing->width;
    }
    return 0;
}

// At 100000 points no line wraps, so idealWidth is the widest line; this layout is cached like any
// other width.
double Typesetter::text_width(const Paragraph& paragraph) {
    constexpr double UNBOUNDED = 100000;
    return laid(paragraph, UNBOUNDED).document->idealWidth();
}

void Typesetter::draw(QPainter& painter, const Element& element, QPointF at, double width) {
    if (const auto* p = std::get_if<Paragraph>(&element)) {
        // The text is asked for only now; the copy has the callable cleared, so the recursive call
        // draws it as a plain paragraph.
        if (p->drawn_text) {
            Paragraph known = *p;
            known.text = (*p->drawn_text)();
            known.drawn_text.reset();
            draw(painter, known, at, width);
            return;
        }
        const Laid& l = laid(*p, width);
        const Piece piece = piece_of(*p, l.lines);
        // Shifting by the piece's first line top puts that line at `at`. A piece starting at top
        // 36 drawn at y 100 puts the document origin at 64.
        const double top = line_top(l.lines, piece.from);
        const double text_h = line_top(l.lines, piece.to) - top;
        // The band covers only the piece's lines, not the space after it.
        if (p->style.background) {
            painter.fillRect(QRectF(at.x(), at.y(), width, text_h), *p->style.background);
        }
        painter.save();
        painter.translate(at.x(), at.y() - top);
        if (p->whole()) {
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette.setColor(QPalette::Text, Qt::black);
            // The palette sets the default text colour; links keep the colour from the style
            // sheet.
            l.document->documentLayout()->draw(&painter, context);
        } else {
            // Line by line: the document's own drawing also draws the line above a clip.
            painter.setClipRect(QRectF(0, top, width, text_h), Qt::IntersectClip);
            painter.setPen(Qt::black);
            for (int i = piece.from; i < piece.to; ++i) {
                const QTextBlock block = l.document->findBlockByNumber(l.lines.at[i].first);
                // Each line is drawn at its block's position, the same offset the document layout
                // itself uses.
                block.layout()
                    ->lineAt(l.lines.at[i].second)
                    .draw(&painter, block.layout()->position());
            }
        }
        painter.restore();
    } else if (const auto* image = std::get_if<PdfImage>(&element)) {
        // Centred in the box; an image wider than the box gets a negative offset and spills
        // equally on both sides.
        painter.drawImage(
            QRectF(at.x() + (width - image->width) / 2, at.y(), image->width, image->height),
            image->image);
    } else {
        const auto& drawing = std::get<PdfDrawing>(element);
        drawing.svg->render(&painter, QRectF(at.x() + (width - drawing.width) / 2, at.y(),
                                             drawing.width, drawing.height));
    }
}

namespace {

// A cell and the cells its span covers.
struct Owner {
    // Top-left cell of a span and how many columns and rows it covers; an unspanned cell covers 1
    // by 1.
    int col = 0, row = 0, cols = 1, rows = 1;
};

struct Spans {
    std::vector<Owner> owners;
    // Every grid position gets an owner index, so `of` returns the span covering any cell.
    std::vector<std::vector<int>> at;  // [row][col]: index into owners

    const Owner& of(int col, int row) const { return owners[at[row][col]]; }
};

// Scans row by row and makes each unclaimed cell an owner, taking its extent from the span rule
// whose top-left it is. If several rules share that corner, the last one wins. Extents are clamped
// to the grid, and a range ending before its start still covers one cell. A span starting inside
// an earlier span finds its corner claimed and is dropped. Overlapped cells keep their first
// owner, so on a 3×2 grid the span {0,0,2,0} gives owner 0 the whole top row and owner 1 starts at
// (0,1).
Spans spans_of(const Page& page) {
    Spans s;
    s.at.assign(page.rows(), std::vector<int>(page.cols(), -1));
    std::vector<std::vector<int>> span_at(page.rows(), std::vector<int>(page.cols(), -1));
    std::vector<CellRange> spans;
    for (const StyleRule& rule : page.style) {
        if (rule.kind == StyleRule::Span) {
            spans.push_back(rule.range);
        }
    }
    for (int r = 0; r < page.rows(); ++r) {
        for (int c = 0; c < page.cols(); ++c) {
            if (s.at[r][c] >= 0) {
                continue;
            }
            Owner o{c, r, 1, 1};
            for (const CellRange& range : spans) {
                if (range.col0 == c && range.row0 == r) {
                    o.cols = std::max(1, std::min(range.col1, page.cols() - 1) - c + 1);
                    o.rows = std::max(1, std::min(range.row1, page.rows() - 1) - r + 1);
                }
            }
            const int index = int(s.owners.size());
            s.owners.push_back(o);
            for (int rr = r; rr < r + o.rows; ++rr) {
                for (int cc = c; cc < c + o.cols; ++cc) {
                    if (s.at[rr][cc] < 0) {
                        s.at[rr][cc] = index;
                    }
                }
            }
        }
    }
    return s;
}

// Sums [from, from + count); callers keep that range inside the vector.
double sum(const std::vector<double>& v, int from, int count) {
    return std::accumulate(v.begin() + from, v.begin() + from + count, 0.0);
}

// For text tables, the first and last columns are gutters CELL_PAD_X wide. Inner columns take the
// widest unwrapped paragraph of their single-column cells, then scale to fill the room between the
// gutters. With area 500 the room is 488, so natural widths 100 and 300 become 122 and 366. With
// no text measured, the room is split evenly; spanning cells and edge columns add nothing to the
// measure.
std::vector<double> text_table_widths(const Page& page, const Spans& spans, double area_w,
                                      Typesetter& ts) {
    const int n = page.cols();
    std::vector<double> widths(n, 0);
    for (const Owner& o : spans.owners) {
        if (o.cols != 1 || o.col == 0 || o.col == n - 1) {
            continue;
        }
        for (const Element& e : page.grid[o.row][o.col]) {
            if (const auto* p = std::get_if<Paragraph>(&e)) {
                // A little over the measure, so that rounding never wraps the longest line.
                widths[o.col] = std::max(widths[o.col], ts.text_width(*p) + 2 * CELL_PAD_X + 1);
            }
        }
    }
    const double natural = sum(widths, 0, n);
    const double room = area_w - 2 * CELL_PAD_X;
    for (int c = 1; c < n - 1; ++c) {
        widths[c] = natural > 0 ? widths[c] * room / natural : room / std::max(1, n - 2);
    }
    widths[0] = CELL_PAD_X;
    widths[n - 1] = CELL_PAD_X;
    return widths;
}

// Explicit widths win when there is one per column. Otherwise every column is sized by its widest
// image or drawing plus padding, and what the area has left is shared evenly among columns holding
// none, or given to the last column if all hold one. For example, area 500 with a 100-point image
// in column 0 of 3 gives 112, 194 and 194. When nothing is left, columns without images stay 0
// wide.
std::vector<double> column_widths(const Page& page, const Spans& spans, double area_w,
                                  Typesetter& ts) {
    if (int(page.col_widths.size()) == page.cols()) {
        return page.col_widths;
    }
    if (page.text_table && page.cols() >= 3) {
        return text_table_widths(page, spans, area_w, ts);
    }
    std::vector<double> widths(page.cols(), 0);
    std::vector<bool> sized(page.cols(), false);
    for (const Owner& o : spans.owners) {
        if (o.cols != 1) {
            continue;
        }
        for (const Element& e : page.grid[o.row][o.col]) {
            const double w = Typesetter::natural_width(e);
            if (w > 0) {
                widths[o.col] = std::max(widths[o.col], w + 2 * CELL_PAD_X);
                sized[o.col] = true;
            }
        }
    }
    const double left = area_w - sum(widths, 0, page.cols());
    if (left > 0 && page.cols() > 0) {
        const int flexible = int(std::count(sized.begin(), sized.end(), false));
        for (int c = 0; c < page.cols(); ++c) {
            if (flexible == 0 ? c == page.cols() - 1 : !sized[c]) {
                widths[c] += left / std::max(1, flexible);
            }
        }
    }
    return widths;
}

// A whole paragraph with a background, the kind of band that heads a group of items.
bool is_banded_heading(const Element& e) {
    const auto* p = std::get_if<Paragraph>(&e);
    return p && p->whole() && p->style.background;
}

// What of a flow is still to be placed: the items of `cell` from `at` on. One list serves
// the page and all its continuation pages, so that it is never copied per page or cell.
struct Pending {
    // A copy of the flowing cell; take overwrites a cut paragraph in it with its remainder.
    Cell cell;
    std::size_t at = 0;
    bool empty() const { return at >= cell.size(); }
};

// What fills a cell: the items placed, where the pending items go on, and what is left of
// a paragraph cut there.
struct Filled {
    Cell placed;
    std::size_t next = 0;
    std::optional<Paragraph> rest;
};

// Works out what of `pending` fills a cell `width` wide and `room` high, changing nothing;
// a paragraph that does not fit whole is cut after its last line that does.
Filled fill(const Pending& pending, double width, double room, bool must_place, Typesetter& ts) {
    Filled f;
    const Cell& items = pending.cell;
    double y = 0;
    std::size_t i = pending.at;
    for (; i < items.size(); ++i) {
        const double h = ts.height(items[i], width);
        if (y + h <= room + EPS) {
            f.placed.push_back(items[i]);
            y += h;
            continue;
        }
        if (const auto* p = std::get_if<Paragraph>(&items[i])) {
            const Typesetter::Lines& l = ts.lines(*p, width);
            const int n = int(l.tops.size());
            const int from = std::min(p->first_line, n);
            const int to = p->line_count < 0 ? n : std::min(n, from + p->line_count);
            int fit = 0;
            while (from + fit + 1 < to &&
                   line_top(l, from + fit + 1) - line_top(l, from) <= room - y + EPS) {
                ++fit;
            }
            if (fit > 0) {
                Paragraph head = *p;
                head.line_count = fit;
                f.placed.push_back(head);
                f.rest = *p;
                f.rest->first_line = from + fit;
                f.rest->line_count = to == n ? -1 : to - from - fit;
            }
        }
        break;
    }
    f.next = i;
    const bool left = i < items.size();
    // A banded heading stays with what it heads; being whole, it is the item before `next`.
    if (left && f.placed.size() > 1 && is_banded_heading(f.placed.back())) {
        f.placed.pop_back();
        --f.next;
    }
    // A continuation page's first cell must take something, even an item taller than the room, so
    // that every page moves the flow forward and the page loop ends.
    if (f.placed.empty() && must_place && left) {
        f.placed.push_back(items[f.next]);
        ++f.next;
    }
    return f;
}

// Must follow the fill it is given on the same pending list; `next` indexes that list.
void take(Pending& pending, const Filled& filled) {
    pending.at = filled.next;
    if (filled.rest) {
        pending.cell[pending.at] = *filled.rest;
    }
}

// The page that carries on a flow: a heading, columns as wide as the cell the flow left,
// as many as the area holds, and the footer.
Page continuation(const Flow& flow, double col_w, QSizeF area) {
    const int k = std::max(1, int(area.width() / col_w + EPS));
    std::vector<std::vector<Cell>> grid(3, std::vector<Cell>(k));
    grid[0][0] = flow.heading;
    grid[2][0] = flow.footer;
    const QColor black(Qt::black);
    Page page(std::move(grid),
              {StyleRule::span({0, 0, k - 1, 0}), StyleRule::span({0, 2, k - 1, 2}),
               StyleRule::box({0, 0, k - 1, 1}, 0.25, black),
               StyleRule::grid({0, 1, k - 1, 1}, 0.25, black),
               StyleRule::align({0, 0, k - 1, 2}, VAlign::Top)});
    page.col_widths.assign(k, col_w);
    Flow next = flow;
    next.cells.clear();
    for (int c = 0; c < k; ++c) {
        next.cells.push_back(QPoint(c, 1));
    }
    next.continuation = true;
    page.flow = next;
    return page;
}

// Lays out one page, its flow cells filled from `pending`; what they do not hold stays there.
LaidOutPage lay_out_one(const Page& page, Pending& pending, QSizeF area, Typesetter& ts) {
    LaidOutPage out{page, {}, {}, 1};
    const Spans spans = spans_of(page);
    out.col_widths = column_widths(page, spans, area.width(), ts);
    const auto& widths = out.col_widths;
    auto inner_w = [&](const Owner& o) { return sum(widths, o.col, o.cols) - 2 * CELL_PAD_X; };
    auto is_flow = [&](const Owner& o) {
        if (!page.flow) {
            return false;
        }
        for (const QPoint& cell : page.flow->cells) {
            // Owners are compared by address, as both references point into spans.owners.
            if (&spans.of(cell.x(), cell.y()) == &o) {
                return true;
            }
        }
        return false;
    };

    std::vector<double>& heights = out.row_heights;
    heights.assign(page.rows(), 0);
    for (int r = 0; r < page.rows() && r < int(page.row_heights.size()); ++r) {
        heights[r] = page.row_heights[r].value_or(0);
    }
    for (const Owner& o : spans.owners) {
        if (o.rows == 1 && !is_flow(o)) {
            heights[o.row] = std::max(
                heights[o.row], ts.height(page.grid[o.row][o.col], inner_w(o)) + 2 * CELL_PAD_Y);
        }
    }
    for (const Owner& o : spans.owners) {
        if (o.rows > 1 && !is_flow(o)) {
            // A cell spanning rows 20 and 20 high that needs 55 points makes the last row 35.
            const double need = ts.height(page.grid[o.row][o.col], inner_w(o)) + 2 * CELL_PAD_Y;
            const double have = sum(heights, o.row, o.rows);
            if (need > have) {
                heights[o.row + o.rows - 1] += need - have;
            }
        }
    }

    if (page.flow && !page.flow->cells.empty()) {
        const Flow& flow = *page.flow;
        for (const QPoint& cell : flow.cells) {
            // The flow cells' own contents are dropped from the copy; the pending list holds what
            // goes into them.
            out.page.grid[cell.y()][cell.x()].clear();
        }
        double spare = std::max(0.0, area.height() - sum(heights, 0, page.rows()));
        for (std::size_t i = 0; i < flow.cells.size() && !pending.empty(); ++i) {
            const Owner& o = spans.of(flow.cells[i].x(), flow.cells[i].y());
            const double w = inner_w(o);
            const double have = sum(heights, o.row, o.rows);
            const double room = have + spare - 2 * CELL_PAD_Y;
            const bool must = flow.continuation && i == 0;
            Filled filled = fill(pending, w, room, must, ts);
            // When the last flow cell on the page still leaves items, the fill is redone with the
            // hint's height held back and the hint appended, so the hint always fits under the
            // content.
            if (filled.next < pending.cell.size() && i + 1 == flow.cells.size() &&
                !flow.hint.empty()) {
                filled = fill(pending, w, room - ts.height(flow.hint, w), must, ts);
                filled.placed.insert(filled.placed.end(), flow.hint.begin(), flow.hint.end());
            }
            take(pending, filled);
            // Measured from what was placed, hint included, so the row grows exactly by what the
            // cell took beyond its rows.
            const double used = ts.height(filled.placed, w) + 2 * CELL_PAD_Y;
            if (used > have) {
                heights[o.row + o.rows - 1] += used - have;
                spare = std::max(0.0, spare - (used - have));
            }
            out.page.grid[o.row][o.col] = std::move(filled.placed);
        }
    }

    const double total_w = sum(widths, 0, page.cols());
    const double total_h = sum(heights, 0, page.rows());
    // One factor for both directions, never above 1; a table 600 points wide in a 500-point area
    // is drawn at 5/6.
    out.scale = std::min({1.0, total_w > 0 ? area.width() / total_w : 1.0,
                          total_h > 0 ? area.height() / total_h : 1.0});
    return out;
}

}  // namespace

std::vector<LaidOutPage> lay_out_page(const Page& page, QSizeF area, Typesetter& ts) {
    // The first flow cell's items seed the pending list; a page without flow cells leaves it
    // empty.
    Pending pending;
    if (page.flow && !page.flow->cells.empty()) {
        const QPoint first = page.flow->cells.front();
        pending.cell = page.grid[first.y()][first.x()];
    }
    std::vector<LaidOutPage> pages;
    pages.push_back(lay_out_one(page, pending, area, ts));
    // Continuation pages, one after the other, while the flow has items left.
    while (!pending.empty() && pages.back().page.flow->continuation_pages) {
        const LaidOutPage& last = pages.back();
        const QPoint first = last.page.flow->cells.front();
        const Spans spans = spans_of(last.page);
        const Owner& o = spans.of(first.x(), first.y());
        // Continuation columns take the width of the cell the flow started in on the previous
        // sheet.
        const Page next = continuation(*last.page.flow, sum(last.col_widths, o.col, o.cols), area);
        pages.push_back(lay_out_one(next, pending, area, ts));
    }
    return pages;
}

std::vector<LaidOutPage> lay_out(const std::vector<PageElement>& elements, QSizeF area,
                                 Typesetter& ts) {
    std::vector<LaidOutPage> pages;
    for (const PageElement& element : elements) {
        // Only pages make sheets; other element kinds are passed over here.
        if (const auto* page = std::get_if<Page>(&element)) {
            for (LaidOutPage& laid : lay_out_page(*page, area, ts)) {
                pages.push_back(std::move(laid));
            }
        }
    }
    return pages;
}

void draw_page(QPainter& painter, const LaidOutPage& laid, QPointF origin, Typesetter& ts) {
    const Page& page = laid.page;
    const Spans spans = spans_of(page);
    // Cumulative column and row edges: widths 6, 200, 6 give xs 0, 6, 206, 212. rect_of takes
    // inclusive cell ranges.
    std::vector<double> xs{0}, ys{0};
    for (double w : laid.col_widths) {
        xs.push_back(xs.back() + w);
    }
    for (double h : laid.row_heights) {
        ys.push_back(ys.back() + h);
    }
    auto rect_of = [&](int c0, int r0, int c1, int r1) {
        return QRectF(QPointF(xs[c0], ys[r0]), QPointF(xs[c1 + 1], ys[r1 + 1]));
    };

    painter.save();
    painter.translate(origin);
    // Scaling after the translation shrinks the table about the sheet's margin corner.
    painter.scale(laid.scale, laid.scale);
    for (const Owner& o : spans.owners) {
        const Cell& cell = page.grid[o.row][o.col];
        if (cell.empty()) {
            continue;
        }
        const QRectF rect = rect_of(o.col, o.row, o.col + o.cols - 1, o.row + o.rows - 1);
        const double w = rect.width() - 2 * CELL_PAD_X;
        VAlign valign = VAlign::Top;
        // The last Valign rule covering the owner's top-left cell wins; top is the default.
        for (const StyleRule& rule : page.style) {
            if (rule.kind == StyleRule::Valign && rule.range.contains(o.col, o.row)) {
                valign = rule.valign;
            }
        }
        const double content = ts.height(cell, w);
        const double room = rect.height() - 2 * CELL_PAD_Y;
        double y = rect.top() + CELL_PAD_Y;
        if (valign == VAlign::Middle) {
            // Content taller than the room is not shifted up; it starts at the top and runs over.
            y += std::max(0.0, (room - content) / 2);
        } else if (valign == VAlign::Bottom) {
            y += std::max(0.0, room - content);
        }
        for (const Element& element : cell) {
            ts.draw(painter, element, QPointF(rect.left() + CELL_PAD_X, y), w);
            y += ts.height(element, w);
        }
    }
    for (const StyleRule& rule : page.style) {
        if (rule.kind != StyleRule::Grid && rule.kind != StyleRule::Box) {
            continue;
        }
        // Ranges are clamped to the grid so that whole-row or whole-column rules stay inside it.
        const CellRange r{rule.range.col0, rule.range.row0,
                          std::min(rule.range.col1, page.cols() - 1),
                          std::min(rule.range.row1, page.rows() - 1)};
        QPen pen(rule.color, rule.width);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A box outlines the whole range. A grid outlines each owner whose top-left lies in the
        // range, cut off at the range's right and bottom edges.
        if (rule.kind == StyleRule::Box) {
            painter.drawRect(rect_of(r.col0, r.row0, r.col1, r.row1));
            continue;
        }
        for (const Owner& o : spans.owners) {
            if (r.contains(o.col, o.row)) {
                painter.drawRect(rect_of(o.col, o.row, std::min(o.col + o.cols - 1, r.col1),
                                         std::min(o.row + o.rows - 1, r.row1)));
            }
        }
    }
    painter.restore();
}

void draw_page_number(QPainter& painter, const LaidOutPage& laid, QPointF origin, Typesetter& ts,
                      const ParagraphStyle& style, int number, int count) {
    if (laid.row_heights.empty()) {
        return;
    }
    const double width = sum(laid.col_widths, 0, int(laid.col_widths.size()));
    // The sum of every row but the last is the top of the last row.
    const double top = sum(laid.row_heights, 0, int(laid.row_heights.size()) - 1);
    Paragraph label{style, QStringLiteral("Page %1 of %2").arg(number).arg(count)};
    painter.save();
    painter.translate(origin);
    painter.scale(laid.scale, laid.scale);
    ts.draw(painter, label, QPointF(CELL_PAD_X, top + CELL_PAD_Y), width - 2 * CELL_PAD_X);
    painter.restore();
}

QByteArray render_pdf(const std::vector<PageElement>& elements, const SheetGeometry& geometry,
                      const std::optional<PageNumbering>& numbering,
                      const std::function<void()>& after_page) {
    // The writer lives in the inner scope, so it and the painter are done with the buffer before
    // its bytes are read.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one device unit is one point, so layout sizes and page geometry
        // share units.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(
            QPageSize(geometry.size, QPageSize::Point, QString(), QPageSize::ExactMatch),
            QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
        Typesetter ts(&writer);
        // The whole document is laid out before painting begins, so the page count is known for
        // numbering.
        const std::vector<LaidOutPage> pages = lay_out(elements, geometry.area(), ts);
        QPainter painter;
        if (!painter.begin(&writer)) {
            // Thrown before any page is drawn if the painter cannot begin on the writer.
            throw PdfError("The report pages could not be drawn.");
        }
        // A logo keeps its pixels: Qt would otherwise store photos-like images as JPEG.
        painter.setRenderHint(QPainter::LosslessImageRendering);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (i > 0) {
                // A new page is started before each page but the first, which the writer already
                // holds.
                writer.newPage();
            }
            const QPointF origin(geometry.margin, geometry.margin);
            draw_page(painter, pages[i], origin, ts);
            if (numbering) {
                // The count adds the pages that numbering reports as appended to those laid out
                // here.
                draw_page_number(painter, pages[i], origin, ts, numbering->style, int(i) + 1,
                                 int(pages.size()) + numbering->appended);
            }
            if (after_page) {
                after_page();
            }
        }
        painter.end();
    }
    return buffer.data();
}

}  // namespace qx

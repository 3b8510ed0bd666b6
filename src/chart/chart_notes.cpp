#include <QFontMetricsF>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <vector>

#include "chart/chart_items.h"
#include "chart/line_chart.h"
#include "store/logger.h"

namespace qx {

namespace {
constexpr double NOTE_MARKER_PT = 6;
constexpr double NOTE_TEXT_PT = 11;
constexpr double NOTE_HALO_PT = 1;
constexpr double NOTE_HIT_PT = 5;
constexpr double CURVE_HIT_PT = 2;
// The view's ends pass through day numbers; a note on an end must not fall out by the
// rounding of that trip.
constexpr std::int64_t VIEW_EDGE_SLACK_US = 2;
// How many lines a note's text may move up or down to get clear of the others.
constexpr int MAX_LINES_AWAY = 6;
constexpr double OCCUPANCY_CELL_PX = 64;
// Less overlap than this is rounding, not overprinting.
constexpr double FREE_AREA_PX2 = 0.01;
// Where thousands of notes crowd a chart, looking for free places costs time growing with
// the square of their number; after this many looks at what is drawn, the texts left keep
// their own places (a chart that crowded is no longer read text by text).
constexpr std::size_t MAX_PLACEMENT_VISITS = 20'000'000;

// What is already drawn where: note texts and markers, found by the cells they cover, so
// that placing many notes stays far from comparing each with all others.
class Occupancy {
public:
    // A marker carries its centre, so that a text passes over its own note's marker.
    void add(const QRectF& box, std::optional<QPointF> centre = std::nullopt) {
        const int id = int(boxes_.size());
        boxes_.push_back({box, centre});
        seen_.push_back(0);
        for_cells(box, [&](qint64 cell) { cells_[cell].push_back(id); });
    }

    // The area of `box` that lies over what is drawn already, but for the marker at `own`,
    // plus `outside`. Once that reaches `enough`, the rest is not added up.
    double overlap(const QRectF& box, QPointF own, double outside, double enough) {
        ++query_;
        double area = 0;
        bool done = false;
        for_cells(box, [&](qint64 cell) {
            const auto found = cells_.constFind(cell);
            if (found == cells_.constEnd() || done) {
                return;
            }
            visits_ += found->size();
            for (int id : *found) {
                const Entry& e = boxes_[std::size_t(id)];
                if (seen_[std::size_t(id)] == query_ || e.box.right() <= box.left() ||
                    box.right() <= e.box.left() || e.box.bottom() <= box.top() ||
                    box.bottom() <= e.box.top() ||
                    (e.centre && QLineF(*e.centre, own).length() < 0.5)) {
                    continue;
                }
                seen_[std::size_t(id)] = query_;
                const QRectF common = e.box.intersected(box);
                area += common.width() * common.height();
                if (area + outside >= enough) {
                    done = true;
                    return;
                }
            }
        });
        return area + outside;
    }

    // How many drawn things all queries have looked at.
    std::size_t visits() const { return visits_; }

private:
    struct Entry {
        QRectF box;
        std::optional<QPointF> centre;
    };

    template <class Fn>
    static void for_cells(const QRectF& box, Fn fn) {
        const qint64 x0 = qint64(std::floor(box.left() / OCCUPANCY_CELL_PX));
        const qint64 x1 = qint64(std::floor(box.right() / OCCUPANCY_CELL_PX));
        const qint64 y0 = qint64(std::floor(box.top() / OCCUPANCY_CELL_PX));
        const qint64 y1 = qint64(std::floor(box.bottom() / OCCUPANCY_CELL_PX));
        for (qint64 y = y0; y <= y1; ++y) {
            for (qint64 x = x0; x <= x1; ++x) {
                // Shifted unsigned: a box may lie left of or above the plot.
                fn(qint64((quint64(y) << 32) ^ (quint64(x) & 0xffffffffu)));
            }
        }
    }

    std::vector<Entry> boxes_;
    std::vector<int> seen_;
    int query_ = 0;
    std::size_t visits_ = 0;
    QHash<qint64, std::vector<int>> cells_;
};

double area_outside(const QRectF& box, const QRectF& plot) {
    if (plot.contains(box)) {
        return 0;
    }
    const QRectF inside = box.intersected(plot);
    return box.width() * box.height() - inside.width() * inside.height();
}

// Where a text may stand, best first: where it belongs (right of its marker, on its
// baseline); to the left of the marker, as far from it as its two leading spaces keep it
// on the right; then a line up, a line down, two lines up and so on, each on the right and
// on the left.
std::vector<QPointF> text_shifts(const QRectF& ink, double line, double gap) {
    const double left = -(ink.right() + gap);
    std::vector<QPointF> shifts{{0, 0}, {left, 0}};
    for (int k = 1; k <= MAX_LINES_AWAY; ++k) {
        for (double dy : {-k * line, k * line}) {
            shifts.emplace_back(0, dy);
            shifts.emplace_back(left, dy);
        }
    }
    return shifts;
}
}  // namespace

QString shorten_text(const QString& txt, int max_chars, int max_lines) {
    int end = 0, lines = 1;
    for (; end < txt.size() && end < max_chars; ++end) {
        if (txt[end] == QLatin1Char('\n') && ++lines > max_lines) {
            break;
        }
    }
    if (end == txt.size()) {
        return txt;
    }
    // The ellipsis takes the last place.
    int keep = std::min(end, max_chars - 1);
    if (keep > 0 && txt[keep - 1].isHighSurrogate()) {
        --keep;
    }
    return txt.left(keep) + QChar(0x2026);
}

QString shorten_note_text(const QString& txt) {
    return shorten_text(txt, NOTE_MAX_CHARS, NOTE_MAX_LINES);
}

void LineChart::draw_note(std::optional<std::int64_t> note_id_db, int note_id_chart,
                          const QString& txt, std::pair<ChartTime, double> xy, bool show_txt,
                          const QColor& color, bool temp, bool redraw) {
    // Drawn again (its text turned on or off): the note's marker and dot from before go, or
    // every redraw of the notes would add another set of them.
    if (NoteHandle* old = !temp && note_id_db ? note_handles.get(*note_id_db) : nullptr) {
        if (old->text) {
            --note_texts_;
            note_text_chars_ -= int(old->text->text().size());
        }
        for (QCPAbstractItem* item :
             {static_cast<QCPAbstractItem*>(old->marker), static_cast<QCPAbstractItem*>(old->text),
              static_cast<QCPAbstractItem*>(old->dot)}) {
            if (item) {
                removeItem(item);
            }
        }
        *old = NoteHandle{old->chart_number, nullptr, nullptr, nullptr};
    }
    const auto [at, value] = xy;
    const Limits view = get_limits();
    const ChartTime from = ChartTime::from_day_number(view.x_from);
    const ChartTime to = ChartTime::from_day_number(view.x_to);
    // A note whose value is not a number has no place on the chart.
    if (at.us < from.us - VIEW_EDGE_SLACK_US || at.us > to.us + VIEW_EDGE_SLACK_US ||
        !(value >= view.y_from && value <= view.y_to)) {
        return;
    }
    // A temporary note has no number: only its marker and dot show.
    QString text = QStringLiteral("  ") + (temp ? QString() : QString::number(note_id_chart));
    if (show_txt) {
        text += QStringLiteral(": ") + shorten_note_text(txt);
    }
    debug(QStringLiteral("drawing note \"%1\" at \"%2\"")
              .arg(text, QStringLiteral("(%1, %2)")
                             .arg(at.format("%Y-%m-%d %H:%M:%S"), QString::number(value))));

    auto* marker = new NoteMarker(this, pt_to_px(NOTE_MARKER_PT), Qt::black);
    OutlinedText* label = note_texts_ < NOTE_TEXTS_MAX && note_text_chars_ < NOTE_TEXT_CHARS_MAX
                              ? new OutlinedText(this, pt_to_px(NOTE_HALO_PT))
                              : nullptr;
    auto* dot = new NoteMarker(this, pt_to_px(NOTE_MARKER_PT / 2), color);
    for (QCPItemPosition* pos : {marker->anchor, dot->anchor}) {
        pos->setAxes(xAxis, yAxis);
        pos->setCoords(at.seconds(), value);
    }
    marker->setLayer(QStringLiteral("notes"));
    dot->setLayer(QStringLiteral("notes"));
    if (label) {
        ++note_texts_;
        note_text_chars_ += int(text.size());
        label->position->setAxes(xAxis, yAxis);
        label->position->setCoords(at.seconds(), value);
        label->setLayer(QStringLiteral("note_texts"));
        QFont font = label->font();
        font.setFamily(QStringLiteral("DejaVu Sans"));
        font.setStyleHint(QFont::SansSerif);
        font.setPixelSize(qRound(pt_to_px(NOTE_TEXT_PT)));
        font.setWeight(QFont::Medium);
        label->setFont(font);
        label->setColor(Qt::black);
        label->setText(text);
    }

    if (!temp && note_id_db) {
        note_handles.set(*note_id_db, NoteHandle{note_id_chart, marker, label, dot});
    }
    if (redraw) {
        this->redraw();
    }
}

// Note texts in drawing order each take the first place where they overprint no other
// text nor another note's marker and stay inside the plot; a text that collides with
// nothing keeps its own place. Where no place is free, the least covered one is taken.
void LineChart::place_note_texts() {
    const QRectF plot = axisRect()->rect();
    Occupancy taken;
    std::vector<OutlinedText*> texts;
    for (int i = 0; i < itemCount(); ++i) {
        QCPAbstractItem* it = item(i);
        if (auto* marker = qobject_cast<NoteMarker*>(it)) {
            const QPointF centre = marker->anchor->pixelPosition();
            if (!plot.adjusted(-1, -1, 1, 1).contains(centre)) {
                continue;
            }
            const double r = marker->diameter_px() / 2;
            taken.add(QRectF(centre - QPointF(r, r), centre + QPointF(r, r)), centre);
        } else if (auto* text = qobject_cast<OutlinedText*>(it)) {
            texts.push_back(text);
        }
    }
    for (OutlinedText* text : texts) {
        text->set_shift({});
        if (taken.visits() > MAX_PLACEMENT_VISITS) {
            continue;
        }
        const QRectF ink = text->ink_box();
        if (ink.isNull()) {
            continue;
        }
        const QPointF at = text->position->pixelPosition();
        // A note left outside a zoomed view is not in it.
        if (!plot.adjusted(-1, -1, 1, 1).contains(at)) {
            continue;
        }
        QPointF best;
        double least = -1;
        const double gap = QFontMetricsF(text->font()).horizontalAdvance(QStringLiteral("  "));
        for (const QPointF& shift : text_shifts(ink, text->line_spacing(), gap)) {
            const QRectF box = ink.translated(at + shift);
            // A place that costs as much as the best so far cannot win: its sum may stop there.
            const double cost =
                taken.overlap(box, at, area_outside(box, plot), least < 0 ? qInf() : least);
            if (least < 0 || cost < least) {
                least = cost;
                best = shift;
            }
            if (cost < FREE_AREA_PX2) {
                break;
            }
        }
        text->set_shift(best);
        taken.add(ink.translated(at + best));
    }
}

void LineChart::clear_texts() {
    for (auto& [id, handle] : note_handles) {
        if (handle.text && hasItem(handle.text)) {
            removeItem(handle.text);
        }
        handle.text = nullptr;
    }
    note_texts_ = 0;
    note_text_chars_ = 0;
}

std::optional<std::int64_t> LineChart::note_at(const QPointF& pixel) const {
    for (const auto& [id, handle] : note_handles) {
        if (!handle.marker) {
            continue;
        }
        const QPointF d = handle.marker->center->pixelPosition() - pixel;
        if (std::hypot(d.x(), d.y()) <= pt_to_px(NOTE_HIT_PT)) {
            return id;
        }
    }
    return std::nullopt;
}

std::optional<QString> LineChart::curve_at(
    const QPointF& pixel, const std::function<bool(const QString& sid)>& accept) const {
    for (const auto& [sid, handle] : curve_handles) {
        if (accept && !accept(sid)) {
            continue;
        }
        for (const QCPGraph* graph : handle.graphs()) {
            const double d = graph->selectTest(pixel, false);
            if (d >= 0 && d <= pt_to_px(CURVE_HIT_PT)) {
                return sid;
            }
        }
    }
    return std::nullopt;
}

}  // namespace qx

#include <algorithm>
#include <cmath>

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
}  // namespace

QString shorten_note_text(const QString& txt) {
    int end = 0, lines = 1;
    for (; end < txt.size() && end < NOTE_MAX_CHARS; ++end) {
        if (txt[end] == QLatin1Char('\n') && ++lines > NOTE_MAX_LINES) {
            break;
        }
    }
    if (end == txt.size()) {
        return txt;
    }
    // The ellipsis takes the last place; a character of two UTF-16 units stays whole.
    int keep = std::min(end, NOTE_MAX_CHARS - 1);
    if (keep > 0 && txt[keep - 1].isHighSurrogate()) {
        --keep;
    }
    return txt.left(keep) + QChar(0x2026);
}

void LineChart::draw_note(std::optional<std::int64_t> note_id_db, int note_id_chart,
                          const QString& txt, std::pair<ChartTime, double> xy, bool show_txt,
                          const QColor& color, bool temp, bool redraw) {
    const auto [at, value] = xy;
    const Limits view = get_limits();
    const ChartTime from = ChartTime::from_day_number(view.x_from);
    const ChartTime to = ChartTime::from_day_number(view.x_to);
    // A note whose value is not a number has no place on the chart.
    if (at.us < from.us - VIEW_EDGE_SLACK_US || at.us > to.us + VIEW_EDGE_SLACK_US ||
        !(value >= view.y_from && value <= view.y_to)) {
        return;
    }
    QString text = QStringLiteral("  ") + QString::number(note_id_chart);
    if (show_txt) {
        text += QStringLiteral(": ") + shorten_note_text(txt);
    }
    debug(QStringLiteral("drawing note \"%1\" at \"%2\"")
              .arg(text, QStringLiteral("(%1, %2)")
                             .arg(at.format("%Y-%m-%d %H:%M:%S"), QString::number(value))));

    auto* marker = new NoteMarker(this, pt_to_px(NOTE_MARKER_PT), Qt::black);
    auto* label = new OutlinedText(this, pt_to_px(NOTE_HALO_PT));
    auto* dot = new NoteMarker(this, pt_to_px(NOTE_MARKER_PT / 2), color);
    for (QCPItemPosition* pos : {marker->anchor, label->position, dot->anchor}) {
        pos->setAxes(xAxis, yAxis);
        pos->setCoords(at.seconds(), value);
    }
    marker->setLayer(QStringLiteral("notes"));
    dot->setLayer(QStringLiteral("notes"));
    label->setLayer(QStringLiteral("note_texts"));
    QFont font = label->font();
    font.setFamily(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(qRound(pt_to_px(NOTE_TEXT_PT)));
    font.setWeight(QFont::Medium);
    label->setFont(font);
    label->setColor(Qt::black);
    label->setText(text);

    if (!temp && note_id_db) {
        note_handles.set(*note_id_db, NoteHandle{note_id_chart, marker, label, dot});
    }
    if (redraw) {
        this->redraw();
    }
}

void LineChart::clear_texts() {
    for (auto& [id, handle] : note_handles) {
        if (handle.text && hasItem(handle.text)) {
            removeItem(handle.text);
        }
        handle.text = nullptr;
    }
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
        const double d = handle.curve_handle->selectTest(pixel, false);
        if (d >= 0 && d <= pt_to_px(CURVE_HIT_PT)) {
            return sid;
        }
    }
    return std::nullopt;
}

}  // namespace qx

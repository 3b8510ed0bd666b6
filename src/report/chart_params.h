#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "report/curve_series.h"
#include "store/ordered_map.h"

namespace qx {

// Colour ("#rrggbb", lower case) and label of one curve as the user set them.
struct LegendEntry {
    QString color;
    QString curr_label;
    bool operator==(const LegendEntry& o) const {
        return color == o.color && curr_label == o.curr_label;
    }
};
using CustomLegend = OrderedMap<QString, LegendEntry>;

// The applied zoom keeps "absent" (never set) apart from "none" (set to no zoom);
// both mean the chart is not zoomed.
using AppliedZoom = std::optional<std::optional<Zoom>>;
inline std::optional<Zoom> zoom_of(const AppliedZoom& z) {
    return z ? *z : std::nullopt;
}

// What is charted: channels, range, legend, note texts and zoom.
struct ChartParams {
    std::optional<QString> master_channel;
    QStringList slave_channels;
    QStringList thermocouples;
    std::optional<double> chart_dt_start;
    std::optional<double> chart_dt_end;
    CustomLegend chart_custom_legend;
    bool show_notes_txt = false;
    AppliedZoom applied_zoom;
};

}  // namespace qx

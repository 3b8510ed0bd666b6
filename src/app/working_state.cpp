/*
 * Applies named changes to the shared working state CURRENT and writes the texts the log shows for
 * them. set_filter is the way in: it can first turn a local date-time into a stored timestamp,
 * then hands the key and value to apply_value, which picks the member by field (and, for "chart",
 * by name through apply_chart) and checks that the variant holds the kind that member takes. A
 * wrong kind or an unknown key throws std::invalid_argument before that member is set, so no log
 * line and no refresh follow. FilterKey::text and filter_value_text give the log its texts,
 * quoting strings and writing None, True and False.
 */
#include "app/working_state.h"

#include <QLocale>
#include <stdexcept>

#include "app/globals.h"
#include "store/local_time.h"
#include "store/logger.h"

namespace qx {

// Value-initialised, so every chart parameter starts at the default its struct gives it.
ChartParams _chart_templ() {
    return ChartParams{};
}

// A bare field logs as its name ("serial"); a named key logs as a pair, e.g. ('chart',
// 'master_channel').
QString FilterKey::text() const {
    if (!name) {
        return field;
    }
    return QStringLiteral("('%1', '%2')").arg(field, *name);
}

namespace {

// Shortest text that reads back to the same double, with ".0" added to a whole number so that it
// still looks like a float: 2 gives "2.0" and 2.5 stays "2.5", while an exponent form, inf or nan
// is left as it is.
QString number_text(double d) {
    QString text = QString::number(d, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) &&
        !text.contains(QLatin1String("inf")) && !text.contains(QLatin1String("nan"))) {
        text += QStringLiteral(".0");
    }
    return text;
}

// Each item is put in single quotes: {"a", "b"} gives ['a', 'b'], and an empty list gives [].
QString list_text(const QStringList& items) {
    QStringList quoted;
    for (const QString& item : items) {
        quoted << QStringLiteral("'%1'").arg(item);
    }
    return QStringLiteral("[%1]").arg(quoted.join(QStringLiteral(", ")));
}

// Being [[noreturn]] lets optional_text and as end on this call with no return of their own.
[[noreturn]] void bad_value(const FilterKey& key) {
    throw std::invalid_argument(
        QStringLiteral("wrong kind of value for %1").arg(key.text()).toStdString());
}

// An empty variant clears the member (nullopt), a QString sets it, and any other kind throws.
std::optional<QString> optional_text(const FilterKey& key, const FilterValue& value) {
    if (std::holds_alternative<std::monostate>(value)) {
        return std::nullopt;
    }
    if (auto s = std::get_if<QString>(&value)) {
        return *s;
    }
    bad_value(key);
}

// Returns a reference into `value`, so callers copy it straight into CURRENT while the variant is
// still alive.
template <class T>
const T& as(const FilterKey& key, const FilterValue& value) {
    if (auto v = std::get_if<T>(&value)) {
        return *v;
    }
    bad_value(key);
}

// Only a double is taken: a number sent as text throws rather than being parsed.
std::optional<double> optional_number(const FilterKey& key, const FilterValue& value) {
    if (std::holds_alternative<std::monostate>(value)) {
        return std::nullopt;
    }
    return as<double>(key, value);
}

// Needs key.name to be set, which apply_value checks before calling. The list and flag members
// take no empty variant, so they cannot be cleared this way, only set to an empty list or false.
void apply_chart(const FilterKey& key, const FilterValue& value) {
    ChartParams& chart = CURRENT.chart;
    const QString& name = *key.name;
    if (name == QLatin1String("master_channel")) {
        chart.master_channel = optional_text(key, value);
    } else if (name == QLatin1String("slave_channels")) {
        chart.slave_channels = as<QStringList>(key, value);
    } else if (name == QLatin1String("thermocouples")) {
        chart.thermocouples = as<QStringList>(key, value);
    } else if (name == QLatin1String("chart_dt_start")) {
        chart.chart_dt_start = optional_number(key, value);
    } else if (name == QLatin1String("chart_dt_end")) {
        chart.chart_dt_end = optional_number(key, value);
    } else if (name == QLatin1String("chart_custom_legend")) {
        chart.chart_custom_legend = as<CustomLegend>(key, value);
    } else if (name == QLatin1String("show_notes_txt")) {
        chart.show_notes_txt = as<bool>(key, value);
    } else if (name == QLatin1String("applied_zoom")) {
        // Both an empty variant and an empty optional<Zoom> clear the zoom.
        chart.applied_zoom = std::holds_alternative<std::monostate>(value)
                                 ? std::optional<Zoom>()
                                 : as<std::optional<Zoom>>(key, value);
    } else {
        throw std::invalid_argument(
            QStringLiteral("unknown chart parameter %1").arg(name).toStdString());
    }
}

// "chart", "settings" and "title_fields" need a name; without one they fall to the last branch and
// throw. Members not listed here, such as attach_ids or flag_zooming, are rejected by set_filter
// as unknown keys.
void apply_value(const FilterKey& key, const FilterValue& value) {
    const QString& field = key.field;
    if (field == QLatin1String("chart") && key.name) {
        apply_chart(key, value);
    } else if (field == QLatin1String("settings") && key.name) {
        // "enable" is the check box's bool; any other name adds or replaces a stored text under
        // that name.
        if (*key.name == QLatin1String("enable")) {
            CURRENT.settings.enable = as<bool>(key, value);
        } else {
            CURRENT.settings.values.set(*key.name, as<QString>(key, value));
        }
    } else if (field == QLatin1String("title_fields") && key.name) {
        CURRENT.title_fields.set(*key.name, as<QString>(key, value));
    } else if (field == QLatin1String("controller_id")) {
        CURRENT.controller_id = optional_text(key, value);
    } else if (field == QLatin1String("serial")) {
        CURRENT.serial = optional_text(key, value);
    } else if (field == QLatin1String("flag_multi_db")) {
        CURRENT.flag_multi_db = as<bool>(key, value);
    } else if (field == QLatin1String("flag_editing_cal_cert_fields")) {
        CURRENT.flag_editing_cal_cert_fields = as<bool>(key, value);
    } else if (field == QLatin1String("cert_ids")) {
        CURRENT.cert_ids = as<std::vector<std::int64_t>>(key, value);
    } else {
        throw std::invalid_argument(
            QStringLiteral("unknown working-state key %1").arg(key.text()).toStdString());
    }
}

}  // namespace

// A legend logs like {'s1': {'color': '#f00', 'curr_label': 'T1'}} and a zoom like ((0.0, 10.0),
// (20.0, 80.5)); a date-time is written with no time zone or milliseconds.
QString filter_value_text(const FilterValue& value) {
    struct Visitor {
        QString operator()(std::monostate) const { return QStringLiteral("None"); }
        QString operator()(const QString& s) const { return s; }
        QString operator()(const QStringList& l) const { return list_text(l); }
        QString operator()(bool b) const {
            return b ? QStringLiteral("True") : QStringLiteral("False");
        }
        QString operator()(double d) const { return number_text(d); }
        QString operator()(const QDateTime& dt) const {
            return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
        QString operator()(const CustomLegend& legend) const {
            QStringList parts;
            for (const auto& [sid, entry] : legend) {
                parts << QStringLiteral("'%1': {'color': '%2', 'curr_label': '%3'}")
                             .arg(sid, entry.color, entry.curr_label);
            }
            return QStringLiteral("{%1}").arg(parts.join(QStringLiteral(", ")));
        }
        QString operator()(const std::optional<Zoom>& zoom) const {
            if (!zoom) {
                return QStringLiteral("None");
            }
            return QStringLiteral("((%1, %2), (%3, %4))")
                .arg(number_text(zoom->x_from), number_text(zoom->x_to), number_text(zoom->y_from),
                     number_text(zoom->y_to));
        }
        QString operator()(const std::vector<std::int64_t>& ids) const {
            QStringList parts;
            for (std::int64_t id : ids) {
                parts << QString::number(id);
            }
            return QStringLiteral("[%1]").arg(parts.join(QStringLiteral(", ")));
        }
    };
    return std::visit(Visitor{}, value);
}

// `value` is taken by value so that the converted timestamp can replace the date-time; the change
// and the log then both see the converted form.
void set_filter(const FilterKey& key, FilterValue value, bool localdt_to_ts,
                const std::function<void()>& refresh) {
    // Asking for the conversion with anything but a QDateTime throws.
    if (localdt_to_ts) {
        value = get_ts_from_localdt(as<QDateTime>(key, value));
    }
    // Applied before logging, so a rejected value leaves no log line and does not call `refresh`.
    apply_value(key, value);
    debug(QStringLiteral("set filter \"%1\" to: \"%2\"")
              .arg(log_excerpt(key.text()), log_excerpt(filter_value_text(value))));
    // An empty std::function means the caller refreshes on its own.
    if (refresh) {
        refresh();
    }
}

}  // namespace qx

#include "store/controller_db.h"

#include <QStringList>
#include <algorithm>
#include <limits>
#include <stdexcept>

namespace qx {

namespace {

OrderedMap<QString, int> make_channel_table(const char* pattern) {
    OrderedMap<QString, int> table;
    for (int n = 1; n <= 24; ++n) {
        table.set(QString::fromLatin1(pattern).arg(n), n - 1);
    }
    return table;
}

std::invalid_argument bad_value(const QString& what, const QString& value) {
    return std::invalid_argument(QStringLiteral("%1: \"%2\"").arg(what, value).toStdString());
}

// "?, ?, ?" with one placeholder per value, the values appended to `values`.
QString placeholders(const std::vector<int>& ids, Values& values) {
    QStringList marks;
    for (int id : ids) {
        marks << QStringLiteral("?");
        values.emplace_back(std::int64_t{id});
    }
    return marks.join(QStringLiteral(", "));
}

QString ip_filter(const ControllerScope& scope, const QString& column, Values& values) {
    if (!scope.multi_db) {
        return QString();
    }
    values.emplace_back(std::int64_t{scope.ip});
    return QStringLiteral(" AND %1 = ?").arg(column);
}

// Below this many row ids a full scan is cheap, and exact whatever order the rows
// were written in (as small files assembled by hand may be).
constexpr std::int64_t BISECT_MIN_ROWS = 100000;
// Clock corrections of the logging software may put a reading slightly out of order.
constexpr double BISECT_MARGIN_MS = 3600.0 * 1000.0;

// Bisects the row ids of point for the first id whose reading is at or after the lower
// bound, and the first whose reading is after the upper bound, both at once. Yields one
// row (first_id, end_id): the readings in range have first_id <= id < end_id. A reading
// without a time counts as the earliest, so that every step narrows the range.
const char* const ID_RANGE_CTE =
    "WITH RECURSIVE bisect(lo1, hi1, lo2, hi2) AS ("
    " SELECT lo, hi, lo, hi"
    " FROM (SELECT (SELECT min(id) FROM point) AS lo, (SELECT max(id) FROM point) + 1 AS hi)"
    " UNION ALL"
    " SELECT CASE WHEN lo1 < hi1 AND coalesce((SELECT time FROM point WHERE id >= (lo1 + hi1) / 2"
    " ORDER BY id LIMIT 1), 0) < ? THEN (lo1 + hi1) / 2 + 1 ELSE lo1 END,"
    " CASE WHEN lo1 < hi1 AND coalesce((SELECT time FROM point WHERE id >= (lo1 + hi1) / 2"
    " ORDER BY id LIMIT 1), 0) >= ? THEN (lo1 + hi1) / 2 ELSE hi1 END,"
    " CASE WHEN lo2 < hi2 AND coalesce((SELECT time FROM point WHERE id >= (lo2 + hi2) / 2"
    " ORDER BY id LIMIT 1), 0) <= ? THEN (lo2 + hi2) / 2 + 1 ELSE lo2 END,"
    " CASE WHEN lo2 < hi2 AND coalesce((SELECT time FROM point WHERE id >= (lo2 + hi2) / 2"
    " ORDER BY id LIMIT 1), 0) > ? THEN (lo2 + hi2) / 2 ELSE hi2 END"
    " FROM bisect WHERE lo1 < hi1 OR lo2 < hi2),"
    " id_range(first_id, end_id) AS ("
    " SELECT lo1, lo2 FROM bisect WHERE lo1 >= hi1 AND lo2 >= hi2) ";

void bind_id_range(double start_ts, double end_ts, Values& values) {
    const double low = start_ts - BISECT_MARGIN_MS;
    const double high = end_ts + BISECT_MARGIN_MS;
    values.emplace_back(low);
    values.emplace_back(low);
    values.emplace_back(high);
    values.emplace_back(high);
}

// Whether row ids can stand in for an index on time: the file is large enough for it to
// matter, and no reading's time lies more than the margin before a time logged earlier
// (nor is missing). A combined file gathered controller by controller fails this and is
// scanned in full. Worked out once per open file, with one pass over point.
bool ids_follow_time(DB& db) {
    const std::string key = "point_ids_follow_time";
    auto known = db.memo.find(key);
    if (known != db.memo.end()) {
        return known->second;
    }
    const Rows span = db.get_rows(
        QStringLiteral("SELECT (SELECT max(id) FROM point) - (SELECT min(id) FROM point) AS span"));
    bool ordered = !span.empty() && to_int(span.front()[QStringLiteral("span")]) >= BISECT_MIN_ROWS;
    if (ordered) {
        double latest = -std::numeric_limits<double>::infinity();
        db.scan_numbers(QStringLiteral("SELECT time FROM point ORDER BY id"), {},
                        [&](std::optional<double> time) {
                            ordered = time && *time >= latest - BISECT_MARGIN_MS;
                            latest = std::max(latest, time.value_or(latest));
                            return ordered;
                        });
    }
    db.memo[key] = ordered;
    return ordered;
}

}  // namespace

const OrderedMap<QString, int> CH_IDS = make_channel_table("Ch %1");
const OrderedMap<QString, int> TC_IDS = make_channel_table("TC %1");

std::optional<QString> ID_TO_NAME(const OrderedMap<QString, int>& table,
                                  std::int64_t channel_index) {
    for (const auto& [name, index] : table) {
        if (index == channel_index) {
            return name;
        }
    }
    return std::nullopt;
}

QString NAME_TO_ID_CH_TC(const QString& curve_name) {
    if (const int* index = CH_IDS.get(curve_name)) {
        return QString::number(*index);
    }
    if (const int* index = TC_IDS.get(curve_name)) {
        return QString::number(*index);
    }
    throw bad_value(QStringLiteral("Not a channel or thermocouple name"), curve_name);
}

std::uint32_t ip_to_decimal(const QString& address) {
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        throw bad_value(QStringLiteral("Not an IPv4 address"), address);
    }
    std::uint32_t result = 0;
    for (const QString& part : parts) {
        bool digits = !part.isEmpty() && part.size() <= 3;
        for (QChar c : part) {
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        }
        const uint octet = digits ? part.toUInt() : 256;
        if (octet > 255) {
            throw bad_value(QStringLiteral("Not an IPv4 address"), address);
        }
        result = result * 256 + octet;
    }
    return result;
}

QString decimal_to_ip(std::uint32_t value) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(value / 16777216)
        .arg(value % 16777216 / 65536)
        .arg(value % 65536 / 256)
        .arg(value % 256);
}

QString strip_parentheses(const QString& controller_id) {
    if (controller_id.startsWith(QLatin1Char('(')) && controller_id.endsWith(QLatin1Char(')'))) {
        return controller_id.mid(1, controller_id.size() - 2);
    }
    return controller_id;
}

QString controller_db_file(const QString& controller_id) {
    return QStringLiteral("%1-DB.db").arg(controller_id);
}

Rows query_readings(DB& db, const ControllerScope& scope, const std::vector<int>& control_ids,
                    const std::vector<int>& tc_ids, double start_ts, double end_ts,
                    bool slave_search) {
    Values values;
    const bool narrow = ids_follow_time(db);
    QString sql;
    if (narrow) {
        bind_id_range(start_ts, end_ts, values);
        sql = QString::fromLatin1(ID_RANGE_CTE);
    }
    sql += QStringLiteral(
        "SELECT point.channel AS channel, point.type AS type, point.value AS value,"
        " point.time AS time, point.id AS id");
    if (slave_search) {
        sql += QStringLiteral(
            ", COALESCE(cycle_params.slaves, '') AS slaves FROM point"
            " LEFT JOIN cycle_params ON cycle_params.point_id = point.id");
    } else {
        sql += QStringLiteral(" FROM point");
    }
    sql += narrow ? QStringLiteral(
                        " WHERE point.id >= (SELECT first_id FROM id_range)"
                        " AND point.id < (SELECT end_id FROM id_range) AND")
                  : QStringLiteral(" WHERE");
    sql += QStringLiteral(" ((point.type = 0 AND point.channel IN (%1))")
               .arg(placeholders(control_ids, values));
    if (!tc_ids.empty()) {
        sql += QStringLiteral(" OR (point.type = 4 AND point.channel IN (%1))")
                   .arg(placeholders(tc_ids, values));
    }
    sql += QStringLiteral(") AND point.time BETWEEN ? AND ?");
    values.emplace_back(start_ts);
    values.emplace_back(end_ts);
    sql += ip_filter(scope, QStringLiteral("point.ip"), values);
    sql += QStringLiteral(" ORDER BY point.type, point.channel, point.time");
    return db.get_rows(sql, values);
}

Rows query_channel_names(DB& db, const ControllerScope& scope, double start_ts, double end_ts) {
    Values values{start_ts, end_ts};
    const QString filter = ip_filter(scope, QStringLiteral("ip"), values);
    // With max(), SQLite takes the bare column name from the row holding the maximum.
    return db.get_rows(QStringLiteral("SELECT channel, name FROM ("
                                      "SELECT channel, name, max(time) FROM channel_names"
                                      " WHERE time BETWEEN ? AND ?%1 GROUP BY channel)"
                                      " ORDER BY channel")
                           .arg(filter),
                       values);
}

Rows query_notes(DB& db, const ControllerScope& scope, const std::vector<int>& control_ids,
                 double start_ts, double end_ts) {
    Values values;
    QString sql =
        QStringLiteral("SELECT channel, label, time, value, id FROM note WHERE channel IN (%1)")
            .arg(placeholders(control_ids, values));
    sql += QStringLiteral(" AND time BETWEEN ? AND ?");
    values.emplace_back(start_ts);
    values.emplace_back(end_ts);
    sql += ip_filter(scope, QStringLiteral("ip"), values);
    sql += QStringLiteral(" ORDER BY time");
    return db.get_rows(sql, values);
}

Rows query_named_cycles(DB& db, const ControllerScope& scope, int channel_index) {
    Values values{std::int64_t{channel_index}};
    const QString filter = ip_filter(scope, QStringLiteral("ip"), values);
    return db.get_rows(
        QStringLiteral("SELECT time, name FROM heat_cycles WHERE channel = ?%1 ORDER BY time DESC")
            .arg(filter),
        values);
}

std::optional<QString> query_serial_number(DB& db, const ControllerScope& scope) {
    const Rows rows =
        scope.multi_db
            ? db.get_rows(QStringLiteral("SELECT serial FROM serial_num WHERE ip = ? LIMIT 1"),
                          {std::int64_t{scope.ip}})
            : db.get_rows(QStringLiteral("SELECT serial FROM serial_num WHERE id = ?"),
                          {std::int64_t{1}});
    if (rows.empty()) {
        return std::nullopt;
    }
    return to_text(rows.front()[QStringLiteral("serial")]);
}

std::vector<std::uint32_t> query_controller_addresses(DB& db) {
    std::vector<std::uint32_t> addresses;
    for (const Record& row : db.get_rows(QStringLiteral("SELECT DISTINCT ip AS ip FROM point"))) {
        addresses.push_back(static_cast<std::uint32_t>(to_int(row[QStringLiteral("ip")])));
    }
    return addresses;
}

std::int64_t insert_note(DB& db, const ControllerScope& scope, int channel_index, double time_ts,
                         double value, const QString& label) {
    Values values{std::int64_t{channel_index}, time_ts, value, label};
    if (scope.multi_db) {
        values.emplace_back(std::int64_t{scope.ip});
        return db.execute(QStringLiteral("INSERT INTO note (channel, time, value, label, ip)"
                                         " VALUES (?, ?, ?, ?, ?)"),
                          values);
    }
    return db.execute(
        QStringLiteral("INSERT INTO note (channel, time, value, label) VALUES (?, ?, ?, ?)"),
        values);
}

void delete_note(DB& db, std::int64_t id) {
    db.execute(QStringLiteral("DELETE FROM note WHERE id = ?"), {id});
}

void update_note_label(DB& db, std::int64_t id, const QString& label) {
    db.execute(QStringLiteral("UPDATE note SET label = ? WHERE id = ?"), {label, id});
}

namespace {

// One pass over the channel's readings: each is paired with the one before it (LAG) and
// marked when the program starts or stops there; the last reading also yields the
// closing end one second later. Only the marked rows leave the window query.
Rows query_cycle_transitions(DB& db, const ControllerScope& scope, int channel_index) {
    Values values{std::int64_t{channel_index}};
    const QString filter = ip_filter(scope, QStringLiteral("ip"), values);
    const QString sql = QStringLiteral(
                            "WITH readings AS ("
                            "SELECT time, is_running,"
                            " LAG(is_running) OVER (ORDER BY time) AS previous,"
                            " LEAD(time) OVER (ORDER BY time) IS NULL AS is_last"
                            " FROM point WHERE type = 0 AND channel = ?%1),"
                            " marked AS MATERIALIZED ("
                            "SELECT time, is_running,"
                            " CASE WHEN is_running = 1 AND (previous IS NULL OR previous = 0)"
                            " THEN 'start' WHEN is_running = 0 AND previous = 1 THEN 'end'"
                            " END AS kind, is_last FROM readings"
                            " WHERE kind IS NOT NULL OR is_last)"
                            " SELECT time, is_running, kind FROM marked WHERE kind IS NOT NULL"
                            " UNION SELECT time + 1000, 0, 'end' FROM marked WHERE is_last"
                            " ORDER BY time")
                            .arg(filter);
    return db.get_rows(sql, values);
}

}  // namespace

std::vector<HeatCycle> get_cycles_for_channel(DB& db, const ControllerScope& scope,
                                              const QString& master_curve_name) {
    std::vector<HeatCycle> cycles;
    if (master_curve_name.isEmpty()) {
        return cycles;
    }
    const int* channel_index = CH_IDS.get(master_curve_name);
    if (!channel_index) {
        throw bad_value(QStringLiteral("Not a control channel name"), master_curve_name);
    }
    const Rows named = query_named_cycles(db, scope, *channel_index);
    const Rows transitions = query_cycle_transitions(db, scope, *channel_index);
    const QString time_col = QStringLiteral("time");
    const QString kind_col = QStringLiteral("kind");
    for (std::size_t i = 0; i + 1 < transitions.size(); i += 2) {
        const Record& start = transitions[i];
        const Record& end = transitions[i + 1];
        if (to_text(start[kind_col]) != QLatin1String("start") ||
            to_text(end[kind_col]) != QLatin1String("end")) {
            throw std::runtime_error(
                QStringLiteral("Heat cycle transitions do not pair up: %1 at %2 then %3 at %4")
                    .arg(to_text(start[kind_col]), to_text(start[time_col]), to_text(end[kind_col]),
                         to_text(end[time_col]))
                    .toStdString());
        }
        HeatCycle cycle;
        cycle.start_time = to_double(start[time_col]);
        cycle.end_time = to_double(end[time_col]);
        for (const Record& row : named) {
            const double t = to_double(row[time_col]);
            if (t > cycle.start_time && t < cycle.end_time) {
                cycle.name = to_text(row[QStringLiteral("name")]);
                break;
            }
        }
        cycles.push_back(std::move(cycle));
    }
    return cycles;
}

}  // namespace qx

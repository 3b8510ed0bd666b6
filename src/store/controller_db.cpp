#include "store/controller_db.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "store/kept_summaries.h"
#include "store/local_time.h"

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

// `point.channel IN (ids)` as runs of consecutive ids, which SQLite tests several times
// faster on a long scan. A number between two ids of a run passes too: the rows must be
// checked for a whole channel number afterwards (whole_channel).
QString channel_runs(std::vector<int> ids, Values& values) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    QStringList runs;
    for (std::size_t i = 0; i < ids.size();) {
        std::size_t j = i;
        while (j + 1 < ids.size() && ids[j + 1] == ids[j] + 1) {
            ++j;
        }
        runs << QStringLiteral("point.channel BETWEEN ? AND ?");
        values.emplace_back(std::int64_t{ids[i]});
        values.emplace_back(std::int64_t{ids[j]});
        i = j + 1;
    }
    return runs.isEmpty() ? QStringLiteral("0") : runs.join(QStringLiteral(" OR "));
}

// Whether a row that passed channel_runs holds a channel equal to one of the ids, as
// `IN (ids)` tests it: an integer, or a real number without a fraction.
bool whole_channel(const Cells& row, int column) {
    if (row.integer(column)) {
        return true;
    }
    if (!row.real(column)) {
        return false;
    }
    const double channel = row.as_real(column);
    return channel == std::floor(channel);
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
constexpr double BISECT_MARGIN_MS = CLOCK_MARGIN_MS;

// Bisects the row ids of point for the first id whose reading is at or after the lower
// bound, and the first whose reading is after the upper bound, both at once. Yields one
// row (first_id, end_id): the readings in range have first_id <= id < end_id. A reading
// without a time counts as the earliest, so that every step narrows the range. The caller
// makes sure that max(id) + 1 and max(id) - min(id) fit in 64 bits, so that 64 halvings
// of each range suffice; should they not (rows added since), the steps are bounded all
// the same and the range is every row.
const char* const ID_RANGE_CTE =
    "WITH RECURSIVE bisect(step, lo1, hi1, lo2, hi2) AS ("
    " SELECT 0, lo, hi, lo, hi"
    " FROM (SELECT (SELECT min(id) FROM point) AS lo, (SELECT max(id) FROM point) + 1 AS hi)"
    " UNION ALL"
    " SELECT step + 1,"
    " CASE WHEN lo1 < hi1 AND coalesce((SELECT time FROM point WHERE id >= lo1 + (hi1 - lo1) / 2"
    " ORDER BY id LIMIT 1), 0) < ? THEN lo1 + (hi1 - lo1) / 2 + 1 ELSE lo1 END,"
    " CASE WHEN lo1 < hi1 AND coalesce((SELECT time FROM point WHERE id >= lo1 + (hi1 - lo1) / 2"
    " ORDER BY id LIMIT 1), 0) >= ? THEN lo1 + (hi1 - lo1) / 2 ELSE hi1 END,"
    " CASE WHEN lo2 < hi2 AND coalesce((SELECT time FROM point WHERE id >= lo2 + (hi2 - lo2) / 2"
    " ORDER BY id LIMIT 1), 0) <= ? THEN lo2 + (hi2 - lo2) / 2 + 1 ELSE lo2 END,"
    " CASE WHEN lo2 < hi2 AND coalesce((SELECT time FROM point WHERE id >= lo2 + (hi2 - lo2) / 2"
    " ORDER BY id LIMIT 1), 0) > ? THEN lo2 + (hi2 - lo2) / 2 ELSE hi2 END"
    " FROM bisect WHERE (lo1 < hi1 OR lo2 < hi2) AND step < 128),"
    " id_range(first_id, end_id) AS ("
    " SELECT CASE WHEN lo1 >= hi1 AND lo2 >= hi2 THEN lo1 ELSE (SELECT lo1 FROM bisect"
    " WHERE step = 0) END,"
    " CASE WHEN lo1 >= hi1 AND lo2 >= hi2 THEN lo2 ELSE (SELECT hi1 FROM bisect"
    " WHERE step = 0) END"
    " FROM bisect ORDER BY step DESC LIMIT 1) ";

void bind_id_range(double start_ts, double end_ts, Values& values) {
    const double low = start_ts - BISECT_MARGIN_MS;
    const double high = end_ts + BISECT_MARGIN_MS;
    values.emplace_back(low);
    values.emplace_back(low);
    values.emplace_back(high);
    values.emplace_back(high);
}

const std::string EXACT_ORDER = "order_from_the_file_itself";
const std::string FILE_ORDER = "point_ids_follow_time_in_the_file";

// Whether the file is large enough for bisection to matter, and its row ids are such that
// the bisection's arithmetic stays within 64 bits: max(id) + 1 and max(id) - min(id).
// A damaged file may hold ids anywhere; a full scan is exact for those.
bool bisection_fits(DB& db) {
    const Rows ids = db.get_rows(QStringLiteral(
        "SELECT (SELECT min(id) FROM point) AS first, (SELECT max(id) FROM point) AS last"));
    const Value& first = ids.front()[QStringLiteral("first")];
    const Value& last = ids.front()[QStringLiteral("last")];
    if (!std::holds_alternative<std::int64_t>(first) ||
        !std::holds_alternative<std::int64_t>(last)) {
        return false;
    }
    const std::int64_t max_id = std::get<std::int64_t>(last);
    const std::uint64_t width =
        std::uint64_t(max_id) - std::uint64_t(std::get<std::int64_t>(first));
    constexpr auto INT64_LIMIT = std::numeric_limits<std::int64_t>::max();
    return width >= std::uint64_t(BISECT_MIN_ROWS) && width < std::uint64_t(INT64_LIMIT) &&
           max_id < INT64_LIMIT;
}

// One pass over point's times in id order: none missing or anything but a number, and none
// more than the margin before a time logged earlier.
bool times_follow_ids(DB& db) {
    bool ordered = true;
    double latest = -std::numeric_limits<double>::infinity();
    db.scan_number_rows(QStringLiteral("SELECT time FROM point ORDER BY id"), {},
                        [&](const std::vector<std::optional<double>>& row) {
                            const std::optional<double>& time = row[0];
                            ordered = time && *time >= latest - BISECT_MARGIN_MS;
                            latest = std::max(latest, time.value_or(latest));
                            return ordered;
                        });
    return ordered;
}

// As ids_follow_time, but from the file alone, once per open file: a kept summary is
// trusted again once the file grew or its sample rows match, which an earlier row whose
// time was changed in place slips past.
bool ids_follow_time_in_file(DB& db) {
    const auto known = db.memo.find(FILE_ORDER);
    if (known != db.memo.end()) {
        return known->second;
    }
    const bool ordered = bisection_fits(db) && times_follow_ids(db);
    db.memo[FILE_ORDER] = ordered;
    return ordered;
}

// Whether row ids can stand in for an index on time: bisection fits the file, and no
// reading's time lies more than the margin before a time logged earlier, nor is missing or
// anything but a number (the bisection's comparisons rank text above every number). A
// combined file gathered controller by controller fails this and is scanned in full. The
// one pass over the file's readings works it out; where that pass cannot stand for the
// file, one pass over point's times does, once per open file.
bool ids_follow_time(DB& db) {
    const std::string key = "point_ids_follow_time";
    if (db.memo.count(EXACT_ORDER)) {
        return ids_follow_time_in_file(db);
    }
    bool ordered = bisection_fits(db);
    if (!ordered) {
        db.memo[key] = false;
        return false;
    }
    if (const ReadingsSummary* summary = readings_summary(db)) {
        db.memo[key] = summary->time_order.follows;
        return summary->time_order.follows;
    }
    auto known = db.memo.find(key);
    if (known != db.memo.end()) {
        return known->second;
    }
    ordered = times_follow_ids(db);
    db.memo[key] = ordered;
    return ordered;
}

}  // namespace

void prepare_exact_readings_scan(DB& db) {
    db.memo[EXACT_ORDER] = true;
}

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

namespace {

// The readings query: `columns` selected from point (and cycle_params for a slave search).
QString readings_sql(DB& db, const ControllerScope& scope, const std::vector<int>& control_ids,
                     const std::vector<int>& tc_ids, double start_ts, double end_ts,
                     const QString& columns, bool slave_search, bool ordered, Values& values,
                     const std::optional<IdSpan>& ids = std::nullopt, bool runs = false) {
    const bool narrow = !ids && ids_follow_time(db);
    QString sql;
    if (narrow) {
        bind_id_range(start_ts, end_ts, values);
        sql = QString::fromLatin1(ID_RANGE_CTE);
    }
    sql += QStringLiteral("SELECT ") + columns;
    if (slave_search) {
        sql += QStringLiteral(
            // A column without text affinity keeps a single slave "1" as the number 1.
            ", COALESCE(CAST(cycle_params.slaves AS TEXT), '') AS slaves FROM point"
            " LEFT JOIN cycle_params ON cycle_params.point_id = point.id");
    } else {
        sql += QStringLiteral(" FROM point");
    }
    if (ids) {
        sql += QStringLiteral(" WHERE point.id BETWEEN ? AND ? AND");
        values.emplace_back(ids->first);
        values.emplace_back(ids->last);
    } else {
        sql += narrow ? QStringLiteral(
                            " WHERE point.id >= (SELECT first_id FROM id_range)"
                            " AND point.id < (SELECT end_id FROM id_range) AND")
                      : QStringLiteral(" WHERE");
    }
    auto channel_in = [&](const std::vector<int>& ids) {
        return runs ? QStringLiteral("(%1)").arg(channel_runs(ids, values))
                    : QStringLiteral("point.channel IN (%1)").arg(placeholders(ids, values));
    };
    sql += QStringLiteral(" ((point.type = 0 AND %1)").arg(channel_in(control_ids));
    if (!tc_ids.empty()) {
        sql += QStringLiteral(" OR (point.type = 4 AND %1)").arg(channel_in(tc_ids));
    }
    sql += QStringLiteral(") AND point.time BETWEEN ? AND ?");
    values.emplace_back(start_ts);
    values.emplace_back(end_ts);
    sql += ip_filter(scope, QStringLiteral("point.ip"), values);
    if (ordered) {
        sql += QStringLiteral(" ORDER BY point.type, point.channel, point.time");
    }
    return sql;
}

}  // namespace

Rows query_readings(DB& db, const ControllerScope& scope, const std::vector<int>& control_ids,
                    const std::vector<int>& tc_ids, double start_ts, double end_ts,
                    bool slave_search) {
    Values values;
    const QString sql = readings_sql(
        db, scope, control_ids, tc_ids, start_ts, end_ts,
        QStringLiteral("point.channel AS channel, point.type AS type, point.value AS value,"
                       " point.time AS time, point.id AS id"),
        slave_search, true, values);
    return db.get_rows(sql, values);
}

void scan_readings(DB& db, const ControllerScope& scope, const std::vector<int>& control_ids,
                   const std::vector<int>& tc_ids, double start_ts, double end_ts,
                   const std::function<bool(const std::vector<Value>&)>& visit, bool slave_search,
                   std::optional<std::int64_t> to_row_id) {
    Values values;
    QString sql = readings_sql(db, scope, control_ids, tc_ids, start_ts, end_ts,
                               QStringLiteral("point.type, point.channel, point.time, point.value"),
                               slave_search, false, values);
    if (to_row_id) {
        sql += QStringLiteral(" AND point.id <= ?");
        values.emplace_back(*to_row_id);
    }
    db.scan_rows(sql, values, visit);
}

IdSpan readings_id_span(DB& db, double start_ts, double end_ts) {
    Values values;
    QString sql;
    if (ids_follow_time(db)) {
        bind_id_range(start_ts, end_ts, values);
        sql = QString::fromLatin1(ID_RANGE_CTE) +
              QStringLiteral("SELECT first_id AS first, end_id - 1 AS last FROM id_range");
    } else {
        sql = QStringLiteral("SELECT min(id) AS first, max(id) AS last FROM point");
    }
    Rows rows = db.get_rows(sql, values);
    if (!std::holds_alternative<std::int64_t>(rows.front()[QStringLiteral("last")])) {
        // Ids beyond what the bisection can count, added since it was chosen: every row.
        rows = db.get_rows(QStringLiteral("SELECT min(id) AS first, max(id) AS last FROM point"));
    }
    const Value& first = rows.front()[QStringLiteral("first")];
    const Value& last = rows.front()[QStringLiteral("last")];
    if (!std::holds_alternative<std::int64_t>(first) ||
        !std::holds_alternative<std::int64_t>(last)) {
        return IdSpan{};  // no rows
    }
    return IdSpan{std::get<std::int64_t>(first), std::get<std::int64_t>(last)};
}

void scan_readings_in(DB& db, const ControllerScope& scope, const std::vector<int>& control_ids,
                      const std::vector<int>& tc_ids, double start_ts, double end_ts, IdSpan ids,
                      const std::function<bool(const Cells&)>& visit, bool slave_search) {
    Values values;
    const QString sql =
        readings_sql(db, scope, control_ids, tc_ids, start_ts, end_ts,
                     QStringLiteral("point.type, point.channel, point.time, point.value, point.id"),
                     slave_search, false, values, ids, true);
    db.scan_cells(sql, values,
                  [&](const Cells& row) { return !whole_channel(row, 1) || visit(row); });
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
                 double start_ts, double end_ts, std::optional<std::int64_t> limit) {
    Values values;
    QString sql =
        QStringLiteral("SELECT channel, label, time, value, id FROM note WHERE channel IN (%1)")
            .arg(placeholders(control_ids, values));
    sql += QStringLiteral(" AND time BETWEEN ? AND ?");
    values.emplace_back(start_ts);
    values.emplace_back(end_ts);
    sql += ip_filter(scope, QStringLiteral("ip"), values);
    sql += QStringLiteral(" ORDER BY time");
    if (limit) {
        sql += QStringLiteral(" LIMIT ?");
        values.emplace_back(*limit);
    }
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
    // A serial that is NULL or blank names no controller: as good as none.
    const QString serial =
        rows.empty() ? QString() : to_text(rows.front()[QStringLiteral("serial")]);
    if (serial.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return serial;
}

std::vector<std::uint32_t> query_controller_addresses(DB& db) {
    // The pass that finds every controller's heat cycles notes the addresses as well.
    if (const ReadingsSummary* summary = readings_summary(db); summary && summary->has_ip) {
        return summary->addresses;
    }
    std::vector<std::uint32_t> addresses;
    // Only whole numbers that are IPv4 addresses, kept as integers, reals or (in a column
    // of text affinity) digits; anything else in the column is damage.
    for (const Record& row : db.get_rows(QStringLiteral(
             "SELECT DISTINCT CAST(ip AS INTEGER) AS ip FROM point"
             " WHERE (typeof(ip) = 'integer' OR (typeof(ip) = 'real' AND ip = CAST(ip AS INTEGER))"
             " OR (typeof(ip) = 'text' AND CAST(CAST(ip AS INTEGER) AS TEXT) = ip))"
             " AND CAST(ip AS INTEGER) BETWEEN 0 AND 4294967295"))) {
        addresses.push_back(static_cast<std::uint32_t>(to_int(row[QStringLiteral("ip")])));
    }
    return addresses;
}

namespace {

// A note is changed by its id. An id that names no note of the controller in scope, or
// several (a file whose note ids are missing or repeated), is refused: the other notes
// that bear it would change with it.
void check_one_note(DB& db, const ControllerScope& scope, std::int64_t id) {
    Values values{id};
    const QString filter = ip_filter(scope, QStringLiteral("ip"), values);
    const std::int64_t count = to_int(
        db.get_rows(QStringLiteral("SELECT count(*) AS n FROM note WHERE id = ?%1").arg(filter),
                    values)
            .front()[QStringLiteral("n")]);
    if (count == 0) {
        throw DatabaseError(QStringLiteral("the note is not found in the controller file by its "
                                           "id (%1): it has no id there, or it was deleted "
                                           "meanwhile.")
                                .arg(id)
                                .toStdString(),
                            db.path());
    }
    if (count > 1) {
        throw DatabaseError(QStringLiteral("%1 notes in the controller file have the id %2: the "
                                           "note is left as it is, so that the others do not "
                                           "change with it.")
                                .arg(count)
                                .arg(id)
                                .toStdString(),
                            db.path());
    }
}

}  // namespace

// Notes leave the readings as they are, so the summary of the file's readings stays.
// SQLite gives the new note its id where the id is the table's row id (AUTOINCREMENT never
// hands out one again). Any other table (id declared INT PRIMARY KEY, INTEGER PRIMARY KEY
// DESC, or no key) leaves it empty, and the note could be neither changed nor deleted: it
// gets the table's next id.
std::int64_t insert_note(DB& db, const ControllerScope& scope, int channel_index, double time_ts,
                         double value, const QString& label) {
    // The row, with the id given or, without one, as the table makes it; its row id.
    auto insert = [&](std::optional<std::int64_t> id) {
        QString columns = QStringLiteral("channel, time, value, label");
        Values values{std::int64_t{channel_index}, time_ts, value, label};
        if (id) {
            columns.prepend(QStringLiteral("id, "));
            values.insert(values.begin(), *id);
        }
        if (scope.multi_db) {
            columns += QStringLiteral(", ip");
            values.emplace_back(std::int64_t{scope.ip});
        }
        const QString marks = QStringLiteral("?, ").repeated(int(values.size()) - 1) + '?';
        return db.execute(QStringLiteral("INSERT INTO note (%1) VALUES (%2)").arg(columns, marks),
                          values);
    };
    // The table's next id; ids kept as text in a column of text affinity count as the
    // numbers they are.
    auto next_id = [&db] {
        const Value largest =
            db.get_rows(QStringLiteral("SELECT max(CAST(id AS INTEGER)) AS id FROM note"
                                       " WHERE CAST(id AS INTEGER) = id"))
                .front()[QStringLiteral("id")];
        if (!std::holds_alternative<std::int64_t>(largest)) {
            return std::int64_t{1};
        }
        if (std::get<std::int64_t>(largest) == std::numeric_limits<std::int64_t>::max()) {
            throw DatabaseError("the notes of the controller file use up every id.", db.path());
        }
        return std::get<std::int64_t>(largest) + 1;
    };
    std::int64_t id = 0;
    write_beside_readings(db, [&] {
        db.transaction([&] {
            try {
                db.get_rows(QStringLiteral("SELECT rowid FROM note LIMIT 0"));
            } catch (const DatabaseError&) {
                id = next_id();  // a table WITHOUT ROWID: no row id to go by
                insert(id);
                return;
            }
            const std::int64_t row = insert(std::nullopt);
            const Value given =
                db.get_rows(QStringLiteral("SELECT id FROM note WHERE rowid = ?"), {row})
                    .front()[QStringLiteral("id")];
            if (std::holds_alternative<std::int64_t>(given)) {
                id = std::get<std::int64_t>(given);
                return;
            }
            id = next_id();
            db.execute(QStringLiteral("UPDATE note SET id = ? WHERE rowid = ?"), {id, row});
        });
    });
    return id;
}

void delete_note(DB& db, const ControllerScope& scope, std::int64_t id) {
    Values values{id};
    const QString filter = ip_filter(scope, QStringLiteral("ip"), values);
    write_beside_readings(db, [&] {
        db.transaction([&] {
            check_one_note(db, scope, id);
            db.execute(QStringLiteral("DELETE FROM note WHERE id = ?%1").arg(filter), values);
        });
    });
}

void update_note_label(DB& db, const ControllerScope& scope, std::int64_t id,
                       const QString& label) {
    Values values{label, id};
    const QString filter = ip_filter(scope, QStringLiteral("ip"), values);
    write_beside_readings(db, [&] {
        db.transaction([&] {
            check_one_note(db, scope, id);
            db.execute(QStringLiteral("UPDATE note SET label = ? WHERE id = ?%1").arg(filter),
                       values);
        });
    });
}

void check_controller_file(DB& db) {
    const Rows tables = db.get_rows(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"),
        {QStringLiteral("point")});
    if (tables.empty()) {
        throw DatabaseError(QStringLiteral("%1: the file holds no table \"point\" of readings")
                                .arg(db.path())
                                .toStdString(),
                            db.path());
    }
    // A view in place of a table the program reads runs whatever query it holds, one that
    // never ends among them: the file is not taken.
    const Rows views = db.get_rows(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view' AND lower(name) IN "
                       "('point', 'serial_num', 'note', 'heat_cycles', 'channel_names', "
                       "'cycle_params') LIMIT 1"));
    if (!views.empty()) {
        throw DatabaseError(QStringLiteral("%1: \"%2\" is not a table")
                                .arg(db.path(), to_text(views.front()[QStringLiteral("name")]))
                                .toStdString(),
                            db.path());
    }
}

namespace {

// Where the heat program starts or stops, and the closing end after the last reading.
struct Transition {
    double time = 0;
    bool start = false;
};

// One pass over the channel's readings in time order (equal times by row id). A reading
// whose time is not a number within the years readings are taken in, or whose running
// state is neither 0 nor 1, is a damaged row: it is counted and skipped, so that one bad
// row never hides the cycles around it.
std::vector<Transition> scan_cycle_transitions(DB& db, const ControllerScope& scope,
                                               int channel_index, std::int64_t& skipped) {
    Values values{std::int64_t{channel_index}};
    const QString filter = ip_filter(scope, QStringLiteral("ip"), values);
    std::vector<Transition> transitions;
    std::optional<double> previous;
    double last_time = 0;
    bool any = false;
    db.scan_number_rows(
        QStringLiteral("SELECT time, is_running FROM point WHERE type = 0 AND channel = ?%1"
                       " ORDER BY time, id")
            .arg(filter),
        values, [&](const std::vector<std::optional<double>>& row) {
            const std::optional<double>& time = row[0];
            const std::optional<double>& running = row[1];
            if (!time || !valid_reading_time(*time) || !running ||
                (*running != 0.0 && *running != 1.0)) {
                ++skipped;
                return true;
            }
            if (*running == 1.0 && (!previous || *previous == 0.0)) {
                transitions.push_back({*time, true});
            } else if (*running == 0.0 && previous && *previous == 1.0) {
                transitions.push_back({*time, false});
            }
            previous = running;
            last_time = *time;
            any = true;
            return true;
        });
    if (any) {
        transitions.push_back({last_time + 1000.0, false});
    }
    return transitions;
}

// The same transitions from the channel's track, whose readings were in time order.
std::vector<Transition> track_transitions(const ChannelTrack& track) {
    std::vector<Transition> transitions;
    transitions.reserve(track.transitions.size() + 1);
    for (std::size_t i = 0; i < track.transitions.size(); ++i) {
        transitions.push_back({track.transitions[i], i % 2 == 0});
    }
    if (track.any) {
        transitions.push_back({track.last_time + 1000.0, false});
    }
    return transitions;
}

CycleDetection detect(DB& db, const ControllerScope& scope, const QString& master_curve_name,
                      bool from_summary) {
    CycleDetection result;
    if (master_curve_name.isEmpty()) {
        return result;
    }
    const int* channel_index = CH_IDS.get(master_curve_name);
    if (!channel_index) {
        throw bad_value(QStringLiteral("Not a control channel name"), master_curve_name);
    }
    const Rows named = query_named_cycles(db, scope, *channel_index);
    const ReadingsSummary* summary = from_summary ? readings_summary(db) : nullptr;
    const ChannelTrack* track = summary ? summary->track(scope, *channel_index) : nullptr;
    std::vector<Transition> transitions;
    if (track && track->usable()) {
        transitions = track_transitions(*track);
        result.skipped_readings = track->skipped;
    } else {
        transitions = scan_cycle_transitions(db, scope, *channel_index, result.skipped_readings);
    }
    const QString time_col = QStringLiteral("time");
    // Valid readings alternate start and end, so the transitions pair up two by two; a last
    // end without a start is the closing end after a finished cycle. Two readings at one
    // time that stop and start again would make a cycle of no length, which charts nothing.
    for (std::size_t i = 0; i + 1 < transitions.size(); i += 2) {
        HeatCycle cycle;
        cycle.start_time = transitions[i].time;
        cycle.end_time = transitions[i + 1].time;
        if (cycle.end_time <= cycle.start_time) {
            continue;
        }
        for (const Record& row : named) {
            const std::optional<double> t = finite_number(row[time_col]);
            if (t && *t > cycle.start_time && *t < cycle.end_time) {
                cycle.name = to_text(row[QStringLiteral("name")]);
                break;
            }
        }
        result.cycles.push_back(std::move(cycle));
    }
    return result;
}

}  // namespace

CycleDetection detect_cycles(DB& db, const ControllerScope& scope,
                             const QString& master_curve_name) {
    return detect(db, scope, master_curve_name, true);
}

CycleDetection detect_cycles_in_time_order(DB& db, const ControllerScope& scope,
                                           const QString& master_curve_name) {
    return detect(db, scope, master_curve_name, false);
}

std::vector<HeatCycle> get_cycles_for_channel(DB& db, const ControllerScope& scope,
                                              const QString& master_curve_name) {
    return detect_cycles(db, scope, master_curve_name).cycles;
}

}  // namespace qx

#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "store/db.h"
#include "store/ordered_map.h"

namespace qx {

// Curve names to channel indexes: "Ch 1".."Ch 24" and "TC 1".."TC 24" to 0..23.
extern const OrderedMap<QString, int> CH_IDS;
extern const OrderedMap<QString, int> TC_IDS;

// The first curve name of the table with that channel index; none for an index that
// no curve has (the logging software may write rows outside 0..23, which are skipped).
std::optional<QString> ID_TO_NAME(const OrderedMap<QString, int>& table,
                                  std::int64_t channel_index);
// The channel index of a control-channel or thermocouple name, as decimal text.
// Throws std::invalid_argument naming the value for any other text.
QString NAME_TO_ID_CH_TC(const QString& curve_name);

// Dotted-decimal IPv4 address to the integer the combined database stores (first octet
// most significant). Throws std::invalid_argument naming the value unless it is four
// dot-separated decimal numbers from 0 to 255.
std::uint32_t ip_to_decimal(const QString& address);
QString decimal_to_ip(std::uint32_t value);
// The address inside a combined-database controller id: "(10.0.0.5)" -> "10.0.0.5".
// Text without the parentheses is returned as it is.
QString strip_parentheses(const QString& controller_id);

inline const QString COMBINED_DB_FILE = QStringLiteral("QuellixDB.db");
// The file of a controller with a database of its own: "{address}-DB.db".
QString controller_db_file(const QString& controller_id);

// Which controller's rows a statement sees. In the combined database every filtered
// statement also requires the row's ip to be this address integer.
struct ControllerScope {
    bool multi_db = false;
    std::uint32_t ip = 0;
};

// Readings of the given control channels (type 0) and thermocouples (type 4) with time
// in [start_ts, end_ts]; columns channel, type, value, time, id, ordered by type, channel
// and time. A slave search adds the column slaves from cycle_params ("" when a reading
// has none), one row per cycle_params row.
//
// No index covers time, so on a large file the rows are first narrowed to an id range
// found by bisecting the row ids: the logging software appends readings as it takes
// them, so the id order is the time order. That is checked by the one pass over the
// file's readings (kept for later calls, see store/kept_summaries.h; once per open file
// where no summary stands for the file); a file whose times go back by more than an hour
// in id order, as a combined file gathered controller by controller may, is scanned in
// full instead. The time test itself stays exact, and the range is widened by an hour
// either side to tolerate small clock corrections.
Rows query_readings(DB& db, const ControllerScope& scope, const std::vector<int>& control_ids,
                    const std::vector<int>& tc_ids, double start_ts, double end_ts,
                    bool slave_search);
// The same readings handed one by one to `visit` as the values type, channel, time and
// value (and slaves in a slave search), in row order rather than sorted, without building
// records; `visit` returns false to stop. With `to_row_id`, only rows with ids up to it.
void scan_readings(DB& db, const ControllerScope& scope, const std::vector<int>& control_ids,
                   const std::vector<int>& tc_ids, double start_ts, double end_ts,
                   const std::function<bool(const std::vector<Value>&)>& visit,
                   bool slave_search = false, std::optional<std::int64_t> to_row_id = std::nullopt);
// A stretch of point's row ids: first <= id <= last; none when last < first.
struct IdSpan {
    std::int64_t first = 0;
    std::int64_t last = -1;
};
// The row ids the readings of [start_ts, end_ts] lie within: narrowed as for
// query_readings where the file allows it, else all of point's.
IdSpan readings_id_span(DB& db, double start_ts, double end_ts);
// As scan_readings for the rows with ids in `ids` only, handed over as cells, with the row
// id as a fifth column (before slaves). Scanning the stretches of a span one after another
// gives the rows of the whole span in the same order, so a long range can be read in parts
// side by side.
void scan_readings_in(DB& db, const ControllerScope& scope, const std::vector<int>& control_ids,
                      const std::vector<int>& tc_ids, double start_ts, double end_ts, IdSpan ids,
                      const std::function<bool(const Cells&)>& visit, bool slave_search = false);
// Makes the readings queries of `db` read exactly the rows in range whatever the kept
// summaries say, as a digest of the readings must: whether row ids follow time is worked
// out from the file itself, by one pass over point's times at the first query (on any
// thread), once per open file.
void prepare_exact_readings_scan(DB& db);
// One row per channel (channel, name) from channel_names in [start_ts, end_ts], ordered
// by channel; the name recorded last in the range wins.
Rows query_channel_names(DB& db, const ControllerScope& scope, double start_ts, double end_ts);
// Notes of the given control channels in [start_ts, end_ts]: channel, label, time,
// value, id, by time; the first `limit` of them where one is given.
Rows query_notes(DB& db, const ControllerScope& scope, const std::vector<int>& control_ids,
                 double start_ts, double end_ts, std::optional<std::int64_t> limit = std::nullopt);
// Named cycles of one master channel: time, name, newest first.
Rows query_named_cycles(DB& db, const ControllerScope& scope, int channel_index);
// A controller database's serial number is row 1 of serial_num (none without that row;
// a missing table raises DatabaseError). In the combined database: the first row of
// that controller's ip.
std::optional<QString> query_serial_number(DB& db, const ControllerScope& scope);
// The distinct ip values of point in the combined database, in the order they first appear
// by row id (noted by the same pass that detects heat cycles).
std::vector<std::uint32_t> query_controller_addresses(DB& db);

std::int64_t insert_note(DB& db, const ControllerScope& scope, int channel_index, double time_ts,
                         double value, const QString& label);
// Notes are deleted and changed by id and, in the combined database, only among the rows
// of the controller in scope.
void delete_note(DB& db, const ControllerScope& scope, std::int64_t id);
void update_note_label(DB& db, const ControllerScope& scope, std::int64_t id, const QString& label);

// Makes sure the file is an SQLite database with readings, before anything is taken from
// it: a damaged file, a locked one or one without the table point raises DatabaseError.
void check_controller_file(DB& db);

struct HeatCycle {
    double start_time = 0;
    double end_time = 0;
    std::optional<QString> name;
};

struct CycleDetection {
    std::vector<HeatCycle> cycles;
    // Readings of the channel left out as damaged (time or running state not usable).
    std::int64_t skipped_readings = 0;
};

// The heat cycles of a master channel, oldest first: stretches of is_running = 1 in its
// readings (in time order, equal times by row id), each ending at the first reading that
// no longer runs or one second after the last reading. Named by the newest named cycle
// strictly inside. An empty name gives no cycles. Readings whose time is not a number in
// the years readings are taken, or whose is_running is neither 0 nor 1, are skipped and
// counted.
//
// The channel's readings are taken from the summary of one pass over the file in row-id
// order (store/kept_summaries.h), which is the time order as long as the channel's times
// never go back; where they do, or where no summary stands for the file, they are read by
// one query ordered by time.
CycleDetection detect_cycles(DB& db, const ControllerScope& scope,
                             const QString& master_curve_name);
// The same, always by the query ordered by time: what detect_cycles gives in every case.
CycleDetection detect_cycles_in_time_order(DB& db, const ControllerScope& scope,
                                           const QString& master_curve_name);
std::vector<HeatCycle> get_cycles_for_channel(DB& db, const ControllerScope& scope,
                                              const QString& master_curve_name);

}  // namespace qx

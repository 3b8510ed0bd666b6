#pragma once

#include <QString>
#include <cstdint>

#include "store/db.h"

namespace qx {

// What qx-demo-data writes: every controller logs `days` of readings every `interval_s`
// seconds, ending at a fixed moment so that the same seed always gives the same files.
struct DemoOptions {
    int days = 10;
    int interval_s = 60;
    int controllers = 2;  // controller files, and controllers inside the combined file
    unsigned seed = 1;
    int thermocouples = 8;  // TC 1.. per controller, each near the channel of its number
};

// The largest files qx-demo-data writes: controllers get the addresses 10.0.0.21 and
// 10.0.0.31 on, and a file (the combined one holds every controller) holds at most
// DEMO_MAX_READINGS readings.
constexpr int DEMO_MAX_DAYS = 3650;
constexpr int DEMO_MAX_INTERVAL_S = 86400;
constexpr int DEMO_MAX_CONTROLLERS = 224;
constexpr std::int64_t DEMO_MAX_READINGS = 200'000'000;

// The instant the demo data ends: 2024-11-06 00:00 UTC. Ten days back from it cross the
// autumn change of daylight saving time in Europe and in North America.
constexpr std::int64_t DEMO_END_TS = 1730851200000;

// Writes into out_dir (created when missing): controller files "10.0.0.21-DB.db",
// "10.0.0.22-DB.db", ... (the second without serial_num) and the combined "QuellixDB.db"
// with controllers 10.0.0.31, 10.0.0.32, ... (at least two of each). Existing files of
// those names are replaced once the new one is written whole.
void write_demo_data(const QString& out_dir, const DemoOptions& options);

// One controller's database file at `path` (replaced when it exists).
void write_controller_file(const QString& path, const QString& address, bool with_serial_num,
                           const DemoOptions& options);

// The tables a controller's logging software creates; the combined kind carries ip.
void create_controller_schema(DB& db, bool combined, bool with_serial_num = true);
// One reading; returns its point id. ip is written only when given (combined database).
std::int64_t insert_reading(DB& db, int channel, int type, double value, double time_ts,
                            int is_running, std::int64_t ip = -1);
void insert_cycle_params(DB& db, std::int64_t point_id, const QString& slaves);
void insert_channel_name(DB& db, int channel, const QString& name, double time_ts,
                         std::int64_t ip = -1);
void insert_named_cycle(DB& db, int channel, double time_ts, const QString& name,
                        std::int64_t ip = -1);
void insert_serial_number(DB& db, const QString& serial, std::int64_t ip = -1);

}  // namespace qx

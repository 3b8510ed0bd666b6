#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "report/chart_params.h"
#include "report/curve_series.h"
#include "store/ordered_map.h"

namespace qx {

// The chart preferences: `enable` follows the preferences check box; the values are
// the stored texts under their keys.
struct ChartSettings {
    bool enable = false;
    Preferences values;
};

// What the user has chosen and how the handlers are to behave right now.
struct WorkingState {
    std::optional<QString> controller_id;
    std::optional<QString> serial;
    std::vector<std::int64_t> cert_ids;
    std::vector<std::int64_t> attach_ids;
    OrderedMap<QString, QString> title_fields;
    ChartSettings settings;
    ChartParams chart;
    bool flag_do_not_refresh = false;
    bool flag_editing_cal_cert_fields = false;
    bool flag_no_prompt_slaves = false;
    bool flag_zooming = false;
    bool flag_new_legend_existing_chart = false;
    bool flag_multi_db = false;
};

// The start values of the chart parameters.
ChartParams _chart_templ();

// A key of the working state: a field, or a name within a field ("chart", "master_channel").
struct FilterKey {
    QString field;
    std::optional<QString> name;
    FilterKey(const char* f) : field(QString::fromLatin1(f)) {}
    FilterKey(const char* f, const char* n)
        : field(QString::fromLatin1(f)), name(QString::fromLatin1(n)) {}
    FilterKey(QString f, QString n) : field(std::move(f)), name(std::move(n)) {}
    QString text() const;
};

// A value stored through set_filter.
using FilterValue = std::variant<std::monostate, QString, QStringList, bool, double, QDateTime,
                                 CustomLegend, std::optional<Zoom>, std::vector<std::int64_t>>;

// Sets a field of CURRENT (converting a date-time to a stored timestamp first when asked),
// logs the change and then calls `refresh` when given.
void set_filter(const FilterKey& key, FilterValue value, bool localdt_to_ts = false,
                const std::function<void()>& refresh = {});

// The text the log shows for a value.
QString filter_value_text(const FilterValue& value);

// Keeps a flag of the working state at `value` for a scope and restores what it held.
class FlagScope {
public:
    FlagScope(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
    ~FlagScope() { flag_ = saved_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool saved_;
};

}  // namespace qx

#include "report/ht_check_settings.h"

#include <cmath>
#include <utility>
#include <vector>

#include "store/reporttool_db.h"

namespace qx {

namespace {

std::vector<std::pair<QString, double HtProcedure::*>> fields() {
    return {{QStringLiteral("ht_check_thickness_in"), &HtProcedure::thickness_in},
            {QStringLiteral("ht_check_hold_min_f"), &HtProcedure::hold_min_f},
            {QStringLiteral("ht_check_hold_max_f"), &HtProcedure::hold_max_f},
            {QStringLiteral("ht_check_hold_minutes"), &HtProcedure::hold_minutes},
            {QStringLiteral("ht_check_threshold_f"), &HtProcedure::threshold_f},
            {QStringLiteral("ht_check_heat_rate_max"), &HtProcedure::heat_rate_max},
            {QStringLiteral("ht_check_cool_rate_max"), &HtProcedure::cool_rate_max},
            {QStringLiteral("ht_check_spread_max"), &HtProcedure::spread_max}};
}

}  // namespace

void save_ht_procedure(DB& db, const HtProcedure& procedure) {
    for (const auto& [name, member] : fields()) {
        write_setting(db, name, HT_SETTINGS_TYPE, QString::number(procedure.*member, 'g', 17));
    }
}

HtProcedure load_ht_procedure(DB& db) {
    HtProcedure procedure;
    const OrderedMap<QString, QString> stored = get_preferences(db, HT_SETTINGS_TYPE);
    for (const auto& [name, member] : fields()) {
        if (const QString* text = stored.get(name)) {
            bool ok = false;
            const double value = text->toDouble(&ok);
            if (ok && std::isfinite(value)) {
                procedure.*member = value;
            }
        }
    }
    return procedure;
}

}  // namespace qx

/*
 * Saves and loads the heat-treatment procedure as settings of the kind HT_SETTINGS_TYPE, one per
 * field of HT_PROCEDURE_MEMBERS, each named by the prefix followed by the field's name.
 */
#include "report/ht_check_settings.h"

#include <cmath>

#include "store/reporttool_db.h"

namespace qx {

namespace {

QString setting_name(const HtProcedureMember& m) {
    return HT_SETTINGS_PREFIX + QLatin1String(m.name);
}

}  // namespace

void save_ht_procedure(DB& db, const HtProcedure& procedure) {
    for (const HtProcedureMember& m : HT_PROCEDURE_MEMBERS) {
        // Seventeen significant digits let each double come back unchanged when the text is read.
        write_setting(db, setting_name(m), HT_SETTINGS_TYPE,
                      QString::number(procedure.*m.member, 'g', 17));
    }
}

HtProcedure load_ht_procedure(DB& db) {
    HtProcedure procedure;
    const OrderedMap<QString, QString> stored = get_preferences(db, HT_SETTINGS_TYPE);
    for (const HtProcedureMember& m : HT_PROCEDURE_MEMBERS) {
        if (const QString* text = stored.get(setting_name(m))) {
            bool ok = false;
            const double value = text->toDouble(&ok);
            // A text that fails to parse, or parses to infinity or NaN, leaves the field at its
            // default.
            if (ok && std::isfinite(value)) {
                procedure.*m.member = value;
            }
        }
    }
    return procedure;
}

}  // namespace qx

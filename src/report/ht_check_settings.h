#pragma once

#include "report/ht_check.h"

namespace qx {

class DB;

// The last procedure is kept as settings of their own kind, so no other kind changes.
inline const QString HT_SETTINGS_TYPE = QStringLiteral("ht_check");
// Every name of these settings starts with it.
inline const QString HT_SETTINGS_PREFIX = QStringLiteral("ht_check_");

void save_ht_procedure(DB& db, const HtProcedure& procedure);
// The stored procedure; a value that is missing or not a number keeps its default.
HtProcedure load_ht_procedure(DB& db);

}  // namespace qx

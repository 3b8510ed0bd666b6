/*
 * Wraps one SQLite connection. Each call prepares exactly one statement and binds its values in
 * order, then either gathers every row into Records (get_rows through run) or hands rows one at a
 * time to a visitor that may stop early (the scan_ methods through step_rows). execute leaves
 * uncommitted changes in an implicit transaction until a committing call. transaction wraps a body
 * in BEGIN IMMEDIATE and rolls back on any exception. Every error becomes a DatabaseError carrying
 * the path.
 */
#include "store/db.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <cmath>

#include "store/logger.h"

namespace qx {

namespace {

// Finalizes a prepared statement on every way out.
struct Statement {
    // Finalizing a null handle does nothing in SQLite, so a Statement whose prepare failed is
    // still destroyed without harm.
    sqlite3_stmt* handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

// Binds by the Value alternative held, at a 1-based index; any other alternative, such as
// std::monostate, binds NULL.
void bind(sqlite3_stmt* stmt, int index, const Value& value) {
    if (auto i = std::get_if<std::int64_t>(&value)) {
        sqlite3_bind_int64(stmt, index, *i);
    } else if (auto d = std::get_if<double>(&value)) {
        sqlite3_bind_double(stmt, index, *d);
    } else if (auto s = std::get_if<QString>(&value)) {
        QByteArray utf8 = s->toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed
        // at the end of this branch.
        sqlite3_bind_text(stmt, index, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
    } else if (auto b = std::get_if<QByteArray>(&value)) {
        sqlite3_bind_blob64(stmt, index, b->constData(), static_cast<sqlite3_uint64>(b->size()),
                            SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(stmt, index);
    }
}

// Converts by the type stored in this row's cell, not by the column's declared type, so one column
// can yield different alternatives from row to row; NULL gives std::monostate.
Value column_value(sqlite3_stmt* stmt, int col) {
    switch (sqlite3_column_type(stmt, col)) {
        case SQLITE_INTEGER:
            return static_cast<std::int64_t>(sqlite3_column_int64(stmt, col));
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt, col);
        case SQLITE_TEXT: {
            auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
            return text_from_utf8(text, sqlite3_column_bytes(stmt, col));
        }
        case SQLITE_BLOB: {
            auto data = static_cast<const char*>(sqlite3_column_blob(stmt, col));
            return QByteArray(data, sqlite3_column_bytes(stmt, col));
        }
        default:
            return std::monostate{};
    }
}

}  // namespace

DB::DB(const QString& path, bool create, bool read_only) : path_(path) {
    debug(QStringLiteral("SQLite loading: %1").arg(path));
    // A path that must already exist is checked up front, so a missing path, or one that is not a
    // regular file such as a directory, gets a plain "no such file" message.
    if ((!create || read_only) && !QFileInfo(path).isFile()) {
        throw DatabaseError(QStringLiteral("%1: no such file").arg(path).toStdString(), path);
    }
    // A connection is used by one thread at a time (a report's data is read on another
    // thread only after the GUI thread has let go of it), so SQLite need not lock it for
    // every value it hands out.
    const int flags = SQLITE_OPEN_NOMUTEX |
                      (read_only ? SQLITE_OPEN_READONLY
                                 : SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0));
    // By its absolute path: SQLite takes a name beginning with "file:" for a URI, whose
    // escapes could name another file than the one just looked at.
    int rc = sqlite3_open_v2(QFileInfo(path).absoluteFilePath().toUtf8().constData(), &conn_, flags,
                             nullptr);
    if (rc != SQLITE_OK) {
        // SQLite may hand back a connection even when opening fails; it carries the message and
        // must still be closed, otherwise only the result code's generic text is available.
        std::string message = conn_ ? sqlite3_errmsg(conn_) : sqlite3_errstr(rc);
        sqlite3_close(conn_);
        conn_ = nullptr;
        throw DatabaseError(
            QStringLiteral("%1: %2").arg(path, QString::fromStdString(message)).toStdString(),
            path);
    }
    // Statements wait up to BUSY_TIMEOUT_MS for another process's lock before failing as busy.
    sqlite3_busy_timeout(conn_, BUSY_TIMEOUT_MS);
}

DB::~DB() {
    sqlite3_close(conn_);
}

// Only a result of 1 counts as read-only; 0, and -1 for an unknown schema, give false.
bool DB::read_only() const {
    return sqlite3_db_readonly(conn_, "main") == 1;
}

// Must be called straight after the failing SQLite call, before another call replaces the
// connection's error message.
void DB::fail(const char* what) const {
    throw DatabaseError(
        QStringLiteral("%1: %2 (%3)")
            .arg(path_, QString::fromUtf8(sqlite3_errmsg(conn_)), QString::fromLatin1(what))
            .toStdString(),
        path_);
}

// For errors the wrapper detects itself, which have no SQLite message.
void DB::refuse(const QString& why) const {
    throw DatabaseError(QStringLiteral("%1: %2").arg(path_, why).toStdString(), path_);
}

// If prepare succeeds but a check below refuses, stmt still holds the prepared handle, so callers
// pass the handle of a Statement that finalizes it.
void DB::prepare(const QString& sql, const Values& values, sqlite3_stmt*& stmt) {
    QByteArray text = sql.toUtf8();
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(conn_, text.constData(), text.size(), &stmt, &tail) != SQLITE_OK) {
        fail("prepare");
    }
    // A null stmt means the text held only whitespace or comments; any non-blank tail is refused,
    // so "DELETE ...; DROP ..." is rejected instead of running only its first part.
    if (!stmt ||
        !QByteArray(tail, int(text.constData() + text.size() - tail)).trimmed().isEmpty()) {
        refuse(QStringLiteral("the text must hold exactly one statement"));
    }
    // The counts must match exactly: "time > ?" with two values, or with none, is refused before
    // anything runs.
    const int placeholders = sqlite3_bind_parameter_count(stmt);
    if (static_cast<std::size_t>(placeholders) != values.size()) {
        refuse(QStringLiteral("the statement has %1 placeholders but %2 values were given")
                   .arg(placeholders)
                   .arg(values.size()));
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        bind(stmt, static_cast<int>(i) + 1, values[i]);
    }
}

// Column names are read once before stepping; each row becomes a Record keyed by them. With rows
// null, the statement is only stepped to its end for its effects.
void DB::run(const QString& sql, const Values& values, Rows* rows) {
    Statement stmt;
    prepare(sql, values, stmt.handle);
    const int columns = sqlite3_column_count(stmt.handle);
    std::vector<QString> names;
    for (int c = 0; c < columns; ++c) {
        names.push_back(QString::fromUtf8(sqlite3_column_name(stmt.handle, c)));
    }
    for (;;) {
        int rc = sqlite3_step(stmt.handle);
        if (rc == SQLITE_DONE) {
            break;
        }
        if (rc != SQLITE_ROW) {
            fail("step");
        }
        if (rows) {
            Record record;
            for (int c = 0; c < columns; ++c) {
                record.set(names[static_cast<std::size_t>(c)], column_value(stmt.handle, c));
            }
            rows->push_back(std::move(record));
        }
    }
}

std::int64_t DB::execute(const QString& sql, const Values& values_tuple, bool commit) {
    debug(QStringLiteral("SQLite executing: \"%1\"%2")
              .arg(sql, commit ? QStringLiteral(" then committing") : QString()));
    // With commit false and no transaction open, BEGIN keeps this change, and any later
    // uncommitted ones, pending.
    if (!commit && sqlite3_get_autocommit(conn_)) {
        // Keep the change in an open transaction until a later committing statement.
        run(QStringLiteral("BEGIN"), {}, nullptr);
    }
    run(sql, values_tuple, nullptr);
    // Inside transaction() the COMMIT is left to it, so its rollback still covers this change.
    if (commit && transaction_depth_ == 0 && !sqlite3_get_autocommit(conn_)) {
        run(QStringLiteral("COMMIT"), {}, nullptr);
    }
    // The rowid of the most recent successful INSERT on this connection, even when sql was not an
    // insert; the COMMIT above does not change it.
    return sqlite3_last_insert_rowid(conn_);
}

void DB::transaction(const std::function<void()>& body) {
    // A nested call runs its body inside the outer transaction, so only the outermost call commits
    // or rolls back.
    if (transaction_depth_ > 0) {
        body();  // already inside one: it commits or rolls back as a whole
        return;
    }
    debug(QStringLiteral("SQLite beginning a transaction"));
    run(QStringLiteral("BEGIN IMMEDIATE"), {}, nullptr);
    ++transaction_depth_;
    try {
        body();
    } catch (...) {
        // The depth is restored before rethrowing, so the next transaction() call begins afresh;
        // ROLLBACK goes through sqlite3_exec with its result ignored, so the body's exception is
        // the one that propagates.
        --transaction_depth_;
        sqlite3_exec(conn_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    --transaction_depth_;
    try {
        run(QStringLiteral("COMMIT"), {}, nullptr);
    } catch (...) {
        // A failed COMMIT, for example a busy one, is rolled back so the connection is not left
        // inside the transaction.
        sqlite3_exec(conn_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

namespace {

// Steps through the rows of a prepared statement, handing the statement to `row` at each
// (it reads the columns it wants and returns false to stop); `failed` reports an error.
template <class Row, class Failed>
void step_rows(sqlite3_stmt* stmt, Row&& row, Failed&& failed) {
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) {
            return;
        }
        if (rc != SQLITE_ROW) {
            // failed is expected to throw; if it returned, row would be called on a statement that
            // has no current row.
            failed();
        }
        if (!row(stmt)) {
            return;
        }
    }
}

}  // namespace

void DB::scan_numbers(const QString& sql, const Values& values,
                      const std::function<bool(std::optional<double>)>& visit) {
    debug(QStringLiteral("SQLite getting rows: \"%1\"").arg(sql));
    Statement stmt;
    prepare(sql, values, stmt.handle);
    step_rows(
        stmt.handle,
        [&](sqlite3_stmt* s) {
            // Only column 0 is read. A NULL cell gives nullopt; a text or blob cell goes through
            // SQLite's numeric conversion, so non-numeric text reads as 0.
            const bool null = sqlite3_column_type(s, 0) == SQLITE_NULL;
            return visit(null ? std::nullopt : std::optional<double>(sqlite3_column_double(s, 0)));
        },
        [this] { fail("step"); });
}

void DB::scan_number_rows(
    const QString& sql, const Values& values,
    const std::function<bool(const std::vector<std::optional<double>>&)>& visit) {
    debug(QStringLiteral("SQLite getting rows: \"%1\"").arg(sql));
    Statement stmt;
    prepare(sql, values, stmt.handle);
    // One vector is reused for every row; a visitor must copy anything it keeps past its call.
    std::vector<std::optional<double>> row(
        static_cast<std::size_t>(sqlite3_column_count(stmt.handle)));
    step_rows(
        stmt.handle,
        [&](sqlite3_stmt* s) {
            for (std::size_t c = 0; c < row.size(); ++c) {
                const int type = sqlite3_column_type(s, int(c));
                // Unlike scan_numbers, only integer and real cells give numbers; text, blob and
                // NULL give nullopt.
                row[c] = type == SQLITE_INTEGER || type == SQLITE_FLOAT
                             ? std::optional<double>(sqlite3_column_double(s, int(c)))
                             : std::nullopt;
            }
            return visit(row);
        },
        [this] { fail("step"); });
}

void DB::scan_rows(const QString& sql, const Values& values,
                   const std::function<bool(const std::vector<Value>&)>& visit) {
    debug(QStringLiteral("SQLite getting rows: \"%1\"").arg(sql));
    Statement stmt;
    prepare(sql, values, stmt.handle);
    // Reused for every row, like the vector in scan_number_rows.
    std::vector<Value> row(static_cast<std::size_t>(sqlite3_column_count(stmt.handle)));
    step_rows(
        stmt.handle,
        [&](sqlite3_stmt* s) {
            for (std::size_t c = 0; c < row.size(); ++c) {
                row[c] = column_value(s, static_cast<int>(c));
            }
            return visit(row);
        },
        [this] { fail("step"); });
}

void DB::scan_cells(const QString& sql, const Values& values,
                    const std::function<bool(const Cells&)>& visit) {
    debug(QStringLiteral("SQLite getting rows: \"%1\"").arg(sql));
    Statement stmt;
    prepare(sql, values, stmt.handle);
    // Cells reads whichever row the statement currently stands on, so it is valid only during
    // visit and must not be kept.
    const Cells cells(stmt.handle);
    step_rows(
        stmt.handle, [&](sqlite3_stmt*) { return visit(cells); }, [this] { fail("step"); });
}

bool Cells::integer(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_INTEGER;
}

bool Cells::real(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_FLOAT;
}

std::int64_t Cells::as_integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

double Cells::as_real(int column) const {
    return sqlite3_column_double(stmt_, column);
}

Value Cells::value(int column) const {
    return column_value(stmt_, column);
}

// An integer beyond 2^53 loses precision in the conversion; a NaN or infinite real gives nullopt;
// other cell types are left to finite_number on the converted Value.
std::optional<double> Cells::finite(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
        case SQLITE_INTEGER:
            return double(sqlite3_column_int64(stmt_, column));
        case SQLITE_FLOAT: {
            const double d = sqlite3_column_double(stmt_, column);
            return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
        }
        default:
            return finite_number(value(column));
    }
}

std::int64_t Cells::to_integer(int column) const {
    // Integer cells are read directly; any other cell goes through to_int on its converted Value.
    return integer(column) ? as_integer(column) : to_int(value(column));
}

// Reads the whole result into memory; the scan_ methods avoid this for large results.
Rows DB::get_rows(const QString& sql, const Values& values) {
    debug(QStringLiteral("SQLite getting rows: \"%1\"").arg(sql));
    Rows rows;
    run(sql, values, &rows);
    return rows;
}

}  // namespace qx

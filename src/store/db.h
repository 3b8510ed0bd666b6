#pragma once

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qx {

// A failure that SQLite reported, carrying SQLite's own message.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const std::string& message, const QString& path = {})
        : std::runtime_error(message), path_(path) {}
    // The database file the failure happened on (empty when not known).
    const QString& path() const { return path_; }

private:
    QString path_;
};

// One row of a scan, looked at column by column without building values: for passes
// over millions of rows that read most columns as numbers. Valid only inside the visit.
class Cells {
public:
    explicit Cells(sqlite3_stmt* stmt) : stmt_(stmt) {}
    bool integer(int column) const;             // stored as an integer
    bool real(int column) const;                // stored as a real number
    std::int64_t as_integer(int column) const;  // of an integer cell
    double as_real(int column) const;           // of an integer or real cell
    Value value(int column) const;              // as SQLite stored it
    // As finite_number and to_int of the cell's value, without building it for a number.
    std::optional<double> finite(int column) const;
    std::int64_t to_integer(int column) const;

private:
    sqlite3_stmt* stmt_;
};

// One open SQLite file. Values are always bound through "?" placeholders; the log
// shows each statement with its placeholders, never the values.
class DB {
public:
    // Opens the file, creating it empty when `create` is true and it does not exist; with
    // false a missing file is an error (files of other programs are never made). A lock
    // held by another process is waited for up to BUSY_TIMEOUT_MS before a statement fails.
    // `read_only` opens an existing file so that nothing can be written to it.
    explicit DB(const QString& path, bool create = true, bool read_only = false);
    ~DB();
    DB(const DB&) = delete;
    DB& operator=(const DB&) = delete;

    // Every call runs exactly one statement with exactly one value per placeholder; any
    // other text or value count is refused with a DatabaseError before anything runs.

    // Runs a statement that returns no rows and commits it; returns the last insert row id.
    std::int64_t execute(const QString& sql, const Values& values_tuple = {}, bool commit = true);
    // Runs a query and returns all of its rows in order.
    Rows get_rows(const QString& sql, const Values& values = {});
    // Runs a query of one numeric column and hands each value (none for null) to `visit`
    // without building records, for passes over millions of rows; `visit` returns false
    // to stop early.
    void scan_numbers(const QString& sql, const Values& values,
                      const std::function<bool(std::optional<double>)>& visit);
    // As scan_numbers for a query of several columns: `visit` gets one entry per column,
    // none where the value is not an integer or a real number (null, text, blob).
    void scan_number_rows(
        const QString& sql, const Values& values,
        const std::function<bool(const std::vector<std::optional<double>>&)>& visit);

    // As scan_number_rows with each value as SQLite stored it (null, integer, real, text
    // or blob), for passes that must see damaged values too.
    void scan_rows(const QString& sql, const Values& values,
                   const std::function<bool(const std::vector<Value>&)>& visit);

    // As scan_rows, handing over the row's cells instead of values.
    void scan_cells(const QString& sql, const Values& values,
                    const std::function<bool(const Cells&)>& visit);

    // Runs `body` as one transaction: every statement it runs is committed together at the
    // end, or, when it throws, none is (the exception goes on to the caller).
    void transaction(const std::function<void()>& body);

    const QString& path() const { return path_; }
    // True when SQLite opened the file for reading only (no write permission).
    bool read_only() const;

    // Short enough that a file another program holds locked never freezes the window
    // for long; long enough for a logger's commit to finish.
    static constexpr int BUSY_TIMEOUT_MS = 750;

    // Facts about the open file that are costly to work out and are worked out once per
    // connection (for example how a table's rows are ordered).
    std::map<std::string, bool> memo;

private:
    [[noreturn]] void fail(const char* what) const;
    [[noreturn]] void refuse(const QString& why) const;
    void prepare(const QString& sql, const Values& values, sqlite3_stmt*& stmt);
    void run(const QString& sql, const Values& values, Rows* rows);

    QString path_;
    sqlite3* conn_ = nullptr;
    int transaction_depth_ = 0;
};

}  // namespace qx

#pragma once

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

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

// One open SQLite file. Values are always bound through "?" placeholders; the log
// shows each statement with its placeholders, never the values.
class DB {
public:
    // Opens (or creates) the file; a lock held by another process is waited for
    // up to BUSY_TIMEOUT_MS before a statement fails.
    explicit DB(const QString& path);
    ~DB();
    DB(const DB&) = delete;
    DB& operator=(const DB&) = delete;

    // Runs a statement that returns no rows and commits it; returns the last insert row id.
    std::int64_t execute(const QString& sql, const Values& values_tuple = {}, bool commit = true);
    // Runs a query and returns all of its rows in order.
    Rows get_rows(const QString& sql, const Values& values = {});
    // Runs a query of one numeric column and hands each value (none for null) to `visit`
    // without building records, for passes over millions of rows; `visit` returns false
    // to stop early.
    void scan_numbers(const QString& sql, const Values& values,
                      const std::function<bool(std::optional<double>)>& visit);

    const QString& path() const { return path_; }
    // True when SQLite opened the file for reading only (no write permission).
    bool read_only() const;

    static constexpr int BUSY_TIMEOUT_MS = 5000;

    // Facts about the open file that are costly to work out and are worked out once per
    // connection (for example how a table's rows are ordered).
    std::map<std::string, bool> memo;

private:
    [[noreturn]] void fail(const char* what) const;
    void prepare(const QString& sql, const Values& values, sqlite3_stmt*& stmt);
    void run(const QString& sql, const Values& values, Rows* rows);

    QString path_;
    sqlite3* conn_ = nullptr;
};

}  // namespace qx

#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <string>

#include "report/report_snapshot.h"

// The small readers and writers of the stored report document's members, shared by the
// parts of the document. A reader names where a member is wrong (SnapshotError).

namespace qx::snapshot_json {

using json = nlohmann::ordered_json;

inline json text(const QString& s) {
    return json(s.toStdString());
}

inline json text_list(const QStringList& items) {
    json out = json::array();
    for (const QString& item : items) {
        out.push_back(text(item));
    }
    return out;
}

inline json text_map(const TextFields& fields) {
    json out = json::object();
    for (const auto& [name, value] : fields) {
        out[name.toStdString()] = text(value);
    }
    return out;
}

[[noreturn]] inline void bad(const std::string& what) {
    throw SnapshotError(what);
}

inline QString read_text(const json& v, const std::string& where) {
    if (!v.is_string()) {
        bad(where + " is not a text");
    }
    return QString::fromStdString(v.get<std::string>());
}

inline QStringList read_text_list(const json& v, const std::string& where) {
    if (!v.is_array()) {
        bad(where + " is not a list");
    }
    QStringList out;
    for (const json& item : v) {
        out << read_text(item, where);
    }
    return out;
}

inline TextFields read_text_map(const json& v, const std::string& where) {
    if (!v.is_object()) {
        bad(where + " is not an object");
    }
    TextFields out;
    for (const auto& [key, value] : v.items()) {
        out.set(QString::fromStdString(key), read_text(value, where + "." + key));
    }
    return out;
}

inline const json& member(const json& object, const char* name, const std::string& where) {
    auto it = object.find(name);
    if (it == object.end()) {
        bad(where + " lacks \"" + name + "\"");
    }
    return *it;
}

}  // namespace qx::snapshot_json

#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "report/report_snapshot.h"
#include "store/value.h"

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

// The members of an object are each looked up among those before them as they are read, so
// an object of a hundred thousand would take minutes; no document of ours holds as many as
// this (a report's title fields are the most).
constexpr std::size_t MEMBERS_LIMIT = 10000;
// No list of ours holds more entries than an object members, and no document of ours
// (thousands of fields, hundreds of charts with their notes) more values than this: the
// tree of a document of 200 MB of empty lists would take gigabytes.
constexpr std::size_t ENTRIES_LIMIT = MEMBERS_LIMIT;
constexpr std::size_t VALUES_LIMIT = 4'000'000;

// Whether lists and objects nest deeper than NESTING_LIMIT in `text`, deeper than our
// documents ever do: the tree built from them would exhaust the stack and take gigabytes.
// Counted over the bytes, outside strings, before parsing.
inline bool nests_too_deep(const QByteArray& text) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > NESTING_LIMIT) {
                return true;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// Parses `text`; `too_many` is called (and throws) as soon as an object has more members,
// a list more entries or the document more values than the limits above, with what it
// holds ("an object of more than 10000 members"). Without `exceptions`, text that is not
// JSON gives a discarded value.
inline json parse_bounded(const QByteArray& text, bool exceptions,
                          const std::function<void(const std::string& excess)>& too_many) {
    struct Open {
        bool list = false;
        std::size_t count = 0;
    };
    std::vector<Open> open;  // the objects and lists open, the innermost last
    std::size_t values = 0;
    const auto entry = [&] {
        if (!open.empty() && open.back().list && ++open.back().count > ENTRIES_LIMIT) {
            too_many("a list of more than " + std::to_string(ENTRIES_LIMIT) + " entries");
        }
    };
    const json::parser_callback_t count = [&](int, json::parse_event_t event, json&) {
        using E = json::parse_event_t;
        if (event == E::object_start || event == E::array_start || event == E::value) {
            if (++values > VALUES_LIMIT) {
                too_many("more than " + std::to_string(VALUES_LIMIT) + " values");
            }
            entry();
        }
        if (event == E::object_start || event == E::array_start) {
            open.push_back({event == E::array_start, 0});
        } else if ((event == E::object_end || event == E::array_end) && !open.empty()) {
            open.pop_back();
        } else if (event == E::key && !open.empty() && !open.back().list &&
                   ++open.back().count > MEMBERS_LIMIT) {
            too_many("an object of more than " + std::to_string(MEMBERS_LIMIT) + " members");
        }
        return true;
    };
    return json::parse(text.constData(), text.constData() + text.size(), count, exceptions);
}

// A stored name as text, every character kept.
inline QString key_text(const std::string& key) {
    return text_from_utf8(key);
}

// A stored name as a message quotes it: in quotes, cut to a short excerpt.
inline std::string quoted(const std::string& key) {
    return "\"" + excerpt(key_text(key)).toStdString() + "\"";
}

inline void check_length(const QString& s, int limit, const std::string& where) {
    if (s.size() > limit) {
        bad(where + " is longer than " + QLocale(QLocale::English).toString(limit).toStdString() +
            " characters");
    }
}

// A list of more entries than a record of the tool ever holds is refused.
inline void check_entries(const json& list, std::size_t most, const std::string& where) {
    if (list.is_array() && list.size() > most) {
        bad(where + " has more than " + std::to_string(most) + " entries");
    }
}

inline QString read_text(const json& v, const std::string& where, int limit = VALUE_LIMIT) {
    if (!v.is_string()) {
        bad(where + " is not a text");
    }
    QString s = text_from_utf8(v.get_ref<const std::string&>());
    check_length(s, limit, where);
    return s;
}

inline QStringList read_text_list(const json& v, const std::string& where, int limit = NAME_LIMIT) {
    if (!v.is_array()) {
        bad(where + " is not a list");
    }
    QStringList out;
    for (const json& item : v) {
        out << read_text(item, where, limit);
    }
    return out;
}

// Names and values: names up to NAME_LIMIT, values up to `value_limit`.
inline TextFields read_text_map(const json& v, const std::string& where,
                                int value_limit = VALUE_LIMIT) {
    if (!v.is_object()) {
        bad(where + " is not an object");
    }
    TextFields out;
    for (const auto& [key, value] : v.items()) {
        const std::string at = where + "." + quoted(key);
        const QString name = key_text(key);
        check_length(name, NAME_LIMIT, "the name of " + at);
        out.set(name, read_text(value, at, value_limit));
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

/*
 * Completes, writes, counts and reads back the report record as its stored JSON document.
 * complete_snapshot checks the completion's texts and rows against the limits, builds the title
 * fields with the two fixed fields first, and tries the value count on a copy before the record
 * changes. Writing builds a tree with snapshot_tree, which dump prints on one line;
 * too_many_values counts the values of that same tree. Reading bounds nesting and size before and
 * during parsing, refuses members it does not know, and checks every text, list and time. It fills
 * a copy of the record and assigns it only at the end, so a refusal through bad partway leaves the
 * caller's record as it was.
 */
#include "report/report_snapshot.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <set>

#include "report/snapshot_json.h"
#include "store/controller_db.h"
#include "store/local_time.h"

namespace qx {

using namespace snapshot_json;

QByteArray image_bytes(const ChartImage& image) {
    // Text images come from a read-back document; both forms give the same SVG bytes.
    if (auto text = std::get_if<QString>(&image)) {
        return text->toUtf8();
    }
    return std::get<QByteArray>(image);
}

bool ChartEntry::operator==(const ChartEntry& o) const {
    // A QByteArray image and the same SVG held as a QString are different variant alternatives and
    // compare unequal. An entry written and read back therefore differs in chart_img unless it
    // already held text.
    return master_channel == o.master_channel && slave_channels == o.slave_channels &&
           thermocouples == o.thermocouples && chart_dt_start == o.chart_dt_start &&
           chart_dt_end == o.chart_dt_end && chart_custom_legend == o.chart_custom_legend &&
           show_notes_txt == o.show_notes_txt && applied_zoom == o.applied_zoom &&
           serial == o.serial && controller_id == o.controller_id &&
           flag_multi_db == o.flag_multi_db && label_grid_size_txt == o.label_grid_size_txt &&
           chart_img == o.chart_img && chart_img_zoom_rect == o.chart_img_zoom_rect &&
           notes == o.notes && ht_check == o.ht_check && cursors == o.cursors &&
           readings_to_row_id == o.readings_to_row_id;
}

void ReportSnapshot::store_chart(const QString& name, ChartEntry entry) {
    charts.set(name, std::move(entry));
}

bool ReportSnapshot::remove_chart(const QString& name) {
    return charts.erase(name);
}

std::optional<QString> too_long(const QString& text, int limit, const QString& what) {
    // Length is counted in UTF-16 code units, so a character outside the Basic Multilingual Plane
    // counts twice. The limit is printed with English grouping: 1000 becomes "1,000".
    if (text.size() <= limit) {
        return std::nullopt;
    }
    return QStringLiteral("The %1 is longer than %2 characters.")
        .arg(what, QLocale(QLocale::English).toString(limit));
}

QString excerpt(const QString& text, int length) {
    // A text of exactly `length` units comes back whole; only a longer one gets the ellipsis.
    if (text.size() <= length) {
        return text;
    }
    return text.left(length) + QStringLiteral("\u2026");
}

bool names_file_in_folder(const QString& controller_id) {
    // The leading-dot rule also refuses "." and ".."; "a/b" and "a\b" are refused by the separator
    // checks.
    return !controller_id.contains(QLatin1Char('/')) &&
           !controller_id.contains(QLatin1Char('\\')) && !controller_id.contains(QChar(0)) &&
           !controller_id.startsWith(QLatin1Char('.'));
}

TextFields fields_from_rows(const FieldRows& rows) {
    // For example, the rows (A,1), (B,2), (A,3) give A=3 then B=2, because the repeated name keeps
    // its first place.
    TextFields fields;
    for (const auto& [name, value] : rows) {
        fields.set(name, value);
    }
    return fields;
}

namespace {

// A stored report is read back with at most MEMBERS_LIMIT fields in a table; the title
// holds two of the tool's own beside the user's.
void check_rows(const FieldRows& rows, const QString& table, std::size_t fixed) {
    // `fixed` counts the tool's own fields against the limit, which is 2 for the title (Serial No.
    // and Temperature Unit). The message therefore states MEMBERS_LIMIT − fixed as the number of
    // fields the user may have.
    if (rows.size() + fixed > MEMBERS_LIMIT) {
        throw std::invalid_argument(
            QStringLiteral("The report has more than %1 %2 fields.")
                .arg(QLocale(QLocale::English).toString(qulonglong(MEMBERS_LIMIT - fixed)), table)
                .toStdString());
    }
    for (const auto& [name, value] : rows) {
        // The field name is cut to an excerpt, so an over-long name does not make the message
        // itself huge.
        const QString field = QStringLiteral("%1 field \"%2\"").arg(table, excerpt(name));
        if (auto refusal = too_long(name, NAME_LIMIT, QStringLiteral("name of the ") + field)) {
            throw std::invalid_argument(refusal->toStdString());
        }
        if (auto refusal = too_long(value, VALUE_LIMIT, QStringLiteral("value of the ") + field)) {
            throw std::invalid_argument(refusal->toStdString());
        }
    }
}

}  // namespace

void complete_snapshot(ReportSnapshot& snapshot, const Completion& completion) {
    // The serial and controller come from database rows, which nothing else bounds.
    for (const auto& [text, what] : {std::pair{completion.serial, "serial number"},
                                     std::pair{completion.controller_id, "controller id"}}) {
        // An absent serial or controller id is checked as the empty text, which always fits.
        if (auto refusal =
                too_long(text.value_or(QString()), NAME_LIMIT, QString::fromLatin1(what))) {
            throw std::invalid_argument(refusal->toStdString());
        }
    }
    // The row checks come before anything is built, so the first offending row is the one the
    // message names.
    check_rows(completion.title_rows, QStringLiteral("title"), 2);
    check_rows(completion.appendix_rows, QStringLiteral("appendix"), 0);
    TextFields title;
    title.set(SERIAL_NO_FIELD, completion.serial.value_or(QString()));
    title.set(TEMPERATURE_UNIT_FIELD, TEMPERATURE_UNIT);
    for (const auto& [name, value] : completion.title_rows) {
        // The fixed names are refused outright instead of letting set overwrite the tool's values
        // with the user's.
        if (name == SERIAL_NO_FIELD || name == TEMPERATURE_UNIT_FIELD) {
            throw std::invalid_argument(
                QStringLiteral("The title field \"%1\" is filled in by the tool itself; please "
                               "rename or remove it.")
                    .arg(excerpt(name))
                    .toStdString());
        }
        title.set(name, value);
    }
    TextFields appendix = fields_from_rows(completion.appendix_rows);
    {
        // The value count is tried on a copy carrying the new fields, so a refusal here still
        // leaves `snapshot` untouched. The copy is dropped at the end of the block.
        ReportSnapshot completed = snapshot;
        completed.title_fields = title;
        completed.appendix_fields = appendix;
        if (const std::optional<QString> refusal = too_many_values(completed)) {
            throw std::invalid_argument(refusal->toStdString());
        }
    }
    // Only after every check has passed does the record change. The byte fields are carried over
    // for generation only, because snapshot_tree never writes them.
    snapshot.title_fields = std::move(title);
    snapshot.appendix_fields = std::move(appendix);
    snapshot.serial = completion.serial;
    snapshot.controller_id = completion.controller_id;
    snapshot.flag_multi_db = completion.flag_multi_db;
    snapshot.logo_bytes = completion.logo_bytes;
    snapshot.cert_bytes = completion.cert_bytes;
    snapshot.attach_bytes = completion.attach_bytes;
}

namespace {

// ---- writing

json optional_text(const std::optional<QString>& s) {
    // An absent text is written as JSON null, which read_optional_text reads back as absent.
    return s ? text(*s) : json(nullptr);
}

json image_text(const ChartImage& image) {
    if (auto s = std::get_if<QString>(&image)) {
        return text(*s);
    }
    // Byte images are written as their UTF-8 text, so the read-back entry holds the QString form
    // of the same SVG.
    return text(QString::fromUtf8(std::get<QByteArray>(image)));
}

json zoom_json(const std::optional<Zoom>& zoom) {
    if (!zoom) {
        return nullptr;
    }
    // The form is [[x_from, x_to], [y_from, y_to]], the shape read_zoom expects.
    return json::array(
        {json::array({zoom->x_from, zoom->x_to}), json::array({zoom->y_from, zoom->y_to})});
}

json entry_json(const ChartEntry& e) {
    json out = json::object();
    out["master_channel"] = text(e.master_channel);
    out["slave_channels"] = text_list(e.slave_channels);
    out["thermocouples"] = text_list(e.thermocouples);
    out["chart_dt_start"] = e.chart_dt_start;
    out["chart_dt_end"] = e.chart_dt_end;
    json legend = json::object();
    for (const auto& [sid, entry] : e.chart_custom_legend) {
        legend[sid.toStdString()] = json{{"color", entry.color.toStdString()},
                                         {"curr_label", entry.curr_label.toStdString()}};
    }
    out["chart_custom_legend"] = legend;
    out["show_notes_txt"] = e.show_notes_txt;
    // AppliedZoom has three states: when absent, the member is left out; when set, it is written
    // as null (no zoom) or as the limit pairs.
    if (e.applied_zoom) {
        out["applied_zoom"] = zoom_json(*e.applied_zoom);
    }
    out["serial"] = optional_text(e.serial);
    out["controller_id"] = text(e.controller_id);
    if (e.flag_multi_db) {
        out["flag_multi_db"] = *e.flag_multi_db;
    }
    out["label_grid_size_txt"] = text(e.label_grid_size_txt);
    out["chart_img"] = image_text(e.chart_img);
    if (e.chart_img_zoom_rect) {
        // The same three states as applied_zoom: a missing member, null for not zoomed, or the
        // locator image's text.
        out["chart_img_zoom_rect"] =
            *e.chart_img_zoom_rect ? image_text(**e.chart_img_zoom_rect) : json(nullptr);
    }
    out["notes"] = text_map(e.notes);
    if (e.ht_check) {
        out["ht_check"] = ht_record_json(*e.ht_check);
    }
    if (e.cursors) {
        out["cursors"] = cursor_record_json(*e.cursors);
    }
    if (e.readings_to_row_id) {
        // Optional members are left out when unset, so read_entry leaves them unset again.
        out["readings_to_row_id"] = *e.readings_to_row_id;
    }
    return out;
}

json id_list(const std::vector<std::int64_t>& ids) {
    json out = json::array();
    for (std::int64_t id : ids) {
        out.push_back(id);
    }
    return out;
}

// One line with ", " and ": " between members; scalars as the library writes them with
// every non-ASCII character escaped (shortest round-trip floats keep ".0").
void dump(const json& value, std::string& out) {
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (!first) {
                out += ", ";
            }
            first = false;
            out += json(key).dump(-1, ' ', true);
            out += ": ";
            dump(member, out);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i) {
                out += ", ";
            }
            dump(value[i], out);
        }
        out += ']';
    } else if (value.is_number_float() && std::abs(value.get<double>()) >= 1e15 &&
               std::abs(value.get<double>()) < 1e16) {
        // The library turns to the exponent form one digit sooner than the shortest form
        // the document takes (1000000000000000.0, where it writes 1e+15).
        char buffer[64];
        // For example, 1e15 would come out of the library as "1e+15". Fixed notation gives
        // "1000000000000000", and ".0" is added so it still reads back as a float. Values from
        // 1e16 upward are left to the library.
        const auto done = std::to_chars(buffer, buffer + sizeof buffer, value.get<double>(),
                                        std::chars_format::fixed);
        std::string text(buffer, done.ptr);
        if (text.find('.') == std::string::npos) {
            text += ".0";
        }
        out += text;
    } else {
        // The replace handler writes invalid UTF-8 inside a string as U+FFFD instead of throwing
        // while writing.
        out += value.dump(-1, ' ', true, json::error_handler_t::replace);
    }
}

// ---- reading

const std::set<std::string> TOP_MEMBERS = {"serial",        "cert_ids",     "attach_ids",
                                           "charts",        "title_fields", "appendix_fields",
                                           "controller_id", "flag_multi_db"};
// Together with TOP_MEMBERS, these are exactly the members entry_json and snapshot_tree write.
// refuse_unknown turns away anything else.
const std::set<std::string> ENTRY_MEMBERS = {
    "master_channel", "slave_channels",      "thermocouples",  "chart_dt_start",
    "chart_dt_end",   "chart_custom_legend", "show_notes_txt", "applied_zoom",
    "serial",         "controller_id",       "flag_multi_db",  "label_grid_size_txt",
    "chart_img",      "chart_img_zoom_rect", "notes",          "ht_check",
    "cursors",        "readings_to_row_id"};

std::optional<QString> read_optional_text(const json& v, const std::string& where,
                                          int limit = NAME_LIMIT) {
    // Null stands for absent. The default limit is NAME_LIMIT; images pass INT_MAX.
    if (v.is_null()) {
        return std::nullopt;
    }
    return read_text(v, where, limit);
}

double read_number(const json& v, const std::string& where) {
    // A non-finite double is refused along with every non-number.
    if (!v.is_number() || !std::isfinite(v.get<double>())) {
        bad(where + " is not a number");
    }
    return v.get<double>();
}

// A chart's range is one the controller's readings can have: the workspace shows it.
double read_chart_time(const json& v, const std::string& where) {
    const double ts = read_number(v, where);
    // Both ends of the range must pass valid_reading_time, on top of being finite numbers.
    if (!valid_reading_time(ts)) {
        bad(where + " is not a time a chart can show");
    }
    return ts;
}

void check_nesting(const QByteArray& document) {
    // Nesting is checked on the raw bytes before parsing, so a tree nested beyond the limit is
    // never built.
    if (snapshot_json::nests_too_deep(document)) {
        bad("the document nests lists and objects more than " + std::to_string(NESTING_LIMIT) +
            " deep");
    }
}

json parse_document(const QByteArray& document) {
    check_nesting(document);
    try {
        return snapshot_json::parse_bounded(
            document, true, [](const std::string& excess) { bad("the document holds " + excess); });
    } catch (const json::parse_error& e) {
        // The parser's byte position can lie past the end when the text ends early, so it is
        // clamped. The excerpt starts 40 bytes before it and spans 160 bytes, then is cut to 80
        // characters: an error at byte 100 shows text from byte 60 onwards.
        const int at = static_cast<int>(std::min<std::size_t>(e.byte, document.size()));
        const QString near = excerpt(QString::fromUtf8(document.mid(std::max(0, at - 40), 160)));
        bad("the text is not valid JSON (at byte " + std::to_string(e.byte) + ", near \"" +
            near.toStdString() + "\")");
    } catch (const json::exception&) {
        bad("the text is not valid JSON");
    }
}

bool read_bool(const json& v, const std::string& where) {
    if (!v.is_boolean()) {
        bad(where + " is not true or false");
    }
    return v.get<bool>();
}

std::vector<std::int64_t> read_ids(const json& v, const std::string& where) {
    if (!v.is_array()) {
        bad(where + " is not a list");
    }
    std::vector<std::int64_t> out;
    for (const json& item : v) {
        // Only JSON integers pass; a float such as 3.0 is refused.
        if (!item.is_number_integer()) {
            bad(where + " holds something other than whole numbers");
        }
        out.push_back(item.get<std::int64_t>());
    }
    return out;
}

std::optional<Zoom> read_zoom(const json& v, const std::string& where) {
    if (v.is_null()) {
        return std::nullopt;
    }
    // The whole shape is checked before any element is indexed. An accepted example is [[0, 10],
    // [20, 80]].
    if (!v.is_array() || v.size() != 2 || !v[0].is_array() || v[0].size() != 2 ||
        !v[1].is_array() || v[1].size() != 2) {
        bad(where + " is not two pairs of limits");
    }
    return Zoom{read_number(v[0][0], where), read_number(v[0][1], where),
                read_number(v[1][0], where), read_number(v[1][1], where)};
}

void refuse_unknown(const json& object, const std::set<std::string>& known,
                    const std::string& where) {
    for (const auto& [key, value] : object.items()) {
        if (!known.count(key)) {
            // The message names the unknown key, quoted, and where it was found.
            bad(where + " holds " + quoted(key) + ", which this version of the tool does not know");
        }
    }
}

// A controller id names the controller file a report reads, which must lie in the folder.
QString read_controller_id(const json& v, const std::string& where) {
    QString id = read_text(v, where, NAME_LIMIT);
    // The text is length-checked first. "../x" is then refused for its separator, and ".hidden"
    // for its leading dot.
    if (!names_file_in_folder(id)) {
        bad(where + " names a file outside the folder");
    }
    return id;
}

// Curves chosen from a list of curve names: each a name of the list, as often as it has them.
QStringList read_curve_names(const json& v, const std::string& where,
                             const OrderedMap<QString, int>& names) {
    // The list is checked against the size of the name map before its texts are read. Order and
    // repeats are kept as read; only a text the map lacks is refused.
    check_entries(v, names.size(), where);
    const QStringList chosen = read_text_list(v, where);
    for (const QString& name : chosen) {
        if (!names.contains(name)) {
            bad(where + " holds a text that is no curve name of its kind");
        }
    }
    return chosen;
}

ChartEntry read_entry(const json& v, const std::string& where) {
    if (!v.is_object()) {
        bad(where + " is not an object");
    }
    refuse_unknown(v, ENTRY_MEMBERS, where);
    ChartEntry e;
    // Required members go through member(); optional ones are read only where contains() finds
    // them, so an absent member keeps the ChartEntry default.
    e.master_channel =
        read_text(member(v, "master_channel", where), where + ".master_channel", NAME_LIMIT);
    e.slave_channels =
        read_curve_names(member(v, "slave_channels", where), where + ".slave_channels", CH_IDS);
    e.thermocouples =
        read_curve_names(member(v, "thermocouples", where), where + ".thermocouples", TC_IDS);
    e.chart_dt_start =
        read_chart_time(member(v, "chart_dt_start", where), where + ".chart_dt_start");
    e.chart_dt_end = read_chart_time(member(v, "chart_dt_end", where), where + ".chart_dt_end");
    const json& legend = member(v, "chart_custom_legend", where);
    if (!legend.is_object()) {
        bad(where + ".chart_custom_legend is not an object");
    }
    for (const auto& [sid, item] : legend.items()) {
        const std::string at = where + ".chart_custom_legend." + quoted(sid);
        if (!item.is_object()) {
            bad(at + " is not an object");
        }
        // Each legend key is converted and length-checked like any other name before it becomes a
        // curve id.
        const QString curve = key_text(sid);
        check_length(curve, NAME_LIMIT, "the name of " + at);
        e.chart_custom_legend.set(
            curve,
            LegendEntry{read_text(member(item, "color", at), at + ".color", NAME_LIMIT),
                        read_text(member(item, "curr_label", at), at + ".curr_label", NAME_LIMIT)});
    }
    e.show_notes_txt = read_bool(member(v, "show_notes_txt", where), where + ".show_notes_txt");
    // contains() separates a missing member (applied_zoom stays absent) from null (read_zoom gives
    // none).
    if (v.contains("applied_zoom")) {
        e.applied_zoom = read_zoom(v["applied_zoom"], where + ".applied_zoom");
    }
    e.serial = read_optional_text(member(v, "serial", where), where + ".serial");
    e.controller_id =
        read_controller_id(member(v, "controller_id", where), where + ".controller_id");
    if (v.contains("flag_multi_db")) {
        e.flag_multi_db = read_bool(v["flag_multi_db"], where + ".flag_multi_db");
    }
    e.label_grid_size_txt = read_text(member(v, "label_grid_size_txt", where),
                                      where + ".label_grid_size_txt", NAME_LIMIT);
    // The image has no length limit of its own; only the value and nesting bounds of parsing apply
    // to it.
    e.chart_img = read_text(member(v, "chart_img", where), where + ".chart_img", INT_MAX);
    if (v.contains("chart_img_zoom_rect")) {
        const std::optional<QString> zoom_img =
            read_optional_text(v["chart_img_zoom_rect"], where + ".chart_img_zoom_rect", INT_MAX);
        // A null member gives the inner none (not zoomed); a missing member leaves the outer
        // optional absent.
        e.chart_img_zoom_rect = zoom_img ? std::optional<ChartImage>(*zoom_img) : std::nullopt;
    }
    e.notes = read_text_map(member(v, "notes", where), where + ".notes");
    if (v.contains("ht_check")) {
        e.ht_check = read_ht_record(v["ht_check"], where + ".ht_check");
    }
    if (v.contains("cursors")) {
        e.cursors = read_cursor_record(v["cursors"], where + ".cursors");
    }
    if (v.contains("readings_to_row_id")) {
        const json& id = v["readings_to_row_id"];
        // Only a JSON integer is taken as a row id.
        if (!id.is_number_integer()) {
            bad(where + ".readings_to_row_id is not a whole number");
        }
        e.readings_to_row_id = id.get<std::int64_t>();
    }
    return e;
}

}  // namespace

namespace {

json snapshot_tree(const ReportSnapshot& s) {
    // Members are added in the record's order. controller_id and flag_multi_db are left out when
    // unset, and the file-byte fields are never written.
    json doc = json::object();
    doc["serial"] = optional_text(s.serial);
    doc["cert_ids"] = id_list(s.cert_ids);
    doc["attach_ids"] = id_list(s.attach_ids);
    json charts = json::object();
    for (const auto& [name, entry] : s.charts) {
        charts[name.toStdString()] = entry_json(entry);
    }
    doc["charts"] = charts;
    doc["title_fields"] = text_map(s.title_fields);
    doc["appendix_fields"] = text_map(s.appendix_fields);
    if (s.controller_id) {
        doc["controller_id"] = text(*s.controller_id);
    }
    if (s.flag_multi_db) {
        doc["flag_multi_db"] = *s.flag_multi_db;
    }
    return doc;
}

// The values a reader counts: every object, list and plain value.
std::size_t values_in(const json& j) {
    // Each object, list and plain value counts one. For example, {"a": [1, 2]} counts 1 for the
    // object, 1 for the list and 2 for the numbers: 4.
    std::size_t n = 1;
    if (j.is_structured()) {
        for (const json& child : j) {
            n += values_in(child);
        }
    }
    return n;
}

}  // namespace

QByteArray write_snapshot_document(const ReportSnapshot& s) {
    std::string out;
    // The tree is printed by dump rather than the library's own dump, for the ", " and ": "
    // separators and the float form.
    dump(snapshot_tree(s), out);
    return QByteArray::fromStdString(out);
}

std::optional<QString> too_many_values(const ReportSnapshot& s) {
    // The count is taken on the same tree write_snapshot_document prints, so it measures the
    // document that would be stored.
    if (values_in(snapshot_tree(s)) <= snapshot_json::VALUES_LIMIT) {
        return std::nullopt;
    }
    return QStringLiteral(
               "the report would hold more than %1 values (charts, notes and fields), "
               "more than a stored report is read back with")
        .arg(QLocale(QLocale::English).toString(qulonglong(snapshot_json::VALUES_LIMIT)));
}

QByteArray chart_document(const QString& name, const ChartEntry& entry) {
    ReportSnapshot one;
    // The reader requires a top-level controller_id, so the chart's own controller is copied up to
    // make the document readable alone.
    one.controller_id = entry.controller_id;
    one.store_chart(name, entry);
    return write_snapshot_document(one);
}

void read_snapshot_document(const QByteArray& document, ReportSnapshot& snapshot) {
    const json doc = parse_document(document);
    if (!doc.is_object()) {
        bad("the document is not a JSON object");
    }
    refuse_unknown(doc, TOP_MEMBERS, "the document");
    // Everything is read into a copy; `snapshot` is replaced only by the final move, after every
    // check has passed.
    ReportSnapshot read = snapshot;
    read.controller_id =
        read_controller_id(member(doc, "controller_id", "the document"), "controller_id");
    if (doc.contains("serial")) {
        read.serial = read_optional_text(doc["serial"], "serial");
    }
    if (doc.contains("cert_ids")) {
        read.cert_ids = read_ids(doc["cert_ids"], "cert_ids");
    }
    if (doc.contains("attach_ids")) {
        read.attach_ids = read_ids(doc["attach_ids"], "attach_ids");
    }
    if (doc.contains("charts")) {
        const json& charts = doc["charts"];
        if (!charts.is_object()) {
            bad("charts is not an object");
        }
        // The document's charts replace the record's charts entirely instead of merging with them;
        // a chart name must not be empty.
        read.charts.clear();
        for (const auto& [name, entry] : charts.items()) {
            if (name.empty()) {
                bad("a chart has an empty name");
            }
            const std::string where = "the chart " + quoted(name);
            const QString chart_name = key_text(name);
            check_length(chart_name, NAME_LIMIT, "the name of " + where);
            read.charts.set(chart_name, read_entry(entry, where));
        }
    }
    // Without title fields a report has none, rather than those of the report before.
    read.title_fields = doc.contains("title_fields")
                            ? read_text_map(doc["title_fields"], "title_fields")
                            : TextFields{};
    // Unlike the title fields, appendix fields the document lacks keep the record's earlier ones.
    if (doc.contains("appendix_fields")) {
        read.appendix_fields = read_text_map(doc["appendix_fields"], "appendix_fields");
    }
    // A missing flag_multi_db resets the flag to absent instead of keeping the earlier value.
    read.flag_multi_db = doc.contains("flag_multi_db")
                             ? std::optional<bool>(read_bool(doc["flag_multi_db"], "flag_multi_db"))
                             : std::nullopt;
    // This is the only write to `snapshot`, reached only when the whole document has been read.
    snapshot = std::move(read);
}

}  // namespace qx

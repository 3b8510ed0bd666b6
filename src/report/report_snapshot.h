#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

#include "report/chart_params.h"
#include "report/cursor_record.h"
#include "report/ht_check_record.h"
#include "store/ordered_map.h"

namespace qx {

// A chart image: the SVG bytes the chart makes, or the same SVG as text when the entry
// was read back from a stored document. Every reader takes both.
using ChartImage = std::variant<QByteArray, QString>;
// The image as bytes (text is encoded as UTF-8).
QByteArray image_bytes(const ChartImage& image);

// One chart of a report: the chart parameters as they were when it was added, then what
// was shown with it.
struct ChartEntry {
    QString master_channel;
    QStringList slave_channels;
    QStringList thermocouples;
    double chart_dt_start = 0;
    double chart_dt_end = 0;
    CustomLegend chart_custom_legend;
    bool show_notes_txt = false;
    AppliedZoom applied_zoom;  // absent, none, or the zoomed limits
    std::optional<QString> serial;
    QString controller_id;
    std::optional<bool> flag_multi_db;  // a stored entry may lack it: counts as not set
    QString label_grid_size_txt;
    ChartImage chart_img;
    // Absent (never set), none (not zoomed) or the zoom-locator image.
    std::optional<std::optional<ChartImage>> chart_img_zoom_rect;
    OrderedMap<QString, QString> notes;   // note number to note text, in table order
    std::optional<HtRecord> ht_check;     // only for a chart added while the check was on
    std::optional<CursorRecord> cursors;  // only for a chart added while the cursors were on
    // The largest row id of the readings the chart was drawn from: rows a logger adds to
    // the file later are none of the chart's, and its data digest leaves them out.
    std::optional<std::int64_t> readings_to_row_id;

    bool operator==(const ChartEntry& o) const;
};

using TextFields = OrderedMap<QString, QString>;

// The report being composed. The byte fields only carry files to the PDF builder for one
// generation and are never stored.
struct ReportSnapshot {
    std::optional<QString> serial;
    std::vector<std::int64_t> cert_ids;
    std::vector<std::int64_t> attach_ids;
    OrderedMap<QString, ChartEntry> charts;
    TextFields title_fields;
    TextFields appendix_fields;
    std::optional<QString> controller_id;
    std::optional<bool> flag_multi_db;
    std::optional<std::optional<QByteArray>> logo_bytes;
    std::optional<std::vector<QByteArray>> cert_bytes;
    std::optional<std::vector<QByteArray>> attach_bytes;

    int chart_count() const { return static_cast<int>(charts.size()); }
    // A new name goes last; an existing name keeps its place and takes the entry.
    void store_chart(const QString& name, ChartEntry entry);
    bool remove_chart(const QString& name);
};

// The title members that completion puts first, and the value of the second.
inline const QString SERIAL_NO_FIELD = QStringLiteral("Serial No.");
inline const QString TEMPERATURE_UNIT_FIELD = QStringLiteral("Temperature Unit");
inline const QString TEMPERATURE_UNIT = QStringLiteral("Fahrenheit");

// A table's rows below its header as (first cell, second cell) texts.
using FieldRows = std::vector<std::pair<QString, QString>>;
// A table's rows as fields: a name that occurs again replaces the earlier value in its place.
TextFields fields_from_rows(const FieldRows& rows);

// What generation puts into the record before the PDF is laid out.
struct Completion {
    std::optional<QString> serial;
    std::optional<QString> controller_id;
    bool flag_multi_db = false;
    FieldRows title_rows;
    FieldRows appendix_rows;
    std::optional<QByteArray> logo_bytes;
    std::vector<QByteArray> cert_bytes;
    std::vector<QByteArray> attach_bytes;
};
// Fills the record for generation: "Serial No." and "Temperature Unit" first in the title
// fields, then the user's rows. Throws std::invalid_argument naming the field when a row
// bears one of the two fixed names or a name or value beyond the limits, before anything of
// the record changes.
void complete_snapshot(ReportSnapshot& snapshot, const Completion& completion);

// The longest texts a report takes: a name (chart, field, serial, controller, channel,
// legend label) and a value (title or appendix value, note). Longer ones are refused where
// they are typed and in stored documents, as laying them out would take minutes.
constexpr int NAME_LIMIT = 1000;
constexpr int VALUE_LIMIT = 20000;
// How deeply a stored document may nest lists and objects; ours nest six deep at most.
constexpr int NESTING_LIMIT = 64;
// The refusal of an over-long text, naming what it is: "The chart name is longer than
// 1,000 characters."; none when it fits.
std::optional<QString> too_long(const QString& text, int limit, const QString& what);
// A short excerpt of a text for a message: its first `length` characters, marked as cut.
QString excerpt(const QString& text, int length = 80);
// Whether a controller id names its controller file inside the working folder: no path
// separator, no NUL and no leading dot ("10.0.0.21" and "(10.0.0.31)" do).
bool names_file_in_folder(const QString& controller_id);

// A stored document that cannot be read back into a record.
class SnapshotError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The snapshot document: one line of JSON, members in the record's order, ", " and ": "
// between them, every character outside ASCII as \u escapes of its UTF-16 code units,
// images as SVG text, no file bytes.
QByteArray write_snapshot_document(const ReportSnapshot& snapshot);
// Reads a document into `snapshot`: its members replace the record's fields, fields it
// lacks keep theirs, except that a document without title fields has none. A document
// that is not one of ours (malformed, nested beyond NESTING_LIMIT, of another shape, with
// members this version does not know, texts beyond the limits, chart times no reading can
// have, or without controller_id) throws SnapshotError naming what is wrong, and leaves
// `snapshot` as it was.
void read_snapshot_document(const QByteArray& document, ReportSnapshot& snapshot);
// The document of a report of this one chart alone, under the chart's controller.
QByteArray chart_document(const QString& name, const ChartEntry& entry);
// Why the stored document of `s` could not be read back: it would hold more values than a
// reader takes. None when it can.
std::optional<QString> too_many_values(const ReportSnapshot& s);

}  // namespace qx

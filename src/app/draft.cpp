#include "app/draft.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QLockFile>
#include <QSet>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include <utime.h>

#include "app/attachments.h"
#include "app/certificates.h"
#include "app/fields.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "app/progress.h"
#include "app/report_charts.h"
#include "app/ui_seams.h"
#include "app/widgets.h"
#include "store/regular_file.h"
#include "store/reporttool_db.h"

namespace qx {

namespace {

const QString TITLE_TABLE = QStringLiteral("table_title_fields");
const QString APPENDIX_TABLE = QStringLiteral("table_appendix_fields");

// The draft read at start-up, until it is offered; and whether changes are kept yet (not
// before the offer, so that filling the window at start-up does not overwrite the draft).
std::optional<QByteArray> left_draft;
// Why the draft left could not be read at start-up; it is put aside when offered.
std::optional<QString> left_unreadable;
bool keeping = false;
bool write_waiting = false;
QByteArray last_written;
// An unreadable draft that could not be put aside: it is not written over.
bool stuck = false;
// A failure to write the draft was told: told once until a write succeeds again.
bool write_failure_told = false;
// Held while this window keeps the folder's draft; another window of the tool in the same
// folder finds it taken, and neither offers, removes nor writes the draft.
std::unique_ptr<QLockFile> draft_lock;
bool draft_taken = false;
constexpr int LOCK_STALE_MS = 5 * 60 * 1000;

QListWidget* attachment_list() {
    return widget<QListWidget>(QStringLiteral("list_stored_attachments"));
}

// The composed report as the draft holds it: the charts, the fields as the tables show
// them and the ticks.
ReportSnapshot composed_report() {
    ReportSnapshot draft;
    draft.charts = REPORT_SNAPSHOT.charts;
    draft.controller_id =
        REPORT_SNAPSHOT.controller_id.value_or(CURRENT.controller_id.value_or(QString()));
    draft.cert_ids = CURRENT.cert_ids;
    for (const auto& [id, name] : ticked_attachments()) {
        draft.attach_ids.push_back(id);
    }
    draft.title_fields = fields_of_table(TITLE_TABLE);
    draft.appendix_fields = fields_of_table(APPENDIX_TABLE);
    return draft;
}

void write_draft(const QByteArray& document) {
    const QString path = draft_path();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written whole to a temporary file and renamed: a crash leaves the last draft whole.
    if (const std::optional<QString> failure = write_whole_file(path, document)) {
        throw std::runtime_error(
            QStringLiteral("cannot write the draft %1: %2").arg(path, *failure).toStdString());
    }
    last_written = document;
}

void write_if_changed() {
    write_waiting = false;
    if (!keeping || !WINDOW) {
        return;
    }
    const QByteArray document = write_snapshot_document(composed_report());
    if (document == last_written) {
        return;
    }
    // The change itself stands: the user is told once that it is not kept for the next start.
    try {
        write_draft(document);
        write_failure_told = false;
    } catch (const std::runtime_error& e) {
        if (!write_failure_told) {
            write_failure_told = true;
            InfoMessage(QStringLiteral("The report you are composing cannot be kept as a draft "
                                       "for the next start: %1")
                            .arg(QString::fromUtf8(e.what())));
        }
    }
}

// A change is written once the handler that made it has returned: rebuilding a list of many
// rows writes one draft, not one per row.
void draft_changed() {
    if (!keeping || write_waiting) {
        return;
    }
    write_waiting = true;
    QMetaObject::invokeMethod(
        WINDOW, [] { guarded("keep_draft", write_if_changed); }, Qt::QueuedConnection);
}

void watch_model(QAbstractItemModel* model) {
    on(model, &QAbstractItemModel::rowsInserted, "draft_changed",
       [](auto&&...) { draft_changed(); });
    on(model, &QAbstractItemModel::rowsRemoved, "draft_changed",
       [](auto&&...) { draft_changed(); });
    on(model, &QAbstractItemModel::dataChanged, "draft_changed",
       [](auto&&...) { draft_changed(); });
    on(model, &QAbstractItemModel::modelReset, "draft_changed", [](auto&&...) { draft_changed(); });
}

std::optional<QByteArray> read_left_draft() {
    QFile file(draft_path());
    if (!file.exists()) {
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(QStringLiteral("cannot read the draft %1: %2")
                                     .arg(file.fileName(), file.errorString())
                                     .toStdString());
    }
    return file.readAll();
}

void tick_attachments(const std::vector<std::int64_t>& ids) {
    QListWidget* list = attachment_list();
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        const std::int64_t id =
            item->data(Qt::UserRole).toMap().value(QStringLiteral("id")).toLongLong();
        const bool ticked = std::find(ids.begin(), ids.end(), id) != ids.end();
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
}

void continue_draft(const ReportSnapshot& draft) {
    REPORT_SNAPSHOT.charts = draft.charts;
    refresh_list_report_charts();
    // As after adding them: the charts can be chosen, and the label counts them.
    widget<QListWidget>(QStringLiteral("list_report_charts"))->setEnabled(true);
    show_chart_count();
    refresh_autocert();
    refresh_table_fields(draft.title_fields, TITLE_TABLE);
    refresh_table_fields(draft.appendix_fields, APPENDIX_TABLE);
    tick_attachments(draft.attach_ids);
}

// The first name free beside the draft: a draft put aside before is never replaced.
QString aside_name() {
    const QString first = draft_path() + QStringLiteral(".unreadable");
    for (int n = 1; n <= 1000; ++n) {
        const QString name = n == 1 ? first : first + QLatin1Char('-') + QString::number(n);
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink()) {
            return name;
        }
    }
    return QString();
}

// A draft that cannot be read is put aside, never overwritten, and the user is told where.
// Where it cannot be moved it stays, and no draft is written in this run.
void put_aside(const QString& why) {
    const QString aside = aside_name();
    if (aside.isEmpty() || !QFile::rename(draft_path(), aside)) {
        stuck = true;
        InfoMessage(QStringLiteral("The report you were composing cannot be read back (%1), nor "
                                   "be put aside. It stays as %2 and is left as it is.")
                        .arg(why, draft_path()));
        return;
    }
    InfoMessage(QStringLiteral("The report you were composing cannot be read back (%1). It is "
                               "kept as %2.")
                    .arg(why, aside));
}

void offer(const QByteArray& document) {
    ReportSnapshot draft;
    try {
        read_snapshot_document(document, draft);
    } catch (const SnapshotError& e) {
        put_aside(QString::fromUtf8(e.what()));
        return;
    }
    last_written = write_snapshot_document(composed_report());
    if (write_snapshot_document(draft) == last_written) {
        return;
    }
    const int charts = draft.chart_count();
    const QString question =
        QStringLiteral("Continue the report you were composing? %1 %2\n\nCancel discards it.")
            .arg(charts)
            .arg(charts == 1 ? QStringLiteral("chart") : QStringLiteral("charts"));
    if (InfoMessage(question, true).accepted) {
        continue_draft(draft);
    } else if (!quitting()) {  // ended meanwhile: offered again at the next start
        QFile::remove(draft_path());
        last_written.clear();
    }
}

// What the composed report would lose to another one: its charts that are in no
// generated report, and whether its title and appendix fields hold text that no generated
// report holds.
struct Unsaved {
    int charts = 0;
    bool fields = false;
};

QByteArray digest_of(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QByteArray fields_digest(const TextFields& title, const TextFields& appendix) {
    QByteArray all;
    for (const TextFields* fields : {&title, &appendix}) {
        all += QByteArray::number(qulonglong(fields->size())) + ':';
        for (const auto& [name, value] : *fields) {
            for (const QString& text : {name, value}) {
                const QByteArray bytes = text.toUtf8();
                all += QByteArray::number(bytes.size()) + ':' + bytes;
            }
        }
    }
    return digest_of(all);
}

// What a generated report holds that the composed one is compared with: digests of its
// charts and of its title (without the tool's own fields) and appendix fields.
struct GeneratedReport {
    std::vector<QByteArray> charts;
    std::optional<QByteArray> fields;  // none: the document cannot be read
};

// Kept per history row, as reading thousands of stored documents takes seconds: a row's
// document never changes once written (reports are added, and removed only by a mark),
// and its length tells a row written anew apart all the same.
struct KeptReport {
    std::int64_t bytes = -1;
    GeneratedReport report;
};
std::map<std::pair<QString, std::int64_t>, KeptReport> kept_reports;

const GeneratedReport& generated_report(std::int64_t id, std::int64_t bytes) {
    KeptReport& kept = kept_reports[{db_reports_data->path(), id}];
    if (kept.bytes == bytes) {
        return kept.report;
    }
    kept = KeptReport{bytes, {}};
    const std::optional<QByteArray> document = stored_report_document(*db_reports_data, id);
    if (!document) {
        kept.bytes = -1;
        return kept.report;
    }
    ReportSnapshot stored;
    try {
        read_snapshot_document(*document, stored);
    } catch (const SnapshotError&) {
        return kept.report;  // a report that cannot be read holds nothing to compare
    }
    for (const auto& [name, entry] : stored.charts) {
        kept.report.charts.push_back(digest_of(chart_document(name, entry)));
    }
    // Generation puts the serial number and the unit in front of the title fields.
    stored.title_fields.erase(SERIAL_NO_FIELD);
    stored.title_fields.erase(TEMPERATURE_UNIT_FIELD);
    kept.report.fields = fields_digest(stored.title_fields, stored.appendix_fields);
    return kept.report;
}

Unsaved unsaved_in_composed_report() {
    const TextFields title = fields_of_table(TITLE_TABLE);
    const TextFields appendix = fields_of_table(APPENDIX_TABLE);
    bool any_text = false;
    for (const TextFields* fields : {&title, &appendix}) {
        for (const auto& [name, value] : *fields) {
            any_text = any_text || !value.isEmpty();
        }
    }
    Unsaved unsaved;
    if (REPORT_SNAPSHOT.charts.empty() && !any_text) {
        return unsaved;
    }
    const Rows reports = list_report_names(*db_reports_data);
    SlowWork work(QStringLiteral("Comparing the report with the reports history"),
                  static_cast<int>(reports.size()));
    const QByteArray composed_fields = fields_digest(title, appendix);
    QSet<QByteArray> generated;
    bool fields_generated = false;
    for (const Record& row : reports) {
        work.waiting(0);
        const Value& bytes = row[QStringLiteral("document_bytes")];
        const GeneratedReport& report = generated_report(
            to_int(row[QStringLiteral("id")]),
            std::holds_alternative<std::int64_t>(bytes) ? std::get<std::int64_t>(bytes) : -1);
        for (const QByteArray& chart : report.charts) {
            generated.insert(chart);
        }
        fields_generated = fields_generated || report.fields == composed_fields;
        work.step();
    }
    work.finish();
    for (const auto& [name, entry] : REPORT_SNAPSHOT.charts) {
        unsaved.charts += generated.contains(digest_of(chart_document(name, entry))) ? 0 : 1;
    }
    unsaved.fields = any_text && !fields_generated;
    return unsaved;
}

}  // namespace

QString draft_path() {
    const QByteArray folder = QDir::current().absolutePath().toUtf8();
    const QString key =
        QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha1).toHex());
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/drafts/") + key + QStringLiteral(".json");
}

void setup_draft() {
    keeping = false;
    write_waiting = false;
    stuck = false;
    write_failure_told = false;
    last_written.clear();
    let_go_of_draft();
    draft_taken = false;
    QDir().mkpath(QFileInfo(draft_path()).absolutePath());
    draft_lock = std::make_unique<QLockFile>(draft_path() + QStringLiteral(".lock"));
    // A lock left by a window that ended on this machine is taken over at once; one of
    // another machine, or unreadable, once it has not been renewed for a while.
    draft_lock->setStaleLockTime(LOCK_STALE_MS);
    if (!draft_lock->tryLock(0)) {
        // Only a lock held elsewhere means another window; where none can be made (a drafts
        // folder that cannot be written), the draft is offered, and a write tells its error.
        draft_taken = draft_lock->error() == QLockFile::LockFailedError;
        draft_lock.reset();
    }
    left_draft.reset();
    left_unreadable.reset();
    if (!draft_taken) {
        try {
            left_draft = read_left_draft();
        } catch (const std::runtime_error& e) {
            left_unreadable = QString::fromUtf8(e.what());
        }
    }
    watch_model(widget<QListWidget>(QStringLiteral("list_report_charts"))->model());
    watch_model(widget<QTableWidget>(TITLE_TABLE)->model());
    watch_model(widget<QTableWidget>(APPENDIX_TABLE)->model());
    watch_model(attachment_list()->model());
    // Renewed while held, so that it never looks stale while this window runs.
    auto* renew = new QTimer(WINDOW);
    QObject::connect(renew, &QTimer::timeout, [] {
        if (draft_lock && draft_lock->isLocked()) {
            ::utime(QFile::encodeName(draft_path() + QStringLiteral(".lock")).constData(), nullptr);
        }
    });
    renew->start(LOCK_STALE_MS / 5);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, WINDOW, [] {
        guarded("keep_draft", flush_draft);
        let_go_of_draft();
    });
}

void offer_draft() {
    if (draft_taken) {
        InfoMessage(
            QStringLiteral("Another window of the Report Tool is composing a report in "
                           "this folder. The report composed in this window is not kept "
                           "as a draft."));
        return;
    }
    const std::optional<QByteArray> document = std::exchange(left_draft, std::nullopt);
    if (document) {
        offer(*document);
    } else if (const std::optional<QString> why = std::exchange(left_unreadable, std::nullopt)) {
        put_aside(*why);
    }
    keeping = !quitting() && !stuck;
}

void let_go_of_draft() {
    draft_lock.reset();
}

void flush_draft() {
    if (write_waiting) {
        write_if_changed();
    }
}

bool confirm_replacing_composed_report(const QString& report_name) {
    const Unsaved unsaved = unsaved_in_composed_report();
    QString what;
    if (unsaved.charts > 0 && unsaved.fields) {
        what = QStringLiteral("%1 chart(s) and title or appendix fields").arg(unsaved.charts);
    } else if (unsaved.charts > 0) {
        what = QStringLiteral("%1 chart(s)").arg(unsaved.charts);
    } else if (unsaved.fields) {
        what = QStringLiteral("title or appendix fields");
    } else {
        return true;
    }
    return InfoMessage(QStringLiteral("The report you are composing has %1 that are in no "
                                      "generated report. Opening %2 replaces them.\n\nOpen it "
                                      "anyway?")
                           .arg(what, report_name),
                       true)
        .accepted;
}

}  // namespace qx

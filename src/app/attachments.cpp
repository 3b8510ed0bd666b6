/*
 * Keeps the report's PDF attachments and the chart-page logo in the reports database behind
 * db_reports_data, and mirrors them in two widgets. A chosen PDF is read, checked and compressed
 * under a progress label, stored with a local timestamp, and the list is rebuilt from the
 * database. Each list item carries its id, name and datetime under Qt::UserRole, so ticking and
 * deleting need no second query. A logo is stored only after its preview decodes, and
 * _show_logo_or_clear redraws the preview from the stored bytes after each change.
 */
#include "app/attachments.h"

#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

#include "app/globals.h"
#include "app/progress.h"
#include "app/setup.h"
#include "app/ui_seams.h"
#include "app/widgets.h"
#include "store/compressed_file.h"
#include "store/local_time.h"
#include "store/pdf_check.h"
#include "store/png_image.h"
#include "store/regular_file.h"
#include "store/reporttool_db.h"

namespace qx {

namespace {

const QString ATTACHMENT_LIST = QStringLiteral("list_stored_attachments");
const QString LOGO_QUESTION = QStringLiteral("This clears up the previous logo. \nConfirm?");
constexpr int LOGO_PREVIEW_WIDTH = 85;

QListWidget* attachment_list() {
    return widget<QListWidget>(ATTACHMENT_LIST);
}
QLabel* logo_preview() {
    return widget<QLabel>(QStringLiteral("label_selected_logo"));
}

// lastIndexOf gives -1 when there is no '/', so the +1 makes it 0 and the whole path is returned;
// "/a/b.pdf" gives "b.pdf". Backslashes are not treated as separators.
QString file_name_of(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The whole file; a file that cannot be read is an error naming it.
QByteArray read_whole(const QString& path) {
    try {
        return read_regular_file(path, MAX_STORED_FILE_BYTES);
    } catch (const FileReadError& e) {
        // Only FileReadError is rewrapped; any other exception from read_regular_file passes
        // through unchanged.
        throw std::runtime_error(
            QStringLiteral("%1 cannot be read: %2").arg(path, e.what()).toStdString());
    }
}

// The logo as the preview shows it, 85 pixels wide.
QImage logo_preview_image(const QByteArray& png) {
    const QImage image = read_png(png, LOGO_PREVIEW_WIDTH);
    // read_png is asked for the preview width, but the result is scaled whenever it comes back
    // another width, so the preview is 85 wide with its height following the aspect ratio.
    return image.width() == LOGO_PREVIEW_WIDTH
               ? image
               : image.scaledToWidth(LOGO_PREVIEW_WIDTH, Qt::SmoothTransformation);
}

}  // namespace

QString local_iso_datetime(std::int64_t epoch_us) {
    // Microseconds divided by 1000 give the milliseconds get_localdt_from_ts takes; 1500000 us
    // becomes 1500.0 ms.
    return iso_datetime_text(get_localdt_from_ts(double(epoch_us) / 1000.0));
}

QString iso_datetime_text(ChartTime local) {
    QString text = local.format("%Y-%m-%dT%H:%M:%S");
    // floor_div keeps the fraction between 0 and 999999 even before the epoch: us = -1 floors to
    // -1 second, giving 999999.
    const std::int64_t fraction = local.us - ChartTime::floor_div(local.us, 1000000) * 1000000;
    if (fraction != 0) {
        // The fraction is padded to six digits, so 5000 us gives ".005000"; a whole second gets no
        // fraction at all.
        text += QStringLiteral(".%1").arg(fraction, 6, 10, QLatin1Char('0'));
    }
    return text;
}

void refresh_list_stored_attachments() {
    QListWidget* list = attachment_list();
    // The list is rebuilt from the database each time, so ticks made before a rebuild are not
    // kept.
    list->clear();
    for (const Record& row : list_attachments(*db_reports_data)) {
        const QString name = to_text(row[QStringLiteral("name")]);
        auto* item = new QListWidgetItem(
            QStringLiteral("%1 - %2").arg(to_text(row[QStringLiteral("datetime")]).left(10), name));
        item->setData(
            Qt::UserRole,
            QVariantMap{
                {QStringLiteral("id"), static_cast<qlonglong>(to_int(row[QStringLiteral("id")]))},
                {QStringLiteral("name"), name},
                {QStringLiteral("datetime"), to_text(row[QStringLiteral("datetime")])}});
        // The check state is set before the item joins the list.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        list->addItem(item);
    }
}

// Returns (id, name) pairs in list order, read from the item data and not from the database.
std::vector<std::pair<std::int64_t, QString>> ticked_attachments() {
    std::vector<std::pair<std::int64_t, QString>> ticked;
    QListWidget* list = attachment_list();
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem* item = list->item(row);
        if (item->checkState() == Qt::Checked) {
            const QVariantMap record = item->data(Qt::UserRole).toMap();
            ticked.emplace_back(record.value(QStringLiteral("id")).toLongLong(),
                                record.value(QStringLiteral("name")).toString());
        }
    }
    return ticked;
}

void _browse_attachments() {
    const QString path =
        get_open_file_name(QStringLiteral("Select PDF file"), QStringLiteral("PDF files (*.pdf)"));
    if (path.isEmpty()) {
        return;
    }
    const QString name = file_name_of(path);
    // Its pages are appended to reports, so only a PDF that can be read is kept. A file of
    // hundreds of pages takes seconds to read, check and pack.
    struct Taken {
        std::optional<QByteArray> packed;
        QString why;
    };
    // A read error thrown by read_whole inside the task is not caught here.
    const Taken taken =
        run_beside_window<Taken>(QStringLiteral("Reading %1").arg(excerpt(name)), [path] {
            const QByteArray content = read_whole(path);
            Taken t;
            // When the check fails, packed stays empty and why holds the reason shown in the
            // message below.
            if (is_readable_pdf(content, &t.why)) {
                t.packed = compress_file(content);
            }
            return t;
        });
    if (!taken.packed) {
        InfoMessage(QStringLiteral("%1 cannot be attached: it is not a readable PDF file (%2).")
                        .arg(name, taken.why));
        return;
    }
    // Milliseconds times 1000 give microseconds, so the stored stamp carries at most millisecond
    // precision, such as ".123000".
    const std::int64_t now_us = QDateTime::currentMSecsSinceEpoch() * 1000;
    insert_packed_attachment(*db_reports_data, name, *taken.packed, local_iso_datetime(now_us));
    refresh_list_stored_attachments();
}

void _ticked_attach() {
    std::vector<std::int64_t> ids;
    for (const auto& [id, name] : ticked_attachments()) {
        ids.push_back(id);
    }
    // The whole id list is replaced on every item change, in list order rather than the order of
    // ticking.
    CURRENT.attach_ids = ids;
}

void _selected_attach_changed() {
    // Delete is enabled only while some item is current.
    widget<QPushButton>(QStringLiteral("btn_delete_attachment"))
        ->setEnabled(attachment_list()->currentItem() != nullptr);
}

void _delete_attachment_clicked() {
    const QListWidgetItem* item = attachment_list()->currentItem();
    if (!item) {
        return;
    }
    const QVariantMap record = item->data(Qt::UserRole).toMap();
    const QString name = record.value(QStringLiteral("name")).toString();
    // Passing true makes the message a question; anything but acceptance leaves the attachment
    // stored.
    if (!InfoMessage(QStringLiteral("Remove \"%1\" from the attachments list?\nAny reports in "
                                    "Reports History containing this attachment will miss it.\n\n"
                                    "This action can't be undone.")
                         .arg(name),
                     true)
             .accepted) {
        return;
    }
    remove_attachment(*db_reports_data, record.value(QStringLiteral("id")).toLongLong());
    refresh_list_stored_attachments();
}

void _browse_logo() {
    const QString path = get_open_file_name(QStringLiteral("Select Logo file"),
                                            QStringLiteral("Image files (*.png)"));
    if (path.isEmpty()) {
        return;
    }
    const QByteArray content = read_whole(path);
    // The logo is printed on every chart page: it must be a PNG image the pages can show,
    // of a size that decodes without exhausting memory.
    try {
        // The decoded image is discarded: decoding only proves the PNG usable, and a PngError
        // stops before anything is stored. A read error from read_whole above is not caught here.
        logo_preview_image(content);
    } catch (const PngError& e) {
        InfoMessage(QStringLiteral("%1 cannot be used as the logo: %2.")
                        .arg(file_name_of(path), QString::fromUtf8(e.what())));
        return;
    }
    // The question is asked only while the preview shows a picture, so a first logo, or one
    // replacing a logo that could not be shown, is stored without asking.
    if (!logo_preview()->pixmap(Qt::ReturnByValue).isNull() &&
        !InfoMessage(LOGO_QUESTION, true).accepted) {
        return;
    }
    // Deleting and inserting are grouped in one transaction so that a single logo remains stored.
    db_reports_data->transaction([&] {
        delete_logos(*db_reports_data);
        insert_logo(*db_reports_data, content, file_name_of(path));
    });
    _show_logo_or_clear();
}

void _show_logo_or_clear() {
    QLabel* preview = logo_preview();
    std::optional<QByteArray> logo;
    QImage image;
    try {
        logo = get_logo_bytes(*db_reports_data);
        if (logo) {
            image = logo_preview_image(*logo);
        }
    } catch (const std::runtime_error&) {
        // A stored logo that cannot be shown shows no picture; generation names the fault.
        logo = QByteArray();
    }
    if (image.isNull()) {
        preview->clear();
        // The empty array set on failure leaves the label blank; "Browse file" appears only when
        // no logo is stored at all.
        preview->setText(logo ? QString() : QStringLiteral("Browse file"));
        return;
    }
    preview->setPixmap(QPixmap::fromImage(image));
}

void _reset_logo_clicked() {
    if (!InfoMessage(LOGO_QUESTION, true).accepted) {
        return;
    }
    // Afterwards the preview finds no logo and shows "Browse file".
    delete_logos(*db_reports_data);
    _show_logo_or_clear();
}

void setup_attachments() {
    on(widget<QToolButton>(QStringLiteral("btn_browse_attachment")), &QToolButton::clicked,
       "_browse_attachments", [](bool) { _browse_attachments(); });
    QListWidget* list = attachment_list();
    on(list, &QListWidget::itemSelectionChanged, "_selected_attach_changed",
       [] { _selected_attach_changed(); });
    on(list, &QListWidget::itemChanged, "_ticked_attach",
       [](QListWidgetItem*) { _ticked_attach(); });
    // The list is filled after its signals are connected.
    refresh_list_stored_attachments();
    auto* remove = widget<QPushButton>(QStringLiteral("btn_delete_attachment"));
    on(remove, &QPushButton::clicked, "_delete_attachment_clicked",
       [](bool) { _delete_attachment_clicked(); });
    // Delete starts disabled until an item is selected.
    remove->setEnabled(false);
}

void setup_logo() {
    on(widget<QToolButton>(QStringLiteral("btn_browse_logo")), &QToolButton::clicked,
       "_browse_logo", [](bool) { _browse_logo(); });
    // The preview is filled at start-up from any logo already stored.
    _show_logo_or_clear();
    on(widget<QPushButton>(QStringLiteral("btn_reset_logo")), &QPushButton::clicked,
       "_reset_logo_clicked", [](bool) { _reset_logo_clicked(); });
    on(widget<QToolButton>(QStringLiteral("btn_help_logo")), &QToolButton::clicked, "btn_help_logo",
       [](bool) {
           InfoMessage(
               QStringLiteral("Logo recommended size: 750x250 (3:1)\nAccepted format: .png"));
       });
}

}  // namespace qx

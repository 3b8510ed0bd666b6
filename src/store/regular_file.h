#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

class QSaveFile;

namespace qx {

// Why a file could not be taken, in words for the user (without the file's name).
class FileReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole content of the regular file at `path`, at most `max_bytes` long. A FIFO, a
// device, a socket or a folder is refused at once without waiting on it: reading one
// would block or never end.
QByteArray read_regular_file(const QString& path, qint64 max_bytes);
// The regular file at `path` opened for reading, refused as above; the caller closes the
// descriptor.
int open_regular_file(const QString& path);

// Puts a file written through `file` in place, having first written out what Qt still
// buffers of it: QSaveFile's commit alone renames a file whose last buffered bytes could
// not be written (a full disk), leaving the target cut short or empty. None once it is in
// place; otherwise why not, and the earlier file at the target stays as it was.
std::optional<QString> commit_whole(QSaveFile& file);
// Why an output cannot be written at `path`: a symbolic link there would have the file
// written wherever it leads (one left in a shared folder, or dangling, which no question
// about replacing a file catches). None when it can.
std::optional<QString> output_refusal(const QString& path);
// Writes `bytes` to a temporary file beside `path` and puts it in place whole (as above).
// None once it is in place; otherwise why not, and the earlier file stays as it was. A
// link at `path` is refused (output_refusal).
std::optional<QString> write_whole_file(const QString& path, const QByteArray& bytes);

}  // namespace qx

/*
 * Reads and writes whole files for the store, and refuses anything that is not a plain file.
 * open_regular_file opens without blocking and checks the type of what was opened.
 * read_regular_file builds on it: it checks the size from fstat, then checks it again while
 * reading in one-megabyte chunks. Failures reach the caller as FileReadError. For writing,
 * write_whole_file first asks output_refusal about links, then writes through a QSaveFile and
 * passes it to commit_whole, so the target is either replaced whole or left as it was.
 */
#include "store/regular_file.h"

#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace qx {

namespace {

constexpr qint64 CHUNK = 1 << 20;

// Closes the descriptor before throwing, because at each call site nothing else owns it yet.
[[noreturn]] void refuse(int fd, const QString& why) {
    ::close(fd);
    throw FileReadError(why.toStdString());
}

QString too_large(qint64 max_bytes) {
    // The limit is shown in decimal megabytes, rounded down: a max_bytes of 2500000 reads as 2 MB.
    return QStringLiteral("it is larger than %1 MB").arg(max_bytes / 1000000);
}

}  // namespace

int open_regular_file(const QString& path) {
    // Opened without blocking, so that a FIFO without a writer cannot hold the program;
    // the type is then taken from what was opened, not from a name that may change.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw FileReadError(QString::fromLocal8Bit(std::strerror(errno)).toStdString());
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        refuse(fd, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (S_ISDIR(info.st_mode)) {
        refuse(fd, QStringLiteral("it is a folder"));
    }
    if (!S_ISREG(info.st_mode)) {
        refuse(fd, QStringLiteral("it is not a regular file"));
    }
    return fd;
}

QByteArray read_regular_file(const QString& path, qint64 max_bytes) {
    const int fd = open_regular_file(path);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        refuse(fd, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (info.st_size > max_bytes) {
        refuse(fd, too_large(max_bytes));
    }
    QFile file;
    // On success the QFile owns the descriptor (AutoCloseHandle), so the throws inside the loop
    // below leave closing it to the QFile's destructor instead of refuse.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        refuse(fd, file.errorString());
    }
    // The file may grow while it is read: the limit holds for what is read, too.
    QByteArray content;
    content.reserve(int(info.st_size));
    // The isEmpty test makes the loop run at least once, so a file whose size fstat gives as zero
    // is still read until read returns nothing.
    while (!file.atEnd() || content.isEmpty()) {
        const QByteArray chunk = file.read(CHUNK);
        if (file.error() != QFileDevice::NoError) {
            throw FileReadError(file.errorString().toStdString());
        }
        if (chunk.isEmpty()) {
            break;
        }
        // The check comes before appending, so content never grows beyond max_bytes, even for a
        // file that grew after fstat.
        if (content.size() + chunk.size() > max_bytes) {
            throw FileReadError(too_large(max_bytes).toStdString());
        }
        content += chunk;
    }
    return content;
}

std::optional<QString> commit_whole(QSaveFile& file) {
    if (!file.flush()) {
        const QString why = file.errorString();
        file.cancelWriting();
        file.commit();  // only takes the temporary file away
        return why;
    }
    if (!file.commit()) {
        return file.errorString();
    }
    return std::nullopt;
}

std::optional<QString> output_refusal(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink()) {
        return std::nullopt;
    }
    return QStringLiteral("it is a link to %1, which is not written through; choose another name")
        .arg(info.symLinkTarget());
}

std::optional<QString> write_whole_file(const QString& path, const QByteArray& bytes) {
    if (std::optional<QString> refusal = output_refusal(path)) {
        return refusal;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return file.errorString();
    }
    return commit_whole(file);
}

}  // namespace qx

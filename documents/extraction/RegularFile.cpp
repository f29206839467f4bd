#include "documents/extraction/RegularFile.h"

#include "core/files/LocalPaths.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

std::optional<qint64> regularFileSize(const QString& path)
{
    struct stat status {};
    if (::stat(localPaths::toBytes(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return qint64(status.st_size);
}

std::optional<RegularFile> RegularFile::open(const QString& path)
{
    const QByteArray encoded = localPaths::toBytes(path);
    if (encoded.isEmpty() || !regularFileSize(path))
        return std::nullopt;
    // The path may have been replaced since the stat: O_NONBLOCK keeps a FIFO from blocking
    // the open, and the descriptor is checked again.
    int descriptor;
    do {
        descriptor = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return std::nullopt;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return std::nullopt;
    }
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0)
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    return RegularFile(descriptor, qint64(status.st_size));
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept
{
    if (this != &other) {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        size_ = other.size_;
    }
    return *this;
}

RegularFile::~RegularFile()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

std::optional<QByteArray> RegularFile::read(qsizetype count)
{
    QByteArray buffer(count, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < count) {
        const ssize_t got = ::read(descriptor_, buffer.data() + filled, size_t(count - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            break;
        filled += got;
    }
    buffer.truncate(filled);
    return buffer;
}

std::optional<QByteArray> RegularFile::readAll(qint64 limit)
{
    QByteArray buffer;
    buffer.reserve(qsizetype(qBound<qint64>(0, size_, limit)) + 1);
    constexpr qsizetype piece = 65536;
    for (;;) {
        auto next = read(piece);
        if (!next)
            return std::nullopt;
        buffer.append(*next);
        if (buffer.size() > limit)
            return std::nullopt;
        if (next->size() < piece)
            return buffer;
    }
}

} // namespace vx

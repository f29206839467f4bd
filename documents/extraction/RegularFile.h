#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

namespace vx {

// A file opened for reading only when it is a regular file. A FIFO, socket or device named
// like a document would block a reader (or have effects on open), so the path is checked
// with stat before opening, opened without blocking, and checked again on the descriptor.
class RegularFile {
public:
    // Nothing when the path is missing, unreadable, or not a regular file.
    static std::optional<RegularFile> open(const QString& path);

    RegularFile(RegularFile&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)), size_(other.size_) {}
    RegularFile& operator=(RegularFile&& other) noexcept;
    ~RegularFile();

    int descriptor() const { return descriptor_; }
    // The size when it was opened.
    qint64 size() const { return size_; }

    // Up to `count` bytes from the current position (fewer at the end); nothing on a read error.
    std::optional<QByteArray> read(qsizetype count);
    // The whole rest of the file; nothing on a read error or when it holds more than `limit`
    // bytes (the file may grow after it was opened).
    std::optional<QByteArray> readAll(qint64 limit);

private:
    RegularFile(int descriptor, qint64 size) : descriptor_(descriptor), size_(size) {}
    int descriptor_ = -1;
    qint64 size_ = 0;
};

// The size of a regular file at `path`; nothing for anything else or when it cannot be read.
std::optional<qint64> regularFileSize(const QString& path);

} // namespace vx

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vx {

class RegularFile;

// Caps on what is unpacked from one archive, so that a small file cannot make us unpack
// gigabytes (a zip bomb) or walk millions of entries.
struct ArchiveLimits {
    qint64 maxEntries = 10'000;
    qint64 maxEntrySize = 64 * 1024 * 1024;
    qint64 maxTotalSize = 256 * 1024 * 1024;
};

// A zip archive opened read-only (libzip). Used on one thread at a time.
class ZipArchive {
public:
    // Nothing when the file is not a readable zip archive or has more entries than allowed.
    static std::optional<ZipArchive> open(RegularFile& file, ArchiveLimits limits = {});

    ZipArchive(ZipArchive&&) noexcept;
    ZipArchive& operator=(ZipArchive&&) noexcept;
    ~ZipArchive();

    QStringList names() const;
    bool contains(const QString& name) const;
    // The entry's bytes; nothing when it is missing, damaged, or over a limit. An entry over
    // a limit marks the archive refused.
    std::optional<QByteArray> read(const QString& name);
    // A limit was hit: the archive must not be used for a result.
    bool refused() const { return refused_; }

private:
    struct Handle;
    ZipArchive(std::unique_ptr<Handle> handle, ArchiveLimits limits);
    std::unique_ptr<Handle> handle_;
    ArchiveLimits limits_;
    qint64 unpacked_ = 0;
    bool refused_ = false;
};

} // namespace vx

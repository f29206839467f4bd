#include "documents/extraction/converters/ZipArchive.h"

#include "documents/extraction/RegularFile.h"

#include <zip.h>

#include <unistd.h>

namespace vx {

struct ZipArchive::Handle {
    zip_t* archive = nullptr;
    ~Handle()
    {
        if (archive)
            zip_discard(archive);
    }
};

ZipArchive::ZipArchive(std::unique_ptr<Handle> handle, ArchiveLimits limits) : handle_(std::move(handle)), limits_(limits) {}
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

std::optional<ZipArchive> ZipArchive::open(RegularFile& file, ArchiveLimits limits)
{
    // libzip takes the descriptor it is given; the file keeps its own.
    const int descriptor = ::dup(file.descriptor());
    if (descriptor < 0)
        return std::nullopt;
    int error = 0;
    zip_t* archive = zip_fdopen(descriptor, ZIP_RDONLY, &error);
    if (!archive) {
        ::close(descriptor);
        return std::nullopt;
    }
    auto handle = std::make_unique<Handle>();
    handle->archive = archive;
    if (zip_get_num_entries(archive, 0) > limits.maxEntries)
        return std::nullopt;
    return ZipArchive(std::move(handle), limits);
}

QStringList ZipArchive::names() const
{
    QStringList result;
    const zip_int64_t count = zip_get_num_entries(handle_->archive, 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        if (const char* name = zip_get_name(handle_->archive, zip_uint64_t(index), ZIP_FL_ENC_GUESS))
            result.append(QString::fromUtf8(name));
    }
    return result;
}

bool ZipArchive::contains(const QString& name) const
{
    return zip_name_locate(handle_->archive, name.toUtf8().constData(), ZIP_FL_ENC_GUESS) >= 0;
}

std::optional<QByteArray> ZipArchive::read(const QString& name)
{
    if (refused_)
        return std::nullopt;
    const zip_int64_t index = zip_name_locate(handle_->archive, name.toUtf8().constData(), ZIP_FL_ENC_GUESS);
    if (index < 0)
        return std::nullopt;
    zip_stat_t status;
    zip_stat_init(&status);
    if (zip_stat_index(handle_->archive, zip_uint64_t(index), 0, &status) != 0)
        return std::nullopt;
    const qint64 allowed = std::min(limits_.maxEntrySize, limits_.maxTotalSize - unpacked_);
    if ((status.valid & ZIP_STAT_SIZE) && status.size > zip_uint64_t(allowed)) {
        refused_ = true;
        return std::nullopt;
    }
    zip_file_t* entry = zip_fopen_index(handle_->archive, zip_uint64_t(index), 0);
    if (!entry)
        return std::nullopt;
    // The stored size can lie: the cap holds for the bytes actually unpacked.
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const zip_int64_t got = zip_fread(entry, buffer, sizeof buffer);
        if (got < 0) {
            zip_fclose(entry);
            return std::nullopt;
        }
        if (got == 0)
            break;
        if (bytes.size() + got > allowed) {
            zip_fclose(entry);
            refused_ = true;
            return std::nullopt;
        }
        bytes.append(buffer, qsizetype(got));
    }
    zip_fclose(entry);
    unpacked_ += bytes.size();
    return bytes;
}

} // namespace vx

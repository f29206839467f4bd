#include "tools/files/ReadFile.h"

#include "api/uploads/Upload.h"
#include "core/runtime/Error.h"
#include "tools/approvals/ApprovalManagers.h"
#include "tools/files/Paths.h"
#include "tools/runner/WorkerPool.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {
namespace {

QString tooLargeText(qint64 size)
{
    return QStringLiteral("File is too large (%1 bytes). Maximum size is %2 bytes (50MB).")
        .arg(size)
        .arg(readFileMaximumSize);
}

// The checked bytes of the file, copied into a private folder under the file's own name so
// that the upload prepares and names them as it would the file itself.
struct ReadFileCopy {
    std::shared_ptr<QTemporaryDir> folder;
    QString filePath;
    QString failure; // set when the read failed
};

class ReadFileDescriptor {
public:
    explicit ReadFileDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~ReadFileDescriptor()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    ReadFileDescriptor(const ReadFileDescriptor&) = delete;
    ReadFileDescriptor& operator=(const ReadFileDescriptor&) = delete;
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

ReadFileCopy copyCheckedFile(const QString& standardPath, const QString& pathAsSent)
{
    ReadFileCopy copy;
    const QByteArray encoded = QFile::encodeName(standardPath);
    const ReadFileDescriptor file(::open(encoded.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            copy.failure = QStringLiteral("File does not exist: ") + pathAsSent;
        else if (error == ELOOP)
            copy.failure = QStringLiteral("Path is not a regular file: ") + pathAsSent;
        else
            copy.failure = PosixError(error).localizedDescription();
        return copy;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        copy.failure = QStringLiteral("Could not determine file size");
        return copy;
    }
    if (!S_ISREG(status.st_mode)) {
        copy.failure = QStringLiteral("Path is not a regular file: ") + pathAsSent;
        return copy;
    }
    if (status.st_size > readFileMaximumSize) {
        copy.failure = tooLargeText(status.st_size);
        return copy;
    }
    // A regular file never blocks; the flag only had to keep the open from waiting.
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);

    copy.folder = std::make_shared<QTemporaryDir>();
    if (!copy.folder->isValid()) {
        copy.failure = copy.folder->errorString();
        return copy;
    }
    const qsizetype slash = standardPath.lastIndexOf(QLatin1Char('/'));
    copy.filePath = copy.folder->filePath(standardPath.mid(slash + 1));
    QFile target(copy.filePath);
    if (!target.open(QIODevice::WriteOnly)) {
        copy.failure = target.errorString();
        return copy;
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 total = 0;
    while (total <= readFileMaximumSize) {
        const qint64 wanted = std::min<qint64>(buffer.size(), readFileMaximumSize + 1 - total);
        const ssize_t count = ::read(file.get(), buffer.data(), size_t(wanted));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            copy.failure = PosixError(errno).localizedDescription();
            return copy;
        }
        if (count == 0)
            break;
        total += count;
        if (target.write(buffer.constData(), count) != count) {
            copy.failure = target.errorString();
            return copy;
        }
    }
    if (total > readFileMaximumSize) {
        struct stat grown {};
        const qint64 size = ::fstat(file.get(), &grown) == 0 ? std::max<qint64>(grown.st_size, total) : total;
        copy.failure = tooLargeText(size);
        return copy;
    }
    if (!target.flush()) {
        copy.failure = target.errorString();
        return copy;
    }
    return copy;
}

} // namespace

QCoro::Task<ToolResult<ReadFileOutput>> runReadFile(QString path, QString toolCallId, ReadFileRequestManager& approvals)
{
    using Result = ToolResult<ReadFileOutput>;
    using Input = Components::Schemas::ToolReadFileInput::InputPayload;
    Input input{path};
    const bool approved = co_await approvals.requestApproval(std::move(input), toolCallId);
    if (!approved)
        co_return Result::failure(QStringLiteral("File reading was denied by user."));

    const QString standardPath = tools::standardizedPath(path);
    auto read = [standardPath, path] { return copyCheckedFile(standardPath, path); };
    const ReadFileCopy copy = co_await tools::runInPool(std::move(read));
    if (!copy.failure.isEmpty())
        co_return Result::failure(copy.failure);

    QString failure;
    try {
        const QUrl url = co_await API::Upload::uploadFile(QUrl::fromLocalFile(copy.filePath));
        co_return Result::success(ReadFileOutput{url.toString(QUrl::FullyEncoded)});
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    co_return Result::failure(failure);
}

} // namespace vx

#include "tools/files/ReadFile.h"

#include "api/uploads/Upload.h"
#include "core/runtime/Error.h"
#include "tools/approvals/ApprovalManagers.h"
#include "tools/files/NoLinkPaths.h"
#include "tools/files/Paths.h"
#include "core/runtime/ThreadPool.h"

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

// Where a read goes: the file's folder with every link resolved, looked up before the user is
// asked, and the file's name in it (a link there is never followed).
struct ReadTarget {
    QString folder; // absolute, without links; empty when the folder does not resolve
    QString name;
    std::optional<tools::FolderIdentity> identity;
    bool throughLink = false; // the path as sent goes through a link to the folder
};

ReadTarget resolveReadTarget(const QString& standardPath)
{
    ReadTarget target;
    const QString folder = tools::deletingLastPathComponent(standardPath);
    const qsizetype slash = standardPath.lastIndexOf(QLatin1Char('/'));
    target.name = standardPath.mid(slash + 1);
    const std::optional<QString> real = tools::realLocation(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (!real)
        return target;
    target.folder = *real;
    target.throughLink = *real != folder;
    target.identity = tools::folderIdentityWithoutLinks(*real);
    return target;
}

QString pathIn(const QString& folder, const QString& name)
{
    return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
}

ReadFileCopy copyCheckedFile(const ReadTarget& target, const QString& pathAsSent)
{
    ReadFileCopy copy;
    // The folder again, component by component without links, and the same folder as the
    // one the user's answer was about; then the file in it, not followed if it is a link.
    const ReadFileDescriptor folder(target.folder.isEmpty() || target.name.isEmpty()
                                        ? -1
                                        : tools::openWithoutLinks(QFile::encodeName(target.folder), O_PATH | O_DIRECTORY));
    const int openError = errno;
    const bool aLinkInTheWay = openError == ELOOP || openError == ENOTDIR;
    if (folder.get() < 0 && (target.folder.isEmpty() || !aLinkInTheWay)) {
        copy.failure = QStringLiteral("File does not exist: ") + pathAsSent;
        return copy;
    }
    if (folder.get() < 0 || tools::identityOfDescriptor(folder.get()) != target.identity) {
        copy.failure = QStringLiteral("The file's folder changed after the request: ") + pathAsSent;
        return copy;
    }
    const QByteArray name = QFile::encodeName(target.name);
    const ReadFileDescriptor file(::openat(folder.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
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
    copy.filePath = copy.folder->filePath(target.name);
    QFile written(copy.filePath);
    if (!written.open(QIODevice::WriteOnly)) {
        copy.failure = written.errorString();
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
        if (written.write(buffer.constData(), count) != count) {
            copy.failure = written.errorString();
            return copy;
        }
    }
    if (total > readFileMaximumSize) {
        struct stat grown {};
        const qint64 size = ::fstat(file.get(), &grown) == 0 ? std::max<qint64>(grown.st_size, total) : total;
        copy.failure = tooLargeText(size);
        return copy;
    }
    if (!written.flush()) {
        copy.failure = written.errorString();
        return copy;
    }
    return copy;
}

} // namespace

QCoro::Task<ToolResult<ReadFileOutput>> runReadFile(QString path, QString toolCallId, ReadFileRequestManager& approvals)
{
    using Result = ToolResult<ReadFileOutput>;
    using Input = Components::Schemas::ToolReadFileInput::InputPayload;
    const QString standardPath = tools::standardizedPath(path);
    // A few status calls, made before asking so that the question names the real place.
    const ReadTarget target = resolveReadTarget(standardPath);
    // Where a link leads elsewhere, the user is asked about the place it leads to.
    ReadFileRequestParameters parameters(Input{target.throughLink ? pathIn(target.folder, target.name) : path},
                                         target.identity);
    const bool approved = co_await approvals.requestApproval(std::move(parameters), toolCallId);
    if (!approved)
        co_return Result::failure(QStringLiteral("File reading was denied by user."));

    auto read = [target, path] { return copyCheckedFile(target, path); };
    const ReadFileCopy copy = co_await runInPool(std::move(read));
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

#include "core/crypto/Crypto.h"

#include "core/files/LocalPaths.h"

#include <QFile>

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {
namespace {

QString describe(LocalFileHandleError::Code code)
{
    switch (code) {
    case LocalFileHandleError::Code::notAFilePath:
        return QStringLiteral("Provided url is not a file path");
    case LocalFileHandleError::Code::fileLengthUnreadable:
        return QStringLiteral("Unable to read file length");
    case LocalFileHandleError::Code::dataUnreadable:
        return QStringLiteral("Unable to read data");
    case LocalFileHandleError::Code::seekBeyondInt64Max:
        return QStringLiteral("Can't seek beyond Int64.max");
    }
    return {};
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { ::close(fd_); } // a failed close after reading changes nothing
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

LocalFileHandleError::LocalFileHandleError(Code code) : Error(describe(code)), code_(code) {}

SHA256Digest sha256OfFile(const QUrl& url)
{
    if (!url.isLocalFile() || url.toLocalFile().isEmpty())
        throw LocalFileHandleError(LocalFileHandleError::Code::notAFilePath);
    const QByteArray path = localPaths::toBytes(url.toLocalFile());

    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        throw PosixError(errno);
    // Only regular files have a length to read.
    if (!S_ISREG(info.st_mode) || info.st_size < 0)
        throw LocalFileHandleError(LocalFileHandleError::Code::fileLengthUnreadable);

    // O_NONBLOCK: if the path was swapped for a FIFO since the stat, opening must not wait
    // for a writer; the descriptor is checked again below.
    int fd;
    do {
        fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw PosixError(errno);
    FileDescriptor file(fd);
    if (::fstat(file.get(), &info) != 0)
        throw PosixError(errno);
    if (!S_ISREG(info.st_mode))
        throw LocalFileHandleError(LocalFileHandleError::Code::fileLengthUnreadable);
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw Error(QStringLiteral("SHA-256 is unavailable"));

    unsigned char buffer[8192];
    for (;;) {
        ssize_t count;
        do {
            count = ::read(file.get(), buffer, sizeof buffer);
        } while (count < 0 && errno == EINTR);
        if (count < 0)
            throw PosixError(errno);
        if (count == 0)
            break;
        EVP_DigestUpdate(context.get(), buffer, size_t(count));
    }

    SHA256Digest digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest.data(), &length);
    return digest;
}

} // namespace vx

#include "core/crypto/Crypto.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <openssl/sha.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace vx;

namespace {

QString hex(const SHA256Digest& digest)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest.data()), 32).toHex());
}

QString expectedHex(const QByteArray& content)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(content.constData()), size_t(content.size()), digest);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), SHA256_DIGEST_LENGTH).toHex());
}

QUrl writeFile(const QTemporaryDir& folder, const QString& name, const QByteArray& content)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    return QUrl::fromLocalFile(path);
}

template <typename F>
LocalFileHandleError::Code codeOf(F&& call)
{
    try {
        call();
    } catch (const LocalFileHandleError& error) {
        return error.code();
    }
    ADD_FAILURE() << "no LocalFileHandleError";
    return LocalFileHandleError::Code::dataUnreadable;
}

} // namespace

TEST(Sha256OfFile, HashesWholeContentAroundTheChunkBoundary)
{
    QTemporaryDir folder;
    QByteArray patterned(8192 * 3 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < patterned.size(); ++i)
        patterned[i] = char((i * 31 + 7) & 0xFF);
    const int sizes[] = {0, 1, 8191, 8192, 8193, int(patterned.size())};
    for (int size : sizes) {
        const QByteArray content = patterned.left(size);
        const QUrl url = writeFile(folder, QStringLiteral("f%1").arg(size), content);
        EXPECT_EQ(hex(sha256OfFile(url)), expectedHex(content)) << size;
    }
    EXPECT_EQ(hex(sha256OfFile(writeFile(folder, QStringLiteral("empty"), {}))),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

TEST(Sha256OfFile, RefusesURLsThatAreNotFilePaths)
{
    EXPECT_EQ(codeOf([] { sha256OfFile(QUrl(QStringLiteral("https://example.com/a.pdf"))); }),
              LocalFileHandleError::Code::notAFilePath);
    EXPECT_EQ(codeOf([] { sha256OfFile(QUrl()); }), LocalFileHandleError::Code::notAFilePath);
    EXPECT_EQ(LocalFileHandleError(LocalFileHandleError::Code::notAFilePath).localizedDescription(),
              QStringLiteral("Provided url is not a file path"));
}

TEST(Sha256OfFile, ErrorTexts)
{
    using Code = LocalFileHandleError::Code;
    EXPECT_EQ(LocalFileHandleError(Code::fileLengthUnreadable).localizedDescription(),
              QStringLiteral("Unable to read file length"));
    EXPECT_EQ(LocalFileHandleError(Code::dataUnreadable).localizedDescription(), QStringLiteral("Unable to read data"));
    EXPECT_EQ(LocalFileHandleError(Code::seekBeyondInt64Max).localizedDescription(),
              QStringLiteral("Can't seek beyond Int64.max"));
}

TEST(Sha256OfFile, RefusesSpecialFilesWithoutBlocking)
{
    QTemporaryDir folder;
    const QString fifo = folder.filePath(QStringLiteral("report.pdf"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    EXPECT_EQ(codeOf([&] { sha256OfFile(QUrl::fromLocalFile(fifo)); }), LocalFileHandleError::Code::fileLengthUnreadable);
    EXPECT_EQ(codeOf([&] { sha256OfFile(QUrl::fromLocalFile(folder.path())); }),
              LocalFileHandleError::Code::fileLengthUnreadable);
    EXPECT_EQ(codeOf([] { sha256OfFile(QUrl::fromLocalFile(QStringLiteral("/dev/zero"))); }),
              LocalFileHandleError::Code::fileLengthUnreadable);
}

TEST(Sha256OfFile, SystemCallFailuresCarryTheirErrorNumber)
{
    QTemporaryDir folder;
    try {
        sha256OfFile(QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.txt"))));
        ADD_FAILURE() << "hashed a missing file";
    } catch (const PosixError& error) {
        EXPECT_EQ(error.code(), ENOENT);
    }

    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads files regardless of their mode";
    const QUrl locked = writeFile(folder, QStringLiteral("locked.txt"), "secret");
    ::chmod(locked.toLocalFile().toLocal8Bit().constData(), 0);
    try {
        sha256OfFile(locked);
        ADD_FAILURE() << "hashed an unreadable file";
    } catch (const PosixError& error) {
        EXPECT_EQ(error.code(), EACCES);
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("Permission denied"));
    }
}

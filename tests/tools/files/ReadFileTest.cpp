// The read-file tool on real files, uploading to the loopback server.

#include "core/preferences/InMemoryPreferences.h"
#include "tests/api/SharedAPIServer.h"
#include "tests/support/TaskResults.h"
#include "tools/approvals/ApprovalManagers.h"
#include "tools/files/Paths.h"
#include "tools/files/ReadFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace vx;
using vx::test::ScriptedResponse;

namespace {

class ReadFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        reading.setApprovedDirectories({root.path(), outside.path()});
    }
    QString write(const QString& name, const QByteArray& bytes, qint64 size = -1)
    {
        const QString path = root.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        if (size >= 0)
            EXPECT_TRUE(file.resize(size));
        return path;
    }
    ToolResult<ReadFileOutput> read(const QString& path)
    {
        return test::resultOf(runReadFile(path, QStringLiteral("read"), reading));
    }
    // The read with a 201 answer queued; the requests it sent.
    std::vector<test::RecordedRequest> readWithUpload(const QString& path, ToolResult<ReadFileOutput>& result)
    {
        const std::size_t before = test::sharedRequestCount();
        test::sharedAPIServer().enqueue(ScriptedResponse::json(201, R"({"url":"https://files.example/r"})"));
        result = read(path);
        return test::sharedRequestsSince(before);
    }

    QTemporaryDir root;
    QTemporaryDir outside;
    InMemoryPreferences preferences;
    ReadFileRequestManager reading{preferences};
};

} // namespace

TEST_F(ReadFileTest, AFileIsUploadedUnderItsOwnNameAndAnsweredWithItsAddress)
{
    const QString path = write(QStringLiteral("notes.txt"), "some words");
    ToolResult<ReadFileOutput> result = ToolResult<ReadFileOutput>::failure({});
    const auto requests = readWithUpload(path, result);
    ASSERT_TRUE(result.isSuccess()) << result.failureText()->toStdString();
    EXPECT_EQ(result.output()->url, QStringLiteral("https://files.example/r"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, QByteArray("/desktop/v1/upload/notes.txt"));
    EXPECT_EQ(requests[0].body, QByteArray("some words"));
}

TEST_F(ReadFileTest, SizeLimitIsInclusive)
{
    const QString exact = write(QStringLiteral("exact.bin"), {}, 52'428'800);
    ToolResult<ReadFileOutput> result = ToolResult<ReadFileOutput>::failure({});
    const auto requests = readWithUpload(exact, result);
    ASSERT_TRUE(result.isSuccess()) << result.failureText()->toStdString();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body.size(), 52'428'800);

    const QString over = write(QStringLiteral("over.bin"), {}, 52'428'801);
    EXPECT_EQ(*read(over).failureText(),
              QStringLiteral("File is too large (52428801 bytes). Maximum size is 52428800 bytes (50MB)."));
}

TEST_F(ReadFileTest, FailuresInTheirOrderWithThePathAsSent)
{
    const QString folderAsSent = root.path() + QStringLiteral("/./sub/");
    QDir(root.path()).mkdir(QStringLiteral("sub"));
    QDir(root.path()).mkdir(QStringLiteral("sub2"));
    reading.setApprovedDirectories({root.path(), root.filePath(QStringLiteral("sub2"))});
    const QString missing = root.path() + QStringLiteral("//missing.txt");
    const QString fifo = root.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // A link in an approved folder that points at a file elsewhere.
    QFile secret(outside.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    const QString link = root.filePath(QStringLiteral("link.txt"));
    ASSERT_EQ(::symlink(secret.fileName().toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);

    const struct {
        QString path;
        QString text;
    } cases[] = {
        {missing, QStringLiteral("File does not exist: ") + missing},
        {folderAsSent, QStringLiteral("Path is not a regular file: ") + folderAsSent},
        {fifo, QStringLiteral("Path is not a regular file: ") + fifo},
        {link, QStringLiteral("Path is not a regular file: ") + link},
    };
    const std::size_t before = test::sharedRequestCount();
    for (const auto& each : cases)
        EXPECT_EQ(*read(each.path).failureText(), each.text) << each.path.toStdString();
    EXPECT_EQ(test::sharedRequestCount(), before);
}

TEST_F(ReadFileTest, ARefusalTouchesNeitherDiskNorNetwork)
{
    reading.setApprovedDirectories({});
    const std::size_t before = test::sharedRequestCount();
    QCoro::Task<ToolResult<ReadFileOutput>> task = runReadFile(QStringLiteral("~/does-not-matter.txt"), QStringLiteral("r"), reading);
    ASSERT_TRUE(reading.pendingRequest(QStringLiteral("r")));
    reading.deny(QStringLiteral("r"));
    EXPECT_EQ(*test::resultOf(std::move(task)).failureText(), QStringLiteral("File reading was denied by user."));
    EXPECT_EQ(test::sharedRequestCount(), before);
}

TEST_F(ReadFileTest, AFolderApprovalDoesNotAdmitASiblingWithALongerName)
{
    QDir(root.path()).mkdir(QStringLiteral("a"));
    QDir(root.path()).mkdir(QStringLiteral("ab"));
    reading.setApprovedDirectories({root.filePath(QStringLiteral("a"))});
    QCoro::Task<ToolResult<ReadFileOutput>> task =
        runReadFile(root.filePath(QStringLiteral("ab/x.txt")), QStringLiteral("sibling"), reading);
    EXPECT_TRUE(reading.pendingRequest(QStringLiteral("sibling")));
    reading.deny(QStringLiteral("sibling"));
    EXPECT_FALSE(test::resultOf(std::move(task)).isSuccess());
}

TEST_F(ReadFileTest, ATildePathIsReadFromTheHomeFolderAndShownAsSent)
{
    const QString home = tools::homeDirectoryPath();
    const QString name = QStringLiteral("vx-read-file-test-missing.txt");
    reading.setApprovedDirectories({home});
    EXPECT_EQ(*read(QStringLiteral("~/") + name).failureText(), QStringLiteral("File does not exist: ~/") + name);
}

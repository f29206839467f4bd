// The read-file tool on real files, uploading to the loopback server.

#include "core/preferences/InMemoryPreferences.h"
#include "core/files/HomeFolder.h"
#include "tests/api/SharedAPIServer.h"
#include "tests/support/TaskResults.h"
#include "tools/approvals/ApprovalManagers.h"
#include "tools/files/Paths.h"
#include "tools/files/ReadFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
        if (size >= 0) {
            EXPECT_TRUE(file.resize(size));
        }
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
    QCoro::Task<ToolResult<ReadFileOutput>> task =
        runReadFile(QStringLiteral("~/does-not-matter.txt"), QStringLiteral("r"), reading);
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
    const QString home = homeFolder::path();
    const QString name = QStringLiteral("vx-read-file-test-missing.txt");
    reading.setApprovedDirectories({home});
    EXPECT_EQ(*read(QStringLiteral("~/") + name).failureText(), QStringLiteral("File does not exist: ~/") + name);
}

namespace {

void makeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void linkTo(const QString& target, const QString& link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

// Whether the read asked the user (then denied) or went ahead on its own.
struct ReadOutcome {
    std::optional<QString> shownPath; // the request's path when the user was asked
    ToolResult<ReadFileOutput> result = ToolResult<ReadFileOutput>::failure({});
};

} // namespace

// The model picks the path; a link or a swapped folder must never carry a standing approval
// (or an answer given for one place) to another place.
TEST_F(ReadFileTest, LinksAndSwappedFoldersNeverCarryAnApprovalElsewhere)
{
    reading.setApprovedDirectories({});
    QTemporaryDir elsewhere;
    makeFile(elsewhere.filePath(QStringLiteral("id_rsa")), "private key");
    makeFile(elsewhere.filePath(QStringLiteral("deep/b/id_rsa")), "private key");
    const QString approved = root.filePath(QStringLiteral("approved/project"));
    makeFile(approved + QStringLiteral("/notes.txt"), "notes");

    // The user answers "Always allow reading from" for the project folder.
    {
        QCoro::Task<ToolResult<ReadFileOutput>> first =
            runReadFile(approved + QStringLiteral("/notes.txt"), QStringLiteral("first"), reading);
        const auto request = reading.pendingRequest(QStringLiteral("first"));
        ASSERT_TRUE(request);
        test::sharedAPIServer().enqueue(ScriptedResponse::json(201, R"({"url":"https://files.example/n"})"));
        reading.approve(QStringLiteral("first"), ReadFileApprovalMode::directory(request->parameters));
        ASSERT_TRUE(test::resultOf(std::move(first)).isSuccess());
    }
    const auto ask = [&](const QString& path, const QString& id) {
        const std::size_t before = test::sharedRequestCount();
        QCoro::Task<ToolResult<ReadFileOutput>> task = runReadFile(path, id, reading);
        ReadOutcome outcome;
        if (const auto request = reading.pendingRequest(id)) {
            outcome.shownPath = request->parameters.path;
            reading.deny(id);
        }
        outcome.result = test::resultOf(std::move(task));
        EXPECT_EQ(test::sharedRequestCount(), before) << path.toStdString();
        return outcome;
    };

    // The approved folder removed and a link to another folder put in its place.
    QDir(approved).removeRecursively();
    linkTo(elsewhere.path(), approved);
    const ReadOutcome linked = ask(approved + QStringLiteral("/id_rsa"), QStringLiteral("linked"));
    ASSERT_TRUE(linked.shownPath) << "read without asking";
    EXPECT_EQ(*linked.shownPath, elsewhere.filePath(QStringLiteral("id_rsa"))) << "the question names the real place";

    // Another real folder moved into the approved place.
    ASSERT_EQ(::unlink(QFile::encodeName(approved).constData()), 0);
    ASSERT_TRUE(QDir().rename(elsewhere.filePath(QStringLiteral("deep/b")), approved));
    const ReadOutcome moved = ask(approved + QStringLiteral("/id_rsa"), QStringLiteral("moved"));
    EXPECT_TRUE(moved.shownPath) << "read without asking";

    // A link in a middle component: the user is shown where it leads.
    linkTo(elsewhere.path(), root.filePath(QStringLiteral("middle")));
    const ReadOutcome middle = ask(root.filePath(QStringLiteral("middle/deep/../id_rsa")), QStringLiteral("middle"));
    ASSERT_TRUE(middle.shownPath);
    EXPECT_EQ(*middle.shownPath, elsewhere.filePath(QStringLiteral("id_rsa")));
}

TEST_F(ReadFileTest, AFolderSwappedForALinkWhileTheUserDecidesIsNotFollowed)
{
    reading.setApprovedDirectories({});
    QTemporaryDir elsewhere;
    makeFile(root.filePath(QStringLiteral("a/b/file.txt")), "harmless");
    makeFile(elsewhere.filePath(QStringLiteral("b/file.txt")), "secret");
    const std::size_t before = test::sharedRequestCount();
    QCoro::Task<ToolResult<ReadFileOutput>> task =
        runReadFile(root.filePath(QStringLiteral("a/b/file.txt")), QStringLiteral("pending"), reading);
    ASSERT_TRUE(reading.pendingRequest(QStringLiteral("pending")));
    // While the question is shown, the middle folder becomes a link to elsewhere.
    ASSERT_TRUE(QDir().rename(root.filePath(QStringLiteral("a")), root.filePath(QStringLiteral("a-gone"))));
    linkTo(elsewhere.path(), root.filePath(QStringLiteral("a")));
    reading.approve(QStringLiteral("pending"), ReadFileApprovalMode::once());
    const auto result = test::resultOf(std::move(task));
    EXPECT_FALSE(result.isSuccess());
    EXPECT_EQ(*result.failureText(), QStringLiteral("The file's folder changed after the request: ")
                                         + root.filePath(QStringLiteral("a/b/file.txt")));
    const auto requests = test::sharedRequestsSince(before);
    for (const auto& request : requests)
        EXPECT_NE(request.body, QByteArray("secret"));
}

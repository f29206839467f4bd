// The search and listing tools on real temporary trees.

#include "core/preferences/InMemoryPreferences.h"
#include "core/runtime/Error.h"
#include "tests/support/TaskResults.h"
#include "tests/support/VirtualScheduler.h"
#include "tools/approvals/ApprovalManagers.h"
#include "tools/files/FindFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace vx;
using FindInput = Components::Schemas::ToolFindFilesInput::InputPayload;
using ListItem = Components::Schemas::ToolListDirectoryOutput::OutputPayload::ItemsPayloadPayload;

namespace {

void writeFileOfSize(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    if (size > 0) {
        ASSERT_TRUE(file.resize(size));
    }
}

QStringList namesOf(const FindFilesOutput& output)
{
    QStringList names;
    for (const auto& file : output.files)
        names << file.name;
    names.sort();
    return names;
}

class FileToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        preferences.set(QStringLiteral("FileDiscoveryRequestManager.AlwaysApproved"), true);
    }
    QString at(const QString& relative) const { return root.filePath(relative); }
    void touch(const QString& relative, qint64 size = 1) { writeFileOfSize(at(relative), size); }

    ToolResult<FindFilesOutput> find(const QString& pattern, std::optional<qint64> limit = std::nullopt,
                                     std::optional<QString> directory = std::nullopt)
    {
        return test::resultOf(
            runFindFiles(FindInput{directory.value_or(root.path()), pattern, limit}, QStringLiteral("call"), approvals));
    }
    QStringList found(const QString& pattern)
    {
        const auto result = find(pattern);
        EXPECT_TRUE(result.isSuccess()) << (result.failureText() ? result.failureText()->toStdString() : "");
        return result.output() ? namesOf(*result.output()) : QStringList{};
    }

    QTemporaryDir root;
    InMemoryPreferences preferences;
    test::VirtualScheduler scheduler;
    FileDiscoveryRequestManager approvals{preferences, scheduler};
};

} // namespace

TEST(GlobToRegex, Translation)
{
    const struct {
        const char* glob;
        const char* pattern;
    } cases[] = {
        {"*.txt", "^[^/]*\\.txt$"},
        {"**/*.txt", "^.*/[^/]*\\.txt$"},
        {"***", "^.*[^/]*$"},
        {"report-??.pdf", "^report-[^/][^/]\\.pdf$"},
        {"a+b(c)^$@%|", "^a\\+b\\(c\\)\\^\\$\\@\\%\\|$"},
        {"[ab]{1,2}\\x", "^[ab]{1,2}\\x$"},
        {"", "^$"},
    };
    for (const auto& each : cases)
        EXPECT_EQ(globToRegexPattern(QString::fromUtf8(each.glob)), QString::fromUtf8(each.pattern)) << each.glob;
}

TEST_F(FileToolsTest, PatternsMatchWholeNamesWithCase)
{
    for (const char* name : {"notes.txt", "notes.txt.bak", "Notes.TXT", "report-01.pdf", "report-1.pdf", "alpha.md",
                             "beta.md", "gamma.md", "a+b", "aab", "x(1.dat"})
        touch(QString::fromUtf8(name));
    const struct {
        const char* pattern;
        QStringList names;
    } cases[] = {
        {"*.txt", {QStringLiteral("notes.txt")}},
        {"report-??.pdf", {QStringLiteral("report-01.pdf")}},
        {"**/*.txt", {}},
        {"**.txt", {QStringLiteral("notes.txt")}},
        {"[ab]*.md", {QStringLiteral("alpha.md"), QStringLiteral("beta.md")}},
        {"a+b", {QStringLiteral("a+b")}},
        {"x(*", {QStringLiteral("x(1.dat")}},
    };
    for (const auto& each : cases)
        EXPECT_EQ(found(QString::fromUtf8(each.pattern)), each.names) << each.pattern;
}

TEST_F(FileToolsTest, AnUncompilablePatternFailsBeforeReadingWithTheCompilerText)
{
    touch(QStringLiteral("a.txt"));
    const auto result = find(QStringLiteral("[a.txt"));
    ASSERT_FALSE(result.isSuccess());
    EXPECT_EQ(*result.failureText(), QRegularExpression(QStringLiteral("^[a\\.txt$")).errorString());
}

TEST_F(FileToolsTest, APathologicalPatternIsNoMatchNotAHang)
{
    // Nested stars over a long name exhaust PCRE2's match limit; that counts as no match.
    touch(QStringLiteral("c") + QString(120, QLatin1Char('a')) + QStringLiteral("b"));
    const QString pattern = QStringLiteral("**a**a**a**a**a**a**a**a**a**a**a**a**c");
    const auto result = find(pattern);
    ASSERT_TRUE(result.isSuccess());
    EXPECT_TRUE(result.output()->files.empty());
}

TEST_F(FileToolsTest, SizesHiddenItemsAndWhatIsReported)
{
    touch(QStringLiteral("limit.bin"), 5'242'880);
    touch(QStringLiteral("over.bin"), 5'242'881);
    touch(QStringLiteral("empty.bin"), 0);
    touch(QStringLiteral(".hidden.bin"));
    touch(QStringLiteral(".secret/inside.bin"));
    touch(QStringLiteral("sub/deeper/deep.bin"), 7);
    ASSERT_EQ(::mkfifo(at(QStringLiteral("pipe.bin")).toLocal8Bit().constData(), 0600), 0);
    struct timeval times[2] = {{1'700'000'000, 250'000}, {1'700'000'000, 250'000}};
    ASSERT_EQ(::utimes(at(QStringLiteral("sub/deeper/deep.bin")).toLocal8Bit().constData(), times), 0);

    const auto result = find(QStringLiteral("*.bin"));
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(namesOf(*result.output()),
              (QStringList{QStringLiteral("deep.bin"), QStringLiteral("empty.bin"), QStringLiteral("limit.bin")}));
    const auto deep = std::find_if(result.output()->files.begin(), result.output()->files.end(),
                                   [](const auto& file) { return file.name == QLatin1String("deep.bin"); });
    EXPECT_EQ(deep->path, at(QStringLiteral("sub/deeper/deep.bin")));
    EXPECT_EQ(deep->size, 7);
    EXPECT_DOUBLE_EQ(deep->modifiedAt, 1'700'000'000'250.0);
}

TEST_F(FileToolsTest, LimitsStopTheWalk)
{
    for (int index = 0; index < 5; ++index)
        touch(QStringLiteral("d%1/f%1.txt").arg(index));
    const auto two = find(QStringLiteral("*.txt"), 2);
    ASSERT_TRUE(two.isSuccess());
    EXPECT_EQ(two.output()->files.size(), 2u);
    for (const qint64 limit : {0, -3}) {
        const auto none = find(QStringLiteral("*.txt"), limit);
        ASSERT_TRUE(none.isSuccess());
        EXPECT_TRUE(none.output()->files.empty());
    }
    EXPECT_EQ(find(QStringLiteral("*.txt")).output()->files.size(), 5u);
}

TEST_F(FileToolsTest, LinkedFoldersAndFilesAreNeverFollowed)
{
    QTemporaryDir outside;
    writeFileOfSize(outside.filePath(QStringLiteral("secret.txt")), 3);
    touch(QStringLiteral("tree/own.txt"));
    ASSERT_EQ(::symlink(root.path().toLocal8Bit().constData(), at(QStringLiteral("tree/loop")).toLocal8Bit().constData()),
              0);
    ASSERT_EQ(::symlink(outside.path().toLocal8Bit().constData(), at(QStringLiteral("tree/out")).toLocal8Bit().constData()),
              0);
    ASSERT_EQ(::symlink(outside.filePath(QStringLiteral("secret.txt")).toLocal8Bit().constData(),
                        at(QStringLiteral("tree/link.txt")).toLocal8Bit().constData()),
              0);
    EXPECT_EQ(found(QStringLiteral("*.txt")), QStringList{QStringLiteral("own.txt")});

    // The folder the user names may itself be a link.
    const QString named = at(QStringLiteral("named"));
    ASSERT_EQ(::symlink(outside.path().toLocal8Bit().constData(), named.toLocal8Bit().constData()), 0);
    const auto viaLink = find(QStringLiteral("*.txt"), std::nullopt, named);
    ASSERT_TRUE(viaLink.isSuccess());
    EXPECT_EQ(namesOf(*viaLink.output()), QStringList{QStringLiteral("secret.txt")});
}

TEST_F(FileToolsTest, FailuresOfBothTools)
{
    touch(QStringLiteral("file.txt"));
    const QString asSent = at(QStringLiteral("file.txt"));
    EXPECT_EQ(*find(QStringLiteral("*"), std::nullopt, asSent).failureText(),
              QStringLiteral("Directory does not exist: ") + asSent);
    const QString missing = root.path() + QStringLiteral("//missing/./");
    EXPECT_EQ(*test::resultOf(runListDirectory(missing, std::nullopt, QStringLiteral("l"), approvals)).failureText(),
              QStringLiteral("Directory does not exist: ") + missing);

    preferences.set(QStringLiteral("FileDiscoveryRequestManager.AlwaysApproved"), false);
    QCoro::Task<ToolResult<FindFilesOutput>> search =
        runFindFiles(FindInput{root.path(), QStringLiteral("*"), {}}, QStringLiteral("s"), approvals);
    QCoro::Task<ToolResult<ListDirectoryOutput>> listing =
        runListDirectory(root.path(), std::nullopt, QStringLiteral("l"), approvals);
    approvals.deny(QStringLiteral("s"));
    approvals.deny(QStringLiteral("l"));
    EXPECT_EQ(*test::resultOf(std::move(search)).failureText(), QStringLiteral("File search was denied by user."));
    EXPECT_EQ(*test::resultOf(std::move(listing)).failureText(), QStringLiteral("Directory listing was denied by user."));
}

TEST_F(FileToolsTest, AnUnreadableFolderFailsTheSearchButNotWhenBelow)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not hold for root";
    touch(QStringLiteral("closed/below/a.txt"));
    touch(QStringLiteral("open.txt"));
    ASSERT_EQ(::chmod(at(QStringLiteral("closed")).toLocal8Bit().constData(), 0), 0);
    EXPECT_EQ(found(QStringLiteral("*.txt")), QStringList{QStringLiteral("open.txt")});
    const auto result = find(QStringLiteral("*.txt"), std::nullopt, at(QStringLiteral("closed")));
    ::chmod(at(QStringLiteral("closed")).toLocal8Bit().constData(), 0700);
    EXPECT_EQ(*result.failureText(), QStringLiteral("Failed to enumerate directory"));
}

TEST_F(FileToolsTest, ListingOrderTypesAndHiddenEntries)
{
    touch(QStringLiteral("b.txt"), 4);
    touch(QStringLiteral("A.txt"), 2);
    touch(QStringLiteral("\u00e9t\u00e9.txt"));
    touch(QStringLiteral("z.txt"));
    touch(QStringLiteral(".hidden"));
    QDir(root.path()).mkdir(QStringLiteral("c"));
    const auto listed = [&](std::optional<bool> hidden) {
        const auto result = test::resultOf(runListDirectory(root.path(), hidden, QStringLiteral("l"), approvals));
        EXPECT_TRUE(result.isSuccess());
        QStringList names;
        for (const ListItem& item : result.output()->items)
            names << item.name;
        return std::make_pair(names, result.output()->items);
    };
    const auto [names, items] = listed(std::nullopt);
    EXPECT_EQ(names, (QStringList{QStringLiteral("A.txt"), QStringLiteral("b.txt"), QStringLiteral("c"),
                                  QStringLiteral("z.txt"), QStringLiteral("\u00e9t\u00e9.txt")}));
    EXPECT_EQ(items[0].size, 2);
    EXPECT_EQ(items[0].type, ListItem::typePayload::file);
    EXPECT_EQ(items[0].path, at(QStringLiteral("A.txt")));
    EXPECT_EQ(items[2].type, ListItem::typePayload::directory);
    EXPECT_FALSE(items[2].size.has_value());
    EXPECT_GT(items[2].modifiedAt, 0);
    EXPECT_EQ(listed(false).first, names);
    EXPECT_EQ(listed(true).first.first(), QStringLiteral(".hidden"));
}

// The pattern is the model's: a few stars must not keep the search (and the tool call) busy.
TEST_F(FileToolsTest, ABacktrackingPatternStillAnswersAtOnce)
{
    for (int index = 0; index < 2000; ++index)
        touch(QString(28, QLatin1Char('a')) + QStringLiteral("%1c").arg(index));
    touch(QString(28, QLatin1Char('a')) + QStringLiteral("b"));
    QElapsedTimer timer;
    timer.start();
    const auto result = find(QStringLiteral("*a*a*a*a*a*a*a*a*a*a*a*a*[!b]"), 5000);
    // A hang check, not a speed goal: the backtracking form took minutes here.
    EXPECT_LT(timer.elapsed(), 60'000);
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(namesOf(*result.output()), QStringList{QString(28, QLatin1Char('a')) + QStringLiteral("b")});
}

TEST_F(FileToolsTest, TheSearchEndsWithinItsTimeBudgetWithWhatItFound)
{
    for (int index = 0; index < 50; ++index)
        touch(QStringLiteral("d%1/f.txt").arg(index));
    const std::optional<FindFilesOutput> none =
        findFiles(root.path(), globToRegex(QStringLiteral("*.txt")), 100, std::chrono::milliseconds(0));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->files.empty());
    const std::optional<FindFilesOutput> all =
        findFiles(root.path(), globToRegex(QStringLiteral("*.txt")), 100, std::chrono::minutes(5));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->files.size(), 50u);
}

TEST_F(FileToolsTest, AFolderReachedThroughALinkIsShownAndSearchedWhereItIs)
{
    QTemporaryDir elsewhere;
    writeFileOfSize(elsewhere.filePath(QStringLiteral("x.txt")), 1);
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path()).constData(),
                        QFile::encodeName(at(QStringLiteral("link"))).constData()),
              0);
    preferences.set(QStringLiteral("FileDiscoveryRequestManager.AlwaysApproved"), false);
    QCoro::Task<ToolResult<FindFilesOutput>> task = runFindFiles(
        FindInput{at(QStringLiteral("link")), QStringLiteral("*"), std::nullopt}, QStringLiteral("f"), approvals);
    const auto request = approvals.pendingRequest(QStringLiteral("f"));
    ASSERT_TRUE(request);
    EXPECT_EQ(*FileDiscoveryRequestManager::findFilesRequestDescription(request->parameters),
              QStringLiteral("Search '*' in: ") + elsewhere.path());
    approvals.approve(QStringLiteral("f"), FileDiscoveryApprovalMode::once);
    const auto result = test::resultOf(std::move(task));
    ASSERT_TRUE(result.isSuccess());
    ASSERT_EQ(result.output()->files.size(), 1u);
    EXPECT_EQ(result.output()->files[0].path, elsewhere.filePath(QStringLiteral("x.txt")));
}

// The approval managers in virtual time, on the in-memory store and once on the real one.

#include "core/preferences/InMemoryPreferences.h"
#include "core/files/HomeFolder.h"
#include "core/preferences/SettingsPreferences.h"
#include "tests/support/TaskResults.h"
#include "tests/support/VirtualScheduler.h"
#include "tools/approvals/ApplicationNames.h"
#include "tools/approvals/ApprovalManagers.h"
#include "tools/files/Paths.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTranslator>

#include <chrono>

using namespace vx;
using namespace std::chrono_literals;
using CaptureInput = Components::Schemas::ToolCaptureScreenInput::InputPayload;
using ReadInput = Components::Schemas::ToolReadFileInput::InputPayload;
using ListInput = Components::Schemas::ToolListDirectoryInput::InputPayload;
using FindInput = Components::Schemas::ToolFindFilesInput::InputPayload;

namespace {

// A request made now: its task, already waiting or finished.
template <typename Manager, typename Parameters>
QCoro::Task<bool> approvalAsked(Manager& manager, Parameters parameters, const QString& id)
{
    return manager.requestApproval(std::move(parameters), id);
}

void deliverPostedAnswers()
{
    QCoreApplication::processEvents();
}

CaptureInput bundleRequest(const QString& bundleId)
{
    CaptureInput input;
    input.bundleId = bundleId;
    return input;
}

class ApprovalsTest : public ::testing::Test {
protected:
    InMemoryPreferences preferences;
    test::VirtualScheduler scheduler;
    CaptureScreenRequestManager capture{preferences, scheduler};
    FileDiscoveryRequestManager discovery{preferences, scheduler};
    ReadFileRequestManager reading{preferences};
};

} // namespace

TEST_F(ApprovalsTest, AStandingFlagAnswersAtOnceWithoutARequest)
{
    capture.setAlwaysApproved(true);
    EXPECT_TRUE(test::resultOf(approvalAsked(capture, CaptureInput{}, QStringLiteral("a"))));
    EXPECT_TRUE(capture.pendingRequests().isEmpty());
    EXPECT_EQ(preferences.object(QStringLiteral("CaptureScreenRequestManager.AlwaysApproved")), QVariant(true));
}

TEST_F(ApprovalsTest, TheFiveMinuteWindowEndsAtExactlyThreeHundredSeconds)
{
    QCoro::Task<bool> first = approvalAsked(capture, CaptureInput{}, QStringLiteral("first"));
    ASSERT_EQ(capture.pendingToolCallIds(), QStringList{QStringLiteral("first")});
    capture.approve(QStringLiteral("first"), CaptureScreenApprovalMode::fiveMinutes());
    EXPECT_TRUE(test::resultOf(std::move(first)));
    ASSERT_EQ(capture.temporarilyApprovedUntil(), scheduler.now() + 300s);
    EXPECT_EQ(capture.property("temporarilyApprovedUntil").toDateTime(),
              QDateTime(QDate(2026, 1, 1), QTime(0, 5), QTimeZone::utc()));

    scheduler.advance(299s);
    EXPECT_TRUE(test::resultOf(approvalAsked(capture, CaptureInput{}, QStringLiteral("second"))));
    EXPECT_TRUE(capture.pendingRequests().isEmpty());

    scheduler.advance(1s);
    QSignalSpy cleared(&capture, &CaptureScreenRequestManager::temporarilyApprovedUntilChanged);
    QCoro::Task<bool> third = approvalAsked(capture, CaptureInput{}, QStringLiteral("third"));
    EXPECT_EQ(capture.pendingToolCallIds(), QStringList{QStringLiteral("third")});
    EXPECT_FALSE(capture.temporarilyApprovedUntil().has_value());
    EXPECT_EQ(cleared.count(), 1);
    capture.deny(QStringLiteral("third"));
    EXPECT_FALSE(test::resultOf(std::move(third)));
}

TEST_F(ApprovalsTest, OneWindowCoversSearchingAndListingAnywhere)
{
    FindInput find{QStringLiteral("/srv/a"), QStringLiteral("*.txt"), std::nullopt};
    QCoro::Task<bool> search = approvalAsked(discovery, FileDiscoveryRequestParameters(find), QStringLiteral("s"));
    discovery.approve(QStringLiteral("s"), FileDiscoveryApprovalMode::fiveMinutes);
    EXPECT_TRUE(test::resultOf(std::move(search)));
    scheduler.advance(120s);
    ListInput list{QStringLiteral("/elsewhere"), true};
    EXPECT_TRUE(test::resultOf(approvalAsked(discovery, FileDiscoveryRequestParameters(list), QStringLiteral("l"))));
    EXPECT_TRUE(discovery.pendingRequests().isEmpty());
}

TEST_F(ApprovalsTest, AnApplicationApprovalCoversOnlyRequestsWithoutWindowIds)
{
    const CaptureInput appOnly = bundleRequest(QStringLiteral("org.example.Editor"));
    QCoro::Task<bool> first = approvalAsked(capture, appOnly, QStringLiteral("1"));
    const auto choices = CaptureScreenRequestManager::choices(capture.pendingRequest(QStringLiteral("1"))->parameters);
    ASSERT_EQ(choices.size(), 5);
    EXPECT_EQ(choices[3].label, QStringLiteral("Allow indefinitely for 'org.example.Editor' only"));
    capture.approve(QStringLiteral("1"), *choices[3].mode);
    EXPECT_TRUE(test::resultOf(std::move(first)));
    EXPECT_EQ(capture.approvedBundleIds(), QSet<QString>{QStringLiteral("org.example.Editor")});

    EXPECT_TRUE(test::resultOf(approvalAsked(capture, appOnly, QStringLiteral("2"))));
    CaptureInput withWindows = appOnly;
    withWindows.windowIds = std::vector<QString>{QStringLiteral("w1"), QStringLiteral("w2")};
    QCoro::Task<bool> third = approvalAsked(capture, withWindows, QStringLiteral("3"));
    ASSERT_TRUE(capture.pendingRequest(QStringLiteral("3")));
    EXPECT_EQ(CaptureScreenRequestManager::requestDescription(withWindows), QStringLiteral("Capture 2 window(s)"));
    EXPECT_EQ(CaptureScreenRequestManager::choices(withWindows).size(), 4);
    capture.deny(QStringLiteral("3"));
    EXPECT_FALSE(test::resultOf(std::move(third)));
}

TEST_F(ApprovalsTest, AFolderApprovalStoresTheAbsoluteStandardFolder)
{
    const QString home = homeFolder::path();
    const ReadInput tilde{QStringLiteral("~/notes//./today.txt")};
    QCoro::Task<bool> first = approvalAsked(reading, tilde, QStringLiteral("r1"));
    const auto choices = ReadFileRequestManager::choices(tilde);
    ASSERT_EQ(choices.size(), 3);
    EXPECT_EQ(choices[1].label, QStringLiteral("Always allow reading from '~/notes'"));
    EXPECT_EQ(ReadFileRequestManager::requestDescription(tilde), QStringLiteral("Path: ~/notes/today.txt"));
    reading.approve(QStringLiteral("r1"), *choices[1].mode);
    EXPECT_TRUE(test::resultOf(std::move(first)));
    EXPECT_EQ(reading.approvedDirectories(), QSet<QString>{home + QStringLiteral("/notes")});

    EXPECT_TRUE(
        test::resultOf(approvalAsked(reading, ReadInput{home + QStringLiteral("/notes/other.md")}, QStringLiteral("r2"))));
    // A subfolder, and a sibling whose name merely begins the same, are asked.
    QCoro::Task<bool> sub =
        approvalAsked(reading, ReadInput{home + QStringLiteral("/notes/old/a.md")}, QStringLiteral("r3"));
    QCoro::Task<bool> sibling =
        approvalAsked(reading, ReadInput{home + QStringLiteral("/notesb/a.md")}, QStringLiteral("r4"));
    EXPECT_EQ(reading.pendingToolCallIds(), (QStringList{QStringLiteral("r3"), QStringLiteral("r4")}));
    reading.deny(QStringLiteral("r3"));
    reading.deny(QStringLiteral("r4"));
    EXPECT_FALSE(test::resultOf(std::move(sub)));
    EXPECT_FALSE(test::resultOf(std::move(sibling)));
}

TEST_F(ApprovalsTest, TheFlagIsStoredBeforeTheToolResumes)
{
    QCoro::Task<bool> first =
        approvalAsked(discovery, FileDiscoveryRequestParameters(ListInput{QStringLiteral("/a"), {}}), QStringLiteral("x"));
    bool storedWhenResumed = false;
    auto followUp = [&]() -> QCoro::Task<bool> {
        const bool approved = co_await std::move(first);
        storedWhenResumed = discovery.alwaysApproved();
        FileDiscoveryRequestParameters parameters(ListInput{QStringLiteral("/b"), {}});
        const bool next = co_await discovery.requestApproval(std::move(parameters), QStringLiteral("y"));
        co_return approved&& next;
    };
    QCoro::Task<bool> chain = followUp();
    discovery.approve(QStringLiteral("x"), FileDiscoveryApprovalMode::all);
    EXPECT_TRUE(test::resultOf(std::move(chain)));
    EXPECT_TRUE(storedWhenResumed);
    EXPECT_TRUE(discovery.pendingRequests().isEmpty());
}

TEST_F(ApprovalsTest, AnsweringOneRequestLeavesTheOthersPending)
{
    QCoro::Task<bool> a = approvalAsked(capture, CaptureInput{}, QStringLiteral("A"));
    QCoro::Task<bool> b = approvalAsked(capture, CaptureInput{}, QStringLiteral("B"));
    capture.approve(QStringLiteral("A"), CaptureScreenApprovalMode::fiveMinutes());
    EXPECT_TRUE(test::resultOf(std::move(a)));
    EXPECT_EQ(capture.pendingToolCallIds(), QStringList{QStringLiteral("B")});
    capture.approve(QStringLiteral("B"), CaptureScreenApprovalMode::once());
    EXPECT_TRUE(test::resultOf(std::move(b)));
}

TEST_F(ApprovalsTest, ASecondAnswerOrAnUnknownIdDoesNothing)
{
    int resumed = 0;
    auto counted = [&]() -> QCoro::Task<bool> {
        CaptureInput input;
        const bool approved = co_await capture.requestApproval(std::move(input), QStringLiteral("d"));
        ++resumed;
        co_return approved;
    };
    QCoro::Task<bool> task = counted();
    capture.deny(QStringLiteral("d"));
    capture.deny(QStringLiteral("d"));
    capture.approve(QStringLiteral("d"), CaptureScreenApprovalMode::all());
    capture.approve(QStringLiteral("never-asked"), CaptureScreenApprovalMode::all());
    EXPECT_FALSE(test::resultOf(std::move(task)));
    deliverPostedAnswers();
    EXPECT_EQ(resumed, 1);
    EXPECT_FALSE(capture.alwaysApproved());
}

TEST_F(ApprovalsTest, ASecondRequestUnderAPendingIdAnswersTheFirstNo)
{
    QCoro::Task<bool> earlier = approvalAsked(reading, ReadInput{QStringLiteral("/a/1")}, QStringLiteral("same"));
    QCoro::Task<bool> later = approvalAsked(reading, ReadInput{QStringLiteral("/a/2")}, QStringLiteral("same"));
    EXPECT_FALSE(test::resultOf(std::move(earlier)));
    ASSERT_EQ(reading.pendingRequests().size(), 1);
    EXPECT_EQ(reading.pendingRequest(QStringLiteral("same"))->parameters.path, QStringLiteral("/a/2"));
    reading.approve(QStringLiteral("same"), ReadFileApprovalMode::once());
    EXPECT_TRUE(test::resultOf(std::move(later)));
}

TEST_F(ApprovalsTest, StoredValuesOfAnotherTypeReadAsFalseOrEmpty)
{
    preferences.set(QStringLiteral("CaptureScreenRequestManager.AlwaysApproved"), QStringLiteral("yes"));
    preferences.set(QStringLiteral("FileDiscoveryRequestManager.AlwaysApproved"), qint64(1));
    preferences.set(QStringLiteral("CaptureScreenRequestManager.ApprovedBundleIds"), QStringLiteral("org.example.App"));
    preferences.set(QStringLiteral("ReadFileRequestManager.ApprovedDirectories"),
                    QVariantList{QStringLiteral("/a"), qint64(2)});
    EXPECT_FALSE(capture.alwaysApproved());
    EXPECT_FALSE(discovery.alwaysApproved());
    EXPECT_TRUE(capture.approvedBundleIds().isEmpty());
    EXPECT_TRUE(reading.approvedDirectories().isEmpty());
    // Read afresh: a change made behind the manager's back counts at once.
    preferences.set(QStringLiteral("FileDiscoveryRequestManager.AlwaysApproved"), true);
    EXPECT_TRUE(discovery.alwaysApproved());
}

TEST_F(ApprovalsTest, DescriptionsAndChoicesAsTheViewsShowThem)
{
    installApplicationNameLookup([](const QString& id) -> std::optional<QString> {
        if (id == QLatin1String("org.example.Known"))
            return QStringLiteral("Known App");
        return std::nullopt;
    });
    CaptureInput displays;
    displays.displayIds = std::vector<qint64>{1, 2, 3};
    CaptureInput all;
    all.allScreens = json::ValueContainer(Json(true));
    CaptureInput notTrue;
    notTrue.allScreens = json::ValueContainer(Json("true"));
    EXPECT_EQ(CaptureScreenRequestManager::requestDescription(bundleRequest(QStringLiteral("org.example.Known"))),
              QStringLiteral("Capture all 'Known App' windows"));
    EXPECT_EQ(CaptureScreenRequestManager::requestDescription(bundleRequest(QStringLiteral("org.example.Gone"))),
              QStringLiteral("Capture all 'org.example.Gone' windows"));
    EXPECT_EQ(CaptureScreenRequestManager::requestDescription(displays), QStringLiteral("Capture 3 screen(s)"));
    EXPECT_EQ(CaptureScreenRequestManager::requestDescription(all), QStringLiteral("Capture all screens"));
    EXPECT_EQ(CaptureScreenRequestManager::requestDescription(notTrue), std::nullopt);
    installApplicationNameLookup({});

    const FileDiscoveryRequestParameters find(FindInput{QStringLiteral("~/src/"), QStringLiteral("*.c?"), 3});
    const FileDiscoveryRequestParameters list(ListInput{QStringLiteral("/tmp//x/."), std::nullopt});
    EXPECT_EQ(FileDiscoveryRequestManager::findFilesRequestDescription(find), QStringLiteral("Search '*.c?' in: ~/src"));
    EXPECT_EQ(FileDiscoveryRequestManager::listDirectoryRequestDescription(find), std::nullopt);
    EXPECT_EQ(FileDiscoveryRequestManager::listDirectoryRequestDescription(list), QStringLiteral("In: /tmp/x"));
    EXPECT_EQ(FileDiscoveryRequestManager::findFilesRequestDescription(list), std::nullopt);

    // Text from the model shows its control characters: a line break cannot start a line
    // that names a harmless folder, nor a direction override turn the text around.
    const struct {
        const char* name;
        QString description;
        QString expected;
    } hostile[] = {
        {"pattern with line breaks",
         *FileDiscoveryRequestManager::findFilesRequestDescription(
             FindInput{QStringLiteral("/"), QStringLiteral("*' in: ~/Documents\n\nSearch '*"), 3}),
         QStringLiteral("Search '*' in: ~/Documents\\n\\nSearch '*' in: /")},
        {"folder with a tab and an escape",
         *FileDiscoveryRequestManager::listDirectoryRequestDescription(
             ListInput{QStringLiteral("/srv/a\tb\x1b[2Jc"), std::nullopt}),
         QStringLiteral("In: /srv/a\\tb\\u{001B}[2Jc")},
        {"file with a direction override",
         ReadFileRequestManager::requestDescription(ReadInput{QStringLiteral("/srv/report\u202Etxt.exe")}),
         QStringLiteral("Path: /srv/report\\u{202E}txt.exe")},
        {"folder choice with a carriage return",
         ReadFileRequestManager::choices(ReadInput{QStringLiteral("/srv/a\rb/c.txt")}).at(1).label,
         QStringLiteral("Always allow reading from '/srv/a\\rb'")},
        {"application name with a line separator",
         *CaptureScreenRequestManager::requestDescription(bundleRequest(QStringLiteral("org.example\u2028Trusted"))),
         QStringLiteral("Capture all 'org.example\\u{2028}Trusted' windows")},
    };
    for (const auto& each : hostile)
        EXPECT_EQ(each.description, each.expected) << each.name;

    QStringList labels;
    for (const auto& choice : FileDiscoveryRequestManager::choices())
        labels << choice.label;
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Allow"), QStringLiteral("Allow search & list for 5 minutes"),
                                   QStringLiteral("Allow search & list indefinitely"), QStringLiteral("Deny")}));
    labels.clear();
    for (const auto& choice : CaptureScreenRequestManager::choices(CaptureInput{}))
        labels << choice.label;
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Allow"), QStringLiteral("Allow for 5 minutes"),
                                   QStringLiteral("Allow indefinitely"), QStringLiteral("Deny")}));
    const auto patchChoices = ApplyElementPatchRequestManager::choices();
    ASSERT_EQ(patchChoices.size(), 2);
    EXPECT_EQ(patchChoices[0].label, QStringLiteral("Apply Edit"));
    EXPECT_FALSE(patchChoices[1].mode.has_value());
}

// Answers from a table of (context, source text) pairs, as a loaded translation would.
class TableTranslator final : public QTranslator {
public:
    explicit TableTranslator(QHash<QPair<QString, QString>, QString> table) : table_(std::move(table)) {}
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        return table_.value({QString::fromUtf8(context), QString::fromUtf8(sourceText)});
    }

private:
    QHash<QPair<QString, QString>, QString> table_;
};

TEST_F(ApprovalsTest, DescriptionsAndChoicesFollowTheInstalledTranslation)
{
    TableTranslator german({
        {{QStringLiteral("vx::CaptureScreenRequestManager"), QStringLiteral("Capture all '%1' windows")},
         QStringLiteral("Alle Fenster von '%1' aufnehmen")},
        {{QStringLiteral("vx::CaptureScreenRequestManager"), QStringLiteral("Deny")}, QStringLiteral("Ablehnen")},
        {{QStringLiteral("vx::FileDiscoveryRequestManager"), QStringLiteral("Search '%1' in: %2")},
         QStringLiteral("In %2 nach '%1' suchen")},
        {{QStringLiteral("vx::ReadFileRequestManager"), QStringLiteral("Always allow reading from '%1'")},
         QStringLiteral("Immer aus '%1' lesen")},
        {{QStringLiteral("vx::ApplyElementPatchRequestManager"), QStringLiteral("Apply Edit")},
         QStringLiteral("Bearbeitung anwenden")},
    });
    ASSERT_TRUE(QCoreApplication::installTranslator(&german));

    const auto captureChoices = CaptureScreenRequestManager::choices(bundleRequest(QStringLiteral("org.example.App")));
    const FileDiscoveryRequestParameters find(FindInput{QStringLiteral("/srv"), QStringLiteral("%2 and %1"), 3});
    const struct {
        const char* name;
        QString shown;
        QString expected;
    } cases[] = {
        {"a name inside a sentence",
         *CaptureScreenRequestManager::requestDescription(bundleRequest(QStringLiteral("org.example.App"))),
         QStringLiteral("Alle Fenster von 'org.example.App' aufnehmen")},
        {"a choice", captureChoices.last().label, QStringLiteral("Ablehnen")},
        {"a text left untranslated", captureChoices.first().label, QStringLiteral("Allow")},
        // The translation orders the parts; markers in the model's pattern stay text.
        {"two parts, turned around", *FileDiscoveryRequestManager::findFilesRequestDescription(find),
         QStringLiteral("In /srv nach '%2 and %1' suchen")},
        {"a folder choice", ReadFileRequestManager::choices(ReadInput{QStringLiteral("/srv/a/b.txt")}).at(1).label,
         QStringLiteral("Immer aus '/srv/a' lesen")},
        {"the edit choice", ApplyElementPatchRequestManager::choices().first().label,
         QStringLiteral("Bearbeitung anwenden")},
    };
    for (const auto& each : cases)
        EXPECT_EQ(each.shown, each.expected) << each.name;
    QCoreApplication::removeTranslator(&german);
}

TEST_F(ApprovalsTest, AGivenNameLookupStandsInForTheInstalledOne)
{
    installApplicationNameLookup([](const QString&) -> std::optional<QString> { return QStringLiteral("Installed"); });
    const ApplicationNameLookup given = [](const QString& id) -> std::optional<QString> {
        if (id == QLatin1String("org.example.Known"))
            return QStringLiteral("Given Name");
        return std::nullopt;
    };
    const CaptureInput known = bundleRequest(QStringLiteral("org.example.Known"));
    EXPECT_EQ(CaptureScreenRequestManager::requestDescription(known, given),
              QStringLiteral("Capture all 'Given Name' windows"));
    EXPECT_EQ(CaptureScreenRequestManager::choices(known, given)[3].label,
              QStringLiteral("Allow indefinitely for 'Given Name' only"));
    // A given lookup that finds nothing shows the id, not the installed lookup's name.
    EXPECT_EQ(CaptureScreenRequestManager::requestDescription(bundleRequest(QStringLiteral("org.example.Gone")), given),
              QStringLiteral("Capture all 'org.example.Gone' windows"));
    EXPECT_EQ(CaptureScreenRequestManager::requestDescription(known), QStringLiteral("Capture all 'Installed' windows"));
    installApplicationNameLookup({});
}

TEST_F(ApprovalsTest, EveryEditIsAsked)
{
    ApplyElementPatchRequestManager patches;
    const patch::ParsedPatch patch{QStringLiteral("old"), QStringLiteral("new")};
    QCoro::Task<bool> edit = approvalAsked(patches, patch, QStringLiteral("p"));
    ASSERT_TRUE(patches.pendingRequest(QStringLiteral("p")));
    EXPECT_EQ(patches.pendingRequest(QStringLiteral("p"))->parameters, patch);
    patches.approve(QStringLiteral("p"), ApplyElementPatchApprovalMode::once);
    EXPECT_TRUE(test::resultOf(std::move(edit)));
    QCoro::Task<bool> again = approvalAsked(patches, patch, QStringLiteral("q"));
    EXPECT_TRUE(patches.pendingRequest(QStringLiteral("q")));
    patches.deny(QStringLiteral("q"));
    EXPECT_FALSE(test::resultOf(std::move(again)));
}

TEST(ApprovalsOnTheRealStore, StandingApprovalsSurviveANewStoreOnTheSameFile)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("preferences.json"));
    test::VirtualScheduler scheduler;
    {
        SettingsPreferences preferences(file);
        CaptureScreenRequestManager capture(preferences, scheduler);
        ReadFileRequestManager reading(preferences);
        QCoro::Task<bool> asked =
            capture.requestApproval(bundleRequest(QStringLiteral("org.example.A")), QStringLiteral("c"));
        capture.approve(QStringLiteral("c"),
                        CaptureScreenApprovalMode::bundleId(bundleRequest(QStringLiteral("org.example.A"))));
        EXPECT_TRUE(test::resultOf(std::move(asked)));
        QCoro::Task<bool> read =
            reading.requestApproval(ReadInput{QStringLiteral("/srv/data/../docs/a.txt")}, QStringLiteral("r"));
        reading.approve(QStringLiteral("r"),
                        ReadFileApprovalMode::directory(ReadInput{QStringLiteral("/srv/data/../docs/a.txt")}));
        EXPECT_TRUE(test::resultOf(std::move(read)));
    }
    SettingsPreferences reopened(file);
    EXPECT_EQ(reopened.stringArray(QStringLiteral("CaptureScreenRequestManager.ApprovedBundleIds")),
              QStringList{QStringLiteral("org.example.A")});
    EXPECT_EQ(reopened.stringArray(QStringLiteral("ReadFileRequestManager.ApprovedDirectories")),
              QStringList{QStringLiteral("/srv/docs")});
    ReadFileRequestManager reading(reopened);
    EXPECT_TRUE(reading.isPreApproved(ReadInput{QStringLiteral("/srv/docs/b.txt")}));
}

TEST(ReadFileParentDirectory, StandardFormWithoutTheLastComponent)
{
    const QString home = homeFolder::path();
    const struct {
        const char* path;
        QString folder;
    } cases[] = {
        {"/a/b/c.txt", QStringLiteral("/a/b")},
        {"//a///b//c.txt", QStringLiteral("/a/b")},
        {"/a/./b/./c.txt", QStringLiteral("/a/b")},
        {"/a/b/../c.txt", QStringLiteral("/a")},
        {"/../../c.txt", QStringLiteral("/")},
        {"/a/b/", QStringLiteral("/a")},
        {"/c.txt", QStringLiteral("/")},
        {"~/c.txt", home},
        {"~", home.section(QLatin1Char('/'), 0, -2).isEmpty() ? QStringLiteral("/") : home.section(QLatin1Char('/'), 0, -2)},
        {"~other/c.txt", QStringLiteral("~other")},
        {"a/../b/c.txt", QStringLiteral("a/../b")},
        {"c.txt", QString()},
    };
    for (const auto& each : cases)
        EXPECT_EQ(readFileParentDirectory(QString::fromUtf8(each.path)), each.folder) << each.path;
}

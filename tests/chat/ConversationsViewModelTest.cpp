// The conversations list against the loopback server: its order, loading, the cache of open
// conversations, the debounced history reload in virtual time, and the date sections.

#include "api/client/Api.h"
#include "chat/conversations/ConversationsViewModel.h"
#include "chat/conversations/SectionTitles.h"
#include "tests/chat/ChatRouter.h"
#include "tests/chat/ChatTestSupport.h"
#include "tests/support/TaskResults.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

using namespace vx;
using vx::test::ScriptedResponse;

namespace {

const QByteArray listRoute = "GET /desktop/v1/conversations";

QByteArray conversationJson(const char* id, const char* createdAt, const char* lastActivity = nullptr)
{
    QByteArray json = QByteArray(R"({"id":")") + id + R"(","created_at":")" + createdAt + "\"";
    if (lastActivity)
        json += QByteArray(R"(,"last_activity":")") + lastActivity + "\"";
    return json + "}";
}

class ConversationsViewModelTest : public ::testing::Test {
protected:
    vx::test::VirtualScheduler clock;
    vx::test::ChatRouter router;
    ChatEnvironment environment{.api = API::sharedClient()};
    std::shared_ptr<ConversationsViewModel> model;

    void SetUp() override
    {
        router.otherwise(ScriptedResponse::json(200, "[]")); // every conversation's history
        environment.toolRunner = std::make_shared<vx::test::FakeToolRunner>(clock);
        environment.input.clock = &clock;
        environment.input.onScreenWindows = [](bool) { return OnScreenWindows::DisplayMap(); };
    }

    void makeModel(ScriptedResponse firstList)
    {
        router.enqueue(listRoute, std::move(firstList));
        model = ConversationsViewModel::make(environment, clock);
        ASSERT_TRUE(vx::test::waitUntil([&] { return !model->listLoading(); }));
    }

    QStringList listIds() const
    {
        QStringList ids;
        for (const auto& conversation : model->list())
            ids.append(conversation.id);
        return ids;
    }
    QStringList cachedIds() const
    {
        QStringList ids;
        for (const auto& [id, cached] : model->lastSelections())
            ids.append(id);
        return ids;
    }
    // History requests for a conversation since `since`.
    static int historyLoads(const char* id, std::size_t since)
    {
        int count = 0;
        for (const auto& request : vx::test::sharedRequestsSince(since))
            if (request.method == "GET" && request.path() == QByteArray("/desktop/v1/conversations/") + id)
                ++count;
        return count;
    }
};

TEST_F(ConversationsViewModelTest, TheListShowsConversationsWithoutActivityFirstThenNewestActivity)
{
    makeModel(ScriptedResponse::json(
        200, "[" + conversationJson("old-active", "2026-01-01T00:00:00.000Z", "2026-01-05T00:00:00.000Z") + ","
                 + conversationJson("quiet-old", "2026-01-02T00:00:00.000Z") + ","
                 + conversationJson("tie-a", "2026-01-01T00:00:00.000Z", "2026-01-06T00:00:00.000Z") + ","
                 + conversationJson("quiet-new", "2026-01-03T00:00:00.000Z") + ","
                 + conversationJson("tie-b", "2026-01-01T00:00:00.000Z", "2026-01-06T00:00:00.000Z") + ","
                 + conversationJson("quiet-new", "2026-01-03T00:00:00.000Z") + "]"));
    EXPECT_EQ(listIds(), (QStringList{"quiet-new", "quiet-old", "tie-a", "tie-b", "old-active"}));
    EXPECT_FALSE(model->listError());
}

TEST_F(ConversationsViewModelTest, LoadingIsGuardedAndAFailureKeepsTheList)
{
    makeModel(ScriptedResponse::json(200, "[" + conversationJson("c1", "2026-01-01T00:00:00.000Z") + "]"));
    const std::size_t before = vx::test::sharedRequestCount();
    router.enqueue(listRoute, ScriptedResponse::json(500, "{}"));
    vx::test::PrintedLines printed;
    auto first = model->loadList();
    EXPECT_TRUE(model->listLoading());
    EXPECT_FALSE(vx::test::resultOf(model->loadList()));
    EXPECT_FALSE(vx::test::resultOf(std::move(first)));
    EXPECT_EQ(vx::test::sharedRequestsSince(before).size(), 1u);
    EXPECT_EQ(listIds(), QStringList{"c1"});
    ASSERT_TRUE(model->listError());
    EXPECT_EQ(model->listError()->localizedDescription(), QStringLiteral("Error: HTTP 500"));
    EXPECT_EQ(printed.lines(), QStringList{"[ERROR] ConversationsViewModel: Failed to load conversations: Error: HTTP 500"});
}

TEST_F(ConversationsViewModelTest, TheCacheKeepsTwentyIdleConversationsAndEveryStreamingOne)
{
    makeModel(ScriptedResponse::json(200, "[]"));
    for (const char* streaming : {"c2", "c4"})
        router.enqueue(QByteArray("POST /desktop/v1/conversations/") + streaming + "/send",
                       vx::test::createdStream({{0, vx::test::sseEvents({vx::test::startChunk()})},
                                                {800, vx::test::sseEvents({vx::test::finishChunk})}}));
    std::vector<QCoro::Task<bool>> sends;
    for (int i = 1; i <= 25; ++i) {
        const QString id = QStringLiteral("c%1").arg(i);
        model->setSelectedConversationId(id);
        if (i == 2 || i == 4)
            sends.push_back(model->lastSelections().front().second->sendMessage({}));
    }
    ASSERT_TRUE(vx::test::waitUntil([&] { return model->lastSelections().back().second->isLoadingResponse(); }));
    std::weak_ptr<ChatViewModel> dropped = model->lastSelections()[19].second; // c6
    model->setSelectedConversationId(QStringLiteral("c26"));
    QStringList expected{"c26"};
    for (int i = 25; i >= 7; --i)
        expected.append(QStringLiteral("c%1").arg(i));
    expected << "c4"
             << "c2";
    EXPECT_EQ(cachedIds(), expected);
    // Released once its own history load has ended.
    EXPECT_TRUE(vx::test::waitUntil([&] { return dropped.expired(); }));

    // Selecting a cached conversation reuses its view model; none keeps the selection.
    const auto c10 = model->lastSelections()[16].second;
    model->setSelectedConversationId(QStringLiteral("c10"));
    EXPECT_EQ(model->lastSelections().front().second, c10);
    model->setSelectedConversationId(std::nullopt);
    EXPECT_EQ(model->selectedConversationId(), QStringLiteral("c10"));
    for (auto& send : sends)
        EXPECT_TRUE(vx::test::resultOf(std::move(send)));
}

TEST_F(ConversationsViewModelTest, ASelectionReloadsTheSelectedHistoryOneSecondAfterTheLastSelection)
{
    makeModel(ScriptedResponse::json(200, "[]"));
    model->setSelectedConversationId(QStringLiteral("a"));
    model->setSelectedConversationId(QStringLiteral("b"));
    ASSERT_TRUE(vx::test::waitUntil([&] {
        return !model->lastSelections()[0].second->isLoadingHistory()
               && !model->lastSelections()[1].second->isLoadingHistory();
    }));
    const std::size_t before = vx::test::sharedRequestCount();
    clock.advance(Milliseconds(500));
    model->setSelectedConversationId(QStringLiteral("a"));
    clock.advance(Milliseconds(500));
    model->setSelectedConversationId(QStringLiteral("b"));
    clock.advance(Milliseconds(999));
    EXPECT_EQ(vx::test::sharedRequestsSince(before).size(), 0u);
    clock.advance(Milliseconds(1));
    ASSERT_TRUE(vx::test::sharedAPIServer().waitForRequests(before + 1));
    EXPECT_EQ(historyLoads("b", before), 1);
    EXPECT_EQ(historyLoads("a", before), 0);
    EXPECT_EQ(cachedIds(), (QStringList{"b", "a"}));
}

TEST_F(ConversationsViewModelTest, CreateRenameAndDeleteKeepTheListAndTheCacheInStep)
{
    makeModel(ScriptedResponse::json(
        200, "[" + conversationJson("c1", "2026-01-01T00:00:00.000Z", "2026-01-03T00:00:00.000Z") + ","
                 + conversationJson("c2", "2026-01-01T00:00:00.000Z", "2026-01-02T00:00:00.000Z") + "]"));
    model->setSelectedConversationId(QStringLiteral("c2"));
    router.enqueue("POST /desktop/v1/conversations/create",
                   ScriptedResponse::json(201, conversationJson("c3", "2025-01-01T00:00:00.000Z")));
    vx::test::resultOf(model->createConversation());
    EXPECT_EQ(listIds(), (QStringList{"c3", "c1", "c2"}));
    EXPECT_EQ(cachedIds(), (QStringList{"c3", "c2"}));

    router.enqueue("PUT /desktop/v1/conversations/c1/rename",
                   ScriptedResponse::json(200, R"({"id":"c1","title":"Trip","created_at":"2026-01-01T00:00:00.000Z"})"));
    vx::test::resultOf(model->renameConversation(QStringLiteral("c1"), QStringLiteral("Trip")));
    EXPECT_EQ(listIds(), (QStringList{"c3", "c1", "c2"}));
    EXPECT_EQ(model->list()[1].title, QStringLiteral("Trip"));

    router.enqueue("DELETE /desktop/v1/conversations/c3", ScriptedResponse::text(204, "", ""));
    vx::test::resultOf(model->deleteConversation(QStringLiteral("c3")));
    EXPECT_EQ(listIds(), (QStringList{"c1", "c2"}));
    EXPECT_EQ(model->selectedConversationId(), QStringLiteral("c2"));

    router.enqueue("DELETE /desktop/v1/conversations/c2", ScriptedResponse::json(404, R"("NOT_FOUND")"));
    const auto failure = vx::test::failureOf(model->deleteConversation(QStringLiteral("c2")));
    EXPECT_EQ(describe(failure), QStringLiteral("Conversation not found"));
    EXPECT_EQ(listIds(), (QStringList{"c1", "c2"}));
}

TEST(ConversationSections, TitlesCountBackFromNowInTheUsersCalendar)
{
    const QTimeZone utc = QTimeZone::utc();
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const auto at = [&](const char* text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); };
    struct Row {
        const char* now;
        const char* date;
        const char* expected;
    };
    // 2026-01-14 is a Wednesday.
    const std::vector<Row> rows = {
        {"2026-01-14T12:00:00Z", "2026-01-14T08:00:00Z", "Today"},
        {"2026-01-14T12:00:00Z", "2026-01-13T23:59:00Z", "Yesterday"},
        {"2026-01-14T12:00:00Z", "2026-01-10T12:00:00Z", "This week"},
        {"2026-01-14T12:00:00Z", "2026-01-04T12:00:00Z", "Last week"},
        {"2026-01-14T12:00:00Z", "2025-12-25T12:00:00Z", "2 weeks ago"},
        {"2026-01-14T12:00:00Z", "2025-12-05T12:00:00Z", "Last month"},
        {"2026-01-14T12:00:00Z", "2025-10-14T12:00:00Z", "October"},
        {"2026-01-14T12:00:00Z", "2024-11-14T12:00:00Z", "2024"},
        {"2026-01-14T12:00:00Z", "2027-03-14T12:00:00Z", "March 2027"},
        // Across a month's end: 29 days back in a 28-day month is still a whole month.
        {"2026-03-01T12:00:00Z", "2026-02-26T12:00:00Z", "This week"},
        {"2026-03-01T12:00:00Z", "2026-01-31T12:00:00Z", "Last month"},
        {"2026-03-01T12:00:00Z", "2026-02-08T12:00:00Z", "3 weeks ago"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.date);
        EXPECT_EQ(ConversationsViewModel::sectionTitle(at(row.date), at(row.now), utc, english),
                  QString::fromLatin1(row.expected));
    }
    // The day is the user's: late in the evening in UTC is already tomorrow two hours east.
    const QTimeZone east(2 * 3600);
    EXPECT_EQ(ConversationsViewModel::sectionTitle(at("2026-01-13T23:30:00Z"), at("2026-01-14T12:00:00Z"), east, english),
              QStringLiteral("Today"));
    EXPECT_EQ(ConversationsViewModel::sectionTitle(at("2026-01-13T23:30:00Z"), at("2026-01-14T12:00:00Z"), utc, english),
              QStringLiteral("Yesterday"));
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(ConversationsViewModel::sectionTitle(at("2025-10-14T12:00:00Z"), at("2026-01-14T12:00:00Z"), utc, german),
              QStringLiteral("Oktober"));
}

// Whole units counted the long way: `step` applied once more until it would pass `to`
// (negative when `to` comes first).
template <typename Step>
qint64 steppedUnits(const QDateTime& from, const QDateTime& to, Step step)
{
    qint64 count = 0;
    if (from <= to) {
        while (step(from, count + 1) <= to)
            ++count;
    } else {
        while (step(from, count - 1) >= to)
            --count;
    }
    return count;
}

// The section title with every week, month and year stepped on the calendar.
QString steppedSectionTitle(const QDateTime& date, const QDateTime& now, const QTimeZone& zone, const QLocale& locale)
{
    const QDateTime local = date.toTimeZone(zone);
    const QDateTime localNow = now.toTimeZone(zone);
    if (local.date() == localNow.date())
        return QStringLiteral("Today");
    if (local.date() == localNow.date().addDays(-1))
        return QStringLiteral("Yesterday");
    const qint64 weeks = steppedUnits(local, localNow, [](const QDateTime& from, qint64 n) { return from.addDays(7 * n); });
    if (weeks == 0)
        return QStringLiteral("This week");
    if (weeks == 1)
        return QStringLiteral("Last week");
    const qint64 months =
        steppedUnits(local, localNow, [](const QDateTime& from, qint64 n) { return from.addMonths(int(n)); });
    if (months == 1)
        return QStringLiteral("Last month");
    if (months == 0)
        return QString::number(weeks) + QStringLiteral(" weeks ago");
    const qint64 years =
        steppedUnits(local, localNow, [](const QDateTime& from, qint64 n) { return from.addYears(int(n)); });
    return locale.toString(local, years == 0   ? QStringLiteral("MMMM")
                                  : months < 4 ? QStringLiteral("MMMM yyyy")
                                               : QStringLiteral("yyyy"));
}

// The titles of one moment come from its day, time, month and year worked out once; they
// must be the calendar's, stepped unit by unit, for dates over three years back and one
// ahead, at the edges of every week and month, in zones with and without daylight saving
// time, on month ends, a leap day and the days the clocks change.
TEST(ConversationSections, TitlesOfOneMomentAreTheCalendarsCountedStepByStep)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const std::vector<QTimeZone> zones = {QTimeZone::utc(), QTimeZone(5 * 3600 + 1800), QTimeZone("Europe/Berlin"),
                                          QTimeZone("America/New_York"), QTimeZone("Australia/Lord_Howe")};
    // Local wall times; 2025-03-30 and 2025-10-26 are the days Berlin's clocks change.
    const std::vector<std::pair<QDate, QTime>> nows = {
        {QDate(2026, 1, 14), QTime(12, 0)},  {QDate(2026, 3, 1), QTime(12, 0)},   {QDate(2024, 2, 29), QTime(9, 15)},
        {QDate(2025, 1, 31), QTime(18, 30)}, {QDate(2025, 12, 31), QTime(23, 0)}, {QDate(2025, 3, 30), QTime(12, 0)},
        {QDate(2025, 10, 26), QTime(12, 0)}, {QDate(2026, 5, 31), QTime(0, 30)},
    };
    int compared = 0;
    for (const QTimeZone& zone : zones) {
        ASSERT_TRUE(zone.isValid());
        for (const auto& [day, time] : nows) {
            const QDateTime now(day, time, zone);
            std::vector<QDateTime> dates;
            // Newest first, as the list walks them, every 29 h 17 min so the time of day drifts.
            for (QDateTime date = now.addDays(400); date > now.addYears(-3); date = date.addSecs(-(29 * 3600 + 17 * 60)))
                dates.push_back(date);
            // Around each whole week and month back from now and ahead of it, and on the last
            // days of those months.
            for (int k = -3; k <= 16; ++k)
                for (const QDateTime& edge : {now.addDays(-7 * k), now.addMonths(-k), now.addYears(-k / 4)})
                    for (const qint64 ms : {-5'400'000LL, -1LL, 0LL, 1LL, 5'400'000LL})
                        dates.push_back(edge.addMSecs(ms));
            for (int k = 0; k <= 15; ++k) {
                const QDate month = day.addMonths(-k);
                for (int last = month.daysInMonth() - 3; last <= month.daysInMonth(); ++last)
                    for (const QTime& at : {QTime(0, 0), time.addSecs(-1), time, time.addSecs(1), QTime(23, 59, 59, 999)})
                        dates.push_back(QDateTime(QDate(month.year(), month.month(), last), at, zone));
            }
            const ConversationSectionTitles titles(now, zone, english);
            for (const QDateTime& date : dates) {
                ASSERT_EQ(titles.title(date), steppedSectionTitle(date, now, zone, english))
                    << zone.id().toStdString() << " now " << now.toString(Qt::ISODateWithMs).toStdString() << " date "
                    << date.toTimeZone(zone).toString(Qt::ISODateWithMs).toStdString();
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 40000);
}

} // namespace

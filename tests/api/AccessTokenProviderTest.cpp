// The shared client's token provider installed for a scope, as the application installs the
// sign-in state's: nothing asks it once its scope has ended, even a request begun inside it.

#include "api/client/Api.h"
#include "api/conversations/Conversations.h"
#include "tests/api/SharedAPIServer.h"
#include "tests/support/TaskResults.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>

using namespace vx;
using vx::test::ScriptedResponse;
namespace Conversations = vx::API::Conversations;

namespace {

// A provider that reads a scoped object, as the application's reads its sign-in state.
API::AccessTokenProvider readerOf(const QString* token)
{
    return [token]() -> QCoro::Task<QString> { co_return *token; };
}

// Waits until the API's background work queued so far has run up to its first wait.
void drainBackground()
{
    std::promise<void> reached;
    API::backgroundExecutor().post([&reached] { reached.set_value(); });
    reached.get_future().wait();
}

QString listOutcome(QCoro::Task<std::vector<Components::Schemas::Conversation>> task)
{
    const auto failure = vx::test::failureOf(std::move(task));
    return failure ? describe(failure) : QStringLiteral("listed");
}

const QString noProvider = QStringLiteral(
    "Error: Client encountered an error invoking the operation \"v1.list_conversations\", caused by \"Middleware of "
    "type 'AuthenticationMiddleware' threw an error.\", underlying error: No source of access tokens is installed..");

TEST(AccessTokenProvider, IsNeverAskedAfterItsScope)
{
    auto& server = vx::test::sharedAPIServer();
    // Outside the application's scope there is no provider, as in main after it.
    const auto none = API::installAccessTokenProvider(nullptr);
    const std::size_t before = vx::test::sharedRequestCount();
    std::optional<QCoro::Task<std::vector<Components::Schemas::Conversation>>> begunInside;
    {
        const auto signInState = std::make_unique<QString>(QStringLiteral("scoped-token"));
        const auto installed = API::installAccessTokenProvider(readerOf(signInState.get()));
        server.enqueue(ScriptedResponse::json(200, "[]"));
        EXPECT_EQ(listOutcome(Conversations::list()), QStringLiteral("listed"));
        // Begun here; it asks for its token on the main thread, after the scope has ended.
        begunInside.emplace(Conversations::list());
        drainBackground();
    }
    EXPECT_EQ(listOutcome(std::move(*begunInside)), noProvider);
    EXPECT_EQ(listOutcome(Conversations::list()), noProvider);

    const auto requests = vx::test::sharedRequestsSince(before);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Authorization"), QByteArray("Bearer scoped-token"));
}

TEST(AccessTokenProvider, TheReplacedProviderIsBackWhenTheScopeEnds)
{
    auto& server = vx::test::sharedAPIServer();
    const std::size_t before = vx::test::sharedRequestCount();
    {
        const QString token = QStringLiteral("inner-token");
        const auto installed = API::installAccessTokenProvider(readerOf(&token));
        server.enqueue(ScriptedResponse::json(200, "[]"));
        EXPECT_EQ(listOutcome(Conversations::list()), QStringLiteral("listed"));
    }
    server.enqueue(ScriptedResponse::json(200, "[]"));
    EXPECT_EQ(listOutcome(Conversations::list()), QStringLiteral("listed"));

    const auto requests = vx::test::sharedRequestsSince(before);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Authorization"), QByteArray("Bearer inner-token"));
    EXPECT_EQ(requests[1].header("Authorization"), QByteArray("Bearer test-token"));
}

} // namespace

// The event stream read as it arrives over the network transport.
#include "api/runtime/ServerSentEvents.h"
#include "platform/http/linux/NetworkTransport.h"
#include "platform/http/TransportError.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/VirtualScheduler.h"

#include "tests/support/TaskResults.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QTcpServer>

using namespace vx;
using namespace vx::http;
using vx::test::ScriptedHttpServer;
using vx::test::ScriptedResponse;

namespace {

QUrl baseOf(const ScriptedHttpServer& server)
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
}

} // namespace

TEST(NetworkTransport, ASendReturnsWithTheHeadBeforeTheEventsAreRead)
{
    ScriptedHttpServer server;
    server.enqueue(ScriptedResponse::eventStream({{0, "data: 1\n\n"}, {300, "data: 2\n\n"}}));
    NetworkTransport transport;
    const ResponseWithBody received =
        vx::test::resultOf(transport.send(Request{"POST", "/send", {}}, std::nullopt, baseOf(server), QStringLiteral("op")));
    ServerSentEventStream events(*received.body);
    std::vector<QByteArray> data;
    vx::test::resultOf([&]() -> QCoro::Task<void> {
        while (auto event = co_await events.next())
            data.push_back(event->data);
    }());
    EXPECT_EQ(data, (std::vector<QByteArray>{"1", "2"}));
    EXPECT_FALSE(events.endedWithIncompleteEvent());
}

TEST(NetworkTransport, NoticesAStreamCutShort)
{
    ScriptedHttpServer server;
    auto response = ScriptedResponse::eventStream({{0, "data: 1\n\n"}, {50, "data: {\"type\":"}});
    response.closeMidStream = true;
    server.enqueue(response);
    NetworkTransport transport;
    const ResponseWithBody received =
        vx::test::resultOf(transport.send(Request{"GET", "/send", {}}, std::nullopt, baseOf(server), QStringLiteral("op")));
    ServerSentEventStream events(*received.body);
    int seen = 0;
    bool failed = false;
    vx::test::resultOf([&]() -> QCoro::Task<void> {
        try {
            while (co_await events.next())
                ++seen;
        } catch (const TransportError&) {
            failed = true;
        }
    }());
    EXPECT_EQ(seen, 1);
    // Qt may or may not call the reset an error; either way the cut is visible.
    EXPECT_TRUE(failed || events.endedWithIncompleteEvent());
}

TEST(NetworkTransport, TimesOutWhenTheBodyFallsSilentInVirtualTime)
{
    ScriptedHttpServer server;
    server.enqueue(ScriptedResponse::eventStream({{0, "data: 1\n\n"}, {30000, "data: 2\n\n"}}));
    vx::test::VirtualScheduler clock;
    NetworkTransport transport(NetworkTransport::Options{std::chrono::seconds(60), &clock, &Executor::main()});
    const ResponseWithBody received =
        vx::test::resultOf(transport.send(Request{"POST", "/send", {}}, std::nullopt, baseOf(server), QStringLiteral("op")));
    ServerSentEventStream events(*received.body);
    ASSERT_TRUE(vx::test::resultOf(events.next()).has_value());

    // Silence counts from the last data, not from the start.
    clock.advance(std::chrono::seconds(45));
    QString failure;
    bool done = false;
    // The closure must outlive the suspended coroutine.
    auto readingWork = [&]() -> QCoro::Task<void> {
        try {
            co_await events.next();
        } catch (const TransportError& error) {
            failure = error.localizedDescription();
        }
        done = true;
    };
    auto reading = readingWork();
    QCoreApplication::processEvents();
    clock.advance(std::chrono::seconds(14));
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    clock.advance(std::chrono::seconds(1));
    vx::test::resultOf(std::move(reading));
    EXPECT_EQ(failure, QStringLiteral("The request timed out."));
}

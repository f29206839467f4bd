#include "platform/webauth/FakeWebAuthenticator.h"
#include "platform/webauth/WebAuthSessionError.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

using namespace vx;

TEST(FakeWebAuthenticator, TheTestPlaysTheBrowser)
{
    FakeWebAuthenticator fake;
    int calls = 0;
    std::optional<QUrl> received;
    auto session = fake.makeSession(QUrl(QStringLiteral("https://id.example/authorize")),
                                    QUrl(QStringLiteral("vextaro://cb")), [&](std::optional<QUrl> url, std::exception_ptr) {
                                        ++calls;
                                        received = url;
                                    });
    EXPECT_FALSE(fake.isWaiting());
    EXPECT_FALSE(fake.redirect(QUrl(QStringLiteral("vextaro://cb?code=1"))));
    session->start();
    EXPECT_TRUE(fake.isWaiting());
    EXPECT_EQ(fake.latest()->pageURL, QUrl(QStringLiteral("https://id.example/authorize")));
    EXPECT_TRUE(fake.redirect(QUrl(QStringLiteral("vextaro://cb?code=1"))));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(received, QUrl(QStringLiteral("vextaro://cb?code=1")));
    EXPECT_FALSE(fake.endWithNothing());

    fake.refuseToOpen(true);
    std::exception_ptr error;
    auto refused = fake.makeSession(QUrl(), QUrl(), [&](std::optional<QUrl>, std::exception_ptr e) { error = e; });
    refused->start();
    EXPECT_FALSE(error);
    QTest::qWait(0);
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), WebAuthSessionError);

    // With someone to tell, the session keeps waiting for the page opened by hand.
    std::vector<QUrl> told;
    QPointer<QObject> waiting;
    fake.setPageNotOpenedHandler([&](const QUrl& page, QObject* whileWaiting) {
        told.push_back(page);
        waiting = whileWaiting;
    });
    error = nullptr;
    received.reset();
    auto waitingSession = fake.makeSession(QUrl(QStringLiteral("https://id.example/authorize?state=s")), QUrl(),
                                           [&](std::optional<QUrl> url, std::exception_ptr e) {
                                               received = url;
                                               error = e;
                                           });
    waitingSession->start();
    QTest::qWait(0);
    EXPECT_EQ(told, std::vector<QUrl>{QUrl(QStringLiteral("https://id.example/authorize?state=s"))});
    EXPECT_TRUE(waiting);
    EXPECT_TRUE(fake.isWaiting());
    EXPECT_TRUE(fake.redirect(QUrl(QStringLiteral("vextaro://cb?code=2"))));
    EXPECT_FALSE(error);
    EXPECT_EQ(received, QUrl(QStringLiteral("vextaro://cb?code=2")));
    EXPECT_FALSE(waiting);
}

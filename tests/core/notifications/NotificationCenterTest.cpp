#include "core/notifications/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

using namespace vx;

TEST(NotificationCenter, DeliversByNameInRegistrationOrderBeforePostReturns)
{
    NotificationCenter center;
    std::vector<QString> seen;
    auto first = center.observe(QStringLiteral("documents.fileProcessed"), [&](const Notification& n) {
        seen.push_back(QStringLiteral("first:") + n.userInfo.value(QStringLiteral("success")).toString());
    });
    auto second = center.observe(QStringLiteral("documents.fileProcessed"),
                                 [&](const Notification&) { seen.push_back(QStringLiteral("second")); });
    auto other = center.observe(QStringLiteral("documents.pauseStateChanged"),
                                [&](const Notification&) { seen.push_back(QStringLiteral("other")); });

    center.post(QStringLiteral("documents.fileProcessed"), {{QStringLiteral("success"), true}});
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("first:true"), QStringLiteral("second")}));
}

TEST(NotificationCenter, DeliversOnThePostingThread)
{
    NotificationCenter center;
    QThread* deliveredOn = nullptr;
    auto subscription =
        center.observe(QStringLiteral("n"), [&](const Notification&) { deliveredOn = QThread::currentThread(); });
    QThread* poster = nullptr;
    std::thread thread([&] {
        poster = QThread::currentThread();
        center.post(QStringLiteral("n"));
    });
    thread.join();
    EXPECT_EQ(deliveredOn, poster);
}

TEST(NotificationCenter, CancelledOrDestroyedSubscriptionsHearNothing)
{
    NotificationCenter center;
    int heard = 0;
    {
        auto scoped = center.observe(QStringLiteral("n"), [&](const Notification&) { ++heard; });
        center.post(QStringLiteral("n"));
    }
    auto cancelled = center.observe(QStringLiteral("n"), [&](const Notification&) { ++heard; });
    cancelled.cancel();
    EXPECT_FALSE(cancelled.isActive());
    center.post(QStringLiteral("n"));
    EXPECT_EQ(heard, 1);
}

TEST(NotificationCenter, AnObserverMayCancelItselfOrALaterOneDuringDelivery)
{
    NotificationCenter center;
    std::vector<QString> seen;
    Subscription second;
    Subscription first = center.observe(QStringLiteral("n"), [&](const Notification&) {
        seen.push_back(QStringLiteral("first"));
        first.cancel();
        second.cancel();
    });
    second = center.observe(QStringLiteral("n"), [&](const Notification&) { seen.push_back(QStringLiteral("second")); });
    center.post(QStringLiteral("n"));
    center.post(QStringLiteral("n"));
    EXPECT_EQ(seen, std::vector<QString>{QStringLiteral("first")});
}

TEST(NotificationCenter, CancelWaitsForADeliveryRunningOnAnotherThread)
{
    NotificationCenter center;
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    auto subscription = center.observe(QStringLiteral("slow"), [&](const Notification&) {
        entered = true;
        while (!release)
            std::this_thread::yield();
        finished = true;
    });
    std::thread poster([&] { center.post(QStringLiteral("slow")); });
    while (!entered)
        std::this_thread::yield();
    std::thread releaser([&] {
        QThread::msleep(20);
        release = true;
    });
    subscription.cancel();
    EXPECT_TRUE(finished.load());
    poster.join();
    releaser.join();
}

TEST(NotificationCenter, ObserversMayPostNestedNotifications)
{
    NotificationCenter center;
    std::vector<QString> seen;
    auto outer = center.observe(QStringLiteral("outer"), [&](const Notification&) {
        seen.push_back(QStringLiteral("outer"));
        center.post(QStringLiteral("inner"));
    });
    auto inner =
        center.observe(QStringLiteral("inner"), [&](const Notification&) { seen.push_back(QStringLiteral("inner")); });
    center.post(QStringLiteral("outer"));
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("outer"), QStringLiteral("inner")}));
}

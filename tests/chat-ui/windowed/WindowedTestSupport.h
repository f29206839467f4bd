#pragma once

// What the windowed chat's tests share: the conversations list against the loopback server
// behind the shared API client, conversations written as JSON, and a catcher of error alerts.

#include "api/client/Api.h"
#include "chat/conversations/ConversationsViewModel.h"
#include "tests/api/SharedAPIServer.h"
#include "tests/chat/ChatRouter.h"
#include "tests/support/VirtualScheduler.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace vx::test {

inline const QByteArray windowedListRoute = "GET /desktop/v1/conversations";

inline QByteArray conversationEntry(const char* id, const char* title = nullptr, const char* lastActivity = nullptr,
                                    const char* createdAt = "2026-01-01T00:00:00.000Z")
{
    QByteArray json = QByteArray(R"({"id":")") + id + R"(","created_at":")" + createdAt + "\"";
    if (title)
        json += QByteArray(R"(,"title":")") + title + "\"";
    if (lastActivity)
        json += QByteArray(R"(,"last_activity":")") + lastActivity + "\"";
    return json + "}";
}

inline QByteArray conversationArray(const std::vector<QByteArray>& entries)
{
    QByteArray json = "[";
    for (const QByteArray& entry : entries)
        json += (json.size() > 1 ? "," : "") + entry;
    return json + "]";
}

// Every history load answers an empty conversation; the first list is scripted.
class WindowedFixture : public ::testing::Test {
protected:
    // 2026-01-14T12:00:00Z, a Wednesday.
    VirtualScheduler clock{TimePoint(std::chrono::milliseconds(1'768'392'000'000))};
    ChatRouter router;
    ChatEnvironment environment{.api = API::sharedClient()};
    std::shared_ptr<ConversationsViewModel> model;

    void SetUp() override
    {
        router.otherwise(ScriptedResponse::json(200, "[]"));
        environment.input.clock = &clock;
        environment.input.onScreenWindows = [](bool) { return OnScreenWindows::DisplayMap(); };
    }

    void makeModel(ScriptedResponse firstList, bool wait = true)
    {
        router.enqueue(windowedListRoute, std::move(firstList));
        model = ConversationsViewModel::make(environment, clock);
        if (wait) {
            ASSERT_TRUE(waitUntil([&] { return !model->listLoading(); }));
        }
    }

    static int requestsTo(const QByteArray& methodAndPath, std::size_t since)
    {
        int count = 0;
        for (const auto& request : sharedRequestsSince(since))
            if (request.method + " " + request.path() == methodAndPath)
                ++count;
        return count;
    }
};

// Answers every error alert as it opens (they run an event loop of their own) and keeps what
// each one said.
class AlertCatcher {
public:
    struct Alert {
        QString text;
        QString informativeText;
    };

    AlertCatcher()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box && box->isVisible()) {
                    alerts.push_back({box->text(), box->informativeText()});
                    box->done(0);
                }
            }
        });
        timer_.start();
    }

    std::vector<Alert> alerts;

private:
    QTimer timer_;
};

} // namespace vx::test

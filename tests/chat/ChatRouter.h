#pragma once

// Answers the loopback server's requests by method and path: queued answers first, then a
// standing answer, so that a conversation's background history load cannot take the answer
// scripted for its send.

#include "tests/api/SharedAPIServer.h"

#include <QByteArray>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace vx::test {

class ChatRouter {
public:
    ChatRouter() : state_(std::make_shared<State>())
    {
        sharedAPIServer().setHandler([state = state_](const RecordedRequest& request) {
            std::lock_guard lock(state->mutex);
            const QByteArray key = request.method + " " + request.path();
            auto queued = state->queued.find(key);
            if (queued != state->queued.end() && !queued->second.empty()) {
                ScriptedResponse response = queued->second.front();
                queued->second.pop_front();
                return response;
            }
            auto standing = state->standing.find(key);
            if (standing != state->standing.end())
                return standing->second;
            if (state->fallback)
                return *state->fallback;
            return ScriptedResponse::json(404, R"("NOT_FOUND")");
        });
    }
    ~ChatRouter() { sharedAPIServer().setHandler({}); }

    void enqueue(const QByteArray& methodAndPath, ScriptedResponse response)
    {
        std::lock_guard lock(state_->mutex);
        state_->queued[methodAndPath].push_back(std::move(response));
    }
    void always(const QByteArray& methodAndPath, ScriptedResponse response)
    {
        std::lock_guard lock(state_->mutex);
        state_->standing[methodAndPath] = std::move(response);
    }

    // The answer to every request that nothing else answers.
    void otherwise(ScriptedResponse response)
    {
        std::lock_guard lock(state_->mutex);
        state_->fallback = std::move(response);
    }

private:
    struct State {
        std::optional<ScriptedResponse> fallback;
        std::mutex mutex;
        std::map<QByteArray, std::deque<ScriptedResponse>> queued;
        std::map<QByteArray, ScriptedResponse> standing;
    };
    std::shared_ptr<State> state_;
};

} // namespace vx::test

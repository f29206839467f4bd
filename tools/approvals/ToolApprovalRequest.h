#pragma once

// One pending approval and the generic request / approve / deny logic the four managers
// share. Everything here runs on the GUI thread.

#include "core/runtime/Async.h"
#include "core/runtime/Executor.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>

#include <coroutine>
#include <memory>
#include <optional>

namespace vx {

// Resumed once with the user's answer; later answers are ignored. The waiting coroutine is
// resumed through the GUI thread's event loop, never inside the call that answers.
class ApprovalContinuation {
public:
    void resume(bool approved)
    {
        if (answer_)
            return;
        answer_ = approved;
        if (waiter_) {
            const std::coroutine_handle<> handle = std::exchange(waiter_, nullptr);
            Executor::main().post([handle] { handle.resume(); });
        }
    }
    bool isAnswered() const { return answer_.has_value(); }

    struct Awaiter {
        std::shared_ptr<ApprovalContinuation> state;
        bool await_ready() const noexcept { return state->answer_.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter_ = handle; }
        bool await_resume() const noexcept { return *state->answer_; }
    };

private:
    std::optional<bool> answer_;
    std::coroutine_handle<> waiter_;
};

template <typename Parameters>
struct ToolApprovalRequest {
    QString toolCallId;
    Parameters parameters;
    std::shared_ptr<ApprovalContinuation> continuation;
};

// The operations written once for every manager. `Manager` provides
// `bool isPreApproved(const Parameters&)`, `void applyApprovalMode(const Mode&)` and
// `void pendingRequestsDidChange()` (which emits its change signal).
template <typename Manager, typename Parameters, typename Mode>
class ToolApprovalRequestManaging {
public:
    using Request = ToolApprovalRequest<Parameters>;

    // True when the tool may go ahead, false when the user refused. Asks only when no
    // standing approval covers the request; waits as long as the user takes. Callable from
    // any executor; the decision is made on the GUI thread.
    QCoro::Task<bool> requestApproval(Parameters parameters, QString toolCallId)
    {
        auto ask = [this, parameters = std::move(parameters), toolCallId]() { return askOnMain(parameters, toolCallId); };
        co_return co_await runOn(Executor::main(), std::move(ask));
    }

    // Applies the mode first, so that requests made once the tool resumes already see it.
    void approve(const QString& toolCallId, const Mode& mode)
    {
        auto found = pendingRequests_.find(toolCallId);
        if (found == pendingRequests_.end())
            return;
        self().applyApprovalMode(mode);
        const std::shared_ptr<ApprovalContinuation> continuation = found->continuation;
        pendingRequests_.erase(found);
        continuation->resume(true);
        self().pendingRequestsDidChange();
    }

    void deny(const QString& toolCallId)
    {
        auto found = pendingRequests_.find(toolCallId);
        if (found == pendingRequests_.end())
            return;
        const std::shared_ptr<ApprovalContinuation> continuation = found->continuation;
        pendingRequests_.erase(found);
        continuation->resume(false);
        self().pendingRequestsDidChange();
    }

    const QMap<QString, Request>& pendingRequests() const { return pendingRequests_; }
    std::optional<Request> pendingRequest(const QString& toolCallId) const
    {
        auto found = pendingRequests_.find(toolCallId);
        return found == pendingRequests_.end() ? std::nullopt : std::optional<Request>(*found);
    }
    QStringList pendingToolCallIds() const { return pendingRequests_.keys(); }

private:
    Manager& self() { return static_cast<Manager&>(*this); }

    QCoro::Task<bool> askOnMain(Parameters parameters, QString toolCallId)
    {
        if (self().isPreApproved(parameters))
            co_return true;
        auto continuation = std::make_shared<ApprovalContinuation>();
        // One request per call id: an earlier waiter under the same id is answered "no"
        // rather than left waiting for ever.
        if (auto earlier = pendingRequests_.find(toolCallId); earlier != pendingRequests_.end())
            earlier->continuation->resume(false);
        pendingRequests_.insert(toolCallId, Request{toolCallId, std::move(parameters), continuation});
        self().pendingRequestsDidChange();
        ApprovalContinuation::Awaiter awaiter{continuation};
        co_return co_await awaiter;
    }

    QMap<QString, Request> pendingRequests_;
};

} // namespace vx

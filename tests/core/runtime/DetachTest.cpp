#include "core/runtime/Async.h"
#include "core/runtime/Error.h"
#include "core/runtime/Log.h"

#include <gtest/gtest.h>

#include <QCoroTask>

#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

using namespace vx;

namespace {

// Holds a coroutine until the test opens it. QCoro copies what it awaits, so the awaiter only
// points at the gate.
class Gate {
public:
    struct Wait {
        Gate* gate;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { gate->waiting_ = handle; }
        void await_resume() const noexcept {}
    };
    Wait wait() { return Wait{this}; }
    void open() { std::exchange(waiting_, {}).resume(); }

private:
    std::coroutine_handle<> waiting_;
};

// An owner whose member coroutine goes on using `this` after its wait, as an upload does.
class Upload {
public:
    Upload(Gate& gate, bool fails) : gate_(gate), fails_(fails) {}

    QCoro::Task<bool> run()
    {
        status = QStringLiteral("uploading");
        auto wait = gate_.wait();
        co_await wait;
        if (fails_)
            throw Error(QStringLiteral("The upload failed."));
        status = QStringLiteral("uploaded");
        co_return true;
    }

    QString status = QStringLiteral("pending");

private:
    Gate& gate_;
    bool fails_;
};

} // namespace

TEST(DetachWithOwner, TheOwnerLivesUntilItsTaskEnds)
{
    for (const bool throughCallable : {false, true}) {
        SCOPED_TRACE(throughCallable ? "a callable" : "a member coroutine");
        Gate gate;
        auto upload = std::make_shared<Upload>(gate, false);
        std::weak_ptr<Upload> weak = upload;
        if (throughCallable)
            detach(
                upload, [](Upload& running) { return running.run(); }, "Upload");
        else
            detach(upload, &Upload::run, "Upload");
        EXPECT_EQ(upload->status, QStringLiteral("uploading"));

        // Whoever made it lets go while it waits.
        upload.reset();
        ASSERT_FALSE(weak.expired());
        EXPECT_EQ(weak.lock()->status, QStringLiteral("uploading"));

        gate.open();
        EXPECT_TRUE(weak.expired());
    }
}

TEST(DetachWithOwner, AFailureIsLoggedAndTheOwnerLetGo)
{
    std::vector<QString> lines;
    log::setSink([&](const QString& line) { lines.push_back(line); });
    Gate gate;
    auto upload = std::make_shared<Upload>(gate, true);
    std::weak_ptr<Upload> weak = upload;
    detach(std::move(upload), &Upload::run, "Upload");
    gate.open();
    log::setSink({});
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(lines, std::vector<QString>{QStringLiteral("[ERROR] Upload: task failed: The upload failed.")});
}

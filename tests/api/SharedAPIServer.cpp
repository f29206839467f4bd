#include "tests/api/SharedAPIServer.h"

#include "api/client/Api.h"
#include "core/ids/ObjectId.h"
#include "core/runtime/Log.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryFile>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace vx::test {
namespace {

std::unique_ptr<ScriptedHttpServer> server;
std::atomic<bool> signedIn = true;

class SharedServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Made on the main thread, so that the API's background thread keeps no random state.
        installationId();
        server = std::make_unique<ScriptedHttpServer>();
        info_ = std::make_unique<QTemporaryFile>();
        ASSERT_TRUE(info_->open());
        info_->write(
            QStringLiteral(R"({"API_ORIGIN":"%1"})").arg(server->url().toString(QUrl::StripTrailingSlash)).toUtf8());
        info_->flush();
        qputenv("VEXTARO_INFO_FILE", info_->fileName().toLocal8Bit());
        tokenProvider_.emplace(API::installAccessTokenProvider([]() -> QCoro::Task<QString> {
            if (!signedIn)
                throw Error(QStringLiteral("No credentials stored."));
            co_return QStringLiteral("test-token");
        }));
    }
    void TearDown() override
    {
        tokenProvider_.reset();
        server.reset();
    }

private:
    std::unique_ptr<QTemporaryFile> info_;
    std::optional<API::AccessTokenProviderInstall> tokenProvider_;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new SharedServerEnvironment);

} // namespace

ScriptedHttpServer& sharedAPIServer()
{
    return *server;
}

std::size_t sharedRequestCount()
{
    return server->requests().size();
}

std::vector<RecordedRequest> sharedRequestsSince(std::size_t count)
{
    auto all = server->requests();
    return std::vector<RecordedRequest>(all.begin() + std::ptrdiff_t(std::min(count, all.size())), all.end());
}

void setSignedIn(bool value)
{
    signedIn = value;
}

struct PrintedLines::State {
    mutable std::mutex mutex;
    QStringList lines;
    bool offMain = true;
};

PrintedLines::PrintedLines() : state_(std::make_shared<State>())
{
    log::setSink([state = state_](const QString& line) {
        std::lock_guard lock(state->mutex);
        state->lines.append(line);
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            state->offMain = false;
    });
}

PrintedLines::~PrintedLines()
{
    log::setSink({});
}

QStringList PrintedLines::lines() const
{
    std::lock_guard lock(state_->mutex);
    return state_->lines;
}

bool PrintedLines::allOffMainThread() const
{
    std::lock_guard lock(state_->mutex);
    return state_->offMain;
}

} // namespace vx::test

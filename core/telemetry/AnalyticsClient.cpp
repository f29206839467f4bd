#include "core/telemetry/AnalyticsClient.h"

#include <mutex>

namespace vx {
namespace {

class SilentAnalyticsClient final : public AnalyticsClient {
public:
    void identify(const QString&, const Json&) override {}
    void registerSuperProperties(const Json&) override {}
    void unregisterSuperProperty(const QString&) override {}
    void reset() override {}
};

std::mutex installMutex;

std::shared_ptr<AnalyticsClient>& slot()
{
    static std::shared_ptr<AnalyticsClient> client = std::make_shared<SilentAnalyticsClient>();
    return client;
}

} // namespace

std::shared_ptr<AnalyticsClient> AnalyticsClient::shared()
{
    std::lock_guard lock(installMutex);
    return slot();
}

void AnalyticsClient::installShared(std::shared_ptr<AnalyticsClient> client)
{
    std::lock_guard lock(installMutex);
    slot() = client ? std::move(client) : std::make_shared<SilentAnalyticsClient>();
}

} // namespace vx

#include "core/telemetry/TelemetryClients.h"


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

std::mutex analyticsMutex;

std::shared_ptr<AnalyticsClient>& analyticsSlot()
{
    static std::shared_ptr<AnalyticsClient> client = std::make_shared<SilentAnalyticsClient>();
    return client;
}

} // namespace

std::shared_ptr<AnalyticsClient> AnalyticsClient::shared()
{
    std::lock_guard lock(analyticsMutex);
    return analyticsSlot();
}

void AnalyticsClient::installShared(std::shared_ptr<AnalyticsClient> client)
{
    std::lock_guard lock(analyticsMutex);
    analyticsSlot() = client ? std::move(client) : std::make_shared<SilentAnalyticsClient>();
}

namespace {

class SilentCrashReportingClient final : public CrashReportingClient {
public:
    void setUser(const std::optional<User>&) override {}
};

std::mutex crashReportingMutex;

std::shared_ptr<CrashReportingClient>& crashReportingSlot()
{
    static std::shared_ptr<CrashReportingClient> client = std::make_shared<SilentCrashReportingClient>();
    return client;
}

} // namespace

std::shared_ptr<CrashReportingClient> CrashReportingClient::shared()
{
    std::lock_guard lock(crashReportingMutex);
    return crashReportingSlot();
}

void CrashReportingClient::installShared(std::shared_ptr<CrashReportingClient> client)
{
    std::lock_guard lock(crashReportingMutex);
    crashReportingSlot() = client ? std::move(client) : std::make_shared<SilentCrashReportingClient>();
}

} // namespace vx

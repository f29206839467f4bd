#include "core/telemetry/TelemetryClients.h"


#include <mutex>
#include <utility>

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

ScopedInstall AnalyticsClient::installShared(std::shared_ptr<AnalyticsClient> client)
{
    std::lock_guard lock(analyticsMutex);
    std::shared_ptr<AnalyticsClient> previous =
        std::exchange(analyticsSlot(), client ? std::move(client) : std::make_shared<SilentAnalyticsClient>());
    return ScopedInstall([previous = std::move(previous)] {
        std::lock_guard lock(analyticsMutex);
        analyticsSlot() = previous;
    });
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

ScopedInstall CrashReportingClient::installShared(std::shared_ptr<CrashReportingClient> client)
{
    std::lock_guard lock(crashReportingMutex);
    std::shared_ptr<CrashReportingClient> previous =
        std::exchange(crashReportingSlot(), client ? std::move(client) : std::make_shared<SilentCrashReportingClient>());
    return ScopedInstall([previous = std::move(previous)] {
        std::lock_guard lock(crashReportingMutex);
        crashReportingSlot() = previous;
    });
}

} // namespace vx

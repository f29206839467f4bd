#include "core/telemetry/CrashReportingClient.h"

#include <mutex>

namespace vx {
namespace {

class SilentCrashReportingClient final : public CrashReportingClient {
public:
    void setUser(const std::optional<User>&) override {}
};

std::mutex installMutex;

std::shared_ptr<CrashReportingClient>& slot()
{
    static std::shared_ptr<CrashReportingClient> client = std::make_shared<SilentCrashReportingClient>();
    return client;
}

} // namespace

std::shared_ptr<CrashReportingClient> CrashReportingClient::shared()
{
    std::lock_guard lock(installMutex);
    return slot();
}

void CrashReportingClient::installShared(std::shared_ptr<CrashReportingClient> client)
{
    std::lock_guard lock(installMutex);
    slot() = client ? std::move(client) : std::make_shared<SilentCrashReportingClient>();
}

} // namespace vx

#include "tools/approvals/ApplicationNames.h"

#include <mutex>

namespace vx {
namespace {

std::mutex& applicationNamesMutex()
{
    static std::mutex mutex;
    return mutex;
}

ApplicationNameLookup& installedApplicationNameLookup()
{
    static ApplicationNameLookup lookup;
    return lookup;
}

} // namespace

void installApplicationNameLookup(ApplicationNameLookup lookup)
{
    std::lock_guard lock(applicationNamesMutex());
    installedApplicationNameLookup() = std::move(lookup);
}

namespace {

QString applicationNameOrId(const QString& bundleId, const ApplicationNameLookup& lookup)
{
    if (lookup) {
        if (std::optional<QString> name = lookup(bundleId); name && !name->isEmpty())
            return *name;
    }
    return bundleId;
}

} // namespace

QString applicationDisplayName(const QString& bundleId)
{
    ApplicationNameLookup lookup;
    {
        std::lock_guard lock(applicationNamesMutex());
        lookup = installedApplicationNameLookup();
    }
    return applicationNameOrId(bundleId, lookup);
}

QString applicationDisplayName(const QString& bundleId, const ApplicationNameLookup& lookup)
{
    return lookup ? applicationNameOrId(bundleId, lookup) : applicationDisplayName(bundleId);
}

} // namespace vx

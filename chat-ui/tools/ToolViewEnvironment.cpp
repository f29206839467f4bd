#include "chat-ui/tools/ToolViewEnvironment.h"

#include "shell/apps/AppsDiscoveryService.h"
#include "tools/approvals/ApprovalManagers.h"

namespace vx::chatui {
namespace {

std::optional<DesktopEntry> toolEntryWithId(const DesktopEntrySet& entries, const QString& id)
{
    std::optional<DesktopEntry> found;
    for (const DesktopEntry& entry : entries) {
        if (entry.id == id && (!found || entry.path < found->path))
            found = entry;
    }
    return found;
}

} // namespace

ToolViewEnvironment::ToolViewEnvironment(ApplyElementPatchRequestManager& applyElementPatch,
                                         CaptureScreenRequestManager& captureScreen,
                                         FileDiscoveryRequestManager& fileDiscovery, ReadFileRequestManager& readFile,
                                         AppsDiscoveryService* apps)
    : applyElementPatch_(&applyElementPatch)
    , captureScreen_(&captureScreen)
    , fileDiscovery_(&fileDiscovery)
    , readFile_(&readFile)
    , apps_(apps)
{
}

ToolViewEnvironment ToolViewEnvironment::sharedInstances()
{
    return ToolViewEnvironment(ApplyElementPatchRequestManager::shared(), CaptureScreenRequestManager::shared(),
                               FileDiscoveryRequestManager::shared(), ReadFileRequestManager::shared(),
                               &AppsDiscoveryService::shared());
}

AppsDiscoveryService* ToolViewEnvironment::apps() const
{
    return apps_;
}

std::optional<QString> ToolViewEnvironment::applicationName(const QString& bundleId) const
{
    if (!apps_)
        return std::nullopt;
    return discoveredApplicationName(*apps_, bundleId);
}

ApplicationNameLookup ToolViewEnvironment::applicationNames() const
{
    return [apps = apps_](const QString& bundleId) -> std::optional<QString> {
        if (!apps)
            return std::nullopt;
        return discoveredApplicationName(*apps, bundleId);
    };
}

std::optional<QString> discoveredApplicationName(const AppsDiscoveryService& apps, const QString& bundleId)
{
    std::optional<DesktopEntry> entry = toolEntryWithId(apps.appsSeenRunning(), bundleId);
    if (!entry)
        entry = toolEntryWithId(apps.allApps(), bundleId);
    if (!entry)
        return std::nullopt;
    return appDisplayName(*entry);
}

} // namespace vx::chatui

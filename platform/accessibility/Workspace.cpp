#include "platform/accessibility/Workspace.h"

#include "platform/accessibility/linux/X11Workspace.h"

#include <atomic>

namespace vx {
namespace {

std::atomic<Workspace*> installedWorkspace{nullptr};

} // namespace

Workspace& Workspace::shared()
{
    static Workspace* instance = [] {
        if (Workspace* chosen = installedWorkspace.load())
            return chosen;
        return static_cast<Workspace*>(new X11Workspace);
    }();
    return *instance;
}

void Workspace::installShared(Workspace* workspace)
{
    installedWorkspace.store(workspace);
}

} // namespace vx

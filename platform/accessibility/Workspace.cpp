#include "platform/accessibility/Workspace.h"

#include "platform/accessibility/linux/X11Workspace.h"

#include <atomic>

namespace vx {
namespace {

std::atomic<Workspace*> installed{nullptr};

} // namespace

Workspace& Workspace::shared()
{
    static Workspace* instance = [] {
        if (Workspace* chosen = installed.load())
            return chosen;
        return static_cast<Workspace*>(new X11Workspace);
    }();
    return *instance;
}

void Workspace::installShared(Workspace* workspace)
{
    installed.store(workspace);
}

} // namespace vx

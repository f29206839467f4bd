#include "platform/accessibility/Accessibility.h"

#include "platform/accessibility/linux/AtSpiAccessibility.h"

#include <atomic>

namespace vx {
namespace {

std::atomic<Accessibility*> installed{nullptr};

} // namespace

Accessibility& Accessibility::shared()
{
    static Accessibility* instance = [] {
        if (Accessibility* chosen = installed.load())
            return chosen;
        return static_cast<Accessibility*>(new AtSpiAccessibility);
    }();
    return *instance;
}

void Accessibility::installShared(Accessibility* accessibility)
{
    installed.store(accessibility);
}

} // namespace vx

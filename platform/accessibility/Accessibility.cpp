#include "platform/accessibility/Accessibility.h"

#include "platform/accessibility/linux/AtSpiAccessibility.h"

#include <atomic>

namespace vx {
namespace {

std::atomic<Accessibility*> installedAccessibility{nullptr};

} // namespace

Accessibility& Accessibility::shared()
{
    static Accessibility* instance = [] {
        if (Accessibility* chosen = installedAccessibility.load())
            return chosen;
        return static_cast<Accessibility*>(new AtSpiAccessibility);
    }();
    return *instance;
}

QCoro::Task<std::shared_ptr<const void>> Accessibility::snapshotTree(a11y::Element)
{
    co_return std::shared_ptr<const void>();
}

void Accessibility::installShared(Accessibility* accessibility)
{
    installedAccessibility.store(accessibility);
}

} // namespace vx

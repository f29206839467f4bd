#include "context/access/FocusedElementWatcher.h"

#include "core/runtime/Log.h"

namespace vx {

QCoro::Task<std::optional<AXElement>> FocusedElementWatcher::getCurrent(Accessibility& accessibility)
{
    const auto focused = co_await accessibility.copyAttributeValue(AXElement::systemWide(),
                                                                   QStringLiteral("AXFocusedUIElement"));
    if (!focused) {
        if (focused.error() != AXError::NoValue && focused.error() != AXError::AttributeUnsupported)
            log::plain(QStringLiteral("FocusedElementWatcher getCurrent failed: ") + describe(focused.error()));
        co_return std::nullopt;
    }
    if (!focused->element()) {
        log::plain(QStringLiteral("FocusedElementWatcher getCurrent failed: ") + describe(AXError::IllegalArgument));
        co_return std::nullopt;
    }
    co_return focused->element();
}

} // namespace vx

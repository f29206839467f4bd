#include "context/access/FocusedElementWatcher.h"

#include "core/runtime/Log.h"

namespace vx {

QCoro::Task<std::optional<a11y::Element>> FocusedElementWatcher::getCurrent(Accessibility& accessibility)
{
    const auto focused =
        co_await accessibility.copyAttributeValue(a11y::Element::systemWide(), QStringLiteral("focusedElement"));
    if (!focused) {
        if (focused.error() != a11y::ErrorCode::NoValue && focused.error() != a11y::ErrorCode::AttributeUnsupported)
            log::trace(log::contextDiagnostics,
                       QStringLiteral("FocusedElementWatcher getCurrent failed: ") + describe(focused.error()));
        co_return std::nullopt;
    }
    if (!focused->element()) {
        log::trace(log::contextDiagnostics,
                   QStringLiteral("FocusedElementWatcher getCurrent failed: ") + describe(a11y::ErrorCode::IllegalArgument));
        co_return std::nullopt;
    }
    co_return focused->element();
}

} // namespace vx

#pragma once

#include "platform/accessibility/Accessibility.h"

#include <QCoroTask>

#include <optional>

namespace vx {

// The element that has the keyboard focus anywhere on the desktop.
class FocusedElementWatcher {
public:
    // Nothing when no element has the focus. Other failures print one line,
    // "FocusedElementWatcher getCurrent failed: " and the error, and give nothing.
    static QCoro::Task<std::optional<a11y::Element>> getCurrent(Accessibility& accessibility = Accessibility::shared());
};

} // namespace vx

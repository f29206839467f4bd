#pragma once

#include <QString>

namespace vx {

// Result codes of accessibility requests. The numbers are the ones the accessibility
// vocabulary of the product uses, so callers branch on them and logs show them as-is.
enum class AXError : int {
    Success = 0,
    Failure = -25200,
    IllegalArgument = -25201,
    InvalidUIElement = -25202,
    InvalidUIElementObserver = -25203,
    CannotComplete = -25204,
    AttributeUnsupported = -25205,
    ActionUnsupported = -25206,
    NotificationUnsupported = -25207,
    NotImplemented = -25208,
    NotificationAlreadyRegistered = -25209,
    NotificationNotRegistered = -25210,
    APIDisabled = -25211,
    NoValue = -25212,
    ParameterizedAttributeUnsupported = -25213,
    NotEnoughPrecision = -25214,
};

// "AXError -25205 (attribute unsupported)": the printed form used in diagnostics.
QString describe(AXError error);

} // namespace vx

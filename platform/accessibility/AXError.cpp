#include "platform/accessibility/AXError.h"

namespace vx {

QString describe(AXError error)
{
    const char* name = "unknown";
    switch (error) {
    case AXError::Success: name = "success"; break;
    case AXError::Failure: name = "failure"; break;
    case AXError::IllegalArgument: name = "illegal argument"; break;
    case AXError::InvalidUIElement: name = "invalid element"; break;
    case AXError::InvalidUIElementObserver: name = "invalid observer"; break;
    case AXError::CannotComplete: name = "cannot complete"; break;
    case AXError::AttributeUnsupported: name = "attribute unsupported"; break;
    case AXError::ActionUnsupported: name = "action unsupported"; break;
    case AXError::NotificationUnsupported: name = "notification unsupported"; break;
    case AXError::NotImplemented: name = "not implemented"; break;
    case AXError::NotificationAlreadyRegistered: name = "notification already registered"; break;
    case AXError::NotificationNotRegistered: name = "notification not registered"; break;
    case AXError::APIDisabled: name = "accessibility disabled"; break;
    case AXError::NoValue: name = "no value"; break;
    case AXError::ParameterizedAttributeUnsupported: name = "parameterized attribute unsupported"; break;
    case AXError::NotEnoughPrecision: name = "not enough precision"; break;
    }
    return QStringLiteral("AXError %1 (%2)").arg(int(error)).arg(QLatin1String(name));
}

} // namespace vx

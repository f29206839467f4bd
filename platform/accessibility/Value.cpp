#include "platform/accessibility/Value.h"

namespace vx::a11y {

QString describe(ErrorCode error)
{
    const char* name = "unknown";
    switch (error) {
    case ErrorCode::Success:
        name = "success";
        break;
    case ErrorCode::Failure:
        name = "failure";
        break;
    case ErrorCode::IllegalArgument:
        name = "illegal argument";
        break;
    case ErrorCode::InvalidUIElement:
        name = "invalid element";
        break;
    case ErrorCode::InvalidUIElementObserver:
        name = "invalid observer";
        break;
    case ErrorCode::CannotComplete:
        name = "cannot complete";
        break;
    case ErrorCode::AttributeUnsupported:
        name = "attribute unsupported";
        break;
    case ErrorCode::ActionUnsupported:
        name = "action unsupported";
        break;
    case ErrorCode::NotificationUnsupported:
        name = "notification unsupported";
        break;
    case ErrorCode::NotImplemented:
        name = "not implemented";
        break;
    case ErrorCode::NotificationAlreadyRegistered:
        name = "notification already registered";
        break;
    case ErrorCode::NotificationNotRegistered:
        name = "notification not registered";
        break;
    case ErrorCode::APIDisabled:
        name = "accessibility disabled";
        break;
    case ErrorCode::NoValue:
        name = "no value";
        break;
    case ErrorCode::ParameterizedAttributeUnsupported:
        name = "parameterized attribute unsupported";
        break;
    case ErrorCode::NotEnoughPrecision:
        name = "not enough precision";
        break;
    }
    return QStringLiteral("AXError %1 (%2)").arg(int(error)).arg(QLatin1String(name));
}

std::optional<QList<Value>> Value::list() const
{
    if (const auto* items = std::get_if<std::shared_ptr<const QList<Value>>>(&data_))
        return **items;
    return std::nullopt;
}

bool Value::operator==(const Value& other) const
{
    if (data_.index() != other.data_.index())
        return false;
    if (kind() == Kind::List)
        return *list() == *other.list();
    return data_ == other.data_;
}

} // namespace vx::a11y

#pragma once

#include "platform/accessibility/AXElement.h"
#include "platform/accessibility/AXError.h"

#include <QString>

#include <functional>

namespace vx {

// Notifications of one application's elements. Notifications registered on the application
// element arrive for every element of the application; those registered on another element
// for that element alone. The callback runs on the thread that created the observer;
// destroying the observer (on that thread) stops it.
class AXObserver {
public:
    using Callback = std::function<void(const QString& notification, const AXElement& element)>;

    virtual ~AXObserver() = default;

    // NotificationUnsupported for a name outside the notifications the platform posts,
    // IllegalArgument for an element of another application, NotificationAlreadyRegistered
    // when the pair is registered already.
    virtual AXError addNotification(const AXElement& element, const QString& notification) = 0;
    virtual AXError removeNotification(const AXElement& element, const QString& notification) = 0;
};

} // namespace vx

#pragma once

#include "platform/accessibility/Element.h"
#include "platform/accessibility/Value.h"

#include <QString>
#include <functional>

namespace vx::a11y {

// Notifications of one application's elements. Notifications registered on the application
// element arrive for every element of the application; those registered on another element
// for that element alone. The callback runs on the thread that created the observer;
// destroying the observer (on that thread) stops it.
class Observer {
public:
    using Callback = std::function<void(const QString& notification, const Element& element)>;

    virtual ~Observer() = default;

    // NotificationUnsupported for a name outside the notifications the platform posts,
    // IllegalArgument for an element of another application, NotificationAlreadyRegistered
    // when the pair is registered already.
    virtual ErrorCode addNotification(const Element& element, const QString& notification) = 0;
    virtual ErrorCode removeNotification(const Element& element, const QString& notification) = 0;
};

} // namespace vx::a11y

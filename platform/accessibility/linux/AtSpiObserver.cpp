#include "platform/accessibility/linux/AtSpiObserver.h"

#include "platform/accessibility/AXNotification.h"
#include "platform/accessibility/linux/AtSpiProtocol.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>

namespace vx {
namespace {

const QStringList kEventInterfaces = {
    QStringLiteral("org.a11y.atspi.Event.Object"),
    QStringLiteral("org.a11y.atspi.Event.Window"),
};

} // namespace

AtSpiObserver::AtSpiObserver(QDBusConnection bus, QString service, Callback callback)
    : bus_(std::move(bus)), service_(std::move(service)), callback_(std::move(callback))
{
    for (const QString& interface : kEventInterfaces)
        bus_.connect(service_, QString(), interface, QString(), this, SLOT(onEvent(QDBusMessage)));
}

AtSpiObserver::~AtSpiObserver()
{
    for (const QString& interface : kEventInterfaces)
        bus_.disconnect(service_, QString(), interface, QString(), this, SLOT(onEvent(QDBusMessage)));
}

AXError AtSpiObserver::addNotification(const AXElement& element, const QString& notification)
{
    if (!AXNotification::all().contains(notification))
        return AXError::NotificationUnsupported;
    if (element.service() != service_)
        return AXError::IllegalArgument;
    std::lock_guard lock(mutex_);
    if (registrations_.contains({element, notification}))
        return AXError::NotificationAlreadyRegistered;
    registrations_.insert({element, notification});
    return AXError::Success;
}

AXError AtSpiObserver::removeNotification(const AXElement& element, const QString& notification)
{
    std::lock_guard lock(mutex_);
    return registrations_.remove({element, notification}) ? AXError::Success : AXError::NotificationNotRegistered;
}

QList<AtSpiObserver::Mapped> AtSpiObserver::map(const QDBusMessage& event)
{
    const QString member = event.member();
    const QList<QVariant> arguments = event.arguments();
    const QString detail = arguments.value(0).toString();
    const int detail1 = arguments.value(1).toInt();
    const AXElement source(event.service(), event.path());
    // The element an event carries in its data (children-changed names the child).
    auto carried = [&]() -> AXElement {
        const QVariant data = arguments.value(3).value<QDBusVariant>().variant();
        if (auto reference = AtSpiProtocol::reference(data, event.service()))
            return *reference;
        return source;
    };

    QList<Mapped> mapped;
    if (event.interface() == u"org.a11y.atspi.Event.Window") {
        if (member == u"Activate") {
            mapped.push_back({AXNotification::focusedWindowChanged, source});
            mapped.push_back({AXNotification::mainWindowChanged, source});
        } else if (member == u"Create") {
            mapped.push_back({AXNotification::created, source});
        } else if (member == u"Destroy" || member == u"Close") {
            mapped.push_back({AXNotification::uiElementDestroyed, source});
        } else if (member == u"Move") {
            mapped.push_back({AXNotification::windowMoved, source});
        } else if (member == u"Resize") {
            mapped.push_back({AXNotification::windowResized, source});
        }
        return mapped;
    }

    if (member == u"StateChanged") {
        if (detail == u"focused" && detail1 == 1)
            mapped.push_back({AXNotification::focusedUIElementChanged, source});
        else if (detail == u"checked" || detail == u"indeterminate" || detail == u"pressed")
            mapped.push_back({AXNotification::valueChanged, source});
        else if (detail == u"selected")
            mapped.push_back({AXNotification::selectedChildrenChanged, source});
        else if (detail == u"defunct" && detail1 == 1)
            mapped.push_back({AXNotification::uiElementDestroyed, source});
        else if (detail == u"showing" || detail == u"visible" || detail == u"expanded")
            mapped.push_back({AXNotification::layoutChanged, source});
    } else if (member == u"PropertyChange") {
        if (detail == u"accessible-name" || detail == u"accessible-description")
            mapped.push_back({AXNotification::titleChanged, source});
        else if (detail == u"accessible-value")
            mapped.push_back({AXNotification::valueChanged, source});
    } else if (member == u"TextChanged") {
        mapped.push_back({AXNotification::valueChanged, source});
    } else if (member == u"TextCaretMoved" || member == u"TextSelectionChanged") {
        mapped.push_back({AXNotification::selectedTextChanged, source});
    } else if (member == u"ChildrenChanged") {
        if (detail.startsWith(u"add"))
            mapped.push_back({AXNotification::created, carried()});
        else if (detail.startsWith(u"remove"))
            mapped.push_back({AXNotification::uiElementDestroyed, carried()});
    } else if (member == u"SelectionChanged") {
        mapped.push_back({AXNotification::selectedChildrenChanged, source});
    } else if (member == u"RowInserted" || member == u"RowDeleted" || member == u"RowReordered") {
        mapped.push_back({AXNotification::rowCountChanged, source});
    } else if (member == u"BoundsChanged" || member == u"VisibleDataChanged" || member == u"ModelChanged") {
        mapped.push_back({AXNotification::layoutChanged, source});
    }
    return mapped;
}

void AtSpiObserver::onEvent(const QDBusMessage& event)
{
    if (event.service() != service_)
        return;
    const AXElement application(service_, AtSpiProtocol::rootPath());
    for (const Mapped& item : map(event)) {
        bool wanted;
        {
            std::lock_guard lock(mutex_);
            wanted = registrations_.contains({application, item.notification})
                     || registrations_.contains({item.element, item.notification});
        }
        if (wanted)
            callback_(item.notification, item.element);
    }
}

} // namespace vx

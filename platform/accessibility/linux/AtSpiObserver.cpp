#include "platform/accessibility/linux/AtSpiObserver.h"

#include "platform/accessibility/Vocabulary.h"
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
    : bus_(std::move(bus))
    , service_(std::move(service))
    , callback_(std::move(callback))
{
    for (const QString& interface : kEventInterfaces)
        bus_.connect(service_, QString(), interface, QString(), this, SLOT(onEvent(QDBusMessage)));
}

AtSpiObserver::~AtSpiObserver()
{
    for (const QString& interface : kEventInterfaces)
        bus_.disconnect(service_, QString(), interface, QString(), this, SLOT(onEvent(QDBusMessage)));
}

a11y::ErrorCode AtSpiObserver::addNotification(const a11y::Element& element, const QString& notification)
{
    if (!a11y::notifications::all().contains(notification))
        return a11y::ErrorCode::NotificationUnsupported;
    if (element.service() != service_)
        return a11y::ErrorCode::IllegalArgument;
    std::lock_guard lock(mutex_);
    if (registrations_.contains({element, notification}))
        return a11y::ErrorCode::NotificationAlreadyRegistered;
    registrations_.insert({element, notification});
    return a11y::ErrorCode::Success;
}

a11y::ErrorCode AtSpiObserver::removeNotification(const a11y::Element& element, const QString& notification)
{
    std::lock_guard lock(mutex_);
    return registrations_.remove({element, notification}) ? a11y::ErrorCode::Success
                                                          : a11y::ErrorCode::NotificationNotRegistered;
}

QList<AtSpiObserver::Mapped> AtSpiObserver::map(const QDBusMessage& event)
{
    const QString member = event.member();
    const QList<QVariant> arguments = event.arguments();
    const QString detail = arguments.value(0).toString();
    const int detail1 = arguments.value(1).toInt();
    const a11y::Element source(event.service(), event.path());
    // The element an event carries in its data (children-changed names the child).
    auto carried = [&]() -> a11y::Element {
        const QVariant data = arguments.value(3).value<QDBusVariant>().variant();
        if (auto reference = AtSpiProtocol::reference(data, event.service()))
            return *reference;
        return source;
    };

    QList<Mapped> mapped;
    if (event.interface() == u"org.a11y.atspi.Event.Window") {
        if (member == u"Activate") {
            mapped.push_back({a11y::notifications::focusedWindowChanged, source});
            mapped.push_back({a11y::notifications::mainWindowChanged, source});
        } else if (member == u"Create") {
            mapped.push_back({a11y::notifications::created, source});
        } else if (member == u"Destroy" || member == u"Close") {
            mapped.push_back({a11y::notifications::uiElementDestroyed, source});
        } else if (member == u"Move") {
            mapped.push_back({a11y::notifications::windowMoved, source});
        } else if (member == u"Resize") {
            mapped.push_back({a11y::notifications::windowResized, source});
        }
        return mapped;
    }

    if (member == u"StateChanged") {
        if (detail == u"focused" && detail1 == 1)
            mapped.push_back({a11y::notifications::focusedUIElementChanged, source});
        else if (detail == u"checked" || detail == u"indeterminate" || detail == u"pressed")
            mapped.push_back({a11y::notifications::valueChanged, source});
        else if (detail == u"selected")
            mapped.push_back({a11y::notifications::selectedChildrenChanged, source});
        else if (detail == u"defunct" && detail1 == 1)
            mapped.push_back({a11y::notifications::uiElementDestroyed, source});
        else if (detail == u"showing" || detail == u"visible" || detail == u"expanded")
            mapped.push_back({a11y::notifications::layoutChanged, source});
    } else if (member == u"PropertyChange") {
        if (detail == u"accessible-name" || detail == u"accessible-description")
            mapped.push_back({a11y::notifications::titleChanged, source});
        else if (detail == u"accessible-value")
            mapped.push_back({a11y::notifications::valueChanged, source});
    } else if (member == u"TextChanged") {
        mapped.push_back({a11y::notifications::valueChanged, source});
    } else if (member == u"TextCaretMoved" || member == u"TextSelectionChanged") {
        mapped.push_back({a11y::notifications::selectedTextChanged, source});
    } else if (member == u"ChildrenChanged") {
        if (detail.startsWith(u"add"))
            mapped.push_back({a11y::notifications::created, carried()});
        else if (detail.startsWith(u"remove"))
            mapped.push_back({a11y::notifications::uiElementDestroyed, carried()});
    } else if (member == u"SelectionChanged") {
        mapped.push_back({a11y::notifications::selectedChildrenChanged, source});
    } else if (member == u"RowInserted" || member == u"RowDeleted" || member == u"RowReordered") {
        mapped.push_back({a11y::notifications::rowCountChanged, source});
    } else if (member == u"BoundsChanged" || member == u"VisibleDataChanged" || member == u"ModelChanged") {
        mapped.push_back({a11y::notifications::layoutChanged, source});
    }
    return mapped;
}

void AtSpiObserver::onEvent(const QDBusMessage& event)
{
    if (event.service() != service_)
        return;
    const a11y::Element application(service_, AtSpiProtocol::rootPath());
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

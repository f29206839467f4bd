#include "app/startup/OwnAccessibility.h"

#include "context/access/AccessibilityManager.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QMetaObject>
#include <QtCore/private/qobject_p.h>
#include <QtCore/private/qobject_p_p.h>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/private/qspiaccessiblebridge_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

namespace vx {

void exposeOwnWindowsToAccessibility()
{
    if (QAccessible::isActive())
        return;
    QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
    auto* bridge = dynamic_cast<QObject*>(integration ? integration->accessibility() : nullptr);
    if (!bridge)
        return;
    // Where the desktop publishes the bus's address on the root window (as at-spi's launcher
    // does), the bridge joins the bus at start but misses the news that it may speak, sent
    // before it listened: it only needs telling.
    if (auto* spi = dynamic_cast<QSpiAccessibleBridge*>(bridge); spi && spi->dBusConnection().isConnected()) {
        QMetaObject::invokeMethod(spi, "enabledChanged", Qt::QueuedConnection, Q_ARG(bool, true));
        return;
    }
    // The bridge's connection to the bus reads the session's state in its slot for the bus
    // service appearing, and tells the bridge through a signal: it is among the bridge's senders.
    const QObjectPrivate::ConnectionData* connections = QObjectPrivate::get(bridge)->connections.loadRelaxed();
    for (QObjectPrivate::Connection* connection = connections ? connections->senders : nullptr; connection;
         connection = connection->next) {
        QObject* sender = connection->sender;
        if (sender && sender->metaObject()->indexOfSlot("serviceRegistered()") >= 0) {
            QMetaObject::invokeMethod(sender, "serviceRegistered", Qt::QueuedConnection);
            return;
        }
    }
}

void followAccessibilityGrant(AccessibilityManager& manager, QObject* context)
{
    QObject::connect(&manager, &AccessibilityManager::isGrantedChanged, context, [](bool granted) {
        if (granted)
            exposeOwnWindowsToAccessibility();
    });
}

} // namespace vx

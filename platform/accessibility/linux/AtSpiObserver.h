#pragma once

#include "platform/accessibility/AXObserver.h"

#include <QDBusConnection>
#include <QObject>
#include <QSet>

#include <mutex>

class QDBusMessage;

namespace vx {

// The events one application sends on the accessibility bus, turned into the product's
// notifications. Lives on the thread that made it; events arrive through that thread's
// event loop.
class AtSpiObserver final : public QObject, public AXObserver {
    Q_OBJECT
public:
    AtSpiObserver(QDBusConnection bus, QString service, Callback callback);
    ~AtSpiObserver() override;

    AXError addNotification(const AXElement& element, const QString& notification) override;
    AXError removeNotification(const AXElement& element, const QString& notification) override;

    // The notifications an AT-SPI event stands for, with the element each is about.
    struct Mapped {
        QString notification;
        AXElement element;
    };
    static QList<Mapped> map(const QDBusMessage& event);

private Q_SLOTS:
    void onEvent(const QDBusMessage& event);

private:
    QDBusConnection bus_;
    const QString service_;
    const Callback callback_;
    std::mutex mutex_;
    QSet<std::pair<AXElement, QString>> registrations_;
};

} // namespace vx

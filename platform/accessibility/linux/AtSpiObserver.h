#pragma once

#include "platform/accessibility/Observer.h"

#include <QDBusConnection>
#include <QObject>
#include <QSet>

#include <mutex>

class QDBusMessage;

namespace vx {

// The events one application sends on the accessibility bus, turned into the product's
// notifications. Lives on the thread that made it; events arrive through that thread's
// event loop.
class AtSpiObserver final : public QObject, public a11y::Observer {
    Q_OBJECT
public:
    AtSpiObserver(QDBusConnection bus, QString service, Callback callback);
    ~AtSpiObserver() override;

    a11y::ErrorCode addNotification(const a11y::Element& element, const QString& notification) override;
    a11y::ErrorCode removeNotification(const a11y::Element& element, const QString& notification) override;

    // The notifications an AT-SPI event stands for, with the element each is about.
    struct Mapped {
        QString notification;
        a11y::Element element;
    };
    static QList<Mapped> map(const QDBusMessage& event);

private Q_SLOTS:
    void onEvent(const QDBusMessage& event);

private:
    QDBusConnection bus_;
    const QString service_;
    const Callback callback_;
    std::mutex mutex_;
    QSet<std::pair<a11y::Element, QString>> registrations_;
};

} // namespace vx

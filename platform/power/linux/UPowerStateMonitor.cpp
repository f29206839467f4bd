#include "platform/power/linux/UPowerStateMonitor.h"

#include "core/runtime/Async.h"
#include "core/runtime/Scheduler.h"
#include "platform/power/linux/PowerSupplies.h"

#include <QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>

namespace vx {
namespace {

const QString kService = QStringLiteral("org.freedesktop.UPower");
const QString kPath = QStringLiteral("/org/freedesktop/UPower");
const QString kInterface = QStringLiteral("org.freedesktop.UPower");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kOnBattery = QStringLiteral("OnBattery");

} // namespace

UPowerStateMonitor::UPowerStateMonitor(QDBusConnection bus, QString powerSupplies, Scheduler& scheduler, QObject* parent)
    : PowerStateMonitor(pluggedInFromPowerSupplies(powerSupplies), parent)
    , bus_(std::move(bus))
    , powerSupplies_(std::move(powerSupplies))
    , scheduler_(scheduler)
{
    if (!bus_.isConnected()) {
        followPowerSupplies();
        return;
    }
    // Any sender's signal reaches the slot, which believes only UPower's owner: asking the
    // bus for the owner here would wait on it.
    bus_.connect(QString(), kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                 SLOT(propertiesChanged(QDBusMessage)));
    auto* watcher = new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) { follow(owner); });
    detach(lookUpOwner(), "UPowerStateMonitor");
}

QCoro::Task<void> UPowerStateMonitor::lookUpOwner()
{
    QPointer<UPowerStateMonitor> self(this);
    const quint64 epoch = epoch_;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    call << kService;
    QDBusPendingCall pending = bus_.asyncCall(call);
    co_await pending;
    // The name changed hands meanwhile: the watcher has told who owns it now.
    if (!self || epoch != epoch_)
        co_return;
    const QDBusMessage reply = pending.reply();
    // An error answer: nobody owns the name.
    follow(reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString() : QString());
}

void UPowerStateMonitor::follow(const QString& owner)
{
    ++epoch_;
    owner_ = owner;
    if (owner_.isEmpty()) {
        followPowerSupplies();
    } else {
        supplyPoll_.cancel();
        detach(readOnBattery(), "UPowerStateMonitor");
    }
}

void UPowerStateMonitor::followPowerSupplies()
{
    readPowerSupplies();
    // The kernel's attributes tell nobody of a change: they are read again now and then.
    if (!supplyPoll_.isActive())
        supplyPoll_ = scheduler_.scheduleRepeating(powerSupplyPollInterval, [this] { readPowerSupplies(); });
}

QCoro::Task<void> UPowerStateMonitor::readOnBattery()
{
    QPointer<UPowerStateMonitor> self(this);
    const quint64 epoch = epoch_;
    // Asked of the owner itself, so the answer comes from the connection that was checked.
    QDBusMessage call = QDBusMessage::createMethodCall(owner_, kPath, kProperties, QStringLiteral("Get"));
    call << kInterface << kOnBattery;
    QDBusPendingCall pending = bus_.asyncCall(call);
    co_await pending;
    if (!self || epoch != epoch_)
        co_return;
    const QDBusMessage reply = pending.reply();
    const QVariant value =
        reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).value<QDBusVariant>().variant() : QVariant();
    if (value.typeId() == QMetaType::Bool)
        setPluggedIn(!value.toBool());
    else
        followPowerSupplies();
}

void UPowerStateMonitor::readPowerSupplies()
{
    setPluggedIn(pluggedInFromPowerSupplies(powerSupplies_));
}

void UPowerStateMonitor::propertiesChanged(const QDBusMessage& message)
{
    if (owner_.isEmpty() || message.service() != owner_)
        return;
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 3 || arguments[0].toString() != kInterface)
        return;
    const QVariantMap changed = qdbus_cast<QVariantMap>(arguments[1]);
    const QStringList invalidated = qdbus_cast<QStringList>(arguments[2]);
    if (const auto it = changed.constFind(kOnBattery); it != changed.cend() && it->typeId() == QMetaType::Bool)
        setPluggedIn(!it->toBool());
    else if (invalidated.contains(kOnBattery))
        detach(readOnBattery(), "UPowerStateMonitor");
}

} // namespace vx

// The power monitor: UPower played by an object of ours on the test's session bus, and the
// fallback over /sys/class/power_supply played by folders of fixture files.
#include "platform/power/linux/PowerSupplies.h"
#include "platform/power/linux/UPowerStateMonitor.h"
#include "tests/support/VirtualScheduler.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

using namespace vx;
using vx::test::waitUntil;
using namespace std::chrono_literals;

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/UPower");

QDBusMessage propertiesChanged(const QVariantMap& changed, const QStringList& invalidated = {})
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << QStringLiteral("org.freedesktop.UPower") << changed << invalidated;
    return signal;
}

// Our UPower: the property "OnBattery" on a connection of its own that owns the name.
class FakeUPower : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower")
    Q_PROPERTY(bool OnBattery READ onBattery)
public:
    explicit FakeUPower(bool onBattery)
        : name_(QStringLiteral("fake-upower-%1").arg(++count_))
        , connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name_))
        , onBattery_(onBattery)
    {
        EXPECT_TRUE(connection_.registerObject(kPath, this, QDBusConnection::ExportAllProperties));
        EXPECT_TRUE(connection_.registerService(QStringLiteral("org.freedesktop.UPower")));
    }
    ~FakeUPower() override
    {
        connection_.unregisterObject(kPath);
        QDBusConnection::disconnectFromBus(name_);
    }

    bool onBattery() const { return onBattery_; }

    // Announces the value, also when it did not change (UPower may).
    void setOnBattery(bool onBattery)
    {
        onBattery_ = onBattery;
        connection_.send(propertiesChanged({{QStringLiteral("OnBattery"), onBattery}}));
    }
    // Changes the value and says only that it is no longer what it was.
    void invalidate(bool onBattery)
    {
        onBattery_ = onBattery;
        connection_.send(propertiesChanged({}, {QStringLiteral("OnBattery")}));
    }

private:
    static inline int count_ = 0;
    const QString name_;
    QDBusConnection connection_;
    bool onBattery_;
};

// A folder of power supplies, each a folder of attribute files.
struct Supplies {
    void add(const char* name, const std::vector<std::pair<const char*, const char*>>& attributes)
    {
        const QString supply = folder.filePath(QString::fromLatin1(name));
        QDir().mkpath(supply);
        for (const auto& [key, value] : attributes) {
            QFile file(supply + u'/' + QString::fromLatin1(key));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(value) + '\n');
        }
    }
    QString path() const { return folder.path(); }
    QTemporaryDir folder;
};

struct Recorder {
    explicit Recorder(PowerStateMonitor& monitor)
    {
        QObject::connect(&monitor, &PowerStateMonitor::isPluggedInChanged, &context,
                         [this](bool value) { seen.push_back(value); });
    }
    QObject context;
    QList<bool> seen;
};

} // namespace

TEST(PowerSupplies, OnBatteryOnlyWhenSystemBatteriesDischargeWithoutExternalPower)
{
    using Supply = std::pair<const char*, std::vector<std::pair<const char*, const char*>>>;
    const struct {
        const char* name;
        std::vector<Supply> supplies;
        bool pluggedIn;
    } rows[] = {
        {"nothing at all", {}, true},
        {"mains online",
         {{"AC", {{"type", "Mains"}, {"online", "1"}}}, {"BAT0", {{"type", "Battery"}, {"status", "Full"}}}},
         true},
        {"mains offline, battery discharging",
         {{"AC", {{"type", "Mains"}, {"online", "0"}}}, {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}},
         false},
        {"battery discharging, no mains listed", {{"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}}, false},
        {"USB-C supply online",
         {{"ucsi", {{"type", "USB_C"}, {"online", "1"}}}, {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}},
         true},
        {"USB supply online",
         {{"usb", {{"type", "USB"}, {"online", "1"}}}, {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}},
         true},
        {"battery charging",
         {{"AC", {{"type", "Mains"}, {"online", "0"}}}, {"BAT0", {{"type", "Battery"}, {"status", "Charging"}}}},
         true},
        {"one battery charges the other",
         {{"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}},
          {"BAT1", {{"type", "Battery"}, {"status", "Charging"}}}},
         true},
        {"battery status unknown", {{"BAT0", {{"type", "Battery"}, {"status", "Unknown"}}}}, true},
        {"only a mouse battery discharging",
         {{"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}}}},
         true},
        {"an uninterruptible power supply", {{"ups", {{"type", "UPS"}, {"online", "0"}, {"status", "Discharging"}}}}, true},
    };
    for (const auto& row : rows) {
        Supplies supplies;
        for (const auto& [name, attributes] : row.supplies)
            supplies.add(name, attributes);
        EXPECT_EQ(pluggedInFromPowerSupplies(supplies.path()), row.pluggedIn) << row.name;
    }
    EXPECT_TRUE(pluggedInFromPowerSupplies(QStringLiteral("/nonexistent/power_supply")));
}

TEST(UPowerStateMonitor, FollowsOnBatteryAndTellsObserversOnlyOfChanges)
{
    Supplies supplies; // says nothing: plugged in until UPower answers
    FakeUPower upower(true);
    UPowerStateMonitor monitor(QDBusConnection::sessionBus(), supplies.path());
    Recorder recorder(monitor);
    EXPECT_TRUE(monitor.isPluggedIn());
    ASSERT_TRUE(waitUntil([&] { return !monitor.isPluggedIn(); }));

    upower.setOnBattery(true); // unchanged: nobody is told
    upower.setOnBattery(false);
    ASSERT_TRUE(waitUntil([&] { return monitor.isPluggedIn(); }));
    upower.invalidate(true);
    ASSERT_TRUE(waitUntil([&] { return !monitor.isPluggedIn(); }));
    EXPECT_EQ(recorder.seen, (QList<bool>{false, true, false}));
}

TEST(UPowerStateMonitor, BelievesOnlyTheConnectionThatOwnsUPower)
{
    Supplies supplies;
    FakeUPower upower(true);
    UPowerStateMonitor monitor(QDBusConnection::sessionBus(), supplies.path());
    ASSERT_TRUE(waitUntil([&] { return !monitor.isPluggedIn(); }));

    QDBusConnection impostor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("impostor"));
    impostor.send(propertiesChanged({{QStringLiteral("OnBattery"), false}}));
    // A round trip to the monitor's connection: the signal has arrived before the answer.
    QDBusPendingCall ping = impostor.asyncCall(
        QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(), QStringLiteral("/"),
                                       QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    ASSERT_TRUE(waitUntil([&] { return ping.isFinished(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(monitor.isPluggedIn());
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
}

TEST(UPowerStateMonitor, WithoutUPowerThePowerSuppliesDecide)
{
    Supplies supplies;
    supplies.add("AC", {{"type", "Mains"}, {"online", "0"}});
    supplies.add("BAT0", {{"type", "Battery"}, {"status", "Discharging"}});

    // No bus at all.
    const UPowerStateMonitor offline(QDBusConnection(QStringLiteral("no such connection")), supplies.path());
    EXPECT_FALSE(offline.isPluggedIn());

    auto upower = std::make_unique<FakeUPower>(false);
    UPowerStateMonitor monitor(QDBusConnection::sessionBus(), supplies.path());
    Recorder recorder(monitor);
    EXPECT_FALSE(monitor.isPluggedIn());
    ASSERT_TRUE(waitUntil([&] { return monitor.isPluggedIn(); }));
    // UPower leaves the bus, and comes back.
    upower.reset();
    ASSERT_TRUE(waitUntil([&] { return !monitor.isPluggedIn(); }));
    upower = std::make_unique<FakeUPower>(false);
    ASSERT_TRUE(waitUntil([&] { return monitor.isPluggedIn(); }));
    EXPECT_EQ(recorder.seen, (QList<bool>{true, false, true}));
}

// Where UPower is not on the system bus (many minimal and container systems), plugging in and
// unplugging are followed on the kernel's supplies themselves, until UPower turns up.
TEST(UPowerStateMonitor, WithoutUPowerPluggingInAndUnpluggingAreFollowed)
{
    Supplies supplies;
    supplies.add("AC", {{"type", "Mains"}, {"online", "1"}});
    supplies.add("BAT0", {{"type", "Battery"}, {"status", "Charging"}});
    const auto unplug = [&] {
        supplies.add("AC", {{"online", "0"}});
        supplies.add("BAT0", {{"status", "Discharging"}});
    };
    const auto plugIn = [&] {
        supplies.add("AC", {{"online", "1"}});
        supplies.add("BAT0", {{"status", "Charging"}});
    };

    // No bus at all, and a bus without UPower.
    test::VirtualScheduler offlineClock;
    UPowerStateMonitor offline(QDBusConnection(QStringLiteral("no such connection")), supplies.path(), offlineClock);
    test::VirtualScheduler clock;
    UPowerStateMonitor monitor(QDBusConnection::sessionBus(), supplies.path(), clock);
    Recorder recorder(monitor);
    EXPECT_TRUE(offline.isPluggedIn());
    EXPECT_TRUE(monitor.isPluggedIn());
    // The bus has said that nobody owns UPower's name.
    ASSERT_TRUE(waitUntil([&] { return clock.pendingTimers() > 0; }));

    unplug();
    offlineClock.advance(UPowerStateMonitor::powerSupplyPollInterval);
    clock.advance(UPowerStateMonitor::powerSupplyPollInterval);
    EXPECT_FALSE(offline.isPluggedIn());
    EXPECT_FALSE(monitor.isPluggedIn());
    clock.advance(UPowerStateMonitor::powerSupplyPollInterval); // no change: nobody is told
    plugIn();
    clock.advance(UPowerStateMonitor::powerSupplyPollInterval);
    EXPECT_TRUE(monitor.isPluggedIn());
    EXPECT_EQ(recorder.seen, (QList<bool>{false, true}));

    // UPower turns up: it decides, and the supplies are no longer read.
    FakeUPower upower(true);
    ASSERT_TRUE(waitUntil([&] { return !monitor.isPluggedIn(); }));
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

// A monitor that goes away while it reads the supplies leaves no poll behind to find it gone.
TEST(UPowerStateMonitor, AMonitorDestroyedWhilePollingStopsItsPoll)
{
    Supplies supplies;
    supplies.add("AC", {{"type", "Mains"}, {"online", "1"}});
    test::VirtualScheduler clock;
    {
        UPowerStateMonitor offline(QDBusConnection(QStringLiteral("no such connection")), supplies.path(), clock);
        ASSERT_EQ(clock.pendingTimers(), 1u);
    }
    EXPECT_EQ(clock.pendingTimers(), 0u);
    clock.advance(UPowerStateMonitor::powerSupplyPollInterval * 2);
}

#include "PowerStateMonitorTest.moc"

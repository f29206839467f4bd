// The application's own windows on a session whose accessibility starts off, as on a fresh
// desktop: turned on while the application runs, they reach the accessibility bus without a
// restart, also where the bus's address is on the root window (at-spi's launcher puts it there).
// Read as a screen reader would, from the bus.
#include "app/startup/OwnAccessibility.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QPushButton>
#include <QTest>

using namespace vx;

namespace {

QDBusMessage callBus(const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message);
}

void setAccessibilityEnabled(bool enabled)
{
    callBus(QStringLiteral("Set"),
            {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"), QVariant::fromValue(QDBusVariant(enabled))});
}

// The names of the applications registered on the accessibility bus that belong to this process.
class ScreenReader {
public:
    ScreenReader()
    {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
        bus_ = QDBusConnection::connectToBus(reply.arguments().value(0).toString(), QStringLiteral("screen-reader"));
    }
    ~ScreenReader() { QDBusConnection::disconnectFromBus(QStringLiteral("screen-reader")); }

    // Whether this process's application is among the registry's children.
    bool seesThisProcess()
    {
        QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root"),
            QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"));
        const QDBusMessage reply = bus_.call(ask);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
        bool found = false;
        list.beginArray();
        while (!list.atEnd()) {
            QString service;
            QDBusObjectPath path;
            list.beginStructure();
            list >> service >> path;
            list.endStructure();
            const auto pid = bus_.interface()->servicePid(service);
            if (pid.isValid() && qint64(pid.value()) == QCoreApplication::applicationPid())
                found = true;
        }
        list.endArray();
        return found;
    }

private:
    QDBusConnection bus_{QString()};
};

} // namespace

TEST(OwnAccessibility, WindowsReachTheBusWhenAccessibilityIsTurnedOnWhileRunning)
{
    QPushButton window(QStringLiteral("Press me"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ScreenReader reader;
    EXPECT_FALSE(reader.seesThisProcess()) << "accessibility starts off";

    setAccessibilityEnabled(true);
    exposeOwnWindowsToAccessibility();
    EXPECT_TRUE(test::waitUntil([&] { return reader.seesThisProcess(); }, 20000));

    // Once exposed, asking again changes nothing.
    exposeOwnWindowsToAccessibility();
    EXPECT_TRUE(reader.seesThisProcess());
}

// Runs against a real gnome-keyring-daemon in a private D-Bus session (run-in-session).
#include "platform/keychain/KeychainError.h"
#include "platform/keychain/linux/SecretServiceKeychain.h"

#include <gtest/gtest.h>

#include <QUuid>

using namespace vx;

namespace {

QString uniqueService()
{
    return QStringLiteral("com.vextaro.test.%1").arg(QUuid::createUuid().toString(QUuid::Id128));
}

} // namespace

TEST(SecretServiceKeychain, StoresReadsReplacesAndRemovesAnItem)
{
    SecretServiceKeychain keychain(uniqueService());
    EXPECT_EQ(keychain.read(QStringLiteral("credentials")), std::nullopt);

    keychain.write("first", QStringLiteral("credentials"));
    EXPECT_EQ(keychain.read(QStringLiteral("credentials")), QByteArray("first"));

    // A second write replaces the data of the one item.
    keychain.write("second", QStringLiteral("credentials"));
    EXPECT_EQ(keychain.read(QStringLiteral("credentials")), QByteArray("second"));

    EXPECT_TRUE(keychain.remove(QStringLiteral("credentials")));
    EXPECT_EQ(keychain.read(QStringLiteral("credentials")), std::nullopt);
    EXPECT_FALSE(keychain.remove(QStringLiteral("credentials")));
}

TEST(SecretServiceKeychain, KeepsBinaryDataExactly)
{
    SecretServiceKeychain keychain(uniqueService());
    QByteArray data;
    for (int i = 0; i < 256; ++i)
        data.append(char(i));
    data.append(QByteArray(3, '\0'));
    keychain.write(data, QStringLiteral("blob"));
    EXPECT_EQ(keychain.read(QStringLiteral("blob")), data);
    keychain.write(QByteArray(), QStringLiteral("empty"));
    EXPECT_EQ(keychain.read(QStringLiteral("empty")), QByteArray());
}

TEST(SecretServiceKeychain, SeparatesServicesAndKeys)
{
    const QString serviceA = uniqueService();
    SecretServiceKeychain a(serviceA);
    SecretServiceKeychain b(uniqueService());
    a.write("a-value", QStringLiteral("credentials"));
    a.write("audience-value", QStringLiteral("https://api.example.com/"));
    b.write("b-value", QStringLiteral("credentials"));

    EXPECT_EQ(a.read(QStringLiteral("credentials")), QByteArray("a-value"));
    EXPECT_EQ(a.read(QStringLiteral("https://api.example.com/")), QByteArray("audience-value"));
    EXPECT_EQ(b.read(QStringLiteral("credentials")), QByteArray("b-value"));
    EXPECT_EQ(b.read(QStringLiteral("https://api.example.com/")), std::nullopt);

    EXPECT_TRUE(b.remove(QStringLiteral("credentials")));
    EXPECT_EQ(a.read(QStringLiteral("credentials")), QByteArray("a-value"));

    // Another store object on the same service sees the same items.
    SecretServiceKeychain again(serviceA);
    EXPECT_EQ(again.read(QStringLiteral("credentials")), QByteArray("a-value"));
}

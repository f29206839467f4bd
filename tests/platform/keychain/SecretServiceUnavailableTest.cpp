// Without a reachable Secret Service every call fails; nothing falls back to another store.
#include "platform/keychain/KeychainError.h"
#include "platform/keychain/linux/SecretServiceKeychain.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

using namespace vx;

TEST(SecretServiceKeychain, FailsWhenNoKeyringCanBeReached)
{
    // A session bus that does not exist, so that neither the machine's bus nor an
    // auto-started daemon can answer.
    QTemporaryDir scratch;
    const QByteArray address = "unix:path=" + scratch.filePath(QStringLiteral("no-bus")).toLocal8Bit();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 1);
    ::setenv("XDG_DATA_HOME", scratch.path().toLocal8Bit().constData(), 1);

    SecretServiceKeychain keychain(QStringLiteral("com.vextaro.test.unavailable"));
    EXPECT_THROW(keychain.write("secret", QStringLiteral("credentials")), KeychainError);
    EXPECT_THROW(keychain.read(QStringLiteral("credentials")), KeychainError);
    EXPECT_THROW(keychain.remove(QStringLiteral("credentials")), KeychainError);
    // No file-based keyring appeared in the data folder instead.
    EXPECT_FALSE(QDir(scratch.filePath(QStringLiteral("keyrings"))).exists());
}

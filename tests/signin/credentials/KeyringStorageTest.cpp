// The credentials manager on the real keyring: a gnome-keyring-daemon in a private D-Bus
// session (run-in-session --with keyring).
#include "core/config/BundleIdentifier.h"
#include "platform/keychain/linux/SecretServiceKeychain.h"
#include "signin/credentials/CredentialsManager.h"
#include "signin/dpop/DPoPError.h"
#include "signin/dpop/SenderConstraint.h"
#include "signin/credentials/CredentialsStorage.h"
#include "signin/requests/TokenEndpointClient.h"
#include "tests/signin/support/FakeIdentityProvider.h"
#include "tests/support/TaskResults.h"
#include "tests/support/VirtualScheduler.h"

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::test;
using namespace std::chrono_literals;

TEST(KeyringStorage, CredentialsRoundTripThroughTheApplicationsKeyringItem)
{
    VirtualScheduler clock;
    FakeIdentityProvider provider(clock);
    const CredentialsManager manager(provider.client(), QStringLiteral("credentials"),
                                     KeychainCredentialsStorage::forApplication(), clock);
    EXPECT_FALSE(manager.canRenew());
    EXPECT_FALSE(manager.clear());

    const Credentials credentials(QStringLiteral("at"), QStringLiteral("Bearer"), QStringLiteral("it"),
                                  QStringLiteral("rt-0"), clock.now() - 1s, QStringLiteral("openid"));
    ASSERT_TRUE(manager.store(credentials));
    EXPECT_EQ(manager.retrieveCredentials(), credentials);
    EXPECT_TRUE(manager.canRenew());

    // The item is the application's, under "credentials", holding our versioned record.
    SecretServiceKeychain keyring(QString::fromLatin1(bundleIdentifier));
    const auto item = keyring.read(QStringLiteral("credentials"));
    ASSERT_TRUE(item);
    const Json record = Json::parse(item->toStdString());
    EXPECT_EQ(record.at("class"), "PqCredentials");
    EXPECT_EQ(record.at("version"), 1);

    // A renewal replaces the item.
    const Credentials renewed = resultOf(manager.credentials(std::nullopt, 30));
    EXPECT_EQ(renewed.refreshToken(), QStringLiteral("refresh-1"));
    EXPECT_EQ(manager.retrieveCredentials(), renewed);

    EXPECT_TRUE(manager.clear());
    EXPECT_EQ(manager.retrieveCredentials(), std::nullopt);
    EXPECT_FALSE(manager.canRenew());
}

TEST(KeyringStorage, TheProofKeyLivesInTheKeyringOnly)
{
    const QString identifier = QStringLiteral("com.vextaro.test.dpop");
    DPoPSenderConstraint::clearKeypair(identifier);
    const auto store = DPoPSenderConstraint::keyStoreFor(identifier);
    EXPECT_FALSE(store->hasPrivateKey());
    const DPoPPrivateKey key = store->privateKey();
    EXPECT_TRUE(store->hasPrivateKey());
    EXPECT_EQ(DPoPSenderConstraint::keyStoreFor(identifier)->privateKey().publicKeyRaw(), key.publicKeyRaw());

    // The item: the 97-byte X9.63 form under the identifier and the fixed account.
    SecretServiceKeychain keyring(identifier);
    const auto item = keyring.read(QString::fromLatin1(dpopKeyAccount));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->size(), 97);
    EXPECT_EQ(item->mid(1, 64), key.publicKeyRaw());

    DPoPSenderConstraint::clearKeypair(identifier);
    EXPECT_FALSE(store->hasPrivateKey());
    EXPECT_FALSE(keyring.read(QString::fromLatin1(dpopKeyAccount)));
    EXPECT_NE(store->privateKey().publicKeyRaw(), key.publicKeyRaw());
    DPoPSenderConstraint::clearKeypair(identifier);
}

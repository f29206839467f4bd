#include "platform/keychain/FakeKeychain.h"
#include "platform/keychain/KeychainError.h"

#include <gtest/gtest.h>

using namespace vx;

TEST(FakeKeychain, BehavesLikeTheKeyringAndInjectsFailures)
{
    FakeKeychain keychain(QStringLiteral("svc"));
    keychain.write("one", QStringLiteral("k"));
    keychain.write("two", QStringLiteral("k"));
    EXPECT_EQ(keychain.read(QStringLiteral("k")), QByteArray("two"));
    EXPECT_EQ(keychain.items().size(), 1);

    keychain.failReads(QStringLiteral("locked"));
    EXPECT_THROW(keychain.read(QStringLiteral("k")), KeychainError);
    keychain.failReads(std::nullopt);
    keychain.failWrites(QStringLiteral("refused"));
    EXPECT_THROW(keychain.write("three", QStringLiteral("k")), KeychainError);
    EXPECT_EQ(keychain.read(QStringLiteral("k")), QByteArray("two"));
    keychain.failWrites(std::nullopt);

    EXPECT_TRUE(keychain.remove(QStringLiteral("k")));
    EXPECT_FALSE(keychain.remove(QStringLiteral("k")));
}

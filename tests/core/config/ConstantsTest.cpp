#include "core/config/Constants.h"
#include "core/config/BundleIdentifier.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace vx;
using namespace vx::constants_detail;

namespace {

InfoDictionary dictionary(const QJsonObject& values)
{
    return InfoDictionary(values, QStringLiteral("test-info.json"));
}

} // namespace

TEST(InfoDictionary, StringReadsOnlyStrings)
{
    const InfoDictionary info = dictionary({
        {QStringLiteral("API_ORIGIN"), 8080},
        {QStringLiteral("OAUTH_CLIENT_ID"), QString()},
        {QStringLiteral("SENTRY_ENV"), QStringLiteral("prod")},
        {QStringLiteral("POSTHOG_HOST"), QJsonArray{}},
    });
    EXPECT_EQ(info.string(QStringLiteral("API_ORIGIN")), std::nullopt);
    EXPECT_EQ(info.string(QStringLiteral("OAUTH_CLIENT_ID")), QString());
    EXPECT_EQ(info.string(QStringLiteral("SENTRY_ENV")), QStringLiteral("prod"));
    EXPECT_EQ(info.string(QStringLiteral("POSTHOG_HOST")), std::nullopt);
    EXPECT_EQ(info.string(QStringLiteral("MISSING")), std::nullopt);
}

TEST(InfoDictionary, LoadsAFileAndTreatsABrokenOneAsEmpty)
{
    QTemporaryDir folder;
    const QString good = folder.filePath(QStringLiteral("good.json"));
    const QString bad = folder.filePath(QStringLiteral("bad.json"));
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"OAUTH_DOMAIN": "auth.example.com"})");
    file.close();
    QFile broken(bad);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("[1, 2");
    broken.close();

    EXPECT_EQ(InfoDictionary::load(good).string(QStringLiteral("OAUTH_DOMAIN")), QStringLiteral("auth.example.com"));
    EXPECT_EQ(InfoDictionary::load(bad).string(QStringLiteral("OAUTH_DOMAIN")), std::nullopt);
    EXPECT_EQ(InfoDictionary::load(folder.filePath(QStringLiteral("absent.json"))).string(QStringLiteral("OAUTH_DOMAIN")),
              std::nullopt);
}

TEST(Constants, RequiredValuesAcceptEmptyStringsAndParseURLs)
{
    const InfoDictionary info = dictionary({
        {QStringLiteral("OAUTH_CLIENT_ID"), QString()},
        {QStringLiteral("API_ORIGIN"), QStringLiteral("https://api.vextaro.example")},
        {QStringLiteral("OAUTH_REDIRECT_URI"), QStringLiteral("vextaro://callback")},
    });
    EXPECT_EQ(requireString(info, QStringLiteral("OAUTH_CLIENT_ID")), QString());
    EXPECT_EQ(requireURL(info, QStringLiteral("API_ORIGIN")), QUrl(QStringLiteral("https://api.vextaro.example")));
    EXPECT_EQ(requireURL(info, QStringLiteral("OAUTH_REDIRECT_URI")).scheme(), QStringLiteral("vextaro"));
}

using ConstantsDeathTest = ::testing::Test;

TEST_F(ConstantsDeathTest, AMissingOrMistypedKeyStopsTheProcessNamingTheKey)
{
    const InfoDictionary info = dictionary({
        {QStringLiteral("API_ORIGIN"), 8080},
        {QStringLiteral("OAUTH_REDIRECT_URI"), QStringLiteral("not a url")},
        {QStringLiteral("POSTHOG_HOST"), QString()},
    });
    EXPECT_DEATH(requireString(info, QStringLiteral("SENTRY_DSN")), "\"SENTRY_DSN\" is missing or not a string");
    EXPECT_DEATH(requireURL(info, QStringLiteral("API_ORIGIN")), "\"API_ORIGIN\" is missing or not a string");
    EXPECT_DEATH(requireURL(info, QStringLiteral("OAUTH_REDIRECT_URI")), "\"OAUTH_REDIRECT_URI\" is not a URL");
    EXPECT_DEATH(requireURL(info, QStringLiteral("POSTHOG_HOST")), "\"POSTHOG_HOST\" is not a URL");
}

TEST(Constants, AppDataDirectoryIsCreatedWithItsParentsOnAFreshAccount)
{
    QTemporaryDir home;
    const QString dataHome = home.filePath(QStringLiteral("fresh/.local/share"));
    const QString path = prepareAppDataDirectory(dataHome);
    EXPECT_EQ(path, dataHome + u'/' + QLatin1String(bundleIdentifier));
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST(Constants, AnExistingEntryAtTheDataPathIsUsedUnchanged)
{
    QTemporaryDir home;
    const QString folder = home.filePath(QLatin1String(bundleIdentifier));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile marker(folder + QStringLiteral("/documents.sqlite3"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    EXPECT_EQ(prepareAppDataDirectory(home.path()), folder);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/documents.sqlite3")));

    // A plain file in the folder's place is accepted as it is; later file work fails there.
    QTemporaryDir other;
    const QString plain = other.filePath(QLatin1String(bundleIdentifier));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(prepareAppDataDirectory(other.path()), plain);
    EXPECT_TRUE(QFileInfo(plain).isFile());
}

TEST_F(ConstantsDeathTest, AFolderThatCannotBeCreatedStopsTheProcess)
{
    QTemporaryDir home;
    const QString blocker = home.filePath(QStringLiteral("share"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_DEATH(prepareAppDataDirectory(blocker), "cannot create the application data folder");
    EXPECT_DEATH(prepareAppDataDirectory(QString()), "there is no user data folder");
}

TEST(Constants, AppDataDirectoryFollowsXdgDataHome)
{
    // The test main points XDG_DATA_HOME at a private folder that does not exist yet.
    const QString expected = qEnvironmentVariable("XDG_DATA_HOME") + u'/' + QLatin1String(bundleIdentifier);
    EXPECT_EQ(appDataDirectory(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_EQ(&appDataDirectory(), &appDataDirectory());
}

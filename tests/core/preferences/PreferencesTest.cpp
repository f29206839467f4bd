#include "core/config/BundleIdentifier.h"
#include "core/config/Constants.h"
#include "core/preferences/InMemoryPreferences.h"
#include "core/preferences/SettingsPreferences.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <sys/stat.h>

using namespace vx;

namespace {

struct StoreKind {
    const char* name;
    std::function<std::unique_ptr<Preferences>(const QString& folder)> make;
};

class PreferencesContract : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override { store = GetParam().make(folder.path()); }
    QTemporaryDir folder;
    std::unique_ptr<Preferences> store;
};

const StoreKind kStores[] = {
    {"InMemory", [](const QString&) { return std::make_unique<InMemoryPreferences>(); }},
    {"Settings",
     [](const QString& folder) { return std::make_unique<SettingsPreferences>(folder + QStringLiteral("/p.json")); }},
};

} // namespace

TEST_P(PreferencesContract, TypedReadsAnswerOnlyForTheirOwnType)
{
    store->set(QStringLiteral("text"), QStringLiteral("ins_1"));
    store->set(QStringLiteral("number"), 42);
    store->set(QStringLiteral("strings"), QVariantList{QStringLiteral("a"), QStringLiteral("b")});
    store->set(QStringLiteral("mixed"), QVariantList{QStringLiteral("a"), 3});

    EXPECT_EQ(store->string(QStringLiteral("text")), QStringLiteral("ins_1"));
    EXPECT_EQ(store->string(QStringLiteral("number")), std::nullopt);
    EXPECT_EQ(store->string(QStringLiteral("absent")), std::nullopt);
    EXPECT_EQ(store->stringArray(QStringLiteral("strings")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(store->stringArray(QStringLiteral("mixed")), std::nullopt);
    EXPECT_EQ(store->stringArray(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(store->number(QStringLiteral("number")), 42.0);
    EXPECT_EQ(store->number(QStringLiteral("text")), std::nullopt);
    EXPECT_TRUE(store->contains(QStringLiteral("text")));
    store->remove(QStringLiteral("text"));
    EXPECT_FALSE(store->contains(QStringLiteral("text")));
}

TEST_P(PreferencesContract, BooleanConvertsLikeTheSystemStore)
{
    struct Case {
        QVariant value;
        bool expected;
    };
    const Case cases[] = {
        {true, true},
        {false, false},
        {1, true},
        {0, false},
        {2.5, true},
        {QStringLiteral("YES"), true},
        {QStringLiteral("yes"), true},
        {QStringLiteral("true"), true},
        {QStringLiteral("  T"), true},
        {QStringLiteral("1"), true},
        {QStringLiteral("007"), true},
        {QStringLiteral("-5"), true},
        {QStringLiteral("0"), false},
        {QStringLiteral("no"), false},
        {QStringLiteral("false"), false},
        {QStringLiteral(""), false},
        {QVariantList{true}, false},
    };
    for (const Case& c : cases) {
        store->set(QStringLiteral("flag"), c.value);
        EXPECT_EQ(store->boolean(QStringLiteral("flag")), c.expected) << c.value.toString().toStdString();
    }
    EXPECT_FALSE(store->boolean(QStringLiteral("absent")));
}

TEST_P(PreferencesContract, DatesRoundTripWithMilliseconds)
{
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1767225600123, Qt::UTC);
    store->set(QStringLiteral("first_launch_date"), when);
    EXPECT_EQ(store->date(QStringLiteral("first_launch_date")), when);
    EXPECT_EQ(store->string(QStringLiteral("first_launch_date")), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Stores, PreferencesContract, ::testing::ValuesIn(kStores),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsPreferences, KeepsValuesAndTheirTypesAcrossInstances)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("preferences.json"));
    {
        SettingsPreferences store(path);
        store.set(QStringLiteral("walkthrough_completed"), true);
        store.set(QStringLiteral("windowedChatZoomLevel"), 1.25);
        store.set(QStringLiteral("count"), 3);
        store.set(QStringLiteral("blob"), QByteArray("\x00\x01\xff", 3));
        store.setStringArray(QStringLiteral("bundle_id_blacklist"), {QStringLiteral("org.gnome.Terminal")});
        store.set(QStringLiteral("CaptureScreenRequestManager.AlwaysApproved"), QVariantMap{{QStringLiteral("k"), 1}});
    }
    SettingsPreferences reopened(path);
    EXPECT_EQ(reopened.object(QStringLiteral("walkthrough_completed"))->metaType().id(), QMetaType::Bool);
    EXPECT_EQ(reopened.number(QStringLiteral("windowedChatZoomLevel")), 1.25);
    EXPECT_EQ(reopened.number(QStringLiteral("count")), 3.0);
    EXPECT_EQ(reopened.object(QStringLiteral("blob"))->toByteArray(), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(reopened.stringArray(QStringLiteral("bundle_id_blacklist")),
              QStringList{QStringLiteral("org.gnome.Terminal")});
    EXPECT_EQ(reopened.object(QStringLiteral("CaptureScreenRequestManager.AlwaysApproved"))
                  ->toMap()
                  .value(QStringLiteral("k"))
                  .toInt(),
              1);
}

TEST(SettingsPreferences, AnUnreadableFileReadsAsEmptyAndIsReplacedOnWrite)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("preferences.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();

    {
        SettingsPreferences store(path);
        EXPECT_FALSE(store.contains(QStringLiteral("anything")));
        store.set(QStringLiteral("walkthrough_completed"), true);
    }
    SettingsPreferences reopened(path);
    EXPECT_TRUE(reopened.boolean(QStringLiteral("walkthrough_completed")));
}

// The preferences hold the installation id and the standing approvals: only their user reads
// them, and only their user enters the application's folders.
TEST(FilesAtRest, PreferencesAndTheDataFolderAreTheUsersAlone)
{
    QTemporaryDir folder;
    ::umask(022);
    const QString file = folder.filePath(QStringLiteral("config/preferences.json"));
    QDir().mkpath(QFileInfo(file).path());
    {
        SettingsPreferences preferences(file);
        preferences.set(QStringLiteral("installationId"), QStringLiteral("id"));
        preferences.set(QStringLiteral("more"), 1);
    }
    EXPECT_EQ(QFileInfo(file).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());

    // A data folder made (or left) with the default mode is narrowed to its user.
    const QString dataHome = folder.filePath(QStringLiteral("data"));
    QDir().mkpath(dataHome + QStringLiteral("/") + QLatin1String(bundleIdentifier));
    ::chmod(QFile::encodeName(dataHome + QStringLiteral("/") + QLatin1String(bundleIdentifier)).constData(), 0755);
    const QString data = constants_detail::prepareAppDataDirectory(dataHome);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(data).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    const QString fresh = constants_detail::prepareAppDataDirectory(folder.filePath(QStringLiteral("fresh")));
    ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

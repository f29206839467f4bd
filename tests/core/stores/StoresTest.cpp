#include "core/stores/AppDirectoriesStore.h"
#include "core/stores/PrivacyModeStore.h"
#include "core/preferences/InMemoryPreferences.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>
#include <memory>

using namespace vx;

namespace {

// Both stores keep a set of strings under one key with the same rules; one table runs them.
struct StoreUnderTest {
    const char* name;
    const char* key;
    std::function<std::unique_ptr<QObject>(Preferences&)> make;
    std::function<QSet<QString>(QObject&)> read;
    std::function<void(QObject&, const QSet<QString>&)> assign;
    std::function<void(QObject&, const QString&)> add;
    const char* changedSignal;
};

const StoreUnderTest kStoresPreferences[] = {
    {"AppDirectories", "app_directories", [](Preferences& p) { return std::make_unique<AppDirectoriesStore>(p); },
     [](QObject& s) { return static_cast<AppDirectoriesStore&>(s).userDirectories(); },
     [](QObject& s, const QSet<QString>& v) { static_cast<AppDirectoriesStore&>(s).setUserDirectories(v); },
     [](QObject& s, const QString& v) { static_cast<AppDirectoriesStore&>(s).add(v); }, SIGNAL(userDirectoriesChanged())},
    {"Blacklist", "bundle_id_blacklist", [](Preferences& p) { return std::make_unique<PrivacyModeStore>(p); },
     [](QObject& s) { return static_cast<PrivacyModeStore&>(s).bundleIds(); },
     [](QObject& s, const QSet<QString>& v) { static_cast<PrivacyModeStore&>(s).setBundleIds(v); },
     [](QObject& s, const QString& v) { static_cast<PrivacyModeStore&>(s).add(v); }, SIGNAL(bundleIdsChanged())},
};

class StringSetStore : public ::testing::TestWithParam<StoreUnderTest> {
protected:
    void SetUp() override
    {
        store = GetParam().make(preferences);
        spy = std::make_unique<QSignalSpy>(store.get(), GetParam().changedSignal);
    }
    QSet<QString> read() { return GetParam().read(*store); }
    QString key() const { return QLatin1String(GetParam().key); }

    InMemoryPreferences preferences;
    std::unique_ptr<QObject> store;
    std::unique_ptr<QSignalSpy> spy;
};

} // namespace

TEST_P(StringSetStore, StartsEmptyAndAddsWithANotification)
{
    EXPECT_TRUE(read().isEmpty());
    GetParam().add(*store, QStringLiteral("org.gnome.Terminal"));
    EXPECT_EQ(read(), QSet<QString>{QStringLiteral("org.gnome.Terminal")});
    EXPECT_EQ(spy->count(), 1);
}

TEST_P(StringSetStore, AddingAnEmptyStringChangesNothing)
{
    GetParam().add(*store, QString());
    EXPECT_EQ(spy->count(), 0);
    EXPECT_FALSE(preferences.contains(key()));
}

TEST_P(StringSetStore, AddingAPresentValueStillRewritesAndNotifies)
{
    GetParam().add(*store, QStringLiteral("a"));
    preferences.set(key(), QVariantList{QStringLiteral("a"), QStringLiteral("a")});
    GetParam().add(*store, QStringLiteral("a"));
    EXPECT_EQ(spy->count(), 2);
    EXPECT_EQ(preferences.stringArray(key()), QStringList{QStringLiteral("a")});
}

TEST_P(StringSetStore, AssigningTheEmptySetKeepsTheKey)
{
    GetParam().assign(*store, {QStringLiteral("a"), QStringLiteral("b")});
    GetParam().assign(*store, {});
    EXPECT_TRUE(preferences.contains(key()));
    EXPECT_EQ(preferences.stringArray(key()), QStringList{});
    EXPECT_EQ(spy->count(), 2);
}

TEST_P(StringSetStore, MisshapenStoredValuesReadAsEmptyAndAreOverwritten)
{
    const QVariant misshapen[] = {QStringLiteral("single"), QVariantList{QStringLiteral("a"), 1}, 7, QVariantMap{}};
    for (const QVariant& value : misshapen) {
        preferences.set(key(), value);
        EXPECT_TRUE(read().isEmpty());
    }
    GetParam().add(*store, QStringLiteral("b"));
    EXPECT_EQ(preferences.stringArray(key()), QStringList{QStringLiteral("b")});
}

TEST_P(StringSetStore, DuplicatesCollapseAndOutsideChangesAreSeenWithoutNotification)
{
    preferences.set(key(), QVariantList{QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("y")});
    EXPECT_EQ(read(), (QSet<QString>{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_EQ(spy->count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, StringSetStore, ::testing::ValuesIn(kStoresPreferences),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AppDirectoriesStore, BuiltInFoldersAreTheDesktopEntryFoldersWithTildesKept)
{
    InMemoryPreferences preferences;
    AppDirectoriesStore store(preferences);
    const QSet<QString> expected{
        QStringLiteral("/usr/share/applications"),
        QStringLiteral("/usr/local/share/applications"),
        QStringLiteral("~/.local/share/applications"),
        QStringLiteral("/var/lib/flatpak/exports/share/applications"),
        QStringLiteral("~/.local/share/flatpak/exports/share/applications"),
    };
    EXPECT_EQ(store.builtInList(), expected);
    store.add(QStringLiteral("~/Apps"));
    EXPECT_EQ(store.userDirectories(), QSet<QString>{QStringLiteral("~/Apps")});
}

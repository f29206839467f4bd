#include "core/stores/PrivacyModeStore.h"

#include "core/preferences/PreferenceSets.h"
#include "core/preferences/Preferences.h"

namespace vx {
namespace {
const QString kKeyBlacklistStore = QStringLiteral("bundle_id_blacklist");
}

PrivacyModeStore::PrivacyModeStore(Preferences& preferences, QObject* parent) : QObject(parent), preferences_(preferences) {}

PrivacyModeStore& PrivacyModeStore::shared()
{
    static auto* store = new PrivacyModeStore(Preferences::shared());
    return *store;
}

QSet<QString> PrivacyModeStore::bundleIds() const
{
    return readStringSet(preferences_, kKeyBlacklistStore);
}

void PrivacyModeStore::setBundleIds(const QSet<QString>& bundleIds)
{
    writeStringSet(preferences_, kKeyBlacklistStore, bundleIds);
    Q_EMIT bundleIdsChanged();
}

void PrivacyModeStore::add(const QString& bundleId)
{
    if (bundleId.isEmpty())
        return;
    QSet<QString> ids = bundleIds();
    ids.insert(bundleId);
    setBundleIds(ids);
}

} // namespace vx

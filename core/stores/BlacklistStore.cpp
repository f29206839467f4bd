#include "core/stores/BlacklistStore.h"

#include "core/preferences/PreferenceSets.h"
#include "core/preferences/Preferences.h"

namespace vx {
namespace {
const QString kKeyBlacklistStore = QStringLiteral("bundle_id_blacklist");
}

BlacklistStore::BlacklistStore(Preferences& preferences, QObject* parent)
    : QObject(parent)
    , preferences_(preferences)
{
}

BlacklistStore& BlacklistStore::shared()
{
    static auto* store = new BlacklistStore(Preferences::shared());
    return *store;
}

QSet<QString> BlacklistStore::bundleIds() const
{
    return readStringSet(preferences_, kKeyBlacklistStore);
}

void BlacklistStore::setBundleIds(const QSet<QString>& bundleIds)
{
    writeStringSet(preferences_, kKeyBlacklistStore, bundleIds);
    Q_EMIT bundleIdsChanged();
}

void BlacklistStore::add(const QString& bundleId)
{
    if (bundleId.isEmpty())
        return;
    QSet<QString> ids = bundleIds();
    ids.insert(bundleId);
    setBundleIds(ids);
}

} // namespace vx

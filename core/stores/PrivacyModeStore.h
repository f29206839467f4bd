#pragma once

#include <QObject>
#include <QSet>
#include <QString>

namespace vx {

class Preferences;

// The applications excluded from all capture ("Privacy Mode"), by application id, under the
// preference "bundle_id_blacklist". Read on every use; assignments notify.
class PrivacyModeStore : public QObject {
    Q_OBJECT
public:
    explicit PrivacyModeStore(Preferences& preferences, QObject* parent = nullptr);

    static PrivacyModeStore& shared();

    QSet<QString> bundleIds() const;
    void setBundleIds(const QSet<QString>& bundleIds);
    // Ignores an empty identifier; otherwise rewrites the set and notifies, even when unchanged.
    void add(const QString& bundleId);

Q_SIGNALS:
    void bundleIdsChanged();

private:
    Preferences& preferences_;
};

} // namespace vx

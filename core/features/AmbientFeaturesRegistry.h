#pragma once

#include <QList>

#include <mutex>

namespace vx {

class AmbientFeature;

// The ambient features of the process, in the order they registered. Features register
// themselves when they are made; nothing is ever removed.
class AmbientFeaturesRegistry {
public:
    static AmbientFeaturesRegistry& shared();

    // Appends the feature; registering one twice lists it twice.
    void registerFeature(AmbientFeature* feature);
    QList<AmbientFeature*> features() const;

private:
    mutable std::mutex mutex_;
    QList<AmbientFeature*> features_;
};

} // namespace vx

#include "core/features/AmbientFeaturesRegistry.h"

namespace vx {

AmbientFeaturesRegistry& AmbientFeaturesRegistry::shared()
{
    static auto* registry = new AmbientFeaturesRegistry;
    return *registry;
}

void AmbientFeaturesRegistry::registerFeature(AmbientFeature* feature)
{
    std::lock_guard lock(mutex_);
    features_.push_back(feature);
}

QList<AmbientFeature*> AmbientFeaturesRegistry::features() const
{
    std::lock_guard lock(mutex_);
    return features_;
}

} // namespace vx

#include "app/chat/AppChatFeature.h"

#include "shell/features/FeaturesManager.h"

namespace vx {

std::shared_ptr<ChatFeatureManager> AppChatFeature::current(const FeaturesManager& features)
{
    if (const auto* chat = dynamic_cast<const AppChatFeature*>(features.chat()))
        return chat->manager();
    return nullptr;
}

} // namespace vx

#pragma once

#include "chat/feature/ChatFeatureManager.h"
#include "shell/features/ChatFeature.h"

#include <memory>

namespace vx {

class FeaturesManager;

// The chat feature as the shell reaches it, over the chat engine's feature manager. Made by
// the features manager each time the application becomes ready.
class AppChatFeature final : public ChatFeature {
public:
    explicit AppChatFeature(std::shared_ptr<ChatFeatureManager> manager) : manager_(std::move(manager)) {}

    void toggleFloatingChat() override { manager_->toggleFloatingChat(); }
    void showFloatingChat() override { manager_->floatingChat()->show(nullptr); }
    void presentWindowedChat() override { manager_->windowedChat()->present(); }
    void makeFloating() override { manager_->makeFloating(); }

    const std::shared_ptr<ChatFeatureManager>& manager() const { return manager_; }

    // The running chat feature's manager; none while the application is not ready.
    static std::shared_ptr<ChatFeatureManager> current(const FeaturesManager& features);

private:
    std::shared_ptr<ChatFeatureManager> manager_;
};

} // namespace vx

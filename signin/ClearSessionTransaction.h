#pragma once

#include "signin/AuthTransaction.h"
#include "signin/WebAuthUserAgent.h"

#include <memory>

namespace vx {

// One sign-out waiting for the browser to come back from the logout page. Any redirect that
// reaches it counts as a completed sign-out.
class ClearSessionTransaction final : public AuthTransaction {
public:
    explicit ClearSessionTransaction(std::shared_ptr<WebAuthUserAgent> userAgent);

    bool resume(const QUrl& url) override;
    void cancel() override;

    const std::shared_ptr<WebAuthUserAgent>& userAgent() const { return userAgent_; }

private:
    std::shared_ptr<WebAuthUserAgent> userAgent_;
};

} // namespace vx

#pragma once

#include "platform/x11/WindowServer.h"

#include <mutex>

namespace vx {

// An in-memory window server for tests.
class FakeWindowServer final : public WindowServer {
public:
    QList<ClientWindow> clientWindows() override;
    bool canCaptureScreen() override;

    void setClientWindows(QList<ClientWindow> windows);
    void setCanCaptureScreen(bool allowed);

private:
    std::mutex mutex_;
    QList<ClientWindow> windows_;
    bool canCapture_ = true;
};

} // namespace vx

#include "platform/x11/FakeWindowServer.h"

namespace vx {

QList<ClientWindow> FakeWindowServer::clientWindows()
{
    std::lock_guard lock(mutex_);
    return windows_;
}

bool FakeWindowServer::canCaptureScreen()
{
    std::lock_guard lock(mutex_);
    return canCapture_;
}

void FakeWindowServer::setClientWindows(QList<ClientWindow> windows)
{
    std::lock_guard lock(mutex_);
    windows_ = std::move(windows);
}

void FakeWindowServer::setCanCaptureScreen(bool allowed)
{
    std::lock_guard lock(mutex_);
    canCapture_ = allowed;
}

} // namespace vx

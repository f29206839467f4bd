#pragma once

// What an install into a process-wide slot returns: the install lasts while the guard lives.

#include <functional>
#include <utility>

namespace vx {

// While this lives, the installed value stays; when it goes, the value it replaced is back, so
// an install that refers to a scoped object never outlasts the scope. Installs nest: the
// guards go in the reverse order of their installs (as locals do). A moved-from guard puts
// back nothing.
class [[nodiscard]] ScopedInstall {
public:
    explicit ScopedInstall(std::function<void()> restore) : restore_(std::move(restore)) {}
    ScopedInstall(ScopedInstall&& other) noexcept : restore_(std::exchange(other.restore_, nullptr)) {}
    ScopedInstall(const ScopedInstall&) = delete;
    ScopedInstall& operator=(const ScopedInstall&) = delete;
    ScopedInstall& operator=(ScopedInstall&&) = delete;
    ~ScopedInstall()
    {
        if (restore_)
            restore_();
    }

private:
    std::function<void()> restore_;
};

} // namespace vx

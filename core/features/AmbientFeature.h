#pragma once

namespace vx {

// Background work that follows the user across other applications without being asked. The
// feature switchboard starts and stops it on the GUI thread; calling either twice in a row
// is harmless.
class AmbientFeature {
public:
    virtual ~AmbientFeature() = default;

    // Begins the work unless it runs already, and returns at once.
    virtual void start() = 0;
    // Ends the work unless it is not running; afterwards the feature counts as not running.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

} // namespace vx

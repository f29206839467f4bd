#pragma once

// Qt's animations in virtual time: while installed, animations move only when the test
// advances this driver.

#include <QAnimationDriver>
#include <QCoreApplication>

#include <algorithm>

namespace vx::test {

class ManualAnimationDriver final : public QAnimationDriver {
public:
    ManualAnimationDriver() { install(); }
    ~ManualAnimationDriver() override { uninstall(); }

    qint64 elapsed() const override { return elapsed_; }

    // Moves every running animation forward by `ms`, in steps of one frame.
    void advanceBy(int ms)
    {
        // Animations started since the last call begin on a queued call.
        QCoreApplication::processEvents();
        advance();
        const int frame = 16;
        for (int done = 0; done < ms;) {
            const int step = std::min(frame, ms - done);
            elapsed_ += step;
            done += step;
            advance();
            QCoreApplication::processEvents();
        }
        advance();
    }

private:
    qint64 elapsed_ = 0;
};

} // namespace vx::test

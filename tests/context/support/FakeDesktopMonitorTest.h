#pragma once

#include "context/monitor/UIMonitor.h"
#include "core/stores/PrivacyModeStore.h"
#include "platform/accessibility/FakeAccessibility.h"
#include "platform/accessibility/FakeWorkspace.h"
#include "core/preferences/InMemoryPreferences.h"
#include "core/runtime/Executor.h"
#include "core/runtime/Log.h"
#include "tests/context/support/FakeDesktop.h"
#include "tests/support/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

namespace vx::test {

// A UI monitor over the fake desktop, in virtual time, with the GUI thread as all of its
// queues; log lines are dropped. A fixture fills the desktop, then calls makeMonitor().
class FakeDesktopMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log::setSink([](const QString&) {});
    }

    void TearDown() override
    {
        if (monitor) {
            monitor->stop();
            settle();
            monitor.reset();
        }
        log::setSink({});
    }

    void makeMonitor()
    {
        UIMonitor::Options options;
        options.traversal = options.synchronization = options.utility = &Executor::main();
        monitor = std::make_unique<UIMonitor>(accessibility, workspace, clock, blacklist, options);
    }

    // Delivers everything the monitor posted to the GUI thread (and the jobs it queued there).
    static void settle()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::sendPostedEvents();
    }

    FakeAccessibility accessibility;
    FakeDesktop desktop{accessibility};
    FakeWorkspace workspace;
    VirtualScheduler clock;
    InMemoryPreferences preferences;
    PrivacyModeStore blacklist{preferences};
    std::unique_ptr<UIMonitor> monitor;
};

} // namespace vx::test

// What the benchmarks on the fixture application share: finding its window on the
// accessibility bus and one session per program, opened on first use.
#pragma once

#include "platform/accessibility/Accessibility.h"
#include "tests/fixtures/a11y-fixture/A11yFixture.h"

#include <benchmark/benchmark.h>

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QThread>

#include <optional>

namespace vx::bench {

// The fixture's main window, once the application has registered with the bus (it does so
// shortly after it starts); nothing when it is not there within ten seconds.
inline std::optional<a11y::Element> fixtureWindow(Accessibility& accessibility, const test::A11yFixture& fixture)
{
    if (!fixture.isReady())
        return std::nullopt;
    QDeadlineTimer deadline(10000);
    std::optional<a11y::Element> application;
    while (!application && !deadline.hasExpired()) {
        if (auto found = QCoro::waitFor(accessibility.applicationElement(fixture.processIdentifier())))
            application = *found;
        else
            QThread::msleep(20);
    }
    if (!application)
        return std::nullopt;
    return *QCoro::waitFor(accessibility.copyAttributeValue(*application, QStringLiteral("windows")))
                ->list()
                ->first()
                .element();
}

// The program's one Session (a type with `bool open()`), opened on first use; nothing when it
// could not be opened.
template <typename Session>
Session* sharedSession()
{
    static Session* opened = [] {
        auto* made = new Session;
        return made->open() ? made : nullptr;
    }();
    return opened;
}

// The shared session, or nothing after marking the benchmark as skipped.
template <typename Session>
Session* sessionOrSkip(benchmark::State& state)
{
    Session* session = sharedSession<Session>();
    if (!session)
        state.SkipWithError("the fixture is not on the accessibility bus (run under run-in-session --with atspi)");
    return session;
}

} // namespace vx::bench

#include "core/runtime/Log.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <vector>

using namespace vx;

TEST(Log, WritesBracketedLevelAndTypeName)
{
    std::vector<QString> lines;
    log::setSink([&](const QString& line) { lines.push_back(line); });
    log::warning("ChatViewModel", QStringLiteral("stream ended"));
    log::error("ConversationsViewModel", QStringLiteral("HTTP 500"));
    log::info("X", QStringLiteral("i"));
    log::debug("Y", QStringLiteral("d"));
    log::setSink({});
    const std::vector<QString> expected{
        QStringLiteral("[WARNING] ChatViewModel: stream ended"),
        QStringLiteral("[ERROR] ConversationsViewModel: HTTP 500"),
        QStringLiteral("[INFO] X: i"),
        QStringLiteral("[DEBUG] Y: d"),
    };
    EXPECT_EQ(lines, expected);
}

// Developer diagnostics are off until Qt's logging rules turn their category on, and then
// written as they are.
TEST(Log, DiagnosticsFollowTheLoggingRules)
{
    std::vector<QString> lines;
    log::setSink([&](const QString& line) { lines.push_back(line); });
    constexpr log::Category monitor{"vextaro.test-monitor"};
    constexpr log::Category documents{"vextaro.test-documents"};
    QLoggingCategory::setFilterRules(QStringLiteral("vextaro.test-*.debug=false"));
    log::trace(monitor, QStringLiteral("entering startMonitoring()"));
    EXPECT_FALSE(monitor.isEnabled());

    QLoggingCategory::setFilterRules(QStringLiteral("vextaro.test-monitor.debug=true"));
    log::trace(monitor, QStringLiteral("entering startMonitoring()"));
    log::trace(documents, QStringLiteral("filesDiscovered"));
    log::setSink({});
    EXPECT_EQ(lines, std::vector<QString>{QStringLiteral("entering startMonitoring()")});
    QLoggingCategory::setFilterRules(QStringLiteral("vextaro.*.debug=true"));
}

#include "core/runtime/Log.h"

#include <gtest/gtest.h>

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
    log::plain(QStringLiteral("FocusedElementWatcher getCurrent failed: nope"));
    log::setSink({});
    const std::vector<QString> expected{
        QStringLiteral("[WARNING] ChatViewModel: stream ended"),
        QStringLiteral("[ERROR] ConversationsViewModel: HTTP 500"),
        QStringLiteral("[INFO] X: i"),
        QStringLiteral("[DEBUG] Y: d"),
        QStringLiteral("FocusedElementWatcher getCurrent failed: nope"),
    };
    EXPECT_EQ(lines, expected);
}

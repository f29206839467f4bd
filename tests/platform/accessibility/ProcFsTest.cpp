#include "platform/accessibility/linux/ProcFs.h"
#include "core/runtime/Error.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cerrno>
#include <unistd.h>

using namespace vx;

TEST(ProcFs, StartTimeOfThisProcessIsRecentAndStable)
{
    const quint64 started = ProcFs::startTime(::getpid());
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000;
    EXPECT_LE(qint64(started), now + 1000000);
    EXPECT_GT(qint64(started), now - 3600ll * 1000000);
    EXPECT_EQ(ProcFs::startTime(::getpid()), started);
}

TEST(ProcFs, StartTimeOfNoProcessThrowsTheErrno)
{
    try {
        ProcFs::startTime(0x3ffffff0);
        FAIL() << "no error";
    } catch (const PosixError& error) {
        EXPECT_EQ(error.code(), ENOENT);
    }
    EXPECT_THROW(ProcFs::startTime(0), PosixError);
    EXPECT_THROW(ProcFs::startTime(-5), PosixError);
}

TEST(ProcFs, ReadsTheProcessRecord)
{
    EXPECT_TRUE(ProcFs::exists(::getpid()));
    EXPECT_FALSE(ProcFs::exists(0x3ffffff0));
    ASSERT_TRUE(ProcFs::executable(::getpid()));
    EXPECT_TRUE(ProcFs::executable(::getpid())->endsWith(QStringLiteral("platform_accessibility_test")));
    EXPECT_FALSE(ProcFs::arguments(::getpid()).isEmpty());
    EXPECT_FALSE(ProcFs::controlGroups(::getpid()).isEmpty());
    EXPECT_EQ(ProcFs::commandName(0x3ffffff0), std::nullopt);
}

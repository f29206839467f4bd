#include "core/telemetry/TelemetryClients.h"
#include "shell/updater/Updater.h"

#include <gtest/gtest.h>

using namespace vx;

namespace {

class UpdaterCrashReports final : public CrashReportingClient {
public:
    void setUser(const std::optional<User>&) override {}
    void captureError(const CapturedError& error) override { captured.push_back(error); }
    std::vector<CapturedError> captured;
};

class ScriptedUpdateController final : public UpdateController {
public:
    explicit ScriptedUpdateController(std::vector<std::string>& calls) : calls_(calls) {}
    void startUpdater(UpdaterDelegate& delegate) override
    {
        delegate_ = &delegate;
        calls_.push_back("start");
    }
    void checkForUpdatesInBackground() override { calls_.push_back("background"); }
    void checkForUpdates() override { calls_.push_back("check"); }
    UpdaterDelegate* delegate_ = nullptr;

private:
    std::vector<std::string>& calls_;
};

} // namespace

TEST(UpdaterDelegate, ReportsEveryFailureButTheFrameworksOwnNoUpdateFound)
{
    auto reports = std::make_shared<UpdaterCrashReports>();
    UpdaterDelegate delegate([reports] { return reports; });
    const QString own = QLatin1String(UpdaterDelegate::frameworkErrorDomain);

    delegate.didNotFindUpdate({own, 1001, "none"});
    EXPECT_TRUE(reports->captured.empty());

    delegate.didNotFindUpdate({own, 1002, "feed unreachable"});
    delegate.didNotFindUpdate({"NSURLErrorDomain", 1001, "other domain"});
    delegate.didFailToDownloadUpdate({own, 1001, "download"});
    delegate.didAbortUpdate({own, 4, "aborted"});
    ASSERT_EQ(reports->captured.size(), 4u);
    EXPECT_EQ(reports->captured[0].code, 1002);
    EXPECT_EQ(reports->captured[1].domain, QStringLiteral("NSURLErrorDomain"));
    EXPECT_EQ(reports->captured[3].description, QStringLiteral("aborted"));

    EXPECT_TRUE(delegate.shouldRelaunchApplication());
    bool relaunched = false;
    EXPECT_FALSE(delegate.shouldPostponeRelaunch([&] { relaunched = true; }));
    EXPECT_FALSE(relaunched);
}

TEST(Updater, StartsTheControllerWithABackgroundCheckAndChecksOnDemandOnlyAfterStart)
{
    std::vector<std::string> calls;
    ScriptedUpdateController* controller = nullptr;
    Updater updater(
        [&] {
            auto made = std::make_unique<ScriptedUpdateController>(calls);
            controller = made.get();
            return made;
        },
        [] { return std::shared_ptr<CrashReportingClient>(); });

    updater.checkForUpdates(); // before start: dropped
    EXPECT_TRUE(calls.empty());
    updater.start();
    updater.checkForUpdates();
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "background", "check"}));
    EXPECT_EQ(controller->delegate_, &updater.delegate());
}

TEST(Updater, OnLinuxEveryCheckEndsAsNoUpdateFoundAndReportsNothing)
{
    auto reports = std::make_shared<UpdaterCrashReports>();
    Updater updater([] { return std::make_unique<PackageManagedUpdateController>(); }, [reports] { return reports; });
    updater.start();
    updater.checkForUpdates();
    EXPECT_TRUE(reports->captured.empty());
}

// The server no longer takes this version (it answered 424): the package manager installs a new
// one, so the user is told to update there. The quiet check at start says nothing.
TEST(Updater, OnLinuxTheCheckTheUserSeesTellsThemToUpdateWithThePackageManager)
{
    int told = 0;
    Updater updater([] { return std::make_unique<PackageManagedUpdateController>(); },
                    [] { return std::shared_ptr<CrashReportingClient>(); });
    updater.setUpdateNotice([&told] { ++told; });
    updater.start();
    EXPECT_EQ(told, 0);
    updater.checkForUpdates();
    EXPECT_EQ(told, 1);
}

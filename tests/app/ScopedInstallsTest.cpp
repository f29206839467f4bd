// The process-wide installs that runApplication holds: each lasts while its guard lives, and
// leaving the scope puts back what it replaced.

#include "core/runtime/ScopedInstall.h"
#include "core/telemetry/TelemetryClients.h"
#include "documents/processing/Embedder.h"
#include "documents/processing/FakeEmbedder.h"
#include "tools/patch/ApplyElementPatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

using namespace vx;

namespace {

class NamedAnalytics final : public AnalyticsClient {
public:
    explicit NamedAnalytics(QString name) : name(std::move(name)) {}
    void identify(const QString&, const Json&) override {}
    void registerSuperProperties(const Json&) override {}
    void unregisterSuperProperty(const QString&) override {}
    void reset() override {}
    const QString name;
};

class NamedCrashReporting final : public CrashReportingClient {
public:
    explicit NamedCrashReporting(QString name) : name(std::move(name)) {}
    void setUser(const std::optional<User>&) override {}
    const QString name;
};

class NamedHighlighter final : public ElementHighlighter {
public:
    explicit NamedHighlighter(QString name) : name(std::move(name)) {}
    void show(const QString&, double) override {}
    const QString name;
};

// An install as the test makes it: the object installed (kept by the test while installed,
// since the highlighter's slot does not own it) and its guard.
struct Installed {
    std::shared_ptr<void> object;
    ScopedInstall guard;
};

struct InstallCase {
    const char* name;
    // Installs an object known by `name`.
    std::function<Installed(const QString& name)> install;
    // The name of the installed object, or "none" for the built-in stand-in.
    std::function<QString()> current;
};

template <typename Named>
QString nameOf(const auto* object)
{
    const auto* named = dynamic_cast<const Named*>(object);
    return named ? named->name : QStringLiteral("none");
}

const InstallCase installCases[] = {
    {"Analytics",
     [](const QString& name) {
         auto client = std::make_shared<NamedAnalytics>(name);
         return Installed{client, AnalyticsClient::installShared(client)};
     },
     [] { return nameOf<NamedAnalytics>(AnalyticsClient::shared().get()); }},
    {"CrashReporting",
     [](const QString& name) {
         auto client = std::make_shared<NamedCrashReporting>(name);
         return Installed{client, CrashReportingClient::installShared(client)};
     },
     [] { return nameOf<NamedCrashReporting>(CrashReportingClient::shared().get()); }},
    {"Embedder",
     [](const QString& name) {
         // Embedder::shared() forwards to the installed one: its model status names it.
         auto embedder = std::make_shared<FakeEmbedder>();
         embedder->setModelStatus({.problem = name});
         return Installed{embedder, Embedder::installShared(embedder)};
     },
     [] {
         const QString problem = Embedder::shared().modelStatus().problem;
         return problem.isEmpty() ? QStringLiteral("none") : problem;
     }},
    {"ElementHighlighter",
     [](const QString& name) {
         auto highlighter = std::make_shared<NamedHighlighter>(name);
         return Installed{highlighter, ElementHighlighter::install(highlighter.get())};
     },
     [] { return nameOf<NamedHighlighter>(ElementHighlighter::installed()); }},
};

void PrintTo(const InstallCase& install, std::ostream* out)
{
    *out << install.name;
}

class ScopedInstalls : public ::testing::TestWithParam<InstallCase> {};

} // namespace

TEST_P(ScopedInstalls, LeavingAScopePutsBackWhatItsInstallReplaced)
{
    const InstallCase& install = GetParam();
    ASSERT_EQ(install.current(), QStringLiteral("none"));
    {
        const Installed outer = install.install(QStringLiteral("outer"));
        EXPECT_EQ(install.current(), QStringLiteral("outer"));
        {
            const Installed inner = install.install(QStringLiteral("inner"));
            EXPECT_EQ(install.current(), QStringLiteral("inner"));
        }
        EXPECT_EQ(install.current(), QStringLiteral("outer"));
    }
    EXPECT_EQ(install.current(), QStringLiteral("none"));
}

TEST_P(ScopedInstalls, AMovedGuardKeepsTheInstallUntilItsNewHolderGoes)
{
    const InstallCase& install = GetParam();
    std::optional<Installed> holder;
    {
        Installed installed = install.install(QStringLiteral("held"));
        holder.emplace(std::move(installed));
    }
    EXPECT_EQ(install.current(), QStringLiteral("held"));
    holder.reset();
    EXPECT_EQ(install.current(), QStringLiteral("none"));
}

INSTANTIATE_TEST_SUITE_P(Installs, ScopedInstalls, ::testing::ValuesIn(installCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The edit tool for real: our fixture application's text fields over AT-SPI on a private
// display with the accessibility bus.

#include "core/preferences/InMemoryPreferences.h"
#include "core/stores/PrivacyModeStore.h"
#include "platform/accessibility/linux/AtSpiAccessibility.h"
#include "platform/x11/WindowServer.h"
#include "tests/fixtures/a11y-fixture/A11yFixture.h"
#include "tests/support/TaskResults.h"
#include "tests/support/WaitUntil.h"
#include "tools/approvals/ApprovalManagers.h"
#include "tools/patch/ApplyElementPatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace vx;
using vx::test::A11yFixture;

namespace {

const QString kPatchFixtureId = QStringLiteral("com.vextaro.tests.A11yFixture");

AtSpiAccessibility& patchAccessibility()
{
    static auto* instance = new AtSpiAccessibility(WindowServer::shared(), 5000);
    return *instance;
}

// The first element under `root` (depth first) whose attribute has the text.
QCoro::Task<std::optional<a11y::Element>> patchFindElement(a11y::Element root, QString attribute, QString text, int depth)
{
    const auto value = co_await patchAccessibility().copyAttributeValue(root, attribute);
    if (value && value->text() == text)
        co_return root;
    if (depth == 0)
        co_return std::nullopt;
    const auto children = co_await patchAccessibility().copyAttributeValue(root, QStringLiteral("children"));
    // list() gives a copy: keep it alive for the loop.
    const auto list = children ? children->list() : std::nullopt;
    if (!list)
        co_return std::nullopt;
    for (const a11y::Value& child : *list) {
        if (!child.element())
            continue;
        if (auto found = co_await patchFindElement(*child.element(), attribute, text, depth - 1))
            co_return found;
    }
    co_return std::nullopt;
}

QString patchFixtureText(A11yFixture& fixture, const QString& widget)
{
    if (!fixture.command(QStringLiteral("text ") + widget) || fixture.output().isEmpty())
        return QStringLiteral("<no answer>");
    return QString::fromUtf8(QByteArray::fromPercentEncoding(fixture.output().last().mid(5)));
}

QString patchBlock(const QString& search, const QString& replace)
{
    return QStringLiteral("<<<<<<< SEARCH\n") + search + QStringLiteral("\n=======\n") + replace
           + QStringLiteral("\n>>>>>>> REPLACE");
}

} // namespace

TEST(ApplyElementPatchAtSpiTest, EditsTheFixturesTextFieldThroughTheBus)
{
    A11yFixture::installDesktopEntry(kPatchFixtureId, QStringLiteral("A11y Fixture"));
    A11yFixture fixture;
    ASSERT_TRUE(fixture.isReady());
    a11y::Result<a11y::Element> application;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            application = test::resultOf(patchAccessibility().applicationElement(fixture.processIdentifier()));
            return bool(application);
        },
        15000));
    const auto field =
        test::resultOf(patchFindElement(*application, QStringLiteral("value"), QStringLiteral("hello world hello"), 8));
    ASSERT_TRUE(field);
    const auto password =
        test::resultOf(patchFindElement(*application, QStringLiteral("subrole"), QStringLiteral("AXSecureTextField"), 8));
    ASSERT_TRUE(password);

    InMemoryPreferences preferences;
    PrivacyModeStore blacklist(preferences);
    ApplyElementPatchRequestManager approvals;
    ApplyElementPatchServices services;
    services.approvals = &approvals;
    services.access.accessibility = &patchAccessibility();
    services.access.blacklist = &blacklist;
    services.access.elementReference = [&](const QString& key) -> std::optional<a11y::Element> {
        if (key == u"field")
            return field;
        if (key == u"password")
            return password;
        return std::nullopt;
    };
    const auto run = [&](const QString& key, const QString& patch, bool approve) {
        QCoro::Task<ToolResult<ApplyElementPatchOutput>> task =
            runApplyElementPatch(key, patch, QStringLiteral("call"), services);
        test::waitUntil([&] { return approvals.pendingRequest(QStringLiteral("call")).has_value(); }, 5000);
        if (approvals.pendingRequest(QStringLiteral("call"))) {
            if (approve)
                approvals.approve(QStringLiteral("call"), ApplyElementPatchApprovalMode::once);
            else
                approvals.deny(QStringLiteral("call"));
        }
        return test::resultOf(std::move(task));
    };
    const QString notFound = QStringLiteral("The target UI element could not be found. It may have disappeared since.");

    {
        SCOPED_TRACE("denied");
        const auto denied =
            run(QStringLiteral("field"), patchBlock(QStringLiteral("world"), QStringLiteral("there")), false);
        EXPECT_EQ(*denied.failureText(), QStringLiteral("Patch application was denied by user."));
        EXPECT_EQ(patchFixtureText(fixture, QStringLiteral("edit")), QStringLiteral("hello world hello"));
    }
    {
        SCOPED_TRACE("approved: every occurrence");
        const auto applied =
            run(QStringLiteral("field"), patchBlock(QStringLiteral("hello"), QStringLiteral("h\u00E9 \U0001F44B")), true);
        ASSERT_TRUE(applied.isSuccess()) << applied.failureText()->toStdString();
        EXPECT_EQ(patchFixtureText(fixture, QStringLiteral("edit")),
                  QStringLiteral("h\u00E9 \U0001F44B world h\u00E9 \U0001F44B"));
    }
    {
        SCOPED_TRACE("password field");
        const auto refused =
            run(QStringLiteral("password"), patchBlock(QStringLiteral("secret"), QStringLiteral("open")), true);
        EXPECT_EQ(*refused.failureText(), notFound);
        EXPECT_EQ(patchFixtureText(fixture, QStringLiteral("password")), QStringLiteral("secret-value"));
        // Nor does the backend write it when asked directly.
        EXPECT_EQ(test::resultOf(patchAccessibility().setTextValue(*password, QStringLiteral("open"))),
                  a11y::ErrorCode::AttributeUnsupported);
        EXPECT_EQ(patchFixtureText(fixture, QStringLiteral("password")), QStringLiteral("secret-value"));
    }
    {
        SCOPED_TRACE("no editable text");
        const auto button =
            test::resultOf(patchFindElement(*application, QStringLiteral("title"), QStringLiteral("Press"), 8));
        ASSERT_TRUE(button);
        EXPECT_EQ(test::resultOf(patchAccessibility().setTextValue(*button, QStringLiteral("x"))),
                  a11y::ErrorCode::AttributeUnsupported);
    }
    {
        SCOPED_TRACE("blocked application");
        blacklist.add(kPatchFixtureId);
        const auto blocked =
            run(QStringLiteral("field"), patchBlock(QStringLiteral("world"), QStringLiteral("there")), true);
        EXPECT_EQ(*blocked.failureText(), notFound);
        EXPECT_EQ(patchFixtureText(fixture, QStringLiteral("edit")),
                  QStringLiteral("h\u00E9 \U0001F44B world h\u00E9 \U0001F44B"));
    }
}

// The tool part views over the real approval managers (in-memory preferences, virtual time):
// the tool table, the header per state, the description and the choices while a call waits,
// every choice's effect, the edit's review, application names from desktop entries, zoom.

#include "chat-ui/common/Zoom.h"
#include "chat-ui/tools/ToolPartViews.h"
#include "core/files/HomeFolder.h"
#include "core/preferences/InMemoryPreferences.h"
#include "core/stores/AppDirectoriesStore.h"
#include "core/stores/PrivacyModeStore.h"
#include "platform/accessibility/FakeAccessibility.h"
#include "platform/filesystem/FakeWatchers.h"
#include "platform/x11/FakeWindowServer.h"
#include "shell/apps/AppsDiscoveryService.h"
#include "tests/support/TaskResults.h"
#include "tests/support/VirtualScheduler.h"
#include "tests/support/WaitUntil.h"
#include "tools/approvals/ApprovalManagers.h"
#include "tools/files/Paths.h"
#include "tools/runner/ToolRunner.h"
#include "ui/shimmer/ShimmerEffect.h"
#include "ui/symbols/SymbolIcons.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <functional>

using namespace vx;
using namespace vx::chatui;
using namespace std::chrono_literals;

namespace {

using CaptureInput = Components::Schemas::ToolCaptureScreenInput::InputPayload;
using ReadInput = Components::Schemas::ToolReadFileInput::InputPayload;
using ListInput = Components::Schemas::ToolListDirectoryInput::InputPayload;
using FindInput = Components::Schemas::ToolFindFilesInput::InputPayload;

MessagePart toolCall(const QString& name, const QString& id, ToolState state, std::optional<QString> error = std::nullopt)
{
    return MessagePart::tool(MessagePart::Tool(QStringLiteral("tool-") + name, name, id, state, std::nullopt, std::nullopt,
                                               std::nullopt, std::nullopt, std::nullopt, std::move(error)));
}

CaptureInput captureOfApp(const QString& bundleId)
{
    CaptureInput input;
    input.bundleId = bundleId;
    return input;
}

CaptureInput captureOfDisplays(std::vector<qint64> displays)
{
    CaptureInput input;
    input.displayIds = std::move(displays);
    return input;
}

// What a reader sees: shown widgets only.
bool toolShown(const QWidget* widget, const QWidget* view)
{
    return widget && widget->isVisibleTo(view);
}

QString shownDescription(const ToolPartContainer& view)
{
    return toolShown(view.descriptionText(), &view) ? view.descriptionText()->text() : QString();
}

AllowMenuButton* shownAllow(const ToolPartContainer& view)
{
    auto* button = view.child() ? view.child()->findChild<AllowMenuButton*>() : nullptr;
    return toolShown(button, &view) ? button : nullptr;
}

bool chooseFromMenu(AllowMenuButton* button, const QString& label)
{
    if (!button || !button->menu())
        return false;
    const QList<QAction*> actions = button->menu()->actions();
    const QStringList labels = button->menuLabels();
    for (qsizetype i = 0; i < actions.size() && i < labels.size(); ++i) {
        if (!actions[i]->isSeparator() && labels[i] == label) {
            actions[i]->trigger();
            return true;
        }
    }
    return false;
}

qreal toolPixels(const QFont& font, const QWidget* widget)
{
    return font.pointSizeF() * widget->logicalDpiY() / 72.0;
}

class ToolViewsTest : public ::testing::Test {
protected:
    InMemoryPreferences preferences;
    test::VirtualScheduler scheduler;
    ApplyElementPatchRequestManager patches;
    CaptureScreenRequestManager capture{preferences, scheduler};
    FileDiscoveryRequestManager discovery{preferences, scheduler};
    ReadFileRequestManager reading{preferences};
    ToolViewEnvironment environment{patches, capture, discovery, reading, nullptr};

    std::unique_ptr<ToolPartView> viewOf(const MessagePart& part)
    {
        std::unique_ptr<PartView> made(toolPartViewMaker(environment)(part, nullptr));
        auto* view = qobject_cast<ToolPartView*>(made.get());
        EXPECT_NE(view, nullptr);
        made.release();
        return std::unique_ptr<ToolPartView>(view);
    }
};

} // namespace

TEST_F(ToolViewsTest, TheTableNamesEachToolAndEveryOtherToolByItsName)
{
    const struct {
        const char* toolName;
        const char* symbol;
        const char* title;
        const char* viewClass;
    } cases[] = {
        {"applyElementPatch", "pencil.and.outline", "Apply Edit", "vx::chatui::ApplyElementPatchView"},
        {"captureScreen", "camera.viewfinder", "Screenshot", "vx::chatui::CaptureScreenView"},
        {"findFiles", "magnifyingglass", "Search Files", "vx::chatui::FindFilesView"},
        {"listDirectory", "folder", "List Files", "vx::chatui::ListDirectoryView"},
        {"readFile", "doc.text", "Read File", "vx::chatui::ReadFileView"},
        {"getOnScreenWindowList", "hammer", "getOnScreenWindowList", "vx::chatui::ToolPartContainer"},
        {"searchDocuments", "hammer", "searchDocuments", "vx::chatui::ToolPartContainer"},
        {"<b>odd</b> name", "hammer", "<b>odd</b> name", "vx::chatui::ToolPartContainer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toolName);
        auto view = viewOf(toolCall(QString::fromUtf8(c.toolName), QStringLiteral("id"), ToolState::inputStreaming));
        ASSERT_NE(view->content(), nullptr);
        EXPECT_STREQ(view->content()->metaObject()->className(), c.viewClass);
        EXPECT_EQ(view->content()->presentation().symbol, QString::fromUtf8(c.symbol));
        EXPECT_EQ(view->content()->titleLabel()->text(), QString::fromUtf8(c.title));
        // Names from the model are shown as written, never read as markup.
        EXPECT_EQ(view->content()->titleLabel()->textFormat(), Qt::PlainText);
        EXPECT_TRUE(symbols::names().contains(QString::fromUtf8(c.symbol)));
    }
    for (const char* status : {"checkmark.circle", "xmark.circle"})
        EXPECT_TRUE(symbols::names().contains(QString::fromUtf8(status))) << status;

    // Dynamic tool parts are tool parts too; other parts are not this maker's.
    auto dynamic = MessagePart::dynamicTool(MessagePart::Tool(
        QStringLiteral("dynamic-tool"), QStringLiteral("readFile"), QStringLiteral("d"), ToolState::inputStreaming,
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(viewOf(dynamic)->content()->presentation().title, QStringLiteral("Read File"));
    EXPECT_EQ(toolPartViewMaker(environment)(MessagePart::text(TextPart(SharedText(QStringLiteral("hi")))), nullptr),
              nullptr);
}

TEST_F(ToolViewsTest, AViewFollowsItsPlaceWhenALaterPartNamesAnotherTool)
{
    auto view = viewOf(toolCall(QStringLiteral("readFile"), QStringLiteral("a"), ToolState::inputStreaming));
    ToolPartContainer* first = view->content();
    view->setPart(toolCall(QStringLiteral("readFile"), QStringLiteral("a"), ToolState::outputAvailable));
    EXPECT_EQ(view->content(), first);
    view->setPart(toolCall(QStringLiteral("findFiles"), QStringLiteral("b"), ToolState::inputStreaming));
    EXPECT_EQ(view->content()->presentation().title, QStringLiteral("Search Files"));
}

TEST_F(ToolViewsTest, TheHeaderShowsWhereTheCallStands)
{
    const QColor red(255, 69, 58);
    const struct {
        ToolState state;
        std::optional<QString> errorText;
        bool shimmers;
        const char* status;
        bool redTitle;
        const char* errorLine;
    } cases[] = {
        {ToolState::inputStreaming, std::nullopt, true, "", false, nullptr},
        {ToolState::inputAvailable, std::nullopt, true, "", false, nullptr},
        {ToolState::outputAvailable, std::nullopt, false, "checkmark.circle", false, nullptr},
        {ToolState::outputError, QStringLiteral("File does not exist: <i>/x</i>"), false, "xmark.circle", true,
         "File does not exist: <i>/x</i>"},
        {ToolState::outputError, std::nullopt, false, "xmark.circle", true, nullptr},
        {ToolState::outputError, QString(), false, "xmark.circle", true, nullptr},
        // An error text outside the error state is not shown.
        {ToolState::outputAvailable, QStringLiteral("stale"), false, "checkmark.circle", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.state).data(), rawValue(c.state).size()));
        auto view = viewOf(toolCall(QStringLiteral("someTool"), QStringLiteral("h"), c.state, c.errorText));
        ToolPartContainer& content = *view->content();
        EXPECT_EQ(content.isShimmering(), c.shimmers);
        if (c.shimmers) {
            auto* effect = qobject_cast<ShimmerEffect*>(content.titleLabel()->graphicsEffect());
            ASSERT_NE(effect, nullptr);
            EXPECT_EQ(effect->min(), -1);
            EXPECT_EQ(effect->max(), 2);
            EXPECT_EQ(effect->mode(), ShimmerEffect::Mode::mask);
        }
        EXPECT_EQ(content.statusSymbol(), QString::fromUtf8(c.status));
        EXPECT_EQ(toolShown(content.statusLabel(), &content), *c.status != 0);
        EXPECT_EQ(content.titleLabel()->palette().color(QPalette::WindowText) == red, c.redTitle);
        EXPECT_EQ(toolShown(content.errorText(), &content), c.errorLine != nullptr);
        if (c.errorLine) {
            EXPECT_EQ(content.errorText()->text(), QString::fromUtf8(c.errorLine));
            EXPECT_EQ(content.errorText()->textFormat(), Qt::PlainText);
        }
        EXPECT_FALSE(toolShown(content.descriptionText(), &content));
        EXPECT_EQ(content.child(), nullptr);
    }

    // The shimmer is kept across snapshots that change nothing, and dropped at the end.
    auto view = viewOf(toolCall(QStringLiteral("readFile"), QStringLiteral("s"), ToolState::inputStreaming));
    QGraphicsEffect* effect = view->content()->titleLabel()->graphicsEffect();
    view->setPart(toolCall(QStringLiteral("readFile"), QStringLiteral("s"), ToolState::inputAvailable));
    EXPECT_EQ(view->content()->titleLabel()->graphicsEffect(), effect);
    view->setPart(toolCall(QStringLiteral("readFile"), QStringLiteral("s"), ToolState::outputAvailable));
    EXPECT_EQ(view->content()->titleLabel()->graphicsEffect(), nullptr);
}

TEST_F(ToolViewsTest, TheRequestIsShownOnlyWhileTheCallWaitsForItsInput)
{
    auto view = viewOf(toolCall(QStringLiteral("readFile"), QStringLiteral("r"), ToolState::inputStreaming));
    ToolPartContainer& content = *view->content();
    QCoro::Task<bool> asked = reading.requestApproval(ReadInput{QStringLiteral("~/notes/./a.txt")}, QStringLiteral("r"));
    EXPECT_EQ(shownDescription(content), QString());
    EXPECT_EQ(content.child(), nullptr);

    view->setPart(toolCall(QStringLiteral("readFile"), QStringLiteral("r"), ToolState::inputAvailable));
    EXPECT_EQ(shownDescription(content), QStringLiteral("Path: ~/notes/a.txt"));
    ASSERT_NE(shownAllow(content), nullptr);

    // Left the state with the request still pending: no choices; back again: offered again.
    view->setPart(toolCall(QStringLiteral("readFile"), QStringLiteral("r"), ToolState::outputAvailable));
    EXPECT_EQ(shownDescription(content), QString());
    EXPECT_EQ(content.child(), nullptr);
    view->setPart(toolCall(QStringLiteral("readFile"), QStringLiteral("r"), ToolState::inputAvailable));
    EXPECT_EQ(shownDescription(content), QStringLiteral("Path: ~/notes/a.txt"));
    ASSERT_NE(shownAllow(content), nullptr);

    // Answered elsewhere: description and choices go while the state stays.
    reading.deny(QStringLiteral("r"));
    EXPECT_FALSE(test::resultOf(std::move(asked)));
    EXPECT_EQ(shownDescription(content), QString());
    EXPECT_EQ(shownAllow(content), nullptr);
    EXPECT_EQ(content.state(), ToolState::inputAvailable);
    EXPECT_TRUE(content.isShimmering());
}

TEST_F(ToolViewsTest, ARequestStoredAfterTheStateChangeAppearsAndAnUnaskedOneShowsNothing)
{
    auto view = viewOf(toolCall(QStringLiteral("captureScreen"), QStringLiteral("c"), ToolState::inputAvailable));
    ToolPartContainer& content = *view->content();
    EXPECT_EQ(shownDescription(content), QString());
    EXPECT_EQ(shownAllow(content), nullptr);

    QCoro::Task<bool> asked = capture.requestApproval(captureOfDisplays({1, 2}), QStringLiteral("c"));
    EXPECT_EQ(shownDescription(content), QStringLiteral("Capture 2 screen(s)"));
    ASSERT_NE(shownAllow(content), nullptr);
    capture.deny(QStringLiteral("c"));
    EXPECT_FALSE(test::resultOf(std::move(asked)));

    // Pre-approved: no request, nothing to show.
    capture.setAlwaysApproved(true);
    auto other = viewOf(toolCall(QStringLiteral("captureScreen"), QStringLiteral("d"), ToolState::inputAvailable));
    EXPECT_TRUE(test::resultOf(capture.requestApproval(captureOfDisplays({1}), QStringLiteral("d"))));
    EXPECT_EQ(shownDescription(*other->content()), QString());
    EXPECT_EQ(shownAllow(*other->content()), nullptr);

    // A request without any target has no description, and the choices still follow.
    capture.setAlwaysApproved(false);
    auto plain = viewOf(toolCall(QStringLiteral("captureScreen"), QStringLiteral("e"), ToolState::inputAvailable));
    QCoro::Task<bool> bare = capture.requestApproval(CaptureInput{}, QStringLiteral("e"));
    EXPECT_FALSE(toolShown(plain->content()->descriptionText(), plain->content()));
    EXPECT_NE(shownAllow(*plain->content()), nullptr);
    capture.deny(QStringLiteral("e"));
    EXPECT_FALSE(test::resultOf(std::move(bare)));
}

TEST_F(ToolViewsTest, ClickingAllowAllowsThisRequestOnce)
{
    auto view = viewOf(toolCall(QStringLiteral("readFile"), QStringLiteral("once"), ToolState::inputAvailable));
    QCoro::Task<bool> asked = reading.requestApproval(ReadInput{QStringLiteral("/srv/docs/a.txt")}, QStringLiteral("once"));
    view->resize(400, view->sizeHint().height());
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    AllowMenuButton* button = shownAllow(*view->content());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Allow"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Allow"));
    EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
    // What assistive technology reads: a button named "Allow" that also opens a menu.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Allow"));
    EXPECT_EQ(accessible->role(), QAccessible::ButtonMenu);

    // The title half of the split button, away from its arrow.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
    EXPECT_TRUE(test::resultOf(std::move(asked)));
    EXPECT_TRUE(reading.approvedDirectories().isEmpty());
    EXPECT_TRUE(reading.pendingRequests().isEmpty());
    EXPECT_EQ(shownAllow(*view->content()), nullptr);
}

TEST_F(ToolViewsTest, EveryMenuItemHasItsEffectOnTheRealManagers)
{
    const QString home = homeFolder::path();
    struct Case {
        const char* name;
        QString toolName;
        std::function<QCoro::Task<bool>(const QString& id)> ask;
        QString description;
        QStringList menu;
        QString choice;
        bool approved;
        std::function<void()> effect;
    };
    const QStringList fileMenu{QStringLiteral("Allow search & list for 5 minutes"),
                               QStringLiteral("Allow search & list indefinitely"), QString(), QStringLiteral("Deny")};
    const QStringList captureMenu{QStringLiteral("Allow for 5 minutes"), QStringLiteral("Allow indefinitely"), QString(),
                                  QStringLiteral("Deny")};
    const QStringList bundleMenu{QStringLiteral("Allow for 5 minutes"), QStringLiteral("Allow indefinitely"),
                                 QStringLiteral("Allow indefinitely for 'org.example.Editor' only"), QString(),
                                 QStringLiteral("Deny")};
    const Case cases[] = {
        {"capture for five minutes", QStringLiteral("captureScreen"),
         [&](const QString& id) { return capture.requestApproval(captureOfDisplays({1}), id); },
         QStringLiteral("Capture 1 screen(s)"), captureMenu, QStringLiteral("Allow for 5 minutes"), true,
         [&] { EXPECT_EQ(capture.temporarilyApprovedUntil(), scheduler.now() + 300s); }},
        {"capture always", QStringLiteral("captureScreen"),
         [&](const QString& id) {
             CaptureInput all;
             all.allScreens = json::ValueContainer(Json(true));
             return capture.requestApproval(all, id);
         },
         QStringLiteral("Capture all screens"), captureMenu, QStringLiteral("Allow indefinitely"), true,
         [&] { EXPECT_TRUE(capture.alwaysApproved()); }},
        {"capture this application", QStringLiteral("captureScreen"),
         [&](const QString& id) { return capture.requestApproval(captureOfApp(QStringLiteral("org.example.Editor")), id); },
         QStringLiteral("Capture all 'org.example.Editor' windows"), bundleMenu,
         QStringLiteral("Allow indefinitely for 'org.example.Editor' only"), true,
         [&] { EXPECT_EQ(capture.approvedBundleIds(), QSet<QString>{QStringLiteral("org.example.Editor")}); }},
        {"capture denied", QStringLiteral("captureScreen"),
         [&](const QString& id) {
             CaptureInput windows = captureOfApp(QStringLiteral("org.example.Editor"));
             windows.windowIds = std::vector<QString>{QStringLiteral("w1"), QStringLiteral("w2"), QStringLiteral("w3")};
             return capture.requestApproval(windows, id);
         },
         QStringLiteral("Capture 3 window(s)"), captureMenu, QStringLiteral("Deny"), false,
         [&] { EXPECT_TRUE(capture.approvedBundleIds().isEmpty()); }},
        {"search always", QStringLiteral("findFiles"),
         [&](const QString& id) {
             return discovery.requestApproval(FindInput{home + QStringLiteral("/src/"), QStringLiteral("*.cpp"), 2}, id);
         },
         QStringLiteral("Search '*.cpp' in: ~/src"), fileMenu, QStringLiteral("Allow search & list indefinitely"), true,
         [&] { EXPECT_TRUE(discovery.alwaysApproved()); }},
        {"list for five minutes", QStringLiteral("listDirectory"),
         [&](const QString& id) {
             return discovery.requestApproval(ListInput{QStringLiteral("~/src/./lib"), true}, id);
         },
         QStringLiteral("In: ~/src/lib"), fileMenu, QStringLiteral("Allow search & list for 5 minutes"), true,
         [&] { EXPECT_EQ(discovery.temporarilyApprovedUntil(), scheduler.now() + 300s); }},
        {"list denied", QStringLiteral("listDirectory"),
         [&](const QString& id) {
             return discovery.requestApproval(ListInput{QStringLiteral("/srv"), std::nullopt}, id);
         },
         QStringLiteral("In: /srv"), fileMenu, QStringLiteral("Deny"), false,
         [&] { EXPECT_FALSE(discovery.temporarilyApprovedUntil().has_value()); }},
        {"read this folder always", QStringLiteral("readFile"),
         [&](const QString& id) { return reading.requestApproval(ReadInput{home + QStringLiteral("/notes/a.txt")}, id); },
         QStringLiteral("Path: ~/notes/a.txt"),
         QStringList{QStringLiteral("Always allow reading from '~/notes'"), QString(), QStringLiteral("Deny")},
         QStringLiteral("Always allow reading from '~/notes'"), true,
         // Stored in full, never with "~".
         [&] { EXPECT_EQ(reading.approvedDirectories(), QSet<QString>{home + QStringLiteral("/notes")}); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts without standing approvals.
        for (const char* key :
             {CaptureScreenRequestManager::alwaysApprovedKey, CaptureScreenRequestManager::approvedBundleIdsKey,
              FileDiscoveryRequestManager::alwaysApprovedKey, ReadFileRequestManager::approvedDirectoriesKey})
            preferences.remove(QString::fromLatin1(key));
        capture.setTemporarilyApprovedUntil(std::nullopt);
        discovery.setTemporarilyApprovedUntil(std::nullopt);
        const QString id = QStringLiteral("call-%1").arg(++n);
        auto view = viewOf(toolCall(c.toolName, id, ToolState::inputAvailable));
        QCoro::Task<bool> asked = c.ask(id);
        EXPECT_EQ(shownDescription(*view->content()), c.description);
        AllowMenuButton* button = shownAllow(*view->content());
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->menuLabels(), c.menu);
        ASSERT_TRUE(chooseFromMenu(button, c.choice));
        EXPECT_EQ(test::resultOf(std::move(asked)), c.approved);
        c.effect();
        EXPECT_EQ(shownAllow(*view->content()), nullptr);
    }
}

TEST_F(ToolViewsTest, TwoPendingCallsAnswerOnlyTheirOwn)
{
    auto first = viewOf(toolCall(QStringLiteral("findFiles"), QStringLiteral("a"), ToolState::inputAvailable));
    auto second = viewOf(toolCall(QStringLiteral("findFiles"), QStringLiteral("b"), ToolState::inputAvailable));
    QCoro::Task<bool> a = discovery.requestApproval(FindInput{QStringLiteral("/srv/a"), QStringLiteral("*.a"), std::nullopt},
                                                    QStringLiteral("a"));
    QCoro::Task<bool> b = discovery.requestApproval(FindInput{QStringLiteral("/srv/b"), QStringLiteral("*.b"), std::nullopt},
                                                    QStringLiteral("b"));
    EXPECT_EQ(shownDescription(*first->content()), QStringLiteral("Search '*.a' in: /srv/a"));
    EXPECT_EQ(shownDescription(*second->content()), QStringLiteral("Search '*.b' in: /srv/b"));

    // A five-minute window chosen in one leaves the other asked.
    ASSERT_TRUE(chooseFromMenu(shownAllow(*first->content()), QStringLiteral("Allow search & list for 5 minutes")));
    EXPECT_TRUE(test::resultOf(std::move(a)));
    EXPECT_EQ(discovery.pendingToolCallIds(), QStringList{QStringLiteral("b")});
    EXPECT_EQ(shownAllow(*first->content()), nullptr);
    ASSERT_NE(shownAllow(*second->content()), nullptr);
    EXPECT_EQ(shownDescription(*second->content()), QStringLiteral("Search '*.b' in: /srv/b"));

    ASSERT_TRUE(chooseFromMenu(shownAllow(*second->content()), QStringLiteral("Deny")));
    EXPECT_FALSE(test::resultOf(std::move(b)));
}

TEST_F(ToolViewsTest, AChoiceAnswersOnlyTheRequestItWasShownFor)
{
    auto view = viewOf(toolCall(QStringLiteral("readFile"), QStringLiteral("same"), ToolState::inputAvailable));
    QCoro::Task<bool> earlier = reading.requestApproval(ReadInput{QStringLiteral("/a/1.txt")}, QStringLiteral("same"));
    AllowMenuButton* button = shownAllow(*view->content());
    ASSERT_NE(button, nullptr);
    QPointer<QMenu> oldMenu = button->menu();
    ASSERT_EQ(button->menuLabels().value(0), QStringLiteral("Always allow reading from '/a'"));

    // A second request under the same id answers the first "no" and takes its place.
    QCoro::Task<bool> later = reading.requestApproval(ReadInput{QStringLiteral("/b/2.txt")}, QStringLiteral("same"));
    EXPECT_EQ(button->menuLabels().value(0), QStringLiteral("Always allow reading from '/b'"));

    // The first request's menu, still open for a moment, no longer answers anything.
    ASSERT_FALSE(oldMenu.isNull());
    ASSERT_NE(oldMenu, button->menu());
    oldMenu->actions().value(0)->trigger();
    EXPECT_TRUE(reading.approvedDirectories().isEmpty());
    EXPECT_EQ(reading.pendingToolCallIds(), QStringList{QStringLiteral("same")});
    EXPECT_FALSE(test::resultOf(std::move(earlier)));
    EXPECT_TRUE(oldMenu.isNull());

    ASSERT_TRUE(chooseFromMenu(button, QStringLiteral("Always allow reading from '/b'")));
    EXPECT_TRUE(test::resultOf(std::move(later)));
    EXPECT_EQ(reading.approvedDirectories(), QSet<QString>{QStringLiteral("/b")});
}

TEST_F(ToolViewsTest, TheEditIsReviewedAndAnswered)
{
    auto view = viewOf(toolCall(QStringLiteral("applyElementPatch"), QStringLiteral("p"), ToolState::inputAvailable));
    auto* edit = qobject_cast<ApplyElementPatchView*>(view->content());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->diffView(), nullptr == edit->child() ? nullptr : edit->diffView());
    EXPECT_FALSE(edit->child() && edit->child()->isVisibleTo(edit));

    const patch::ParsedPatch patch{QStringLiteral("  if (x) {\n    y();"), QStringLiteral("<b>new</b>")};
    QCoro::Task<bool> denied = patches.requestApproval(patch, QStringLiteral("p"));
    ASSERT_NE(edit->diffView(), nullptr);
    ASSERT_TRUE(edit->child()->isVisibleTo(edit));
    EXPECT_EQ(shownDescription(*edit), QString());
    EXPECT_EQ(edit->diffView()->searchText()->text(), patch.search);
    EXPECT_EQ(edit->diffView()->replaceText()->text(), patch.replace);
    EXPECT_EQ(edit->diffView()->replaceText()->textFormat(), Qt::PlainText);
    EXPECT_EQ(edit->diffView()->searchText()->textColor(), QColor(255, 69, 58, 204));
    EXPECT_EQ(edit->diffView()->replaceText()->backgroundColor(), QColor(48, 209, 88, 26));
    EXPECT_EQ(edit->approvalView()->denyButton()->text(), QStringLiteral("Deny"));
    EXPECT_EQ(edit->approvalView()->applyButton()->accessibleName(), QStringLiteral("Apply Edit"));

    edit->approvalView()->denyButton()->click();
    EXPECT_FALSE(test::resultOf(std::move(denied)));
    EXPECT_FALSE(edit->child()->isVisibleTo(edit));

    QCoro::Task<bool> applied = patches.requestApproval(patch, QStringLiteral("p"));
    ASSERT_TRUE(edit->child()->isVisibleTo(edit));
    edit->approvalView()->applyButton()->click();
    EXPECT_TRUE(test::resultOf(std::move(applied)));
    EXPECT_TRUE(patches.pendingRequests().isEmpty());

    // The review waits for the input-available state like every child.
    QCoro::Task<bool> early = patches.requestApproval(patch, QStringLiteral("q"));
    auto streaming = viewOf(toolCall(QStringLiteral("applyElementPatch"), QStringLiteral("q"), ToolState::inputStreaming));
    EXPECT_EQ(streaming->content()->child(), nullptr);
    streaming->setPart(toolCall(QStringLiteral("applyElementPatch"), QStringLiteral("q"), ToolState::inputAvailable));
    auto* review = qobject_cast<ApplyElementPatchView*>(streaming->content());
    ASSERT_NE(review->diffView(), nullptr);
    review->approvalView()->applyButton()->click();
    EXPECT_TRUE(test::resultOf(std::move(early)));
}

TEST_F(ToolViewsTest, LongUnbrokenTextWrapsInsteadOfRunningOut)
{
    ToolText text;
    text.setText(QStringLiteral("Path: ") + QString(200, QLatin1Char('x')));
    const int oneLine = text.heightForWidth(4000);
    EXPECT_GT(text.heightForWidth(120), 3 * oneLine);
    EXPECT_LE(text.minimumSizeHint().width(), 120);
    // The minimum is one line: a narrow minimum width must not claim the wrapped height.
    EXPECT_EQ(text.minimumSizeHint().height(), oneLine);
    text.setText(QStringLiteral("a\nb"));
    EXPECT_GT(text.heightForWidth(4000), oneLine);
}

TEST_F(ToolViewsTest, ZoomScalesTheHeaderAndTheDescriptionOnly)
{
    QWidget root;
    auto* view = new ToolPartView(environment, &root);
    view->setPart(toolCall(QStringLiteral("readFile"), QStringLiteral("z"), ToolState::inputAvailable));
    QCoro::Task<bool> asked = reading.requestApproval(ReadInput{QStringLiteral("/srv/a.txt")}, QStringLiteral("z"));
    auto* patchView = new ToolPartView(environment, &root);
    patchView->setPart(toolCall(QStringLiteral("applyElementPatch"), QStringLiteral("zp"), ToolState::inputAvailable));
    QCoro::Task<bool> edit = patches.requestApproval({QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("zp"));
    auto* review = qobject_cast<ApplyElementPatchView*>(patchView->content());
    ASSERT_NE(review->diffView(), nullptr);

    ToolPartContainer& content = *view->content();
    EXPECT_NEAR(toolPixels(content.titleLabel()->font(), &content), 12, 1e-6);
    const qreal diffPixels = toolPixels(review->diffView()->searchText()->font(), review);
    const QFont allowFont = shownAllow(content)->font();

    setZoomLevel(&root, 2.0);
    EXPECT_NEAR(toolPixels(content.titleLabel()->font(), &content), 24, 1e-6);
    EXPECT_EQ(content.titleLabel()->font().weight(), QFont::Medium);
    EXPECT_NEAR(toolPixels(content.descriptionText()->font(), &content), 20, 1e-6);
    EXPECT_NEAR(toolPixels(content.errorText()->font(), &content), 20, 1e-6);
    EXPECT_EQ(content.iconLabel()->pixmap().deviceIndependentSize(), QSizeF(24, 24));
    EXPECT_NEAR(toolPixels(review->diffView()->searchText()->font(), review), diffPixels, 1e-6);
    EXPECT_NEAR(diffPixels, 10, 1e-6);
    EXPECT_EQ(shownAllow(content)->font(), allowFont);

    reading.deny(QStringLiteral("z"));
    patches.deny(QStringLiteral("zp"));
    EXPECT_FALSE(test::resultOf(std::move(asked)));
    EXPECT_FALSE(test::resultOf(std::move(edit)));
}

// A menu reads its choices as written, "&" included, and no letter of them becomes a
// mnemonic: the choices' own "&" and one in an application's id.
TEST_F(ToolViewsTest, TheMenuReadsItsChoicesAsWrittenWithoutMnemonics)
{
    struct Case {
        const char* name;
        QString toolName;
        std::function<QCoro::Task<bool>(const QString& id)> ask;
        QStringList shown;
    };
    const Case cases[] = {
        {"search",
         QStringLiteral("findFiles"),
         [&](const QString& id) {
             return discovery.requestApproval(FindInput{QStringLiteral("/srv"), QStringLiteral("*"), 1}, id);
         },
         {QStringLiteral("Allow search & list for 5 minutes"), QStringLiteral("Allow search & list indefinitely"),
          QStringLiteral("Deny")}},
        {"capture of an application",
         QStringLiteral("captureScreen"),
         [&](const QString& id) { return capture.requestApproval(captureOfApp(QStringLiteral("org.R&D.Notes")), id); },
         {QStringLiteral("Allow for 5 minutes"), QStringLiteral("Allow indefinitely"),
          QStringLiteral("Allow indefinitely for 'org.R&D.Notes' only"), QStringLiteral("Deny")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QString::fromLatin1(c.name);
        auto view = viewOf(toolCall(c.toolName, id, ToolState::inputAvailable));
        QCoro::Task<bool> asked = c.ask(id);
        AllowMenuButton* button = shownAllow(*view->content());
        ASSERT_NE(button, nullptr);
        // What assistive technology reads, and what Alt with a letter would pick.
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(button->menu());
        ASSERT_NE(menu, nullptr);
        QStringList shown;
        for (int i = 0; i < menu->childCount(); ++i) {
            QAccessibleInterface* item = menu->child(i);
            if (item->role() == QAccessible::Separator)
                continue;
            shown << item->text(QAccessible::Name);
        }
        EXPECT_EQ(shown, c.shown);
        for (const QAction* action : button->menu()->actions())
            EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty()) << action->text().toStdString();
        ASSERT_TRUE(chooseFromMenu(button, c.shown.back()));
        EXPECT_FALSE(test::resultOf(std::move(asked)));
    }
}

// The capture request names the application from its desktop entry, found by the real
// discovery over a folder of entries; the texts follow the discovery when the entry appears.
TEST_F(ToolViewsTest, ApplicationsAreNamedFromTheirDesktopEntries)
{
    QTemporaryDir folder;
    InMemoryPreferences storePreferences;
    AppDirectoriesStore store(storePreferences);
    store.setUserDirectories({folder.path()});
    FakeWindowServer windowServer;
    FakeAccessibility accessibility;
    QList<FakeDirectoryWatcher*> watchers;
    QTemporaryDir data;
    AppsDiscoveryService apps(AppsDiscoveryService::Services{
        store, windowServer, accessibility, FakeDirectoryWatcher::factory(watchers), QStringList{data.path()}});
    ASSERT_TRUE(test::waitUntil([&] { return !apps.isRefreshing(); }));
    const ToolViewEnvironment named(patches, capture, discovery, reading, &apps);

    auto view = std::unique_ptr<PartView>(toolPartViewMaker(named)(
        toolCall(QStringLiteral("captureScreen"), QStringLiteral("n"), ToolState::inputAvailable), nullptr));
    auto& content = *static_cast<ToolPartView&>(*view).content();
    QCoro::Task<bool> asked =
        capture.requestApproval(captureOfApp(QStringLiteral("org.example.Editor")), QStringLiteral("n"));
    // No entry yet: the id stands for the name.
    EXPECT_EQ(shownDescription(content), QStringLiteral("Capture all 'org.example.Editor' windows"));

    {
        QFile entry(folder.filePath(QStringLiteral("org.example.Editor.desktop")));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Text Editor\nExec=/bin/false\n");
    }
    FakeDirectoryWatcher* watcher = nullptr;
    for (FakeDirectoryWatcher* candidate : watchers)
        if (candidate->path() == folder.path())
            watcher = candidate;
    ASSERT_NE(watcher, nullptr);
    watcher->change();
    ASSERT_TRUE(
        test::waitUntil([&] { return shownDescription(content) == QStringLiteral("Capture all 'Text Editor' windows"); }));
    EXPECT_EQ(named.applicationName(QStringLiteral("org.example.Editor")), QStringLiteral("Text Editor"));
    EXPECT_EQ(named.applicationName(QStringLiteral("org.example.Missing")), std::nullopt);
    ASSERT_NE(shownAllow(content), nullptr);
    EXPECT_EQ(shownAllow(content)->menuLabels().value(2), QStringLiteral("Allow indefinitely for 'Text Editor' only"));
    ASSERT_TRUE(chooseFromMenu(shownAllow(content), QStringLiteral("Allow indefinitely for 'Text Editor' only")));
    EXPECT_TRUE(test::resultOf(std::move(asked)));
    // The id is what is stored, not the name.
    EXPECT_EQ(capture.approvedBundleIds(), QSet<QString>{QStringLiteral("org.example.Editor")});
}

// The views answer the tools themselves: two calls of one answer run through the real runner,
// one allowed by a click, one denied from its menu; each ends with its own outcome.
TEST_F(ToolViewsTest, TheToolsGoOnWithTheAnswersGivenInTheirViews)
{
    namespace Schemas = Components::Schemas;
    QTemporaryDir folder;
    {
        QFile file(folder.filePath(QStringLiteral("a.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("hello");
    }
    PrivacyModeStore blacklist(preferences);
    ToolServices services;
    services.captureScreenApprovals = &capture;
    services.fileDiscoveryApprovals = &discovery;
    services.readFileApprovals = &reading;
    services.blacklist = &blacklist;
    services.scheduler = &scheduler;
    const ToolRunner runner(services);
    const auto input = [](const Json& json) { return Schemas::ToolInputAvailableChunk::Input::decode(json::Decoder(json)); };

    QWidget message;
    auto* layout = new QVBoxLayout(&message);
    const PartViewMaker maker = toolPartViewMaker(environment);
    auto* listView =
        maker(toolCall(QStringLiteral("listDirectory"), QStringLiteral("l"), ToolState::inputAvailable), &message);
    auto* readView = maker(toolCall(QStringLiteral("readFile"), QStringLiteral("r"), ToolState::inputAvailable), &message);
    layout->addWidget(listView);
    layout->addWidget(readView);
    message.resize(450, 300);
    message.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&message));

    QCoro::Task<std::optional<ToolOutputResult>> listed = runner.runToolCall(
        input(Json{{"toolName", "listDirectory"}, {"input", Json{{"path", folder.path().toStdString()}}}}),
        QStringLiteral("l"));
    QCoro::Task<std::optional<ToolOutputResult>> read =
        runner.runToolCall(input(Json{{"toolName", "readFile"},
                                      {"input", Json{{"path", folder.filePath(QStringLiteral("a.txt")).toStdString()}}}}),
                           QStringLiteral("r"));
    ASSERT_TRUE(test::waitUntil([&] { return reading.pendingRequest(QStringLiteral("r")).has_value(); }));
    ASSERT_TRUE(test::waitUntil([&] { return discovery.pendingRequest(QStringLiteral("l")).has_value(); }));

    AllowMenuButton* allow = shownAllow(*static_cast<ToolPartView*>(listView)->content());
    ASSERT_NE(allow, nullptr);
    QTest::mouseClick(allow, Qt::LeftButton, {}, QPoint(4, allow->height() / 2));
    const std::optional<ToolOutputResult> listResult = test::resultOf(std::move(listed));
    ASSERT_TRUE(listResult);
    const Json listBody = Schemas::ToolOutputIn{Schemas::ToolOutputIn::ToolCall{QStringLiteral("l")}, *listResult}.toJson();
    EXPECT_EQ(listBody.value("toolName", Json()), Json("listDirectory")) << listBody.dump();
    EXPECT_NE(listBody.dump().find("a.txt"), std::string::npos) << listBody.dump();
    EXPECT_FALSE(listBody.contains("errorText"));
    // The other call still waits for its own answer.
    EXPECT_EQ(reading.pendingToolCallIds(), QStringList{QStringLiteral("r")});

    ASSERT_TRUE(chooseFromMenu(shownAllow(*static_cast<ToolPartView*>(readView)->content()), QStringLiteral("Deny")));
    const std::optional<ToolOutputResult> readResult = test::resultOf(std::move(read));
    ASSERT_TRUE(readResult);
    const Json readBody = Schemas::ToolOutputIn{Schemas::ToolOutputIn::ToolCall{QStringLiteral("r")}, *readResult}.toJson();
    EXPECT_EQ(readBody.value("errorText", Json()), Json("File reading was denied by user.")) << readBody.dump();
}

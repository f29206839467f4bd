// The UI monitor's rules on the fake element tree, in virtual time: following the
// application in front, the traversal and its limits, the debounced refresh, window changes,
// pruning, the initial scan with its adaptive steps, and start and stop.
#include "context/monitor/CharacterCount.h"
#include "context/monitor/UIMonitor.h"
#include "core/features/AmbientFeaturesRegistry.h"
#include "core/stores/PrivacyModeStore.h"
#include "platform/accessibility/Vocabulary.h"
#include "platform/accessibility/FakeWorkspace.h"
#include "core/preferences/InMemoryPreferences.h"
#include "core/runtime/Log.h"
#include "platform/accessibility/FakeAccessibility.h"
#include "tests/context/support/FakeDesktop.h"
#include "tests/context/support/ManualExecutor.h"
#include "tests/support/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace vx;
using namespace std::chrono_literals;
using test::FakeDesktop;

namespace {

// The fake tree, with something that happens while the monitor waits for an application's
// element: the moment a user may block the application being examined.
class InterruptedAccessibility final : public Accessibility {
public:
    explicit InterruptedAccessibility(FakeAccessibility& tree) : tree_(tree) {}
    std::function<void()> whileAskedForApplication;
    std::function<void()> whileCreatingObserver;

    QCoro::Task<bool> isProcessTrusted(bool prompt) override { return tree_.isProcessTrusted(prompt); }
    QCoro::Task<a11y::Result<a11y::Element>> applicationElement(qint32 processIdentifier) override
    {
        if (auto interruption = std::exchange(whileAskedForApplication, {}))
            interruption();
        return tree_.applicationElement(processIdentifier);
    }
    QCoro::Task<a11y::Result<a11y::Value>> copyAttributeValue(a11y::Element element, QString attribute) override
    {
        return tree_.copyAttributeValue(std::move(element), std::move(attribute));
    }
    QCoro::Task<a11y::Result<QList<a11y::Value>>> copyMultipleAttributeValues(a11y::Element element,
                                                                              QStringList attributes) override
    {
        return tree_.copyMultipleAttributeValues(std::move(element), std::move(attributes));
    }
    QCoro::Task<a11y::ErrorCode> setTextValue(a11y::Element element, QString text) override
    {
        return tree_.setTextValue(std::move(element), std::move(text));
    }
    QCoro::Task<a11y::Result<qint32>> processIdentifier(a11y::Element element) override
    {
        return tree_.processIdentifier(std::move(element));
    }
    QCoro::Task<a11y::Result<quint32>> windowNumber(a11y::Element element) override
    {
        return tree_.windowNumber(std::move(element));
    }
    QCoro::Task<a11y::Result<std::shared_ptr<a11y::Observer>>> createObserver(qint32 processIdentifier,
                                                                              a11y::Observer::Callback callback) override
    {
        if (auto interruption = std::exchange(whileCreatingObserver, {}))
            interruption();
        return tree_.createObserver(processIdentifier, std::move(callback));
    }
    quint64 processStartTime(qint32 processIdentifier) override { return tree_.processStartTime(processIdentifier); }
    QCoro::Task<std::optional<RunningApplication>> runningApplication(qint32 processIdentifier) override
    {
        return tree_.runningApplication(processIdentifier);
    }

private:
    FakeAccessibility& tree_;
};

class UIMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log::setSink([this](const QString& line) { lines.push_back(line); });
        editor = desktop.addApp(100, QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
        editorWindow = desktop.addWindow(editor, 7, QStringLiteral("Report"));
        group = desktop.addGroup(editor, editorWindow, editorWindow);
        field = desktop.addText(editor, editorWindow, group, QStringLiteral("Draft"));
        mail = desktop.addApp(200, QStringLiteral("org.example.Mail"), QStringLiteral("Mail"));
        mailWindow = desktop.addWindow(mail, 9, QStringLiteral("Inbox"));
        desktop.addText(mail, mailWindow, mailWindow, QStringLiteral("Hello"));
    }

    void TearDown() override
    {
        if (monitor) {
            monitor->stop();
            traversal.runAll();
            synchronization.runAll();
            settle();
        }
        monitor.reset();
        settle();
        log::setSink({});
    }

    void makeMonitor(bool manualTraversal = false, bool manualSynchronization = false)
    {
        UIMonitor::Options options;
        options.traversal = manualTraversal ? static_cast<Executor*>(&traversal) : &Executor::main();
        options.synchronization = manualSynchronization ? static_cast<Executor*>(&synchronization) : &Executor::main();
        options.utility = &Executor::main();
        options.thermalState = [this] { return thermal; };
        options.monotonicMilliseconds = [this] { return monotonic += jobCost; };
        monitor = std::make_unique<UIMonitor>(accessibility, workspace, clock, blacklist, options);
    }

    // Delivers everything the monitor posted to the GUI thread (and the jobs it queued there).
    static void settle()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::sendPostedEvents();
    }

    void startWith(const FakeDesktop::App& front)
    {
        workspace.setFrontmostApplication(front.running);
        monitor->start();
        settle();
    }

    void activate(const FakeDesktop::App& front)
    {
        workspace.activate(front.running);
        settle();
    }

    // The application changes an element's value and says so.
    void editValue(const a11y::Element& element, const QString& value)
    {
        accessibility.setAttribute(element, QStringLiteral("value"), a11y::Value(value));
        accessibility.post(element, a11y::notifications::valueChanged);
        settle();
    }

    int count(const QString& prefix) const
    {
        return int(std::count_if(lines.cbegin(), lines.cend(), [&](const QString& line) { return line.contains(prefix); }));
    }

    std::optional<WindowState> windowState(const a11y::Element& window)
    {
        const auto found = monitor->findWindow(desktop.keyOf(window));
        return found ? std::optional<WindowState>(found->first) : std::nullopt;
    }

    std::optional<QString> storedValue(const a11y::Element& window, const a11y::Element& element)
    {
        const auto state = windowState(window);
        if (!state)
            return std::nullopt;
        const auto it = state->index.constFind(desktop.keyOf(element));
        return it == state->index.cend() ? std::nullopt : it->properties.value;
    }

    FakeAccessibility accessibility;
    FakeDesktop desktop{accessibility};
    FakeWorkspace workspace;
    test::VirtualScheduler clock;
    InMemoryPreferences preferences;
    PrivacyModeStore blacklist{preferences};
    test::ManualExecutor traversal;
    test::ManualExecutor synchronization;
    ThermalState thermal = ThermalState::nominal;
    double monotonic = 0;
    double jobCost = 0;
    std::unique_ptr<UIMonitor> monitor;
    QStringList lines;

    FakeDesktop::App editor;
    a11y::Element editorWindow;
    a11y::Element group;
    a11y::Element field;
    FakeDesktop::App mail;
    a11y::Element mailWindow;
};

} // namespace

TEST_F(UIMonitorTest, FollowsTheApplicationInFrontAndTraversesItsFocusedWindow)
{
    makeMonitor();
    startWith(editor);

    const QString windowKey = desktop.keyOf(editorWindow);
    EXPECT_TRUE(lines.contains(QStringLiteral("entering startMonitoring()")));
    EXPECT_TRUE(lines.contains(QStringLiteral("traversing ui elements for org.example.Editor, window: ") + windowKey
                               + QStringLiteral("...")));
    EXPECT_TRUE(lines.contains(QStringLiteral("monitoring changes for org.example.Editor, window: ") + windowKey
                               + QStringLiteral("...")));
    EXPECT_EQ(monitor->currentKeys(), (UIMonitor::CurrentKeys{QStringLiteral("org.example.Editor"), windowKey}));

    const GlobalState state = monitor->globalState();
    ASSERT_EQ(state.keys(), QStringList{QStringLiteral("org.example.Editor")});
    const ApplicationState& application = state.first();
    EXPECT_EQ(application.application.bundleId, QStringLiteral("org.example.Editor"));
    EXPECT_EQ(application.application.name, QStringLiteral("Editor"));
    const WindowState window = application.windows.value(windowKey);
    EXPECT_EQ(window.id, 7u);
    EXPECT_EQ(window.window.title, QStringLiteral("Report"));
    // The window element is the one root; the group holds no content but keeps the field.
    ASSERT_EQ(window.roots.keys(), QStringList{windowKey});
    const UIModel::Element& root = window.roots.first();
    ASSERT_TRUE(root.children);
    ASSERT_EQ(root.children->size(), 1);
    EXPECT_EQ(root.children->first().key, desktop.keyOf(group));
    EXPECT_EQ(window.index.size(), 3);
    EXPECT_EQ(storedValue(editorWindow, field), QStringLiteral("Draft"));
    // An element with content and no kept child has an empty list of children.
    ASSERT_TRUE(window.index.value(desktop.keyOf(field)).children);
    EXPECT_TRUE(window.index.value(desktop.keyOf(field)).children->isEmpty());
    ASSERT_TRUE(window.index.value(desktop.keyOf(field)).frameInWindow);
    EXPECT_EQ(window.index.value(desktop.keyOf(field)).frameInWindow->x, 10);

    EXPECT_EQ(monitor->elementReference(desktop.keyOf(field)), field);
    EXPECT_EQ(monitor->elementReference(QStringLiteral("no-such-key")), std::nullopt);
    EXPECT_FALSE(monitor->findWindow(QStringLiteral("no-such-key")));
    EXPECT_TRUE(monitor->isRunning());
}

TEST_F(UIMonitorTest, KeepsOnlyElementsWithContentOrKeptChildrenAndSkipsTheMenuBar)
{
    // Static text is content only through its description; a button with a bare title is not
    // content; a menu bar is never walked, whatever it holds.
    const a11y::Element label = desktop.add(editor, editorWindow, editorWindow, QStringLiteral("AXStaticText"),
                                            {{QStringLiteral("value"), a11y::Value(QStringLiteral("Visible text"))}});
    const a11y::Element described = desktop.add(editor, editorWindow, editorWindow, QStringLiteral("AXStaticText"),
                                                {{QStringLiteral("description"), a11y::Value(QStringLiteral("Total"))}});
    const a11y::Element button = desktop.add(editor, editorWindow, editorWindow, QStringLiteral("AXButton"),
                                             {{QStringLiteral("title"), a11y::Value(QStringLiteral("Save"))}});
    const a11y::Element menuBar = desktop.add(editor, editorWindow, editorWindow, QStringLiteral("AXMenuBar"));
    const a11y::Element menuText = desktop.addText(editor, editorWindow, menuBar, QStringLiteral("File"));
    // An element without a key (a role outside the vocabulary) is left out with its subtree.
    const a11y::Element odd = desktop.add(editor, editorWindow, editorWindow, QStringLiteral("AXSomethingElse"));
    desktop.addText(editor, editorWindow, odd, QStringLiteral("hidden"));

    makeMonitor();
    startWith(editor);
    const auto state = windowState(editorWindow);
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->index.contains(desktop.keyOf(label)));
    EXPECT_TRUE(state->index.contains(desktop.keyOf(described)));
    EXPECT_FALSE(state->index.contains(desktop.keyOf(button)));
    EXPECT_FALSE(state->index.contains(desktop.keyOf(menuBar)));
    EXPECT_FALSE(state->index.contains(desktop.keyOf(menuText)));
    EXPECT_EQ(count(QStringLiteral("failed to get key for element")), 1);
    EXPECT_EQ(state->index.size(), 4); // window, group, field, described text
}

TEST_F(UIMonitorTest, AWalkStopsAtItsDepthLimitAndCharacterBudget)
{
    makeMonitor();
    startWith(editor);
    const QString appKey = QStringLiteral("org.example.Editor");
    const QString windowKey = desktop.keyOf(editorWindow);

    // A chain window > group > group > text: with depth limit 2 the text (depth 3) is cut off,
    // and so the groups that would keep it.
    const a11y::Element inner = desktop.addGroup(editor, editorWindow, group);
    const a11y::Element deep = desktop.addText(editor, editorWindow, inner, QStringLiteral("deep"));
    ASSERT_TRUE(monitor->startTraversalJob(appKey, windowKey, editorWindow, 2, 100000));
    settle();
    auto state = windowState(editorWindow);
    EXPECT_TRUE(state->index.contains(desktop.keyOf(field))); // depth 2
    EXPECT_FALSE(state->index.contains(desktop.keyOf(deep)));
    EXPECT_FALSE(state->index.contains(desktop.keyOf(inner)));

    ASSERT_TRUE(monitor->startTraversalJob(appKey, windowKey, editorWindow, 3, 100000));
    settle();
    EXPECT_TRUE(windowState(editorWindow)->index.contains(desktop.keyOf(deep)));

    // Once the counter reaches the budget no further element is walked; the last one counted
    // may pass it. The field (first in order) is counted; the deep text is not.
    lines.clear();
    const qint64 fieldSize = characterCount(windowState(editorWindow)->index.value(desktop.keyOf(field)).properties);
    ASSERT_TRUE(monitor->startTraversalJob(appKey, windowKey, editorWindow, 100, fieldSize - 1));
    settle();
    state = windowState(editorWindow);
    EXPECT_TRUE(state->index.contains(desktop.keyOf(field)));
    EXPECT_FALSE(state->index.contains(desktop.keyOf(deep)));
    // One line for each element met after the budget ran out: the inner group.
    EXPECT_EQ(count(QStringLiteral("hit char limit (") + QString::number(fieldSize - 1) + QStringLiteral(") for app: ")
                    + appKey + QStringLiteral(", window: ") + windowKey),
              1);
    EXPECT_EQ(count(QStringLiteral("0.00ms - ui traversal")), 1);
}

TEST_F(UIMonitorTest, ReusesARecentWindowAndTraversesItAgainAfterFiveMinutes)
{
    makeMonitor();
    startWith(editor);
    const QString traversing = QStringLiteral("traversing ui elements for org.example.Editor");
    const QString reusing = QStringLiteral("reusing existing ui elements for org.example.Editor");
    ASSERT_EQ(count(traversing), 1);

    clock.advance(299999ms);
    activate(mail);
    activate(editor);
    EXPECT_EQ(count(reusing), 1);
    EXPECT_EQ(count(traversing), 1);

    clock.advance(1ms); // exactly five minutes since the record was read
    activate(mail);
    activate(editor);
    EXPECT_EQ(count(traversing), 2);
}

TEST_F(UIMonitorTest, AWindowWhoseJobWasRefusedIsTraversedAtItsNextActivation)
{
    makeMonitor(/*manualTraversal=*/true);
    // A job holds the one slot while the editor comes to the front: its window state is made
    // but its traversal is refused.
    const a11y::Element other = desktop.addWindow(mail, 10, QStringLiteral("Draft"));
    ASSERT_TRUE(monitor->startTraversalJob(QStringLiteral("org.example.Mail"), desktop.keyOf(other), other, 30, 1000));
    startWith(editor);
    // The examination asks the running walk to stop and gives it a moment.
    clock.advance(100ms);
    settle();
    ASSERT_TRUE(windowState(editorWindow));
    EXPECT_FALSE(windowState(editorWindow)->traversed);
    traversal.runAll();
    settle();
    EXPECT_TRUE(windowState(editorWindow)->roots.isEmpty());

    // A minute later it comes to the front again: the empty state is not reused.
    clock.advance(60s);
    activate(mail);
    traversal.runAll();
    settle();
    activate(editor);
    traversal.runAll();
    settle();
    EXPECT_EQ(count(QStringLiteral("reusing existing ui elements for org.example.Editor")), 0);
    EXPECT_EQ(storedValue(editorWindow, field), QStringLiteral("Draft"));
}

TEST_F(UIMonitorTest, AnAbandonedWalkIsNotReusedAtTheNextActivation)
{
    makeMonitor(/*manualTraversal=*/true);
    startWith(editor);
    ASSERT_EQ(traversal.pending(), 1);
    // Mail comes to the front before the editor's walk ran: the walk is told to stop.
    workspace.activate(mail.running);
    settle();
    clock.advance(100ms);
    settle();
    traversal.runAll();
    settle();
    const auto abandoned = windowState(editorWindow);
    ASSERT_TRUE(abandoned);
    EXPECT_TRUE(abandoned->roots.isEmpty());
    EXPECT_FALSE(abandoned->traversed);

    // Back to the editor a moment later: traversed again rather than reused.
    activate(editor);
    traversal.runAll();
    settle();
    EXPECT_EQ(count(QStringLiteral("reusing existing ui elements for org.example.Editor")), 0);
    EXPECT_EQ(storedValue(editorWindow, field), QStringLiteral("Draft"));
}

TEST_F(UIMonitorTest, ABurstOfNotificationsGivesOneRefreshOfTheGrandparent)
{
    makeMonitor();
    startWith(editor);
    editValue(field, QStringLiteral("Draft 2"));
    clock.advance(100ms);
    editValue(field, QStringLiteral("Draft 3"));
    // The second notification pushed the refresh back to 160 ms after it.
    clock.advance(159ms);
    settle();
    EXPECT_EQ(storedValue(editorWindow, field), QStringLiteral("Draft"));
    clock.advance(1ms);
    settle();
    EXPECT_EQ(storedValue(editorWindow, field), QStringLiteral("Draft 3"));
    // The refresh of the grandparent (the window) re-read the group too; no full traversal ran.
    EXPECT_EQ(count(QStringLiteral("traversing ui elements")), 1);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(UIMonitorTest, ChangesInSeparateBranchesDuringOneBurstAreAllRefreshed)
{
    // Two branches of the window: a change in one whose grandparent is shallow, and a change
    // deeper in the other, as when a page inserts a post while its toolbar changes.
    const a11y::Element left = desktop.addGroup(editor, editorWindow, editorWindow);
    const a11y::Element leftInner = desktop.addGroup(editor, editorWindow, left);
    const a11y::Element shallow = desktop.addText(editor, editorWindow, leftInner, QStringLiteral("Left"));
    const a11y::Element beside = desktop.addText(editor, editorWindow, leftInner, QStringLiteral("Beside"));
    const a11y::Element right = desktop.addGroup(editor, editorWindow, editorWindow);
    const a11y::Element rightInner = desktop.addGroup(editor, editorWindow, right);
    const a11y::Element rightDeeper = desktop.addGroup(editor, editorWindow, rightInner);
    const a11y::Element deep = desktop.addText(editor, editorWindow, rightDeeper, QStringLiteral("Right"));
    makeMonitor();
    startWith(editor);
    ASSERT_EQ(storedValue(editorWindow, deep), QStringLiteral("Right"));
    // (Past the scan of the other applications that follows the start.)
    clock.advance(300ms);
    settle();

    editValue(shallow, QStringLiteral("Left 2"));
    clock.advance(50ms);
    editValue(deep, QStringLiteral("Right 2"));
    // A change inside a subtree already waiting adds nothing to wait for.
    editValue(beside, QStringLiteral("Beside 2"));
    // Two subtrees wait: 150 ms and 10 for each.
    clock.advance(169ms);
    settle();
    EXPECT_EQ(storedValue(editorWindow, shallow), QStringLiteral("Left"));
    clock.advance(1ms);
    settle();
    EXPECT_EQ(storedValue(editorWindow, shallow), QStringLiteral("Left 2"));
    EXPECT_EQ(storedValue(editorWindow, deep), QStringLiteral("Right 2"));
    EXPECT_EQ(storedValue(editorWindow, beside), QStringLiteral("Beside 2"));
    EXPECT_EQ(count(QStringLiteral("traversing ui elements")), 1);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(UIMonitorTest, ANotificationRepeatedWhileItWaitsIsHandledOnce)
{
    makeMonitor(/*manualTraversal=*/false, /*manualSynchronization=*/true);
    startWith(editor);
    // What handling one notification reads.
    accessibility.resetCounters();
    accessibility.post(field, a11y::notifications::layoutChanged);
    synchronization.runAll();
    const int once = accessibility.singleReads();
    ASSERT_GT(once, 0);

    // An application that animates repeats its notifications while the queue is busy: each
    // waits once, another notification of the same element included.
    accessibility.resetCounters();
    accessibility.setAttribute(field, QStringLiteral("value"), a11y::Value(QStringLiteral("Draft 2")));
    for (int i = 0; i < 100; ++i) {
        accessibility.post(field, a11y::notifications::layoutChanged);
        accessibility.post(field, a11y::notifications::valueChanged);
    }
    synchronization.runAll();
    EXPECT_EQ(accessibility.singleReads(), 2 * once);
    // Once handled, it is queued again; the refresh comes as before.
    accessibility.resetCounters();
    accessibility.post(field, a11y::notifications::layoutChanged);
    synchronization.runAll();
    EXPECT_EQ(accessibility.singleReads(), once);
    clock.advance(160ms);
    synchronization.runAll();
    settle();
    EXPECT_EQ(storedValue(editorWindow, field), QStringLiteral("Draft 2"));
}

TEST_F(UIMonitorTest, TheDebounceScalesWithTheThermalState)
{
    makeMonitor();
    startWith(editor);
    thermal = ThermalState::serious;
    editValue(field, QStringLiteral("Hot"));
    clock.advance(199ms);
    EXPECT_EQ(storedValue(editorWindow, field), QStringLiteral("Draft"));
    clock.advance(1ms);
    settle();
    EXPECT_EQ(storedValue(editorWindow, field), QStringLiteral("Hot"));
}

TEST(UIMonitorRules, TraversalDelay)
{
    struct Case {
        qsizetype pending;
        ThermalState thermal;
        qint64 expected;
    };
    const Case cases[] = {
        {1, ThermalState::nominal, 160},     {1, ThermalState::fair, 176},     {1, ThermalState::serious, 200},
        {1, ThermalState::critical, 224},    {10, ThermalState::nominal, 250}, {100, ThermalState::nominal, 800},
        {100, ThermalState::critical, 1120},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UIMonitor::traversalDelay(c.pending, c.thermal).count(), c.expected) << c.pending;
}

TEST_F(UIMonitorTest, ANotificationDuringATraversalIsNotQueuedForRefresh)
{
    makeMonitor(/*manualTraversal=*/true);
    startWith(editor);
    traversal.runAll();
    settle();
    ASSERT_TRUE(monitor->startTraversalJob(QStringLiteral("org.example.Editor"), desktop.keyOf(editorWindow), editorWindow,
                                           100, 100000));
    editValue(field, QStringLiteral("Changed"));
    clock.advance(1s);
    settle();
    EXPECT_EQ(storedValue(editorWindow, field), QStringLiteral("Draft"));
    // The walk itself reads the new value.
    traversal.runAll();
    settle();
    EXPECT_EQ(storedValue(editorWindow, field), QStringLiteral("Changed"));
}

TEST_F(UIMonitorTest, ARefreshDropsVanishedChildrenAndMakesRootsOfUnknownAncestry)
{
    makeMonitor();
    startWith(editor);
    const QString appKey = QStringLiteral("org.example.Editor");
    const QString windowKey = desktop.keyOf(editorWindow);
    ASSERT_TRUE(windowState(editorWindow)->index.contains(desktop.keyOf(field)));

    // The group loses its field and gains another text.
    accessibility.setChildren(group, {});
    const a11y::Element fresh = desktop.addText(editor, editorWindow, group, QStringLiteral("New"));
    QCoro::waitFor(monitor->refreshPendingSubtree(appKey, windowKey, group));
    auto state = windowState(editorWindow);
    EXPECT_FALSE(state->index.contains(desktop.keyOf(field)));
    EXPECT_FALSE(state->elementRefs.contains(desktop.keyOf(field)));
    EXPECT_TRUE(state->index.contains(desktop.keyOf(fresh)));
    // The group's ancestor (the window) is known: the group stays inside its tree, and the
    // window's copy of that tree shows the change.
    EXPECT_EQ(state->roots.keys(), QStringList{windowKey});
    auto holds = [](const UIModel::Element& root, const QString& key) {
        QList<UIModel::Element> stack{root};
        while (!stack.isEmpty()) {
            const UIModel::Element element = stack.takeLast();
            if (element.key == key)
                return true;
            if (element.children)
                stack.append(*element.children);
        }
        return false;
    };
    EXPECT_TRUE(holds(state->roots.value(windowKey), desktop.keyOf(fresh)));
    EXPECT_FALSE(holds(state->roots.value(windowKey), desktop.keyOf(field)));

    // A refreshed element without content or kept children is removed with its subtree.
    accessibility.setChildren(group, {});
    QCoro::waitFor(monitor->refreshPendingSubtree(appKey, windowKey, group));
    state = windowState(editorWindow);
    EXPECT_FALSE(state->index.contains(desktop.keyOf(group)));
    EXPECT_FALSE(state->index.contains(desktop.keyOf(fresh)));

    // An element whose ancestors are all unknown becomes a root; its children are absent, not
    // empty, when it keeps none.
    const a11y::Element loose = desktop.addText(editor, editorWindow, mailWindow, QStringLiteral("Loose"));
    QCoro::waitFor(monitor->refreshPendingSubtree(appKey, windowKey, loose));
    state = windowState(editorWindow);
    ASSERT_TRUE(state->roots.contains(desktop.keyOf(loose)));
    EXPECT_FALSE(state->roots.value(desktop.keyOf(loose)).children.has_value());
}

TEST_F(UIMonitorTest, FollowsWindowChangesAndRetraversesAFollowedWindowAfterAMinute)
{
    makeMonitor();
    startWith(editor);
    const a11y::Element second = desktop.addWindow(editor, 8, QStringLiteral("Notes"));
    const a11y::Element secondText = desktop.addText(editor, second, second, QStringLiteral("Note"));

    accessibility.post(second, a11y::notifications::focusedWindowChanged);
    settle();
    EXPECT_EQ(count(QStringLiteral("new window detected: ") + desktop.keyOf(second)), 1);
    // The focused window is now the followed one, so that refreshes land in it.
    EXPECT_EQ(monitor->currentKeys(), (UIMonitor::CurrentKeys{QStringLiteral("org.example.Editor"), desktop.keyOf(second)}));
    EXPECT_EQ(storedValue(second, secondText), QStringLiteral("Note"));
    editValue(secondText, QStringLiteral("Edited"));
    clock.advance(160ms);
    settle();
    EXPECT_EQ(storedValue(second, secondText), QStringLiteral("Edited"));

    // The same window again within a minute: no traversal; a minute later: one.
    lines.clear();
    accessibility.setAttribute(secondText, QStringLiteral("value"), a11y::Value(QStringLiteral("Later")));
    accessibility.post(second, a11y::notifications::mainWindowChanged);
    settle();
    clock.advance(59s);
    settle();
    EXPECT_EQ(count(QStringLiteral("ms - ui traversal")), 0);
    accessibility.post(second, a11y::notifications::focusedWindowChanged);
    settle();
    clock.advance(1s);
    accessibility.post(second, a11y::notifications::focusedWindowChanged);
    settle();
    EXPECT_EQ(count(QStringLiteral("ms - ui traversal")), 1) << lines.join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("new window detected")), 0);

    // A focus change reported on something that is not a window.
    accessibility.post(secondText, a11y::notifications::focusedWindowChanged);
    settle();
    EXPECT_EQ(count(QStringLiteral("element is not a window")), 1);
}

TEST_F(UIMonitorTest, SkipsBlockedApplicationsThoseWithoutIdentityAndItself)
{
    blacklist.setBundleIds({QStringLiteral("org.example.Mail")});
    const auto anonymous = desktop.addApp(300, std::nullopt, QStringLiteral("tool"));
    desktop.addWindow(anonymous, 11, QStringLiteral("Tool"));
    const auto self = desktop.addApp(400, QStringLiteral("com.vextaro.Vextaro"), QStringLiteral("Vextaro"));
    desktop.addWindow(self, 12, QStringLiteral("Chat"));
    makeMonitor();
    startWith(editor);

    activate(mail);
    EXPECT_EQ(count(QStringLiteral("skipping ignored app with bundle id: org.example.Mail")), 1);
    // The editor's observer was dropped: its notifications change nothing now.
    editValue(field, QStringLiteral("Unseen"));
    clock.advance(1s);
    EXPECT_EQ(storedValue(editorWindow, field), QStringLiteral("Draft"));

    activate(anonymous);
    EXPECT_EQ(count(QStringLiteral("skipping app with no bundle id: tool")), 1);
    activate(self);
    EXPECT_EQ(count(QStringLiteral("skipping ignored app with bundle id: com.vextaro.Vextaro")), 1);
    workspace.activate(std::nullopt);
    settle();
    EXPECT_EQ(count(QStringLiteral("no frontmost application found")), 1);
    EXPECT_EQ(monitor->globalState().keys(), QStringList{QStringLiteral("org.example.Editor")});

    // Blocking the editor later forgets what was read of it.
    activate(editor);
    ASSERT_TRUE(monitor->currentKeys());
    blacklist.add(QStringLiteral("org.example.Editor"));
    EXPECT_TRUE(monitor->globalState().isEmpty());
    EXPECT_FALSE(monitor->currentKeys());
    activate(editor);
    EXPECT_EQ(count(QStringLiteral("skipping ignored app with bundle id: org.example.Editor")), 1);
    EXPECT_TRUE(monitor->globalState().isEmpty());
}

TEST_F(UIMonitorTest, AnApplicationBlockedWhileItIsExaminedIsNotRead)
{
    // Blocked after the examination found it allowed, before it reads the application.
    InterruptedAccessibility interrupted(accessibility);
    interrupted.whileAskedForApplication = [&] { blacklist.add(QStringLiteral("org.example.Editor")); };
    UIMonitor::Options options;
    options.traversal = options.synchronization = options.utility = &Executor::main();
    monitor = std::make_unique<UIMonitor>(interrupted, workspace, clock, blacklist, options);
    startWith(editor);
    EXPECT_TRUE(interrupted.whileAskedForApplication == nullptr);
    EXPECT_TRUE(monitor->globalState().isEmpty());
    EXPECT_FALSE(monitor->currentKeys());
    // Its notifications are not followed either.
    editValue(field, QStringLiteral("Unseen"));
    clock.advance(1s);
    settle();
    EXPECT_TRUE(monitor->globalState().isEmpty());
    monitor->stop();
    settle();
    monitor.reset();
}

TEST_F(UIMonitorTest, AWindowActivatedBeforeTheMonitorListensIsFollowed)
{
    // The application brings another window to the front while the monitor sets up its
    // listening: the notice of it reaches no one.
    InterruptedAccessibility interrupted(accessibility);
    a11y::Element second;
    interrupted.whileCreatingObserver = [&] {
        second = desktop.addWindow(editor, 8, QStringLiteral("Notes"));
        desktop.addText(editor, second, second, QStringLiteral("Note"));
        accessibility.post(second, a11y::notifications::focusedWindowChanged);
    };
    UIMonitor::Options options;
    options.traversal = options.synchronization = options.utility = &Executor::main();
    monitor = std::make_unique<UIMonitor>(interrupted, workspace, clock, blacklist, options);
    startWith(editor);
    ASSERT_TRUE(interrupted.whileCreatingObserver == nullptr);
    settle();
    EXPECT_EQ(monitor->currentKeys(), (UIMonitor::CurrentKeys{QStringLiteral("org.example.Editor"), desktop.keyOf(second)}))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(monitor->findWindow(desktop.keyOf(second)));
    monitor->stop();
    settle();
    monitor.reset();
}

TEST_F(UIMonitorTest, ReportsWhatItCannotRead)
{
    makeMonitor();
    const auto empty = desktop.addApp(500, QStringLiteral("org.example.Empty"), QStringLiteral("Empty"));
    accessibility.setAttribute(empty.element, QStringLiteral("windows"), a11y::Value(QList<a11y::Value>()));
    startWith(empty);
    EXPECT_EQ(count(QStringLiteral("failed to find any window for app: org.example.Empty")), 1);

    const auto gone = desktop.addApp(600, QStringLiteral("org.example.Gone"), QStringLiteral("Gone"));
    accessibility.removeElement(gone.element);
    activate(gone);
    EXPECT_EQ(count(QStringLiteral("failed to get application: org.example.Gone")), 1);

    const auto unnumbered = desktop.addApp(700, QStringLiteral("org.example.Odd"), QStringLiteral("Odd"));
    const a11y::Element window = desktop.addWindow(unnumbered, 13, QStringLiteral("Odd"));
    accessibility.setWindowNumberError(window, a11y::ErrorCode::CannotComplete);
    activate(unnumbered);
    EXPECT_EQ(count(QStringLiteral("failed to get key for window")), 1);

    const auto unreadable = desktop.addApp(800, QStringLiteral("org.example.Locked"), QStringLiteral("Locked"));
    const a11y::Element lockedWindow = desktop.addWindow(unreadable, 14, QStringLiteral("Locked"));
    accessibility.setBatchError(lockedWindow, a11y::ErrorCode::CannotComplete);
    activate(unreadable);
    EXPECT_EQ(count(QStringLiteral("failed to capture window")), 1);
    EXPECT_FALSE(monitor->findWindow(desktop.keyOf(lockedWindow)));

    accessibility.setObserverError(100, a11y::ErrorCode::CannotComplete);
    activate(editor);
    EXPECT_EQ(count(QStringLiteral("failed to create accessibility observer: ")), 1);
}

TEST_F(UIMonitorTest, StopForgetsEverythingAndAStartFollowsAgainWithoutASecondScan)
{
    makeMonitor();
    startWith(editor);
    clock.advance(250ms);
    settle();
    ASSERT_FALSE(monitor->globalState().isEmpty());

    monitor->stop();
    EXPECT_FALSE(monitor->isRunning());
    EXPECT_TRUE(monitor->globalState().isEmpty());
    EXPECT_FALSE(monitor->currentKeys());
    monitor->stop(); // harmless

    // While stopped, notifications and activations do nothing.
    accessibility.post(field, a11y::notifications::valueChanged);
    activate(mail);
    clock.advance(1s);
    settle();
    EXPECT_TRUE(monitor->globalState().isEmpty());
    EXPECT_EQ(count(QStringLiteral("traversing ui elements for org.example.Mail")), 0);

    lines.clear();
    workspace.setFrontmostApplication(editor.running);
    monitor->start();
    monitor->start(); // harmless
    settle();
    EXPECT_EQ(count(QStringLiteral("entering startMonitoring()")), 1);
    EXPECT_EQ(count(QStringLiteral("traversing ui elements for org.example.Editor")), 1);
    // The workspace observers were added once: one activation, one examination.
    activate(mail);
    EXPECT_EQ(count(QStringLiteral("traversing ui elements for org.example.Mail")), 1);
    // The scan is not scheduled again.
    EXPECT_EQ(clock.pendingTimers(), 0u);

    accessibility.setAttribute(field, QStringLiteral("value"), a11y::Value(QStringLiteral("Again")));
    activate(editor);
    accessibility.post(field, a11y::notifications::valueChanged);
    settle();
    clock.advance(160ms);
    settle();
    EXPECT_EQ(storedValue(editorWindow, field), QStringLiteral("Again"));
}

TEST_F(UIMonitorTest, AJobThatEndsAfterStopLeavesNothingBehind)
{
    makeMonitor(/*manualTraversal=*/true);
    startWith(editor);
    ASSERT_EQ(traversal.pending(), 1);
    monitor->stop();
    traversal.runAll();
    settle();
    EXPECT_TRUE(monitor->globalState().isEmpty());
    EXPECT_FALSE(monitor->isTraversing());
}

TEST_F(UIMonitorTest, PrunesTheLeastRecentlyTraversedWindowsAboveTenMebibytes)
{
    makeMonitor();
    startWith(editor);
    lines.clear();

    // Five applications, each with a window holding 1.2 million characters: 6 million in
    // all, above the 5,242,880 that 10 MiB hold.
    QList<FakeDesktop::App> apps;
    QList<a11y::Element> windows;
    for (int i = 0; i < 5; ++i) {
        const auto app = desktop.addApp(1000 + i, QStringLiteral("org.example.Big%1").arg(i), QStringLiteral("Big"));
        const a11y::Element window = desktop.addWindow(app, quint32(100 + i), QStringLiteral("Big"));
        desktop.addText(app, window, window, QString(1200000, u'x'));
        apps.push_back(app);
        windows.push_back(window);
    }
    for (int i = 0; i < 5; ++i) {
        clock.advance(1s);
        activate(apps[i]);
    }
    const GlobalState state = monitor->globalState();
    // The oldest windows went, until the rest fit: the editor's and the first big one, and
    // with them their applications.
    EXPECT_FALSE(state.contains(QStringLiteral("org.example.Editor")));
    EXPECT_FALSE(state.contains(QStringLiteral("org.example.Big0")));
    EXPECT_TRUE(state.contains(QStringLiteral("org.example.Big1")));
    EXPECT_TRUE(state.contains(QStringLiteral("org.example.Big4")));
    EXPECT_FALSE(monitor->findWindow(desktop.keyOf(windows[0])));
    EXPECT_EQ(count(QStringLiteral("pruning global state: current size ")), 1);
    EXPECT_EQ(count(QStringLiteral("pruned org.example.Big0/") + desktop.keyOf(windows[0]) + QStringLiteral(": ")), 1);
    EXPECT_GE(count(QStringLiteral("pruned global state to ")), 1);
}

TEST_F(UIMonitorTest, ExactlyTenMebibytesIsNotPruned)
{
    makeMonitor();
    startWith(editor);
    // The editor's window holds the window, the group and the field; make the whole exactly
    // 5,242,880 characters by the length of the field's value.
    const GlobalState state = monitor->globalState();
    qint64 total = 0;
    for (const UIModel::Element& element : state.first().windows.first().index)
        total += characterCount(element.properties);
    const qint64 length = 5 + (5242880 - total);
    accessibility.setAttribute(field, QStringLiteral("value"), a11y::Value(QString(length, u'y')));
    ASSERT_TRUE(monitor->startTraversalJob(QStringLiteral("org.example.Editor"), desktop.keyOf(editorWindow), editorWindow,
                                           100, 100000));
    settle();
    EXPECT_EQ(count(QStringLiteral("pruning global state")), 0);
    EXPECT_TRUE(windowState(editorWindow));

    accessibility.setAttribute(field, QStringLiteral("value"), a11y::Value(QString(length + 1, u'y')));
    ASSERT_TRUE(monitor->startTraversalJob(QStringLiteral("org.example.Editor"), desktop.keyOf(editorWindow), editorWindow,
                                           100, 100000));
    settle();
    EXPECT_EQ(count(QStringLiteral("pruning global state: current size 10.00mb")), 1);
    EXPECT_FALSE(windowState(editorWindow));
    EXPECT_TRUE(monitor->globalState().isEmpty());
}

TEST_F(UIMonitorTest, TheInitialScanQueuesFiveWindowsAndStepsThroughThem)
{
    QList<RunningApplication> running;
    QList<a11y::Element> windows;
    for (int i = 0; i < 6; ++i) {
        const auto app = desktop.addApp(2000 + i, QStringLiteral("org.example.App%1").arg(i), QStringLiteral("App"));
        const a11y::Element window = desktop.addWindow(app, quint32(200 + i), QStringLiteral("App"));
        desktop.addText(app, window, window, QStringLiteral("text %1").arg(i));
        running.push_back(app.running);
        windows.push_back(window);
    }
    // A blocked application and one without identity are passed over.
    running.insert(0, mail.running);
    running.insert(1, RunningApplication{999, std::nullopt, QStringLiteral("anonymous")});
    blacklist.setBundleIds({QStringLiteral("org.example.Mail")});
    workspace.setRunningApplications(running);

    makeMonitor(/*manualTraversal=*/true);
    monitor->start(); // nothing in front
    settle();
    EXPECT_EQ(count(QStringLiteral("no frontmost application found")), 1);
    clock.advance(249ms);
    settle();
    EXPECT_EQ(monitor->backgroundQueueSize(), 0);
    clock.advance(1ms);
    settle();
    // Five queued, the first already taken by the first step.
    EXPECT_EQ(monitor->backgroundQueueSize(), 4);
    EXPECT_TRUE(monitor->isBackgroundTraversalRunning());
    EXPECT_EQ(monitor->globalState().size(), 5);
    EXPECT_FALSE(monitor->globalState().contains(QStringLiteral("org.example.App5")));

    // Each step is a job of depth 30 and its budget; fast steps raise the budget by a tenth.
    jobCost = 10;
    traversal.runAll();
    settle();
    EXPECT_DOUBLE_EQ(monitor->stepBudget(), 44.0);
    EXPECT_TRUE(windowState(windows[0])->traversed);
    clock.advance(49ms);
    settle();
    EXPECT_EQ(traversal.pending(), 0);
    clock.advance(1ms); // the pause after a step of budget 40
    settle();
    EXPECT_EQ(traversal.pending(), 1);

    // A slow step lowers it by a fifth.
    jobCost = 100;
    traversal.runAll();
    settle();
    EXPECT_DOUBLE_EQ(monitor->stepBudget(), 44.0 * 0.8);

    // The next step comes after the pause of a step of budget 44.
    clock.advance(50ms);
    settle();
    ASSERT_EQ(traversal.pending(), 1); // the third window's job
    EXPECT_EQ(monitor->backgroundQueueSize(), 2);

    // The monitor stops while the chain is alive: the next step ends it.
    traversal.runAll();
    settle();
    monitor->stop();
    clock.advance(100ms);
    settle();
    EXPECT_FALSE(monitor->isBackgroundTraversalRunning());
}

TEST_F(UIMonitorTest, AStepThatFindsAJobRunningDropsItsWindow)
{
    QList<RunningApplication> running;
    for (int i = 0; i < 2; ++i) {
        const auto app = desktop.addApp(3000 + i, QStringLiteral("org.example.Queued%1").arg(i), QStringLiteral("Q"));
        const a11y::Element window = desktop.addWindow(app, quint32(300 + i), QStringLiteral("Q"));
        desktop.addText(app, window, window, QStringLiteral("q"));
        running.push_back(app.running);
    }
    workspace.setRunningApplications(running);
    makeMonitor(/*manualTraversal=*/true);
    monitor->start();
    settle();
    // A foreground job holds the slot when the scan's first step comes.
    ASSERT_TRUE(monitor->startTraversalJob(QStringLiteral("org.example.Editor"), desktop.keyOf(editorWindow), editorWindow,
                                           100, 100000));
    clock.advance(250ms);
    settle();
    EXPECT_EQ(monitor->backgroundQueueSize(), 1);
    clock.advance(100ms); // the retry takes the second window, still blocked
    settle();
    EXPECT_EQ(monitor->backgroundQueueSize(), 0);
    traversal.runAll();
    settle();
    clock.advance(100ms);
    settle();
    EXPECT_FALSE(monitor->isBackgroundTraversalRunning());
    // Neither queued window was traversed.
    for (const ApplicationState& application : monitor->globalState())
        for (const WindowState& window : application.windows)
            EXPECT_FALSE(window.traversed) << application.application.key.toStdString();
}

TEST(UIMonitorRules, StepLimits)
{
    struct Case {
        double stepBudget;
        ThermalState thermal;
        double b;
        qint64 characters;
        qint64 pause;
    };
    const Case cases[] = {
        {40, ThermalState::nominal, 40, 64000, 50},   {40, ThermalState::critical, 22, 35200, 50},
        {80, ThermalState::nominal, 80, 128000, 60},  {15, ThermalState::critical, 15, 24000, 50},
        {100, ThermalState::nominal, 80, 128000, 60}, {40, ThermalState::fair, 34, 54400, 50},
    };
    for (const Case& c : cases) {
        const auto limits = UIMonitor::stepLimits(c.stepBudget, c.thermal);
        EXPECT_NEAR(limits.budget, c.b, 1e-9) << c.stepBudget;
        EXPECT_EQ(limits.characterBudget, c.characters) << c.stepBudget;
        EXPECT_EQ(limits.pause.count(), c.pause) << c.stepBudget;
    }
}

TEST(UIMonitorRules, StepBudgetAdaptation)
{
    struct Case {
        double stepBudget;
        double elapsed;
        double b;
        double expected;
    };
    const Case cases[] = {
        {40, 1.2 * 40, 40, 40}, {40, 0.6 * 40, 40, 40}, {40, 49, 40, 32},  {40, 10, 40, 44},
        {15, 100, 15, 15},      {72.8, 1, 72.8, 80},    {16, 100, 16, 15},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(UIMonitor::adaptedStepBudget(c.stepBudget, c.elapsed, c.b), c.expected) << c.stepBudget;
}

TEST(UIMonitorRules, CharacterCountIsInUserPerceivedCharacters)
{
    UIModel::ElementProperties none;
    EXPECT_EQ(characterCount(none), 33); // eleven times "nil"
    UIModel::ElementProperties some;
    some.isEnabled = true;
    some.value = QStringLiteral("e\u0301\r\n\U0001F469\u200D\U0001F469\u200D\U0001F467");
    some.title = QString();
    EXPECT_EQ(characterCount(some), 8 * 3 + 4 + 3 + 0);
    some.isEnabled = false;
    EXPECT_EQ(characterCount(some), 8 * 3 + 5 + 3 + 0);
    EXPECT_EQ(graphemeCount(QStringLiteral("a\r\nb")), 3);
}

TEST(UIMonitorShared, RegistersItselfAsTheAmbientFeature)
{
    Accessibility::installShared(new FakeAccessibility);
    Workspace::installShared(new FakeWorkspace);
    UIMonitor& monitor = UIMonitor::shared();
    EXPECT_EQ(&UIMonitor::shared(), &monitor);
    EXPECT_EQ(AmbientFeaturesRegistry::shared().features(), QList<AmbientFeature*>{&monitor});
    // Registering again lists it again: the registry does not look for duplicates.
    AmbientFeaturesRegistry::shared().registerFeature(&monitor);
    EXPECT_EQ(AmbientFeaturesRegistry::shared().features().count(&monitor), 2);
    EXPECT_FALSE(monitor.isRunning());
}

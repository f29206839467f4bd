// The composer's message parts, the chat's settings codec, the chat feature over fake window
// controllers and the named global shortcuts over a fake grabber.

#include "api/client/Api.h"
#include "chat/conversations/ConversationsViewModel.h"
#include "chat/feature/ChatFeatureManager.h"
#include "chat/input/ConversationInput.h"
#include "chat/settings/ChatUserSettings.h"
#include "core/json/CodingErrors.h"
#include "core/preferences/InMemoryPreferences.h"
#include "platform/shortcut/FakeHotKeyGrabber.h"
#include "tests/api/SharedAPIServer.h"
#include "tests/chat/ChatTestSupport.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace vx;

namespace {

QByteArray composerCompact(const Json& json)
{
    return QByteArray::fromStdString(json.dump());
}

class ConversationInputTest : public ::testing::Test {
protected:
    vx::test::VirtualScheduler clock{TimePoint(std::chrono::microseconds(1'767'225'600'123'456))};
    QList<bool> collected;
    std::unique_ptr<ConversationInput> input;

    void SetUp() override
    {
        ConversationInputEnvironment environment;
        environment.clock = &clock;
        environment.onScreenWindows = [this](bool includeElements) {
            collected.append(includeElements);
            return OnScreenWindows::DisplayMap();
        };
        environment.uploader = [](QUrl url) -> QCoro::Task<QUrl> {
            co_return QUrl(QStringLiteral("https://files.example/") + url.fileName());
        };
        input = std::make_unique<ConversationInput>(environment);
    }
};

TEST_F(ConversationInputTest, PartsComeInTheirOrderWithTheTextAsTyped)
{
    input->setText(QStringLiteral("  look \n"));
    auto parts = input->makeParts();
    EXPECT_EQ(collected, (QList<bool>{false, true}));
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(
        composerCompact(parts[0].encode()),
        R"({"type":"data-","data":{"type":"data-prefetchedOnScreenWindowList","data":{"result":"<screens/>","timestamp":1767225600123.456}}})");
    EXPECT_EQ(
        composerCompact(parts[1].encode()),
        R"({"type":"data-","data":{"type":"data-prefetchedOnScreenWindowContents","data":{"result":"<screens/>","timestamp":1767225600123.456}}})");
    EXPECT_EQ(composerCompact(parts[2].encode()), R"({"type":"text","text":"  look \n","state":"done"})");

    const auto data = json::decode<SelectionContextData>(Json::parse(
        R"({"selection":{"type":"range","text":"hello world","location":6,"length":5},"properties":{"role":"AXTextArea","isEnabled":true}})"));
    input->setSelectionContext(SelectionContext{a11y::Element(), data, QStringLiteral("world")});
    input->setText(QString());
    parts = input->makeParts();
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(parts[2].encode()["data"]["type"], "data-selectionContext");
    EXPECT_EQ(composerCompact(parts[3].encode()),
              R"({"type":"data-","data":{"type":"data-selectionContextPreview","data":{"preview":"world"}}})");
    EXPECT_EQ(composerCompact(parts[4].encode()), R"({"type":"text","text":"","state":"done"})");
}

TEST_F(ConversationInputTest, OnlyUploadedFilesCountAndBecomeFileParts)
{
    QTemporaryDir dir;
    const auto make = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(file.fileName());
    };
    input->setText(QStringLiteral(" \n "));
    EXPECT_TRUE(input->isEmpty());
    // The second file is of no kind the MIME database knows: it has no content type.
    input->attachments().add({make(QStringLiteral("a.txt"), "some words"),
                              make(QStringLiteral("data.unknownkind"), QByteArray("\x00\x01\x02\xff", 4))});
    EXPECT_TRUE(input->isEmpty()); // still pending
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(input->isEmpty());
    const auto parts = input->makeParts();
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(composerCompact(parts[3].encode()),
              R"({"type":"file","mediaType":"text/plain","filename":"a.txt","url":"https://files.example/a.txt"})");
    EXPECT_EQ(parts[4].encode()["mediaType"], "application/octet-stream");
}

TEST(ResumeBehavior, ReadsAndWritesItsOneKeyForm)
{
    EXPECT_EQ(composerCompact(ResumeBehavior::never().toJson()), R"({"never":{}})");
    EXPECT_EQ(composerCompact(ResumeBehavior::during(300).toJson()), R"({"during":{"seconds":300}})");
    struct Row {
        const char* json;
        std::optional<ResumeBehavior> expected; // nothing: fails
        const char* error;
    };
    const char* keys = "Invalid number of keys found, expected one.";
    const std::vector<Row> rows = {
        {R"({"never":{"x":1}})", ResumeBehavior::never(), ""},
        {R"({"during":{"seconds":0}})", ResumeBehavior::during(0), ""},
        {R"({"during":{"seconds":-5}})", ResumeBehavior::during(-5), ""},
        {R"({"never":{},"other":3})", ResumeBehavior::never(), ""},
        {R"({"never":{},"during":{"seconds":1}})", std::nullopt, keys},
        {R"({})", std::nullopt, keys},
        {R"({"sometimes":{}})", std::nullopt, keys},
        {R"({"during":{}})", std::nullopt, ""},
        {R"({"during":{"seconds":"ten"}})", std::nullopt, ""},
        {R"({"never":1})", std::nullopt, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        try {
            const auto value = json::decode<ResumeBehavior>(Json::parse(row.json));
            ASSERT_TRUE(row.expected);
            EXPECT_EQ(value, *row.expected);
        } catch (const json::DecodingError& error) {
            EXPECT_FALSE(row.expected);
            if (*row.error) {
                EXPECT_EQ(error.localizedDescription(), QString::fromLatin1(row.error));
                EXPECT_EQ(error.kind(), json::DecodingError::Kind::typeMismatch);
            }
        }
    }
}

struct FakeFloatingChat final : FloatingChatController {
    bool presented = false;
    std::optional<QString> onScreen;
    QStringList calls;
    bool isPresented() const override { return presented; }
    void show(std::shared_ptr<ChatViewModel> conversation) override
    {
        calls.append(QStringLiteral("show ") + (conversation ? conversation->conversationId() : QStringLiteral("-")));
        presented = true;
    }
    void hide() override
    {
        calls.append(QStringLiteral("hide"));
        presented = false;
    }
    std::optional<QString> screen() const override { return onScreen; }
};

struct FakeWindowedChat final : WindowedChatController {
    bool presented = false;
    std::shared_ptr<ConversationsViewModel> model;
    bool isPresented() const override { return presented; }
    void setPresented(bool value) override { presented = value; }
    void present(std::shared_ptr<ChatViewModel>) override { presented = true; }
    ConversationsViewModel& conversations() override { return *model; }
};

class ChatFeatureTest : public ::testing::Test {
protected:
    vx::test::VirtualScheduler clock;
    std::shared_ptr<FakeFloatingChat> floating = std::make_shared<FakeFloatingChat>();
    std::shared_ptr<FakeWindowedChat> windowed = std::make_shared<FakeWindowedChat>();
    std::optional<QString> mouseScreen;
    std::shared_ptr<ChatFeatureManager> manager;

    void SetUp() override
    {
        windowed->model = ConversationsViewModel::make(ChatEnvironment{.api = API::sharedClient()}, clock);
        // Its first load fails against the empty server; nothing here needs the list.
        ASSERT_TRUE(vx::test::waitUntil([&] { return !windowed->model->listLoading(); }));
        manager = std::make_shared<ChatFeatureManager>(floating, windowed, [this] { return mouseScreen; });
    }
};

TEST_F(ChatFeatureTest, TheShortcutShowsHidesOrMovesThePanel)
{
    manager->toggleFloatingChat();
    EXPECT_EQ(floating->calls, QStringList{"show -"});

    floating->onScreen = QStringLiteral("DP-1");
    mouseScreen = QStringLiteral("DP-1");
    manager->toggleFloatingChat();
    EXPECT_EQ(floating->calls.last(), QStringLiteral("hide"));

    floating->presented = true;
    mouseScreen = QStringLiteral("HDMI-1");
    manager->toggleFloatingChat();
    EXPECT_EQ(floating->calls.last(), QStringLiteral("show -"));

    floating->presented = true;
    mouseScreen.reset();
    manager->toggleFloatingChat();
    EXPECT_EQ(floating->calls.last(), QStringLiteral("show -"));

    floating->onScreen.reset();
    manager->toggleFloatingChat();
    EXPECT_EQ(floating->calls.last(), QStringLiteral("hide"));

    windowed->presented = true;
    manager->toggleFloatingChat();
    EXPECT_EQ(floating->calls.last(), QStringLiteral("show -"));
    EXPECT_FALSE(windowed->presented);
}

TEST_F(ChatFeatureTest, ReleasingTheFeatureHidesBothWindows)
{
    floating->presented = true;
    windowed->presented = true;
    manager.reset();
    EXPECT_TRUE(floating->presented);
    QCoreApplication::processEvents();
    EXPECT_FALSE(floating->presented);
    EXPECT_FALSE(windowed->presented);
}

TEST(GlobalShortcuts, TheFloatingChatShortcutDefaultsToAltSpaceAndRunsOnRelease)
{
    InMemoryPreferences preferences;
    FakeHotKeyGrabber grabber;
    GlobalShortcuts shortcuts(grabber, preferences);
    const ShortcutName& name = ChatFeatureManager::floatingChatShortcut();
    EXPECT_EQ(name.name, QStringLiteral("floatingChat"));

    int fired = 0;
    shortcuts.onKeyUp(name, [&] { ++fired; });
    const KeyboardShortcut altSpace{Qt::Key_Space, Qt::AltModifier};
    EXPECT_EQ(preferences.object(name.preferenceKey())->toString(), QStringLiteral("Alt+Space"));
    grabber.pressAndRelease(altSpace);
    EXPECT_EQ(fired, 1);

    const KeyboardShortcut controlK{Qt::Key_K, Qt::ControlModifier};
    shortcuts.setShortcut(name, controlK);
    grabber.pressAndRelease(altSpace);
    grabber.pressAndRelease(controlK);
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(KeyboardShortcut::fromString(preferences.object(name.preferenceKey())->toString()), controlK);

    // A stored choice outlives the service; the default does not overwrite it.
    GlobalShortcuts again(grabber, preferences);
    again.declare(name);
    EXPECT_EQ(again.shortcut(name), controlK);
}

TEST(GlobalShortcuts, AKeyHeldByAnotherApplicationIsReported)
{
    InMemoryPreferences preferences;
    FakeHotKeyGrabber grabber;
    grabber.holdElsewhere(KeyboardShortcut{Qt::Key_Space, Qt::AltModifier});
    GlobalShortcuts shortcuts(grabber, preferences);
    vx::test::PrintedLines printed;
    EXPECT_THROW(shortcuts.onKeyUp(ChatFeatureManager::floatingChatShortcut(), [] {}), HotKeyError);
    ASSERT_EQ(printed.lines().size(), 1);
    EXPECT_TRUE(printed.lines()[0].startsWith(QStringLiteral("[ERROR] GlobalShortcuts: ")));
    EXPECT_TRUE(grabber.grabbedShortcuts().empty());
}

} // namespace

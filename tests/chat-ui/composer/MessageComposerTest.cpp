// The message composer on a real conversation against the loopback server: the Return key
// table, the line break keys, sending and the input coming back, the trailing control, the
// options popup, drops with refused files, the quote, the field's growth and zoom.

#include "api/client/Api.h"
#include "chat-ui/attachments/AttachmentChips.h"
#include "chat-ui/common/CircularIconButton.h"
#include "chat-ui/common/QuoteView.h"
#include "chat-ui/common/Zoom.h"
#include "chat-ui/composer/MessageComposer.h"
#include "chat/conversation/ChatViewModel.h"
#include "core/json/JsonCoding.h"
#include "tests/chat/ChatRouter.h"
#include "tests/support/VirtualScheduler.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QScrollBar>
#include <QDir>
#include <QTimer>
#include <QLineEdit>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace vx;
using namespace vx::chatui;
using vx::test::ScriptedResponse;

namespace {

const QByteArray composerHistory = "GET /desktop/v1/conversations/c1";
const QByteArray composerSend = "POST /desktop/v1/conversations/c1/send";

QCoro::Task<QUrl> composerInstantUpload(QUrl url)
{
    co_return QUrl(QStringLiteral("https://files.example/") + url.fileName());
}

class MessageComposerTest : public ::testing::Test {
protected:
    vx::test::VirtualScheduler clock;
    vx::test::ChatRouter router;
    QTemporaryDir folder;
    std::shared_ptr<ChatViewModel> chat;
    std::unique_ptr<QWidget> window;
    MessageComposer* composer = nullptr;
    int newChats = 0;

    void SetUp() override
    {
        router.always(composerHistory, ScriptedResponse::json(200, "[]"));
        ChatEnvironment environment{.api = API::sharedClient()};
        environment.input.clock = &clock;
        environment.input.onScreenWindows = [](bool) { return OnScreenWindows::DisplayMap(); };
        environment.input.uploader = composerInstantUpload;
        chat = ChatViewModel::make(QStringLiteral("c1"), environment);
        ASSERT_TRUE(vx::test::waitUntil([&] { return !chat->isLoadingHistory(); }));
    }

    void build(bool withNewChat)
    {
        window = std::make_unique<QWidget>();
        window->resize(450, 300);
        auto* layout = new QVBoxLayout(window.get());
        std::function<void()> onNewChat;
        if (withNewChat)
            onNewChat = [this] { ++newChats; };
        composer = new MessageComposer(chat, onNewChat, window.get());
        layout->addWidget(composer);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void press(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(composer->textField(), &event);
    }

    QUrl file(const QString& name, const QByteArray& bytes = "hello\n")
    {
        QFile out(folder.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return QUrl::fromLocalFile(out.fileName());
    }

    void drop(const QList<QUrl>& urls)
    {
        auto* mime = new QMimeData();
        mime->setUrls(urls);
        const QPointF at(composer->width() / 2.0, composer->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(composer, &enter);
        EXPECT_TRUE(composer->isDropTargeted());
        QDropEvent dropped(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(composer, &dropped);
        lastDropAccepted = dropped.isAccepted();
        EXPECT_FALSE(composer->isDropTargeted());
        delete mime;
    }
    bool lastDropAccepted = false;
};

TEST(ComposerReturnKey, OnlyReturnWithExactlyShiftOrAltBreaksTheLine)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        ReturnKeyAction expected;
    };
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, ReturnKeyAction::submit},
        {Qt::Key_Enter, Qt::KeypadModifier, ReturnKeyAction::submit},
        {Qt::Key_Return, Qt::ShiftModifier, ReturnKeyAction::lineBreak},
        {Qt::Key_Return, Qt::AltModifier, ReturnKeyAction::lineBreak},
        {Qt::Key_Return, Qt::ShiftModifier | Qt::AltModifier, ReturnKeyAction::submit},
        {Qt::Key_Return, Qt::ControlModifier, ReturnKeyAction::submit},
        {Qt::Key_Return, Qt::MetaModifier, ReturnKeyAction::submit},
        {Qt::Key_Return, Qt::ShiftModifier | Qt::ControlModifier, ReturnKeyAction::submit},
        {Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier, ReturnKeyAction::submit},
        {Qt::Key_A, Qt::NoModifier, ReturnKeyAction::none},
        {Qt::Key_Space, Qt::AltModifier, ReturnKeyAction::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(returnKeyAction(c.key, c.modifiers), c.expected) << c.key << " " << int(c.modifiers);
}

TEST_F(MessageComposerTest, ShiftOrAltReturnBreaksTheLineEvenWhenRepeatedAndSendsNothing)
{
    build(true);
    const std::size_t before = vx::test::sharedRequestCount();
    QTest::keyClicks(composer->textField(), QStringLiteral("one"));
    press(Qt::Key_Return, Qt::ShiftModifier);
    press(Qt::Key_Return, Qt::ShiftModifier, true);
    QTest::keyClicks(composer->textField(), QStringLiteral("two"));
    press(Qt::Key_Return, Qt::AltModifier);
    press(Qt::Key_Return, Qt::AltModifier, true);
    EXPECT_EQ(chat->input().text(), QStringLiteral("one\n\ntwo\n\n"));
    QApplication::processEvents();
    EXPECT_FALSE(chat->isLoadingResponse());
    EXPECT_EQ(vx::test::sharedRequestCount(), before);
}

TEST_F(MessageComposerTest, ReturnSendsAndTheFieldFollowsTheInputAwayAndBackAfterARefusal)
{
    build(true);
    router.enqueue(composerSend, ScriptedResponse::json(409, R"("CONFLICT")"));
    const std::size_t before = vx::test::sharedRequestCount();
    QTest::keyClicks(composer->textField(), QStringLiteral("hello"));
    ConversationInput* typed = &chat->input();
    // Shift and Alt together are not a line break: the message goes.
    press(Qt::Key_Return, Qt::ShiftModifier | Qt::AltModifier);
    // The view model replaced its input as it started sending: the field follows it.
    EXPECT_NE(&chat->input(), typed);
    EXPECT_TRUE(composer->textField()->toPlainText().isEmpty());
    ASSERT_TRUE(vx::test::waitUntil([&] { return !chat->isLoadingResponse() && &chat->input() == typed; }));
    // The refused send gives the input back, and the field shows it again.
    EXPECT_EQ(composer->textField()->toPlainText(), QStringLiteral("hello"));
    bool sent = false;
    for (const auto& request : vx::test::sharedRequestsSince(before))
        sent = sent || request.method + " " + request.path() == composerSend;
    EXPECT_TRUE(sent);
}

TEST_F(MessageComposerTest, ReturnOnAnEmptyInputSendsNothingAndKeepsTheField)
{
    build(true);
    QTest::keyClicks(composer->textField(), QStringLiteral("  "));
    ConversationInput* typed = &chat->input();
    const std::size_t before = vx::test::sharedRequestCount();
    press(Qt::Key_Return, Qt::NoModifier);
    press(Qt::Key_Return, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(&chat->input(), typed);
    EXPECT_EQ(composer->textField()->toPlainText(), QStringLiteral("  "));
    EXPECT_EQ(vx::test::sharedRequestCount(), before);
}

TEST_F(MessageComposerTest, TheTrailingControlFollowsTheInputAndTheHost)
{
    build(true);
    EXPECT_EQ(composer->trailingControl(), MessageComposer::TrailingControl::options);
    EXPECT_TRUE(composer->optionsButton()->isVisible());
    chat->input().setText(QStringLiteral(" \n "));
    EXPECT_EQ(composer->trailingControl(), MessageComposer::TrailingControl::options);
    EXPECT_EQ(composer->textField()->toPlainText(), QStringLiteral(" \n "));
    chat->input().setText(QStringLiteral("x"));
    EXPECT_EQ(composer->trailingControl(), MessageComposer::TrailingControl::send);
    EXPECT_TRUE(composer->sendButton()->isVisible());
    EXPECT_TRUE(composer->sendButton()->isEnabled());
    EXPECT_FALSE(composer->optionsButton()->isVisible());

    // The windowed chat's composer shows nothing for an empty input.
    chat->input().setText(QString());
    build(false);
    EXPECT_EQ(composer->trailingControl(), MessageComposer::TrailingControl::none);
    EXPECT_FALSE(composer->optionsButton()->isVisible());
    EXPECT_FALSE(composer->sendButton()->isVisible());
    EXPECT_FALSE(composer->stopButton()->isVisible());
}

TEST_F(MessageComposerTest, AnswerLoadingShowsStopThenSendComesBack)
{
    build(true);
    const QByteArray events = "data: {\"type\":\"start\",\"messageId\":\"m1\"}\n\n";
    ScriptedResponse stream = ScriptedResponse::eventStream({{0, events}, {400, "data: {\"type\":\"finish\"}\n\n"}});
    stream.status = 201;
    router.enqueue(composerSend, stream);
    chat->input().setText(QStringLiteral("hi"));
    composer->submit();
    ASSERT_TRUE(vx::test::waitUntil([&] { return chat->isLoadingResponse(); }));
    EXPECT_EQ(composer->trailingControl(), MessageComposer::TrailingControl::stop);
    EXPECT_TRUE(composer->stopButton()->isVisible());
    // Typing while it loads keeps the stop button.
    chat->input().setText(QStringLiteral("next"));
    EXPECT_EQ(composer->trailingControl(), MessageComposer::TrailingControl::stop);
    ASSERT_TRUE(vx::test::waitUntil([&] { return !chat->isLoadingResponse(); }));
    EXPECT_EQ(composer->trailingControl(), MessageComposer::TrailingControl::send);
}

TEST_F(MessageComposerTest, NewChatClosesThePopupBeforeItsActionRuns)
{
    build(true);
    bool popupOpenDuringAction = true;
    composer = nullptr;
    window.reset();
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    MessageComposer* host = nullptr;
    host = new MessageComposer(
        chat,
        [&] {
            ++newChats;
            popupOpenDuringAction = host->optionsPopup() != nullptr;
        },
        window.get());
    layout->addWidget(host);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    QTest::mouseClick(host->optionsButton(), Qt::LeftButton);
    ASSERT_TRUE(host->optionsPopup());
    EXPECT_TRUE(host->optionsPopup()->isVisible());
    EXPECT_GE(host->optionsPopup()->width(), 120);
    EXPECT_EQ(host->optionsPopup()->newChatButton()->text(), QStringLiteral("New chat"));
    QTest::mouseClick(host->optionsPopup()->newChatButton(), Qt::LeftButton);
    EXPECT_EQ(newChats, 1);
    EXPECT_FALSE(popupOpenDuringAction);
    EXPECT_EQ(host->optionsPopup(), nullptr);

    // The popup closes when the options button goes away.
    host->toggleOptions();
    ASSERT_TRUE(host->optionsPopup());
    chat->input().setText(QStringLiteral("typed"));
    EXPECT_EQ(host->optionsPopup(), nullptr);
}

TEST_F(MessageComposerTest, ADropWithARefusedFileAddsTheOthersAndListsTheRefusal)
{
    build(true);
    const std::size_t before = vx::test::sharedRequestCount();
    // Only local files are attached; a web address is neither fetched nor refused.
    drop({file(QStringLiteral("a.txt")), file(QStringLiteral("archive.zip"), QByteArray("PK\x03\x04", 4)),
          QUrl(QStringLiteral("http://127.0.0.1:9/remote.png")), file(QStringLiteral("b.txt"))});
    EXPECT_TRUE(lastDropAccepted);
    EXPECT_EQ(composer->attachmentRow()->chips().size(), 2u);
    EXPECT_EQ(chat->input().attachments().errors().size(), 1u);
    ASSERT_TRUE(composer->refusalAlert());
    EXPECT_EQ(composer->refusalAlert()->text(), QStringLiteral("Some files cound't be added"));
    EXPECT_EQ(composer->refusalAlert()->informativeText(),
              QStringLiteral("archive.zip\nFile type not allowed (allowed: image, audio, audiovisual content, movie, "
                             "video, text, PDF document)"));
    EXPECT_EQ(composer->refusalAlert()->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))->textFormat(),
              Qt::PlainText);

    // Dismissing the alert empties the refusals.
    QPointer<QMessageBox> alert = composer->refusalAlert();
    alert->button(QMessageBox::Ok)->click();
    QApplication::processEvents();
    EXPECT_TRUE(chat->input().attachments().errors().empty());
    EXPECT_EQ(composer->refusalAlert(), nullptr);
    // The uploads went through the test's uploader; nothing reached the server.
    QApplication::processEvents();
    EXPECT_EQ(vx::test::sharedRequestCount(), before);
}

// The paperclip's dialog, used as a user uses it: a file chosen there becomes a chip, the
// dialog starts in the home folder, and the keyboard is back in the field once it closes.
TEST_F(MessageComposerTest, AFileChosenWithThePaperclipBecomesAChip)
{
    build(true);
    const QUrl chosen = file(QStringLiteral("notes.txt"));
    QPointer<QFileDialog> dialog;
    QTimer::singleShot(0, [&] { dialog = window->findChild<QFileDialog*>(); });
    composer->chooseFiles();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog && dialog->isVisible(); }, 5000));
    EXPECT_EQ(dialog->directory().absolutePath(), QDir::homePath());
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    name->setText(chosen.toLocalFile());
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return composer->attachmentRow()->chips().size() == 1u; }, 5000));
    EXPECT_EQ(chat->input().attachments().attachments().front()->name(), QStringLiteral("notes.txt"));
    // The user goes on typing the message without clicking the field.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == composer->textField(); }, 5000));
}

TEST_F(MessageComposerTest, RefusalsAreJoinedByAnEmptyLineAndAnEmptyDropClearsThem)
{
    build(true);
    drop({file(QStringLiteral("one.zip"), QByteArray("PK\x03\x04", 4)),
          file(QStringLiteral("<i>two<i>.zip"), QByteArray("PK\x03\x04", 4))});
    ASSERT_TRUE(composer->refusalAlert());
    const QString reason = QStringLiteral(
        "File type not allowed (allowed: image, audio, audiovisual content, movie, video, text, PDF document)");
    EXPECT_EQ(composer->refusalAlert()->informativeText(),
              QStringLiteral("one.zip\n") + reason + QStringLiteral("\n\n<i>two<i>.zip\n") + reason);

    drop({});
    EXPECT_FALSE(lastDropAccepted);
    EXPECT_TRUE(chat->input().attachments().errors().empty());
    QApplication::processEvents();
    EXPECT_EQ(composer->refusalAlert(), nullptr);
}

TEST_F(MessageComposerTest, TheQuoteShowsTheSelectionUntilItsButtonRemovesIt)
{
    build(true);
    EXPECT_EQ(composer->quote(), nullptr);
    const auto data = json::decode<SelectionContextData>(Json::parse(
        R"({"selection":{"type":"range","text":"hello world","location":6,"length":5},"properties":{"role":"AXTextArea","isEnabled":true}})"));
    chat->input().setText(QStringLiteral("keep"));
    chat->input().setSelectionContext(SelectionContext{a11y::Element(), data, QStringLiteral("world")});
    ASSERT_TRUE(composer->quote());
    EXPECT_EQ(composer->quote()->text(), QStringLiteral("world"));
    auto* remove = qobject_cast<CircularIconButton*>(composer->quote()->buttonSlot());
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->symbol(), QStringLiteral("xmark"));
    EXPECT_DOUBLE_EQ(remove->baseSize(), 64.0 / 3.0);
    remove->click();
    EXPECT_FALSE(chat->input().selectionContext().has_value());
    EXPECT_EQ(composer->quote(), nullptr);
    EXPECT_EQ(chat->input().text(), QStringLiteral("keep"));
}

TEST_F(MessageComposerTest, TheFieldGrowsToFourteenLinesThenScrolls)
{
    build(true);
    ComposerTextField* field = composer->textField();
    EXPECT_EQ(field->height(), 32);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Ask about what you see..."));
    const qreal line = QFontMetricsF(field->font()).lineSpacing();
    QStringList lines;
    for (int i = 0; i < 5; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    chat->input().setText(lines.join(QLatin1Char('\n')));
    QApplication::processEvents();
    EXPECT_EQ(field->shownLineCount(), 5);
    EXPECT_EQ(field->height(), std::max(32, int(std::ceil(5 * line))));
    for (int i = 5; i < 20; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    chat->input().setText(lines.join(QLatin1Char('\n')));
    QApplication::processEvents();
    EXPECT_EQ(field->visualLineCount(), 20);
    EXPECT_EQ(field->shownLineCount(), 14);
    EXPECT_EQ(field->height(), int(std::ceil(14 * line)));
    EXPECT_GT(field->verticalScrollBar()->maximum(), 0);
}

TEST_F(MessageComposerTest, ZoomTwoDoublesTextFieldAndButtonsButNotTheSpacing)
{
    build(true);
    const auto data = json::decode<SelectionContextData>(
        Json::parse(R"({"selection":{"type":"someRange","text":"x"},"properties":{"role":"AXTextArea"}})"));
    chat->input().setSelectionContext(SelectionContext{a11y::Element(), data, QStringLiteral("x")});
    setZoomLevel(window.get(), 2.0);
    QApplication::processEvents();
    EXPECT_EQ(QFontInfo(composer->textField()->font()).pixelSize(), 32);
    EXPECT_EQ(composer->textField()->height(), 64);
    EXPECT_DOUBLE_EQ(composer->attachButton()->diameter(), 64);
    EXPECT_EQ(composer->optionsButton()->sizeHint(), QSize(64, 64));
    auto* remove = qobject_cast<CircularIconButton*>(composer->quote()->buttonSlot());
    ASSERT_TRUE(remove);
    EXPECT_NEAR(remove->diameter(), 42.667, 0.001);
    EXPECT_EQ(composer->layout()->spacing(), 12);
    EXPECT_EQ(composer->layout()->contentsMargins(), QMargins(12, 12, 12, 12));
}

} // namespace

// The windowed chat's costs that a user feels: the sidebar of 1,000 and of 10,000 conversations
// from its making to its first paint, and one zoom step of the window while 500 messages are
// shown, from the command to the paint of what is in view.

#include "api/client/Api.h"
#include "chat-ui/common/Zoom.h"
#include "chat-ui/lists/MessageListView.h"
#include "chat-ui/message/MessageView.h"
#include "chat-ui/parts/TextPartView.h"
#include "chat-ui/sidebar/ConversationSidebar.h"
#include "chat-ui/windowed/WindowedChatWindow.h"
#include "chat/conversations/ConversationsViewModel.h"
#include "chat/windowed/WindowedChat.h"
#include "core/ids/ObjectId.h"
#include "core/preferences/InMemoryPreferences.h"
#include "tests/support/ScriptedHttpServer.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QTemporaryFile>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

using namespace vx;

namespace {

vx::test::ScriptedHttpServer* windowedBenchServer = nullptr;

QByteArray windowedBenchConversations(int count)
{
    QByteArray json = "[";
    for (int i = 0; i < count; ++i) {
        if (i)
            json += ",";
        // Spread over the last three years, a few without activity.
        const int daysAgo = i % 1100;
        const QDateTime activity = QDateTime(QDate(2026, 1, 14), QTime(12, 0), QTimeZone::utc()).addDays(-daysAgo);
        json += R"({"id":"c)" + QByteArray::number(i) + R"(","title":"Conversation number )" + QByteArray::number(i)
                + R"( about something worth a longer title","created_at":"2023-01-01T00:00:00.000Z")";
        if (i % 50 != 0)
            json += R"(,"last_activity":")" + activity.toString(Qt::ISODateWithMs).toUtf8() + "\"";
        json += "}";
    }
    return json + "]";
}

QByteArray windowedBenchHistory(int count)
{
    QByteArray json = "[";
    for (int i = 0; i < count; ++i) {
        if (i)
            json += ",";
        json += R"({"id":"m)" + QByteArray::number(i) + R"(","role":")" + (i % 2 ? "assistant" : "user")
                + R"(","parts":[{"type":"text","text":"Message )" + QByteArray::number(i)
                + R"( with **some** words, a `bit of code` and enough text to wrap over a line or two in the column."}]})";
    }
    return json + "]";
}

bool windowedBenchWait(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(20000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

std::shared_ptr<ConversationsViewModel> windowedBenchModel(const QByteArray& list)
{
    windowedBenchServer->enqueue(vx::test::ScriptedResponse::json(200, list));
    auto model = ConversationsViewModel::make(ChatEnvironment{.api = API::sharedClient()});
    windowedBenchWait([&] { return !model->listLoading(); });
    return model;
}

void BM_SidebarToFirstPaint(benchmark::State& state)
{
    const int count = int(state.range(0));
    const auto model = windowedBenchModel(windowedBenchConversations(count));
    if (model->list().size() != std::size_t(count)) {
        state.SkipWithError("the list did not load");
        return;
    }
    for (auto _ : state) {
        chatui::ConversationSidebar sidebar(model);
        sidebar.resize(270, 700);
        const QPixmap painted = sidebar.grab();
        benchmark::DoNotOptimize(painted.cacheKey());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SidebarToFirstPaint)
    ->ArgName("conversations")
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The part of it that turns dates into section titles.
void BM_Sections(benchmark::State& state)
{
    const int count = int(state.range(0));
    const auto model = windowedBenchModel(windowedBenchConversations(count));
    for (auto _ : state)
        benchmark::DoNotOptimize(chatui::conversationSections(model->list(), QDateTime::currentDateTimeUtc()).size());
}
BENCHMARK(BM_Sections)->ArgName("conversations")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The conversations list from the request to the sorted list in the model, as the sidebar
// waits for it.
void BM_ListLoad(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QByteArray list = windowedBenchConversations(count);
    for (auto _ : state) {
        const auto model = windowedBenchModel(list);
        if (model->list().size() != std::size_t(count)) {
            state.SkipWithError("the list did not load");
            return;
        }
    }
}
BENCHMARK(BM_ListLoad)->ArgName("conversations")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every row in view shows its text in the type size of `zoom` and is placed at its new height.
bool windowedBenchZoomShown(const chatui::CoreMessageListView& list, double zoom)
{
    const QMargins overflow = chatui::MessageView::overflowMargins();
    const int top = list.scrollOffset(), bottom = top + list.containerHeight();
    for (std::size_t i = 0; i < list.rowCount(); ++i) {
        const QRect row = list.rowRect(i);
        if (row.height() <= 0 || row.bottom() < top || row.top() >= bottom)
            continue;
        const chatui::MessageView* view = list.rowView(i);
        if (!view || view->geometry().height() != row.height() + overflow.top() + overflow.bottom())
            return false;
        const auto* text = qobject_cast<const chatui::TextPartView*>(view->partView(0));
        if (!text
            || std::abs(text->textView()->document()->defaultFont().pointSizeF() - chatui::zoomedFont(text, 14).pointSizeF())
                   > 1e-6
            || chatui::zoomLevel(text) != zoom)
            return false;
    }
    return true;
}

void BM_ZoomStepWithFiveHundredMessages(benchmark::State& state)
{
    const bool wholeWindow = state.range(0) != 0;
    windowedBenchServer->setHandler([](const vx::test::RecordedRequest& request) {
        if (request.path() == "/desktop/v1/conversations/long")
            return vx::test::ScriptedResponse::json(200, windowedBenchHistory(500));
        return vx::test::ScriptedResponse::json(200, "[]");
    });
    const auto model = windowedBenchModel("[]");
    auto windowed = std::make_shared<WindowedChat>(model);
    InMemoryPreferences preferences;
    chatui::WindowedChatWindow window(
        windowed, [] { return false; }, preferences);
    window.resize(1280, 800);
    model->setSelectedConversationId(QStringLiteral("long"));
    window.show();
    const auto chat = model->lastSelections().front().second;
    if (!windowedBenchWait([&] { return chat->history().size() == 500; })) {
        state.SkipWithError("the history did not load");
        return;
    }
    // Lets the first layout and the rows near the end settle.
    QDeadlineTimer settle(500);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const auto* list = window.findChild<chatui::CoreMessageListView*>();
    if (!list) {
        state.SkipWithError("no message list");
        return;
    }
    bool in = true;
    for (auto _ : state) {
        (in ? window.zoomInAction() : window.zoomOutAction())->trigger();
        in = !in;
        // The layouts and timers the step starts run until what is in view shows the new size;
        // then Qt paints what changed.
        const double zoom = chatui::zoomLevel(&window);
        while (!windowedBenchZoomShown(*list, zoom))
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        // The earlier measure: the whole window painted again, the parts the zoom left alone too.
        if (wholeWindow)
            window.repaint();
        // A user's next step starts from rest: what the step left for later frames runs untimed.
        state.PauseTiming();
        QEventLoop rest;
        QTimer::singleShot(100, &rest, &QEventLoop::quit);
        rest.exec();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ZoomStepWithFiveHundredMessages)
    ->ArgName("wholeWindowRepainted")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    installationId();
    vx::test::ScriptedHttpServer server;
    windowedBenchServer = &server;
    server.setRecording(false);
    QTemporaryFile info;
    if (!info.open())
        return 1;
    info.write(QStringLiteral(R"({"API_ORIGIN":"%1"})").arg(server.url().toString(QUrl::StripTrailingSlash)).toUtf8());
    info.flush();
    qputenv("VEXTARO_INFO_FILE", info.fileName().toLocal8Bit());
    const auto tokenProvider =
        API::installAccessTokenProvider([]() -> QCoro::Task<QString> { co_return QStringLiteral("bench-token"); });

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "platform/accessibility/linux/AtSpiWire.h"

#include "platform/accessibility/linux/AtSpiProtocol.h"
#include "core/runtime/Executor.h"

#include <QRect>

#include <dbus/dbus.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vx {

namespace P = AtSpiProtocol;

namespace {

constexpr char kNoReply[] = "org.freedesktop.DBus.Error.NoReply";
constexpr char kDisconnected[] = "org.freedesktop.DBus.Error.Disconnected";
constexpr char kInvalidArgs[] = "org.freedesktop.DBus.Error.InvalidArgs";

enum class Member : quint8 { Extents, Text };

std::optional<Member> memberOf(const QDBusMessage& question)
{
    if (question.type() != QDBusMessage::MethodCallMessage)
        return std::nullopt;
    const QList<QVariant> arguments = question.arguments();
    if (question.member() == u"GetExtents" && question.interface() == QLatin1String(P::componentInterface)
        && arguments.size() == 1 && arguments[0].userType() == QMetaType::UInt)
        return Member::Extents;
    if (question.member() == u"GetText" && question.interface() == QLatin1String(P::textInterface) && arguments.size() == 2
        && arguments[0].userType() == QMetaType::Int && arguments[1].userType() == QMetaType::Int)
        return Member::Text;
    return std::nullopt;
}

} // namespace

// One question as the I/O thread sends it, and its answer.
struct WireCall {
    Member member = Member::Text;
    QByteArray service;
    QByteArray path;
    qint32 first = 0;
    qint32 second = 0;

    enum class Kind : quint8 { Rect, Text, Error, Other } kind = Kind::Other;
    qint32 rect[4] = {};
    QString text;
    QByteArray errorName;
    QString errorMessage;
};

struct AtSpiWire::BatchState {
    QList<QDBusMessage> questions;
    std::vector<WireCall> calls;
    std::mutex mutex;
    qsizetype remaining = 0;
    bool done = false;
    std::coroutine_handle<> awaiter;
    Executor* caller = nullptr;

    void answered()
    {
        std::coroutine_handle<> resume;
        Executor* target = nullptr;
        {
            std::lock_guard lock(mutex);
            if (--remaining > 0)
                return;
            done = true;
            resume = awaiter;
            target = caller;
        }
        if (resume)
            target->post([resume] { resume.resume(); });
    }
};

struct AtSpiWire::Io {
    DBusConnection* connection = nullptr;
    int fd = -1;
    int wake = -1;
    std::atomic<bool> stopping{false};
    std::atomic<bool> connected{true};
    std::thread thread;

    std::mutex mutex;
    std::vector<std::pair<std::shared_ptr<BatchState>, int>> submitted; // each with its timeout in ms

    // The I/O thread's own.
    struct Waiting {
        std::shared_ptr<BatchState> batch;
        qsizetype index = 0;
        std::chrono::steady_clock::time_point deadline;
    };
    // By the serial each question went out with: replies are matched here rather than by
    // libdbus's pending calls, each of which builds its timeout error message up front, which
    // costs more than the call itself.
    std::unordered_map<dbus_uint32_t, Waiting> waiting;

    static void fail(const std::shared_ptr<BatchState>& batch, qsizetype index, const char* error)
    {
        WireCall& call = batch->calls[size_t(index)];
        call.kind = WireCall::Kind::Error;
        call.errorName = error;
        batch->answered();
    }

    void submit(std::shared_ptr<BatchState> batch, int timeoutMs)
    {
        {
            std::lock_guard lock(mutex);
            submitted.emplace_back(std::move(batch), timeoutMs);
        }
        const quint64 one = 1;
        [[maybe_unused]] const auto written = ::write(wake, &one, sizeof one);
    }

    void sendSubmitted()
    {
        std::vector<std::pair<std::shared_ptr<BatchState>, int>> batches;
        {
            std::lock_guard lock(mutex);
            batches.swap(submitted);
        }
        const auto now = std::chrono::steady_clock::now();
        for (auto& [batch, timeoutMs] : batches) {
            for (qsizetype i = 0; i < qsizetype(batch->calls.size()); ++i) {
                if (!connected) {
                    fail(batch, i, kDisconnected);
                    continue;
                }
                send(batch, i, now + std::chrono::milliseconds(timeoutMs));
            }
        }
    }

    void send(const std::shared_ptr<BatchState>& batch, qsizetype index, std::chrono::steady_clock::time_point deadline)
    {
        const WireCall& call = batch->calls[size_t(index)];
        const char* interface = call.member == Member::Extents ? P::componentInterface : P::textInterface;
        const char* member = call.member == Member::Extents ? "GetExtents" : "GetText";
        // libdbus refuses malformed names by complaining on stderr; they are answered here as
        // QtDBus answers them.
        if (!dbus_validate_bus_name(call.service.constData(), nullptr)
            || !dbus_validate_path(call.path.constData(), nullptr)) {
            fail(batch, index, kInvalidArgs);
            return;
        }
        DBusMessage* message =
            dbus_message_new_method_call(call.service.constData(), call.path.constData(), interface, member);
        if (!message) {
            fail(batch, index, kInvalidArgs);
            return;
        }
        bool appended = false;
        if (call.member == Member::Extents) {
            const dbus_uint32_t coordinates = dbus_uint32_t(call.first);
            appended = dbus_message_append_args(message, DBUS_TYPE_UINT32, &coordinates, DBUS_TYPE_INVALID);
        } else {
            const dbus_int32_t start = call.first;
            const dbus_int32_t end = call.second;
            appended = dbus_message_append_args(message, DBUS_TYPE_INT32, &start, DBUS_TYPE_INT32, &end, DBUS_TYPE_INVALID);
        }
        dbus_uint32_t serial = 0;
        if (!appended || !dbus_connection_send(connection, message, &serial)) {
            dbus_message_unref(message);
            fail(batch, index, kDisconnected);
            return;
        }
        dbus_message_unref(message);
        waiting.emplace(serial, Waiting{batch, index, deadline});
    }

    // Takes the replies to our questions as they are dispatched; the rest goes on.
    static DBusHandlerResult replied(DBusConnection*, DBusMessage* message, void* data)
    {
        const int type = dbus_message_get_type(message);
        if (type != DBUS_MESSAGE_TYPE_METHOD_RETURN && type != DBUS_MESSAGE_TYPE_ERROR)
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        auto* io = static_cast<Io*>(data);
        auto it = io->waiting.find(dbus_message_get_reply_serial(message));
        if (it == io->waiting.end())
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        Waiting entry = std::move(it->second);
        io->waiting.erase(it);
        read(message, entry.batch->calls[size_t(entry.index)]);
        entry.batch->answered();
        return DBUS_HANDLER_RESULT_HANDLED;
    }

    static void read(DBusMessage* reply, WireCall& call)
    {
        DBusMessageIter iter;
        const bool any = dbus_message_iter_init(reply, &iter);
        if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR) {
            call.kind = WireCall::Kind::Error;
            call.errorName = dbus_message_get_error_name(reply);
            if (any && dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_STRING) {
                const char* text = nullptr;
                dbus_message_iter_get_basic(&iter, &text);
                call.errorMessage = QString::fromUtf8(text);
            }
            return;
        }
        call.kind = WireCall::Kind::Other;
        if (!any)
            return;
        if (call.member == Member::Text) {
            if (dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_STRING)
                return;
            const char* text = nullptr;
            dbus_message_iter_get_basic(&iter, &text);
            call.text = QString::fromUtf8(text);
            call.kind = WireCall::Kind::Text;
            return;
        }
        if (std::strcmp(dbus_message_get_signature(reply), "(iiii)") != 0)
            return;
        DBusMessageIter fields;
        dbus_message_iter_recurse(&iter, &fields);
        for (qint32& field : call.rect) {
            dbus_int32_t number = 0;
            dbus_message_iter_get_basic(&fields, &number);
            field = number;
            dbus_message_iter_next(&fields);
        }
        call.kind = WireCall::Kind::Rect;
    }

    // Answers the questions past their deadline (NoReply), or all of them (Disconnected).
    void failWaiting(bool timedOutOnly)
    {
        const auto now = std::chrono::steady_clock::now();
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (timedOutOnly && it->second.deadline > now) {
                ++it;
                continue;
            }
            Waiting entry = std::move(it->second);
            it = waiting.erase(it);
            fail(entry.batch, entry.index, timedOutOnly ? kNoReply : kDisconnected);
        }
    }

    int msUntilFirstDeadline() const
    {
        if (waiting.empty())
            return -1;
        auto first = waiting.begin()->second.deadline;
        for (const auto& [serial, entry] : waiting)
            first = std::min(first, entry.deadline);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(first - std::chrono::steady_clock::now()).count();
        return int(std::clamp<qint64>(left, 0, 60000));
    }

    void run()
    {
        while (!stopping) {
            pollfd fds[2] = {{wake, POLLIN, 0},
                             {fd, short(POLLIN | (dbus_connection_has_messages_to_send(connection) ? POLLOUT : 0)), 0}};
            ::poll(fds, connected ? 2 : 1, msUntilFirstDeadline());
            if (fds[0].revents & POLLIN) {
                quint64 count = 0;
                [[maybe_unused]] const auto taken = ::read(wake, &count, sizeof count);
            }
            sendSubmitted();
            if (connected && !dbus_connection_read_write(connection, 0))
                connected = false;
            while (dbus_connection_dispatch(connection) == DBUS_DISPATCH_DATA_REMAINS) {
            }
            failWaiting(connected);
        }
    }

    ~Io()
    {
        if (thread.joinable()) {
            stopping = true;
            const quint64 one = 1;
            [[maybe_unused]] const auto written = ::write(wake, &one, sizeof one);
            thread.join();
        }
        connected = false;
        sendSubmitted();
        failWaiting(false);
        if (connection) {
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
        }
        if (wake >= 0)
            ::close(wake);
    }
};

AtSpiWire::AtSpiWire(std::unique_ptr<Io> io) : io_(std::move(io)) {}

AtSpiWire::~AtSpiWire() = default;

std::unique_ptr<AtSpiWire> AtSpiWire::connect(const QString& address)
{
    dbus_threads_init_default();
    DBusError error;
    dbus_error_init(&error);
    auto io = std::make_unique<Io>();
    io->connection = dbus_connection_open_private(address.toUtf8().constData(), &error);
    if (!io->connection) {
        dbus_error_free(&error);
        return nullptr;
    }
    dbus_connection_set_exit_on_disconnect(io->connection, false);
    if (!dbus_bus_register(io->connection, &error) || !dbus_connection_get_unix_fd(io->connection, &io->fd)
        || !dbus_connection_add_filter(io->connection, &Io::replied, io.get(), nullptr)) {
        dbus_error_free(&error);
        return nullptr;
    }
    io->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (io->wake < 0)
        return nullptr;
    Io* raw = io.get();
    io->thread = std::thread([raw] { raw->run(); });
    return std::unique_ptr<AtSpiWire>(new AtSpiWire(std::move(io)));
}

bool AtSpiWire::carries(const QDBusMessage& question)
{
    return memberOf(question).has_value();
}

bool AtSpiWire::isConnected() const
{
    return io_->connected;
}

AtSpiWire::Batch AtSpiWire::ask(QList<QDBusMessage> questions, int timeoutMs)
{
    auto state = std::make_shared<BatchState>();
    state->calls.resize(size_t(questions.size()));
    for (qsizetype i = 0; i < questions.size(); ++i) {
        const QDBusMessage& question = questions[i];
        WireCall& call = state->calls[size_t(i)];
        call.member = memberOf(question).value_or(Member::Text);
        call.service = question.service().toUtf8();
        call.path = question.path().toUtf8();
        const QList<QVariant> arguments = question.arguments();
        call.first = arguments.value(0).toInt();
        call.second = arguments.value(1).toInt();
    }
    state->remaining = questions.size();
    state->done = questions.isEmpty();
    state->questions = std::move(questions);
    if (!state->done)
        io_->submit(state, timeoutMs);
    return Batch(std::move(state));
}

bool AtSpiWire::Batch::await_ready() const noexcept
{
    std::lock_guard lock(state_->mutex);
    return state_->done;
}

bool AtSpiWire::Batch::await_suspend(std::coroutine_handle<> awaiter)
{
    std::lock_guard lock(state_->mutex);
    if (state_->done)
        return false;
    state_->awaiter = awaiter;
    state_->caller = Executor::current() ? Executor::current() : &Executor::main();
    return true;
}

QList<QDBusMessage> AtSpiWire::Batch::await_resume()
{
    QList<QDBusMessage> replies;
    replies.reserve(state_->questions.size());
    for (qsizetype i = 0; i < state_->questions.size(); ++i) {
        const QDBusMessage& question = state_->questions[i];
        const WireCall& call = state_->calls[size_t(i)];
        switch (call.kind) {
        case WireCall::Kind::Rect:
            replies.push_back(question.createReply(QVariant(QRect(call.rect[0], call.rect[1], call.rect[2], call.rect[3]))));
            break;
        case WireCall::Kind::Text:
            replies.push_back(question.createReply(QVariant(call.text)));
            break;
        case WireCall::Kind::Error:
            replies.push_back(question.createErrorReply(QString::fromLatin1(call.errorName), call.errorMessage));
            break;
        case WireCall::Kind::Other:
            replies.push_back(question.createReply(QVariant()));
            break;
        }
    }
    return replies;
}

} // namespace vx

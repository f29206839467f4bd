#include "platform/accessibility/linux/AtSpiWire.h"

#include "platform/accessibility/linux/AtSpiProtocol.h"
#include "core/runtime/Executor.h"

#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QRect>
#include <QStringList>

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
#include <variant>
#include <vector>

namespace vx {

namespace P = AtSpiProtocol;

namespace {

constexpr char kNoReply[] = "org.freedesktop.DBus.Error.NoReply";
constexpr char kDisconnected[] = "org.freedesktop.DBus.Error.Disconnected";
constexpr char kInvalidArgs[] = "org.freedesktop.DBus.Error.InvalidArgs";

constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";

// The reads a traversal and the element readers make. Writes, searches and the tree snapshot
// (whose one large answer QtDBus unpacks as fast) stay with QtDBus.
struct Carried {
    const char* interface;
    const char* member;
};
constexpr Carried kCarried[] = {
    {P::accessibleInterface, "GetRole"},
    {P::accessibleInterface, "GetState"},
    {P::accessibleInterface, "GetInterfaces"},
    {P::accessibleInterface, "GetChildren"},
    {P::accessibleInterface, "GetAttributes"},
    {P::accessibleInterface, "GetLocalizedRoleName"},
    {P::accessibleInterface, "GetIndexInParent"},
    {P::accessibleInterface, "GetChildAtIndex"},
    {kPropertiesInterface, "Get"},
    {P::componentInterface, "GetExtents"},
    {P::textInterface, "GetText"},
    {P::textInterface, "GetSelection"},
    {P::textInterface, "GetNSelections"},
    {P::tableInterface, "GetAccessibleAt"},
    {P::tableInterface, "GetRowColumnExtentsAtIndex"},
    {P::selectionInterface, "GetSelectedChild"},
    {P::hypertextInterface, "GetNLinks"},
    {P::hypertextInterface, "GetLinkIndex"},
    {P::hypertextInterface, "GetLink"},
    {P::hyperlinkInterface, "GetObject"},
    {P::documentInterface, "GetAttributeValue"},
};

bool carriedMember(const QString& interface, const QString& member)
{
    return std::any_of(std::begin(kCarried), std::end(kCarried), [&](const Carried& carried) {
        return member == QLatin1String(carried.member) && interface == QLatin1String(carried.interface);
    });
}

// The argument types these questions take.
using Argument = std::variant<qint32, quint32, QByteArray>;

std::optional<Argument> argumentOf(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::Int:
        return Argument(qint32(value.toInt()));
    case QMetaType::UInt:
        return Argument(quint32(value.toUInt()));
    case QMetaType::QString:
        return Argument(value.toString().toUtf8());
    default:
        return std::nullopt;
    }
}

// One value of an answer as the readers take it (see AtSpiProtocol): basic types as QtDBus
// gives them, a variant as a QDBusVariant, references, rectangles, lists and string maps as
// plain values. Nothing for a shape the readers never ask for.
std::optional<QVariant> valueAt(DBusMessageIter* iter);

template <typename T>
T basic(DBusMessageIter* iter)
{
    T value{};
    dbus_message_iter_get_basic(iter, &value);
    return value;
}

QString stringAt(DBusMessageIter* iter)
{
    return QString::fromUtf8(basic<const char*>(iter));
}

// The signature of the value at `iter`, and an iterator over its contents.
QByteArray enter(DBusMessageIter* iter, DBusMessageIter* contents)
{
    char* signature = dbus_message_iter_get_signature(iter);
    const QByteArray shape(signature);
    dbus_free(signature);
    dbus_message_iter_recurse(iter, contents);
    return shape;
}

// The fields of a reference "(so)".
P::ObjectReference referenceIn(DBusMessageIter* fields)
{
    P::ObjectReference reference;
    reference.service = stringAt(fields);
    dbus_message_iter_next(fields);
    reference.path = stringAt(fields);
    return reference;
}

std::optional<QVariant> structureAt(DBusMessageIter* iter)
{
    DBusMessageIter fields;
    const QByteArray shape = enter(iter, &fields);
    if (shape == "(so)")
        return QVariant::fromValue(referenceIn(&fields));
    if (shape == "(iiii)") {
        qint32 rect[4] = {};
        for (qint32& field : rect) {
            field = basic<dbus_int32_t>(&fields);
            dbus_message_iter_next(&fields);
        }
        return QVariant(QRect(rect[0], rect[1], rect[2], rect[3]));
    }
    return std::nullopt;
}

std::optional<QVariant> arrayAt(DBusMessageIter* iter)
{
    DBusMessageIter items;
    const QByteArray shape = enter(iter, &items);
    const auto each = [&](auto take) {
        while (dbus_message_iter_get_arg_type(&items) != DBUS_TYPE_INVALID) {
            take(&items);
            dbus_message_iter_next(&items);
        }
    };
    if (shape == "au") {
        QList<uint> numbers;
        each([&](DBusMessageIter* item) { numbers.push_back(basic<dbus_uint32_t>(item)); });
        return QVariant::fromValue(numbers);
    }
    if (shape == "ai") {
        QList<int> numbers;
        each([&](DBusMessageIter* item) { numbers.push_back(basic<dbus_int32_t>(item)); });
        return QVariant::fromValue(numbers);
    }
    if (shape == "as") {
        QStringList strings;
        each([&](DBusMessageIter* item) { strings.push_back(stringAt(item)); });
        return QVariant(strings);
    }
    if (shape == "a(so)") {
        QList<P::ObjectReference> references;
        each([&](DBusMessageIter* item) {
            DBusMessageIter fields;
            dbus_message_iter_recurse(item, &fields);
            references.push_back(referenceIn(&fields));
        });
        return QVariant::fromValue(references);
    }
    if (shape == "a{ss}") {
        QMap<QString, QString> map;
        each([&](DBusMessageIter* item) {
            DBusMessageIter entry;
            dbus_message_iter_recurse(item, &entry);
            const QString key = stringAt(&entry);
            dbus_message_iter_next(&entry);
            map.insert(key, stringAt(&entry));
        });
        return QVariant::fromValue(map);
    }
    return std::nullopt;
}

std::optional<QVariant> valueAt(DBusMessageIter* iter)
{
    switch (dbus_message_iter_get_arg_type(iter)) {
    case DBUS_TYPE_BYTE:
        return QVariant::fromValue(uchar(basic<unsigned char>(iter)));
    case DBUS_TYPE_BOOLEAN:
        return QVariant(bool(basic<dbus_bool_t>(iter)));
    case DBUS_TYPE_INT16:
        return QVariant::fromValue(short(basic<dbus_int16_t>(iter)));
    case DBUS_TYPE_UINT16:
        return QVariant::fromValue(ushort(basic<dbus_uint16_t>(iter)));
    case DBUS_TYPE_INT32:
        return QVariant(int(basic<dbus_int32_t>(iter)));
    case DBUS_TYPE_UINT32:
        return QVariant(uint(basic<dbus_uint32_t>(iter)));
    case DBUS_TYPE_INT64:
        return QVariant(qlonglong(basic<dbus_int64_t>(iter)));
    case DBUS_TYPE_UINT64:
        return QVariant(qulonglong(basic<dbus_uint64_t>(iter)));
    case DBUS_TYPE_DOUBLE:
        return QVariant(basic<double>(iter));
    case DBUS_TYPE_STRING:
        return QVariant(stringAt(iter));
    case DBUS_TYPE_OBJECT_PATH:
        return QVariant::fromValue(QDBusObjectPath(stringAt(iter)));
    case DBUS_TYPE_SIGNATURE:
        return QVariant::fromValue(QDBusSignature(stringAt(iter)));
    case DBUS_TYPE_VARIANT: {
        DBusMessageIter inner;
        dbus_message_iter_recurse(iter, &inner);
        const auto value = valueAt(&inner);
        if (!value)
            return std::nullopt;
        return QVariant::fromValue(QDBusVariant(*value));
    }
    case DBUS_TYPE_STRUCT:
        return structureAt(iter);
    case DBUS_TYPE_ARRAY:
        return arrayAt(iter);
    default:
        return std::nullopt;
    }
}

} // namespace

// One question as the I/O thread sends it, and its answer.
struct WireCall {
    QByteArray service;
    QByteArray path;
    QByteArray interface;
    QByteArray member;
    std::vector<Argument> arguments;

    bool failed = false;
    // Each value of the answer; an invalid one where its shape is not one the readers take.
    QList<QVariant> answer;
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
        call.failed = true;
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
        // libdbus refuses malformed names by complaining on stderr; they are answered here as
        // QtDBus answers them.
        if (!dbus_validate_bus_name(call.service.constData(), nullptr)
            || !dbus_validate_path(call.path.constData(), nullptr)) {
            fail(batch, index, kInvalidArgs);
            return;
        }
        DBusMessage* message = dbus_message_new_method_call(call.service.constData(), call.path.constData(),
                                                            call.interface.constData(), call.member.constData());
        if (!message) {
            fail(batch, index, kInvalidArgs);
            return;
        }
        DBusMessageIter arguments;
        dbus_message_iter_init_append(message, &arguments);
        bool appended = true;
        for (const Argument& argument : call.arguments) {
            if (const auto* number = std::get_if<qint32>(&argument)) {
                const dbus_int32_t value = *number;
                appended = appended && dbus_message_iter_append_basic(&arguments, DBUS_TYPE_INT32, &value);
            } else if (const auto* unsignedNumber = std::get_if<quint32>(&argument)) {
                const dbus_uint32_t value = *unsignedNumber;
                appended = appended && dbus_message_iter_append_basic(&arguments, DBUS_TYPE_UINT32, &value);
            } else {
                const char* text = std::get<QByteArray>(argument).constData();
                appended = appended && dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &text);
            }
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
            call.failed = true;
            call.errorName = dbus_message_get_error_name(reply);
            if (any && dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_STRING)
                call.errorMessage = stringAt(&iter);
            return;
        }
        if (!any)
            return;
        do {
            call.answer.push_back(valueAt(&iter).value_or(QVariant()));
        } while (dbus_message_iter_next(&iter));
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
    if (question.type() != QDBusMessage::MethodCallMessage || !carriedMember(question.interface(), question.member()))
        return false;
    const QList<QVariant> arguments = question.arguments();
    return std::all_of(arguments.cbegin(), arguments.cend(),
                       [](const QVariant& argument) { return argumentOf(argument).has_value(); });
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
        call.service = question.service().toUtf8();
        call.path = question.path().toUtf8();
        call.interface = question.interface().toLatin1();
        call.member = question.member().toLatin1();
        const QList<QVariant> arguments = question.arguments();
        for (const QVariant& argument : arguments) {
            if (auto carried = argumentOf(argument))
                call.arguments.push_back(std::move(*carried));
        }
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
        replies.push_back(call.failed ? question.createErrorReply(QString::fromLatin1(call.errorName), call.errorMessage)
                                      : question.createReply(call.answer));
    }
    return replies;
}

} // namespace vx

#pragma once

#include <QDBusMessage>
#include <QList>
#include <QString>

#include <coroutine>
#include <memory>

namespace vx {

// The reads asked of elements (role, states, children, properties, frame, text, ...), on a
// connection of our own to the accessibility bus, spoken with libdbus on a thread of its own:
// QtDBus spends more of our processor time sending one such call and unpacking its answer than
// the application spends answering it. Answers come back as QDBusMessage replies holding plain
// values (references, lists and maps as AtSpiProtocol's decoders take them), so the readers do
// not tell the two ways apart. Any thread may ask; a batch resumes its awaiter on
// the executor that awaited it (the GUI thread when it has none), as runInPool does.
class AtSpiWire {
public:
    // A connection to the bus at `address`; nothing when it cannot be opened.
    static std::unique_ptr<AtSpiWire> connect(const QString& address);
    ~AtSpiWire();
    AtSpiWire(const AtSpiWire&) = delete;
    AtSpiWire& operator=(const AtSpiWire&) = delete;

    // Whether a question is one this connection carries.
    static bool carries(const QDBusMessage& question);
    // False once the bus dropped the connection: the caller goes back to QtDBus.
    bool isConnected() const;

    struct BatchState;
    // Questions sent at once, awaited together: the replies in the order asked; an error reply
    // (NoReply) for a question unanswered within `timeoutMs`, Disconnected for every question
    // once the connection is gone.
    class Batch {
    public:
        bool await_ready() const noexcept;
        bool await_suspend(std::coroutine_handle<> awaiter);
        QList<QDBusMessage> await_resume();

    private:
        friend class AtSpiWire;
        explicit Batch(std::shared_ptr<BatchState> state) : state_(std::move(state)) {}
        std::shared_ptr<BatchState> state_;
    };
    // Sends the questions (each one it carries) now.
    Batch ask(QList<QDBusMessage> questions, int timeoutMs);

private:
    struct Io;
    explicit AtSpiWire(std::unique_ptr<Io> io);
    std::unique_ptr<Io> io_;
};

} // namespace vx

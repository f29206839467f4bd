#pragma once

#include "core/runtime/Timer.h"

#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

namespace vx {

// The receiver of a loopback http redirect: listens on the redirect URL's port of the
// loopback interface until one request for the redirect URL's path arrives, answers it with
// a page telling the user to return to the application, and stops listening. Requests for
// other paths are answered 404 and change nothing.
//
// Any local process, or any page open in the browser, can reach the port: with an expected
// state set, a callback carrying another "state" (or none) is answered 400 and listening goes
// on, so it cannot end the sign-in. Each connection must send its request within a few
// seconds, and its first byte within one; only a few connections are served at once, and when
// they are full a new one takes the place of the oldest that has sent nothing.
class LoopbackRedirectListener final : public QObject {
    Q_OBJECT
public:
    static constexpr Milliseconds readDeadline{5000};
    static constexpr Milliseconds silenceDeadline{1000};
    static constexpr int maximumConnections = 8;

    explicit LoopbackRedirectListener(QUrl redirectURL, Scheduler& scheduler = systemScheduler(), QObject* parent = nullptr);
    ~LoopbackRedirectListener() override;

    // Whether the redirect URL is one this listener can receive: http to a loopback host.
    static bool canReceive(const QUrl& redirectURL);

    // Starts listening; false with a reason when the port cannot be had.
    bool listen(QString* reason);
    void close();

    // The "state" a callback must carry to be taken; empty takes any callback.
    void setExpectedState(QString state) { expectedState_ = std::move(state); }
    // The port listened on (useful when the redirect URL names port 0).
    quint16 port() const { return server_.serverPort(); }

Q_SIGNALS:
    // The redirect URL with the query the browser brought.
    void redirected(const QUrl& url);

private:
    void accept();
    void read(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& status, const QByteArray& body);
    void drop(QTcpSocket* socket);

    struct Connection {
        QByteArray buffer;
        TimerHandle deadline;
        TimerHandle silence;
        quint64 order = 0; // of acceptance
    };
    static bool hasSentNothing(QTcpSocket* socket, const Connection& connection);
    // Closes a connection at once, unanswered.
    void cutOff(QTcpSocket* socket);

    QUrl redirectURL_;
    Scheduler& scheduler_;
    QString expectedState_;
    QTcpServer server_;
    QHash<QTcpSocket*, Connection> connections_;
    quint64 nextOrder_ = 0;
};

} // namespace vx

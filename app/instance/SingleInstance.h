#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QLocalServer;

namespace vx {

// One running instance per user: the first process listens on a local socket that only its
// user may reach (in the user's private runtime folder, see privateRuntimeFolder); a later
// launch hands its request to it, once it has checked that the listener is of its own user,
// and exits. Requests are one word: "reopen" (a plain second launch) or a desktop-entry action
// ("chat", "all-chats", "settings", "quit").
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The socket's name for this user.
    static QString defaultServerName();

    explicit SingleInstance(QString serverName = defaultServerName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands `request` to a running instance; true when one took it. Blocks up to `timeoutMs`.
    static bool handOff(const QString& request, const QString& serverName = defaultServerName(), int timeoutMs = 3000);

    // Hands `request` to an instance that is starting at the same moment, once it listens;
    // false when none took it within `timeoutMs`.
    static bool handOffToStartingInstance(const QString& request, const QString& serverName = defaultServerName(),
                                          int timeoutMs = 10000);

    // Starts listening (replacing a socket that no process serves any more); false when
    // another instance runs or is starting (it holds the lock beside the socket) or the
    // socket cannot be made.
    bool listen();

Q_SIGNALS:
    // A request of another process of this user, on the GUI thread.
    void requested(const QString& request);

private:
    void accept();

    QString serverName_;
    QLocalServer* server_ = nullptr;
    int lock_ = -1;
};

} // namespace vx

#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QLocalServer;

namespace vx {

// One running instance per user: the first process listens on a local socket that only its
// user may reach (in the user's runtime folder); a later launch hands its request to it and
// exits. Requests are one word: "reopen" (a plain second launch) or a desktop-entry action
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

    // Starts listening (replacing a socket that no process serves any more); false when
    // another instance is listening already or the socket cannot be made.
    bool listen();

Q_SIGNALS:
    // A request of another process of this user, on the GUI thread.
    void requested(const QString& request);

private:
    void accept();

    QString serverName_;
    QLocalServer* server_ = nullptr;
};

} // namespace vx

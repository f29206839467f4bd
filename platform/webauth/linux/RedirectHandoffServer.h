#pragma once

#include <QHash>
#include <QLocalServer>
#include <QObject>
#include <QUrl>

class QLocalSocket;

namespace vx {

// The running instance's end of the redirect hand-off: a local socket that only processes
// of the same user can reach (the socket's mode and the peer's credentials are both
// checked). It takes the first URL of the expected scheme, answers "accepted", and stops
// listening; anything else is answered "refused".
class RedirectHandoffServer final : public QObject {
    Q_OBJECT
public:
    RedirectHandoffServer(QString scheme, QString socketPath, QObject* parent = nullptr);
    ~RedirectHandoffServer() override;

    // Starts listening; false with a reason when another instance already waits on the
    // socket or it cannot be made.
    bool listen(QString* reason);
    void close();

Q_SIGNALS:
    void redirected(const QUrl& url);

private:
    void accept();
    void read(QLocalSocket* socket);
    static bool isSameUser(QLocalSocket* socket);

    QString scheme_;
    QString socketPath_;
    QLocalServer server_;
    QHash<QLocalSocket*, QByteArray> buffers_;
};

} // namespace vx

#pragma once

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
class LoopbackRedirectListener final : public QObject {
    Q_OBJECT
public:
    explicit LoopbackRedirectListener(QUrl redirectURL, QObject* parent = nullptr);
    ~LoopbackRedirectListener() override;

    // Whether the redirect URL is one this listener can receive: http to a loopback host.
    static bool canReceive(const QUrl& redirectURL);

    // Starts listening; false with a reason when the port cannot be had.
    bool listen(QString* reason);
    void close();

Q_SIGNALS:
    // The redirect URL with the query the browser brought.
    void redirected(const QUrl& url);

private:
    void accept();
    void read(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& status, const QByteArray& body);
    void drop(QTcpSocket* socket);

    QUrl redirectURL_;
    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> buffers_;
};

} // namespace vx

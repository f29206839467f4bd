// The executable as scripts/run starts it: the first line names where it listens, it listens
// on loopback only, and it refuses bad options and a port that is taken.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QNetworkInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QDeadlineTimer>

#include <sys/resource.h>

#include <algorithm>

namespace {

QString devServerExecutable()
{
    return QStringLiteral(VX_DEV_SERVER_EXECUTABLE);
}

struct StartedServer {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    quint16 apiPort = 0;
    quint16 identityPort = 0;

    ~StartedServer()
    {
        process->kill();
        process->waitForFinished(5000);
    }
};

bool startDevServer(StartedServer& server, const QStringList& arguments)
{
    server.process->start(devServerExecutable(), arguments);
    if (!server.process->waitForStarted(10000))
        return false;
    while (!server.process->canReadLine()) {
        if (!server.process->waitForReadyRead(20000))
            return false;
    }
    const QString line = QString::fromUtf8(server.process->readLine()).trimmed();
    static const QRegularExpression form(
        QStringLiteral("^api=http://127\\.0\\.0\\.1:(\\d+) identity=http://127\\.0\\.0\\.1:(\\d+)$"));
    const auto match = form.match(line);
    if (!match.hasMatch())
        return false;
    server.apiPort = quint16(match.captured(1).toUInt());
    server.identityPort = quint16(match.captured(2).toUInt());
    return true;
}

bool connects(const QHostAddress& address, quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(address, port);
    return socket.waitForConnected(3000);
}

} // namespace

TEST(DevServerProcess, PrintsWhereItListensAndListensOnLoopbackOnly)
{
    StartedServer server;
    ASSERT_TRUE(startDevServer(server, {QStringLiteral("--api-port"), QStringLiteral("0"), QStringLiteral("--identity-port"),
                                        QStringLiteral("0")}));
    EXPECT_NE(server.apiPort, 0);
    EXPECT_NE(server.identityPort, server.apiPort);
    EXPECT_TRUE(connects(QHostAddress::LocalHost, server.apiPort));
    EXPECT_TRUE(connects(QHostAddress::LocalHost, server.identityPort));
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.isLoopback() || address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        EXPECT_FALSE(connects(address, server.apiPort)) << address.toString().toStdString();
        EXPECT_FALSE(connects(address, server.identityPort)) << address.toString().toStdString();
    }
}

TEST(DevServerProcess, RefusesBadOptionsAndATakenPort)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    struct Case {
        const char* name;
        QStringList arguments;
        int exitCode;
    };
    const std::vector<Case> cases = {
        {"unknown fault",
         {QStringLiteral("--api-port=0"), QStringLiteral("--identity-port=0"), QStringLiteral("--fault=melt")},
         2},
        {"port out of range", {QStringLiteral("--api-port=70000"), QStringLiteral("--identity-port=0")}, 2},
        {"zero lifetime",
         {QStringLiteral("--api-port=0"), QStringLiteral("--identity-port=0"), QStringLiteral("--access-token-lifetime=0")},
         2},
        {"taken port", {QStringLiteral("--api-port=%1").arg(taken.serverPort()), QStringLiteral("--identity-port=0")}, 1},
    };
    for (const Case& test : cases) {
        QProcess process;
        process.start(devServerExecutable(), test.arguments);
        ASSERT_TRUE(process.waitForFinished(20000)) << test.name;
        EXPECT_EQ(process.exitCode(), test.exitCode) << test.name;
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty()) << test.name;
    }
}

namespace {

struct RawAnswer {
    int status = 0;      // 0: no answer within the time allowed
    bool closed = false; // the server closed the connection after it
};

// One request written as raw bytes on a fresh connection; reads the first answer's status
// and whether the server closed the connection after it.
RawAnswer exchange(quint16 port, const QByteArray& bytes, int timeoutMs = 10000)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(bytes);
    socket.flush();
    QByteArray received;
    RawAnswer answer;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0) {
            answer.closed = true;
            break;
        }
        if (socket.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 200))))
            received += socket.readAll();
        if (answer.status == 0 && received.startsWith("HTTP/1.1 ") && received.indexOf("\r\n") > 0)
            answer.status = received.mid(9, 3).toInt();
    }
    return answer;
}

// The server as a user's shell starts it: at most 1,024 open files.
void startWithUsersFileLimit(StartedServer& server)
{
    server.process->setChildProcessModifier([] {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = std::min<rlim_t>(1024, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    });
}

} // namespace

// Anyone on the machine can reach the server while it runs: hostile requests get a clear
// refusal and the connection is closed, never an endless loop, a repeated answer or a wait.
TEST(DevServerProcess, HostileRequestsAreRefusedAndTheConnectionClosed)
{
    StartedServer server;
    startWithUsersFileLimit(server);
    ASSERT_TRUE(startDevServer(server, {QStringLiteral("--api-port=0"), QStringLiteral("--identity-port=0")}));
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(server.apiPort) + "\r\n";
    const QByteArray post = "POST /desktop/v1/conversations/create HTTP/1.1\r\n" + host;
    struct Case {
        const char* name;
        QByteArray bytes;
        int status;
    };
    const std::vector<Case> cases = {
        {"negative chunk size", post + "Transfer-Encoding: chunked\r\n\r\n-6\r\nabcdef\r\n0\r\n\r\n", 400},
        {"signed chunk size", post + "Transfer-Encoding: chunked\r\n\r\n+6\r\nabcdef\r\n0\r\n\r\n", 400},
        {"chunk size with 0x", post + "Transfer-Encoding: chunked\r\n\r\n0x6\r\nabcdef\r\n0\r\n\r\n", 400},
        {"chunk size past any body", post + "Transfer-Encoding: chunked\r\n\r\nffffffffffffffffffff\r\nab", 413},
        {"chunk data longer than its size", post + "Transfer-Encoding: chunked\r\n\r\n2\r\nabcdef\r\n0\r\n\r\n", 400},
        {"negative length", post + "Content-Length: -5\r\n\r\n{}", 400},
        {"two lengths", post + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}", 400},
        {"length list", post + "Content-Length: 2, 2\r\n\r\n{}", 400},
        {"length and chunks", post + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        {"another transfer coding", post + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 501},
        {"a body larger than any the server takes", post + "Content-Length: 1000000000\r\n\r\n", 413},
        {"a head larger than any the server takes", post + "X-Filler: " + QByteArray(40000, 'a') + "\r\n\r\n", 431},
        {"a folded header", post + "X-A: 1\r\n continued\r\n\r\n", 400},
        {"a bare line feed", "GET /oauth2/jwks HTTP/1.1\n" + host + "\r\n", 400},
        {"no host", "GET /desktop/v1/conversations HTTP/1.1\r\n\r\n", 400},
        {"another host (a rebound name)",
         "GET /desktop/v1/conversations HTTP/1.1\r\nHost: evil.example:" + QByteArray::number(server.apiPort) + "\r\n\r\n",
         421},
        {"another port", "GET /desktop/v1/conversations HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n", 421},
        {"not a path", "GET http://evil.example/ HTTP/1.1\r\n" + host + "\r\n", 400},
        {"HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", 400},
    };
    for (const Case& test : cases) {
        const RawAnswer answer = exchange(server.apiPort, test.bytes);
        EXPECT_EQ(answer.status, test.status) << test.name;
        EXPECT_TRUE(answer.closed) << test.name;
    }
    // The loopback names are answered (here: no token), and the connection stays open.
    for (const QByteArray& name : {QByteArray("127.0.0.1:") + QByteArray::number(server.apiPort),
                                   QByteArray("localhost:") + QByteArray::number(server.apiPort), QByteArray("LOCALHOST")}) {
        const RawAnswer answer =
            exchange(server.apiPort, "GET /desktop/v1/conversations HTTP/1.1\r\nHost: " + name + "\r\n\r\n", 1500);
        EXPECT_EQ(answer.status, 401) << name.toStdString();
        EXPECT_FALSE(answer.closed) << name.toStdString();
    }
}

// Connections that send nothing do not lock the others out: the oldest silent ones give way.
TEST(DevServerProcess, SilentConnectionsDoNotLockOthersOut)
{
    // This side needs more than a user's 1,024 files to hold them all.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < 1200)
        GTEST_SKIP() << "this process may not open 1,200 files";
    StartedServer server;
    startWithUsersFileLimit(server);
    ASSERT_TRUE(startDevServer(server, {QStringLiteral("--api-port=0"), QStringLiteral("--identity-port=0")}));
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < 1100; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, server.identityPort);
        ASSERT_TRUE(socket->waitForConnected(5000)) << i;
        silent.push_back(std::move(socket));
    }
    const QByteArray request =
        "GET /oauth2/jwks HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.identityPort) + "\r\n\r\n";
    EXPECT_EQ(exchange(server.identityPort, request).status, 200);
}

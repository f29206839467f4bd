// The executable as scripts/run starts it: the first line names where it listens, it listens
// on loopback only, and it refuses bad options and a port that is taken.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QNetworkInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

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
    ASSERT_TRUE(startDevServer(server, {QStringLiteral("--api-port"), QStringLiteral("0"),
                                        QStringLiteral("--identity-port"), QStringLiteral("0")}));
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
        {"unknown fault", {QStringLiteral("--api-port=0"), QStringLiteral("--identity-port=0"), QStringLiteral("--fault=melt")}, 2},
        {"port out of range", {QStringLiteral("--api-port=70000"), QStringLiteral("--identity-port=0")}, 2},
        {"zero lifetime", {QStringLiteral("--api-port=0"), QStringLiteral("--identity-port=0"), QStringLiteral("--access-token-lifetime=0")}, 2},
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

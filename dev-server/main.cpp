// vextaro-dev-server: a local stand-in for Vextaro's server and identity provider, for
// development and tests. Listens on 127.0.0.1 only and keeps everything in memory.
#include "dev-server/server/DevServer.h"
#include "dev-server/server/StateFolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <cstdio>

using namespace vx::devserver;

namespace {

bool readPort(const QString& text, quint16& port)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value > 65535)
        return false;
    port = quint16(value);
    return true;
}

bool readSeconds(const QString& text, int& seconds)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value <= 0)
        return false;
    seconds = value;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vextaro-dev-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A local stand-in for Vextaro's server and identity provider (development and tests only).\n"
                       "Prints \"api=<origin> identity=<origin>\" on its first line once it listens."));
    parser.addHelpOption();
    const QCommandLineOption apiPort(QStringLiteral("api-port"), QStringLiteral("Port of the server API (0: any free one)."),
                                     QStringLiteral("port"), QStringLiteral("8787"));
    const QCommandLineOption identityPort(QStringLiteral("identity-port"),
                                          QStringLiteral("Port of the identity provider (0: any free one)."),
                                          QStringLiteral("port"), QStringLiteral("8788"));
    const QCommandLineOption clientId(QStringLiteral("client-id"), QStringLiteral("The sign-in client id it accepts."),
                                      QStringLiteral("id"), QStringLiteral("client_development"));
    const QCommandLineOption accessLifetime(QStringLiteral("access-token-lifetime"),
                                            QStringLiteral("Seconds an access token lasts (short ones exercise renewal)."),
                                            QStringLiteral("seconds"), QStringLiteral("3600"));
    const QCommandLineOption refreshLifetime(QStringLiteral("refresh-token-lifetime"),
                                             QStringLiteral("Seconds a refresh token lasts."), QStringLiteral("seconds"),
                                             QStringLiteral("2592000"));
    const QCommandLineOption autoApprove(QStringLiteral("auto-approve"),
                                         QStringLiteral("The sign-in page sends the browser back at once."));
    const QCommandLineOption pace(QStringLiteral("pace-ms"), QStringLiteral("Milliseconds between streamed deltas."),
                                  QStringLiteral("ms"), QStringLiteral("30"));
    const QCommandLineOption fault(QStringLiteral("fault"),
                                   QStringLiteral("Play a fault on every request it fits (repeatable): update-required, "
                                                  "usage-limit, invalid-timestamp, rate-limit, cut-stream, slow-stream, "
                                                  "error-chunk."),
                                   QStringLiteral("name"));
    const QCommandLineOption hubRate(QStringLiteral("hub-rate"),
                                     QStringLiteral("KiB per second at which the model hub sends a file (0: at once)."),
                                     QStringLiteral("kib"), QStringLiteral("4096"));
    const QCommandLineOption showUploads(QStringLiteral("show-uploads"),
                                         QStringLiteral("Answer GET /dev/documents and /dev/documents/search?text=... "
                                                        "without a token (tests that drive the application from outside)."));
    const QCommandLineOption stateFolder(
        QStringLiteral("state-dir"),
        QStringLiteral("Keep the signing key, the sessions and their conversations and uploads in this folder, so that "
                       "a restart comes back with them (made when missing; the user's alone)."),
        QStringLiteral("folder"));
    const QCommandLineOption clean(QStringLiteral("clean"),
                                   QStringLiteral("Start with an empty state folder: every sign-in and conversation kept "
                                                  "there is forgotten."));
    parser.addOptions({apiPort, identityPort, clientId, accessLifetime, refreshLifetime, autoApprove, pace, fault, hubRate,
                       showUploads, stateFolder, clean});
    parser.process(application);

    DevServerOptions options;
    int paceMs = 0;
    bool ok = readPort(parser.value(apiPort), options.apiPort) && readPort(parser.value(identityPort), options.identityPort)
              && readSeconds(parser.value(accessLifetime), options.accessTokenLifetimeSeconds)
              && readSeconds(parser.value(refreshLifetime), options.refreshTokenLifetimeSeconds);
    bool paceOk = false;
    paceMs = parser.value(pace).toInt(&paceOk);
    if (!ok || !paceOk || paceMs < 0) {
        std::fprintf(stderr, "vextaro-dev-server: a port, lifetime or pace is not a valid number\n");
        return 2;
    }
    options.paceMs = paceMs;
    bool rateOk = false;
    options.hubKibPerSecond = parser.value(hubRate).toInt(&rateOk);
    if (!rateOk || options.hubKibPerSecond < 0) {
        std::fprintf(stderr, "vextaro-dev-server: the hub rate is not a valid number\n");
        return 2;
    }
    options.showUploads = parser.isSet(showUploads);
    options.clientId = parser.value(clientId);
    options.autoApprove = parser.isSet(autoApprove);
    for (const QString& name : parser.values(fault)) {
        Fault chosen;
        if (!faultFromName(name, chosen)) {
            std::fprintf(stderr, "vextaro-dev-server: unknown fault \"%s\"\n", qPrintable(name));
            return 2;
        }
        options.faults.insert(chosen);
    }

    options.stateFolder = parser.value(stateFolder);
    if (!options.stateFolder.isEmpty()) {
        if (parser.isSet(clean)) {
            QDir folder(options.stateFolder);
            for (const QString& name :
                 {QStringLiteral("state.json"), QStringLiteral("tokens.json"), QStringLiteral("signing-key.pem")})
                folder.remove(name);
            QDir(folder.filePath(QStringLiteral("files"))).removeRecursively();
        }
        if (!StateFolder(options.stateFolder).isValid()) {
            std::fprintf(stderr, "vextaro-dev-server: the state folder cannot be made, or others can read it\n");
            return 2;
        }
    }

    DevServer server(options);
    if (!server.isListening()) {
        std::fprintf(stderr, "vextaro-dev-server: cannot listen on 127.0.0.1 (port %u or %u taken?)\n",
                     unsigned(options.apiPort), unsigned(options.identityPort));
        return 1;
    }
    QTextStream(stdout) << "api=" << server.apiOrigin().toString() << " identity=" << server.identityOrigin().toString()
                        << Qt::endl;
    QTextStream(stderr) << "vextaro-dev-server: a local stand-in for development; user management base "
                        << server.userManagementBase().toString() << ", client id " << options.clientId << Qt::endl;
    return application.exec();
}

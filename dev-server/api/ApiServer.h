#pragma once

#include "dev-server/answers/AnswerStream.h"
#include "dev-server/answers/DocumentEmbeddings.h"
#include "dev-server/identity/IssuedTokens.h"
#include "dev-server/server/DevServerOptions.h"
#include "dev-server/server/Responses.h"

#include <QDateTime>
#include <QHash>
#include <QUrl>

#include <memory>
#include <vector>

namespace vx::devserver {

// The server API under "/desktop/v1/", with its documented statuses and refusal codes, over
// conversations, uploads and embeddings kept in memory; and GET "/files/..." serving the
// uploaded files back. Every API call needs an access token the identity provider issued.
// Lives on the API server's thread.
class ApiServer {
public:
    ApiServer(const DevServerOptions& options, const IssuedTokens& tokens);

    void setOrigin(const QUrl& origin) { origin_ = origin; }
    ScriptedResponse handle(const RecordedRequest& request);

private:
    struct Conversation {
        QString id;
        std::optional<QString> title;
        QDateTime createdAt;
        std::optional<QDateTime> lastActivity;
        std::vector<nlohmann::json> messages;
        std::shared_ptr<AnswerStream> answer;
    };
    struct StoredFile {
        QString name;
        QByteArray bytes;
    };

    ScriptedResponse route(const RecordedRequest& request, const QList<QByteArray>& segments, const QSet<Fault>& faults);
    ScriptedResponse send(Conversation& conversation, const RecordedRequest& request, const QSet<Fault>& faults);
    ScriptedResponse addToolOutput(Conversation& conversation, const RecordedRequest& request);
    ScriptedResponse uploadEmbeddings(const RecordedRequest& request);
    ScriptedResponse upload(const QByteArray& encodedName, const RecordedRequest& request, const QSet<Fault>& faults);
    ScriptedResponse serveFile(const QList<QByteArray>& segments);
    Conversation* find(const QByteArray& encodedId);
    bool isRunning(Conversation& conversation);
    static nlohmann::json summary(const Conversation& conversation);

    const DevServerOptions& options_;
    const IssuedTokens& tokens_;
    QUrl origin_;
    std::vector<std::unique_ptr<Conversation>> conversations_;
    QHash<QString, StoredFile> files_;
    DocumentEmbeddings documents_;
};

} // namespace vx::devserver

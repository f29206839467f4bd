#pragma once

#include "dev-server/answers/AnswerStream.h"
#include "dev-server/answers/DocumentEmbeddings.h"
#include "dev-server/hub/ModelHub.h"
#include "dev-server/identity/IssuedTokens.h"
#include "dev-server/server/DevServerOptions.h"
#include "dev-server/server/Responses.h"

#include <QDateTime>
#include <QHash>
#include <QUrl>

#include <map>
#include <memory>
#include <vector>

namespace vx::devserver {

class StateFolder;

// The server API under "/desktop/v1/", with its documented statuses and refusal codes, over
// conversations and uploads kept in memory per session, and embeddings; and GET "/files/..."
// serving the uploaded files back as downloads while their session is signed in. Every API
// call needs an access token the identity provider issued.
// It also plays the public model hub (no token, see ModelHub) for the document model.
// Lives on the API server's thread.
class ApiServer {
public:
    ApiServer(const DevServerOptions& options, const IssuedTokens& tokens);

    void setOrigin(const QUrl& origin) { origin_ = origin; }
    // Keeps conversations, uploads and embeddings there from now on, starting with what it holds.
    void keepStateIn(const StateFolder* folder);
    Response handle(const Request& request);

private:
    struct Conversation {
        QString id;
        std::optional<QString> title;
        QDateTime createdAt;
        std::optional<QDateTime> lastActivity;
        std::vector<nlohmann::json> messages;
        std::shared_ptr<AnswerStream> answer;
    };
    // What one sign-in sees: another session (any local user can sign in to this server)
    // finds none of it.
    struct Session {
        std::vector<std::unique_ptr<Conversation>> conversations;
    };
    struct StoredFile {
        QString sessionId;
        QString name;
        QByteArray bytes;
    };

    Response route(const QString& sessionId, const Request& request, const QList<QByteArray>& segments,
                   const QSet<Fault>& faults);
    Response send(const QString& sessionId, Conversation& conversation, const Request& request, const QSet<Fault>& faults);
    Response addToolOutput(Conversation& conversation, const Request& request);
    Response uploadEmbeddings(const Request& request);
    Response upload(const QString& sessionId, const QByteArray& encodedName, const Request& request,
                    const QSet<Fault>& faults);
    Response serveFile(const QList<QByteArray>& segments);
    Response hub(const Request& request) const;
    Response uploads(const Request& request, const QList<QByteArray>& segments) const;
    static Conversation* find(Session& session, const QByteArray& encodedId);
    bool isRunning(Conversation& conversation);
    static nlohmann::json summary(const Conversation& conversation);
    void saveState() const;
    void restoreState();

    const DevServerOptions& options_;
    const IssuedTokens& tokens_;
    QUrl origin_;
    const StateFolder* state_ = nullptr;
    std::map<QString, Session> sessions_; // by session id
    QHash<QString, StoredFile> files_;
    DocumentEmbeddings documents_;
    ModelHub hub_;
};

} // namespace vx::devserver

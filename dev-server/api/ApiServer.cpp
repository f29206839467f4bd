#include "dev-server/api/ApiServer.h"

#include "dev-server/server/StateFolder.h"
#include "embeddings/runner/EmbeddingRunner.h"

#include <QMimeDatabase>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace vx::devserver {
namespace {

const QSet<QString> kClientToolNames = {QStringLiteral("applyElementPatch"),
                                        QStringLiteral("captureScreen"),
                                        QStringLiteral("findFiles"),
                                        QStringLiteral("getOnScreenWindowContents"),
                                        QStringLiteral("getOnScreenWindowList"),
                                        QStringLiteral("listDirectory"),
                                        QStringLiteral("readFile")};

QString newId(const char* prefix)
{
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::Id128).left(24);
}

std::string isoDate(const QDateTime& date)
{
    return date.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

// A request the client should never make: the body says what was wrong, for the developer.
Response malformed(const char* why)
{
    return jsonAnswer(422, {{"error", "invalid_request"}, {"message", why}});
}

bool hasJsonBody(const Request& request)
{
    return request.header("Content-Type").toLower().startsWith("application/json");
}

bool acceptsType(const Request& request, const QByteArray& type)
{
    const QByteArray accept = request.header("Accept").toLower();
    return accept.isEmpty() || accept.contains(type) || accept.contains("*/*");
}

QSet<Fault> faultsOf(const Request& request, const QSet<Fault>& always)
{
    QSet<Fault> faults = always;
    for (const QByteArray& name : request.header("X-Dev-Fault").split(',')) {
        Fault fault;
        if (faultFromName(QString::fromLatin1(name.trimmed()), fault))
            faults.insert(fault);
    }
    return faults;
}

} // namespace

ApiServer::ApiServer(const DevServerOptions& options, const IssuedTokens& tokens) : options_(options), tokens_(tokens)
{
    // Searches are embedded with the document model the hub hands out.
    const GeneratedModel& model = GeneratedModel::shared();
    if (model.model() && model.tokenizer()) {
        documents_.setQueryEmbedder([&model](const QString& text) {
            const embeddings::Embeddings embedded =
                embeddings::EmbeddingRunner::computeEmbeddings({text}, *model.model(), *model.tokenizer());
            return embedded.vectors.empty() ? std::vector<float>() : embedded.vectors.front();
        });
    }
}

Response ApiServer::hub(const Request& request) const
{
    const ModelHub::Reply reply = hub_.answer({request.method, request.path(), request.header("Range")});
    Response response;
    response.status = reply.status;
    response.headers = reply.headers;
    constexpr qsizetype piece = 64 * 1024;
    if (!reply.isFileContent || options_.hubKibPerSecond <= 0 || reply.body.size() <= piece) {
        response.body = reply.body;
        return response;
    }
    // Paced, a piece at a time, so that a download takes long enough to be watched.
    const int intervalMs = std::max(1, int(piece / 1024 * 1000 / options_.hubKibPerSecond));
    const QByteArray body = reply.body;
    response.live = [body, intervalMs](std::shared_ptr<LiveBody> live) {
        auto* timer = new QTimer(live->context());
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, live, body, sent] {
            if (!live->isOpen()) {
                timer->stop();
                return;
            }
            live->write(body.mid(*sent, piece));
            *sent += piece;
            if (*sent >= body.size()) {
                timer->stop();
                live->finish();
            }
        });
        timer->start(intervalMs);
    };
    return response;
}

Response ApiServer::uploads(const Request& request, const QList<QByteArray>& segments) const
{
    if (request.method != "GET")
        return jsonAnswer(405, {{"error", "method_not_allowed"}});
    if (segments.size() == 2)
        return jsonAnswer(200, {{"documents", documents_.listing()}});
    if (segments.size() == 3 && segments[2] == "search") {
        const QString text = queryOf(request).value(QStringLiteral("text"));
        return jsonAnswer(200, {{"results", documents_.search(documents_.queryVector(text))}});
    }
    return jsonAnswer(404, {{"error", "not_found"}});
}

Response ApiServer::handle(const Request& request)
{
    QList<QByteArray> segments = request.path().split('/');
    segments.removeAll(QByteArray());
    if (segments.value(0) == "files")
        return request.method == "GET" ? serveFile(segments) : jsonAnswer(405, {{"error", "method_not_allowed"}});
    if (ModelHub::handles(request.path()))
        return hub(request);
    if (options_.showUploads && segments.value(0) == "dev" && segments.value(1) == "documents")
        return uploads(request, segments);
    if (segments.value(0) != "desktop" || segments.value(1) != "v1")
        return jsonAnswer(404, {{"error", "not_found"}});

    const QString token = bearerTokenOf(request);
    const auto grant = tokens_.accessGrant(token);
    if (!grant || !tokens_.acceptsAccessToken(token, QDateTime::currentDateTimeUtc()))
        return jsonAnswer(401, {{"error", "unauthorized"}});
    const QSet<Fault> faults = faultsOf(request, options_.faults);
    if (faults.contains(Fault::updateRequired))
        return jsonAnswer(424, {{"error", "update_required"}});
    Response response = route(grant->sessionId, request, segments.mid(2), faults);
    if (request.method != "GET")
        saveState();
    return response;
}

void ApiServer::keepStateIn(const StateFolder* folder)
{
    state_ = folder;
    restoreState();
}

// state.json: {"sessions": {id: [conversation...]}, "files": [{"id", "session", "name"}],
// "documents": [...]}, each upload's bytes in "files/<id>".
void ApiServer::saveState() const
{
    if (!state_)
        return;
    nlohmann::json sessions = nlohmann::json::object();
    for (const auto& [sessionId, session] : sessions_) {
        nlohmann::json conversations = nlohmann::json::array();
        for (const auto& conversation : session.conversations) {
            nlohmann::json kept = summary(*conversation);
            kept["messages"] = conversation->messages;
            conversations.push_back(std::move(kept));
        }
        sessions[sessionId.toStdString()] = std::move(conversations);
    }
    nlohmann::json files = nlohmann::json::array();
    for (auto it = files_.cbegin(); it != files_.cend(); ++it)
        files.push_back(
            {{"id", it.key().toStdString()}, {"session", it->sessionId.toStdString()}, {"name", it->name.toStdString()}});
    const nlohmann::json state{{"sessions", sessions}, {"files", files}, {"documents", documents_.toJson()}};
    state_->write(QStringLiteral("state.json"), QByteArray::fromStdString(state.dump()));
}

void ApiServer::restoreState()
{
    const std::optional<QByteArray> bytes = state_ ? state_->read(QStringLiteral("state.json")) : std::nullopt;
    if (!bytes)
        return;
    const nlohmann::json state = nlohmann::json::parse(bytes->toStdString(), nullptr, false);
    if (!state.is_object())
        return;
    const auto text = [](const nlohmann::json& object, const char* key) {
        const auto found = object.find(key);
        return found != object.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
    };
    const auto date = [&](const nlohmann::json& object, const char* key) {
        return QDateTime::fromString(text(object, key), Qt::ISODateWithMs);
    };
    if (const auto sessions = state.find("sessions"); sessions != state.end() && sessions->is_object()) {
        for (const auto& [sessionId, conversations] : sessions->items()) {
            if (!conversations.is_array())
                continue;
            Session& session = sessions_[QString::fromStdString(sessionId)];
            for (const auto& kept : conversations) {
                if (!kept.is_object() || text(kept, "id").isEmpty())
                    continue;
                auto conversation = std::make_unique<Conversation>();
                conversation->id = text(kept, "id");
                if (!text(kept, "title").isEmpty())
                    conversation->title = text(kept, "title");
                conversation->createdAt = date(kept, "created_at");
                if (const QDateTime last = date(kept, "last_activity"); last.isValid())
                    conversation->lastActivity = last;
                if (const auto messages = kept.find("messages"); messages != kept.end() && messages->is_array())
                    conversation->messages.assign(messages->begin(), messages->end());
                session.conversations.push_back(std::move(conversation));
            }
        }
    }
    if (const auto files = state.find("files"); files != state.end() && files->is_array()) {
        for (const auto& file : *files) {
            if (!file.is_object())
                continue;
            const QString id = text(file, "id");
            if (!id.startsWith(QLatin1String("file_")))
                continue;
            if (const auto stored = state_->read(QStringLiteral("files/") + id))
                files_.insert(id, {text(file, "session"), text(file, "name"), *stored});
        }
    }
    if (const auto documents = state.find("documents"); documents != state.end() && documents->is_array()) {
        for (const auto& document : *documents)
            documents_.add(document);
    }
}

Response ApiServer::route(const QString& sessionId, const Request& request, const QList<QByteArray>& segments,
                          const QSet<Fault>& faults)
{
    Session& session = sessions_[sessionId];
    auto& conversations = session.conversations;
    const QByteArray& method = request.method;
    const auto wrongMethod = [] { return jsonAnswer(405, {{"error", "method_not_allowed"}}); };
    if (!acceptsType(request, "application/json") && !acceptsType(request, "text/event-stream"))
        return jsonAnswer(406, {{"error", "not_acceptable"}});

    if (segments.value(0) == "conversations") {
        if (segments.size() == 1) {
            if (method != "GET")
                return wrongMethod();
            std::vector<const Conversation*> listed;
            for (const auto& conversation : conversations)
                listed.push_back(conversation.get());
            std::stable_sort(listed.begin(), listed.end(), [](const Conversation* a, const Conversation* b) {
                return a->lastActivity.value_or(a->createdAt) > b->lastActivity.value_or(b->createdAt);
            });
            nlohmann::json body = nlohmann::json::array();
            for (const Conversation* conversation : listed)
                body.push_back(summary(*conversation));
            return jsonAnswer(200, body);
        }
        if (segments.size() == 2 && segments[1] == "create") {
            if (method != "POST")
                return wrongMethod();
            auto conversation = std::make_unique<Conversation>();
            conversation->id = newId("conv_");
            conversation->createdAt = QDateTime::currentDateTimeUtc();
            const nlohmann::json body = summary(*conversation);
            conversations.push_back(std::move(conversation));
            return jsonAnswer(201, body);
        }
        Conversation* conversation = find(session, segments.value(1));
        if (segments.size() == 2) {
            if (method != "GET" && method != "DELETE")
                return wrongMethod();
            if (!conversation)
                return codeAnswer(404, "NOT_FOUND");
            if (method == "GET") {
                nlohmann::json body = nlohmann::json::array();
                for (const auto& message : conversation->messages)
                    body.push_back(message);
                return jsonAnswer(200, body);
            }
            if (isRunning(*conversation))
                conversation->answer->abort();
            std::erase_if(conversations, [&](const auto& kept) { return kept.get() == conversation; });
            return emptyAnswer(204);
        }
        if (segments.size() == 3) {
            const QByteArray& action = segments[2];
            const char* expected = action == "rename" ? "PUT" : "POST";
            if (action != "rename" && action != "send" && action != "abort" && action != "add-tool-output")
                return jsonAnswer(404, {{"error", "not_found"}});
            if (method != expected)
                return wrongMethod();
            if (action != "abort" && !hasJsonBody(request))
                return jsonAnswer(415, {{"error", "unsupported_media_type"}});
            if (!conversation)
                return codeAnswer(404, "NOT_FOUND");
            if (action == "rename") {
                const nlohmann::json body = jsonBodyOf(request);
                if (!body.is_object() || !body.contains("title") || !body["title"].is_string())
                    return malformed("The body must be an object with a string \"title\".");
                conversation->title = QString::fromStdString(body["title"].get<std::string>());
                return jsonAnswer(200, summary(*conversation));
            }
            if (action == "send")
                return send(sessionId, *conversation, request, faults);
            if (action == "abort") {
                if (!isRunning(*conversation))
                    return codeAnswer(409, "NOTHING_TO_ABORT");
                conversation->answer->abort();
                return emptyAnswer(204);
            }
            return addToolOutput(*conversation, request);
        }
        return jsonAnswer(404, {{"error", "not_found"}});
    }
    if (segments.size() == 2 && segments[0] == "documents" && segments[1] == "upload-embeddings") {
        if (method != "POST")
            return wrongMethod();
        if (!hasJsonBody(request))
            return jsonAnswer(415, {{"error", "unsupported_media_type"}});
        return uploadEmbeddings(request);
    }
    if (segments.size() == 2 && segments[0] == "upload") {
        if (method != "PUT")
            return wrongMethod();
        return upload(sessionId, segments[1], request, faults);
    }
    return jsonAnswer(404, {{"error", "not_found"}});
}

Response ApiServer::send(const QString& sessionId, Conversation& conversation, const Request& request,
                         const QSet<Fault>& faults)
{
    if (!acceptsType(request, "text/event-stream"))
        return jsonAnswer(406, {{"error", "not_acceptable"}});
    const nlohmann::json body = jsonBodyOf(request);
    if (!body.is_object() || !body.contains("message") || !body["message"].is_object())
        return malformed("The body must be an object with a \"message\".");
    const nlohmann::json& message = body["message"];
    if (!message.contains("id") || !message["id"].is_string() || message.value("role", std::string()) != "user"
        || !message.contains("parts") || !message["parts"].is_array())
        return malformed("The message needs a string \"id\", \"role\" \"user\" and an array of \"parts\".");
    if (faults.contains(Fault::invalidTimestamp))
        return codeAnswer(400, "INVALID_TIMESTAMP");
    if (isRunning(conversation))
        return codeAnswer(409, "GENERATION_IN_PROGRESS");
    if (faults.contains(Fault::usageLimit))
        return codeAnswer(429, "USAGE_LIMIT_EXCEEDED");

    const QString userText = userTextOf(message);
    conversation.messages.push_back(message);
    conversation.lastActivity = QDateTime::currentDateTimeUtc();
    if (!conversation.title && !userText.trimmed().isEmpty())
        conversation.title = userText.simplified().left(40);

    AnswerStream::Settings settings;
    settings.paceMs = faults.contains(Fault::slowStream) ? options_.slowPaceMs : options_.paceMs;
    settings.cutMidAnswer = faults.contains(Fault::cutStream);
    settings.endWithError = faults.contains(Fault::errorChunk);
    const QString conversationId = conversation.id;
    auto answer =
        std::make_shared<AnswerStream>(newId("msg_"), planAnswer(message), userText, settings, documents_,
                                       [this, sessionId, conversationId](const nlohmann::json& assistant) {
                                           if (Conversation* ended = find(sessions_[sessionId], conversationId.toUtf8())) {
                                               ended->messages.push_back(assistant);
                                               ended->lastActivity = QDateTime::currentDateTimeUtc();
                                               saveState();
                                           }
                                       });
    conversation.answer = answer;

    Response response;
    response.status = 201;
    response.headers = {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}};
    std::weak_ptr<AnswerStream> weak = answer;
    response.live = [weak](std::shared_ptr<LiveBody> live) {
        if (const auto answer = weak.lock())
            answer->attach(std::move(live));
    };
    return response;
}

Response ApiServer::addToolOutput(Conversation& conversation, const Request& request)
{
    const nlohmann::json body = jsonBodyOf(request);
    if (!body.is_object() || !body.contains("toolCallId") || !body["toolCallId"].is_string())
        return malformed("The body must be an object with a string \"toolCallId\".");
    const QString toolName = QString::fromStdString(body.value("toolName", std::string()));
    if (!kClientToolNames.contains(toolName))
        return malformed("\"toolName\" must name one of the seven client tools.");
    const bool hasOutput = body.contains("output") && body["output"].is_object();
    const bool hasError = body.contains("errorText") && body["errorText"].is_string();
    if (!hasOutput && !hasError)
        return malformed("The body needs an \"output\" object or an \"errorText\" string.");

    const QString callId = QString::fromStdString(body["toolCallId"].get<std::string>());
    if (!isRunning(conversation) || conversation.answer->pendingToolCallId() != callId
        || conversation.answer->pendingToolName() != toolName)
        return codeAnswer(409, "UNMATCHED_PENDING_CALL");
    conversation.answer->continueWithToolOutput(body);
    return emptyAnswer(204);
}

Response ApiServer::uploadEmbeddings(const Request& request)
{
    const nlohmann::json body = jsonBodyOf(request);
    if (!body.is_object() || !body.contains("documents") || !body["documents"].is_array())
        return malformed("The body must be an object with an array of \"documents\".");
    nlohmann::json fulfilled = nlohmann::json::array();
    nlohmann::json rejected = nlohmann::json::array();
    for (const auto& document : body["documents"]) {
        const auto text = [&](const char* key) {
            return document.is_object() && document.contains(key) && document[key].is_string()
                       ? document[key].get<std::string>()
                       : std::string();
        };
        const nlohmann::json verdict{{"fileHash", text("fileHash")}, {"filePath", text("filePath")}};
        (documents_.add(document) ? fulfilled : rejected).push_back(verdict);
    }
    return jsonAnswer(201, {{"fulfilled", fulfilled}, {"rejected", rejected}});
}

Response ApiServer::upload(const QString& sessionId, const QByteArray& encodedName, const Request& request,
                           const QSet<Fault>& faults)
{
    if (!request.header("Content-Type").toLower().startsWith("application/octet-stream"))
        return jsonAnswer(415, {{"error", "unsupported_media_type"}});
    const QString name = QUrl::fromPercentEncoding(encodedName);
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return malformed("The file name must be one path component.");
    if (faults.contains(Fault::uploadRateLimit))
        return codeAnswer(503, "RATE_LIMIT");
    const QString id = newId("file_");
    files_.insert(id, {sessionId, name, request.body});
    if (state_)
        state_->write(QStringLiteral("files/") + id, request.body);
    const QString url = origin_.toString(QUrl::StripTrailingSlash) + QStringLiteral("/files/") + id + QLatin1Char('/')
                        + QString::fromLatin1(QUrl::toPercentEncoding(name));
    return jsonAnswer(201, {{"url", url.toStdString()}});
}

Response ApiServer::serveFile(const QList<QByteArray>& segments)
{
    // Fetched without a token, as the application fetches message files: the id is the
    // secret, and it lasts as long as its session.
    const auto found = files_.constFind(QString::fromLatin1(segments.value(1)));
    if (segments.size() != 3 || found == files_.constEnd() || !tokens_.hasSession(found->sessionId))
        return jsonAnswer(404, {{"error", "not_found"}});
    const QByteArray type = QMimeDatabase().mimeTypeForFileNameAndData(found->name, found->bytes).name().toUtf8();
    Response response;
    response.status = 200;
    // An uploaded page or drawing is never shown as one of this origin's pages.
    response.headers = {{"Content-Type", type},
                        {"X-Content-Type-Options", "nosniff"},
                        {"Content-Disposition", "attachment; filename*=UTF-8''" + QUrl::toPercentEncoding(found->name)},
                        {"Cache-Control", "private, max-age=3600"}};
    response.body = found->bytes;
    return response;
}

ApiServer::Conversation* ApiServer::find(Session& session, const QByteArray& encodedId)
{
    const QString id = QUrl::fromPercentEncoding(encodedId);
    for (const auto& conversation : session.conversations) {
        if (conversation->id == id)
            return conversation.get();
    }
    return nullptr;
}

bool ApiServer::isRunning(Conversation& conversation)
{
    if (conversation.answer && !conversation.answer->isRunning())
        conversation.answer.reset();
    return conversation.answer != nullptr;
}

nlohmann::json ApiServer::summary(const Conversation& conversation)
{
    nlohmann::json json{{"id", conversation.id.toStdString()}};
    if (conversation.title)
        json["title"] = conversation.title->toStdString();
    if (conversation.lastActivity)
        json["last_activity"] = isoDate(*conversation.lastActivity);
    json["created_at"] = isoDate(conversation.createdAt);
    return json;
}

} // namespace vx::devserver

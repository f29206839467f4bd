#include "tests/dev-server/DevServerClient.h"

#include "api/middleware/Middlewares.h"
#include "api/runtime/ServerSentEvents.h"
#include "core/json/JsonCoding.h"
#include "platform/http/linux/NetworkTransport.h"
#include "tests/support/TaskResults.h"

namespace vx::test {
namespace {

// Adds the fault header the test asks for, as a developer would with curl.
class FaultHeaderMiddleware : public http::ClientMiddleware {
public:
    explicit FaultHeaderMiddleware(std::shared_ptr<QByteArray> fault) : fault_(std::move(fault)) {}
    QString typeName() const override { return QStringLiteral("FaultHeaderMiddleware"); }
    QCoro::Task<http::ResponseWithBody> intercept(http::Request request, std::optional<http::Body> body, QUrl baseURL,
                                                  QString, http::NextStep next) override
    {
        if (!fault_->isEmpty())
            request.headerFields.set("X-Dev-Fault", *fault_);
        co_return co_await next(std::move(request), std::move(body), std::move(baseURL));
    }

private:
    std::shared_ptr<QByteArray> fault_;
};

} // namespace

DevServerClient::DevServerClient(devserver::DevServer& server)
    : token(std::make_shared<QString>(server.mintAccessToken()))
    , fault(std::make_shared<QByteArray>())
    , client(http::UniversalClient(server.apiOrigin(), std::make_shared<http::NetworkTransport>(),
                                   {std::make_shared<AuthenticationMiddleware>(
                                        [token = token]() -> QCoro::Task<QString> { co_return QString(*token); }),
                                    std::make_shared<API::UpdateCheckMiddleware>(nullptr),
                                    std::make_shared<API::InstallationIdMiddleware>(),
                                    std::make_shared<FaultHeaderMiddleware>(fault)}))
{
}

QString ReadAnswer::text() const
{
    QString joined;
    if (const auto message = builder.build()) {
        for (const auto& part : message->parts) {
            if (const auto* text = part.template getIf<ChatMessagePartKind::text>())
                joined += text->text.toString();
        }
    }
    return joined;
}

struct AnswerReader::State {
    explicit State(http::Body body) : events(std::move(body)) {}
    http::ServerSentEventStream events;
    bool ended = false;
};

AnswerReader::AnswerReader(http::Body body) : state_(std::make_shared<State>(std::move(body))) {}

ReadAnswer& AnswerReader::read(bool stopAtToolCall)
{
    answer_.toolCall.reset();
    if (state_->ended)
        return answer_;
    auto work = [this, stopAtToolCall]() -> QCoro::Task<void> {
        try {
            while (auto event = co_await state_->events.next()) {
                const auto data = http::jsonData(*event);
                if (!data)
                    continue;
                answer_.chunkTypes.push_back(QString::fromStdString((*data).value("type", std::string())));
                const auto chunk = API::ChatMessageChunk::decode(json::Decoder(*data));
                answer_.builder.append(chunk);
                if (answer_.builder.done()) {
                    state_->ended = true;
                    co_return;
                }
                if (const auto* call = std::get_if<Components::Schemas::ToolInputAvailableChunk>(&chunk.value());
                    call && stopAtToolCall) {
                    answer_.toolCall = *call;
                    co_return;
                }
            }
        } catch (...) {
        }
        state_->ended = true;
        answer_.endedEarly = true;
    };
    resultOf(work());
    return answer_;
}

API::ChatMessage userMessage(const QString& id, const QString& text)
{
    const Json message{{"id", id.toStdString()},
                       {"role", "user"},
                       {"parts", Json::array({Json{{"type", "text"}, {"text", text.toStdString()}}})}};
    return API::ChatMessage::decode(json::Decoder(message));
}

Components::Schemas::ToolOutputIn toolOutput(const QByteArray& text)
{
    return Components::Schemas::ToolOutputIn::decode(json::Decoder(json::parse(text)));
}

} // namespace vx::test

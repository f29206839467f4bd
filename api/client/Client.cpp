#include "api/client/Client.h"

#include "core/json/JsonCoding.h"
#include "api/runtime/Converter.h"

#include <any>
#include <initializer_list>
#include <vector>

namespace vx {

using http::Body;
using http::Request;
using http::RequestWithBody;
using http::Response;
namespace converter = http::converter;

namespace {

constexpr QByteArrayView jsonContentType = "application/json";
constexpr QByteArrayView jsonRequestContentType = "application/json; charset=utf-8";

QString idText(std::string_view id)
{
    return QString::fromLatin1(id.data(), qsizetype(id.size()));
}

template <typename ContentType>
std::vector<http::AcceptEntry> acceptEntries(const std::vector<Operations::AcceptHeaderContentType<ContentType>>& accept)
{
    std::vector<http::AcceptEntry> entries;
    entries.reserve(accept.size());
    for (const auto& entry : accept)
        entries.push_back({entry.contentType.rawValue().toUtf8(), entry.quality});
    return entries;
}

// The request line and the Accept header; the path parameters are escaped into the template.
template <typename Headers>
Request makeRequest(QByteArray method, std::string_view pathTemplate, const std::vector<QString>& parameters,
                    const Headers& headers)
{
    Request request{std::move(method), converter::renderPath(pathTemplate, parameters), {}};
    converter::setAcceptHeader(request.headerFields, acceptEntries(headers.accept));
    return request;
}

RequestWithBody withoutBody(Request request)
{
    return RequestWithBody{std::move(request), std::nullopt};
}

RequestWithBody withJSONBody(Request request, const Json& payload)
{
    Body body = converter::setJsonBody(payload, request.headerFields, jsonRequestContentType.toByteArray());
    return RequestWithBody{std::move(request), std::move(body)};
}

// Reads the response of a documented status as the output's case for it.
template <typename Output>
using CaseReader = QCoro::Task<Output> (*)(Response, std::optional<Body>);

// A documented JSON status as the output's case for it.
template <typename Output, typename Case>
QCoro::Task<Output> jsonCase(Response response, std::optional<Body> body)
{
    converter::validateContentType(response.headerFields, jsonContentType.toByteArray());
    auto payload = co_await converter::decodeJsonBody<typename Case::Body::JsonPayload>(std::move(body));
    co_return Output{Case{typename Case::Body{std::move(payload)}}};
}

// A documented status without content: whatever body came is not read.
template <typename Output, typename Case>
QCoro::Task<Output> emptyCase(Response, std::optional<Body>)
{
    co_return Output{Case{}};
}

// The conversation's messages: a JSON array of chat messages; a message that does not decode
// fails the whole answer.
template <typename Output, typename Case>
QCoro::Task<Output> messagesCase(Response response, std::optional<Body> body)
{
    converter::validateContentType(response.headerFields, jsonContentType.toByteArray());
    const Json list = co_await converter::readJsonBody(std::move(body));
    auto messages = json::decode<std::vector<API::ChatMessage>>(list);
    co_return Output{Case{typename Case::Body{std::move(messages)}}};
}

// The answer's events, handed over unread: the caller reads them as they arrive.
template <typename Output, typename Case>
QCoro::Task<Output> eventStreamCase(Response response, std::optional<Body> body)
{
    converter::validateContentType(response.headerFields, "text/event-stream");
    Body stream = converter::takeBody(std::move(body));
    co_return Output{Case{typename Case::Body{std::move(stream)}}};
}

// A status the operation does not document, with its header fields and its body unread.
template <typename Output>
QCoro::Task<Output> undocumentedCase(Response response, std::optional<Body> body)
{
    co_return Output{Operations::Undocumented{response.status, {std::move(response.headerFields), std::move(body)}}};
}

template <typename Output>
struct DocumentedStatus {
    int status;
    CaseReader<Output> read;
};

// The deserializer of an operation: each documented status read by its reader, any other
// status as undocumented.
template <typename Output>
auto deserializerOf(std::initializer_list<DocumentedStatus<Output>> documented)
{
    return [documented = std::vector<DocumentedStatus<Output>>(documented)](Response response, std::optional<Body> body) {
        for (const auto& [status, read] : documented) {
            if (response.status == status)
                return read(std::move(response), std::move(body));
        }
        return undocumentedCase<Output>(std::move(response), std::move(body));
    };
}

} // namespace

QCoro::Task<Operations::V1_listConversations::Output>
Client::v1_listConversations(Operations::V1_listConversations::Input input) const
{
    using namespace Operations::V1_listConversations;
    auto serializer = [input] { return withoutBody(makeRequest("GET", "/desktop/v1/conversations", {}, input.headers)); };
    auto deserializer = deserializerOf<Output>({
        {200, jsonCase<Output, Output::Ok>},
    });
    return client_.send<Output>(idText(id), std::any(input), std::move(serializer), std::move(deserializer));
}

QCoro::Task<Operations::V1_createConversation::Output>
Client::v1_createConversation(Operations::V1_createConversation::Input input) const
{
    using namespace Operations::V1_createConversation;
    auto serializer = [input] {
        return withoutBody(makeRequest("POST", "/desktop/v1/conversations/create", {}, input.headers));
    };
    auto deserializer = deserializerOf<Output>({
        {201, jsonCase<Output, Output::Created>},
    });
    return client_.send<Output>(idText(id), std::any(input), std::move(serializer), std::move(deserializer));
}

QCoro::Task<Operations::V1_getConversation::Output>
Client::v1_getConversation(Operations::V1_getConversation::Input input) const
{
    using namespace Operations::V1_getConversation;
    auto serializer = [input] {
        return withoutBody(makeRequest("GET", "/desktop/v1/conversations/{}", {input.path.conversationId}, input.headers));
    };
    auto deserializer = deserializerOf<Output>({
        {200, messagesCase<Output, Output::Ok>},
        {404, jsonCase<Output, Output::NotFound>},
    });
    return client_.send<Output>(idText(id), std::any(input), std::move(serializer), std::move(deserializer));
}

QCoro::Task<Operations::V1_deleteConversation::Output>
Client::v1_deleteConversation(Operations::V1_deleteConversation::Input input) const
{
    using namespace Operations::V1_deleteConversation;
    auto serializer = [input] {
        return withoutBody(
            makeRequest("DELETE", "/desktop/v1/conversations/{}", {input.path.conversationId}, input.headers));
    };
    auto deserializer = deserializerOf<Output>({
        {204, emptyCase<Output, Output::NoContent>},
        {404, jsonCase<Output, Output::NotFound>},
    });
    return client_.send<Output>(idText(id), std::any(input), std::move(serializer), std::move(deserializer));
}

QCoro::Task<Operations::V1_renameConversation::Output>
Client::v1_renameConversation(Operations::V1_renameConversation::Input input) const
{
    using namespace Operations::V1_renameConversation;
    auto serializer = [input] {
        return withJSONBody(
            makeRequest("PUT", "/desktop/v1/conversations/{}/rename", {input.path.conversationId}, input.headers),
            input.body.json.toJson());
    };
    auto deserializer = deserializerOf<Output>({
        {200, jsonCase<Output, Output::Ok>},
        {404, jsonCase<Output, Output::NotFound>},
    });
    return client_.send<Output>(idText(id), std::any(input), std::move(serializer), std::move(deserializer));
}

QCoro::Task<Operations::V1_sendConversationMessage::Output>
Client::v1_sendConversationMessage(Operations::V1_sendConversationMessage::Input input) const
{
    using namespace Operations::V1_sendConversationMessage;
    auto serializer = [input] {
        return withJSONBody(
            makeRequest("POST", "/desktop/v1/conversations/{}/send", {input.path.conversationId}, input.headers),
            input.body.json.toJson());
    };
    auto deserializer = deserializerOf<Output>({
        {201, eventStreamCase<Output, Output::Created>},
        {400, jsonCase<Output, Output::BadRequest>},
        {404, jsonCase<Output, Output::NotFound>},
        {409, jsonCase<Output, Output::Conflict>},
        {429, jsonCase<Output, Output::TooManyRequests>},
    });
    return client_.send<Output>(idText(id), std::any(input), std::move(serializer), std::move(deserializer));
}

QCoro::Task<Operations::V1_abortConversationMessage::Output>
Client::v1_abortConversationMessage(Operations::V1_abortConversationMessage::Input input) const
{
    using namespace Operations::V1_abortConversationMessage;
    auto serializer = [input] {
        return withoutBody(
            makeRequest("POST", "/desktop/v1/conversations/{}/abort", {input.path.conversationId}, input.headers));
    };
    auto deserializer = deserializerOf<Output>({
        {204, emptyCase<Output, Output::NoContent>},
        {404, jsonCase<Output, Output::NotFound>},
        {409, jsonCase<Output, Output::Conflict>},
    });
    return client_.send<Output>(idText(id), std::any(input), std::move(serializer), std::move(deserializer));
}

QCoro::Task<Operations::V1_addToolOutput::Output> Client::v1_addToolOutput(Operations::V1_addToolOutput::Input input) const
{
    using namespace Operations::V1_addToolOutput;
    auto serializer = [input] {
        return withJSONBody(
            makeRequest("POST", "/desktop/v1/conversations/{}/add-tool-output", {input.path.conversationId}, input.headers),
            input.body.json.toJson());
    };
    auto deserializer = deserializerOf<Output>({
        {204, emptyCase<Output, Output::NoContent>},
        {404, jsonCase<Output, Output::NotFound>},
        {409, jsonCase<Output, Output::Conflict>},
    });
    return client_.send<Output>(idText(id), std::any(input), std::move(serializer), std::move(deserializer));
}

QCoro::Task<Operations::V1_documentsUploadEmbeddings::Output>
Client::v1_documentsUploadEmbeddings(Operations::V1_documentsUploadEmbeddings::Input input) const
{
    using namespace Operations::V1_documentsUploadEmbeddings;
    auto serializer = [input] {
        return withJSONBody(makeRequest("POST", "/desktop/v1/documents/upload-embeddings", {}, input.headers),
                            input.body.json.toJson());
    };
    auto deserializer = deserializerOf<Output>({
        {201, jsonCase<Output, Output::Created>},
    });
    return client_.send<Output>(idText(id), std::any(input), std::move(serializer), std::move(deserializer));
}

QCoro::Task<Operations::V1_upload::Output> Client::v1_upload(Operations::V1_upload::Input input) const
{
    using namespace Operations::V1_upload;
    auto serializer = [input] {
        Request request = makeRequest("PUT", "/desktop/v1/upload/{}", {input.path.filename}, input.headers);
        request.headerFields.set("Content-Type", "application/octet-stream");
        if (const auto length = input.body.binary.length())
            request.headerFields.set("Content-Length", QByteArray::number(*length));
        return RequestWithBody{std::move(request), input.body.binary};
    };
    auto deserializer = deserializerOf<Output>({
        {201, jsonCase<Output, Output::Created>},
        {503, jsonCase<Output, Output::ServiceUnavailable>},
    });
    return client_.send<Output>(idText(id), std::any(input), std::move(serializer), std::move(deserializer));
}

} // namespace vx

#pragma once

// The conversation operations of the server API: each a namespace under Operations with its
// input, its output cases by documented status, and the status table the client reads.

#include "api/operations/OperationTypes.h"
#include "api/schemas/ChatMessageTypes.h"
#include "api/schemas/Conversation.h"
#include "api/schemas/ToolOutputs.h"
#include "core/json/Hasher.h"

#include <QString>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

namespace vx::Operations {

// The path parameter of the operations on one conversation.
struct ConversationPath {
    QString conversationId;

    friend bool operator==(const ConversationPath&, const ConversationPath&) = default;
    friend std::size_t hashValue(const ConversationPath& value)
    {
        Hasher hasher;
        hasher.combine(value.conversationId);
        return hasher.finalize();
    }
};

} // namespace vx::Operations

// GET /desktop/v1/conversations: the user's conversations.
namespace vx::Operations::V1_listConversations {

inline constexpr std::string_view id = "v1.list_conversations";

using AcceptableContentType = AcceptableContentTypeOf<JsonContentTypes>;

struct Input {
    using Headers = AcceptHeaders<AcceptableContentType>;
    Headers headers;

    friend bool operator==(const Input&, const Input&) = default;
    friend std::size_t hashValue(const Input& value) { return hashValue(value.headers); }
};

struct Output {
    struct Ok {
        using Body = JsonBody<std::vector<Components::Schemas::Conversation>>;
        Body body;
        friend bool operator==(const Ok&, const Ok&) = default;
        friend std::size_t hashValue(const Ok& value) { return hashValue(value.body); }
    };
    using Undocumented = Operations::Undocumented;

    enum class Case { ok, undocumented };
    std::variant<Ok, Undocumented> value;

    Case kind() const { return Case(value.index()); }
    const Ok* ok() const { return std::get_if<Ok>(&value); }
    const Undocumented* undocumented() const { return std::get_if<Undocumented>(&value); }

    friend bool operator==(const Output&, const Output&) = default;
    friend std::size_t hashValue(const Output& output) { return hashOutput(output.value); }
};

} // namespace vx::Operations::V1_listConversations

// POST /desktop/v1/conversations/create: a new, empty conversation.
namespace vx::Operations::V1_createConversation {

inline constexpr std::string_view id = "v1.create_conversation";

using AcceptableContentType = AcceptableContentTypeOf<JsonContentTypes>;

struct Input {
    using Headers = AcceptHeaders<AcceptableContentType>;
    Headers headers;

    friend bool operator==(const Input&, const Input&) = default;
    friend std::size_t hashValue(const Input& value) { return hashValue(value.headers); }
};

struct Output {
    using Created = JsonResponse<Components::Schemas::Conversation>;
    using Undocumented = Operations::Undocumented;

    enum class Case { created, undocumented };
    std::variant<Created, Undocumented> value;

    Case kind() const { return Case(value.index()); }
    const Created* created() const { return std::get_if<Created>(&value); }
    const Undocumented* undocumented() const { return std::get_if<Undocumented>(&value); }

    friend bool operator==(const Output&, const Output&) = default;
    friend std::size_t hashValue(const Output& output) { return hashOutput(output.value); }
};

} // namespace vx::Operations::V1_createConversation

// GET /desktop/v1/conversations/{conversationId}: the conversation's messages.
namespace vx::Operations::V1_getConversation {

inline constexpr std::string_view id = "v1.get_conversation";

using AcceptableContentType = AcceptableContentTypeOf<JsonContentTypes>;

struct Input {
    using Path = ConversationPath;
    using Headers = AcceptHeaders<AcceptableContentType>;
    Path path;
    Headers headers;

    friend bool operator==(const Input&, const Input&) = default;
    friend std::size_t hashValue(const Input& value) { return coding::hashValues(value.path, value.headers); }
};

struct Output {
    using Ok = JsonResponse<std::vector<API::ChatMessage>>;
    using NotFound = RefusalResponse<codes::NotFound>;
    using Undocumented = Operations::Undocumented;

    enum class Case { ok, notFound, undocumented };
    std::variant<Ok, NotFound, Undocumented> value;

    Case kind() const { return Case(value.index()); }
    const Ok* ok() const { return std::get_if<Ok>(&value); }
    const NotFound* notFound() const { return std::get_if<NotFound>(&value); }
    const Undocumented* undocumented() const { return std::get_if<Undocumented>(&value); }

    friend bool operator==(const Output&, const Output&) = default;
    friend std::size_t hashValue(const Output& output) { return hashOutput(output.value); }
};

} // namespace vx::Operations::V1_getConversation

// DELETE /desktop/v1/conversations/{conversationId}.
namespace vx::Operations::V1_deleteConversation {

inline constexpr std::string_view id = "v1.delete_conversation";

using AcceptableContentType = AcceptableContentTypeOf<JsonContentTypes>;

struct Input {
    using Path = ConversationPath;
    using Headers = AcceptHeaders<AcceptableContentType>;
    Path path;
    Headers headers;

    friend bool operator==(const Input&, const Input&) = default;
    friend std::size_t hashValue(const Input& value) { return coding::hashValues(value.path, value.headers); }
};

struct Output {
    using NoContent = Operations::NoContent;
    using NotFound = RefusalResponse<codes::NotFound>;
    using Undocumented = Operations::Undocumented;

    enum class Case { noContent, notFound, undocumented };
    std::variant<NoContent, NotFound, Undocumented> value;

    Case kind() const { return Case(value.index()); }
    const NoContent* noContent() const { return std::get_if<NoContent>(&value); }
    const NotFound* notFound() const { return std::get_if<NotFound>(&value); }
    const Undocumented* undocumented() const { return std::get_if<Undocumented>(&value); }

    friend bool operator==(const Output&, const Output&) = default;
    friend std::size_t hashValue(const Output& output) { return hashOutput(output.value); }
};

} // namespace vx::Operations::V1_deleteConversation

// PUT /desktop/v1/conversations/{conversationId}/rename with {"title": ...}.
namespace vx::Operations::V1_renameConversation {

inline constexpr std::string_view id = "v1.rename_conversation";

using AcceptableContentType = AcceptableContentTypeOf<JsonContentTypes>;

struct Input {
    using Path = ConversationPath;
    using Headers = AcceptHeaders<AcceptableContentType>;
    // The new title; not checked here (it may be empty).
    struct JsonPayload {
        static constexpr std::string_view schemaName = "JsonPayload";
        struct CodingKeys {
            static constexpr std::string_view title = "title";
        };
        QString title;

        static constexpr auto members() { return std::tuple{coding::member(CodingKeys::title, &JsonPayload::title)}; }
        static JsonPayload decode(const json::Decoder& decoder) { return coding::decodeMembers(decoder, members()); }
        Json toJson() const { return coding::encodeMembers(*this, members()); }
        friend bool operator==(const JsonPayload&, const JsonPayload&) = default;
        friend std::size_t hashValue(const JsonPayload& value) { return coding::hashMembers(value, members()); }
    };
    using Body = JsonBody<JsonPayload>;

    Path path;
    Headers headers;
    Body body;

    friend bool operator==(const Input&, const Input&) = default;
    friend std::size_t hashValue(const Input& value) { return coding::hashValues(value.path, value.headers, value.body); }
};

struct Output {
    using Ok = JsonResponse<Components::Schemas::Conversation>;
    using NotFound = RefusalResponse<codes::NotFound>;
    using Undocumented = Operations::Undocumented;

    enum class Case { ok, notFound, undocumented };
    std::variant<Ok, NotFound, Undocumented> value;

    Case kind() const { return Case(value.index()); }
    const Ok* ok() const { return std::get_if<Ok>(&value); }
    const NotFound* notFound() const { return std::get_if<NotFound>(&value); }
    const Undocumented* undocumented() const { return std::get_if<Undocumented>(&value); }

    friend bool operator==(const Output&, const Output&) = default;
    friend std::size_t hashValue(const Output& output) { return hashOutput(output.value); }
};

} // namespace vx::Operations::V1_renameConversation

// POST /desktop/v1/conversations/{conversationId}/send with {"message": ...}. The answer is an
// event stream, handed over unread as soon as the response head has arrived.
namespace vx::Operations::V1_sendConversationMessage {

inline constexpr std::string_view id = "v1.send_conversation_message";

using AcceptableContentType = AcceptableContentTypeOf<EventStreamContentTypes>;

struct Input {
    using Path = ConversationPath;
    using Headers = AcceptHeaders<AcceptableContentType>;
    struct JsonPayload {
        static constexpr std::string_view schemaName = "JsonPayload";
        struct CodingKeys {
            static constexpr std::string_view message = "message";
        };
        API::ChatMessage message;

        Json toJson() const
        {
            Json json = Json::object();
            json[std::string(CodingKeys::message)] = message.toJson();
            return json;
        }
        friend bool operator==(const JsonPayload&, const JsonPayload&) = default;
        friend std::size_t hashValue(const JsonPayload& value) { return hashValue(value.message); }
    };
    using Body = JsonBody<JsonPayload>;

    Path path;
    Headers headers;
    Body body;

    friend bool operator==(const Input&, const Input&) = default;
    friend std::size_t hashValue(const Input& value) { return coding::hashValues(value.path, value.headers, value.body); }
};

struct Output {
    struct Created {
        // The answer's event stream, unread; one reader reads it once.
        struct Body {
            enum class Case { textEventStream };
            http::Body textEventStream;

            Case kind() const { return Case::textEventStream; }
            friend bool operator==(const Body&, const Body&) = default;
            friend std::size_t hashValue(const Body& value) { return hashValue(value.textEventStream); }
        };
        Body body;
        friend bool operator==(const Created&, const Created&) = default;
        friend std::size_t hashValue(const Created& value) { return hashValue(value.body); }
    };
    using BadRequest = RefusalResponse<codes::InvalidTimestamp>;
    using NotFound = RefusalResponse<codes::NotFound>;
    using Conflict = RefusalResponse<codes::GenerationInProgress>;
    using TooManyRequests = RefusalResponse<codes::UsageLimitExceeded>;
    using Undocumented = Operations::Undocumented;

    enum class Case { created, badRequest, notFound, conflict, tooManyRequests, undocumented };
    std::variant<Created, BadRequest, NotFound, Conflict, TooManyRequests, Undocumented> value;

    Case kind() const { return Case(value.index()); }
    const Created* created() const { return std::get_if<Created>(&value); }
    const BadRequest* badRequest() const { return std::get_if<BadRequest>(&value); }
    const NotFound* notFound() const { return std::get_if<NotFound>(&value); }
    const Conflict* conflict() const { return std::get_if<Conflict>(&value); }
    const TooManyRequests* tooManyRequests() const { return std::get_if<TooManyRequests>(&value); }
    const Undocumented* undocumented() const { return std::get_if<Undocumented>(&value); }

    friend bool operator==(const Output&, const Output&) = default;
    friend std::size_t hashValue(const Output& output) { return hashOutput(output.value); }
};

} // namespace vx::Operations::V1_sendConversationMessage

// POST /desktop/v1/conversations/{conversationId}/abort: stops the running answer.
namespace vx::Operations::V1_abortConversationMessage {

inline constexpr std::string_view id = "v1.abort_conversation_message";

using AcceptableContentType = AcceptableContentTypeOf<JsonContentTypes>;

struct Input {
    using Path = ConversationPath;
    using Headers = AcceptHeaders<AcceptableContentType>;
    Path path;
    Headers headers;

    friend bool operator==(const Input&, const Input&) = default;
    friend std::size_t hashValue(const Input& value) { return coding::hashValues(value.path, value.headers); }
};

struct Output {
    using NoContent = Operations::NoContent;
    using NotFound = RefusalResponse<codes::NotFound>;
    using Conflict = RefusalResponse<codes::NothingToAbort>;
    using Undocumented = Operations::Undocumented;

    enum class Case { noContent, notFound, conflict, undocumented };
    std::variant<NoContent, NotFound, Conflict, Undocumented> value;

    Case kind() const { return Case(value.index()); }
    const NoContent* noContent() const { return std::get_if<NoContent>(&value); }
    const NotFound* notFound() const { return std::get_if<NotFound>(&value); }
    const Conflict* conflict() const { return std::get_if<Conflict>(&value); }
    const Undocumented* undocumented() const { return std::get_if<Undocumented>(&value); }

    friend bool operator==(const Output&, const Output&) = default;
    friend std::size_t hashValue(const Output& output) { return hashOutput(output.value); }
};

} // namespace vx::Operations::V1_abortConversationMessage

// POST /desktop/v1/conversations/{conversationId}/add-tool-output: a client tool's output or
// failure, after which the server continues the answer.
namespace vx::Operations::V1_addToolOutput {

inline constexpr std::string_view id = "v1.add_tool_output";

using AcceptableContentType = AcceptableContentTypeOf<JsonContentTypes>;

struct Input {
    using Path = ConversationPath;
    using Headers = AcceptHeaders<AcceptableContentType>;
    using Body = JsonBody<Components::Schemas::ToolOutputIn>;

    Path path;
    Headers headers;
    Body body;

    friend bool operator==(const Input&, const Input&) = default;
    friend std::size_t hashValue(const Input& value) { return coding::hashValues(value.path, value.headers, value.body); }
};

struct Output {
    using NoContent = Operations::NoContent;
    using NotFound = RefusalResponse<codes::NotFound>;
    using Conflict = RefusalResponse<codes::UnmatchedPendingCall>;
    using Undocumented = Operations::Undocumented;

    enum class Case { noContent, notFound, conflict, undocumented };
    std::variant<NoContent, NotFound, Conflict, Undocumented> value;

    Case kind() const { return Case(value.index()); }
    const NoContent* noContent() const { return std::get_if<NoContent>(&value); }
    const NotFound* notFound() const { return std::get_if<NotFound>(&value); }
    const Conflict* conflict() const { return std::get_if<Conflict>(&value); }
    const Undocumented* undocumented() const { return std::get_if<Undocumented>(&value); }

    friend bool operator==(const Output&, const Output&) = default;
    friend std::size_t hashValue(const Output& output) { return hashOutput(output.value); }
};

} // namespace vx::Operations::V1_addToolOutput

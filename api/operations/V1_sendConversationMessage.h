#pragma once

#include "api/schemas/ChatMessageTypes.h"
#include "api/operations/ConversationPath.h"
#include "api/operations/OperationTypes.h"

#include <string_view>
#include <variant>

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
    friend std::size_t hashValue(const Input& value)
    {
        return coding::hashValues(value.path, value.headers, value.body);
    }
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

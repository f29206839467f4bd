#pragma once

#include "api/operations/ConversationPath.h"
#include "api/operations/OperationTypes.h"
#include "api/schemas/Conversation.h"

#include <string_view>
#include <tuple>
#include <variant>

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
    friend std::size_t hashValue(const Input& value)
    {
        return coding::hashValues(value.path, value.headers, value.body);
    }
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

#pragma once

#include "core/json/Json.h"
#include "core/json/JsonCoding.h"
#include "core/runtime/Clock.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <string_view>

namespace vx::Components::Schemas {

// The summary of one conversation, as create, list and rename answer with it.
struct Conversation {
    static constexpr std::string_view schemaName = "Conversation";
    struct CodingKeys {
        static constexpr std::string_view id = "id";
        static constexpr std::string_view title = "title";
        static constexpr std::string_view lastActivity = "last_activity";
        static constexpr std::string_view createdAt = "created_at";
    };

    QString id;
    std::optional<QString> title;
    std::optional<TimePoint> lastActivity;
    TimePoint createdAt;

    static Conversation decode(const json::Decoder& decoder);
    Json toJson() const;

    friend bool operator==(const Conversation&, const Conversation&) = default;
    friend std::size_t hashValue(const Conversation& value);
};

} // namespace vx::Components::Schemas

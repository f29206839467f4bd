#pragma once

#include "core/json/Hasher.h"

#include <QString>

#include <cstddef>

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

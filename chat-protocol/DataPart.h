#pragma once

#include "chat-protocol/ChatPayload.h"
#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"
#include "chat-protocol/JsonWriter.h"

#include <QString>

#include <cstddef>
#include <optional>

namespace vx {

// Application data carried in a message. `type` is "data-" and the data's name when read from
// JSON; nothing checks it on construction.
template <ChatPayload DataPayload>
struct DataPart {
    QString type;
    std::optional<QString> id;
    DataPayload data;

    DataPart(QString type, std::optional<QString> id, DataPayload data)
        : type(std::move(type))
        , id(std::move(id))
        , data(std::move(data))
    {
    }

    // Reads "type" as found, "id" and "data".
    static DataPart decode(const Json& value)
    {
        const JsonReader reader(value);
        auto type = reader.requiredString("type");
        auto id = reader.optionalString("id");
        auto data = reader.required<DataPayload>("data");
        return DataPart(std::move(type), std::move(id), std::move(data));
    }

    Json encode() const { return JsonWriter().add("type", type).addIfPresent("id", id).add("data", data).take(); }

    friend bool operator==(const DataPart& a, const DataPart& b)
    {
        return a.type == b.type && a.id == b.id && bool(a.data == b.data);
    }
};

template <ChatPayload DataPayload>
std::size_t hashValue(const DataPart<DataPayload>& part)
{
    Hasher hasher;
    hasher.add(part.type);
    hasher.add(part.id);
    hasher.add(part.data);
    return hasher.result();
}

} // namespace vx

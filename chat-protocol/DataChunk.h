#pragma once

#include "chat-protocol/ChatPayload.h"
#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"

#include <QString>

#include <cstddef>
#include <optional>

namespace vx {

// A data chunk ("data-" and a name) over a data payload that reads itself from the whole
// chunk object and picks its form by "type". Satisfies AnyDataChunk.
template <ChatPayload DataPayload>
class DataChunk {
public:
    using Data = DataPayload;

    DataChunk(QString type, std::optional<QString> id, std::optional<bool> transient, Data data)
        : type_(std::move(type))
        , id_(std::move(id))
        , transient_(transient)
        , data_(std::move(data))
    {
    }

    static DataChunk fromJson(const Json& value)
    {
        const JsonReader reader(value);
        auto type = reader.requiredString("type");
        auto id = reader.optionalString("id");
        auto transient = reader.optionalBool("transient");
        return DataChunk(std::move(type), std::move(id), transient, Data::fromJson(value));
    }
    static DataChunk decode(const Json& value) { return fromJson(value); }

    const QString& type() const noexcept { return type_; }
    const std::optional<QString>& id() const noexcept { return id_; }
    const Data& data() const noexcept { return data_; }
    std::optional<bool> transient() const noexcept { return transient_; }

    friend bool operator==(const DataChunk& a, const DataChunk& b)
    {
        return a.type_ == b.type_ && a.id_ == b.id_ && a.transient_ == b.transient_ && bool(a.data_ == b.data_);
    }
    friend std::size_t hashValue(const DataChunk& chunk)
    {
        Hasher hasher;
        hasher.add(chunk.type_);
        hasher.add(chunk.id_);
        hasher.add(chunk.transient_);
        hasher.add(chunk.data_);
        return hasher.result();
    }

private:
    QString type_;
    std::optional<QString> id_;
    std::optional<bool> transient_;
    Data data_;
};

} // namespace vx

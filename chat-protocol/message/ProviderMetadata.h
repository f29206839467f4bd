#pragma once

#include "core/json/JsonValue.h"
#include "core/json/Json.h"

#include <QMap>
#include <QString>

#include <cstddef>

namespace vx {

namespace json {
class Decoder;
}

// Metadata that a model provider attaches to a part or a chunk: provider name to a map of
// keys to JSON values. Maps compare by content in any key order and are written in key order.
class ProviderMetadata {
public:
    using Values = QMap<QString, JsonValue>;
    using Entries = QMap<QString, Values>;

    ProviderMetadata() = default;
    ProviderMetadata(Entries entries) : entries_(std::move(entries)) {}
    // Out of line: inlined into the moves of optional fields, GCC's sanitizer builds warn that
    // a map may be used uninitialised.
    ProviderMetadata(const ProviderMetadata& other);
    ProviderMetadata(ProviderMetadata&& other) noexcept;
    ProviderMetadata& operator=(const ProviderMetadata& other);
    ProviderMetadata& operator=(ProviderMetadata&& other) noexcept;
    ~ProviderMetadata();

    const Entries& entries() const noexcept { return entries_; }
    bool isEmpty() const noexcept { return entries_.isEmpty(); }

    // An object whose every member is an object; fails with a decoding error otherwise.
    static ProviderMetadata decode(const json::Decoder& decoder);
    Json toJson() const;

    friend bool operator==(const ProviderMetadata& a, const ProviderMetadata& b) { return a.entries_ == b.entries_; }

private:
    Entries entries_;
};

std::size_t hashValue(const ProviderMetadata& metadata);

} // namespace vx

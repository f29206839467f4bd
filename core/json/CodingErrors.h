#pragma once

// The failures of JSON coding, apart from the coder so that code which only reads or writes
// JSON does not depend on the base error type.
#include "core/json/JsonCoding.h"
#include "core/runtime/Error.h"

#include <QString>

#include <exception>
#include <optional>
#include <string_view>
#include <vector>

namespace vx::json {

class DecodingError : public Error {
public:
    enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };

    DecodingError(Kind kind, CodingPath codingPath, QString debugDescription, std::optional<CodingKey> key = std::nullopt,
                  std::vector<std::exception_ptr> underlyingErrors = {});

    Kind kind() const noexcept { return kind_; }
    // Where decoding failed; for keyNotFound, the object that lacks the key.
    const CodingPath& codingPath() const noexcept { return path_; }
    // The missing key (keyNotFound).
    const std::optional<CodingKey>& key() const noexcept { return key_; }
    // The path with the missing key at its end, if there is one.
    CodingPath fullPath() const
    {
        CodingPath path = path_;
        if (key_)
            path.push_back(*key_);
        return path;
    }
    const std::vector<std::exception_ptr>& underlyingErrors() const noexcept { return underlying_; }

    // The error of a one-of whose discriminator names none of its cases.
    static DecodingError unknownDiscriminator(const CodingPath& path, std::string_view key, std::string_view value);
    // The error of an any-of of which no member decodes; `errors` in trial order.
    static DecodingError noAnyOfMember(const CodingPath& path, std::vector<std::exception_ptr> errors);

private:
    Kind kind_;
    CodingPath path_;
    std::optional<CodingKey> key_;
    std::vector<std::exception_ptr> underlying_;
};

// A failure to encode a value, such as a number that is not finite.
class EncodingError : public Error {
public:
    explicit EncodingError(QString description) : Error(std::move(description)) {}

    // The error for a NaN or an infinity of that type ("Double", "Float").
    static EncodingError notFinite(const char* typeName, double value);
};

} // namespace vx::json

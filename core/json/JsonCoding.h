#pragma once

// Keyed JSON coding for the server API's schemas: a Decoder stands for one JSON value at a
// coding path; object schemas read it through their own keys. Failures are DecodingErrors
// that carry the kind, the coding path and a description.

#include "core/json/Json.h"
#include "core/runtime/Clock.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <concepts>
#include <cstddef>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::json {

struct CodingKey {
    QString stringValue;
    std::optional<int> intValue; // set for array positions

    friend bool operator==(const CodingKey&, const CodingKey&) = default;
};
using CodingPath = std::vector<CodingKey>;

// "parts[2].data.type"; empty for the top level.
QString describePath(const CodingPath& path);

// DecodingError and EncodingError are in CodingErrors.h, so that code which only reads or writes
// JSON does not depend on the base error type; templates throw and catch them through these.
namespace detail {
// Returns when `error` is a DecodingError and rethrows anything else, for readers that pass
// over what does not decode.
void rethrowUnlessDecodingError(std::exception_ptr error);
// The same for any vx::Error.
void rethrowUnlessError(std::exception_ptr error);
// Throw DecodingError::unknownDiscriminator and DecodingError::noAnyOfMember, for templates.
[[noreturn]] void throwUnknownDiscriminator(const CodingPath& path, std::string_view key, std::string_view value);
[[noreturn]] void throwNoAnyOfMember(const CodingPath& path, std::vector<std::exception_ptr> errors);
} // namespace detail

// Parses JSON text (UTF-8, RFC 8259; a repeated key keeps its first place and its last
// value; integers without a minus sign are kept unsigned, as nlohmann does). Nesting deeper
// than `maxDepth` arrays and objects is refused, so a hostile body cannot exhaust the stack of
// the recursive readers above, and so is a number beyond a double's range. Throws a
// dataCorrupted DecodingError "The given data was not valid JSON." whose underlying error
// says what and where.
inline constexpr int defaultMaxDepth = 512;
Json parse(std::string_view text, int maxDepth = defaultMaxDepth);
inline Json parse(const QByteArray& text, int maxDepth = defaultMaxDepth)
{
    return parse(std::string_view(text.constData(), std::size_t(text.size())), maxDepth);
}

// The same, or nothing when the text is not JSON (for answers that may or may not be JSON).
std::optional<Json> tryParse(std::string_view text, int maxDepth = defaultMaxDepth);
inline std::optional<Json> tryParse(const QByteArray& text, int maxDepth = defaultMaxDepth)
{
    return tryParse(std::string_view(text.constData(), std::size_t(text.size())), maxDepth);
}

template <typename T>
struct Coding;

class ObjectDecoder;

class Decoder {
public:
    // One step of a coding path, kept on the stack while a nested value is decoded; the path
    // is built only when an error is thrown.
    struct Link {
        const Link* parent;
        std::string_view key;
        std::size_t index;
        bool isIndex;
    };

    // Implicit, so a value can be handed to a reader directly; a Decoder is a view of it.
    Decoder(const Json& value, const Link* link = nullptr) : value_(&value), link_(link) {}

    const Json& json() const { return *value_; }
    const Link* link() const { return link_; }
    CodingPath codingPath() const;
    bool isNull() const { return value_->is_null(); }

    template <typename T>
    T decode() const
    {
        return Coding<T>::decode(*this);
    }

    // Single values; each fails with typeMismatch on another JSON type.
    QString string() const;
    const std::string& rawString() const;
    bool boolean() const;
    // A whole number in the signed 64-bit range (3.0 reads as 3).
    qint64 int64() const;
    double number() const;
    float float32() const;
    // An ISO 8601 string with fractional seconds.
    TimePoint date() const;

    // The value as an object; fails with typeMismatch otherwise.
    ObjectDecoder object() const;

    template <typename F>
    void forEachElement(F&& f) const
    {
        if (!value_->is_array())
            typeMismatch("an array");
        std::size_t index = 0;
        for (const Json& element : *value_) {
            const Link link{link_, {}, index, true};
            f(Decoder(element, &link));
            ++index;
        }
    }

    [[noreturn]] void typeMismatch(std::string_view expectedType) const;
    [[noreturn]] void valueNotFound(std::string_view expectedType) const;
    // A value of the right type that is not understood: `description` is the whole text.
    [[noreturn]] void dataCorrupted(const QString& description) const;
    // The same, worded as `Invalid value for key "<path>": <reason>`.
    [[noreturn]] void invalidValue(const QString& reason) const;

private:
    const Json* value_;
    const Link* link_;
};

// An object viewed through a schema's keys. Keys that the schema does not ask for are ignored.
class ObjectDecoder {
public:
    explicit ObjectDecoder(const Decoder& decoder);

    const Decoder& decoder() const { return decoder_; }
    const Json::object_t& members() const { return *members_; }

    // The value under `key`, or null when the key is missing.
    const Json* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    // A missing key fails with keyNotFound, null with valueNotFound, another type with
    // typeMismatch.
    template <typename T>
    T required(std::string_view key) const
    {
        const Json* value = find(key);
        if (!value)
            keyNotFound(key);
        const Decoder::Link link{decoder_.link(), key, 0, false};
        const Decoder child(*value, &link);
        if (value->is_null() && !Coding<T>::acceptsNull)
            child.valueNotFound(Coding<T>::typeName());
        return Coding<T>::decode(child);
    }

    // A missing key or null gives nothing.
    template <typename T>
    std::optional<T> optional(std::string_view key) const
    {
        const Json* value = find(key);
        if (!value || value->is_null())
            return std::nullopt;
        const Decoder::Link link{decoder_.link(), key, 0, false};
        return Coding<T>::decode(Decoder(*value, &link));
    }

    // A missing key, null, or a value that does not read as T gives nothing: for tolerant
    // readers, which take what they understand and pass over the rest.
    template <typename T>
    std::optional<T> lenient(std::string_view key) const
    {
        const Json* value = find(key);
        if (!value || value->is_null())
            return std::nullopt;
        const Decoder::Link link{decoder_.link(), key, 0, false};
        try {
            return Coding<T>::decode(Decoder(*value, &link));
        } catch (...) {
            detail::rethrowUnlessDecodingError(std::current_exception());
            return std::nullopt;
        }
    }

    // Runs `read` on the member under a required key (missing fails with keyNotFound, null
    // with valueNotFound of `expectedType`) and returns what it gives.
    template <typename F>
    auto member(std::string_view key, std::string_view expectedType, F&& read) const
    {
        const Json* value = find(key);
        if (!value)
            keyNotFound(key);
        const Decoder::Link link{decoder_.link(), key, 0, false};
        const Decoder child(*value, &link);
        if (value->is_null())
            child.valueNotFound(expectedType);
        return read(child);
    }

    // A member read by an enum's raw-value table: an unknown raw value is data corruption.
    template <typename Enum, typename FromRaw>
    Enum requiredRawValue(std::string_view key, FromRaw fromRawValue) const
    {
        const QString raw = required<QString>(key);
        const std::optional<Enum> value = fromRawValue(QStringView(raw));
        if (!value)
            invalidValue(key, QStringLiteral("unknown raw value \"%1\".").arg(raw));
        return *value;
    }
    template <typename Enum, typename FromRaw>
    std::optional<Enum> optionalRawValue(std::string_view key, FromRaw fromRawValue) const
    {
        const std::optional<QString> raw = optional<QString>(key);
        if (!raw)
            return std::nullopt;
        const std::optional<Enum> value = fromRawValue(QStringView(*raw));
        if (!value)
            invalidValue(key, QStringLiteral("unknown raw value \"%1\".").arg(*raw));
        return value;
    }

    // The string under a required key, without conversion (discriminators).
    const std::string& requiredRawString(std::string_view key) const;

    [[noreturn]] void keyNotFound(std::string_view key) const;
    // Fail with dataCorrupted or invalidValue at the member under `key`.
    [[noreturn]] void dataCorrupted(std::string_view key, const QString& description) const;
    [[noreturn]] void invalidValue(std::string_view key, const QString& reason) const;

private:
    Decoder decoder_;
    const Json::object_t* members_;
};

// Whether the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes) noexcept;

// How a type is read from and written to JSON. Value types provide
//   static T decode(const json::Decoder&);  Json toJson() const;
// and may name themselves for error texts with `static constexpr std::string_view schemaName`.
template <typename T>
struct Coding {
    // A schema that reads JSON null itself (an any-of) says so with `static constexpr bool acceptsNull`.
    static constexpr bool acceptsNull = [] {
        if constexpr (requires { T::acceptsNull; })
            return bool(T::acceptsNull);
        else
            return false;
    }();
    static std::string_view typeName()
    {
        if constexpr (requires { T::schemaName; })
            return T::schemaName;
        else
            return "an object";
    }
    static T decode(const Decoder& decoder) { return T::decode(decoder); }
    static Json encode(const T& value) { return value.toJson(); }
};

template <>
struct Coding<QString> {
    static constexpr bool acceptsNull = false;
    static std::string_view typeName() { return "a string"; }
    static QString decode(const Decoder& decoder) { return decoder.string(); }
    static Json encode(const QString& value) { return Json(value.toStdString()); }
};

template <>
struct Coding<std::string> {
    static constexpr bool acceptsNull = false;
    static std::string_view typeName() { return "a string"; }
    static std::string decode(const Decoder& decoder) { return decoder.rawString(); }
    static Json encode(const std::string& value) { return Json(value); }
};

template <>
struct Coding<bool> {
    static constexpr bool acceptsNull = false;
    static std::string_view typeName() { return "a Boolean"; }
    static bool decode(const Decoder& decoder) { return decoder.boolean(); }
    static Json encode(bool value) { return Json(value); }
};

template <>
struct Coding<qint64> {
    static constexpr bool acceptsNull = false;
    static std::string_view typeName() { return "an integer"; }
    static qint64 decode(const Decoder& decoder) { return decoder.int64(); }
    static Json encode(qint64 value) { return Json(std::int64_t(value)); }
};

// Non-finite numbers cannot be written as JSON: encoding them throws an EncodingError.
template <>
struct Coding<double> {
    static constexpr bool acceptsNull = false;
    static std::string_view typeName() { return "a number"; }
    static double decode(const Decoder& decoder) { return decoder.number(); }
    static Json encode(double value);
};

// Written at the precision of a 32-bit float: 0.1f is written as 0.1.
template <>
struct Coding<float> {
    static constexpr bool acceptsNull = false;
    static std::string_view typeName() { return "a number"; }
    static float decode(const Decoder& decoder) { return decoder.float32(); }
    static Json encode(float value);
};

template <>
struct Coding<TimePoint> {
    static constexpr bool acceptsNull = false;
    static std::string_view typeName() { return "a date"; }
    static TimePoint decode(const Decoder& decoder) { return decoder.date(); }
    static Json encode(TimePoint value);
};

template <typename T>
struct Coding<std::vector<T>> {
    static constexpr bool acceptsNull = false;
    static std::string_view typeName() { return "an array"; }
    static std::vector<T> decode(const Decoder& decoder)
    {
        std::vector<T> values;
        if (decoder.json().is_array())
            values.reserve(decoder.json().size());
        decoder.forEachElement([&](const Decoder& element) {
            if (element.isNull() && !Coding<T>::acceptsNull)
                element.valueNotFound(Coding<T>::typeName());
            values.push_back(Coding<T>::decode(element));
        });
        return values;
    }
    static Json encode(const std::vector<T>& values)
    {
        Json array = Json::array();
        for (const T& value : values)
            array.push_back(Coding<T>::encode(value));
        return array;
    }
};

template <typename T>
struct Coding<QList<T>> {
    static constexpr bool acceptsNull = false;
    static std::string_view typeName() { return "an array"; }
    static QList<T> decode(const Decoder& decoder)
    {
        QList<T> values;
        if (decoder.json().is_array())
            values.reserve(qsizetype(decoder.json().size()));
        decoder.forEachElement([&](const Decoder& element) {
            if (element.isNull() && !Coding<T>::acceptsNull)
                element.valueNotFound(Coding<T>::typeName());
            values.push_back(Coding<T>::decode(element));
        });
        return values;
    }
    static Json encode(const QList<T>& values)
    {
        Json array = Json::array();
        for (const T& value : values)
            array.push_back(Coding<T>::encode(value));
        return array;
    }
};

// A JSON object with any keys, each holding a T (additional properties).
template <typename T>
struct Coding<std::map<QString, T>> {
    static constexpr bool acceptsNull = false;
    static std::string_view typeName() { return "an object"; }
    static std::map<QString, T> decode(const Decoder& decoder)
    {
        const ObjectDecoder object = decoder.object();
        std::map<QString, T> values;
        for (const auto& [key, value] : object.members()) {
            const Decoder::Link link{decoder.link(), key, 0, false};
            const Decoder child(value, &link);
            if (value.is_null() && !Coding<T>::acceptsNull)
                child.valueNotFound(Coding<T>::typeName());
            values.insert_or_assign(QString::fromStdString(key), Coding<T>::decode(child));
        }
        return values;
    }
    static Json encode(const std::map<QString, T>& values)
    {
        Json object = Json::object();
        for (const auto& [key, value] : values)
            object[key.toStdString()] = Coding<T>::encode(value);
        return object;
    }
};

// Writing helpers for object schemas: required members always, optional ones only when
// present (never as null).
template <typename T>
void encodeMember(Json& object, std::string_view key, const T& value)
{
    object[std::string(key)] = Coding<T>::encode(value);
}

template <typename T>
void encodeMember(Json& object, std::string_view key, const std::optional<T>& value)
{
    if (value)
        object[std::string(key)] = Coding<T>::encode(*value);
}

// Copies every key of `part` into `object`; a key both hold keeps the value of `part`.
void mergeObject(Json& object, const Json& part);

template <typename T>
T decode(const Json& json)
{
    return Coding<T>::decode(Decoder(json));
}

template <typename T>
Json encode(const T& value)
{
    return Coding<T>::encode(value);
}

} // namespace vx::json

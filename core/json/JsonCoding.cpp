#include "core/json/JsonCoding.h"

#include "core/json/CodingErrors.h"
#include "core/json/Iso8601.h"
#include "core/json/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vx::json {
namespace {

const char* foundType(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return "a Boolean";
    case Json::value_t::string:
        return "a string";
    case Json::value_t::array:
        return "an array";
    case Json::value_t::object:
        return "an object";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return "a number";
    default:
        return "an unknown value";
    }
}

QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

CodingPath pathOf(const Decoder::Link* link)
{
    CodingPath path;
    for (; link; link = link->parent) {
        if (link->isIndex)
            path.push_back(CodingKey{QStringLiteral("Index %1").arg(link->index), int(link->index)});
        else
            path.push_back(CodingKey{fromView(link->key), std::nullopt});
    }
    std::reverse(path.begin(), path.end());
    return path;
}

[[noreturn]] void numberDoesNotFit(const Decoder& decoder, std::string_view type)
{
    decoder.dataCorrupted(QStringLiteral("Parsed JSON number <%1> does not fit in %2.")
                              .arg(QString::fromStdString(decoder.json().dump()), fromView(type)));
}

// " for key "a.b"", or nothing at the top level.
QString location(const CodingPath& path)
{
    return path.empty() ? QString() : QStringLiteral(" for key \"%1\"").arg(describePath(path));
}

} // namespace

QString describePath(const CodingPath& path)
{
    QString text;
    for (const CodingKey& key : path) {
        if (key.intValue) {
            text += QStringLiteral("[%1]").arg(*key.intValue);
        } else {
            if (!text.isEmpty())
                text += QLatin1Char('.');
            text += key.stringValue;
        }
    }
    return text;
}

void detail::rethrowUnlessDecodingError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(std::move(error));
    } catch (const DecodingError&) {
    }
}

void detail::rethrowUnlessError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(std::move(error));
    } catch (const Error&) {
    }
}

void detail::throwUnknownDiscriminator(const CodingPath& path, std::string_view key, std::string_view value)
{
    throw DecodingError::unknownDiscriminator(path, key, value);
}

void detail::throwNoAnyOfMember(const CodingPath& path, std::vector<std::exception_ptr> errors)
{
    throw DecodingError::noAnyOfMember(path, std::move(errors));
}

DecodingError::DecodingError(Kind kind, CodingPath codingPath, QString debugDescription, std::optional<CodingKey> key,
                             std::vector<std::exception_ptr> underlyingErrors)
    : Error(std::move(debugDescription))
    , kind_(kind)
    , path_(std::move(codingPath))
    , key_(std::move(key))
    , underlying_(std::move(underlyingErrors))
{
}

DecodingError DecodingError::unknownDiscriminator(const CodingPath& path, std::string_view key, std::string_view value)
{
    return DecodingError(
        Kind::keyNotFound, path,
        QStringLiteral("The oneOf structure does not contain the provided discriminator value '%1'.").arg(fromView(value)),
        CodingKey{fromView(key), std::nullopt});
}

DecodingError DecodingError::noAnyOfMember(const CodingPath& path, std::vector<std::exception_ptr> errors)
{
    return DecodingError(Kind::valueNotFound, path,
                         QStringLiteral("The anyOf structure did not decode into any child schema."), std::nullopt,
                         std::move(errors));
}

EncodingError EncodingError::notFinite(const char* typeName, double value)
{
    const char* which = std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
    return EncodingError(
        QStringLiteral("Unable to encode %1.%2 directly in JSON.").arg(QLatin1String(typeName), QLatin1String(which)));
}

CodingPath Decoder::codingPath() const
{
    return pathOf(link_);
}

void Decoder::typeMismatch(std::string_view expectedType) const
{
    CodingPath path = codingPath();
    QString text = QStringLiteral("Expected %1%2 but found %3 instead.")
                       .arg(fromView(expectedType), location(path), QLatin1String(foundType(*value_)));
    throw DecodingError(DecodingError::Kind::typeMismatch, std::move(path), std::move(text));
}

void Decoder::valueNotFound(std::string_view expectedType) const
{
    CodingPath path = codingPath();
    QString text = QStringLiteral("Expected %1%2 but found null instead.").arg(fromView(expectedType), location(path));
    throw DecodingError(DecodingError::Kind::valueNotFound, std::move(path), std::move(text));
}

void Decoder::dataCorrupted(const QString& description) const
{
    throw DecodingError(DecodingError::Kind::dataCorrupted, codingPath(), description);
}

void Decoder::invalidValue(const QString& reason) const
{
    CodingPath path = codingPath();
    QString text =
        path.empty() ? reason : QStringLiteral("Invalid value for key \"%1\": %2").arg(describePath(path), reason);
    throw DecodingError(DecodingError::Kind::dataCorrupted, std::move(path), std::move(text));
}

QString Decoder::string() const
{
    const std::string& bytes = rawString();
    if (!isValidUtf8(bytes))
        invalidValue(QStringLiteral("the text is not valid UTF-8."));
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

const std::string& Decoder::rawString() const
{
    if (!value_->is_string())
        typeMismatch("a string");
    return value_->get_ref<const std::string&>();
}

bool Decoder::boolean() const
{
    if (!value_->is_boolean())
        typeMismatch("a Boolean");
    return value_->get<bool>();
}

qint64 Decoder::int64() const
{
    switch (value_->type()) {
    case Json::value_t::number_integer:
        return value_->get<std::int64_t>();
    case Json::value_t::number_unsigned: {
        const auto value = value_->get<std::uint64_t>();
        if (value > std::uint64_t(std::numeric_limits<qint64>::max()))
            numberDoesNotFit(*this, "Int64");
        return qint64(value);
    }
    case Json::value_t::number_float: {
        const double value = value_->get<double>();
        // -2^63 is exact; 2^63 is not in range.
        if (!std::isfinite(value) || std::trunc(value) != value || value < -9223372036854775808.0
            || value >= 9223372036854775808.0)
            numberDoesNotFit(*this, "Int64");
        return qint64(value);
    }
    default:
        typeMismatch("an integer");
    }
}

double Decoder::number() const
{
    if (!value_->is_number())
        typeMismatch("a number");
    return value_->get<double>();
}

float Decoder::float32() const
{
    if (!value_->is_number())
        typeMismatch("a number");
    const double value = value_->get<double>();
    // The largest float written out reads back as a double a hair above it, which still
    // rounds to it; from halfway to the next power of two on, it would become infinite.
    constexpr double limit = 340282356779733661637539395458142568448.0; // 2^128 - 2^103
    if (std::fabs(value) >= limit)
        numberDoesNotFit(*this, "Float");
    return float(value);
}

TimePoint Decoder::date() const
{
    const std::string& text = rawString();
    const auto milliseconds = iso8601::parseMilliseconds(text);
    if (!milliseconds)
        dataCorrupted(QStringLiteral("Expected date string to be ISO8601-formatted."));
    if (!iso8601::fitsTimePoint(*milliseconds))
        dataCorrupted(QStringLiteral("Date string %1 is outside the range of dates that can be represented.")
                          .arg(QString::fromStdString(text)));
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::milliseconds(*milliseconds)));
}

ObjectDecoder Decoder::object() const
{
    return ObjectDecoder(*this);
}

ObjectDecoder::ObjectDecoder(const Decoder& decoder) : decoder_(decoder)
{
    if (decoder.isNull())
        decoder.valueNotFound("an object");
    if (!decoder.json().is_object())
        decoder.typeMismatch("an object");
    members_ = &decoder.json().get_ref<const Json::object_t&>();
}

const Json* ObjectDecoder::find(std::string_view key) const
{
    // The parser keeps one entry per key (holding the last value written), so the first match is it.
    for (const auto& member : *members_) {
        if (member.first == key)
            return &member.second;
    }
    return nullptr;
}

const std::string& ObjectDecoder::requiredRawString(std::string_view key) const
{
    const Json* value = find(key);
    if (!value)
        keyNotFound(key);
    const Decoder::Link link{decoder_.link(), key, 0, false};
    const Decoder child(*value, &link);
    if (value->is_null())
        child.valueNotFound("a string");
    return child.rawString();
}

void ObjectDecoder::keyNotFound(std::string_view key) const
{
    CodingPath path = decoder_.codingPath();
    CodingPath full = path;
    full.push_back(CodingKey{fromView(key), std::nullopt});
    throw DecodingError(DecodingError::Kind::keyNotFound, std::move(path),
                        QStringLiteral("No value associated with key \"%1\".").arg(describePath(full)),
                        CodingKey{fromView(key), std::nullopt});
}

void ObjectDecoder::dataCorrupted(std::string_view key, const QString& description) const
{
    const Decoder::Link link{decoder_.link(), key, 0, false};
    const Json null;
    const Json* value = find(key);
    Decoder(value ? *value : null, &link).dataCorrupted(description);
}

void ObjectDecoder::invalidValue(std::string_view key, const QString& reason) const
{
    const Decoder::Link link{decoder_.link(), key, 0, false};
    const Json null;
    const Json* value = find(key);
    Decoder(value ? *value : null, &link).invalidValue(reason);
}

bool isValidUtf8(std::string_view bytes) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        int prefix = 0;
        const int length = utf8SequenceLength(p, end, prefix);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

Json Coding<double>::encode(double value)
{
    if (!std::isfinite(value))
        throw EncodingError::notFinite("Double", value);
    return Json(value);
}

Json Coding<float>::encode(float value)
{
    if (!std::isfinite(value))
        throw EncodingError::notFinite("Float", value);
    // The double nearest to the float's shortest decimal form, so that it is written with
    // the float's digits rather than the double's.
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    double nearest = 0;
    std::from_chars(buffer, written.ptr, nearest); // locale-independent, unlike strtod
    return Json(nearest);
}

Json Coding<TimePoint>::encode(TimePoint value)
{
    return Json(iso8601::format(value).toStdString());
}

void mergeObject(Json& object, const Json& part)
{
    if (!part.is_object())
        return;
    if (!object.is_object())
        object = Json::object();
    for (const auto& [key, value] : part.items())
        object[key] = value;
}

} // namespace vx::json

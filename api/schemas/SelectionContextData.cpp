#include "api/schemas/SelectionContextData.h"

#include "context/UIModel/DecodingError.h"
#include "platform/http/Hasher.h"

namespace vx {
namespace {

// Reads a member with the accessibility model's own reader and reports its failure as a
// decoding error at the member's path.
template <typename T>
T decodeModel(const http::ObjectDecoder& object, std::string_view key, const Json& value)
{
    try {
        return T::fromJSON(value);
    } catch (const UIModel::DecodingError& error) {
        http::CodingPath path = object.decoder().codingPath();
        path.push_back(http::CodingKey{QString::fromUtf8(key.data(), qsizetype(key.size())), std::nullopt});
        std::optional<http::CodingKey> missing;
        const QStringList inner = error.keyPath().split(QLatin1Char('.'), Qt::SkipEmptyParts);
        for (const QString& part : inner)
            path.push_back(http::CodingKey{part, std::nullopt});
        http::DecodingError::Kind kind = http::DecodingError::Kind::dataCorrupted;
        if (error.kind() == UIModel::DecodingError::Kind::keyNotFound) {
            kind = http::DecodingError::Kind::keyNotFound;
            if (!path.empty()) {
                missing = path.back();
                path.pop_back();
            }
        } else if (error.kind() == UIModel::DecodingError::Kind::typeMismatch) {
            kind = http::DecodingError::Kind::typeMismatch;
        }
        throw http::DecodingError(kind, std::move(path), error.localizedDescription(), missing);
    }
}

template <typename T>
T requiredModel(const http::ObjectDecoder& object, std::string_view key)
{
    const Json* value = object.find(key);
    if (!value)
        object.keyNotFound(key);
    if (value->is_null()) {
        const http::Decoder::Link link{object.decoder().link(), key, 0, false};
        http::Decoder(*value, &link).valueNotFound("Dictionary");
    }
    return decodeModel<T>(object, key, *value);
}

template <typename T>
std::optional<T> optionalModel(const http::ObjectDecoder& object, std::string_view key)
{
    const Json* value = object.find(key);
    if (!value || value->is_null())
        return std::nullopt;
    return decodeModel<T>(object, key, *value);
}

} // namespace

SelectionContextData::SelectionContextData(UIModel::ElementSelection selection, UIModel::ElementProperties properties,
                                           std::optional<QString> key, std::optional<UIModel::Window> window,
                                           std::optional<UIModel::Application> application)
    : selection(std::move(selection))
    , properties(std::move(properties))
    , key(std::move(key))
    , window(std::move(window))
    , application(std::move(application))
{
}

SelectionContextData SelectionContextData::decode(const http::Decoder& decoder)
{
    const http::ObjectDecoder object = decoder.object();
    // "type" is not read: the value is always a selection context.
    auto selection = requiredModel<UIModel::ElementSelection>(object, CodingKeys::selection);
    auto properties = requiredModel<UIModel::ElementProperties>(object, CodingKeys::properties);
    auto key = object.optional<QString>(CodingKeys::key);
    auto window = optionalModel<UIModel::Window>(object, CodingKeys::window);
    auto application = optionalModel<UIModel::Application>(object, CodingKeys::application);
    return SelectionContextData(std::move(selection), std::move(properties), std::move(key), std::move(window),
                                std::move(application));
}

Json SelectionContextData::toJSON() const
{
    Json json = Json::object();
    json[std::string(CodingKeys::type)] = std::string(typeValue);
    json[std::string(CodingKeys::selection)] = selection.toJSON();
    json[std::string(CodingKeys::properties)] = properties.toJSON();
    http::encodeMember(json, CodingKeys::key, key);
    if (window)
        json[std::string(CodingKeys::window)] = window->toJSON();
    if (application)
        json[std::string(CodingKeys::application)] = application->toJSON();
    return json;
}

std::size_t hashValue(const SelectionContextData& value)
{
    http::Hasher hasher;
    hasher.combine(QStringLiteral("data-selectionContext"));
    hasher.combine(UIModel::hashValue(value.selection));
    hasher.combine(UIModel::hashValue(value.properties));
    hasher.combine(value.key);
    hasher.combine(value.window ? 1 + UIModel::hashValue(*value.window) : 0);
    hasher.combine(value.application ? 1 + UIModel::hashValue(*value.application) : 0);
    return hasher.finalize();
}

} // namespace vx

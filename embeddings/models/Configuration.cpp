#include "embeddings/models/Configuration.h"

#include "core/json/CodingErrors.h"

#include <QFile>

namespace vx::embeddings {

StringOrNumber StringOrNumber::decode(const json::Decoder& decoder)
{
    // The first four attempts' errors are of no interest: only the last one is reported.
    try {
        return StringOrNumber(decoder.int64());
    } catch (const json::DecodingError&) {
    }
    try {
        return StringOrNumber(decoder.float32());
    } catch (const json::DecodingError&) {
    }
    try {
        return StringOrNumber(decoder.decode<std::vector<qint64>>());
    } catch (const json::DecodingError&) {
    }
    try {
        return StringOrNumber(decoder.decode<std::vector<float>>());
    } catch (const json::DecodingError&) {
    }
    return StringOrNumber(decoder.string());
}

Json StringOrNumber::toJson() const
{
    return std::visit(
        [](const auto& payload) -> Json {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, QString>)
                return Json(payload.toStdString());
            else
                return json::encode(payload);
        },
        value_);
}

std::optional<std::vector<qint64>> StringOrNumber::intArrayValue() const
{
    if (const auto* v = std::get_if<qint64>(&value_))
        return std::vector<qint64>{*v};
    if (const auto* list = std::get_if<std::vector<qint64>>(&value_))
        return *list;
    return std::nullopt;
}

std::optional<qint64> StringOrNumber::intValue() const
{
    if (const auto* v = std::get_if<qint64>(&value_))
        return *v;
    if (const auto* list = std::get_if<std::vector<qint64>>(&value_); list && list->size() == 1)
        return list->front();
    return std::nullopt;
}

std::optional<std::vector<float>> StringOrNumber::floatArrayValue() const
{
    if (const auto* v = std::get_if<qint64>(&value_))
        return std::vector<float>{float(*v)};
    if (const auto* v = std::get_if<float>(&value_))
        return std::vector<float>{*v};
    if (const auto* list = std::get_if<std::vector<qint64>>(&value_))
        return std::vector<float>(list->begin(), list->end());
    if (const auto* list = std::get_if<std::vector<float>>(&value_))
        return *list;
    return std::nullopt;
}

std::optional<float> StringOrNumber::floatValue() const
{
    if (const auto* v = std::get_if<qint64>(&value_))
        return float(*v);
    if (const auto* v = std::get_if<float>(&value_))
        return *v;
    if (const auto* list = std::get_if<std::vector<qint64>>(&value_); list && list->size() == 1)
        return float(list->front());
    if (const auto* list = std::get_if<std::vector<float>>(&value_); list && list->size() == 1)
        return list->front();
    return std::nullopt;
}

BaseConfiguration::Quantization BaseConfiguration::Quantization::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    Quantization quantization;
    quantization.groupSize = object.required<qint64>("group_size");
    quantization.bits = object.required<qint64>("bits");
    return quantization;
}

Json BaseConfiguration::Quantization::toJson() const
{
    Json object = Json::object();
    object["group_size"] = std::int64_t(groupSize);
    object["bits"] = std::int64_t(bits);
    return object;
}

BaseConfiguration BaseConfiguration::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    BaseConfiguration configuration;
    configuration.modelType = object.required<ModelType>("model_type");
    configuration.quantization = object.optional<Quantization>("quantization");
    return configuration;
}

Json BaseConfiguration::toJson() const
{
    Json object = Json::object();
    json::encodeMember(object, "model_type", modelType);
    json::encodeMember(object, "quantization", quantization);
    return object;
}

Json readConfigurationFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ConfigurationFileError(
            QStringLiteral("Couldn't read the model configuration %1: %2").arg(path, file.errorString()));
    // A configuration is a few kilobytes; a huge file is not one.
    constexpr qint64 maxSize = 16 * 1024 * 1024;
    if (file.size() > maxSize)
        throw ConfigurationFileError(QStringLiteral("The model configuration %1 is too large.").arg(path));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ConfigurationFileError(
            QStringLiteral("Couldn't read the model configuration %1: %2").arg(path, file.errorString()));
    return json::parse(bytes);
}

} // namespace vx::embeddings

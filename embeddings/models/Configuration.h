#pragma once

// What every model folder's "config.json" is read with: the value that may be a number, a list
// of numbers or a string (StringOrNumber), the model type, and the base configuration with its
// optional quantisation. Decoding fails with json::DecodingError.

#include "core/json/Json.h"
#include "core/json/JsonCoding.h"
#include "core/runtime/Error.h"

#include <QString>

#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace vx::embeddings {

// A configuration value that is a string, an integer, a float or a list of either.
class StringOrNumber {
public:
    using Value = std::variant<QString, qint64, float, std::vector<qint64>, std::vector<float>>;
    enum class Case { string, int64, float32, ints, floats };

    static constexpr std::string_view schemaName = "StringOrNumber";

    explicit StringOrNumber(Value value) : value_(std::move(value)) {}

    // Tries, in this order, an integer, a float, a list of integers, a list of floats and a
    // string; the first that reads gives the case. When none does, the string attempt's error.
    static StringOrNumber decode(const json::Decoder& decoder);
    Json toJson() const;

    Case kind() const noexcept { return Case(value_.index()); }
    const Value& value() const noexcept { return value_; }

    // int v gives [v]; ints the list; the rest nothing.
    std::optional<std::vector<qint64>> intArrayValue() const;
    // int v gives v; ints of exactly one element that element; the rest nothing.
    std::optional<qint64> intValue() const;
    // int and float give one element; ints converted; floats the list; a string nothing.
    std::optional<std::vector<float>> floatArrayValue() const;
    // int and float as float; a list of exactly one element that element as float; else nothing.
    std::optional<float> floatValue() const;

    friend bool operator==(const StringOrNumber&, const StringOrNumber&) = default;

private:
    Value value_;
};

// The "model_type" of a configuration: any text, read and written as a bare JSON string.
struct ModelType {
    QString rawValue;

    static constexpr std::string_view schemaName = "ModelType";
    static ModelType decode(const json::Decoder& decoder) { return {decoder.string()}; }
    Json toJson() const { return Json(rawValue.toStdString()); }

    friend bool operator==(const ModelType&, const ModelType&) = default;
};

// The keys every "config.json" must hold; other keys are ignored.
struct BaseConfiguration {
    // "quantization": how the checkpoint's quantised layers are stored. No defaults.
    struct Quantization {
        qint64 groupSize = 0; // "group_size"
        qint64 bits = 0;      // "bits"

        static constexpr std::string_view schemaName = "Quantization";
        static Quantization decode(const json::Decoder& decoder);
        Json toJson() const;

        friend bool operator==(const Quantization&, const Quantization&) = default;
    };

    ModelType modelType;                      // "model_type", required
    std::optional<Quantization> quantization; // absent or null gives none

    static constexpr std::string_view schemaName = "BaseConfiguration";
    static BaseConfiguration decode(const json::Decoder& decoder);
    // "model_type" always, "quantization" only when present.
    Json toJson() const;

    friend bool operator==(const BaseConfiguration&, const BaseConfiguration&) = default;
};

// A configuration file that cannot be read.
class ConfigurationFileError : public Error {
public:
    using Error::Error;
};

// The JSON of a configuration file: a file that cannot be read fails with
// ConfigurationFileError, text that is not JSON with json::DecodingError.
Json readConfigurationFile(const QString& path);

// A configuration file decoded as T.
template <typename T>
T decodeConfigurationFile(const QString& path)
{
    return json::decode<T>(readConfigurationFile(path));
}

} // namespace vx::embeddings

#include "embeddings/loading/ModelLoading.h"

#include "embeddings/models/Configuration.h"
#include "embeddings/models/EmbeddingModel.h"
#include "embeddings/models/ModelTypeRegistry.h"
#include "embeddings/tokenizer/Tokenizer.h"
#include "embeddings/tokenizer/TokenizerConfiguration.h"
#include "embeddings/array/Layers.h"
#include "embeddings/array/Safetensors.h"
#include "core/config/BundleIdentifier.h"
#include "core/json/JsonCoding.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace vx::embeddings {

ModelContainer::ModelContainer(std::shared_ptr<const EmbeddingModel> model, std::shared_ptr<const Tokenizer> tokenizer)
    : model_(std::move(model))
    , tokenizer_(std::move(tokenizer))
    , actor_(std::make_unique<Actor>(QString::fromLatin1(bundleIdentifier) + QStringLiteral(".ModelContainer")))
{
}

ModelContainer::~ModelContainer() = default;

QCoro::Task<QString> resolveModelDirectory(ModelHubClient& hub, ModelConfiguration configuration,
                                           DownloadProgressHandler progress)
{
    if (configuration.id.kind == ModelConfiguration::Identifier::Kind::directory)
        co_return QString(configuration.id.value);
    std::exception_ptr failure;
    try {
        const QStringList patterns{QStringLiteral("*.safetensors"), QStringLiteral("config.json")};
        QString folder =
            co_await hub.snapshot(configuration.id.value, QStringLiteral("main"), patterns, std::move(progress));
        co_return folder;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!ModelHubClient::isAccessRefused(failure) && !hub.isNotConnectedToInternet(failure))
        std::rethrow_exception(failure);
    co_return configuration.localDirectory(hub);
}

namespace {

// The safetensors files anywhere below the folder, hidden ones included, in a fixed order so
// that a weight two files give always comes from the same one (the later path).
QStringList weightFiles(const QString& folder)
{
    const QDir root(folder);
    if (!QFileInfo(folder).isDir() || !root.isReadable())
        throw EmbedderError(QStringLiteral("The model folder \"%1\" cannot be read.").arg(folder));
    QStringList files;
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        if (entries.fileInfo().suffix() == QStringLiteral("safetensors"))
            files.push_back(path);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Upper bounds of the sizes a configuration may ask for, far above any embedding model, so that
// a hostile "config.json" is refused before a layer is built or a weight read.
void checkConfigurationBounds(const Json& configuration)
{
    if (!configuration.is_object())
        return; // the decoder reports it
    struct Bound {
        const char* key;
        qint64 maximum;
    };
    static constexpr Bound bounds[] = {
        {"num_hidden_layers", 256},
        {"n_layers", 256},
        {"hidden_size", 32768},
        {"dim", 32768},
        {"intermediate_size", 262144},
        {"hidden_dim", 262144},
        {"num_attention_heads", 1024},
        {"n_heads", 1024},
        {"num_key_value_heads", 1024},
        {"head_dim", 4096},
        {"vocab_size", 4'000'000},
        {"type_vocab_size", 1024},
        {"max_position_embeddings", 1'048'576},
    };
    const auto integer = [&](const char* key) -> std::optional<qint64> {
        const auto value = configuration.find(key);
        if (value == configuration.end() || !value->is_number_integer())
            return std::nullopt;
        if (value->is_number_unsigned() && value->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::numeric_limits<qint64>::max();
        return value->get<std::int64_t>();
    };
    for (const Bound& bound : bounds) {
        const std::optional<qint64> value = integer(bound.key);
        if (value && *value > bound.maximum)
            throw EmbedderError(QStringLiteral("The model configuration's \"%1\" (%2) is larger than %3.")
                                    .arg(QLatin1String(bound.key))
                                    .arg(*value)
                                    .arg(bound.maximum));
    }
    const std::optional<qint64> heads = integer("num_attention_heads");
    const std::optional<qint64> keyValueHeads = integer("num_key_value_heads");
    if (heads && keyValueHeads && (*keyValueHeads <= 0 || *heads % *keyValueHeads != 0))
        throw EmbedderError(QStringLiteral("The model configuration's %1 attention heads cannot share %2 key/value heads.")
                                .arg(*heads)
                                .arg(*keyValueHeads));
}

int quantizationValue(qint64 value, const char* key)
{
    if (value < 1 || value > 1024)
        throw EmbedderError(QStringLiteral("The model configuration's quantization \"%1\" of %2 is not supported.")
                                .arg(QLatin1String(key))
                                .arg(value));
    return int(value);
}

} // namespace

std::shared_ptr<EmbeddingModel> loadEmbeddingModel(const QString& folder)
{
    const QString configurationPath = QDir(folder).filePath(QStringLiteral("config.json"));
    const Json configuration = readConfigurationFile(configurationPath);
    const auto base = json::decode<BaseConfiguration>(configuration);
    checkConfigurationBounds(configuration);
    std::shared_ptr<EmbeddingModel> model =
        ModelTypeRegistry::shared().makeModel(configurationPath, base.modelType.rawValue);

    ArrayMap weights;
    for (const QString& file : weightFiles(folder))
        for (auto& [name, array] : loadSafetensors(file))
            weights.insert_or_assign(name, std::move(array));
    weights = model->sanitize(weights);

    if (base.quantization) {
        const int groupSize = quantizationValue(base.quantization->groupSize, "group_size");
        const int bits = quantizationValue(base.quantization->bits, "bits");
        // Only the layers the checkpoint stores quantised: mixed checkpoints keep the rest.
        nn::quantize(*model, groupSize, bits,
                     [&](const std::string& path, const nn::Module&) { return weights.count(path + ".scales") > 0; });
    }
    nn::update(*model, weights);
    nn::evaluate(*model);
    return model;
}

QCoro::Task<std::shared_ptr<ModelContainer>> loadContainerFromFolder(ModelHubClient& hub, QString folder,
                                                                     ModelConfiguration configuration)
{
    std::shared_ptr<EmbeddingModel> model = loadEmbeddingModel(folder);
    TokenizerDocuments documents = co_await fetchTokenizerConfiguration(configuration.tokenizerSource(), hub);
    auto tokenizer = std::make_shared<const Tokenizer>(documents.configuration, documents.data);
    co_return std::make_shared<ModelContainer>(std::move(model), std::move(tokenizer));
}

QCoro::Task<std::shared_ptr<ModelContainer>> loadEmbeddingContainer(ModelHubClient& hub, ModelConfiguration configuration,
                                                                    DownloadProgressHandler progress)
{
    const QString folder = co_await resolveModelDirectory(hub, configuration, std::move(progress));
    std::shared_ptr<ModelContainer> container = co_await loadContainerFromFolder(hub, folder, configuration);
    co_return container;
}

QCoro::Task<std::pair<std::shared_ptr<EmbeddingModel>, std::shared_ptr<Tokenizer>>>
loadModelAndTokenizer(ModelHubClient& hub, ModelConfiguration configuration, DownloadProgressHandler progress)
{
    const QString folder = co_await resolveModelDirectory(hub, configuration, std::move(progress));
    std::shared_ptr<EmbeddingModel> model = loadEmbeddingModel(folder);
    TokenizerDocuments documents = co_await fetchTokenizerConfiguration(configuration.tokenizerSource(), hub);
    auto tokenizer = std::make_shared<Tokenizer>(documents.configuration, documents.data);
    co_return std::make_pair(std::move(model), std::move(tokenizer));
}

std::int64_t parameterCount(EmbeddingModel& model)
{
    std::int64_t count = 0;
    for (const auto& [path, layer] : model.leafModules()) {
        if (const auto* linear = dynamic_cast<const nn::QuantizedLinear*>(layer)) {
            count += linear->scales.size() * linear->groupSize;
            continue;
        }
        if (const auto* embedding = dynamic_cast<const nn::QuantizedEmbedding*>(layer)) {
            count += embedding->scales.size() * embedding->groupSize;
            continue;
        }
        for (const auto& [name, parameter] : layer->parameters())
            count += parameter->size();
    }
    return count;
}

} // namespace vx::embeddings

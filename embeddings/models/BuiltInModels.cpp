// The model families of the registry's initial table, in the table's order: "bert", "roberta",
// "xlm-roberta" (all BERT), "distilbert", "qwen2", "qwen3".

#include "embeddings/models/BertModels.h"
#include "embeddings/models/ModelTypeRegistry.h"
#include "embeddings/models/QwenModels.h"

namespace vx::embeddings {
namespace {

template <typename Model, typename Configuration>
ModelCreator creator()
{
    return [](const QString& path) -> std::shared_ptr<EmbeddingModel> {
        return std::make_shared<Model>(decodeConfigurationFile<Configuration>(path));
    };
}

} // namespace

std::vector<std::pair<QString, ModelCreator>> builtInModelCreators()
{
    return {
        {QStringLiteral("bert"), creator<BertModel, BertConfiguration>()},
        {QStringLiteral("roberta"), creator<BertModel, BertConfiguration>()},
        {QStringLiteral("xlm-roberta"), creator<BertModel, BertConfiguration>()},
        {QStringLiteral("distilbert"), creator<DistilBertModel, DistilBertConfiguration>()},
        {QStringLiteral("qwen2"), creator<Qwen2Model, Qwen2Configuration>()},
        {QStringLiteral("qwen3"), creator<Qwen3Model, Qwen3Configuration>()},
    };
}

} // namespace vx::embeddings

#include "embeddings/models/ModelTypeRegistry.h"

namespace vx::embeddings {

ModelTypeRegistry& ModelTypeRegistry::shared()
{
    static ModelTypeRegistry registry(builtInModelCreators());
    return registry;
}

ModelTypeRegistry::ModelTypeRegistry(std::vector<std::pair<QString, ModelCreator>> creators)
{
    for (auto& [type, creator] : creators)
        creators_.insert_or_assign(type, std::move(creator));
}

std::shared_ptr<EmbeddingModel> ModelTypeRegistry::makeModel(const QString& configurationPath, const QString& modelType)
{
    ModelCreator creator;
    {
        std::lock_guard guard(lock_);
        if (const auto found = creators_.find(modelType); found != creators_.end())
            creator = found->second;
    }
    if (!creator)
        throw EmbedderError(QStringLiteral("Unsupported model type."));
    return creator(configurationPath);
}

void ModelTypeRegistry::registerCreator(const QString& modelType, ModelCreator creator)
{
    std::lock_guard guard(lock_);
    creators_.insert_or_assign(modelType, std::move(creator));
}

} // namespace vx::embeddings

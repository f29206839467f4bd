#pragma once

// The table that turns a configuration's "model_type" into a model. Lookups and registrations
// may come from any thread; the lock is never held while a creator runs, so a creator may use
// the registry itself.

#include "embeddings/models/EmbeddingModel.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vx::embeddings {

// Takes the location of a "config.json", decodes its family's configuration from it and builds
// the model; throws the file-reading or decoding error when it cannot.
using ModelCreator = std::function<std::shared_ptr<EmbeddingModel>(const QString& configurationPath)>;

// The families the application knows, in table order: "bert", "roberta" and "xlm-roberta"
// (BERT), "distilbert", "qwen2", "qwen3".
std::vector<std::pair<QString, ModelCreator>> builtInModelCreators();

class ModelTypeRegistry {
public:
    // The process-wide registry, made with the built-in families on first use.
    static ModelTypeRegistry& shared();

    explicit ModelTypeRegistry(std::vector<std::pair<QString, ModelCreator>> creators);

    // The creator's model for that model type (matched exactly, case included); its error
    // propagates unchanged. An unknown type fails with EmbedderError "Unsupported model type.".
    std::shared_ptr<EmbeddingModel> makeModel(const QString& configurationPath, const QString& modelType);
    // Stores the creator, replacing an earlier one for the same type.
    void registerCreator(const QString& modelType, ModelCreator creator);

private:
    std::mutex lock_;
    std::map<QString, ModelCreator> creators_;
};

} // namespace vx::embeddings

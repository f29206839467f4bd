// The model families of the registry's initial table. Each family's creator joins this list, in
// the table's order, when its model is part of the library: "bert", "roberta", "xlm-roberta"
// (all BERT), "distilbert", "qwen2", "qwen3".

#include "embeddings/models/ModelTypeRegistry.h"

namespace vx::embeddings {

std::vector<std::pair<QString, ModelCreator>> builtInModelCreators()
{
    return {};
}

} // namespace vx::embeddings

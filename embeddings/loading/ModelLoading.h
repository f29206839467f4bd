#pragma once

// Turning a model configuration into a ready model: its folder (a hub snapshot of the weights
// and "config.json" when the id names a repository), the model built from "config.json", the
// weights read from every safetensors file of the folder, cleaned by the model, quantised where
// the checkpoint is, installed with every check on and evaluated; then the tokenizer.

#include "embeddings/hub/ModelHubClient.h"
#include "embeddings/loading/ModelConfiguration.h"
#include "embeddings/loading/ModelContainer.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <utility>

namespace vx::embeddings {

// The model's folder: a folder identifier as it is; for a hub id a snapshot of "*.safetensors"
// and "config.json" at revision "main". When the hub refuses the repository or the machine is
// offline, the client's local folder of the id (which may not exist). Other failures propagate.
QCoro::Task<QString> resolveModelDirectory(ModelHubClient& hub, ModelConfiguration configuration,
                                           DownloadProgressHandler progress = {});

// Loads the model of a folder. Synchronous and heavy: call it off the GUI thread. Fails with
// the reading or decoding error of "config.json", EmbedderError for an unsupported model type
// or absurd configuration values, SafetensorsError for a bad weight file, nn::UpdateError
// naming the weights that are missing, extra or of the wrong shape.
std::shared_ptr<EmbeddingModel> loadEmbeddingModel(const QString& folder);

// The container of a folder's model and the configuration's tokenizer.
QCoro::Task<std::shared_ptr<ModelContainer>> loadContainerFromFolder(ModelHubClient& hub, QString folder,
                                                                     ModelConfiguration configuration);

// resolveModelDirectory, then the container of that folder.
QCoro::Task<std::shared_ptr<ModelContainer>> loadEmbeddingContainer(ModelHubClient& hub, ModelConfiguration configuration,
                                                                    DownloadProgressHandler progress = {});

// The same steps, giving the model and the tokenizer without a container.
QCoro::Task<std::pair<std::shared_ptr<EmbeddingModel>, std::shared_ptr<Tokenizer>>>
loadModelAndTokenizer(ModelHubClient& hub, ModelConfiguration configuration, DownloadProgressHandler progress = {});

// Parameters of the model: a quantised layer counts its scales times its group size (the
// values it stands for), any other layer the elements of its parameters.
std::int64_t parameterCount(EmbeddingModel& model);

} // namespace vx::embeddings

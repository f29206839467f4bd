#pragma once

#include "core/runtime/Error.h"

namespace vx::embeddings {

// A failure of the embedding models' own: an unsupported model type, a missing configuration.
// Its message is its user-facing text.
class EmbedderError : public Error {
public:
    explicit EmbedderError(const QString& message) : Error(message) {}

    const QString& message() const noexcept { return localizedDescription(); }
};

} // namespace vx::embeddings

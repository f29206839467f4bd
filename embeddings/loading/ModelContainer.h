#pragma once

// A loaded model with its tokenizer. Every use goes through withModelAndTokenizer, which runs
// one closure at a time on the container's own actor, so one model never computes twice at
// once whoever asks; different models run independently.

#include "core/runtime/Actor.h"
#include "core/runtime/Async.h"

#include <memory>
#include <utility>

namespace vx {
class Tokenizer;
}

namespace vx::embeddings {

class EmbeddingModel;

class ModelContainer {
public:
    ModelContainer(std::shared_ptr<const EmbeddingModel> model, std::shared_ptr<const Tokenizer> tokenizer);
    ~ModelContainer();
    ModelContainer(const ModelContainer&) = delete;
    ModelContainer& operator=(const ModelContainer&) = delete;

    // Calls work(model, tokenizer) on the container's actor and gives its value or its error.
    // The container must outlive the call (callers hold it by shared pointer).
    template <typename F>
    QCoro::Task<std::invoke_result_t<F&, const EmbeddingModel&, const Tokenizer&>> withModelAndTokenizer(F work)
    {
        auto bound = [this, work = std::move(work)]() mutable { return work(*model_, *tokenizer_); };
        return runOn(*actor_, std::move(bound));
    }

    const EmbeddingModel& model() const { return *model_; }
    const Tokenizer& tokenizer() const { return *tokenizer_; }

private:
    std::shared_ptr<const EmbeddingModel> model_;
    std::shared_ptr<const Tokenizer> tokenizer_;
    std::unique_ptr<Actor> actor_;
};

} // namespace vx::embeddings

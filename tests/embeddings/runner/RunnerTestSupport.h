#pragma once

// Small models for the runner and pool tests: one that records what it was given and can be
// held inside its forward pass, and a tiny real Qwen3 folder.

#include "ModelFolders.h"
#include "ArrayTestSupport.h"
#include "embeddings/array/Ops.h"
#include "embeddings/loading/ModelContainer.h"
#include "embeddings/models/EmbeddingModel.h"
#include "embeddings/models/Pooling.h"
#include "embeddings/tokenizer/Tokenizer.h"

#include <condition_variable>
#include <mutex>

namespace vx::embeddings::test {

// Embeds each row as the one-hot of its masked token count, and remembers its inputs. While
// `hold` is set, forward waits until it is cleared.
class RecordingModel final : public EmbeddingModel {
public:
    EmbeddingModelOutput forward(const Array& ids, const std::optional<Array>&, const std::optional<Array>&,
                                 const std::optional<Array>& mask) const override
    {
        std::unique_lock lock(mutex);
        lastIds = ids.copy();
        lastMask = mask ? std::optional<Array>(mask->copy()) : std::nullopt;
        ++calls;
        inside = true;
        changed.notify_all();
        changed.wait(lock, [&] { return !hold; });
        inside = false;
        const std::int64_t batch = rowsToGive < 0 ? ids.dim(0) : rowsToGive;
        Array embeds = Array::zeros({batch, 4});
        const std::vector<float> counts =
            mask ? sum(mask->astype(DType::float32), 1).toFloats() : std::vector<float>(std::size_t(batch), 0.0f);
        for (std::int64_t b = 0; b < batch; ++b)
            embeds.mutableData<float>()[b * 4 + (std::int64_t(counts[std::size_t(b)]) % 4)] = 1.0f;
        return {std::nullopt, std::nullopt, embeds};
    }
    ArrayMap sanitize(const ArrayMap& weights) const override { return weights; }

    void release()
    {
        std::lock_guard lock(mutex);
        hold = false;
        changed.notify_all();
    }
    bool waitInside()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return inside; });
    }

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    mutable std::optional<Array> lastIds;
    mutable std::optional<Array> lastMask;
    mutable int calls = 0;
    mutable bool inside = false;
    bool hold = false;
    std::int64_t rowsToGive = -1; // rows of the output; the batch's when negative
};

inline std::shared_ptr<const Tokenizer> byteLevelTokenizer(const char* eos = "<|im_end|>")
{
    return std::make_shared<const Tokenizer>(byteLevelTokenizerConfiguration(eos), byteLevelTokenizerData());
}

} // namespace vx::embeddings::test

#pragma once

#include "documents/processing/Embedder.h"

#include <QString>

#include <atomic>
#include <mutex>
#include <optional>

namespace vx {

// An embedder for tests and benchmarks: each text's vector is derived from the text's
// SHA-256 alone (the same text always gives the same unit vector), computed at once on the
// caller's thread. It can be told to fail or to miscount, and it counts what it was asked.
class FakeEmbedder final : public Embedder {
public:
    explicit FakeEmbedder(int dimension = 8) : dimension_(dimension) {}

    QCoro::Task<std::vector<std::vector<float>>> embed(QStringList texts) override;
    QCoro::Task<void> clearCache() override;

    // The vector `embed` gives for `text`.
    std::vector<float> vectorFor(const QString& text) const;

    // Every later call fails with this text (nothing: succeeds again).
    void setFailure(std::optional<QString> message);
    // Every later call gives this many vectors more (negative: fewer) than it was asked for.
    void setCountSkew(int skew) { countSkew_ = skew; }

    // What modelStatus() says from now on.
    void setModelStatus(EmbeddingModelStatus status);
    EmbeddingModelStatus modelStatus() const override;

    int embedCalls() const { return embedCalls_; }
    int clearCacheCalls() const { return clearCacheCalls_; }

private:
    const int dimension_;
    mutable std::mutex mutex_;
    std::optional<QString> failure_;
    EmbeddingModelStatus status_;
    std::atomic<int> countSkew_{0};
    std::atomic<int> embedCalls_{0};
    std::atomic<int> clearCacheCalls_{0};
};

} // namespace vx

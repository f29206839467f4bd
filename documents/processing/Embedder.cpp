#include "documents/processing/Embedder.h"
#include "documents/processing/FakeEmbedder.h"

#include "core/crypto/Sha256.h"
#include "core/runtime/Error.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

namespace vx {

namespace {

// What runs while no embedder is installed (before the application installs its own, and
// after it lets go at quit): a file met then waits for the model instead of failing.
class UnavailableEmbedder final : public Embedder {
public:
    QCoro::Task<std::vector<std::vector<float>>> embed(QStringList) override
    {
        throw EmbeddingModelUnavailable(QStringLiteral("No embedding model is available"));
        co_return {};
    }
    QCoro::Task<void> clearCache() override { co_return; }
};

std::mutex installMutex;
std::shared_ptr<Embedder> installed;

std::shared_ptr<Embedder> current()
{
    std::lock_guard lock(installMutex);
    if (!installed)
        installed = std::make_shared<UnavailableEmbedder>();
    return installed;
}

// What shared() hands out: each call goes to the embedder installed at that moment, which
// the call keeps alive until it ends. Holders of the reference never see a replaced one go.
class InstalledEmbedder final : public Embedder {
public:
    QCoro::Task<std::vector<std::vector<float>>> embed(QStringList texts) override
    {
        const std::shared_ptr<Embedder> embedder = current();
        co_return co_await embedder->embed(std::move(texts));
    }
    QCoro::Task<void> clearCache() override
    {
        const std::shared_ptr<Embedder> embedder = current();
        co_await embedder->clearCache();
    }
    EmbeddingModelStatus modelStatus() const override { return current()->modelStatus(); }
};

} // namespace

Embedder& Embedder::shared()
{
    static InstalledEmbedder embedder;
    return embedder;
}

ScopedInstall Embedder::installShared(std::shared_ptr<Embedder> embedder)
{
    std::lock_guard lock(installMutex);
    std::shared_ptr<Embedder> previous = std::exchange(installed, std::move(embedder));
    return ScopedInstall([previous = std::move(previous)] {
        std::lock_guard lock(installMutex);
        installed = previous;
    });
}

std::vector<float> FakeEmbedder::vectorFor(const QString& text) const
{
    std::vector<float> vector(static_cast<size_t>(dimension_));
    QByteArray seed = text.toUtf8();
    double norm = 0;
    for (int i = 0; i < dimension_; i += 8) {
        seed = sha256Digest(seed);
        for (int j = 0; j < 8 && i + j < dimension_; ++j) {
            std::int32_t word = 0;
            std::memcpy(&word, seed.constData() + 4 * j, 4);
            const float component = float(double(word) / 2147483648.0);
            vector[size_t(i + j)] = component;
            norm += double(component) * component;
        }
    }
    if (norm > 0) {
        const float scale = float(1.0 / std::sqrt(norm));
        for (float& component : vector)
            component *= scale;
    }
    return vector;
}

QCoro::Task<std::vector<std::vector<float>>> FakeEmbedder::embed(QStringList texts)
{
    ++embedCalls_;
    {
        std::lock_guard lock(mutex_);
        if (failure_)
            throw Error(*failure_);
    }
    std::vector<std::vector<float>> vectors;
    for (const QString& text : texts)
        vectors.push_back(vectorFor(text));
    const int skew = countSkew_;
    if (skew > 0)
        vectors.insert(vectors.end(), size_t(skew), std::vector<float>(size_t(dimension_), 0.f));
    else if (skew < 0)
        vectors.resize(size_t(std::max<qsizetype>(0, qsizetype(vectors.size()) + skew)));
    co_return vectors;
}

QCoro::Task<void> FakeEmbedder::clearCache()
{
    ++clearCacheCalls_;
    co_return;
}

void FakeEmbedder::setModelStatus(EmbeddingModelStatus status)
{
    std::lock_guard lock(mutex_);
    status_ = std::move(status);
}

EmbeddingModelStatus FakeEmbedder::modelStatus() const
{
    std::lock_guard lock(mutex_);
    return status_;
}

void FakeEmbedder::setFailure(std::optional<QString> message)
{
    std::lock_guard lock(mutex_);
    failure_ = std::move(message);
}

} // namespace vx

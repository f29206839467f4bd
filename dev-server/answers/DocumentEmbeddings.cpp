#include "dev-server/answers/DocumentEmbeddings.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>

namespace vx::devserver {

bool DocumentEmbeddings::add(const nlohmann::json& document)
{
    if (!document.is_object())
        return false;
    const auto text = [&](const char* key) -> std::optional<QString> {
        const auto found = document.find(key);
        if (found == document.end() || !found->is_string())
            return std::nullopt;
        return QString::fromStdString(found->get<std::string>());
    };
    const auto hash = text("fileHash");
    const auto path = text("filePath");
    const auto chunks = document.find("chunks");
    if (!hash || hash->isEmpty() || !path || chunks == document.end() || !chunks->is_array())
        return false;
    Document kept{*path, {}};
    for (const auto& chunk : *chunks) {
        if (!chunk.is_object() || !chunk.contains("index") || !chunk["index"].is_string() || !chunk.contains("embedding")
            || !chunk["embedding"].is_array())
            return false;
        Chunk one{QString::fromStdString(chunk["index"].get<std::string>()), {}};
        for (const auto& value : chunk["embedding"]) {
            if (!value.is_number())
                return false;
            one.embedding.push_back(value.get<float>());
        }
        kept.chunks.push_back(std::move(one));
    }
    documents_.insert(*hash, std::move(kept));
    return true;
}

nlohmann::json DocumentEmbeddings::toJson() const
{
    nlohmann::json documents = nlohmann::json::array();
    for (auto it = documents_.cbegin(); it != documents_.cend(); ++it) {
        nlohmann::json chunks = nlohmann::json::array();
        for (const Chunk& chunk : it->chunks)
            chunks.push_back({{"index", chunk.index.toStdString()}, {"embedding", chunk.embedding}});
        documents.push_back(
            {{"fileHash", it.key().toStdString()}, {"filePath", it->filePath.toStdString()}, {"chunks", chunks}});
    }
    return documents;
}

qsizetype DocumentEmbeddings::chunkCount(const QString& fileHash) const
{
    const auto found = documents_.constFind(fileHash);
    return found == documents_.constEnd() ? -1 : qsizetype(found->chunks.size());
}

QString DocumentEmbeddings::queryText(const QString& text)
{
    const qsizetype open = text.indexOf(QLatin1Char('"'));
    const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('"'), open + 1);
    if (close > open + 1)
        return text.mid(open + 1, close - open - 1);
    return text;
}

nlohmann::json DocumentEmbeddings::listing() const
{
    std::vector<std::pair<QString, QString>> byPath;
    for (auto it = documents_.cbegin(); it != documents_.cend(); ++it)
        byPath.emplace_back(it->filePath, it.key());
    std::sort(byPath.begin(), byPath.end());
    nlohmann::json documents = nlohmann::json::array();
    for (const auto& [path, hash] : byPath) {
        nlohmann::json chunks = nlohmann::json::array();
        for (const Chunk& chunk : documents_.constFind(hash)->chunks)
            chunks.push_back(chunk.index.toStdString());
        documents.push_back({{"filePath", path.toStdString()}, {"fileHash", hash.toStdString()}, {"chunks", chunks}});
    }
    return documents;
}

std::vector<float> DocumentEmbeddings::queryVector(const QString& userText) const
{
    const QString text = queryText(userText);
    size_t dimensions = 0;
    for (const auto& document : documents_) {
        for (const auto& chunk : document.chunks)
            dimensions = std::max(dimensions, chunk.embedding.size());
    }
    // The model's vector, when the uploads are as wide as it (embedded with it).
    if (embedder_) {
        std::vector<float> embedded = embedder_(text);
        if (!embedded.empty() && (dimensions == 0 || embedded.size() == dimensions))
            return embedded;
    }
    std::vector<float> vector;
    QByteArray seed = text.simplified().toLower().toUtf8();
    while (vector.size() < dimensions) {
        seed = QCryptographicHash::hash(seed, QCryptographicHash::Sha256);
        for (int i = 0; i + 1 < seed.size() && vector.size() < dimensions; i += 2) {
            const int value = (quint8(seed[i]) << 8) | quint8(seed[i + 1]);
            vector.push_back(float(value) / 32767.5f - 1.0f);
        }
    }
    return vector;
}

nlohmann::json DocumentEmbeddings::search(const std::vector<float>& query, int limit) const
{
    struct Scored {
        double score;
        QString hash;
        const Document* document;
        const Chunk* chunk;
    };
    std::vector<Scored> scored;
    double queryNorm = 0;
    for (float value : query)
        queryNorm += double(value) * value;
    for (auto it = documents_.cbegin(); it != documents_.cend(); ++it) {
        for (const auto& chunk : it->chunks) {
            const size_t n = std::min(query.size(), chunk.embedding.size());
            double dot = 0, norm = 0;
            for (size_t i = 0; i < n; ++i)
                dot += double(query[i]) * chunk.embedding[i];
            for (float value : chunk.embedding)
                norm += double(value) * value;
            const double score = (norm > 0 && queryNorm > 0) ? dot / std::sqrt(norm * queryNorm) : 0;
            scored.push_back({score, it.key(), &*it, &chunk});
        }
    }
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
        if (a.score != b.score)
            return a.score > b.score;
        return std::tie(a.hash, a.chunk->index) < std::tie(b.hash, b.chunk->index);
    });
    nlohmann::json results = nlohmann::json::array();
    for (size_t i = 0; i < scored.size() && int(i) < limit; ++i)
        results.push_back({{"documentId", scored[i].hash.toStdString()},
                           {"filePath", scored[i].document->filePath.toStdString()},
                           {"chunkId", scored[i].chunk->index.toStdString()},
                           {"score", scored[i].score}});
    return results;
}

} // namespace vx::devserver

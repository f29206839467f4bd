#pragma once

#include <nlohmann/json.hpp>

#include <QHash>
#include <QString>

#include <functional>
#include <vector>

namespace vx::devserver {

// The embeddings uploaded so far, kept in memory per document (by file hash), and the
// server's own document search over them.
class DocumentEmbeddings {
public:
    struct Chunk {
        QString index;
        std::vector<float> embedding;
    };
    struct Document {
        QString filePath;
        std::vector<Chunk> chunks;
    };

    // Takes one uploaded document; false (and nothing kept) when it is malformed.
    bool add(const nlohmann::json& document);
    // Every document as it was uploaded, for the state folder (add() takes each back).
    nlohmann::json toJson() const;
    qsizetype documentCount() const { return documents_.size(); }
    // Chunks kept for the document with this hash; -1 when there is none.
    qsizetype chunkCount(const QString& fileHash) const;

    // The `limit` chunks closest to `query` by cosine similarity, best first:
    // [{"documentId": file hash, "filePath", "chunkId": the chunk's index, "score"}].
    nlohmann::json search(const std::vector<float>& query, int limit = 3) const;
    // The vector of a search: the first text in double quotes of the user's text (else all of
    // it), embedded by the query embedder when there is one and the uploads are as wide as its
    // vectors (the document model the server hands out, which the application embedded the
    // documents with), else made from the text alone (the same text always gives the same
    // vector) as long as the uploaded embeddings; empty when nothing was uploaded.
    std::vector<float> queryVector(const QString& text) const;
    static QString queryText(const QString& text);

    using QueryEmbedder = std::function<std::vector<float>(const QString& text)>;
    void setQueryEmbedder(QueryEmbedder embedder) { embedder_ = std::move(embedder); }

    // Every document kept: [{"filePath", "fileHash", "chunks": [chunk indexes]}], by path.
    nlohmann::json listing() const;

private:
    QHash<QString, Document> documents_;
    QueryEmbedder embedder_;
};

} // namespace vx::devserver

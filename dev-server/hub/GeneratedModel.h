#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace vx::embeddings {
class EmbeddingModel;
}
namespace vx {
class Tokenizer;
}

namespace vx::devserver {

// The document model the development server hands out as the model hub would: the files of
// "mlx-community/Qwen3-Embedding-0.6B-4bit-DWQ" laid out as that repository is (file names,
// config.json with its quantisation block, weights under the checkpoint's names, packed in
// 4 bits by groups of 64 with ".scales" and ".biases", the real Qwen3 tokenizer), only narrow
// and two layers deep. Generated at first use from a fixed seed, so every start hands out the
// same bytes.
//
// Its weights are chosen rather than random where that matters: the first layer's attention
// attends evenly to every token (zero queries) and adds the mean of the normalised token
// embeddings to the last one, scaled far above it, and nothing else changes the residual
// stream. A text's vector is thus close to the mean of its tokens' random vectors, and a
// phrase's vector lies near that of a text that holds it: the server's document search finds
// phrases in what the application embedded with it.
class GeneratedModel {
public:
    struct File {
        QString name;
        QByteArray bytes;
        bool largeFile = false; // stored in large-file storage on the hub (a digest, a redirect)
    };

    static constexpr char repository[] = "mlx-community/Qwen3-Embedding-0.6B-4bit-DWQ";

    // Made on first use, kept for the process.
    static const GeneratedModel& shared();

    const std::vector<File>& files() const { return files_; }
    const File* file(const QString& name) const;
    // The commit the repository's "main" stands for (a digest of the files).
    const QString& commit() const { return commit_; }

    // The model and tokenizer loaded from these very files through the application's loader,
    // for the server's own embeddings of search queries; null when they cannot be loaded.
    std::shared_ptr<embeddings::EmbeddingModel> model() const { return model_; }
    std::shared_ptr<Tokenizer> tokenizer() const { return tokenizer_; }

private:
    GeneratedModel();

    std::vector<File> files_;
    QString commit_;
    std::shared_ptr<embeddings::EmbeddingModel> model_;
    std::shared_ptr<Tokenizer> tokenizer_;
};

} // namespace vx::devserver

#pragma once

#include "embeddings/EmbedderError.h"

// Where an embedding model's tokenizer documents come from: its folder, the model hub, or the
// hub's local copy when the machine is offline.

#include "core/json/Json.h"
#include "core/runtime/Error.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace vx {

using embeddings::EmbedderError;


// The two documents a tokenizer is built from (Tokenizer's constructor takes them as they are).
struct TokenizerDocuments {
    Json configuration; // tokenizer_config.json
    Json data;          // tokenizer.json
};

// Reads a model's tokenizer documents from one place: a repository of the model hub at a
// revision (the model-hub client's loader) or a model folder (FolderConfigurationLoader).
class LanguageModelConfigurationLoader {
public:
    virtual ~LanguageModelConfigurationLoader() = default;
    // The tokenizer configuration, or nothing when the model has none.
    virtual QCoro::Task<std::optional<Json>> tokenizerConfiguration() = 0;
    virtual QCoro::Task<Json> tokenizerData() = 0;
};

// Reads "tokenizer_config.json" and "tokenizer.json" of a model folder. A missing folder is an
// error; a folder without the configuration has none. The reads are synchronous inside the
// task: callers load models off the GUI thread.
class FolderConfigurationLoader final : public LanguageModelConfigurationLoader {
public:
    explicit FolderConfigurationLoader(QString folder);

    QCoro::Task<std::optional<Json>> tokenizerConfiguration() override;
    QCoro::Task<Json> tokenizerData() override;

    // Tokenizer files are a few megabytes; anything past this is refused unread.
    static constexpr qint64 maxFileSize = 256ll * 1024 * 1024;

private:
    QString folder_;
};

// What reading tokenizer documents needs of the model-hub client.
class ModelHubConfigurationSource {
public:
    virtual ~ModelHubConfigurationSource() = default;
    // A loader of the repository `repository` ("owner/name") at `revision`, on the hub.
    virtual std::unique_ptr<LanguageModelConfigurationLoader> repositoryLoader(const QString& repository,
                                                                               const QString& revision) = 0;
    // A loader of a model folder on disk.
    virtual std::unique_ptr<LanguageModelConfigurationLoader> folderLoader(const QString& folder)
    {
        return std::make_unique<FolderConfigurationLoader>(folder);
    }
    // The folder where the client keeps its copy of `repository`, whether or not it exists.
    virtual QString localRepositoryFolder(const QString& repository) const = 0;
    // Whether `error` is the client's failure for a machine that is not connected to the
    // Internet (the only failure that falls back to the local copy).
    virtual bool isNotConnectedToInternet(const std::exception_ptr& error) const = 0;
};

// Where a model's tokenizer is read from: the model's identifier (a hub repository id or a
// model folder) and, for a hub id, the repository whose tokenizer replaces the model's own.
struct TokenizerSource {
    enum class Kind { hubRepository, directory };

    Kind kind = Kind::hubRepository;
    QString location; // "owner/name", or the folder's path
    std::optional<QString> tokenizerId;

    static TokenizerSource hubRepository(QString id, std::optional<QString> tokenizerId = std::nullopt)
    {
        return {Kind::hubRepository, std::move(id), std::move(tokenizerId)};
    }
    static TokenizerSource directory(QString path) { return {Kind::directory, std::move(path), std::nullopt}; }
};

// The tokenizer configuration and data of a model. A folder is read directly. A hub id is
// probed online (the tokenizer repository when one is set, at revision "main"); when the
// probe fails because the machine is offline, the client's local copy of the model's own
// repository is read instead. No tokenizer configuration: EmbedderError "missing config".
// Any other failure propagates unchanged.
QCoro::Task<TokenizerDocuments> fetchTokenizerConfiguration(TokenizerSource source, ModelHubConfigurationSource& hub);

} // namespace vx

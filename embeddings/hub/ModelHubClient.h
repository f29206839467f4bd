#pragma once

// The client of the public model hub: it lists a model repository at a revision and downloads
// the files that match a model's patterns into a local folder (the repository's snapshot
// folder), from which the models and tokenizers are read. Only files are written; nothing
// downloaded is ever run, and the loaders read nothing but safetensors and JSON from there.
//
// Every listed name is checked before anything is written: relative, without "..", backslash
// or NUL, and inside the snapshot folder once resolved. Each file goes to a temporary file and
// is renamed into place when it is complete (and matches the size and digest the listing
// gives), so a file under its real name is never partial; an interrupted download is resumed
// at the next snapshot.

#include "embeddings/tokenizer/TokenizerConfiguration.h"

#include "core/runtime/Error.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>

namespace vx::http {
class ClientTransport;
}

namespace vx::embeddings {

class ModelHubError : public Error {
public:
    enum class Kind {
        // The repository id or revision is not of the accepted form.
        invalidRepository,
        // The hub refuses the repository: it is private, gated or does not exist.
        accessRefused,
        // A listed file is not there.
        fileNotFound,
        // Any other answer the client cannot use (a status, a listing, a redirect).
        badResponse,
        // A listed name that would leave the snapshot folder or is not a plain relative path.
        hostileFileName,
        // A downloaded file differs from the size or digest the listing gives.
        integrity,
        // The snapshot folder or a file in it cannot be written.
        fileSystem,
    };

    ModelHubError(Kind kind, QString description) : Error(std::move(description)), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

// Bytes of the snapshot's files already in place, of the total the listing announces (files
// without a listed size count once they are complete).
struct DownloadProgress {
    qint64 completedBytes = 0;
    qint64 totalBytes = 0;
};
using DownloadProgressHandler = std::function<void(const DownloadProgress&)>;

class ModelHubClient final : public ModelHubConfigurationSource {
public:
    struct Options {
        // Snapshots go to <downloadBase>/models/<owner>/<name>.
        QString downloadBase;
        // The hub; https, or http only on a loopback host (tests).
        QUrl endpoint = defaultEndpoint();
        // Where requests go; a network transport of the client's own (TLS verified, redirects
        // handed back so the client follows them itself) when null. Must outlive the client.
        http::ClientTransport* transport = nullptr;
    };

    explicit ModelHubClient(Options options);
    ~ModelHubClient() override;
    ModelHubClient(const ModelHubClient&) = delete;
    ModelHubClient& operator=(const ModelHubClient&) = delete;

    // "HF_ENDPOINT" when it is set to an address, else "https://huggingface.co".
    static QUrl defaultEndpoint();

    // "owner/name", each part of letters, digits, ".", "_" and "-", neither starting with "."
    // nor holding "..".
    static bool isValidRepositoryId(const QString& repository);

    // Downloads the files of `repository` at `revision` whose names match one of `patterns`
    // (shell patterns: "*" matches any text, "/" included) into the repository's snapshot
    // folder, leaving files that are already up to date, and returns that folder. Call from the
    // GUI thread or an actor; progress is reported there.
    QCoro::Task<QString> snapshot(QString repository, QString revision, QStringList patterns,
                                  DownloadProgressHandler progress = {});

    // The snapshot folder of `repository`, whether or not it exists. An invalid id fails with
    // ModelHubError.
    QString localRepositoryFolder(const QString& repository) const override;

    // Reads the tokenizer files ("tokenizer.json", "tokenizer_config.json") of a repository
    // after a snapshot of them; the first read downloads, later reads use the folder.
    std::unique_ptr<LanguageModelConfigurationLoader> repositoryLoader(const QString& repository,
                                                                       const QString& revision) override;

    // No connection at all: the hub's host cannot be resolved or reached, or the machine has no
    // network. A time-out or a connection lost midway is not.
    bool isNotConnectedToInternet(const std::exception_ptr& error) const override;
    // The hub refused the repository (private, gated or missing).
    static bool isAccessRefused(const std::exception_ptr& error);

    // The tokenizer files a repository loader downloads.
    static QStringList tokenizerFilePatterns();

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace vx::embeddings

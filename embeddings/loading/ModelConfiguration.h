#pragma once

// Where a model comes from (a model-hub repository id or a folder on disk), and the process's
// table of known model configurations.

#include <QString>

#include <optional>
#include <vector>

namespace vx {
struct TokenizerSource;
}

namespace vx::embeddings {

class ModelHubClient;

struct ModelConfiguration {
    struct Identifier {
        enum class Kind { id, directory };

        Kind kind = Kind::id;
        // The hub id ("owner/name") or the folder's path.
        QString value;

        static Identifier hubId(QString id) { return {Kind::id, std::move(id)}; }
        static Identifier directory(QString folder) { return {Kind::directory, std::move(folder)}; }

        friend bool operator==(const Identifier&, const Identifier&) = default;
    };

    Identifier id;
    // A hub id whose tokenizer files replace the model's own (read only for a hub id).
    std::optional<QString> tokenizerId;
    // Kept with the configuration; nothing reads it.
    std::optional<QString> overrideTokenizer;

    static ModelConfiguration fromHubId(QString id, std::optional<QString> tokenizerId = std::nullopt,
                                        std::optional<QString> overrideTokenizer = std::nullopt);
    static ModelConfiguration fromDirectory(QString folder);

    // The hub id, or for a folder its parent's name, "/" and its own name (/data/acme/tiny gives
    // "acme/tiny").
    QString displayName() const;
    // The folder itself, or the hub client's snapshot folder of the id (existing or not).
    QString localDirectory(const ModelHubClient& hub) const;
    // Where the tokenizer files are read from.
    TokenizerSource tokenizerSource() const;

    friend bool operator==(const ModelConfiguration&, const ModelConfiguration&) = default;
};

// The known configurations by display name. The twelve built-in ones (hub ids of small
// sentence-embedding models) are added on first use. Safe to call from any thread.
void registerBuiltInConfigurations();
// Stores each configuration under its display name, replacing an entry of the same name.
void addConfigurations(const std::vector<ModelConfiguration>& configurations);
// The stored configuration of that name, or a new (unstored) one for the hub id.
ModelConfiguration configurationForId(const QString& id);
// Every stored configuration, in the order their names were first stored.
std::vector<ModelConfiguration> allKnownConfigurations();

} // namespace vx::embeddings

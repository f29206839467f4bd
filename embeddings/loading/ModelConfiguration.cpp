#include "embeddings/loading/ModelConfiguration.h"

#include "embeddings/hub/ModelHubClient.h"
#include "embeddings/tokenizer/TokenizerConfiguration.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace vx::embeddings {

ModelConfiguration ModelConfiguration::fromHubId(QString id, std::optional<QString> tokenizerId,
                                                 std::optional<QString> overrideTokenizer)
{
    return {Identifier::hubId(std::move(id)), std::move(tokenizerId), std::move(overrideTokenizer)};
}

ModelConfiguration ModelConfiguration::fromDirectory(QString folder)
{
    return {Identifier::directory(std::move(folder)), std::nullopt, std::nullopt};
}

QString ModelConfiguration::displayName() const
{
    if (id.kind == Identifier::Kind::id)
        return id.value;
    const QFileInfo folder(QDir::cleanPath(id.value));
    return QFileInfo(folder.path()).fileName() + QLatin1Char('/') + folder.fileName();
}

QString ModelConfiguration::localDirectory(const ModelHubClient& hub) const
{
    return id.kind == Identifier::Kind::directory ? id.value : hub.localRepositoryFolder(id.value);
}

TokenizerSource ModelConfiguration::tokenizerSource() const
{
    return id.kind == Identifier::Kind::directory ? TokenizerSource::directory(id.value)
                                                  : TokenizerSource::hubRepository(id.value, tokenizerId);
}

namespace {

struct KnownConfigurations {
    std::recursive_mutex lock;
    // 0 not yet registered, 1 registering, 2 done.
    int builtInState = 0;
    std::vector<ModelConfiguration> entries;
};

KnownConfigurations& known()
{
    static KnownConfigurations table;
    return table;
}

} // namespace

void registerBuiltInConfigurations()
{
    KnownConfigurations& table = known();
    std::lock_guard guard(table.lock);
    if (table.builtInState != 0)
        return;
    table.builtInState = 1;
    std::vector<ModelConfiguration> builtIn;
    for (const char* id :
         {"TaylorAI/bge-micro-v2", "TaylorAI/gte-tiny", "sentence-transformers/all-MiniLM-L6-v2",
          "Snowflake/snowflake-arctic-embed-xs", "sentence-transformers/all-MiniLM-L12-v2", "BAAI/bge-small-en-v1.5",
          "intfloat/multilingual-e5-small", "BAAI/bge-base-en-v1.5", "BAAI/bge-large-en-v1.5",
          "Snowflake/snowflake-arctic-embed-l", "BAAI/bge-m3", "mixedbread-ai/mxbai-embed-large-v1"})
        builtIn.push_back(ModelConfiguration::fromHubId(QString::fromLatin1(id)));
    addConfigurations(builtIn);
    table.builtInState = 2;
}

void addConfigurations(const std::vector<ModelConfiguration>& configurations)
{
    KnownConfigurations& table = known();
    std::lock_guard guard(table.lock);
    registerBuiltInConfigurations();
    for (const ModelConfiguration& configuration : configurations) {
        const QString name = configuration.displayName();
        auto existing = std::find_if(table.entries.begin(), table.entries.end(),
                                     [&](const ModelConfiguration& entry) { return entry.displayName() == name; });
        if (existing != table.entries.end())
            *existing = configuration;
        else
            table.entries.push_back(configuration);
    }
}

ModelConfiguration configurationForId(const QString& id)
{
    KnownConfigurations& table = known();
    std::lock_guard guard(table.lock);
    registerBuiltInConfigurations();
    for (const ModelConfiguration& entry : table.entries)
        if (entry.displayName() == id)
            return entry;
    return ModelConfiguration::fromHubId(id);
}

std::vector<ModelConfiguration> allKnownConfigurations()
{
    KnownConfigurations& table = known();
    std::lock_guard guard(table.lock);
    registerBuiltInConfigurations();
    return table.entries;
}

} // namespace vx::embeddings

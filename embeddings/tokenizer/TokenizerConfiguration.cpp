#include "embeddings/tokenizer/TokenizerConfiguration.h"

#include "core/json/CodingErrors.h"
#include "embeddings/tokenizer/Tokenizer.h"
#include "core/json/JsonCoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vx {
namespace {

// The file's JSON, or nothing when the file does not exist.
std::optional<Json> readJSONFile(const QString& folder, const QString& name)
{
    if (!QFileInfo(folder).isDir())
        throw TokenizerError(QStringLiteral("The model folder \"%1\" does not exist.").arg(folder));
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw TokenizerError(QStringLiteral("The tokenizer file \"%1\" cannot be read: %2.").arg(path, file.errorString()));
    if (file.size() > FolderConfigurationLoader::maxFileSize)
        throw TokenizerError(
            QStringLiteral("The tokenizer file \"%1\" is too large (%2 bytes).").arg(path).arg(file.size()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw TokenizerError(QStringLiteral("The tokenizer file \"%1\" cannot be read: %2.").arg(path, file.errorString()));
    try {
        return json::parse(bytes);
    } catch (const json::DecodingError& error) {
        const QString detail =
            error.underlyingErrors().empty() ? error.localizedDescription() : describe(error.underlyingErrors().front());
        throw TokenizerError(QStringLiteral("The tokenizer file \"%1\" is not valid JSON: %2").arg(path, detail));
    }
}

} // namespace

FolderConfigurationLoader::FolderConfigurationLoader(QString folder) : folder_(std::move(folder)) {}

QCoro::Task<std::optional<Json>> FolderConfigurationLoader::tokenizerConfiguration()
{
    std::optional<Json> configuration = readJSONFile(folder_, QStringLiteral("tokenizer_config.json"));
    co_return configuration;
}

QCoro::Task<Json> FolderConfigurationLoader::tokenizerData()
{
    const QString name = QStringLiteral("tokenizer.json");
    std::optional<Json> data = readJSONFile(folder_, name);
    if (!data)
        throw TokenizerError(QStringLiteral("The model folder \"%1\" has no \"%2\".").arg(folder_, name));
    co_return std::move(*data);
}

QCoro::Task<TokenizerDocuments> fetchTokenizerConfiguration(TokenizerSource source, ModelHubConfigurationSource& hub)
{
    std::unique_ptr<LanguageModelConfigurationLoader> loader;
    if (source.kind == TokenizerSource::Kind::directory) {
        loader = hub.folderLoader(source.location);
    } else {
        const QString repository = source.tokenizerId.value_or(source.location);
        loader = hub.repositoryLoader(repository, QStringLiteral("main"));
        // A first read tells whether the hub can be reached; its value is read again below.
        std::exception_ptr probeFailure;
        try {
            auto probe = loader->tokenizerConfiguration();
            co_await std::move(probe);
        } catch (...) {
            probeFailure = std::current_exception();
        }
        if (probeFailure) {
            if (!hub.isNotConnectedToInternet(probeFailure))
                std::rethrow_exception(probeFailure);
            // Offline: the copy of the model's own repository, even when the tokenizer was
            // to come from another one.
            loader = hub.folderLoader(hub.localRepositoryFolder(source.location));
        }
    }

    auto readConfiguration = loader->tokenizerConfiguration();
    std::optional<Json> configuration = co_await std::move(readConfiguration);
    if (!configuration)
        throw EmbedderError(QStringLiteral("missing config"));
    auto readData = loader->tokenizerData();
    Json data = co_await std::move(readData);
    TokenizerDocuments documents{std::move(*configuration), std::move(data)};
    co_return documents;
}

} // namespace vx

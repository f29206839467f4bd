// Where the tokenizer documents of a model are read from: its folder, the hub, or the hub
// client's local copy when offline. The hub is a fake; folders are real.
#include "embeddings/tokenizer/TokenizerConfiguration.h"

#include "TokenizerFixtures.h"
#include "embeddings/tokenizer/Tokenizer.h"
#include "platform/http/TransportError.h"
#include "tests/support/TaskResults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>

namespace vx {
namespace {

using test::errorAs;
using test::failureOf;
using test::resultOf;

// What the fake hub's client reports for a machine without a connection.
class OfflineError : public Error {
public:
    OfflineError() : Error(QStringLiteral("The Internet connection appears to be offline.")) {}
};

// One repository as the fake hub serves it: its documents, or the error every read throws.
struct FakeRepository {
    std::optional<Json> configuration;
    Json data;
    std::exception_ptr failure;
};

class FakeLoader final : public LanguageModelConfigurationLoader {
public:
    FakeLoader(const FakeRepository& repository, QStringList& log, QString name)
        : repository_(repository)
        , log_(log)
        , name_(std::move(name))
    {
    }

    QCoro::Task<std::optional<Json>> tokenizerConfiguration() override
    {
        log_ << QStringLiteral("read configuration of ") + name_;
        if (repository_.failure)
            std::rethrow_exception(repository_.failure);
        std::optional<Json> configuration = repository_.configuration;
        co_return configuration;
    }

    QCoro::Task<Json> tokenizerData() override
    {
        log_ << QStringLiteral("read data of ") + name_;
        if (repository_.failure)
            std::rethrow_exception(repository_.failure);
        Json data = repository_.data;
        co_return data;
    }

private:
    const FakeRepository& repository_;
    QStringList& log_;
    QString name_;
};

class FakeHub final : public ModelHubConfigurationSource {
public:
    explicit FakeHub(QString cacheFolder) : cacheFolder_(std::move(cacheFolder)) {}

    std::map<QString, FakeRepository> repositories;
    QStringList log;

    std::unique_ptr<LanguageModelConfigurationLoader> repositoryLoader(const QString& repository,
                                                                       const QString& revision) override
    {
        log << QStringLiteral("hub loader for %1 at %2").arg(repository, revision);
        return std::make_unique<FakeLoader>(repositories[repository], log, repository);
    }

    std::unique_ptr<LanguageModelConfigurationLoader> folderLoader(const QString& folder) override
    {
        log << QStringLiteral("folder loader for ") + QDir(cacheFolder_).relativeFilePath(folder);
        return ModelHubConfigurationSource::folderLoader(folder);
    }

    QString localRepositoryFolder(const QString& repository) const override
    {
        return cacheFolder_ + QStringLiteral("/models/") + repository;
    }

    bool isNotConnectedToInternet(const std::exception_ptr& error) const override
    {
        return errorAs<OfflineError>(error).has_value();
    }

private:
    QString cacheFolder_;
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A model folder with the two tokenizer files (the configuration only when given).
void writeTokenizerFolder(const QString& folder, const std::optional<Json>& configuration, const Json& data)
{
    QDir().mkpath(folder);
    if (configuration)
        writeFile(folder + QStringLiteral("/tokenizer_config.json"), QByteArray::fromStdString(configuration->dump()));
    writeFile(folder + QStringLiteral("/tokenizer.json"), QByteArray::fromStdString(data.dump()));
}

QString failureText(const std::exception_ptr& failure)
{
    return failure ? describe(failure) : QStringLiteral("none");
}

class TokenizerConfigurationTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    FakeHub hub{root.path()};
    const Json localConfiguration = Json{{"eos_token", "local"}};
    const Json localData = Json{{"from", "local copy"}};
    const Json hubConfiguration = Json{{"eos_token", "hub"}};
    const Json hubData = Json{{"from", "hub"}};

    QString localCopy(const QString& repository) const { return hub.localRepositoryFolder(repository); }
};

TEST_F(TokenizerConfigurationTest, AFolderIsReadDirectlyWithoutTheHub)
{
    const QString folder = root.filePath(QStringLiteral("models/acme/tiny"));
    writeTokenizerFolder(folder, localConfiguration, localData);
    const TokenizerDocuments documents = resultOf(fetchTokenizerConfiguration(TokenizerSource::directory(folder), hub));
    EXPECT_EQ(documents.configuration, localConfiguration);
    EXPECT_EQ(documents.data, localData);
    EXPECT_EQ(hub.log, QStringList{QStringLiteral("folder loader for models/acme/tiny")});
}

TEST_F(TokenizerConfigurationTest, AFolderWithoutTokenizerConfigurationIsMissingConfig)
{
    const QString folder = root.filePath(QStringLiteral("models/acme/tiny"));
    writeTokenizerFolder(folder, std::nullopt, localData);
    const auto failure = failureOf(fetchTokenizerConfiguration(TokenizerSource::directory(folder), hub));
    const auto error = errorAs<EmbedderError>(failure);
    ASSERT_TRUE(error) << failureText(failure).toStdString();
    EXPECT_EQ(error->message(), QStringLiteral("missing config"));
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("missing config"));
}

TEST_F(TokenizerConfigurationTest, AFolderWithBrokenFilesFailsWithTheFileNamed)
{
    const QString folder = root.filePath(QStringLiteral("broken"));
    struct Case {
        const char* name;
        QByteArray configuration;
        std::optional<QByteArray> data;
        QString message;
    };
    const Case cases[] = {
        {"configuration not JSON", "{\"eos_token\": ", QByteArray("{}"),
         QStringLiteral("The tokenizer file \"%1/tokenizer_config.json\" is not valid JSON: Syntax error at byte 14: "
                        "unexpected end of input.")
             .arg(folder)},
        {"no tokenizer.json", "{}", std::nullopt,
         QStringLiteral("The model folder \"%1\" has no \"tokenizer.json\".").arg(folder)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        writeFile(folder + QStringLiteral("/tokenizer_config.json"), c.configuration);
        if (c.data)
            writeFile(folder + QStringLiteral("/tokenizer.json"), *c.data);
        const auto failure = failureOf(fetchTokenizerConfiguration(TokenizerSource::directory(folder), hub));
        EXPECT_EQ(failureText(failure), c.message);
    }
}

TEST_F(TokenizerConfigurationTest, AHubIdIsProbedThenReadOnline)
{
    hub.repositories[QStringLiteral("acme/model")] = {hubConfiguration, hubData, nullptr};
    const TokenizerDocuments documents =
        resultOf(fetchTokenizerConfiguration(TokenizerSource::hubRepository(QStringLiteral("acme/model")), hub));
    EXPECT_EQ(documents.configuration, hubConfiguration);
    EXPECT_EQ(documents.data, hubData);
    EXPECT_EQ(
        hub.log,
        (QStringList{QStringLiteral("hub loader for acme/model at main"), QStringLiteral("read configuration of acme/model"),
                     QStringLiteral("read configuration of acme/model"), QStringLiteral("read data of acme/model")}));
}

TEST_F(TokenizerConfigurationTest, ATokenizerIdReplacesTheModelOnlineButNotInTheOfflineFallback)
{
    hub.repositories[QStringLiteral("acme/tokenizer")] = {hubConfiguration, hubData, nullptr};
    const auto source = TokenizerSource::hubRepository(QStringLiteral("acme/model"), QStringLiteral("acme/tokenizer"));
    const TokenizerDocuments online = resultOf(fetchTokenizerConfiguration(source, hub));
    EXPECT_EQ(online.data, hubData);
    EXPECT_EQ(hub.log.first(), QStringLiteral("hub loader for acme/tokenizer at main"));

    hub.log.clear();
    hub.repositories[QStringLiteral("acme/tokenizer")].failure = std::make_exception_ptr(OfflineError());
    writeTokenizerFolder(localCopy(QStringLiteral("acme/model")), localConfiguration, localData);
    writeTokenizerFolder(localCopy(QStringLiteral("acme/tokenizer")), hubConfiguration, hubData);
    const TokenizerDocuments offline = resultOf(fetchTokenizerConfiguration(source, hub));
    EXPECT_EQ(offline.configuration, localConfiguration);
    EXPECT_EQ(offline.data, localData);
    EXPECT_EQ(hub.log, (QStringList{QStringLiteral("hub loader for acme/tokenizer at main"),
                                    QStringLiteral("read configuration of acme/tokenizer"),
                                    QStringLiteral("folder loader for models/acme/model")}));
}

TEST_F(TokenizerConfigurationTest, OfflineWithoutALocalCopyFailsWithTheLocalReadsError)
{
    hub.repositories[QStringLiteral("acme/model")].failure = std::make_exception_ptr(OfflineError());
    const auto failure =
        failureOf(fetchTokenizerConfiguration(TokenizerSource::hubRepository(QStringLiteral("acme/model")), hub));
    ASSERT_TRUE(errorAs<TokenizerError>(failure)) << failureText(failure).toStdString();
    EXPECT_EQ(failureText(failure),
              QStringLiteral("The model folder \"%1\" does not exist.").arg(localCopy(QStringLiteral("acme/model"))));
}

TEST_F(TokenizerConfigurationTest, OtherHubFailuresAreThrownUnchangedWithoutFallback)
{
    writeTokenizerFolder(localCopy(QStringLiteral("acme/model")), localConfiguration, localData);
    const std::exception_ptr failures[] = {
        std::make_exception_ptr(http::TransportError(http::TransportError::Code::timedOut, QStringLiteral("timed out"))),
        std::make_exception_ptr(
            http::TransportError(http::TransportError::Code::cannotConnect, QStringLiteral("could not connect"))),
        std::make_exception_ptr(Error(QStringLiteral("The repository is private or does not exist."))),
    };
    for (const std::exception_ptr& thrown : failures) {
        SCOPED_TRACE(failureText(thrown).toStdString());
        hub.log.clear();
        hub.repositories[QStringLiteral("acme/model")].failure = thrown;
        const auto failure =
            failureOf(fetchTokenizerConfiguration(TokenizerSource::hubRepository(QStringLiteral("acme/model")), hub));
        EXPECT_EQ(failureText(failure), failureText(thrown));
        EXPECT_FALSE(hub.log.join(u'\n').contains(QStringLiteral("folder loader")));
    }
}

TEST_F(TokenizerConfigurationTest, AHubRepositoryWithoutConfigurationIsMissingConfigAndDataFailuresPropagate)
{
    hub.repositories[QStringLiteral("acme/model")] = {std::nullopt, hubData, nullptr};
    auto failure = failureOf(fetchTokenizerConfiguration(TokenizerSource::hubRepository(QStringLiteral("acme/model")), hub));
    ASSERT_TRUE(errorAs<EmbedderError>(failure)) << failureText(failure).toStdString();
    EXPECT_EQ(errorAs<EmbedderError>(failure)->message(), QStringLiteral("missing config"));
    EXPECT_FALSE(hub.log.contains(QStringLiteral("read data of acme/model")));

    // A hub whose data read fails after the configuration was read.
    class DataFailingLoader final : public LanguageModelConfigurationLoader {
    public:
        QCoro::Task<std::optional<Json>> tokenizerConfiguration() override
        {
            std::optional<Json> configuration = Json::object();
            co_return configuration;
        }
        QCoro::Task<Json> tokenizerData() override
        {
            throw http::TransportError(http::TransportError::Code::connectionLost, QStringLiteral("connection lost"));
            co_return Json();
        }
    };
    class DataFailingHub final : public ModelHubConfigurationSource {
    public:
        std::unique_ptr<LanguageModelConfigurationLoader> repositoryLoader(const QString&, const QString&) override
        {
            return std::make_unique<DataFailingLoader>();
        }
        QString localRepositoryFolder(const QString& repository) const override { return repository; }
        bool isNotConnectedToInternet(const std::exception_ptr&) const override { return false; }
    } failingHub;
    failure =
        failureOf(fetchTokenizerConfiguration(TokenizerSource::hubRepository(QStringLiteral("acme/model")), failingHub));
    const auto transport = errorAs<http::TransportError>(failure);
    ASSERT_TRUE(transport);
    EXPECT_EQ(transport->code(), http::TransportError::Code::connectionLost);
}

// The real Qwen3 files through the folder loader into a tokenizer.
TEST_F(TokenizerConfigurationTest, AModelFolderWithRealTokenizerFilesBuildsTheTokenizer)
{
    const QString folder = root.filePath(QStringLiteral("qwen3"));
    writeFile(folder + QStringLiteral("/tokenizer.json"),
              test::readFixtureFile(test::tokenizerFixturePath(QStringLiteral("qwen3/tokenizer.json.gz"))));
    writeFile(folder + QStringLiteral("/tokenizer_config.json"),
              test::readFixtureFile(test::tokenizerFixturePath(QStringLiteral("qwen3/tokenizer_config.json"))));
    const TokenizerDocuments documents = resultOf(fetchTokenizerConfiguration(TokenizerSource::directory(folder), hub));
    const Tokenizer tokenizer(documents.configuration, documents.data);
    EXPECT_EQ(tokenizer.encode(QStringLiteral("Hello world")), (std::vector<Tokenizer::TokenId>{9707, 1879}));
    EXPECT_EQ(tokenizer.eosTokenId(), 151645);
}

} // namespace
} // namespace vx

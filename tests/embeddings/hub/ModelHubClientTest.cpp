// The model-hub client against the loopback server playing the hub.
#include "embeddings/hub/ModelHubClient.h"

#include "platform/http/TransportError.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/TaskResults.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>

#include <map>
#include <mutex>

namespace vx::embeddings {
namespace {

using test::errorAs;
using test::failureOf;
using test::resultOf;
using test::ScriptedResponse;

QByteArray sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The hub of one repository, "acme/tiny": its listing and its files, served by path. Files
// ending in ".safetensors" are large-file entries with a digest, as on the real hub.
class FakeHub {
public:
    FakeHub()
    {
        server.setHandler([this](const test::RecordedRequest& request) { return answer(request); });
    }

    void setFile(const QString& name, const QByteArray& bytes)
    {
        std::lock_guard guard(lock_);
        files_[name] = bytes;
    }
    // Extra names in the listing (without files behind them).
    void listAlso(const QString& name)
    {
        std::lock_guard guard(lock_);
        extraNames_.push_back(name);
    }
    void setListingStatus(int status)
    {
        std::lock_guard guard(lock_);
        listingStatus_ = status;
    }
    // The next download of `name` stops after `bytes` bytes.
    void cutNextDownload(const QString& name, int bytes)
    {
        std::lock_guard guard(lock_);
        cuts_[name] = bytes;
    }
    // Downloads of files are answered with a redirect to "/cdn/<name>?signature=x".
    void redirectDownloads(int status, QByteArray base = {})
    {
        std::lock_guard guard(lock_);
        redirectStatus_ = status;
        redirectBase_ = std::move(base);
    }

    QStringList downloadedNames() const
    {
        QStringList names;
        for (const auto& request : server.requests())
            if (request.path().startsWith("/acme/tiny/resolve/main/"))
                names << QString::fromUtf8(QByteArray::fromPercentEncoding(request.path().mid(24)));
        return names;
    }

    test::ScriptedHttpServer server;

private:
    ScriptedResponse answer(const test::RecordedRequest& request)
    {
        std::lock_guard guard(lock_);
        const QByteArray path = request.path();
        if (path == "/api/models/acme/tiny/revision/main") {
            if (listingStatus_ != 200)
                return ScriptedResponse::json(listingStatus_, R"({"error": "Repository not found"})");
            Json siblings = Json::array();
            for (const auto& [name, bytes] : files_) {
                Json entry = {{"rfilename", name.toStdString()},
                              {"size", bytes.size()},
                              {"blobId", QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().toStdString()}};
                if (name.endsWith(QStringLiteral(".safetensors")))
                    entry["lfs"] = {
                        {"sha256", sha256Hex(bytes).toStdString()}, {"size", bytes.size()}, {"pointerSize", 134}};
                siblings.push_back(entry);
            }
            for (const QString& name : extraNames_)
                siblings.push_back({{"rfilename", name.toStdString()}, {"size", 4}});
            return ScriptedResponse::json(
                200, QByteArray::fromStdString(Json{{"id", "acme/tiny"}, {"siblings", siblings}}.dump()));
        }
        QString name;
        const bool direct = path.startsWith("/acme/tiny/resolve/main/");
        if (direct)
            name = QString::fromUtf8(QByteArray::fromPercentEncoding(path.mid(24)));
        else if (path.startsWith("/cdn/"))
            name = QString::fromUtf8(QByteArray::fromPercentEncoding(path.mid(5)));
        const auto file = files_.find(name);
        if (name.isEmpty() || file == files_.end())
            return ScriptedResponse::json(404, R"({"error": "Entry not found"})");
        if (direct && redirectStatus_) {
            ScriptedResponse redirect;
            redirect.status = redirectStatus_;
            redirect.headers = {{"Location", redirectBase_ + "/cdn/" + QUrl::toPercentEncoding(name) + "?signature=x"}};
            return redirect;
        }
        const QByteArray& bytes = file->second;
        qint64 start = 0;
        const QByteArray range = request.header("Range");
        if (range.startsWith("bytes="))
            start = range.mid(6, range.indexOf('-') - 6).toLongLong();
        ScriptedResponse response;
        response.status = start > 0 ? 206 : 200;
        response.headers = {{"Content-Type", "application/octet-stream"}};
        if (start > 0)
            response.headers.append({"Content-Range", "bytes " + QByteArray::number(start) + "-"
                                                          + QByteArray::number(bytes.size() - 1) + "/"
                                                          + QByteArray::number(bytes.size())});
        const QByteArray body = bytes.mid(start);
        if (const auto cut = cuts_.find(name); cut != cuts_.end()) {
            response.pieces = {{0, body.left(cut->second)}};
            response.closeMidStream = true;
            cuts_.erase(cut);
        } else {
            response.body = body;
        }
        return response;
    }

    mutable std::mutex lock_;
    std::map<QString, QByteArray> files_;
    QStringList extraNames_;
    int listingStatus_ = 200;
    std::map<QString, int> cuts_;
    int redirectStatus_ = 0;
    QByteArray redirectBase_;
};

class ModelHubClientTest : public ::testing::Test {
protected:
    QTemporaryDir base;
    FakeHub hub;
    ModelHubClient client{{base.path(), hub.server.url(), nullptr}};
    const QStringList modelPatterns{QStringLiteral("*.safetensors"), QStringLiteral("config.json")};

    QString snapshotFolder() const { return base.path() + QStringLiteral("/models/acme/tiny"); }

    // Every file below the download base, relative to it, the client's own bookkeeping left out.
    QStringList filesOnDisk() const
    {
        QStringList files;
        QDirIterator entries(base.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString path = QDir(base.path()).relativeFilePath(entries.next());
            if (!path.contains(QStringLiteral("/.cache/")))
                files << path;
        }
        files.sort();
        return files;
    }
};

TEST_F(ModelHubClientTest, DownloadsTheMatchingFilesAndLeavesThoseUpToDate)
{
    const QByteArray weights(300'000, 'w');
    hub.setFile(QStringLiteral("config.json"), R"({"model_type": "bert"})");
    hub.setFile(QStringLiteral("model.safetensors"), weights);
    hub.setFile(QStringLiteral("onnx/model part.safetensors"), "onnx");
    hub.setFile(QStringLiteral("README.md"), "# tiny");
    hub.setFile(QStringLiteral("tokenizer.json"), "{}");
    hub.setFile(QStringLiteral("nested/config.json"), "{}");

    std::vector<DownloadProgress> reports;
    const QString folder = resultOf(client.snapshot(QStringLiteral("acme/tiny"), QStringLiteral("main"), modelPatterns,
                                                    [&](const DownloadProgress& progress) { reports.push_back(progress); }));
    EXPECT_EQ(folder, snapshotFolder());
    EXPECT_EQ(filesOnDisk(), (QStringList{QStringLiteral("models/acme/tiny/config.json"),
                                          QStringLiteral("models/acme/tiny/model.safetensors"),
                                          QStringLiteral("models/acme/tiny/onnx/model part.safetensors")}));
    EXPECT_EQ(readFile(folder + QStringLiteral("/model.safetensors")), weights);
    EXPECT_EQ(readFile(folder + QStringLiteral("/onnx/model part.safetensors")), QByteArray("onnx"));

    const auto requests = hub.server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().target, QByteArray("/api/models/acme/tiny/revision/main?blobs=true"));
    EXPECT_EQ(requests.front().header("Authorization"), QByteArray());
    EXPECT_TRUE(hub.downloadedNames().contains(QStringLiteral("onnx/model part.safetensors")));

    // Progress counts bytes up to the listed total, never backwards.
    ASSERT_FALSE(reports.empty());
    const qint64 total = weights.size() + 4 + 22;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].totalBytes, total);
        if (i > 0) {
            EXPECT_GE(reports[i].completedBytes, reports[i - 1].completedBytes);
        }
    }
    EXPECT_EQ(reports.back().completedBytes, total);

    // Again: nothing to download. Then one file changes on the hub: only it comes again.
    resultOf(client.snapshot(QStringLiteral("acme/tiny"), QStringLiteral("main"), modelPatterns));
    EXPECT_EQ(hub.downloadedNames().size(), 3);
    hub.setFile(QStringLiteral("config.json"), R"({"model_type": "qwen3"})");
    resultOf(client.snapshot(QStringLiteral("acme/tiny"), QStringLiteral("main"), modelPatterns));
    EXPECT_EQ(hub.downloadedNames().size(), 4);
    EXPECT_EQ(readFile(folder + QStringLiteral("/config.json")), QByteArray(R"({"model_type": "qwen3"})"));
}

TEST_F(ModelHubClientTest, FollowsRedirectsToWhereTheFilesAre)
{
    hub.setFile(QStringLiteral("model.safetensors"), "weights");
    for (int status : {302, 307}) {
        QTemporaryDir otherBase;
        ModelHubClient fresh({otherBase.path(), hub.server.url(), nullptr});
        QByteArray origin = hub.server.url().toEncoded();
        if (origin.endsWith('/'))
            origin.chop(1);
        hub.redirectDownloads(status, status == 302 ? origin : QByteArray());
        const QString folder = resultOf(fresh.snapshot(QStringLiteral("acme/tiny"), QStringLiteral("main"), modelPatterns));
        EXPECT_EQ(readFile(folder + QStringLiteral("/model.safetensors")), QByteArray("weights")) << status;
    }
    bool sawSignedTarget = false;
    for (const auto& request : hub.server.requests())
        sawSignedTarget = sawSignedTarget || request.target == "/cdn/model.safetensors?signature=x";
    EXPECT_TRUE(sawSignedTarget);

    // Never from https down to plain http on another host.
    hub.redirectDownloads(302, "http://example.com");
    QTemporaryDir otherBase;
    ModelHubClient fresh({otherBase.path(), hub.server.url(), nullptr});
    const auto error = errorAs<ModelHubError>(
        failureOf(fresh.snapshot(QStringLiteral("acme/tiny"), QStringLiteral("main"), modelPatterns)));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ModelHubError::Kind::badResponse);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("http://example.com/cdn/model.safetensors")));
}

TEST_F(ModelHubClientTest, RefusesHostileListingsBeforeWritingAnything)
{
    hub.setFile(QStringLiteral("config.json"), "{}");
    const char* hostile[] = {
        "../evil.safetensors",       "../../../../tmp/evil.safetensors",
        "/tmp/evil.safetensors",     "weights/../../evil.safetensors",
        "weights\\evil.safetensors", "weights//evil.safetensors",
        "./evil.safetensors",        ".cache/downloads/model.safetensors.incomplete.safetensors",
    };
    for (const char* name : hostile) {
        FakeHub evilHub;
        evilHub.setFile(QStringLiteral("config.json"), "{}");
        evilHub.listAlso(QString::fromUtf8(name));
        QTemporaryDir root;
        const QString downloadBase = root.filePath(QStringLiteral("data"));
        ModelHubClient victim({downloadBase, evilHub.server.url(), nullptr});
        const auto error = errorAs<ModelHubError>(
            failureOf(victim.snapshot(QStringLiteral("acme/tiny"), QStringLiteral("main"), modelPatterns)));
        ASSERT_TRUE(error) << name;
        EXPECT_EQ(error->kind(), ModelHubError::Kind::hostileFileName) << name;
        EXPECT_TRUE(evilHub.downloadedNames().isEmpty()) << name;
        QDirIterator written(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        EXPECT_FALSE(written.hasNext()) << name;
    }

    // A NUL inside a name arrives as JSON's \u0000.
    FakeHub nulHub;
    nulHub.listAlso(QStringLiteral("model") + QChar(0) + QStringLiteral(".safetensors"));
    ModelHubClient victim({base.path(), nulHub.server.url(), nullptr});
    const auto error = errorAs<ModelHubError>(
        failureOf(victim.snapshot(QStringLiteral("acme/tiny"), QStringLiteral("main"), modelPatterns)));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ModelHubError::Kind::hostileFileName);

    // Names the patterns leave out are never touched, whatever they are.
    FakeHub harmless;
    harmless.setFile(QStringLiteral("config.json"), "{}");
    harmless.listAlso(QStringLiteral("../../README.md"));
    ModelHubClient fine({base.path(), harmless.server.url(), nullptr});
    EXPECT_NO_THROW(resultOf(fine.snapshot(QStringLiteral("acme/tiny"), QStringLiteral("main"), modelPatterns)));
}

TEST_F(ModelHubClientTest, AFolderLinkedOutOfTheSnapshotIsNotFollowed)
{
    QTemporaryDir outside;
    QDir().mkpath(snapshotFolder());
    ASSERT_TRUE(QFile::link(outside.path(), snapshotFolder() + QStringLiteral("/weights")));
    hub.setFile(QStringLiteral("weights/model.safetensors"), "weights");
    const auto error = errorAs<ModelHubError>(
        failureOf(client.snapshot(QStringLiteral("acme/tiny"), QStringLiteral("main"), modelPatterns)));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ModelHubError::Kind::hostileFileName);
    EXPECT_TRUE(QDir(outside.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ModelHubClientTest, AnInterruptedDownloadLeavesNoFileAndResumesNextTime)
{
    QByteArray weights;
    for (int i = 0; i < 100'000; ++i)
        weights += char('a' + i % 26);
    hub.setFile(QStringLiteral("config.json"), "{}");
    hub.setFile(QStringLiteral("model.safetensors"), weights);
    hub.cutNextDownload(QStringLiteral("model.safetensors"), 40'000);

    const std::exception_ptr failure =
        failureOf(client.snapshot(QStringLiteral("acme/tiny"), QStringLiteral("main"), modelPatterns));
    ASSERT_TRUE(failure);
    EXPECT_FALSE(QFileInfo::exists(snapshotFolder() + QStringLiteral("/model.safetensors")));

    resultOf(client.snapshot(QStringLiteral("acme/tiny"), QStringLiteral("main"), modelPatterns));
    EXPECT_EQ(readFile(snapshotFolder() + QStringLiteral("/model.safetensors")), weights);
    QByteArray lastRange;
    for (const auto& request : hub.server.requests())
        if (request.path().endsWith("model.safetensors"))
            lastRange = request.header("Range");
    EXPECT_EQ(lastRange, QByteArray("bytes=40000-"));
}

TEST_F(ModelHubClientTest, RefusalsMissingFilesAndBadDownloadsAreTold)
{
    for (int status : {401, 403, 404}) {
        hub.setListingStatus(status);
        const auto failure = failureOf(client.snapshot(QStringLiteral("acme/tiny"), QStringLiteral("main"), modelPatterns));
        EXPECT_TRUE(ModelHubClient::isAccessRefused(failure)) << status;
        EXPECT_EQ(describe(failure),
                  QStringLiteral("The model repository \"acme/tiny\" is private or does not exist on the model hub."));
    }
    hub.setListingStatus(500);
    auto error = errorAs<ModelHubError>(
        failureOf(client.snapshot(QStringLiteral("acme/tiny"), QStringLiteral("main"), modelPatterns)));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ModelHubError::Kind::badResponse);
    EXPECT_FALSE(ModelHubClient::isAccessRefused(std::make_exception_ptr(*error)));

    // Listed but gone.
    hub.setListingStatus(200);
    hub.listAlso(QStringLiteral("gone.safetensors"));
    error = errorAs<ModelHubError>(
        failureOf(client.snapshot(QStringLiteral("acme/tiny"), QStringLiteral("main"), modelPatterns)));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ModelHubError::Kind::fileNotFound);
    EXPECT_EQ(
        error->localizedDescription(),
        QStringLiteral("The file \"gone.safetensors\" of the model repository \"acme/tiny\" is missing on the model hub."));
}

TEST_F(ModelHubClientTest, AFileThatDoesNotMatchItsDigestIsThrownAway)
{
    FakeHub liar;
    liar.setFile(QStringLiteral("model.safetensors"), "honest");
    // The listing is made from "honest"; the server then sends other bytes of the same size.
    liar.server.setHandler([&](const test::RecordedRequest& request) {
        if (request.path().startsWith("/api/"))
            return ScriptedResponse::json(
                200,
                QByteArray::fromStdString(Json{
                    {"siblings", Json::array({{{"rfilename", "model.safetensors"},
                                               {"size", 6},
                                               {"lfs", {{"sha256", sha256Hex("honest").toStdString()}, {"size", 6}}}}})}}
                                              .dump()));
        return ScriptedResponse::text(200, "forged", "application/octet-stream");
    });
    ModelHubClient victim({base.path(), liar.server.url(), nullptr});
    const auto error = errorAs<ModelHubError>(
        failureOf(victim.snapshot(QStringLiteral("acme/tiny"), QStringLiteral("main"), modelPatterns)));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ModelHubError::Kind::integrity);
    EXPECT_TRUE(filesOnDisk().isEmpty());
}

// The ecosystem's variable names the hub (a mirror, or the development server): a client made
// with the defaults goes there, within the same rules for addresses.
TEST_F(ModelHubClientTest, TheDefaultEndpointFollowsHfEndpoint)
{
    struct Restore {
        QByteArray saved = qgetenv("HF_ENDPOINT");
        bool wasSet = qEnvironmentVariableIsSet("HF_ENDPOINT");
        ~Restore() { wasSet ? qputenv("HF_ENDPOINT", saved) : qunsetenv("HF_ENDPOINT"); }
    } restore;
    const QString origin = hub.server.url().toString(QUrl::StripTrailingSlash);
    const std::pair<const char*, QString> rows[] = {
        {nullptr, QStringLiteral("https://huggingface.co")},
        {"", QStringLiteral("https://huggingface.co")},
        {"not an address", QStringLiteral("https://huggingface.co")},
        {"https://hf-mirror.example/", QStringLiteral("https://hf-mirror.example")},
        {"https://mirror.example/hub/", QStringLiteral("https://mirror.example/hub")},
    };
    for (const auto& [value, expected] : rows) {
        value ? qputenv("HF_ENDPOINT", value) : qunsetenv("HF_ENDPOINT");
        EXPECT_EQ(ModelHubClient::defaultEndpoint().toString(), expected) << (value ? value : "unset");
    }

    hub.setFile(QStringLiteral("config.json"), R"({"model_type": "bert"})");
    qputenv("HF_ENDPOINT", (origin + QLatin1Char('/')).toUtf8());
    QTemporaryDir elsewhere;
    ModelHubClient defaults({elsewhere.path()});
    const QString folder = resultOf(defaults.snapshot(QStringLiteral("acme/tiny"), QStringLiteral("main"), modelPatterns));
    EXPECT_EQ(readFile(folder + QStringLiteral("/config.json")), QByteArray(R"({"model_type": "bert"})"));

    // Plain http elsewhere than on this machine is refused before any request.
    const size_t before = hub.server.requests().size();
    qputenv("HF_ENDPOINT", "http://hub.example");
    ModelHubClient insecure({elsewhere.path()});
    const auto refused = errorAs<ModelHubError>(
        failureOf(insecure.snapshot(QStringLiteral("acme/tiny"), QStringLiteral("main"), modelPatterns)));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), ModelHubError::Kind::badResponse);
    EXPECT_EQ(hub.server.requests().size(), before);
}

TEST_F(ModelHubClientTest, RepositoryIdsAreCheckedBeforeAnyRequest)
{
    for (const char* id : {"tiny", "acme/tiny/extra", "../tiny", "acme/..", "acme/.hidden", "acme/ti ny", "acme/ti%2Fny",
                           "acme\\tiny", "/acme/tiny", "acme/", "a..b/tiny"}) {
        EXPECT_FALSE(ModelHubClient::isValidRepositoryId(QString::fromUtf8(id))) << id;
        const auto error =
            errorAs<ModelHubError>(failureOf(client.snapshot(QString::fromUtf8(id), QStringLiteral("main"), modelPatterns)));
        ASSERT_TRUE(error) << id;
        EXPECT_EQ(error->kind(), ModelHubError::Kind::invalidRepository) << id;
        EXPECT_THROW(client.localRepositoryFolder(QString::fromUtf8(id)), ModelHubError) << id;
    }
    for (const char* id : {"BAAI/bge-m3", "mlx-community/Qwen3-Embedding-0.6B-4bit-DWQ", "a_b/c.d"})
        EXPECT_TRUE(ModelHubClient::isValidRepositoryId(QString::fromUtf8(id))) << id;
    EXPECT_TRUE(hub.server.requests().empty());
    EXPECT_EQ(client.localRepositoryFolder(QStringLiteral("BAAI/bge-m3")),
              base.path() + QStringLiteral("/models/BAAI/bge-m3"));
}

TEST_F(ModelHubClientTest, OnlyAnUnreachableHubCountsAsOffline)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    ModelHubClient offline({base.path(), QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort)), nullptr});
    const auto failure = failureOf(offline.snapshot(QStringLiteral("acme/tiny"), QStringLiteral("main"), modelPatterns));
    EXPECT_TRUE(offline.isNotConnectedToInternet(failure)) << describe(failure).toStdString();

    using Code = http::TransportError::Code;
    for (Code code : {Code::timedOut, Code::connectionLost, Code::secureConnectionFailed})
        EXPECT_FALSE(client.isNotConnectedToInternet(std::make_exception_ptr(http::TransportError(code, {}))));
    EXPECT_TRUE(
        client.isNotConnectedToInternet(std::make_exception_ptr(http::TransportError(Code::notConnectedToInternet, {}))));
    EXPECT_FALSE(
        client.isNotConnectedToInternet(std::make_exception_ptr(ModelHubError(ModelHubError::Kind::badResponse, {}))));

    // Plain http to another host is refused before anything is sent.
    ModelHubClient insecure({base.path(), QUrl(QStringLiteral("http://example.com")), nullptr});
    const auto error = errorAs<ModelHubError>(
        failureOf(insecure.snapshot(QStringLiteral("acme/tiny"), QStringLiteral("main"), modelPatterns)));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("The model hub's address must use https."));
}

TEST_F(ModelHubClientTest, TheRepositoryLoaderReadsTokenizerFilesAfterOneSnapshot)
{
    hub.setFile(QStringLiteral("tokenizer_config.json"), R"({"eos_token": "</s>"})");
    hub.setFile(QStringLiteral("tokenizer.json"), R"({"model": {}})");
    hub.setFile(QStringLiteral("model.safetensors"), "weights");
    auto loader = client.repositoryLoader(QStringLiteral("acme/tiny"), QStringLiteral("main"));
    EXPECT_EQ(resultOf(loader->tokenizerConfiguration()), std::optional<Json>(Json{{"eos_token", "</s>"}}));
    EXPECT_EQ(resultOf(loader->tokenizerData()), (Json{{"model", Json::object()}}));
    EXPECT_EQ(hub.server.requests().size(), 3u); // one listing, two files
    EXPECT_EQ(hub.downloadedNames().size(), 2);
    EXPECT_FALSE(hub.downloadedNames().contains(QStringLiteral("model.safetensors")));

    // Without a tokenizer configuration on the hub there is none.
    FakeHub bare;
    bare.setFile(QStringLiteral("tokenizer.json"), "{}");
    QTemporaryDir otherBase;
    ModelHubClient other({otherBase.path(), bare.server.url(), nullptr});
    auto bareLoader = other.repositoryLoader(QStringLiteral("acme/tiny"), QStringLiteral("main"));
    EXPECT_EQ(resultOf(bareLoader->tokenizerConfiguration()), std::nullopt);
}

} // namespace
} // namespace vx::embeddings

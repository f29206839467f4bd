#include "embeddings/hub/ModelHubClient.h"

#include "core/json/JsonCoding.h"
#include "platform/http/TransportError.h"
#include "platform/http/linux/NetworkTransport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSaveFile>

#include <fnmatch.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <vector>

namespace vx::embeddings {

struct ModelHubClient::State {
    QString downloadBase;
    QUrl endpoint;
    std::unique_ptr<http::NetworkTransport> ownTransport;
    http::ClientTransport* transport = nullptr;
};

namespace {

using Kind = ModelHubError::Kind;

// The client's bookkeeping inside a snapshot folder: temporary files and what each file in
// place was downloaded as. Listed names may not reach into it.
const QString bookkeepingFolder = QStringLiteral(".cache");

constexpr qint64 maxListingBytes = 32ll * 1024 * 1024;
constexpr int maxRedirects = 10;

// One file of a repository as the listing describes it. Absent values are empty.
struct ListedFile {
    QString name;
    std::optional<qint64> size;
    QString blobId;
    QString sha256; // lower-case hex, for files stored in large-file storage
};

bool isRepositoryPart(const QString& part)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._-]+$"));
    return allowed.match(part).hasMatch() && !part.startsWith(QLatin1Char('.')) && !part.contains(QStringLiteral(".."));
}

void checkRepository(const QString& repository)
{
    if (!ModelHubClient::isValidRepositoryId(repository))
        throw ModelHubError(Kind::invalidRepository,
                            QStringLiteral("\"%1\" is not a model repository id of the form owner/name.").arg(repository));
}

void checkRevision(const QString& revision)
{
    if (!isRepositoryPart(revision))
        throw ModelHubError(Kind::invalidRepository, QStringLiteral("\"%1\" is not a revision name.").arg(revision));
}

bool isLoopback(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// https everywhere; plain http only to this machine.
bool isAllowedURL(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QStringLiteral("https") || (scheme == QStringLiteral("http") && isLoopback(url.host()));
}

// Why a listed name may not be written, or nothing when it is a plain relative path.
std::optional<QString> hostileNameReason(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("it is empty");
    for (const QChar c : name) {
        if (c == QChar(0))
            return QStringLiteral("it holds a NUL character");
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("it holds a control character");
    }
    if (name.contains(QLatin1Char('\\')))
        return QStringLiteral("it holds a backslash");
    if (name.startsWith(QLatin1Char('/')))
        return QStringLiteral("it is an absolute path");
    const QStringList segments = name.split(QLatin1Char('/'));
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == QStringLiteral("."))
            return QStringLiteral("it has an empty or \".\" path segment");
        if (segment == QStringLiteral(".."))
            return QStringLiteral("it has a \"..\" path segment");
    }
    if (segments.front() == bookkeepingFolder)
        return QStringLiteral("it lies in the client's own folder");
    return std::nullopt;
}

bool matchesAny(const QString& name, const QStringList& patterns)
{
    const QByteArray encoded = name.toUtf8();
    for (const QString& pattern : patterns)
        if (::fnmatch(pattern.toUtf8().constData(), encoded.constData(), 0) == 0)
            return true;
    return false;
}

QByteArray encodedPath(const QString& name)
{
    QByteArray path;
    for (const QString& segment : name.split(QLatin1Char('/'))) {
        path += '/';
        path += QUrl::toPercentEncoding(segment);
    }
    return path;
}

QByteArray repositoryPath(const QString& repository)
{
    return encodedPath(repository);
}

ModelHubError refusedError(const QString& repository)
{
    return ModelHubError(
        Kind::accessRefused,
        QStringLiteral("The model repository \"%1\" is private or does not exist on the model hub.").arg(repository));
}

ModelHubError statusError(int status, const QString& what)
{
    return ModelHubError(Kind::badResponse, QStringLiteral("The model hub answered HTTP %1 for %2.").arg(status).arg(what));
}

// Sends a GET and follows redirects itself, so that each hop's address can be checked (the
// hub sends large files from another host). Nothing secret travels with the requests.
QCoro::Task<http::ResponseWithBody> get(ModelHubClient::State& state, QUrl url, http::HeaderFields headers)
{
    for (int hop = 0;; ++hop) {
        if (!isAllowedURL(url))
            throw ModelHubError(Kind::badResponse,
                                QStringLiteral("The model hub sent the client to an address it does not accept: %1")
                                    .arg(url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)));
        QUrl base;
        base.setScheme(url.scheme());
        base.setHost(url.host());
        base.setPort(url.port());
        http::Request request{QByteArrayLiteral("GET"),
                              url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment), headers};
        if (request.path.isEmpty())
            request.path = "/";
        http::ResponseWithBody answer =
            co_await state.transport->send(std::move(request), std::nullopt, base, QStringLiteral("modelHub"));
        const int status = answer.response.status;
        const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        if (!redirect)
            co_return answer;
        const auto location = answer.response.headerFields.value("Location");
        if (!location || location->isEmpty())
            throw ModelHubError(Kind::badResponse, QStringLiteral("The model hub sent a redirect without a target."));
        if (hop >= maxRedirects)
            throw ModelHubError(Kind::badResponse, QStringLiteral("The model hub redirected too many times."));
        url = url.resolved(QUrl::fromEncoded(*location));
    }
}

QCoro::Task<QByteArray> readAtMost(http::Body body, qint64 limit)
{
    QByteArray bytes;
    while (true) {
        std::optional<QByteArray> piece = co_await body.next();
        if (!piece)
            break;
        bytes += *piece;
        if (bytes.size() > limit)
            throw ModelHubError(Kind::badResponse, QStringLiteral("The model hub's file listing is too large."));
    }
    co_return bytes;
}

std::vector<ListedFile> parseListing(const QByteArray& bytes, const QString& repository)
{
    const auto invalid = [&](const QString& detail) {
        return ModelHubError(
            Kind::badResponse,
            QStringLiteral("The model hub's file listing of \"%1\" cannot be read: %2").arg(repository, detail));
    };
    const std::optional<Json> document = json::tryParse(bytes);
    if (!document || !document->is_object())
        throw invalid(QStringLiteral("it is not a JSON object."));
    const auto siblings = document->find("siblings");
    if (siblings == document->end() || !siblings->is_array())
        throw invalid(QStringLiteral("it has no list of files."));
    std::vector<ListedFile> files;
    for (const Json& entry : *siblings) {
        const auto name = entry.is_object() ? entry.find("rfilename") : entry.end();
        if (!entry.is_object() || name == entry.end() || !name->is_string())
            throw invalid(QStringLiteral("a file has no name."));
        ListedFile file;
        file.name = QString::fromStdString(name->get<std::string>());
        const auto readSize = [&](const Json& holder) -> std::optional<qint64> {
            const auto size = holder.find("size");
            if (size == holder.end() || size->is_null())
                return std::nullopt;
            if (!size->is_number_integer() || size->get<std::int64_t>() < 0)
                throw invalid(QStringLiteral("the size of \"%1\" is not a byte count.").arg(file.name));
            return size->get<std::int64_t>();
        };
        file.size = readSize(entry);
        if (const auto blob = entry.find("blobId"); blob != entry.end() && blob->is_string())
            file.blobId = QString::fromStdString(blob->get<std::string>());
        if (const auto lfs = entry.find("lfs"); lfs != entry.end() && lfs->is_object()) {
            if (const auto digest = lfs->find("sha256"); digest != lfs->end() && digest->is_string()) {
                file.sha256 = QString::fromStdString(digest->get<std::string>()).toLower();
                static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
                if (!hex.match(file.sha256).hasMatch())
                    throw invalid(QStringLiteral("the digest of \"%1\" is not a SHA-256.").arg(file.name));
            }
            if (const std::optional<qint64> size = readSize(*lfs))
                file.size = size;
        }
        files.push_back(std::move(file));
    }
    return files;
}

Json identityOf(const ListedFile& file)
{
    Json identity = Json::object();
    if (!file.blobId.isEmpty())
        identity["blobId"] = file.blobId.toStdString();
    if (!file.sha256.isEmpty())
        identity["sha256"] = file.sha256.toStdString();
    if (file.size)
        identity["size"] = *file.size;
    return identity;
}

struct SnapshotPaths {
    QString folder; // canonical
    QString metadataFolder;
    QString downloadFolder;

    QString target(const QString& name) const { return folder + QLatin1Char('/') + name; }
    QString metadata(const QString& name) const
    {
        return metadataFolder + QLatin1Char('/') + name + QStringLiteral(".json");
    }
    QString temporary(const QString& name) const
    {
        return downloadFolder + QLatin1Char('/') + name + QStringLiteral(".incomplete");
    }
};

ModelHubError fileSystemError(const QString& what, const QString& path, const QString& detail = {})
{
    return ModelHubError(Kind::fileSystem, detail.isEmpty()
                                               ? QStringLiteral("Couldn't %1 \"%2\".").arg(what, path)
                                               : QStringLiteral("Couldn't %1 \"%2\": %3").arg(what, path, detail));
}

// Creates the folder of `path` and checks that, with every link resolved, it lies inside the
// snapshot folder (a link planted in the folder cannot lead a download elsewhere).
void prepareParent(const QString& path, const QString& root)
{
    const QString parent = QFileInfo(path).path();
    if (!QDir().mkpath(parent))
        throw fileSystemError(QStringLiteral("create the folder"), parent);
    const QString canonical = QFileInfo(parent).canonicalFilePath();
    if (canonical != root && !canonical.startsWith(root + QLatin1Char('/')))
        throw ModelHubError(Kind::hostileFileName,
                            QStringLiteral("The folder \"%1\" leads outside the model's snapshot folder.").arg(parent));
}

bool isUpToDate(const SnapshotPaths& paths, const ListedFile& file)
{
    const QFileInfo target(paths.target(file.name));
    if (!target.isFile() || target.isSymLink())
        return false;
    if (file.size && target.size() != *file.size)
        return false;
    QFile metadata(paths.metadata(file.name));
    if (!metadata.open(QIODevice::ReadOnly) || metadata.size() > 64 * 1024)
        return false;
    const std::optional<Json> recorded = json::tryParse(metadata.readAll());
    return recorded && *recorded == identityOf(file);
}

void writeMetadata(const SnapshotPaths& paths, const ListedFile& file)
{
    const QString path = paths.metadata(file.name);
    prepareParent(path, paths.folder);
    QSaveFile out(path);
    const QByteArray bytes = QByteArray::fromStdString(identityOf(file).dump());
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw fileSystemError(QStringLiteral("write"), path, out.errorString());
}

struct ProgressTracker {
    DownloadProgressHandler handler;
    DownloadProgress progress;

    void report() const
    {
        if (handler)
            handler(progress);
    }
};

// Hashes what a partial file already holds, so the digest covers the whole file once resumed.
void hashExisting(QFile& file, QCryptographicHash& hash)
{
    if (!file.seek(0))
        throw fileSystemError(QStringLiteral("read"), file.fileName(), file.errorString());
    while (!file.atEnd()) {
        const QByteArray block = file.read(1 << 20);
        if (block.isEmpty() && file.error() != QFileDevice::NoError)
            throw fileSystemError(QStringLiteral("read"), file.fileName(), file.errorString());
        hash.addData(block);
    }
}

std::optional<qint64> contentRangeStart(const http::Response& response)
{
    const auto range = response.headerFields.value("Content-Range");
    if (!range)
        return std::nullopt;
    static const QRegularExpression form(QStringLiteral("^bytes (\\d+)-"));
    const auto match = form.match(QString::fromLatin1(range->trimmed()));
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 start = match.captured(1).toLongLong(&ok);
    return ok ? std::optional<qint64>(start) : std::nullopt;
}

QCoro::Task<void> downloadFile(ModelHubClient::State& state, const QString& repository, const QString& revision,
                               const ListedFile& file, const SnapshotPaths& paths, ProgressTracker& tracker)
{
    const QString temporaryPath = paths.temporary(file.name);
    prepareParent(temporaryPath, paths.folder);
    prepareParent(paths.target(file.name), paths.folder);

    // Resuming is only safe where the digest at the end shows that the old and the new part
    // belong to the same file.
    const bool resumable = !file.sha256.isEmpty();
    const QFileInfo existing(temporaryPath);
    if (existing.isSymLink() || (existing.exists() && !resumable))
        QFile::remove(temporaryPath);

    const QUrl url =
        http::NetworkTransport::requestURL(state.endpoint, repositoryPath(repository) + "/resolve/"
                                                               + QUrl::toPercentEncoding(revision) + encodedPath(file.name));
    const qint64 startBytes = tracker.progress.completedBytes;

    for (int attempt = 0;; ++attempt) {
        QFile out(temporaryPath);
        if (!out.open(QIODevice::ReadWrite))
            throw fileSystemError(QStringLiteral("write"), temporaryPath, out.errorString());
        qint64 offset = out.size();
        if (file.size && offset >= *file.size)
            offset = 0; // complete or longer than the file: start over
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (offset > 0)
            hashExisting(out, hash);

        http::HeaderFields headers;
        if (offset > 0)
            headers.set("Range", "bytes=" + QByteArray::number(offset) + "-");
        http::ResponseWithBody answer = co_await get(state, url, headers);
        const int status = answer.response.status;
        if (status == 416 && attempt == 0) {
            out.close();
            QFile::remove(temporaryPath);
            continue;
        }
        if (status == 404)
            throw ModelHubError(Kind::fileNotFound, QStringLiteral("The file \"%1\" of the model repository \"%2\" is "
                                                                   "missing on the model hub.")
                                                        .arg(file.name, repository));
        if (status == 401 || status == 403)
            throw refusedError(repository);
        if (status != 200 && status != 206)
            throw statusError(status, QStringLiteral("\"%1\"").arg(file.name));
        if (status == 206 && contentRangeStart(answer.response) != offset) {
            if (attempt > 0)
                throw ModelHubError(Kind::badResponse,
                                    QStringLiteral("The model hub sent the wrong part of \"%1\".").arg(file.name));
            out.close();
            QFile::remove(temporaryPath);
            continue;
        }
        if (status == 200 && offset > 0) {
            // The whole file after all.
            offset = 0;
            hash.reset();
        }
        if (!out.resize(offset) || !out.seek(offset))
            throw fileSystemError(QStringLiteral("write"), temporaryPath, out.errorString());
        tracker.progress.completedBytes = startBytes + offset;
        tracker.report();

        if (answer.body) {
            while (true) {
                std::optional<QByteArray> piece = co_await answer.body->next();
                if (!piece)
                    break;
                if (out.write(*piece) != piece->size())
                    throw fileSystemError(QStringLiteral("write"), temporaryPath, out.errorString());
                hash.addData(*piece);
                tracker.progress.completedBytes += piece->size();
                if (file.size && out.pos() > *file.size) {
                    out.close();
                    QFile::remove(temporaryPath);
                    throw ModelHubError(
                        Kind::integrity,
                        QStringLiteral("\"%1\" is larger than the model hub's listing says.").arg(file.name));
                }
                tracker.report();
            }
        }
        if (!out.flush() || ::fsync(out.handle()) != 0)
            throw fileSystemError(QStringLiteral("write"), temporaryPath, out.errorString());
        const qint64 written = out.size();
        out.close();

        if (file.size && written < *file.size) {
            // Cut short without an error from the connection: kept for the next attempt.
            throw ModelHubError(Kind::integrity, QStringLiteral("The download of \"%1\" ended early.").arg(file.name));
        }
        const QString digest = QString::fromLatin1(hash.result().toHex());
        if (!file.sha256.isEmpty() && digest != file.sha256) {
            QFile::remove(temporaryPath);
            throw ModelHubError(
                Kind::integrity,
                QStringLiteral("The download of \"%1\" does not match the model hub's listing.").arg(file.name));
        }
        // A file in place is whole: it appears under its name only now, in one step.
        const QString target = paths.target(file.name);
        if (std::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(target).constData()) != 0)
            throw fileSystemError(QStringLiteral("move the download to"), target, QString::fromLocal8Bit(strerror(errno)));
        writeMetadata(paths, file);
        tracker.progress.completedBytes = startBytes + written;
        tracker.report();
        co_return;
    }
}

QCoro::Task<QString> takeSnapshot(std::shared_ptr<ModelHubClient::State> state, QString repository, QString revision,
                                  QStringList patterns, DownloadProgressHandler progress)
{
    checkRepository(repository);
    checkRevision(revision);
    if (!isAllowedURL(state->endpoint))
        throw ModelHubError(Kind::badResponse, QStringLiteral("The model hub's address must use https."));

    const QUrl listingURL =
        http::NetworkTransport::requestURL(state->endpoint, "/api/models" + repositoryPath(repository) + "/revision/"
                                                                + QUrl::toPercentEncoding(revision) + "?blobs=true");
    http::HeaderFields headers;
    headers.set("Accept", "application/json");
    http::ResponseWithBody answer = co_await get(*state, listingURL, headers);
    const int status = answer.response.status;
    if (status == 401 || status == 403 || status == 404)
        throw refusedError(repository);
    if (status != 200)
        throw statusError(status, QStringLiteral("the file listing of \"%1\"").arg(repository));
    if (!answer.body)
        throw ModelHubError(Kind::badResponse, QStringLiteral("The model hub's file listing is empty."));
    const QByteArray listing = co_await readAtMost(*answer.body, maxListingBytes);

    std::vector<ListedFile> wanted;
    for (ListedFile& file : parseListing(listing, repository)) {
        // A NUL would cut the name short for the pattern: such a name is refused whatever it is.
        if (!file.name.contains(QChar(0)) && !matchesAny(file.name, patterns))
            continue;
        if (const auto reason = hostileNameReason(file.name))
            throw ModelHubError(Kind::hostileFileName,
                                QStringLiteral("The model hub lists a file \"%1\" that can't be stored safely: %2.")
                                    .arg(QString(file.name).replace(QChar(0), QStringLiteral("\\0")), *reason));
        wanted.push_back(std::move(file));
    }

    const QString folder = state->downloadBase + QStringLiteral("/models/") + repository;
    if (!QDir().mkpath(folder))
        throw fileSystemError(QStringLiteral("create the folder"), folder);
    SnapshotPaths paths;
    paths.folder = QFileInfo(folder).canonicalFilePath();
    paths.metadataFolder = paths.folder + QLatin1Char('/') + bookkeepingFolder + QStringLiteral("/files");
    paths.downloadFolder = paths.folder + QLatin1Char('/') + bookkeepingFolder + QStringLiteral("/downloads");
    for (const ListedFile& file : wanted) {
        const QString cleaned = QDir::cleanPath(paths.target(file.name));
        if (!cleaned.startsWith(paths.folder + QLatin1Char('/')))
            throw ModelHubError(
                Kind::hostileFileName,
                QStringLiteral("The model hub lists a file \"%1\" outside the snapshot folder.").arg(file.name));
    }

    ProgressTracker tracker{std::move(progress), {}};
    for (const ListedFile& file : wanted)
        tracker.progress.totalBytes += file.size.value_or(0);
    for (const ListedFile& file : wanted) {
        if (isUpToDate(paths, file)) {
            tracker.progress.completedBytes += QFileInfo(paths.target(file.name)).size();
            tracker.report();
            continue;
        }
        co_await downloadFile(*state, repository, revision, file, paths, tracker);
    }
    co_return folder;
}

// Reads the tokenizer files of a repository from its snapshot folder, which the first read
// brings up to date.
class HubConfigurationLoader final : public LanguageModelConfigurationLoader {
public:
    HubConfigurationLoader(std::shared_ptr<ModelHubClient::State> state, QString repository, QString revision)
        : state_(std::move(state))
        , repository_(std::move(repository))
        , revision_(std::move(revision))
    {
    }

    QCoro::Task<std::optional<Json>> tokenizerConfiguration() override
    {
        const QString folder = co_await snapshotFolder();
        FolderConfigurationLoader loader(folder);
        std::optional<Json> configuration = co_await loader.tokenizerConfiguration();
        co_return configuration;
    }

    QCoro::Task<Json> tokenizerData() override
    {
        const QString folder = co_await snapshotFolder();
        FolderConfigurationLoader loader(folder);
        Json data = co_await loader.tokenizerData();
        co_return data;
    }

private:
    QCoro::Task<QString> snapshotFolder()
    {
        if (!folder_)
            folder_ = co_await takeSnapshot(state_, repository_, revision_, ModelHubClient::tokenizerFilePatterns(), {});
        co_return QString(*folder_);
    }

    std::shared_ptr<ModelHubClient::State> state_;
    QString repository_;
    QString revision_;
    std::optional<QString> folder_;
};

} // namespace

ModelHubClient::ModelHubClient(Options options) : state_(std::make_shared<State>())
{
    state_->downloadBase = QDir::cleanPath(options.downloadBase);
    state_->endpoint = options.endpoint;
    if (options.transport) {
        state_->transport = options.transport;
    } else {
        http::NetworkTransport::Options transportOptions;
        transportOptions.followsRedirects = false;
        state_->ownTransport = std::make_unique<http::NetworkTransport>(transportOptions);
        state_->transport = state_->ownTransport.get();
    }
}

ModelHubClient::~ModelHubClient() = default;

QUrl ModelHubClient::defaultEndpoint()
{
    // The ecosystem's own variable (a mirror, a local stand-in); its address is checked like
    // any other before a request goes there (https, or http on this machine).
    const QString configured = qEnvironmentVariable("HF_ENDPOINT").trimmed();
    if (!configured.isEmpty()) {
        QUrl endpoint(configured);
        if (endpoint.isValid() && !endpoint.host().isEmpty()) {
            endpoint.setPath(endpoint.path().chopped(endpoint.path().endsWith(QLatin1Char('/')) ? 1 : 0));
            return endpoint;
        }
    }
    return QUrl(QStringLiteral("https://huggingface.co"));
}

bool ModelHubClient::isValidRepositoryId(const QString& repository)
{
    const QStringList parts = repository.split(QLatin1Char('/'));
    return parts.size() == 2 && isRepositoryPart(parts[0]) && isRepositoryPart(parts[1]);
}

QStringList ModelHubClient::tokenizerFilePatterns()
{
    return {QStringLiteral("tokenizer.json"), QStringLiteral("tokenizer_config.json")};
}

QCoro::Task<QString> ModelHubClient::snapshot(QString repository, QString revision, QStringList patterns,
                                              DownloadProgressHandler progress)
{
    return takeSnapshot(state_, std::move(repository), std::move(revision), std::move(patterns), std::move(progress));
}

QString ModelHubClient::localRepositoryFolder(const QString& repository) const
{
    checkRepository(repository);
    return state_->downloadBase + QStringLiteral("/models/") + repository;
}

std::unique_ptr<LanguageModelConfigurationLoader> ModelHubClient::repositoryLoader(const QString& repository,
                                                                                   const QString& revision)
{
    return std::make_unique<HubConfigurationLoader>(state_, repository, revision);
}

bool ModelHubClient::isNotConnectedToInternet(const std::exception_ptr& error) const
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const http::TransportError& failure) {
        using Code = http::TransportError::Code;
        return failure.code() == Code::notConnectedToInternet || failure.code() == Code::cannotFindHost
               || failure.code() == Code::cannotConnect;
    } catch (...) {
        return false;
    }
}

bool ModelHubClient::isAccessRefused(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const ModelHubError& failure) {
        return failure.kind() == Kind::accessRefused;
    } catch (...) {
        return false;
    }
}

} // namespace vx::embeddings

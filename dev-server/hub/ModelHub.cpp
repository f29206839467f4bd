#include "dev-server/hub/ModelHub.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace vx::devserver {

namespace {

// Git's name for the content (the hub's "blobId"): a large file is stored in git as its pointer.
QByteArray gitBlobId(const QByteArray& content)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData("blob " + QByteArray::number(content.size()) + '\0');
    hash.addData(content);
    return hash.result().toHex();
}

QByteArray sha256(const QByteArray& content)
{
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
}

QByteArray largeFilePointer(const GeneratedModel::File& file)
{
    return "version https://git-lfs.github.com/spec/v1\noid sha256:" + sha256(file.bytes) + "\nsize "
           + QByteArray::number(file.bytes.size()) + "\n";
}

ModelHub::Reply json(int status, const nlohmann::json& body)
{
    ModelHub::Reply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    reply.body = QByteArray::fromStdString(body.dump());
    return reply;
}

ModelHub::Reply notFound(const char* code, const char* message)
{
    ModelHub::Reply reply = json(404, {{"error", message}});
    reply.headers.append(qMakePair(QByteArray("X-Error-Code"), QByteArray(code)));
    return reply;
}

QList<QByteArray> segments(const QByteArray& path)
{
    QList<QByteArray> parts = path.split('/');
    parts.removeAll(QByteArray());
    return parts;
}

QString decoded(const QByteArray& segment)
{
    return QUrl::fromPercentEncoding(segment);
}

} // namespace

ModelHub::ModelHub(const GeneratedModel& model) : model_(model) {}

bool ModelHub::handles(const QByteArray& path)
{
    const QList<QByteArray> parts = segments(path);
    return (parts.size() >= 3 && parts[0] == "api" && parts[1] == "models")
           || (parts.size() >= 2 && parts[0] == "lfs-objects") || (parts.size() >= 5 && parts[2] == "resolve");
}

bool ModelHub::knowsRevision(const QString& revision) const
{
    return revision == QStringLiteral("main") || revision == model_.commit();
}

ModelHub::Reply ModelHub::answer(const Request& request) const
{
    if (request.method != "GET" && request.method != "HEAD") {
        Reply reply = json(405, {{"error", "Method not allowed"}});
        reply.headers.append(qMakePair(QByteArray("Allow"), QByteArray("GET, HEAD")));
        return reply;
    }
    const QList<QByteArray> parts = segments(request.path);
    const QString repository = QString::fromLatin1(GeneratedModel::repository);
    Reply reply;
    if (parts.value(0) == "api" && parts.value(1) == "models") {
        // "/api/models/<owner>/<name>" or ".../revision/<rev>"
        const QString named = decoded(parts.value(2)) + QLatin1Char('/') + decoded(parts.value(3));
        if (named != repository || (parts.size() != 4 && !(parts.size() == 6 && parts[4] == "revision")))
            return notFound("RepoNotFound", "Repository not found");
        const QString revision = parts.size() == 6 ? decoded(parts[5]) : QStringLiteral("main");
        if (!knowsRevision(revision))
            return notFound("RevisionNotFound", "Invalid rev id");
        reply = listing(repository, revision);
    } else if (parts.value(0) == "lfs-objects") {
        const QByteArray digest = parts.value(1);
        for (const GeneratedModel::File& file : model_.files()) {
            if (file.largeFile && sha256(file.bytes) == digest) {
                reply = content(file, request.range);
                break;
            }
        }
        if (reply.status == 404)
            return notFound("EntryNotFound", "Entry not found");
    } else {
        // "/<owner>/<name>/resolve/<rev>/<path...>"
        const QString named = decoded(parts.value(0)) + QLatin1Char('/') + decoded(parts.value(1));
        if (named != repository)
            return notFound("RepoNotFound", "Repository not found");
        if (!knowsRevision(decoded(parts.value(3))))
            return notFound("RevisionNotFound", "Invalid rev id");
        QStringList path;
        for (qsizetype i = 4; i < parts.size(); ++i)
            path.append(decoded(parts[i]));
        const GeneratedModel::File* file = model_.file(path.join(QLatin1Char('/')));
        if (!file)
            return notFound("EntryNotFound", "Entry not found");
        if (file->largeFile) {
            // The hub sends large files from its storage, elsewhere.
            reply.status = 302;
            reply.headers = {
                {"Location", "/lfs-objects/" + sha256(file->bytes) + "?filename=" + QUrl::toPercentEncoding(file->name)},
                {"X-Repo-Commit", model_.commit().toLatin1()},
                {"X-Linked-Size", QByteArray::number(file->bytes.size())},
                {"X-Linked-Etag", '"' + sha256(file->bytes) + '"'},
                {"ETag", '"' + gitBlobId(largeFilePointer(*file)) + '"'}};
            return reply;
        }
        reply = content(*file, request.range);
        reply.headers.append(qMakePair(QByteArray("X-Repo-Commit"), model_.commit().toLatin1()));
    }
    if (request.method == "HEAD")
        reply.body.clear();
    return reply;
}

ModelHub::Reply ModelHub::listing(const QString& repository, const QString& revision) const
{
    Q_UNUSED(revision);
    nlohmann::json siblings = nlohmann::json::array();
    qint64 used = 0;
    for (const GeneratedModel::File& file : model_.files()) {
        nlohmann::json sibling{{"rfilename", file.name.toStdString()}};
        used += file.bytes.size();
        if (file.largeFile) {
            const QByteArray pointer = largeFilePointer(file);
            sibling["blobId"] = gitBlobId(pointer).toStdString();
            sibling["size"] = file.bytes.size();
            sibling["lfs"] = {
                {"sha256", sha256(file.bytes).toStdString()}, {"size", file.bytes.size()}, {"pointerSize", pointer.size()}};
        } else {
            sibling["blobId"] = gitBlobId(file.bytes).toStdString();
            sibling["size"] = file.bytes.size();
        }
        siblings.push_back(sibling);
    }
    const std::string id = repository.toStdString();
    return json(200, {{"_id", "6847b3a6c1f0e2d9a4b5c6d7"},
                      {"id", id},
                      {"modelId", id},
                      {"author", "mlx-community"},
                      {"sha", model_.commit().toStdString()},
                      {"private", false},
                      {"gated", false},
                      {"disabled", false},
                      {"library_name", "mlx"},
                      {"pipeline_tag", "feature-extraction"},
                      {"tags", {"mlx", "safetensors", "qwen3", "feature-extraction", "4-bit"}},
                      {"siblings", siblings},
                      {"usedStorage", used}});
}

ModelHub::Reply ModelHub::content(const GeneratedModel::File& file, const QByteArray& range) const
{
    Reply reply;
    const qint64 size = file.bytes.size();
    reply.headers = {{"Content-Type", "application/octet-stream"},
                     {"Accept-Ranges", "bytes"},
                     {"ETag", '"' + (file.largeFile ? sha256(file.bytes) : gitBlobId(file.bytes)) + '"'}};
    reply.isFileContent = true;
    if (range.isEmpty()) {
        reply.status = 200;
        reply.body = file.bytes;
        return reply;
    }
    // Only what a resuming client asks for: "bytes=N-" or "bytes=N-M".
    static const QRegularExpression form(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
    const auto match = form.match(QString::fromLatin1(range.trimmed()));
    bool ok = match.hasMatch();
    const qint64 first = ok ? match.captured(1).toLongLong(&ok) : 0;
    qint64 last = size - 1;
    if (ok && !match.captured(2).isEmpty())
        last = std::min(size - 1, match.captured(2).toLongLong(&ok));
    if (!ok || first >= size || last < first) {
        reply.status = 416;
        reply.isFileContent = false;
        reply.headers.append(qMakePair(QByteArray("Content-Range"), "bytes */" + QByteArray::number(size)));
        return reply;
    }
    reply.status = 206;
    reply.body = file.bytes.mid(first, last - first + 1);
    reply.headers.append(
        qMakePair(QByteArray("Content-Range"),
                  "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' + QByteArray::number(size)));
    return reply;
}

} // namespace vx::devserver

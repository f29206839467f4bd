#include "api/uploads/Upload.h"

#include "api/client/Api.h"
#include "api/client/UrlFromString.h"
#include "api/uploads/UploadPreparation.h"
#include "core/config/BundleIdentifier.h"
#include "core/runtime/Actor.h"

#include <QFileInfo>

namespace vx::API::Upload {
namespace {

// Image decoding and PDF drawing can take a while: they run here rather than on the API's
// executor, which every other call goes through.
Actor& preparationActor()
{
    static Actor actor(QString::fromLatin1(bundleIdentifier) + QStringLiteral(".upload"));
    return actor;
}

} // namespace

UploadRequestError UploadRequestError::serviceUnavailable()
{
    return UploadRequestError(Case::serviceUnavailable, QStringLiteral("Rate limit exceeded"));
}

UploadError::UploadError(Case kind, QString description, std::optional<UploadRequestError> requestError)
    : Error(std::move(description))
    , case_(kind)
    , requestError_(std::move(requestError))
{
}

UploadError UploadError::requestError(UploadRequestError error)
{
    QString text = QStringLiteral("Upload failed: ") + error.localizedDescription();
    return UploadError(Case::requestError, std::move(text), std::move(error));
}

UploadError UploadError::unprocessableContent()
{
    return UploadError(Case::unprocessableContent, QStringLiteral("Could not process file contents for upload"),
                       std::nullopt);
}

QCoro::Task<QUrl> uploadData(QByteArray bytes, QString fileName)
{
    return wrapped<UploadRequestError>([bytes, fileName]() -> QCoro::Task<QUrl> {
        using namespace Operations::V1_upload;
        Input input{.path = {fileName}, .headers = {}, .body = {http::Body::fromBytes(bytes)}};
        const Output output = co_await client().v1_upload(std::move(input));
        switch (output.kind()) {
        case Output::Case::created:
            co_return urlFromString(output.created()->body.json.url);
        case Output::Case::serviceUnavailable:
            throw UploadRequestError::serviceUnavailable();
        case Output::Case::undocumented:
            break;
        }
        failUndocumented<UploadRequestError>(output.undocumented()->statusCode);
    });
}

QCoro::Task<QUrl> uploadFile(QUrl fileURL, std::optional<QString> name)
{
    auto work = [fileURL, name]() -> QCoro::Task<QUrl> {
        auto prepare = [fileURL] { return prepareUploadData(fileURL, uniformTypeOfFile(fileURL)); };
        std::optional<QByteArray> bytes = co_await runOn(preparationActor(), std::move(prepare));
        if (!bytes)
            throw UploadError::unprocessableContent();
        // A given name keeps the extension of the file on disk, even when the bytes were
        // re-encoded.
        const QString fileName = name ? *name + QLatin1Char('.') + QFileInfo(fileURL.path()).suffix() : fileURL.fileName();
        std::optional<UploadRequestError> failure;
        try {
            co_return co_await uploadData(std::move(*bytes), fileName);
        } catch (const UploadRequestError& error) {
            failure = error;
        }
        throw UploadError::requestError(std::move(*failure));
    };
    return runOn(backgroundExecutor(), std::move(work));
}

} // namespace vx::API::Upload

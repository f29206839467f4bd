#pragma once

// Files reach the model as addresses on the server: the bytes are uploaded first, then the
// returned URL is referred to.

#include "api/client/WrapperError.h"
#include "core/runtime/Error.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <exception>
#include <optional>

namespace vx::API::Upload {

enum class UploadRequestErrorCase { unknown, serviceUnavailable };

// The error of uploadData. Texts: serviceUnavailable "Rate limit exceeded"; unknown "Error: " +
// the underlying error's text.
class UploadRequestError : public WrapperError<UploadRequestErrorCase> {
public:
    static UploadRequestError unknown(std::exception_ptr underlying) { return UploadRequestError(std::move(underlying)); }
    static UploadRequestError serviceUnavailable();

private:
    using WrapperError::WrapperError;
};

// The error of uploadFile. Texts: requestError "Upload failed: " + the request error's text;
// unprocessableContent "Could not process file contents for upload".
class UploadError : public Error {
public:
    enum class Case { requestError, unprocessableContent };

    static UploadError requestError(UploadRequestError error);
    static UploadError unprocessableContent();

    Case kind() const noexcept { return case_; }
    // The request's error (requestError only).
    const std::optional<UploadRequestError>& carriedRequestError() const noexcept { return requestError_; }

private:
    UploadError(Case kind, QString description, std::optional<UploadRequestError> requestError);
    Case case_;
    std::optional<UploadRequestError> requestError_;
};

// Uploads a local file and answers its address on the server. Images go up as JPEG (first
// frame, longest side 2048, quality 0.85) and PDF documents redrawn; anything else, or a file
// whose image or PDF cannot be read, as its bytes. The file name is `name` + "." + the file's
// extension when a name is given, else the file's own name. A file that cannot be read fails
// with unprocessableContent before anything is sent. The preparation runs off the caller's
// thread.
QCoro::Task<QUrl> uploadFile(QUrl fileURL, std::optional<QString> name = std::nullopt);

// Uploads bytes under a file name and answers their address on the server.
QCoro::Task<QUrl> uploadData(QByteArray bytes, QString fileName);

} // namespace vx::API::Upload

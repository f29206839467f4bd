#pragma once

#include "api/client/Api.h"
#include "api/schemas/Document.h"

#include <QCoroTask>

#include <vector>

namespace vx::API {

// The server's verdict on an upload: the documents it accepted and those it refused, each by
// file hash and path, in the server's order.
using UploadEmbeddingsResult = Operations::V1_documentsUploadEmbeddings::Output::Created::Body::JsonPayload;

// Posts the documents with their chunk embeddings in one request, as given (an empty batch is
// still sent). Runs on the API's background executor; fails only with CaselessError.
QCoro::Task<UploadEmbeddingsResult> uploadEmbeddings(std::vector<Components::Schemas::Document> documents);

} // namespace vx::API

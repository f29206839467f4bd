#include "api/uploads/UploadEmbeddings.h"

namespace vx::API {

QCoro::Task<UploadEmbeddingsResult> uploadEmbeddings(std::vector<Components::Schemas::Document> documents)
{
    return wrapped<CaselessError>([documents = std::move(documents)]() -> QCoro::Task<UploadEmbeddingsResult> {
        using namespace Operations::V1_documentsUploadEmbeddings;
        Input input{.headers = {}, .body = {{documents}}};
        const Output output = co_await client().v1_documentsUploadEmbeddings(std::move(input));
        if (const auto* created = output.created())
            co_return UploadEmbeddingsResult(created->body.json);
        failUndocumented<CaselessError>(output.undocumented()->statusCode);
    });
}

} // namespace vx::API

// The embeddings upload over the shared client, against the loopback server.

#include "api/uploads/UploadEmbeddings.h"
#include "tests/api/SharedAPIServer.h"
#include "tests/support/TaskResults.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vx;
using Components::Schemas::Document;
using vx::json::parse;
using vx::test::ScriptedResponse;

namespace {

Document document(const QString& hash, const QString& path, std::vector<float> embedding)
{
    Document value;
    value.fileHash = hash;
    value.filePath = path;
    value.fileSize = 42;
    value.createdAt = TimePoint(std::chrono::milliseconds(1738315800250));  // 2025-01-31T09:30:00.250Z
    value.modifiedAt = TimePoint(std::chrono::milliseconds(1738402200000)); // 2025-02-01T09:30:00.000Z
    value.chunks = {{QStringLiteral("chunk_0"), std::move(embedding)}};
    return value;
}

} // namespace

TEST(UploadEmbeddings, AnEmptyBatchIsStillSent)
{
    const std::size_t before = vx::test::sharedRequestCount();
    vx::test::sharedAPIServer().enqueue(ScriptedResponse::json(201, R"({"fulfilled":[],"rejected":[]})"));
    const auto result = vx::test::resultOf(API::uploadEmbeddings({}));
    EXPECT_TRUE(result.fulfilled.empty());
    EXPECT_TRUE(result.rejected.empty());
    const auto requests = vx::test::sharedRequestsSince(before);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method + ' ' + requests[0].target, QByteArray("POST /desktop/v1/documents/upload-embeddings"));
    EXPECT_EQ(json::parse(requests[0].body), json::parse(QByteArray(R"({"documents":[]})")));
    EXPECT_EQ(requests[0].header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    EXPECT_EQ(requests[0].header("Accept"), QByteArray("application/json"));
}

TEST(UploadEmbeddings, TheServersVerdictComesBackAsItWasWritten)
{
    const std::size_t before = vx::test::sharedRequestCount();
    vx::test::sharedAPIServer().enqueue(ScriptedResponse::json(
        201, R"({"rejected":[{"fileHash":"h2","filePath":"\/b\/r\u00e9sum\u00e9.pdf","reason":"too big"}],)"
             R"("fulfilled":[{"fileHash":"h3","filePath":"/c"},{"fileHash":"h1","filePath":"/a"}]})"));
    const auto result = vx::test::resultOf(
        API::uploadEmbeddings({document(QStringLiteral("h1"), QStringLiteral("/a"), {0.25f, -1.0f}),
                               document(QStringLiteral("h2"), QStringLiteral("/b/r\u00e9sum\u00e9.pdf"), {0.1f})}));
    ASSERT_EQ(result.fulfilled.size(), 2u);
    EXPECT_EQ(result.fulfilled[0].fileHash, QStringLiteral("h3"));
    EXPECT_EQ(result.fulfilled[1].filePath, QStringLiteral("/a"));
    ASSERT_EQ(result.rejected.size(), 1u);
    EXPECT_EQ(result.rejected[0].fileHash, QStringLiteral("h2"));
    EXPECT_EQ(result.rejected[0].filePath, QStringLiteral("/b/r\u00e9sum\u00e9.pdf"));

    // The documents go up unchanged and in their order, dates with milliseconds.
    const auto requests = vx::test::sharedRequestsSince(before);
    ASSERT_EQ(requests.size(), 1u);
    const QByteArray body = requests[0].body;
    EXPECT_TRUE(body.startsWith("{\n  \"documents\" : [\n    {\n      \"chunks\" : [")) << body.toStdString();
    EXPECT_EQ(json::parse(body),
              json::parse(QByteArray(
                  R"({"documents":[)"
                  R"({"chunks":[{"embedding":[0.25,-1],"index":"chunk_0"}],"createdAt":"2025-01-31T09:30:00.250Z",)"
                  R"("fileHash":"h1","filePath":"/a","fileSize":42,"modifiedAt":"2025-02-01T09:30:00.000Z"},)"
                  R"({"chunks":[{"embedding":[0.1],"index":"chunk_0"}],"createdAt":"2025-01-31T09:30:00.250Z",)"
                  R"("fileHash":"h2","filePath":"/b/r\u00e9sum\u00e9.pdf","fileSize":42,)"
                  R"("modifiedAt":"2025-02-01T09:30:00.000Z"}]})")));
}

TEST(UploadEmbeddings, FailuresAreCaseless)
{
    struct Row {
        const char* name;
        ScriptedResponse response;
        QString expected;
    };
    const std::vector<Row> rows = {
        {"400", ScriptedResponse::json(400, R"("BAD")"), "Error: HTTP 400"},
        {"200", ScriptedResponse::json(200, R"({"fulfilled":[],"rejected":[]})"), "Error: HTTP 200"},
        {"without rejected", ScriptedResponse::json(201, R"({"fulfilled":[]})"),
         "Error: Client encountered an error invoking the operation \"v1.documents_upload_embeddings\", caused by "
         "\"Unknown\", underlying error: No value associated with key \"rejected\".."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vx::test::sharedAPIServer().enqueue(row.response);
        const auto failure = vx::test::failureOf(API::uploadEmbeddings({}));
        EXPECT_EQ(describe(failure), row.expected);
        EXPECT_TRUE(vx::test::errorAs<API::CaselessError>(failure));
    }
}

TEST(UploadEmbeddings, AnEmbeddingThatIsNotFiniteIsNeverSent)
{
    const std::size_t before = vx::test::sharedRequestCount();
    const auto failure = vx::test::failureOf(API::uploadEmbeddings(
        {document(QStringLiteral("h"), QStringLiteral("/a"), {std::numeric_limits<float>::quiet_NaN()})}));
    EXPECT_TRUE(describe(failure).startsWith(
        QStringLiteral("Error: Client encountered an error invoking the operation \"v1.documents_upload_embeddings\", "
                       "caused by \"Unknown\", underlying error: ")))
        << describe(failure).toStdString();
    EXPECT_EQ(vx::test::sharedRequestCount(), before);
}

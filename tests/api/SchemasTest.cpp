#include "api/schemas/Conversation.h"
#include "api/schemas/DataPayloads.h"
#include "api/schemas/Document.h"
#include "api/schemas/ToolInputs.h"
#include "api/schemas/ToolOutputs.h"
#include "api/runtime/Converter.h"
#include "core/json/CodingErrors.h"
#include "core/json/Iso8601.h"
#include "core/json/JsonWriter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vx;
using namespace vx::http;
using namespace vx::json;
using namespace vx::Components::Schemas;

namespace {

Json parsedSchema(const char* text)
{
    return json::parse(std::string_view(text));
}

template <typename T>
T decode(const char* text)
{
    return json::decode<T>(parsedSchema(text));
}

template <typename T>
DecodingError schemaFailure(const char* text)
{
    try {
        decode<T>(text);
    } catch (const DecodingError& error) {
        return error;
    }
    ADD_FAILURE() << "decoded " << text;
    return DecodingError(DecodingError::Kind::dataCorrupted, {}, {});
}

// Keys of the compactSchema form, sorted: what a request body holds.
QByteArray compactSchema(const Json& value)
{
    return json::write(value, json::WriterOptions{.sortedKeys = true, .prettyPrinted = false, .escapeSlashes = false});
}

} // namespace

TEST(ConversationSchema, ReadsAndWritesItsSnakeCaseDates)
{
    const auto minimal = decode<Conversation>(R"({"id":"c1","created_at":"2025-01-31T09:30:00.250Z","extra":1})");
    EXPECT_EQ(minimal.id, QStringLiteral("c1"));
    EXPECT_FALSE(minimal.title.has_value());
    EXPECT_FALSE(minimal.lastActivity.has_value());
    EXPECT_EQ(compactSchema(minimal.toJson()), QByteArray(R"({"created_at":"2025-01-31T09:30:00.250Z","id":"c1"})"));

    const auto full = decode<Conversation>(
        R"({"id":"c2","title":"Trip","last_activity":"2025-02-01T10:00:00.000+01:00","created_at":"2025-01-31T09:30:00.250Z"})");
    EXPECT_EQ(full.title, QStringLiteral("Trip"));
    EXPECT_EQ(
        compactSchema(full.toJson()),
        QByteArray(
            R"({"created_at":"2025-01-31T09:30:00.250Z","id":"c2","last_activity":"2025-02-01T09:00:00.000Z","title":"Trip"})"));
    EXPECT_FALSE(
        decode<Conversation>(R"({"id":"c","created_at":"2025-01-31T09:30:00.250Z","last_activity":null,"title":null})")
            .lastActivity.has_value());

    const DecodingError camel = schemaFailure<Conversation>(R"({"id":"c","createdAt":"2025-01-31T09:30:00.250Z"})");
    EXPECT_EQ(camel.kind(), DecodingError::Kind::keyNotFound);
    EXPECT_EQ(camel.key()->stringValue, QStringLiteral("created_at"));

    Conversation renamed = full;
    renamed.title = QStringLiteral("Other");
    EXPECT_NE(renamed, full);
    EXPECT_EQ(hashValue(Conversation(full)), hashValue(full));
    EXPECT_NE(hashValue(renamed), hashValue(full));
}

TEST(DocumentSchema, WritesEmbeddingsAtFloatPrecision)
{
    Document document;
    document.fileHash = QStringLiteral("abc");
    document.filePath = QStringLiteral("/home/u/a.pdf");
    document.fileSize = 1234;
    document.createdAt = *iso8601::parse("2025-01-31T09:30:00.250Z");
    document.modifiedAt = *iso8601::parse("2025-01-31T09:31:00.000Z");
    EXPECT_EQ(
        compactSchema(document.toJson()),
        QByteArray(R"({"chunks":[],"createdAt":"2025-01-31T09:30:00.250Z","fileHash":"abc","filePath":"/home/u/a.pdf",)"
                   R"("fileSize":1234,"modifiedAt":"2025-01-31T09:31:00.000Z"})"));

    document.chunks = {{QStringLiteral("chunk_3"), {0.5f, 0.1f, -1.0f, 3.4028235e38f}}, {QStringLiteral("page_3"), {}}};
    const Json encoded = document.toJson();
    EXPECT_EQ(
        compactSchema(encoded["chunks"]),
        QByteArray(R"([{"embedding":[0.5,0.1,-1,3.4028235e+38],"index":"chunk_3"},{"embedding":[],"index":"page_3"}])"));
    EXPECT_EQ(json::decode<Document>(encoded), document);

    document.chunks[0].embedding[1] = std::nanf("");
    EXPECT_THROW(document.toJson(), EncodingError);
    document.chunks[0].embedding[1] = INFINITY;
    EXPECT_THROW(document.toJson(), EncodingError);
}

TEST(DataPayloadSchemas, CheckTheirTypeAndKeepOnlyTheirMembers)
{
    const auto list = decode<DataPrefetchedOnScreenWindowList>(
        R"({"type":"data-prefetchedOnScreenWindowList","data":{"result":"","timestamp":1736937000250,"x":1},"y":2})");
    EXPECT_EQ(list.data.result, QString());
    EXPECT_EQ(list.data.timestamp, 1736937000250.0);
    EXPECT_EQ(compactSchema(list.toJson()),
              QByteArray(R"({"data":{"result":"","timestamp":1736937000250},"type":"data-prefetchedOnScreenWindowList"})"));
    EXPECT_EQ(decode<DataPrefetchedOnScreenWindowList>(
                  R"({"type":"data-prefetchedOnScreenWindowList","data":{"result":"","timestamp":1736937000250.0}})"),
              list);

    const auto fraction = decode<DataPrefetchedOnScreenWindowList>(
        R"({"type":"data-prefetchedOnScreenWindowList","data":{"result":"","timestamp":1736937000250.5}})");
    EXPECT_NE(fraction, list);
    EXPECT_EQ(compactSchema(fraction.toJson()["data"]), QByteArray(R"({"result":"","timestamp":1736937000250.5})"));

    const DecodingError wrongType = schemaFailure<DataPrefetchedOnScreenWindowList>(
        R"({"type":"data-prefetchedOnScreenWindowContents","data":{"result":"x","timestamp":1}})");
    EXPECT_EQ(wrongType.kind(), DecodingError::Kind::dataCorrupted);
    EXPECT_EQ(describePath(wrongType.codingPath()), QStringLiteral("type"));

    EXPECT_EQ(schemaFailure<DataSelectionContextPreview>(R"({"type":"data-selectionContextPreview","data":{}})").kind(),
              DecodingError::Kind::keyNotFound);
    EXPECT_EQ(
        schemaFailure<DataSelectionContextPreview>(R"({"type":"data-selectionContextPreview","data":{"preview":null}})")
            .kind(),
        DecodingError::Kind::valueNotFound);
    EXPECT_EQ(schemaFailure<DataPrefetchedOnScreenWindowContents>(
                  R"({"type":"data-prefetchedOnScreenWindowContents","data":{"result":1,"timestamp":1}})")
                  .kind(),
              DecodingError::Kind::typeMismatch);
    const auto preview = DataSelectionContextPreview({QStringLiteral("quoted")});
    EXPECT_EQ(compactSchema(preview.toJson()),
              QByteArray(R"({"data":{"preview":"quoted"},"type":"data-selectionContextPreview"})"));
}

TEST(ToolInputSchemas, ReadTheirMembers)
{
    const auto read = decode<ToolReadFileInput>(R"({"toolName":"readFile","input":{"path":"/tmp/a","x":1},"y":true})");
    EXPECT_EQ(read.input.path, QStringLiteral("/tmp/a"));
    EXPECT_EQ(compactSchema(read.toJson()), QByteArray(R"({"input":{"path":"/tmp/a"},"toolName":"readFile"})"));

    const auto empty = decode<ToolCaptureScreenInput>(R"({"toolName":"captureScreen","input":{}})");
    EXPECT_FALSE(empty.input.windowIds || empty.input.bundleId || empty.input.displayIds || empty.input.allScreens);
    EXPECT_FALSE(
        decode<ToolCaptureScreenInput>(R"({"toolName":"captureScreen","input":{"allScreens":null}})").input.allScreens);
    EXPECT_TRUE(decode<ToolCaptureScreenInput>(R"({"toolName":"captureScreen","input":{"allScreens":true}})")
                    .input.allScreens->isTrue());
    const auto text = decode<ToolCaptureScreenInput>(R"({"toolName":"captureScreen","input":{"allScreens":"yes"}})");
    EXPECT_FALSE(text.input.allScreens->isTrue());
    EXPECT_EQ(text.input.allScreens->value(), Json("yes"));
    const auto screens = decode<ToolCaptureScreenInput>(
        R"({"toolName":"captureScreen","input":{"windowIds":["w1","w2"],"bundleId":"org.x","displayIds":[1,2.0]}})");
    EXPECT_EQ(screens.input.displayIds, (std::vector<qint64>{1, 2}));

    const auto find = decode<ToolFindFilesInput>(R"({"toolName":"findFiles","input":{"directory":"~","pattern":"*.md"}})");
    EXPECT_FALSE(find.input.maxResults.has_value());
    EXPECT_FALSE(find.toJson()["input"].contains("maxResults"));

    const auto hidden =
        decode<ToolListDirectoryInput>(R"({"toolName":"listDirectory","input":{"path":"/","includeHidden":false}})");
    EXPECT_EQ(hidden.input.includeHidden, false);
    EXPECT_NE(hidden, decode<ToolListDirectoryInput>(R"({"toolName":"listDirectory","input":{"path":"/"}})"));

    EXPECT_NO_THROW(decode<ToolGetOnScreenWindowListInput>(R"({"toolName":"getOnScreenWindowList","input":{}})"));
    const auto search = decode<ToolSearchDocumentsInput>(R"({"toolName":"searchDocuments","input":{"query":"q"}})");
    EXPECT_EQ(compactSchema(search.toJson()), QByteArray(R"({"toolName":"searchDocuments"})"));

    // Equal inputs hash alike, however their free-form members were ordered.
    const auto a = decode<ToolGetOnScreenWindowListInput>(R"({"toolName":"getOnScreenWindowList","input":{"a":1,"b":[2]}})");
    const auto b =
        decode<ToolGetOnScreenWindowListInput>(R"({"toolName":"getOnScreenWindowList","input":{"b":[2],"a":1.0}})");
    EXPECT_EQ(a, b);
    EXPECT_EQ(hashValue(a), hashValue(b));
}

TEST(ToolInputSchemas, RefuseMalformedInputs)
{
    struct Case {
        const char* json;
        DecodingError::Kind kind;
        const char* path;
    };
    const auto check = [](auto decodeFn, const Case& c) {
        try {
            decodeFn(parsedSchema(c.json));
            ADD_FAILURE() << c.json;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.json;
            EXPECT_EQ(describePath(error.codingPath()), QString::fromLatin1(c.path)) << c.json;
        }
    };
    check(json::decode<ToolGetOnScreenWindowListInput>,
          {R"({"toolName":"getOnScreenWindowList","input":[]})", DecodingError::Kind::typeMismatch, "input"});
    check(json::decode<ToolGetOnScreenWindowListInput>,
          {R"({"toolName":"getOnScreenWindowList"})", DecodingError::Kind::keyNotFound, ""});
    check(json::decode<ToolReadFileInput>, {R"({"input":{"path":"/"}})", DecodingError::Kind::keyNotFound, ""});
    check(json::decode<ToolReadFileInput>,
          {R"({"toolName":"readFile","input":{"path":3}})", DecodingError::Kind::typeMismatch, "input.path"});
    check(json::decode<ToolReadFileInput>,
          {R"({"toolName":"readFile","input":"x"})", DecodingError::Kind::typeMismatch, "input"});
    check(json::decode<ToolFindFilesInput>,
          {R"({"toolName":"findFiles","input":{"directory":"~","pattern":"*","maxResults":"5"}})",
           DecodingError::Kind::typeMismatch, "input.maxResults"});
    check(json::decode<ToolFindFilesInput>,
          {R"({"toolName":"findFiles","input":{"directory":"~","pattern":"*","maxResults":1.5}})",
           DecodingError::Kind::dataCorrupted, "input.maxResults"});
    check(json::decode<ToolCaptureScreenInput>, {R"({"toolName":"captureScreen","input":{"displayIds":["1"]}})",
                                                 DecodingError::Kind::typeMismatch, "input.displayIds[0]"});
}

TEST(ToolOutputSchemas, PostTheOutputOrTheFailureAsOneObject)
{
    ToolOutputIn read;
    read.envelope.toolCallId = QStringLiteral("call_1");
    read.payload.output = ToolReadFileOutput{ValueContainer(Json("readFile")), {QStringLiteral("https://files/x")}};
    EXPECT_EQ(compactSchema(read.toJson()),
              QByteArray(R"({"output":{"url":"https://files/x"},"toolCallId":"call_1","toolName":"readFile"})"));
    EXPECT_EQ(
        converter::encodeJsonBody(read.toJson()),
        QByteArray("{\n  \"output\" : {\n    \"url\" : \"https:\\/\\/files\\/x\"\n  },\n  \"toolCallId\" : \"call_1\",\n"
                   "  \"toolName\" : \"readFile\"\n}"));

    ToolOutputIn denied;
    denied.envelope.toolCallId = QStringLiteral("call_2");
    denied.payload.failure = ToolOutputIn::Result::Failure{ToolOutputIn::Result::Failure::ToolNamePayload::readFile,
                                                           QStringLiteral("File reading was denied by user.")};
    EXPECT_EQ(compactSchema(denied.toJson()),
              QByteArray(R"({"errorText":"File reading was denied by user.","toolCallId":"call_2","toolName":"readFile"})"));

    ToolOutputIn nothing;
    nothing.envelope.toolCallId = QStringLiteral("call_3");
    EXPECT_EQ(compactSchema(nothing.toJson()), QByteArray(R"({"toolCallId":"call_3"})"));

    ToolOutputIn patch;
    patch.envelope.toolCallId = QStringLiteral("call_4");
    patch.payload.output =
        ToolApplyElementPatchOutput{ValueContainer(Json("applyElementPatch")), {ValueContainer(Json(true))}};
    EXPECT_EQ(compactSchema(patch.toJson()),
              QByteArray(R"({"output":{"success":true},"toolCallId":"call_4","toolName":"applyElementPatch"})"));

    using Item = ToolListDirectoryOutput::OutputPayload::ItemsPayloadPayload;
    ToolListDirectoryOutput listing{
        ValueContainer(Json("listDirectory")),
        {{Item{QStringLiteral("docs"), QStringLiteral("/h/docs"), Item::typePayload::directory, std::nullopt, 0},
          Item{QStringLiteral("a.txt"), QStringLiteral("/h/a.txt"), Item::typePayload::file, 12, 1000}}}};
    EXPECT_EQ(compactSchema(listing.toJson()["output"]),
              QByteArray(R"({"items":[{"modifiedAt":0,"name":"docs","path":"/h/docs","type":"directory"},)"
                         R"({"modifiedAt":1000,"name":"a.txt","path":"/h/a.txt","size":12,"type":"file"}]})"));
    EXPECT_EQ(json::decode<ToolListDirectoryOutput>(listing.toJson()), listing);
    EXPECT_THROW(decode<Item>(R"({"name":"x","path":"/x","type":"link","modifiedAt":0})"), DecodingError);

    using Result = ToolCaptureScreenOutput::OutputPayload::ResultPayloadPayload;
    ToolCaptureScreenOutput capture{ValueContainer(Json("captureScreen")), {}};
    Result captured;
    captured.windowCaptured = Result::WindowCaptured{QStringLiteral("https://files/w1"), QStringLiteral("w1")};
    Result failed;
    failed.windowFailed = Result::WindowFailed{QStringLiteral("Window not found"), QStringLiteral("w2")};
    capture.output.result = {captured, failed};
    EXPECT_EQ(
        compactSchema(capture.toJson()["output"]),
        QByteArray(
            R"({"result":[{"url":"https://files/w1","windowId":"w1"},{"error":"Window not found","windowId":"w2"}]})"));
}

TEST(ToolOutputSchemas, DecodeByTheCompositionRules)
{
    const auto failureOnly = decode<ToolOutputIn>(R"({"toolCallId":"c","toolName":"readFile","errorText":"no"})");
    EXPECT_FALSE(failureOnly.payload.output.has_value());
    ASSERT_TRUE(failureOnly.payload.failure.has_value());
    const auto both =
        decode<ToolOutputIn>(R"({"toolCallId":"c","toolName":"readFile","errorText":"no","output":{"url":"u"}})");
    EXPECT_TRUE(both.payload.output.has_value());
    EXPECT_TRUE(both.payload.failure.has_value());
    ASSERT_NE(both.payload.output->getIf<ToolReadFileOutput>(), nullptr);

    // Neither member: the any-of error with both members' errors, in trial order.
    const DecodingError none =
        schemaFailure<ToolOutputIn>(R"({"toolCallId":"c","toolName":"searchDocuments","errorText":"no"})");
    EXPECT_EQ(none.kind(), DecodingError::Kind::valueNotFound);
    EXPECT_EQ(none.localizedDescription(), QStringLiteral("The anyOf structure did not decode into any child schema."));
    ASSERT_EQ(none.underlyingErrors().size(), 2u);
    try {
        std::rethrow_exception(none.underlyingErrors()[0]);
    } catch (const DecodingError& first) {
        EXPECT_EQ(first.kind(), DecodingError::Kind::keyNotFound);
        EXPECT_EQ(
            first.localizedDescription(),
            QStringLiteral("The oneOf structure does not contain the provided discriminator value 'searchDocuments'."));
    }
    try {
        std::rethrow_exception(none.underlyingErrors()[1]);
    } catch (const DecodingError& second) {
        EXPECT_EQ(second.kind(), DecodingError::Kind::dataCorrupted);
        EXPECT_EQ(describePath(second.codingPath()), QStringLiteral("toolName"));
    }
    EXPECT_EQ(schemaFailure<ToolOutputIn>(R"({"toolName":"readFile","errorText":"no"})").kind(),
              DecodingError::Kind::keyNotFound);

    // A tool output alone accepts any "toolName"; inside the one-of it must be a string.
    EXPECT_NO_THROW(decode<ToolReadFileOutput>(R"({"toolName":1,"output":{"url":"u"}})"));
    EXPECT_EQ(schemaFailure<ToolOutputIn::Result::Output>(R"({"toolName":1,"output":{"url":"u"}})").kind(),
              DecodingError::Kind::typeMismatch);
}

TEST(ToolOutputSchemas, CaptureResultsKeepEveryMemberThatDecodes)
{
    using Result = ToolCaptureScreenOutput::OutputPayload::ResultPayloadPayload;
    struct Case {
        const char* json;
        bool v1, v2, v3, v4;
    };
    const Case cases[] = {
        {R"({"url":"u","windowId":"w"})", true, false, false, false},
        {R"({"error":"e","displayId":3})", false, false, false, true},
        {R"({"url":"u","windowId":"w","displayId":3})", true, true, false, false},
        {R"({"url":"u","error":"e","windowId":"w"})", true, false, true, false},
    };
    for (const Case& c : cases) {
        const Result result = decode<Result>(c.json);
        EXPECT_EQ(result.windowCaptured.has_value(), c.v1) << c.json;
        EXPECT_EQ(result.displayCaptured.has_value(), c.v2) << c.json;
        EXPECT_EQ(result.windowFailed.has_value(), c.v3) << c.json;
        EXPECT_EQ(result.displayFailed.has_value(), c.v4) << c.json;
    }
    EXPECT_EQ(compactSchema(decode<Result>(R"({"url":"u","windowId":"w","displayId":3})").toJson()),
              QByteArray(R"({"displayId":3,"url":"u","windowId":"w"})"));

    for (const char* bad : {"{}", R"({"url":"u","displayId":1.5})"}) {
        const DecodingError error = schemaFailure<Result>(bad);
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("The anyOf structure did not decode into any child schema."));
        EXPECT_EQ(error.underlyingErrors().size(), 4u) << bad;
    }
    // null inside the list reaches the any-of, which fails with an empty list of errors.
    try {
        decode<ToolCaptureScreenOutput>(
            R"({"toolName":"captureScreen","output":{"result":[{"url":"u","windowId":"w"},null]}})");
        ADD_FAILURE();
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("The anyOf structure did not decode into any child schema."));
        EXPECT_TRUE(error.underlyingErrors().empty());
        EXPECT_EQ(describePath(error.codingPath()), QStringLiteral("output.result[1]"));
    }
}

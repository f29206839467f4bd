// The answer script's keyword table (docs/dev-server.md) and the server's document store.
#include "dev-server/answers/AnswerScript.h"
#include "dev-server/answers/DocumentEmbeddings.h"

#include <gtest/gtest.h>

using vx::devserver::AnswerPlan;
using vx::devserver::DocumentEmbeddings;
using ScriptJson = nlohmann::json;

namespace {

ScriptJson scriptMessage(const std::string& text, ScriptJson extraPart = nullptr)
{
    ScriptJson parts = ScriptJson::array({{{"type", "text"}, {"text", text}}});
    if (!extraPart.is_null())
        parts.push_back(extraPart);
    return {{"id", "m"}, {"role", "user"}, {"parts", parts}};
}

} // namespace

TEST(DevServerScript, KeywordsPickTheToolAndItsInput)
{
    struct Row {
        std::string text;
        const char* tool; // "" for none
        ScriptJson input;
    };
    const std::vector<Row> rows = {
        {"Hello", "", nullptr},
        {"What WINDOWS are open?", "getOnScreenWindowList", ScriptJson::object()},
        {"Read the window contents please", "getOnScreenWindowContents", {{"allWindows", true}}},
        {"take a screenshot", "captureScreen", {{"allScreens", true}}},
        {"find files \"*.pdf\" in ~/Documents",
         "findFiles",
         {{"directory", "~/Documents"}, {"pattern", "*.pdf"}, {"maxResults", 20}}},
        {"find files", "findFiles", {{"directory", "~"}, {"pattern", "*"}, {"maxResults", 20}}},
        {"list a folder: /tmp/x, thanks", "listDirectory", {{"path", "/tmp/x"}}},
        {"read file /etc/hostname?", "readFile", {{"path", "/etc/hostname"}}},
        {"search documents and the windows", "searchDocuments", nullptr},
        {"edit the focused field: replace \"teh\" with \"the\"",
         "applyElementPatch",
         {{"elementKey", "focused"}, {"patch", "<<<<<<< SEARCH\nteh\n=======\nthe\n>>>>>>> REPLACE"}}},
    };
    for (const Row& row : rows) {
        const AnswerPlan plan = vx::devserver::planAnswer(scriptMessage(row.text));
        if (std::string(row.tool).empty()) {
            EXPECT_FALSE(plan.toolCall) << row.text;
            EXPECT_TRUE(plan.opening.contains(QStringLiteral("Hello"))) << row.text;
            continue;
        }
        ASSERT_TRUE(plan.toolCall) << row.text;
        EXPECT_EQ(plan.toolCall->toolName.toStdString(), row.tool) << row.text;
        EXPECT_EQ(plan.toolCall->input, row.input) << row.text;
        EXPECT_EQ(plan.toolCall->serverRun, std::string(row.tool) == "searchDocuments") << row.text;
    }

    // Files the message carries are named in the answer.
    ScriptJson withFiles = scriptMessage("Here are my notes");
    withFiles["parts"].push_back({{"type", "file"},
                                  {"mediaType", "text/plain"},
                                  {"filename", "notes.txt"},
                                  {"url", "http://127.0.0.1:8787/files/file_1/notes.txt"}});
    EXPECT_TRUE(vx::devserver::planAnswer(withFiles).opening.endsWith(QStringLiteral(" You attached notes.txt.")));

    // The element key comes from the message's context when it names one.
    const ScriptJson context{{"type", "data-selectionContext"},
                             {"data", {{"xml", "<window><text-field key=\"el_42\" focused=\"true\"/></window>"}}}};
    const AnswerPlan edit = vx::devserver::planAnswer(scriptMessage("edit the focused field \"a\" \"b\"", context));
    ASSERT_TRUE(edit.toolCall);
    EXPECT_EQ(edit.toolCall->input["elementKey"], "el_42");

    // The selection's element wins over keys of the window contents sent before it.
    ScriptJson message = scriptMessage("edit the focused field \"a\" \"b\"",
                                       {{"type", "data-prefetchedOnScreenWindowContents"},
                                        {"data", {{"result", "<window key=\"w_1\"><menu key=\"m_2\"/></window>"}}}});
    message["parts"].push_back({{"type", "data-selectionContext"},
                                {"data", {{"type", "data-selectionContext"}, {"key", "el_7"}, {"selection", nullptr}}}});
    const AnswerPlan selected = vx::devserver::planAnswer(message);
    ASSERT_TRUE(selected.toolCall);
    EXPECT_EQ(selected.toolCall->input["elementKey"], "el_7");
}

TEST(DevServerScript, DocumentsAreKeptPerHashAndMalformedOnesRefused)
{
    DocumentEmbeddings documents;
    const auto document = [](const char* hash, ScriptJson chunks) {
        return ScriptJson{{"fileHash", hash}, {"filePath", std::string("/d/") + hash}, {"chunks", chunks}};
    };
    const ScriptJson twoChunks = ScriptJson::array(
        {{{"index", "chunk_0"}, {"embedding", {1.0, 0.0}}}, {{"index", "chunk_1"}, {"embedding", {0.0, 1.0}}}});
    EXPECT_TRUE(documents.add(document("a", twoChunks)));
    EXPECT_EQ(documents.chunkCount(QStringLiteral("a")), 2);
    // A new upload of the same file replaces its chunks.
    EXPECT_TRUE(documents.add(document("a", ScriptJson::array({{{"index", "page_1"}, {"embedding", {1.0, 1.0}}}}))));
    EXPECT_EQ(documents.chunkCount(QStringLiteral("a")), 1);

    const std::vector<ScriptJson> malformed = {
        ScriptJson::array(),
        document("", twoChunks),
        ScriptJson{{"fileHash", "b"}, {"chunks", twoChunks}},
        document("b", ScriptJson::object()),
        document("b", ScriptJson::array({{{"index", "chunk_0"}, {"embedding", {"x"}}}})),
        document("b", ScriptJson::array({{{"embedding", {1.0}}}})),
    };
    for (const ScriptJson& bad : malformed)
        EXPECT_FALSE(documents.add(bad)) << bad.dump();
    EXPECT_EQ(documents.documentCount(), 1);
    EXPECT_EQ(documents.chunkCount(QStringLiteral("b")), -1);

    EXPECT_TRUE(documents.add(document("c", ScriptJson::array({{{"index", "chunk_0"}, {"embedding", {-1.0, -1.0}}}}))));
    const ScriptJson results = documents.search({2.0f, 2.0f});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0]["documentId"], "a");
    EXPECT_EQ(results[0]["chunkId"], "page_1");
    EXPECT_NEAR(results[0]["score"].get<double>(), 1.0, 1e-9);
    EXPECT_NEAR(results[1]["score"].get<double>(), -1.0, 1e-9);
    EXPECT_EQ(documents.queryVector(QStringLiteral("budget")), documents.queryVector(QStringLiteral("  Budget ")));
    EXPECT_EQ(documents.queryVector(QStringLiteral("budget")).size(), 2u);
}

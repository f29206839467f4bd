// The element patch: its format and the tolerant match as tables, and the edit tool over the
// in-memory accessibility tree.

#include "core/preferences/InMemoryPreferences.h"
#include "core/stores/PrivacyModeStore.h"
#include "platform/accessibility/FakeAccessibility.h"
#include "tests/support/TaskResults.h"
#include "tools/approvals/ApprovalManagers.h"
#include "tools/patch/ApplyElementPatch.h"
#include "tools/patch/PatchManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <optional>

using namespace vx;
using patch::ParsedPatch;
using patch::PatchError;
using PatchKind = PatchError::Kind;

namespace {

QString patchText(const QString& search, const QString& replace)
{
    return QStringLiteral("<<<<<<< SEARCH\n") + search + QStringLiteral("\n=======\n") + replace
           + QStringLiteral("\n>>>>>>> REPLACE");
}

std::optional<PatchKind> patchFailure(const std::function<void()>& work)
{
    try {
        work();
    } catch (const PatchError& error) {
        return error.kind();
    }
    return std::nullopt;
}

} // namespace

TEST(PatchParseTest, BlocksMarkersAndTrimming)
{
    struct Row {
        const char* what;
        QString patch;
        std::optional<ParsedPatch> parsed; // none: invalid format
    };
    const QString plain = QStringLiteral("<<<<<<< SEARCH\nold\n=======\nnew\n>>>>>>> REPLACE");
    QString crlf = plain;
    crlf.replace(u"\n"_qs, u"\r\n"_qs);
    const Row rows[] = {
        {"five lines", plain, ParsedPatch{u"old"_qs, u"new"_qs}},
        {"carriage-return line ends", crlf, ParsedPatch{u"old"_qs, u"new"_qs}},
        {"nothing between separator and replace marker", u"<<<<<<< SEARCH\nold\n=======\n>>>>>>> REPLACE"_qs, std::nullopt},
        {"one empty line is an empty replacement", u"<<<<<<< SEARCH\nold\n=======\n\n>>>>>>> REPLACE"_qs,
         ParsedPatch{u"old"_qs, QString()}},
        {"separator before search marker", u"=======\n<<<<<<< SEARCH\nold\nnew\n>>>>>>> REPLACE"_qs, std::nullopt},
        {"replace marker before separator", u"<<<<<<< SEARCH\nold\n>>>>>>> REPLACE\nnew\n======="_qs, std::nullopt},
        {"ends with the search marker", u"=======\nx\n>>>>>>> REPLACE\n<<<<<<< SEARCH"_qs, std::nullopt},
        {"ends with the separator", u"<<<<<<< SEARCH\nold\n>>>>>>> REPLACE\n======="_qs, std::nullopt},
        {"missing replace marker", u"<<<<<<< SEARCH\nold\n=======\nnew\n"_qs, std::nullopt},
        {"empty text", QString(), std::nullopt},
        {"surroundings ignored, leading spaces kept",
         u"Here:\n<<<<<<< SEARCH\n  a\n\n=======\nb\u2028\n>>>>>>> REPLACE\nDone"_qs, ParsedPatch{u"  a"_qs, u"b"_qs}},
        {"any character skipped after a marker", u"<<<<<<< SEARCHxold=======ynew>>>>>>> REPLACE"_qs,
         ParsedPatch{u"old"_qs, u"new"_qs}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.parsed) {
            EXPECT_EQ(patch::parse(row.patch), *row.parsed);
        } else {
            EXPECT_EQ(patchFailure([&] { patch::parse(row.patch); }), PatchKind::InvalidFormat);
        }
    }
    EXPECT_EQ(PatchError(PatchKind::InvalidFormat).localizedDescription(),
              u"The patch format is invalid. Expected SEARCH/REPLACE blocks."_qs);
}

TEST(PatchMatchTest, StagesFindTheValuesOwnText)
{
    struct Row {
        const char* what;
        QString value;
        QString search;
        std::optional<QString> match; // none: not found
    };
    const QString indented = u"a\n  if x {\n    y()\n  }\nb"_qs;
    const Row rows[] = {
        {"exact", u"one two three"_qs, u"two"_qs, u"two"_qs},
        {"curly quotes kept", u"say \u201Chello\u201D and \u2018bye\u2019"_qs, u"\"hello\" and 'bye'"_qs,
         u"\u201Chello\u201D and \u2018bye\u2019"_qs},
        {"trimmed", u"x foo y"_qs, u"  foo"_qs, u"foo"_qs},
        {"indented lines", indented, u"if x {\ny()\n}"_qs, u"  if x {\n    y()\n  }"_qs},
        {"blank search line dropped", u"a\nb\nc"_qs, u"a\n\nb"_qs, u"a\nb"_qs},
        {"blank value line kept", u"a\n\nb"_qs, u"a\n  b"_qs, std::nullopt},
        {"line window folds quotes", u"  say \u201Chi\u201D\n  ok"_qs, u"say \"hi\"\n ok"_qs,
         u"  say \u201Chi\u201D\n  ok"_qs},
        {"carriage returns of the value", u"a\r\nb\r\nc"_qs, u"a\nb"_qs, u"a\nb"_qs},
        {"case-sensitive", u"Hello"_qs, u"hello"_qs, std::nullopt},
        {"precomposed value, decomposed search", u"un caf\u00E9 noir"_qs, u"cafe\u0301"_qs, u"caf\u00E9"_qs},
        {"decomposed value, precomposed search", u"un cafe\u0301 noir"_qs, u"caf\u00E9"_qs, u"cafe\u0301"_qs},
        {"a combining mark is not split off", u"cafe\u0301"_qs, u"cafe"_qs, std::nullopt},
        {"an emoji modifier is not split off", u"ok \U0001F44D\U0001F3FD done"_qs, u"ok \U0001F44D"_qs, std::nullopt},
        {"a whole emoji sequence", u"ok \U0001F44D\U0001F3FD done"_qs, u"\U0001F44D\U0001F3FD done"_qs,
         u"\U0001F44D\U0001F3FD done"_qs},
        {"the later whole-cluster occurrence", u"e\u0301 e"_qs, u"e"_qs, u"e"_qs},
        {"not there", u"abc"_qs, u"xyz"_qs, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString patch = patchText(row.search, u"R"_qs);
        if (row.match) {
            EXPECT_EQ(patch::matchPatch(row.value, patch), (ParsedPatch{*row.match, u"R"_qs}));
        } else {
            EXPECT_EQ(patchFailure([&] { patch::matchPatch(row.value, patch); }), PatchKind::SearchBlockNotFound);
        }
    }
    // A search block of line ends only is empty and matches nothing.
    EXPECT_EQ(patchFailure([] { patch::matchPatch(u"a\n\nb"_qs, u"<<<<<<< SEARCH\n\n\n=======\nx\n>>>>>>> REPLACE"_qs); }),
              PatchKind::SearchBlockNotFound);
}

TEST(PatchMatchTest, ReplacementCoversEveryOccurrenceOnWholeClusters)
{
    struct Row {
        const char* what;
        QString value;
        ParsedPatch patch;
        QString result;
    };
    const Row rows[] = {
        {"every occurrence", u"abc abc"_qs, {u"abc"_qs, u"x"_qs}, u"x x"_qs},
        {"line feeds written back", u"a\r\nb\r\nc"_qs, {u"b"_qs, u"B"_qs}, u"a\nB\nc"_qs},
        {"not inside a cluster", u"e\u0301 e e"_qs, {u"e"_qs, u"E"_qs}, u"e\u0301 E E"_qs},
        {"non-overlapping from the start", u"aaaa"_qs, {u"aa"_qs, u"b"_qs}, u"bb"_qs},
        {"empty replacement deletes", u"keep drop keep"_qs, {u" drop"_qs, QString()}, u"keep keep"_qs},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(patch::replaceAll(row.value, row.patch), row.result);
    }
}

namespace {

constexpr qint32 kPatchPid = 4242;

class RecordingHighlighter final : public ElementHighlighter {
public:
    void show(const QString& elementKey, double durationSeconds) override { shown.push_back({elementKey, durationSeconds}); }
    QList<std::pair<QString, double>> shown;
};

class ApplyElementPatchTest : public ::testing::Test {
protected:
    ApplyElementPatchTest()
    {
        fake.setRunningApplication(kPatchPid, RunningApplication{kPatchPid, u"org.example.Editor"_qs, u"Editor"_qs});
        field =
            fake.addElement(kPatchPid, {{u"role"_qs, a11y::Value(u"AXTextArea"_qs)},
                                        {u"value"_qs, a11y::Value(u"Dear Bob,\r\nthanks for the \u201Cnotes\u201D."_qs)}});
        services.approvals = &approvals;
        services.highlighter = &highlighter;
        services.access.accessibility = &fake;
        services.access.blacklist = &blacklist;
        services.access.elementReference = [this](const QString& key) -> std::optional<a11y::Element> {
            if (key == u"field")
                return field;
            if (key == u"other")
                return other;
            return std::nullopt;
        };
    }

    QString value(const a11y::Element& element)
    {
        return test::resultOf(fake.copyAttributeValue(element, u"value"_qs))->text().value_or(QString());
    }

    // Runs the tool, answering the approval request (when one comes) with `approve`.
    ToolResult<ApplyElementPatchOutput> run(const QString& key, const QString& patch, bool approve,
                                            std::function<void()> beforeAnswer = {})
    {
        QCoro::Task<ToolResult<ApplyElementPatchOutput>> task = runApplyElementPatch(key, patch, u"call"_qs, services);
        QCoreApplication::processEvents();
        if (const auto request = approvals.pendingRequest(u"call"_qs)) {
            asked.push_back(request->parameters);
            if (beforeAnswer)
                beforeAnswer();
            if (approve)
                approvals.approve(u"call"_qs, ApplyElementPatchApprovalMode::once);
            else
                approvals.deny(u"call"_qs);
        }
        auto result = test::resultOf(std::move(task));
        QCoreApplication::processEvents();
        return result;
    }

    FakeAccessibility fake;
    InMemoryPreferences preferences;
    PrivacyModeStore blacklist{preferences};
    ApplyElementPatchRequestManager approvals;
    RecordingHighlighter highlighter;
    ApplyElementPatchServices services;
    a11y::Element field;
    a11y::Element other;
    QList<ParsedPatch> asked;
};

} // namespace

TEST_F(ApplyElementPatchTest, AnApprovedEditWritesTheValueAndOutlinesTheElement)
{
    const auto result = run(u"field"_qs, patchText(u"\"notes\""_qs, u"draft"_qs), true);
    ASSERT_TRUE(result.isSuccess()) << result.failureText()->toStdString();
    EXPECT_TRUE(result.output()->success.isTrue());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], (ParsedPatch{u"\u201Cnotes\u201D"_qs, u"draft"_qs}));
    EXPECT_EQ(value(field), u"Dear Bob,\nthanks for the draft."_qs);
    ASSERT_EQ(highlighter.shown.size(), 1);
    EXPECT_EQ(highlighter.shown[0], std::make_pair(u"field"_qs, 1.5));
}

TEST_F(ApplyElementPatchTest, FailuresWriteNothing)
{
    const QString good = patchText(u"thanks"_qs, u"many thanks"_qs);
    const QString original = value(field);

    auto expectUnchanged = [&](const ToolResult<ApplyElementPatchOutput>& result, const QString& text) {
        ASSERT_FALSE(result.isSuccess());
        EXPECT_EQ(*result.failureText(), text);
        EXPECT_EQ(value(field), original);
        EXPECT_EQ(fake.textWrites(), 0);
        EXPECT_TRUE(highlighter.shown.isEmpty());
    };
    const QString notFound = u"The target UI element could not be found. It may have disappeared since."_qs;
    const QString searchGone = u"Could not find the SEARCH block in the original text. It may have changed since."_qs;

    {
        SCOPED_TRACE("denied");
        expectUnchanged(run(u"field"_qs, good, false), u"Patch application was denied by user."_qs);
        EXPECT_EQ(asked.size(), 1);
    }
    asked.clear();
    {
        SCOPED_TRACE("unknown key: nobody is asked");
        expectUnchanged(run(u"nothing"_qs, good, true), notFound);
        {
            SCOPED_TRACE("invalid format: nobody is asked");
            expectUnchanged(run(u"field"_qs, u"<<<<<<< SEARCH\nx\n"_qs, true),
                            u"The patch format is invalid. Expected SEARCH/REPLACE blocks."_qs);
        }
        SCOPED_TRACE("match equals replacement");
        expectUnchanged(run(u"field"_qs, patchText(u"thanks"_qs, u"thanks"_qs), true), searchGone);
        EXPECT_EQ(asked.size(), 1);
    }
    {
        SCOPED_TRACE("value changed after approval");
        auto change = [&] { fake.setAttribute(field, u"value"_qs, a11y::Value(u"Dear Bob, regards."_qs)); };
        const auto result = run(u"field"_qs, good, true, change);
        ASSERT_FALSE(result.isSuccess());
        EXPECT_EQ(*result.failureText(), searchGone);
        EXPECT_EQ(value(field), u"Dear Bob, regards."_qs);
        EXPECT_EQ(fake.textWrites(), 0);
        fake.setAttribute(field, u"value"_qs, a11y::Value(original));
    }
    {
        SCOPED_TRACE("application blocked after approval");
        const auto result = run(u"field"_qs, good, true, [&] { blacklist.add(u"org.example.Editor"_qs); });
        expectUnchanged(result, notFound);
        asked.clear();
        expectUnchanged(run(u"field"_qs, good, true), notFound);
        EXPECT_TRUE(asked.isEmpty());
        blacklist.setBundleIds({});
    }
    {
        SCOPED_TRACE("password field");
        other = fake.addElement(kPatchPid, {{u"role"_qs, a11y::Value(u"AXTextField"_qs)},
                                            {u"subrole"_qs, a11y::Value(u"AXSecureTextField"_qs)},
                                            {u"value"_qs, a11y::Value(u"thanks"_qs)}});
        expectUnchanged(run(u"other"_qs, good, true), notFound);
    }
    {
        SCOPED_TRACE("no value to read");
        other = fake.addElement(kPatchPid, {{u"role"_qs, a11y::Value(u"AXGroup"_qs)}});
        expectUnchanged(run(u"other"_qs, good, true),
                        u"The target UI element's value could not be read. It may have disappeared since."_qs);
    }
    {
        SCOPED_TRACE("write refused");
        fake.setWriteError(field, a11y::ErrorCode::CannotComplete);
        expectUnchanged(
            run(u"field"_qs, good, true),
            u"Failed to replace the element's value with the new value: The application did not accept the new text."_qs);
        fake.setWriteError(field, std::nullopt);
    }
    {
        SCOPED_TRACE("element gone after approval");
        const auto result = run(u"field"_qs, good, true, [&] { fake.removeElement(field); });
        ASSERT_FALSE(result.isSuccess());
        EXPECT_EQ(*result.failureText(), notFound);
        EXPECT_EQ(fake.textWrites(), 0);
    }
}

TEST_F(ApplyElementPatchTest, TheRunnerPostsTheToolsAnswer)
{
    ToolServices toolServices;
    toolServices.applyElementPatch = [this](QString key, QString patch, QString id) {
        return runApplyElementPatch(std::move(key), std::move(patch), std::move(id), services);
    };
    const ToolRunner runner(toolServices);
    const Json input =
        Json{{"toolName", "applyElementPatch"},
             {"input", Json{{"elementKey", "field"}, {"patch", patchText(u"Bob"_qs, u"Ann"_qs).toStdString()}}}};
    auto toolCall = Components::Schemas::ToolInputAvailableChunk::Input::decode(json::Decoder(input));
    QCoro::Task<std::optional<ToolOutputResult>> task = runner.runToolCall(std::move(toolCall), u"call"_qs);
    QCoreApplication::processEvents();
    ASSERT_TRUE(approvals.pendingRequest(u"call"_qs).has_value());
    approvals.approve(u"call"_qs, ApplyElementPatchApprovalMode::once);
    const std::optional<ToolOutputResult> result = test::resultOf(std::move(task));
    ASSERT_TRUE(result && result->output);
    EXPECT_EQ(result->toJson(), json::parse(std::string(R"({"toolName":"applyElementPatch","output":{"success":true}})")));
    EXPECT_EQ(value(field), u"Dear Ann,\nthanks for the \u201Cnotes\u201D."_qs);
}

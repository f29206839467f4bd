#include "tests/documents/support/DocumentFixtures.h"

#include "documents/extraction/FileHandlers.h"
#include "tests/support/TaskResults.h"
#include "tests/support/VirtualScheduler.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace vx;
using namespace vx::test;
using namespace std::chrono_literals;

namespace {

std::optional<QString> textOf(const std::optional<ExtractedContent>& content)
{
    if (!content)
        return std::nullopt;
    const auto* text = std::get_if<ExtractedText>(&*content);
    EXPECT_TRUE(text) << "expected a whole text";
    return text ? std::optional(text->text) : std::nullopt;
}

std::optional<QStringList> pagesOf(const std::optional<ExtractedContent>& content)
{
    if (!content)
        return std::nullopt;
    const auto* pages = std::get_if<ExtractedPages>(&*content);
    EXPECT_TRUE(pages) << "expected pages";
    return pages ? std::optional(pages->pages) : std::nullopt;
}

// The converter's process id, from the file it writes beside the document.
qint64 converterProcess(const QString& document)
{
    QFile file(document + u".pid"_qs);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toLongLong();
}

bool processIsGone(qint64 pid)
{
    // A zombie still has its /proc entry: gone means reaped.
    return pid > 0 && !QFileInfo::exists(u"/proc/%1"_qs.arg(pid));
}

} // namespace

TEST(PlainTextHandler, UTF8TextOrNothing)
{
    QTemporaryDir folder;
    struct Case {
        const char* name;
        QByteArray content;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"prose.txt", "  Hello, world.\n", u"  Hello, world.\n"_qs},
        {"unicode.md", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x91\x8b",
         QString::fromUtf8("Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x91\x8b")},
        {"blank.txt", " \n\t\r\n  \xe2\x80\x83", std::nullopt},
        {"empty.txt", "", std::nullopt},
        {"latin1.txt", "caf\xe9 au lait", std::nullopt},
        {"truncated.txt", "abc\xe2\x82", std::nullopt},
        {"surrogate.txt", "abc\xed\xa0\x80", std::nullopt},
    };
    const PlainTextHandler handler;
    for (const Case& c : cases) {
        const QString path = writeFile(folder, QString::fromLatin1(c.name), c.content);
        EXPECT_EQ(textOf(resultOf(handler.extract(path))), c.expected) << c.name;
    }
}

TEST(PlainTextHandler, SpecialFilesAreNotRead)
{
    // A FIFO named like a document would block a reader forever; nothing is read from it.
    QTemporaryDir folder;
    const QString fifo = makeFifo(folder, u"pipe.txt"_qs);
    EXPECT_FALSE(resultOf(PlainTextHandler().extract(fifo)));
    EXPECT_FALSE(resultOf(PdfHandler().extract(makeFifo(folder, u"pipe.pdf"_qs))));
    EXPECT_FALSE(resultOf(StructuredDocumentHandler().extract(makeFifo(folder, u"pipe.docx"_qs))));
    EXPECT_FALSE(resultOf(PlainTextHandler().extract(u"/dev/zero"_qs)));
    EXPECT_FALSE(resultOf(PlainTextHandler().extract(folder.filePath(u"missing.txt"_qs))));
}

TEST(PdfHandler, PagesWithTextInOrderWithoutGaps)
{
    QTemporaryDir folder;
    const QString path =
        writePDF(folder, u"four.pdf"_qs, {QString(), u"Second page text"_qs, QString(), u"Fourth page\nhas two lines"_qs});
    const auto pages = pagesOf(resultOf(PdfHandler().extract(path)));
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->size(), 2);
    EXPECT_TRUE((*pages)[0].contains(u"Second page text"_qs)) << (*pages)[0].toStdString();
    EXPECT_TRUE((*pages)[1].contains(u"Fourth page"_qs));
    EXPECT_TRUE((*pages)[1].contains(u"has two lines"_qs));

    const QString blank = writePDF(folder, u"blank.pdf"_qs, {QString(), QString()});
    EXPECT_FALSE(resultOf(PdfHandler().extract(blank))) << "no page with text";
    const QString broken = writeFile(folder, u"broken.pdf"_qs, "%PDF-1.4\nnot really a pdf");
    EXPECT_FALSE(resultOf(PdfHandler().extract(broken)));
}

// A document that would keep the reader busy for minutes and take memory without end is
// stopped at its deadline or its memory limit, and the file fails with that reason.
TEST(PdfHandler, AHostileDocumentIsStoppedAtItsLimitsWithTheReason)
{
    QTemporaryDir folder;
    const QString heavy = writeHeavyPDF(folder, u"heavy.pdf"_qs, 40ll * 1024 * 1024);
    ASSERT_LT(QFileInfo(heavy).size(), 1024 * 1024);

    VirtualScheduler clock;
    const PdfHandler slow(clock);
    auto reading = slow.extract(heavy);
    // The deadline runs from the reader's start.
    ASSERT_TRUE(waitUntil([&] { return clock.pendingTimers() == 1; }));
    ASSERT_EQ(pdfReaders().size(), 1);
    clock.advance(PdfHandler::Limits{}.timeout);
    const auto late = failureOf(std::move(reading));
    ASSERT_TRUE(errorAs<ExtractionError>(late)) << describe(late).toStdString();
    EXPECT_EQ(describe(late), u"reading the PDF took longer than 30 seconds"_qs);
    EXPECT_TRUE(waitUntil([] { return pdfReaders().isEmpty(); }));

    PdfHandler::Limits small;
    small.memoryLimit = 384ll * 1024 * 1024;
    const PdfHandler tight(clock, PdfHandler::defaultReaderProgram(), small);
    const auto greedy = failureOf(tight.extract(heavy));
    ASSERT_TRUE(errorAs<ExtractionError>(greedy)) << describe(greedy).toStdString();
    EXPECT_EQ(describe(greedy), u"reading the PDF needed more than 384 MB of memory"_qs);
}

class ConverterTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    VirtualScheduler scheduler;

    // A Word 97-2003 file: the compound file's signature, then what the fake converter reads.
    QString document(const QString& name, const QByteArray& content)
    {
        return writeFile(folder, name, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + content);
    }
    StructuredDocumentHandler handler(qint64 outputLimit = StructuredDocumentHandler::defaultConverterOutputLimit)
    {
        return StructuredDocumentHandler(scheduler, QStringLiteral(VX_FAKE_CONVERTER), outputLimit);
    }
};

TEST_F(ConverterTest, TextOnSuccessNothingOnFailureOrBadOutput)
{
    const auto converter = handler();
    EXPECT_EQ(textOf(resultOf(converter.extract(document(u"letter.doc"_qs, "text\nDear reader,\nhello.\n")))),
              u"Dear reader,\nhello.\n"_qs);
    EXPECT_EQ(textOf(resultOf(converter.extract(document(u"empty.doc"_qs, "text\n")))), QString())
        << "an empty output is an empty text";
    EXPECT_FALSE(resultOf(converter.extract(document(u"failing.doc"_qs, "fail\n")))) << "non-zero status";
    EXPECT_FALSE(resultOf(converter.extract(document(u"latin1.doc"_qs, "invalid-utf8\n"))));

    const auto missing = StructuredDocumentHandler(scheduler, folder.filePath(u"no-such-converter"_qs));
    EXPECT_FALSE(resultOf(missing.extract(document(u"any.doc"_qs, "text\nhello\n")))) << "cannot be launched";
}

TEST_F(ConverterTest, ArgumentsReachTheConverterUnchanged)
{
    // No shell is involved: quotes, semicolons and substitutions in the path stay as they are.
    const QString path = document(u"it's $(touch x); `y` & \"z\".doc"_qs, "arguments\n");
    const auto output = textOf(resultOf(handler().extract(path)));
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, u"-w\n-d\nutf-8\n--\n"_qs + path + u'\n');
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(u"x"_qs)));
}

TEST_F(ConverterTest, AConverterPastTheDeadlineIsKilledAndReaped)
{
    const QString path = document(u"hanging.doc"_qs, "hang\n");
    const auto converter = handler();
    auto extraction = converter.extract(path);
    ASSERT_TRUE(waitUntil([&] { return converterProcess(path) > 0; })) << "the converter never started";
    scheduler.advance(5999ms);
    EXPECT_FALSE(processIsGone(converterProcess(path))) << "killed before its time";
    scheduler.advance(1ms);
    EXPECT_FALSE(resultOf(std::move(extraction))) << "its partial output is dropped";
    EXPECT_TRUE(processIsGone(converterProcess(path)));
}

TEST_F(ConverterTest, LongOutputIsDrainedWhileTheConverterRuns)
{
    // Ten megabytes are far more than a pipe holds: unread, the converter would stall.
    const auto text = textOf(resultOf(handler().extract(document(u"long.doc"_qs, "flood 10485760\n"))));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), 10'485'760);
    EXPECT_EQ(scheduler.pendingTimers(), 0u) << "the deadline is cancelled";

    const QString overLimit = document(u"over.doc"_qs, "flood 10485760\n");
    EXPECT_FALSE(resultOf(handler(1024 * 1024).extract(overLimit))) << "more than the output limit";
    EXPECT_TRUE(processIsGone(converterProcess(overLimit)));
}

TEST(CatdocConverter, ReadsAWordDocumentAndNothingElse)
{
    if (!QFileInfo::exists(StructuredDocumentHandler::defaultConverterProgram()))
        GTEST_SKIP() << "catdoc is not installed";
    // Written by LibreOffice as "MS Word 97".
    const auto text =
        textOf(resultOf(StructuredDocumentHandler().extract(QStringLiteral(VX_EXTRACTION_FIXTURES "/minutes.doc"))));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->contains(u"Minutes of the meeting held on Tuesday."_qs)) << text->toStdString();
    EXPECT_TRUE(text->contains(u"approved the budget"_qs)) << text->toStdString();

    // catdoc would pass a file that is not a Word container through as text, and print
    // uninitialised memory for an empty one: neither reaches it. Word's RTF under the name
    // is read as RTF.
    QTemporaryDir folder;
    EXPECT_FALSE(
        resultOf(StructuredDocumentHandler().extract(writeFile(folder, u"plain words.doc"_qs, "Minutes of the meeting."))));
    EXPECT_FALSE(resultOf(StructuredDocumentHandler().extract(writeFile(folder, u"empty.doc"_qs, QByteArray()))));
    EXPECT_EQ(textOf(resultOf(StructuredDocumentHandler().extract(
                  writeFile(folder, u"saved as rtf.doc"_qs, R"({\rtf1\ansi Hello\par})")))),
              u"Hello\n"_qs);
}

#include "tests/documents/support/DocumentFixtures.h"

#include "documents/extraction/ContentType.h"
#include "documents/extraction/FileHandlers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <typeinfo>

using namespace vx;
using namespace vx::test;

namespace {

enum class Expect { pdf, structured, plainText, unsupported };

const char* describe(const FileHandler& handler)
{
    if (dynamic_cast<const PdfHandler*>(&handler))
        return "PDF";
    if (dynamic_cast<const StructuredDocumentHandler*>(&handler))
        return "structured";
    if (dynamic_cast<const PlainTextHandler*>(&handler))
        return "plain text";
    return "other";
}

ContentType type(QStringView identifier)
{
    auto found = ContentType::withIdentifier(identifier);
    EXPECT_TRUE(found) << identifier.toString().toStdString();
    return found.value_or(ContentType::foreign(identifier.toString()));
}

// Takes a type and a size, for testing the lookup rules alone.
class FixedHandler final : public FileHandler {
public:
    FixedHandler(std::vector<ContentType> supported, std::vector<ContentType> unsupported, qint64 limit)
        : FileHandler(std::move(supported), std::move(unsupported), limit)
    {
    }
    QCoro::Task<std::optional<ExtractedContent>> extract(QString) const override { co_return std::nullopt; }
};

} // namespace

TEST(ContentTypes, ExtensionsAndConformance)
{
    struct Case {
        const char* extension;
        const char16_t* identifier;
    };
    const Case cases[] = {
        {"txt", u"public.plain-text"},
        {"md", u"net.daringfireball.markdown"},
        {"MARKDOWN", u"net.daringfireball.markdown"},
        {"pdf", u"com.adobe.pdf"},
        {"PDF", u"com.adobe.pdf"},
        {"json", u"public.json"},
        {"log", u"public.log"},
        {"yml", u"public.yaml"},
        {"py", u"public.python-script"},
        {"rs", u"public.source-code"},
        {"docx", u"org.openxmlformats.wordprocessingml.document"},
        {"doc", u"com.microsoft.word.doc"},
        {"xlsx", u"org.openxmlformats.spreadsheetml.sheet"},
        {"pptx", u"org.openxmlformats.presentationml.presentation"},
        {"odt", u"org.oasis-open.opendocument.text"},
        {"epub", u"org.idpf.epub-container"},
        {"rtf", u"public.rtf"},
        {"pages", u"com.apple.iwork.pages.sffpages"},
    };
    for (const Case& c : cases) {
        const auto found = ContentType::forFilenameExtension(QString::fromLatin1(c.extension));
        ASSERT_TRUE(found) << c.extension;
        EXPECT_EQ(found->identifier(), QString::fromUtf16(c.identifier)) << c.extension;
    }
    EXPECT_FALSE(ContentType::forFilenameExtension(u"xyz"));

    EXPECT_TRUE(type(u"net.daringfireball.markdown").conforms(type(u"public.plain-text")));
    EXPECT_TRUE(type(u"public.python-script").conforms(type(u"public.source-code")));
    EXPECT_TRUE(type(u"public.python-script").conforms(type(u"public.plain-text")));
    EXPECT_TRUE(type(u"org.oasis-open.opendocument.spreadsheet").conforms(type(u"public.spreadsheet")));
    EXPECT_TRUE(type(u"org.openxmlformats.presentationml.presentation").conforms(type(u"public.presentation")));
    EXPECT_TRUE(type(u"com.adobe.pdf").conforms(type(u"public.data")));
    EXPECT_FALSE(type(u"public.json").conforms(type(u"public.plain-text")));
    EXPECT_FALSE(type(u"public.plain-text").conforms(type(u"net.daringfireball.markdown")));
    EXPECT_TRUE(ContentType::foreign(u"image/png"_qs).conforms(type(u"public.data")));
    EXPECT_FALSE(ContentType::foreign(u"image/png"_qs).conforms(type(u"public.text")));
}

TEST(ContentTypes, FilesWithoutAKnownExtensionAskTheMimeDatabase)
{
    QTemporaryDir folder;
    const QString pdf = writePDF(folder, u"report"_qs, {u"Quarterly report"_qs});
    EXPECT_EQ(contentTypeOfFile(pdf)->identifier(), u"com.adobe.pdf");
    const QString text = writeFile(folder, u"notes"_qs, "Some notes about the meeting.\n");
    EXPECT_EQ(contentTypeOfFile(text)->identifier(), u"public.plain-text");
    const QString binary = writeFile(folder, u"blob.xyz"_qs, QByteArray("\x00\x01\x02\x03\xff\xfe\x00\x10", 8).repeated(64));
    EXPECT_EQ(contentTypeOfFile(binary)->identifier(), u"public.data");
    const QString png = writeFile(folder, u"picture"_qs, QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"));
    EXPECT_EQ(contentTypeOfFile(png)->identifier(), u"image/png");
    EXPECT_FALSE(contentTypeOfFile(folder.filePath(u"missing"_qs)));
}

TEST(HandlerLookup, TypesExclusionsAndErrors)
{
    QTemporaryDir folder;
    struct Case {
        const char* name;
        QByteArray content;
        Expect expected;
        const char* message; // for refusals
    };
    const Case cases[] = {
        {"notes.txt", "hello", Expect::plainText, nullptr},
        {"README.md", "# Title", Expect::plainText, nullptr},
        {"guide.markdown", "# Title", Expect::plainText, nullptr},
        {"paper.pdf", "%PDF-1.4", Expect::pdf, nullptr},
        {"paper.PDF", "%PDF-1.4", Expect::pdf, nullptr},
        {"letter.docx", "", Expect::structured, nullptr},
        {"letter.doc", "", Expect::structured, nullptr},
        {"letter.odt", "", Expect::structured, nullptr},
        {"letter.rtf", "", Expect::structured, nullptr},
        {"book.epub", "", Expect::structured, nullptr},
        {"sheet.xlsx", "", Expect::structured, nullptr},
        {"sheet.ods", "", Expect::structured, nullptr},
        {"slides.pptx", "", Expect::structured, nullptr},
        {"slides.odp", "", Expect::structured, nullptr},
        {"letter.pages", "", Expect::structured, nullptr},
        {"data.json", "{}", Expect::unsupported, "Unsupported file type: public.json"},
        {"server.log", "line", Expect::unsupported, "Unsupported file type: public.log"},
        {"config.yaml", "a: 1", Expect::unsupported, "Unsupported file type: public.yaml"},
        {"main.cpp", "int main;", Expect::unsupported, "Unsupported file type: public.c-plus-plus-source"},
        {"tool.py", "print()", Expect::unsupported, "Unsupported file type: public.python-script"},
        {"change.diff", "-a\n+b", Expect::unsupported, "Unsupported file type: com.vextaro.Vextaro.diff"},
        {"change.patch", "-a\n+b", Expect::unsupported, "Unsupported file type: com.vextaro.Vextaro.patch"},
        {"yarn.lock", "dep@1", Expect::unsupported, "Unsupported file type: com.vextaro.Vextaro.lock"},
        {"page.html", "<p>x</p>", Expect::unsupported, "Unsupported file type: public.html"},
        {"noextension", QByteArray("\x00\x01\x02\xff", 4).repeated(100), Expect::unsupported,
         "Unsupported file type: public.data"},
        {"plain-without-extension", "Just some words in a file.\n", Expect::plainText, nullptr},
    };
    const auto& registry = FileHandlerRegistry::shared();
    for (const Case& c : cases) {
        const QString path = writeFile(folder, QString::fromLatin1(c.name), c.content);
        if (c.expected == Expect::unsupported) {
            try {
                const FileHandler& handler = registry.handler(path);
                ADD_FAILURE() << c.name << " got the " << describe(handler) << " handler";
            } catch (const GetHandlerError& error) {
                EXPECT_EQ(error.errorCase(), GetHandlerError::Case::unsupportedFileType) << c.name;
                EXPECT_EQ(error.localizedDescription(), QString::fromLatin1(c.message)) << c.name;
            }
            continue;
        }
        const char* expected = c.expected == Expect::pdf          ? "PDF"
                               : c.expected == Expect::structured ? "structured"
                                                                  : "plain text";
        EXPECT_STREQ(describe(registry.handler(path)), expected) << c.name;
    }
}

TEST(HandlerLookup, OnlyRegularFilesThatExist)
{
    QTemporaryDir folder;
    QDir(folder.path()).mkdir(u"folder.txt"_qs);
    const QString paths[] = {
        folder.filePath(u"missing.txt"_qs),
        makeFifo(folder, u"pipe.txt"_qs),
        makeFifo(folder, u"pipe-without-extension"_qs),
        folder.filePath(u"folder.txt"_qs),
        u"/dev/null"_qs,
    };
    for (const QString& path : paths) {
        try {
            FileHandlerRegistry::shared().handler(path);
            ADD_FAILURE() << path.toStdString();
        } catch (const GetHandlerError& error) {
            EXPECT_EQ(error.errorCase(), GetHandlerError::Case::fileNotReadable);
            EXPECT_EQ(error.localizedDescription(), u"Cannot read file: "_qs + path);
        }
    }
}

TEST(HandlerLookup, SizeLimitsAreInclusive)
{
    QTemporaryDir folder;
    struct Case {
        const char* name;
        qint64 size;
        const char* message; // nullptr: accepted
    };
    const Case cases[] = {
        {"exact.txt", 5'242'880, nullptr},   {"over.txt", 5'242'881, "File too large (5242881 bytes), max 5242880"},
        {"exact.pdf", 52'428'800, nullptr},  {"over.pdf", 60'000'000, "File too large (60000000 bytes), max 52428800"},
        {"exact.docx", 52'428'800, nullptr}, {"over.docx", 52'428'801, "File too large (52428801 bytes), max 52428800"},
        {"empty.txt", 0, nullptr},
    };
    for (const Case& c : cases) {
        const QString path = writeFileOfSize(folder, QString::fromLatin1(c.name), c.size);
        if (!c.message) {
            EXPECT_NO_THROW(FileHandlerRegistry::shared().handler(path)) << c.name;
            continue;
        }
        try {
            FileHandlerRegistry::shared().handler(path);
            ADD_FAILURE() << c.name;
        } catch (const GetHandlerError& error) {
            EXPECT_EQ(error.errorCase(), GetHandlerError::Case::fileTooLarge) << c.name;
            EXPECT_EQ(error.localizedDescription(), QString::fromLatin1(c.message)) << c.name;
        }
    }
}

TEST(HandlerLookup, OnlyTheFirstSupportingHandlerIsConsidered)
{
    std::vector<std::unique_ptr<FileHandler>> handlers;
    handlers.push_back(
        std::make_unique<FixedHandler>(std::vector{type(u"public.plain-text")}, std::vector{type(u"public.log")}, 10));
    handlers.push_back(std::make_unique<FixedHandler>(std::vector{type(u"public.text")}, std::vector<ContentType>{}, 1000));
    const FileHandlerRegistry registry(std::move(handlers));

    QTemporaryDir folder;
    const QString text = writeFile(folder, u"long.txt"_qs, QByteArray(50, 'a'));
    try {
        registry.handler(text);
        ADD_FAILURE() << "a later handler with a larger limit was tried";
    } catch (const GetHandlerError& error) {
        EXPECT_EQ(error.localizedDescription(), u"File too large (50 bytes), max 10"_qs);
    }
    // A type refused by the first handler goes on to the next.
    const QString log = writeFile(folder, u"long.log"_qs, QByteArray(50, 'a'));
    EXPECT_EQ(&registry.handler(log), registry.handlers()[1].get());
}

TEST(HandlerLookup, SupportsFollowsConformanceAndExclusions)
{
    const PlainTextHandler plain;
    EXPECT_TRUE(plain.supports(type(u"public.plain-text")));
    EXPECT_TRUE(plain.supports(type(u"net.daringfireball.markdown")));
    EXPECT_FALSE(plain.supports(type(u"public.text")));
    for (const char16_t* refused : {u"public.log", u"public.json", u"public.yaml", u"public.source-code",
                                    u"public.swift-source", u"public.shell-script", u"com.vextaro.Vextaro.lock"})
        EXPECT_FALSE(plain.supports(type(refused))) << QString::fromUtf16(refused).toStdString();

    const StructuredDocumentHandler structured;
    EXPECT_TRUE(structured.supports(type(u"org.oasis-open.opendocument.presentation")));
    EXPECT_TRUE(structured.supports(type(u"public.spreadsheet")));
    EXPECT_FALSE(structured.supports(type(u"com.adobe.pdf")));
    EXPECT_FALSE(structured.supports(ContentType::foreign(u"application/vnd.ms-excel"_qs)));

    EXPECT_EQ(structured.maxFileSize(), 52'428'800);
    EXPECT_EQ(PdfHandler().maxFileSize(), 52'428'800);
    EXPECT_EQ(plain.maxFileSize(), 5'242'880);
    EXPECT_EQ(StructuredDocumentHandler::processTimeoutSeconds, 6);
}

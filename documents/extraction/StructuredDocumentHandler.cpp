#include "documents/extraction/FileHandlers.h"

#include "documents/extraction/RegularFile.h"
#include "documents/extraction/converters/ConverterProcess.h"
#include "documents/extraction/converters/DocumentText.h"
#include "documents/extraction/converters/ZipArchive.h"
#include "documents/text/UnicodeText.h"


namespace vx {

namespace {

bool is(const ContentType& type, QStringView identifier)
{
    const auto other = ContentType::withIdentifier(identifier);
    return other && type.conforms(*other);
}

using ArchiveReader = std::optional<QString> (*)(ZipArchive&);

ArchiveReader archiveReaderFor(const ContentType& type)
{
    if (is(type, contentTypes::wordDocx))
        return &documentText::wordprocessingML;
    if (is(type, contentTypes::excelXlsx))
        return &documentText::spreadsheetML;
    if (is(type, contentTypes::powerPointPptx))
        return &documentText::presentationML;
    if (is(type, contentTypes::openDocumentText) || is(type, contentTypes::openDocumentSpreadsheet)
        || is(type, contentTypes::openDocumentPresentation))
        return &documentText::openDocument;
    if (is(type, contentTypes::epub))
        return &documentText::epub;
    return nullptr;
}

} // namespace

QCoro::Task<std::optional<ExtractedContent>> StructuredDocumentHandler::extract(QString path) const
{
    const auto type = contentTypeOfFile(path);
    auto file = RegularFile::open(path);
    if (!type || !file)
        co_return std::nullopt;

    if (ArchiveReader reader = archiveReaderFor(*type)) {
        auto archive = ZipArchive::open(*file);
        if (!archive)
            co_return std::nullopt;
        auto text = reader(*archive);
        if (!text || archive->refused())
            co_return std::nullopt;
        co_return ExtractedText{std::move(*text)};
    }

    if (is(*type, contentTypes::rtf)) {
        const auto bytes = file->readAll(maxFileSize());
        if (!bytes)
            co_return std::nullopt;
        auto text = documentText::richTextFormat(*bytes);
        if (!text)
            co_return std::nullopt;
        co_return ExtractedText{std::move(*text)};
    }

    if (is(*type, contentTypes::wordDoc)) {
        // Word 97-2003 files are OLE compound files; Word also saves RTF under this name. The
        // converter gets only real compound files: on anything else it prints whatever it
        // finds (an empty file gives uninitialised bytes).
        const auto signature = file->read(8);
        if (!signature)
            co_return std::nullopt;
        if (signature->startsWith("{\\rtf")) {
            const auto rest = file->readAll(maxFileSize());
            if (!rest)
                co_return std::nullopt;
            auto text = documentText::richTextFormat(*signature + *rest);
            if (!text)
                co_return std::nullopt;
            co_return ExtractedText{std::move(*text)};
        }
        if (*signature != QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
            co_return std::nullopt;
        file.reset();
        ConverterRun run{converterProgram_,
                         {QStringLiteral("-w"), QStringLiteral("-d"), QStringLiteral("utf-8"), QStringLiteral("--"), path},
                         std::chrono::seconds(processTimeoutSeconds),
                         converterOutputLimit_,
                         converterMemoryLimit};
        auto converting = runConverter(std::move(run), scheduler_);
        const ConverterResult converted = co_await std::move(converting);
        if (converted.outcome != ConverterResult::Outcome::finished)
            co_return std::nullopt;
        auto decoded = text::decodeUTF8(converted.output);
        if (!decoded)
            co_return std::nullopt;
        co_return ExtractedText{std::move(*decoded)};
    }

    // Pages documents and RTFD packages: formats only Apple's own software reads.
    co_return std::nullopt;
}

} // namespace vx

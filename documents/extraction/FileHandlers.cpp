#include "documents/extraction/FileHandlers.h"

#include "documents/extraction/RegularFile.h"
#include "documents/text/UnicodeText.h"

#include <algorithm>

namespace vx {

namespace {

ContentType declared(QStringView identifier)
{
    auto type = ContentType::withIdentifier(identifier);
    Q_ASSERT_X(type, "FileHandler", "a handler names an undeclared content type");
    return *type;
}

constexpr qint64 fiftyMebibytes = 52'428'800;
constexpr qint64 fiveMebibytes = 5'242'880;

} // namespace

FileHandler::FileHandler(std::vector<ContentType> supported, std::vector<ContentType> unsupported, qint64 maxFileSize)
    : supportedTypes_(std::move(supported))
    , unsupportedTypes_(std::move(unsupported))
    , maxFileSize_(maxFileSize)
{
}

bool FileHandler::supports(const ContentType& type) const
{
    const auto conforms = [&](const ContentType& other) { return type.conforms(other); };
    return std::any_of(supportedTypes_.begin(), supportedTypes_.end(), conforms)
           && std::none_of(unsupportedTypes_.begin(), unsupportedTypes_.end(), conforms);
}

PdfHandler::PdfHandler(Scheduler& scheduler, QString readerProgram, Limits limits)
    : FileHandler({declared(contentTypes::pdf)}, {}, fiftyMebibytes)
    , scheduler_(scheduler)
    , readerProgram_(std::move(readerProgram))
    , limits_(limits)
{
}

StructuredDocumentHandler::StructuredDocumentHandler(Scheduler& scheduler, QString converterProgram,
                                                     qint64 converterOutputLimit)
    : FileHandler(
        {
            declared(contentTypes::epub),
            declared(contentTypes::flatRTFD),
            declared(contentTypes::presentation),
            declared(contentTypes::rtf),
            declared(contentTypes::rtfd),
            declared(contentTypes::spreadsheet),
            declared(contentTypes::pages),
            declared(contentTypes::wordDoc),
            declared(contentTypes::wordDocx),
            declared(contentTypes::openDocumentText),
        },
        {}, fiftyMebibytes)
    , scheduler_(scheduler)
    , converterProgram_(std::move(converterProgram))
    , converterOutputLimit_(converterOutputLimit)
{
}

QString StructuredDocumentHandler::defaultConverterProgram()
{
    return QStringLiteral("/usr/bin/catdoc");
}

PlainTextHandler::PlainTextHandler()
    : FileHandler(
        {
            declared(contentTypes::plainText),
            *ContentType::forFilenameExtension(u"markdown"),
            *ContentType::forFilenameExtension(u"md"),
        },
        {
            declared(contentTypes::log),
            declared(contentTypes::json),
            declared(contentTypes::yaml),
            declared(contentTypes::sourceCode),
            *ContentType::forFilenameExtension(u"diff"),
            *ContentType::forFilenameExtension(u"lock"),
            *ContentType::forFilenameExtension(u"patch"),
        },
        fiveMebibytes)
{
}

QCoro::Task<std::optional<ExtractedContent>> PlainTextHandler::extract(QString path) const
{
    std::optional<ExtractedContent> result;
    if (auto file = RegularFile::open(path)) {
        // A file that grew past the limit since the lookup is not read whole.
        if (const auto bytes = file->readAll(maxFileSize())) {
            auto decoded = text::decodeUTF8(*bytes);
            if (decoded && !text::isBlank(*decoded))
                result = ExtractedText{std::move(*decoded)};
        }
    }
    co_return result;
}

GetHandlerError GetHandlerError::fileNotReadable(const QString& path)
{
    return GetHandlerError(Case::fileNotReadable, QStringLiteral("Cannot read file: ") + path);
}

GetHandlerError GetHandlerError::unsupportedFileType(const ContentType& type)
{
    return GetHandlerError(Case::unsupportedFileType, QStringLiteral("Unsupported file type: ") + type.identifier());
}

GetHandlerError GetHandlerError::fileTooLarge(qint64 size, qint64 maxSize)
{
    return GetHandlerError(Case::fileTooLarge, QStringLiteral("File too large (%1 bytes), max %2").arg(size).arg(maxSize));
}

FileHandlerRegistry& FileHandlerRegistry::shared()
{
    static auto* registry = new FileHandlerRegistry();
    return *registry;
}

FileHandlerRegistry::FileHandlerRegistry(std::vector<std::unique_ptr<FileHandler>> handlers) : handlers_(std::move(handlers))
{
}

FileHandlerRegistry::FileHandlerRegistry()
{
    handlers_.push_back(std::make_unique<PdfHandler>());
    handlers_.push_back(std::make_unique<StructuredDocumentHandler>());
    handlers_.push_back(std::make_unique<PlainTextHandler>());
}

const FileHandler& FileHandlerRegistry::handler(const QString& path) const
{
    const auto type = contentTypeOfFile(path);
    const auto size = regularFileSize(path);
    if (!type || !size)
        throw GetHandlerError::fileNotReadable(path);
    for (const auto& candidate : handlers_) {
        if (!candidate->supports(*type))
            continue;
        if (*size > candidate->maxFileSize())
            throw GetHandlerError::fileTooLarge(*size, candidate->maxFileSize());
        return *candidate;
    }
    throw GetHandlerError::unsupportedFileType(*type);
}

} // namespace vx

#pragma once

#include "documents/extraction/ContentType.h"
#include "core/runtime/Error.h"
#include "core/runtime/Timer.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vx {

// What a handler got out of a file: the whole text, or the text of each page that has any.
struct ExtractedText {
    QString text;
};
struct ExtractedPages {
    QStringList pages;
};
using ExtractedContent = std::variant<ExtractedText, ExtractedPages>;

// Why a handler got no text, when it knows (an extraction stopped at its time or memory
// limit); other failures give no text and no reason.
class ExtractionError : public Error {
public:
    using Error::Error;
};

// A text extractor for a family of content types.
class FileHandler {
public:
    virtual ~FileHandler() = default;

    // Types taken, with every type conforming to one of them...
    const std::vector<ContentType>& supportedTypes() const { return supportedTypes_; }
    // ...except these and the types conforming to them.
    const std::vector<ContentType>& unsupportedTypes() const { return unsupportedTypes_; }
    // The largest file taken, in bytes (inclusive).
    qint64 maxFileSize() const { return maxFileSize_; }

    bool supports(const ContentType& type) const;

    // The file's text; nothing when no text could be obtained, or ExtractionError with the
    // reason when the handler knows it. Only regular files are read.
    virtual QCoro::Task<std::optional<ExtractedContent>> extract(QString path) const = 0;

protected:
    FileHandler(std::vector<ContentType> supported, std::vector<ContentType> unsupported, qint64 maxFileSize);

private:
    std::vector<ContentType> supportedTypes_;
    std::vector<ContentType> unsupportedTypes_;
    qint64 maxFileSize_;
};

// PDF files, page by page (poppler), read by a child process (vextaro-pdf-text) under a
// deadline and a memory limit: a document that would hold a thread or the memory for minutes
// fails with the reason (ExtractionError), and quitting never waits on it.
struct PdfReadingLimits {
    Milliseconds timeout{30'000};
    qint64 memoryLimit = 1024ll * 1024 * 1024; // address space
    qint64 outputLimit = 64ll * 1024 * 1024;   // bytes of text
};

class PdfHandler final : public FileHandler {
public:
    using Limits = PdfReadingLimits;

    // Beside the application's executable, else where it is installed.
    static QString defaultReaderProgram();

    explicit PdfHandler(Scheduler& scheduler = systemScheduler(), QString readerProgram = defaultReaderProgram(),
                        Limits limits = {});
    QCoro::Task<std::optional<ExtractedContent>> extract(QString path) const override;

private:
    Scheduler& scheduler_;
    QString readerProgram_;
    Limits limits_;
};

// Plain text and markdown, UTF-8 only; logs, JSON, YAML, source code, diffs, patches and lock
// files are refused.
class PlainTextHandler final : public FileHandler {
public:
    PlainTextHandler();
    QCoro::Task<std::optional<ExtractedContent>> extract(QString path) const override;
};

// Word-processor documents, spreadsheets, presentations and e-books. Office Open XML,
// OpenDocument and EPUB files are read in process, RTF by a reader of our own, Word 97-2003
// files by a converter program; the Apple-only formats (Pages, RTFD) give no text.
class StructuredDocumentHandler final : public FileHandler {
public:
    static constexpr int processTimeoutSeconds = 6;
    // catdoc, which prints a .doc file's text.
    static QString defaultConverterProgram();
    // Longest converter output kept; more ends the converter and gives no text.
    static constexpr qint64 defaultConverterOutputLimit = 64 * 1024 * 1024;
    // The address space the converter may take.
    static constexpr qint64 converterMemoryLimit = 512ll * 1024 * 1024;

    // The converter's deadline runs on `scheduler`; tests pass another program and limit.
    explicit StructuredDocumentHandler(Scheduler& scheduler = systemScheduler(),
                                       QString converterProgram = defaultConverterProgram(),
                                       qint64 converterOutputLimit = defaultConverterOutputLimit);

    QCoro::Task<std::optional<ExtractedContent>> extract(QString path) const override;

private:
    Scheduler& scheduler_;
    QString converterProgram_;
    qint64 converterOutputLimit_;
};

// Why no handler was found for a file.
class GetHandlerError : public Error {
public:
    enum class Case { fileNotReadable, unsupportedFileType, fileTooLarge };

    static GetHandlerError fileNotReadable(const QString& path);
    static GetHandlerError unsupportedFileType(const ContentType& type);
    static GetHandlerError fileTooLarge(qint64 size, qint64 maxSize);

    Case errorCase() const { return case_; }

private:
    GetHandlerError(Case errorCase, QString description) : Error(std::move(description)), case_(errorCase) {}
    Case case_;
};

// The handlers in the order they are asked: PDF, structured documents, plain text.
class FileHandlerRegistry {
public:
    static FileHandlerRegistry& shared();

    explicit FileHandlerRegistry(std::vector<std::unique_ptr<FileHandler>> handlers);
    // The standard three.
    FileHandlerRegistry();

    const std::vector<std::unique_ptr<FileHandler>>& handlers() const { return handlers_; }

    // The handler for the file at `path`: the first that supports its content type, if the
    // file's size is within that handler's limit. Throws GetHandlerError.
    const FileHandler& handler(const QString& path) const;

private:
    std::vector<std::unique_ptr<FileHandler>> handlers_;
};

} // namespace vx

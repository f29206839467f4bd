#include "documents/extraction/FileHandlers.h"

#include "documents/extraction/RegularFile.h"
#include "documents/extraction/converters/ConverterProcess.h"
#include "documents/text/UnicodeText.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace vx {

namespace {

// The pages the reader printed: a 4-byte little-endian length and that many bytes of UTF-8
// each. Nothing when the output is cut short.
std::optional<QStringList> framedPages(const QByteArray& output)
{
    QStringList pages;
    qsizetype at = 0;
    while (at < output.size()) {
        if (output.size() - at < 4)
            return std::nullopt;
        const auto byte = [&](qsizetype i) { return quint32(static_cast<unsigned char>(output[at + i])); };
        const qsizetype length = qsizetype(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
        at += 4;
        if (length > output.size() - at)
            return std::nullopt;
        pages.append(QString::fromUtf8(output.constData() + at, length));
        at += length;
    }
    return pages;
}

bool ranOutOfMemory(const ConverterResult& result)
{
    return (!result.crashed && result.exitCode == 3)
           || (result.crashed
               && (result.errorOutput.contains("Out of memory") || result.errorOutput.contains("failed to allocate")));
}

} // namespace

QString PdfHandler::defaultReaderProgram()
{
    static const QString program = [] {
        const QString name = QStringLiteral("vextaro-pdf-text");
        if (QCoreApplication::instance()) {
            const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
            if (QFileInfo(beside).isExecutable())
                return beside;
        }
        return QStringLiteral(VX_PDF_TEXT_INSTALLED);
    }();
    return program;
}

QCoro::Task<std::optional<ExtractedContent>> PdfHandler::extract(QString path) const
{
    auto file = RegularFile::open(path);
    if (!file)
        co_return std::nullopt;
    ConverterRun run{readerProgram_, {}, limits_.timeout, limits_.outputLimit, limits_.memoryLimit, file->descriptor()};
    auto reading = runConverter(std::move(run), scheduler_);
    const ConverterResult result = co_await std::move(reading);
    using Outcome = ConverterResult::Outcome;
    switch (result.outcome) {
    case Outcome::finished:
        break;
    case Outcome::timedOut:
        throw ExtractionError(QStringLiteral("reading the PDF took longer than %1 seconds")
                                  .arg(std::chrono::duration_cast<std::chrono::seconds>(limits_.timeout).count()));
    case Outcome::tooMuchOutput:
        throw ExtractionError(QStringLiteral("the PDF holds more text than can be indexed"));
    case Outcome::failed:
        if (ranOutOfMemory(result))
            throw ExtractionError(
                QStringLiteral("reading the PDF needed more than %1 MB of memory").arg(limits_.memoryLimit / (1024 * 1024)));
        co_return std::nullopt; // not a PDF that can be read
    case Outcome::couldNotStart:
        throw ExtractionError(QStringLiteral("the PDF reader could not be started"));
    }
    std::optional<QStringList> pages = framedPages(result.output);
    if (!pages)
        co_return std::nullopt;
    QStringList kept;
    for (QString& page : *pages) {
        if (!text::isBlank(page))
            kept.append(std::move(page));
    }
    if (kept.isEmpty())
        co_return std::nullopt;
    co_return ExtractedPages{std::move(kept)};
}

} // namespace vx

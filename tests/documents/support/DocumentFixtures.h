#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <utility>
#include <vector>

// Documents written by the tests themselves: zip containers from XML strings, PDFs drawn
// with cairo, plain files and special files.
namespace vx::test {

using ZipEntries = std::vector<std::pair<QString, QByteArray>>;

QString writeFile(const QTemporaryDir& folder, const QString& name, const QByteArray& content);
// A sparse file of exactly `size` bytes.
QString writeFileOfSize(const QTemporaryDir& folder, const QString& name, qint64 size);
QString writeZip(const QTemporaryDir& folder, const QString& name, const ZipEntries& entries);
// One page per entry; an empty text leaves the page blank.
QString writePDF(const QTemporaryDir& folder, const QString& name, const QStringList& pageTexts);
// A small PDF whose one page holds a compressed stream of `operatorBytes` of text operators:
// each short word is one more thing the reader keeps, so reading it takes long and takes
// memory without end (what a hostile document does).
QString writeHeavyPDF(const QTemporaryDir& folder, const QString& name, qint64 operatorBytes);
QString makeFifo(const QTemporaryDir& folder, const QString& name);

// The PDF reader's processes that are children of this process and still running.
QList<qint64> pdfReaders();

// Minimal packages of each format around the given body XML.
ZipEntries docxEntries(const QByteArray& documentXml);
ZipEntries openDocumentEntries(const QByteArray& mimeType, const QByteArray& contentXml);

} // namespace vx::test

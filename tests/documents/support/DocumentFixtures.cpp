#include "tests/documents/support/DocumentFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cairo-pdf.h>
#include <cairo.h>
#include <zip.h>

#include <sys/stat.h>
#include <zlib.h>

#include <vector>

namespace vx::test {

QString writeFile(const QTemporaryDir& folder, const QString& name, const QByteArray& content)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
    return path;
}

QString writeFileOfSize(const QTemporaryDir& folder, const QString& name, qint64 size)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    EXPECT_TRUE(file.resize(size));
    return path;
}

QString writeZip(const QTemporaryDir& folder, const QString& name, const ZipEntries& entries)
{
    const QString path = folder.filePath(name);
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    if (!archive)
        return path;
    for (const auto& [entryName, content] : entries) {
        // The bytes must stay alive until zip_close, which is where libzip reads them.
        zip_source_t* source = zip_source_buffer(archive, content.constData(), zip_uint64_t(content.size()), 0);
        EXPECT_GE(zip_file_add(archive, entryName.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    EXPECT_EQ(zip_close(archive), 0);
    return path;
}

QList<qint64> pdfReaders()
{
    QList<qint64> found;
    for (const QFileInfo& task : QDir(QStringLiteral("/proc/self/task")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(task.filePath() + QStringLiteral("/children"));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& pid : children.readAll().split(' ')) {
            if (pid.trimmed().isEmpty())
                continue;
            // "pid (name) state ...": a zombie has ended, only its status waits to be read.
            QFile status(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid.trimmed())));
            if (!status.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = status.readAll();
            const qsizetype close = line.lastIndexOf(')');
            if (line.contains("(vextaro-pdf") && close > 0 && line.mid(close + 2, 1) != "Z")
                found.append(pid.trimmed().toLongLong());
        }
    }
    return found;
}

QString writeHeavyPDF(const QTemporaryDir& folder, const QString& name, qint64 operatorBytes)
{
    // The content stream, deflated piece by piece. Each piece rasters short words over the
    // page and moves back to where it began, slightly off, so that no word lands where
    // another did (the reader keeps every one) and none leaves the page.
    const QByteArray line = QByteArray("(ab) Tj 9 0 Td ").repeated(40) + "-360 -9 Td ";
    QByteArray piece;
    int lines = 0;
    while (piece.size() < (1 << 20)) {
        piece += line;
        if (++lines % 50 == 0)
            piece += "0 450 Td ";
    }
    piece += "0 " + QByteArray::number(9 * (lines % 50)) + " Td 0.37 0.23 Td ";
    z_stream deflater{};
    EXPECT_EQ(deflateInit(&deflater, Z_BEST_COMPRESSION), Z_OK);
    QByteArray compressed;
    std::vector<unsigned char> buffer(1 << 16);
    const auto pump = [&](const QByteArray& input, int flush) {
        deflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
        deflater.avail_in = uInt(input.size());
        do {
            deflater.next_out = buffer.data();
            deflater.avail_out = uInt(buffer.size());
            deflate(&deflater, flush);
            compressed.append(reinterpret_cast<const char*>(buffer.data()), qsizetype(buffer.size() - deflater.avail_out));
        } while (deflater.avail_out == 0);
    };
    pump("BT /F1 8 Tf 50 600 Td ", Z_NO_FLUSH);
    for (qint64 written = 0; written < operatorBytes; written += piece.size())
        pump(piece, Z_NO_FLUSH);
    pump(QByteArray("ET"), Z_FINISH);
    deflateEnd(&deflater);

    QByteArray pdf = "%PDF-1.4\n";
    std::vector<qsizetype> offsets;
    const auto object = [&](const QByteArray& body) {
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(qsizetype(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    object("<< /Length " + QByteArray::number(compressed.size()) + " /Filter /FlateDecode >>\nstream\n" + compressed
           + "\nendstream");
    const qsizetype table = pdf.size();
    pdf += "xref\n0 6\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(table) + "\n%%EOF\n";
    return writeFile(folder, name, pdf);
}

QString writePDF(const QTemporaryDir& folder, const QString& name, const QStringList& pageTexts)
{
    const QString path = folder.filePath(name);
    cairo_surface_t* surface = cairo_pdf_surface_create(QFile::encodeName(path).constData(), 612, 792);
    cairo_t* context = cairo_create(surface);
    cairo_select_font_face(context, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(context, 12);
    for (const QString& text : pageTexts) {
        double y = 72;
        for (const QString& line : text.split(u'\n')) {
            if (line.isEmpty())
                continue;
            cairo_move_to(context, 72, y);
            cairo_show_text(context, line.toUtf8().constData());
            y += 16;
        }
        cairo_show_page(context);
    }
    cairo_destroy(context);
    cairo_surface_finish(surface);
    EXPECT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);
    return path;
}

QString makeFifo(const QTemporaryDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    return path;
}

ZipEntries docxEntries(const QByteArray& documentXml)
{
    return {
        {QStringLiteral("[Content_Types].xml"),
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)"},
        {QStringLiteral("_rels/.rels"),
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)"},
        {QStringLiteral("word/document.xml"), documentXml},
    };
}

ZipEntries openDocumentEntries(const QByteArray& mimeType, const QByteArray& contentXml)
{
    return {
        {QStringLiteral("mimetype"), mimeType},
        {QStringLiteral("META-INF/manifest.xml"),
         R"(<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2"><manifest:file-entry manifest:full-path="/" manifest:media-type=")"
             + mimeType
             + R"("/><manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/></manifest:manifest>)"},
        {QStringLiteral("content.xml"), contentXml},
    };
}

} // namespace vx::test

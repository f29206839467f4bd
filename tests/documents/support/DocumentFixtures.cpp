#include "tests/documents/support/DocumentFixtures.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cairo-pdf.h>
#include <cairo.h>
#include <zip.h>

#include <sys/stat.h>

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
             + mimeType + R"("/><manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/></manifest:manifest>)"},
        {QStringLiteral("content.xml"), contentXml},
    };
}

} // namespace vx::test

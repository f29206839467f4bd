// The file upload: preparing images and PDF documents, and the upload over the shared client
// against the loopback server.

#include "api/uploads/Upload.h"
#include "api/uploads/UploadPreparation.h"
#include "tests/api/SharedAPIServer.h"
#include "tests/support/TaskResults.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <cairo-pdf.h>
#include <cairo.h>
#include <poppler.h>

using namespace vx;
using vx::test::PrintedLines;
using vx::test::ScriptedResponse;
namespace Upload = vx::API::Upload;

namespace {

QImage solidImage(int width, int height, QColor colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

QImage decode(const QByteArray& bytes, QByteArray* format = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (format)
        *format = reader.format();
    return reader.read();
}

// The first value of the first quantisation table of a JPEG file: libjpeg scales the standard
// luminance table's 16 by the quality, so 85 gives 5, 80 gives 6 and 100 gives 1.
int firstQuantisationValue(const QByteArray& jpeg)
{
    const qsizetype marker = jpeg.indexOf("\xFF\xDB");
    if (marker < 0 || marker + 5 >= jpeg.size())
        return -1;
    return static_cast<unsigned char>(jpeg[marker + 5]);
}

// A GIF of two 2 x 2 frames, the first red and the second blue. Each pixel is written after a
// clear code, so every code keeps its 3 bits.
QByteArray twoFrameGIF()
{
    QByteArray gif("GIF89a");
    gif += QByteArray::fromHex("0200"
                               "0200"
                               "91"
                               "00"
                               "00"); // 2 x 2, a table of 4 colours
    gif += QByteArray::fromHex("FF0000"
                               "0000FF"
                               "000000"
                               "000000");
    auto frame = [](int colour) {
        QByteArray bytes = QByteArray::fromHex("21F904000A000000"); // 0.1 s per frame
        bytes += QByteArray::fromHex("2C"
                                     "0000"
                                     "0000"
                                     "0200"
                                     "0200"
                                     "00");
        bytes += char(2); // minimum code size
        const int codes[] = {4, colour, 4, colour, 4, colour, 4, colour, 5};
        QByteArray data;
        quint32 bits = 0;
        int count = 0;
        for (int code : codes) {
            bits |= quint32(code) << count;
            count += 3;
            while (count >= 8) {
                data += char(bits & 0xff);
                bits >>= 8;
                count -= 8;
            }
        }
        if (count > 0)
            data += char(bits & 0xff);
        bytes += char(data.size());
        bytes += data;
        bytes += char(0);
        return bytes;
    };
    gif += frame(0);
    gif += frame(1);
    gif += char(0x3B);
    return gif;
}

// A two-page PDF with text on each page, pages 200 x 300 and 400 x 250 points.
void writeTwoPagePDF(const QString& path)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(QFile::encodeName(path).constData(), 200, 300);
    cairo_t* context = cairo_create(surface);
    cairo_select_font_face(context, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(context, 18);
    cairo_move_to(context, 20, 50);
    cairo_show_text(context, "Page one");
    cairo_show_page(context);
    cairo_pdf_surface_set_size(surface, 400, 250);
    cairo_move_to(context, 20, 50);
    cairo_show_text(context, "Page two");
    cairo_show_page(context);
    cairo_destroy(context);
    cairo_surface_destroy(surface);
}

struct PDFPage {
    double width = 0;
    double height = 0;
    QString text;
};

// The pages of a PDF in memory, read back with poppler; nothing when it does not open.
std::optional<std::vector<PDFPage>> readPDF(const QByteArray& bytes)
{
    GBytes* data = g_bytes_new(bytes.constData(), gsize(bytes.size()));
    GError* error = nullptr;
    PopplerDocument* document = poppler_document_new_from_bytes(data, nullptr, &error);
    g_bytes_unref(data);
    if (!document) {
        g_clear_error(&error);
        return std::nullopt;
    }
    std::vector<PDFPage> pages;
    for (int i = 0; i < poppler_document_get_n_pages(document); ++i) {
        PopplerPage* page = poppler_document_get_page(document, i);
        PDFPage read;
        poppler_page_get_size(page, &read.width, &read.height);
        gchar* text = poppler_page_get_text(page);
        read.text = QString::fromUtf8(text).trimmed();
        g_free(text);
        g_object_unref(page);
        pages.push_back(read);
    }
    g_object_unref(document);
    return pages;
}

class UploadFile : public ::testing::Test {
protected:
    QUrl write(const QString& name, const QByteArray& bytes)
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(file.fileName());
    }
    QUrl save(const QString& name, const QImage& image, const char* format)
    {
        const QString path = folder.filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return QUrl::fromLocalFile(path);
    }
    // Uploads the file against a 201 answer; the bytes that reached the server.
    QByteArray uploaded(const QUrl& file, QByteArray* target = nullptr, std::optional<QString> name = std::nullopt)
    {
        const std::size_t before = vx::test::sharedRequestCount();
        vx::test::sharedAPIServer().enqueue(ScriptedResponse::json(201, R"({"url":"https://files.example/f/1"})"));
        const QUrl url = vx::test::resultOf(Upload::uploadFile(file, std::move(name)));
        EXPECT_EQ(url, QUrl(QStringLiteral("https://files.example/f/1")));
        const auto requests = vx::test::sharedRequestsSince(before);
        EXPECT_EQ(requests.size(), 1u);
        if (requests.empty())
            return {};
        EXPECT_EQ(requests[0].method, QByteArray("PUT"));
        EXPECT_EQ(requests[0].header("Content-Type"), QByteArray("application/octet-stream"));
        EXPECT_EQ(requests[0].header("Content-Length"), QByteArray::number(requests[0].body.size()));
        if (target)
            *target = requests[0].target;
        return requests[0].body;
    }

    QTemporaryDir folder;
};

} // namespace

TEST(EncodeImage, ScalesOnlyWhenTheLongerSideIsGreaterTruncatingTheOtherSide)
{
    struct Row {
        int width, height;
        int expectedWidth, expectedHeight;
    };
    const std::vector<Row> rows = {
        {4000, 3000, 2048, 1536},
        {3000, 4000, 1536, 2048},
        {2048, 2048, 2048, 2048},
        {2048, 100, 2048, 100},
        {2049, 2049, 2048, 2048},
        {2049, 1000, 2048, 999},
        {1024, 768, 1024, 768},
        {1, 1, 1, 1},
        // The shorter side would become 0 pixels: the image stays as it is.
        {10000, 3, 10000, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(row.width).arg(row.height).toStdString());
        const auto bytes = encodeImage(solidImage(row.width, row.height, Qt::darkCyan), BitmapFileType::jpeg, 2048, 0.85);
        ASSERT_TRUE(bytes);
        QByteArray format;
        const QImage image = decode(*bytes, &format);
        EXPECT_EQ(format, QByteArray("jpeg"));
        EXPECT_EQ(image.size(), QSize(row.expectedWidth, row.expectedHeight));
    }
}

TEST(EncodeImage, TheCompressionFactorIsTheJPEGQuality)
{
    const QImage image = solidImage(64, 48, Qt::darkCyan);
    EXPECT_EQ(firstQuantisationValue(*encodeImage(image, BitmapFileType::jpeg, 2048, 0.85)), 5);
    EXPECT_EQ(firstQuantisationValue(*encodeImage(image, BitmapFileType::jpeg, 2048, 0.8)), 6);
    EXPECT_EQ(firstQuantisationValue(*encodeImage(image, BitmapFileType::jpeg, 2048, 1.0)), 1);
    QByteArray format;
    EXPECT_EQ(decode(*encodeImage(image, BitmapFileType::png, 32, 0.5), &format).size(), QSize(32, 24));
    EXPECT_EQ(format, QByteArray("png"));
    EXPECT_FALSE(encodeImage(QImage(), BitmapFileType::jpeg, 2048, 0.85));
    EXPECT_FALSE(resizeImage(solidImage(10, 10, Qt::red), 0, 5));
}

TEST(EncodeImage, TransparencyBecomesWhiteInAJPEG)
{
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 0, 0)); // fully transparent, with red colour values underneath
    const QImage encoded = decode(*encodeImage(image, BitmapFileType::jpeg, 2048, 0.85));
    const QColor centre = encoded.pixelColor(20, 20);
    EXPECT_GT(centre.red(), 245);
    EXPECT_GT(centre.green(), 245);
    EXPECT_GT(centre.blue(), 245);
}

TEST_F(UploadFile, ALargePhotoGoesUpAsAScaledJPEGUnderItsOwnName)
{
    const QUrl file = save(QStringLiteral("photo.png"), solidImage(4000, 3000, QColor(30, 120, 200)), "png");
    QByteArray target;
    const QByteArray body = uploaded(file, &target);
    EXPECT_EQ(target, QByteArray("/desktop/v1/upload/photo.png"));
    QByteArray format;
    const QImage image = decode(body, &format);
    EXPECT_EQ(format, QByteArray("jpeg"));
    EXPECT_EQ(image.size(), QSize(2048, 1536));
    EXPECT_EQ(firstQuantisationValue(body), 5);
}

TEST_F(UploadFile, ImagesAreReencodedAsJPEGAndSmallOnesKeepTheirSize)
{
    struct Row {
        QString name;
        QImage image;
        const char* format;
        QSize expected;
    };
    const std::vector<Row> rows = {
        {QStringLiteral("portrait.jpg"), solidImage(3000, 4000, Qt::darkGreen), "jpeg", QSize(1536, 2048)},
        {QStringLiteral("small.png"), solidImage(1024, 768, Qt::darkGreen), "png", QSize(1024, 768)},
        {QStringLiteral("icon.bmp"), solidImage(16, 16, Qt::darkGreen), "bmp", QSize(16, 16)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        const QUrl file = save(row.name, row.image, row.format);
        QByteArray target;
        QByteArray format;
        PrintedLines printed;
        EXPECT_EQ(decode(uploaded(file, &target), &format).size(), row.expected);
        EXPECT_EQ(format, QByteArray("jpeg"));
        EXPECT_EQ(target, "/desktop/v1/upload/" + row.name.toUtf8());
        EXPECT_TRUE(printed.lines().isEmpty());
    }
}

TEST_F(UploadFile, AnAnimatedGIFGoesUpAsItsFirstFrame)
{
    const QUrl file = write(QStringLiteral("blink.gif"), twoFrameGIF());
    // The fixture is an animation that Qt reads as two frames.
    QImageReader reader(file.toLocalFile());
    ASSERT_EQ(reader.imageCount(), 2);

    QByteArray format;
    const QImage image = decode(uploaded(file), &format);
    EXPECT_EQ(format, QByteArray("jpeg"));
    ASSERT_EQ(image.size(), QSize(2, 2));
    const QColor colour = image.pixelColor(0, 0);
    EXPECT_GT(colour.red(), 200);
    EXPECT_LT(colour.blue(), 60);
}

TEST_F(UploadFile, AGivenNameKeepsTheExtensionOfTheFileOnDisk)
{
    const QUrl file = save(QStringLiteral("shot.png"), solidImage(8, 8, Qt::red), "png");
    QByteArray target;
    decode(uploaded(file, &target, QStringLiteral("Screenshot \u00e9")));
    EXPECT_EQ(target, QByteArray("/desktop/v1/upload/Screenshot%20%C3%A9.png"));
}

TEST_F(UploadFile, APDFIsRedrawnPageForPageKeepingItsText)
{
    const QString path = folder.filePath(QStringLiteral("report.pdf"));
    writeTwoPagePDF(path);
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray originalBytes = original.readAll();

    PrintedLines printed;
    const QByteArray body = uploaded(QUrl::fromLocalFile(path));
    EXPECT_TRUE(printed.lines().isEmpty());
    EXPECT_NE(body, originalBytes);
    const auto pages = readPDF(body);
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->size(), 2u);
    EXPECT_DOUBLE_EQ((*pages)[0].width, 200);
    EXPECT_DOUBLE_EQ((*pages)[0].height, 300);
    EXPECT_EQ((*pages)[0].text, QStringLiteral("Page one"));
    EXPECT_DOUBLE_EQ((*pages)[1].width, 400);
    EXPECT_DOUBLE_EQ((*pages)[1].height, 250);
    EXPECT_EQ((*pages)[1].text, QStringLiteral("Page two"));
}

TEST_F(UploadFile, FilesThatCannotBeDecodedOrAreNoImagesGoUpUnchanged)
{
    struct Row {
        QString name;
        QByteArray bytes;
        QStringList printed;
    };
    QByteArray sound(4096, '\0');
    for (int i = 0; i < sound.size(); ++i)
        sound[i] = char((i * 37) & 0xff);
    const std::vector<Row> rows = {
        {QStringLiteral("fake.pdf"), "this is not a PDF", {QStringLiteral("Failed to load PDF, returning binary data")}},
        {QStringLiteral("broken.png"),
         "not an image either",
         {QStringLiteral("Failed to load image, returning binary data")}},
        {QStringLiteral("notes.txt"), "plain text\nwith lines\n", {}},
        {QStringLiteral("voice.mp3"), sound, {}},
        {QStringLiteral("no-extension"), "raw", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        PrintedLines printed;
        QByteArray target;
        EXPECT_EQ(uploaded(write(row.name, row.bytes), &target), row.bytes);
        EXPECT_EQ(target, "/desktop/v1/upload/" + row.name.toUtf8());
        EXPECT_EQ(printed.lines(), row.printed);
        // Preparing the bytes never runs on the main thread.
        EXPECT_TRUE(printed.allOffMainThread());
    }
}

TEST_F(UploadFile, AFileThatCannotBeReadFailsBeforeAnythingIsSent)
{
    const std::size_t before = vx::test::sharedRequestCount();
    const QUrl missing = QUrl::fromLocalFile(folder.filePath(QStringLiteral("gone.png")));
    PrintedLines printed;
    const auto failure = vx::test::failureOf(Upload::uploadFile(missing));
    EXPECT_EQ(printed.lines(), QStringList{QStringLiteral("Failed to load image, returning binary data")});
    EXPECT_EQ(describe(failure), QStringLiteral("Could not process file contents for upload"));
    const auto error = vx::test::errorAs<Upload::UploadError>(failure);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Upload::UploadError::Case::unprocessableContent);
    EXPECT_EQ(vx::test::sharedRequestCount(), before);
}

TEST(UploadData, AnswersMapToTheAddressOrTheError)
{
    struct Row {
        const char* name;
        ScriptedResponse response;
        QString data; // from uploadData
        QString file; // from uploadFile
    };
    const std::vector<Row> rows = {
        {"201", ScriptedResponse::json(201, R"({"url":"https://files.example/x"})"), "https://files.example/x",
         "https://files.example/x"},
        {"503", ScriptedResponse::json(503, R"("RATE_LIMIT")"), "Rate limit exceeded", "Upload failed: Rate limit exceeded"},
        {"500", ScriptedResponse::json(500, "{}"), "Error: HTTP 500", "Upload failed: Error: HTTP 500"},
        {"201 with an empty url", ScriptedResponse::json(201, R"({"url":""})"), "Error: bad URL",
         "Upload failed: Error: bad URL"},
        {"201 with a url that does not parse", ScriptedResponse::json(201, R"({"url":"http://exa mple/ x"})"),
         "Error: bad URL", "Upload failed: Error: bad URL"},
    };
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    file.close();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vx::test::sharedAPIServer().enqueue(row.response);
        const std::size_t before = vx::test::sharedRequestCount();
        std::optional<QUrl> url;
        auto failure = vx::test::failureOf([](std::optional<QUrl>& out) -> QCoro::Task<void> {
            out = co_await Upload::uploadData("abc", QStringLiteral("a b.txt"));
        }(url));
        EXPECT_EQ(failure ? describe(failure) : url->toString(), row.data);
        const auto requests = vx::test::sharedRequestsSince(before);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].target, QByteArray("/desktop/v1/upload/a%20b.txt"));
        EXPECT_EQ(requests[0].body, QByteArray("abc"));
        EXPECT_EQ(requests[0].header("Content-Length"), QByteArray("3"));

        vx::test::sharedAPIServer().enqueue(row.response);
        failure = vx::test::failureOf([](std::optional<QUrl>& out, QUrl local) -> QCoro::Task<void> {
            out = co_await Upload::uploadFile(local);
        }(url, QUrl::fromLocalFile(file.fileName())));
        EXPECT_EQ(failure ? describe(failure) : url->toString(), row.file);
    }

    vx::test::sharedAPIServer().enqueue(ScriptedResponse::json(503, R"("RATE_LIMIT")"));
    auto failure = vx::test::failureOf(Upload::uploadFile(QUrl::fromLocalFile(file.fileName())));
    const auto error = vx::test::errorAs<Upload::UploadError>(failure);
    ASSERT_TRUE(error);
    ASSERT_EQ(error->kind(), Upload::UploadError::Case::requestError);
    ASSERT_TRUE(error->carriedRequestError());
    EXPECT_EQ(error->carriedRequestError()->kind(), Upload::UploadRequestError::Case::serviceUnavailable);
}

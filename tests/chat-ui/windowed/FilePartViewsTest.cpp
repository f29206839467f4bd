// The file, data and source part views: the symbol and label tables, thumbnails and the
// preview from a loopback server, and downloads that keep the user's file unless a whole 2xx
// body arrived, with no credentials sent.

#include "chat-ui/common/QuoteView.h"
#include "chat-ui/common/SourcePillView.h"
#include "chat-ui/common/Zoom.h"
#include "chat-ui/files/FilePartViews.h"
#include "chat-ui/files/PlainFetch.h"
#include "tests/api/SharedAPIServer.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

using namespace vx;
using namespace vx::chatui;
using vx::test::ScriptedResponse;

namespace {

MessagePart filePart(const QString& mediaType, std::optional<QString> filename, const QString& url)
{
    return MessagePart::file(FilePart(mediaType, std::move(filename), url, std::nullopt));
}

QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

ScriptedResponse pngResponse(int width, int height)
{
    return ScriptedResponse::text(200, pngBytes(width, height), "image/png");
}

QFileDialog* openDownloadDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

TEST(FilePartTables, SymbolsAndLabelsByMediaTypeCaseSensitively)
{
    struct Row {
        const char* mediaType;
        std::optional<QString> filename;
        const char* symbol;
        const char* label;
        bool image;
    };
    const std::vector<Row> rows = {
        {"image/png", std::nullopt, "photo", "PNG", true},
        {"image/svg+xml", std::nullopt, "photo", "SVG+XML", true},
        {"image/png", QStringLiteral("cat.png"), "photo", "cat.png", true},
        {"application/pdf", std::nullopt, "doc.richtext", "PDF", false},
        {"video/mp4", std::nullopt, "video", "FILE", false},
        {"audio/mpeg", QStringLiteral("a.mp3"), "music.note", "a.mp3", false},
        {"text/markdown", std::nullopt, "doc.text", "TXT", false},
        {"application/json", std::nullopt, "curlybraces", "JSON", false},
        {"application/json; charset=utf-8", std::nullopt, "doc", "FILE", false},
        {"IMAGE/PNG", std::nullopt, "doc", "FILE", false},
        {"application/zip", std::nullopt, "doc", "FILE", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mediaType);
        const QString mediaType = QString::fromLatin1(row.mediaType);
        EXPECT_EQ(fileSymbolName(mediaType), QString::fromLatin1(row.symbol));
        EXPECT_EQ(fileLabel(mediaType, row.filename), QString::fromLatin1(row.label));
        EXPECT_EQ(isImageMediaType(mediaType), row.image);
    }
    EXPECT_EQ(proposedDownloadName(std::nullopt), QStringLiteral("download"));
    EXPECT_EQ(proposedDownloadName(QStringLiteral("report.pdf")), QStringLiteral("report.pdf"));
    EXPECT_EQ(proposedDownloadName(QStringLiteral("../../.bashrc")), QStringLiteral(".bashrc"));
    EXPECT_EQ(proposedDownloadName(QStringLiteral("/etc/")), QStringLiteral("download"));
    EXPECT_EQ(proposedDownloadName(QStringLiteral("a/..")), QStringLiteral("download"));

    EXPECT_TRUE(fileServerUrl(QStringLiteral("https://files.example/a.png")));
    EXPECT_FALSE(fileServerUrl(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(fileServerUrl(QStringLiteral("data:image/png;base64,AAAA")));
    EXPECT_FALSE(fileServerUrl(QStringLiteral("not a url")));
    EXPECT_FALSE(fileServerUrl(QStringLiteral("/relative/path.png")));
}

class FilePartViewTest : public ::testing::Test {
protected:
    vx::test::ScriptedHttpServer server;
    QWidget window;
    QTemporaryDir folder;

    void SetUp() override
    {
        window.resize(400, 300);
        window.show();
    }
    QString url(const char* path) const { return server.url(QString::fromLatin1(path)).toString(); }
};

TEST_F(FilePartViewTest, AThumbnailFillsTheTileAndAFailureShowsTheIconTile)
{
    server.enqueue(pngResponse(400, 200));
    FilePartView image(&window);
    image.setPart(filePart(QStringLiteral("image/png"), std::nullopt, url("/a.png")));
    image.show();
    EXPECT_EQ(image.content(), FilePartView::Content::loading);
    EXPECT_FALSE(image.hasDownloadBadge());
    ASSERT_TRUE(vx::test::waitUntil([&] { return image.content() != FilePartView::Content::loading; }));
    EXPECT_EQ(image.content(), FilePartView::Content::thumbnail);
    EXPECT_EQ(image.size(), QSize(88, 88));
    // Decoded scaled to cover the tile, not at full size.
    EXPECT_EQ(image.thumbnail().height(), qRound(88 * image.devicePixelRatioF()));
    EXPECT_LT(image.thumbnail().width(), 400);

    server.enqueue(ScriptedResponse::text(404, "missing"));
    FilePartView missing(&window);
    missing.setPart(filePart(QStringLiteral("image/png"), QStringLiteral("cat.png"), url("/missing.png")));
    ASSERT_TRUE(vx::test::waitUntil([&] { return missing.content() != FilePartView::Content::loading; }));
    EXPECT_EQ(missing.content(), FilePartView::Content::icon);
    EXPECT_EQ(missing.iconTile()->symbol(), QStringLiteral("photo"));
    EXPECT_EQ(missing.iconTile()->label(), QStringLiteral("cat.png"));

    ScriptedResponse slow = pngResponse(10, 10);
    slow.headDelayMs = 3000;
    server.enqueue(slow);
    FilePartView waiting(&window);
    waiting.setPart(filePart(QStringLiteral("image/jpeg"), std::nullopt, url("/slow.jpg")));
    QTest::qWait(100);
    EXPECT_EQ(waiting.content(), FilePartView::Content::loading);

    // A URL of another scheme is never fetched.
    const std::size_t requests = server.requests().size();
    FilePartView local(&window);
    local.setPart(filePart(QStringLiteral("image/png"), std::nullopt, QStringLiteral("file:///etc/hosts")));
    EXPECT_EQ(local.content(), FilePartView::Content::icon);
    QTest::qWait(50);
    EXPECT_EQ(server.requests().size(), requests);
}

TEST_F(FilePartViewTest, LabelsAndSymbolsScaleWithTheZoomWhileTheTileStays)
{
    chatui::setZoomLevel(&window, 2.0);
    FilePartView pdf(&window);
    pdf.setPart(filePart(QStringLiteral("application/pdf"),
                         QStringLiteral("a very long file name that wraps over lines.pdf"),
                         QStringLiteral("https://files.example/a.pdf")));
    pdf.show();
    EXPECT_TRUE(pdf.hasDownloadBadge());
    EXPECT_EQ(pdf.content(), FilePartView::Content::icon);
    EXPECT_EQ(pdf.size(), QSize(88, 88));
    EXPECT_EQ(pdf.accessibleName(), QStringLiteral("a very long file name that wraps over lines.pdf"));
    const QFont label = zoomedFont(pdf.iconTile(), 14);
    EXPECT_NEAR(label.pointSizeF() * pdf.logicalDpiY() / 72.0, 28.0, 1e-9);
    const QStringList lines = pdf.iconTile()->shownLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
}

TEST_F(FilePartViewTest, TappingAnImageOpensThePreviewFittedOrTheIconTileWhenTheUrlDoesNotParse)
{
    server.enqueue(pngResponse(40, 40));
    server.enqueue(pngResponse(1200, 900));
    FilePartView image(&window);
    image.setPart(filePart(QStringLiteral("image/png"), std::nullopt, url("/a.png")));
    ASSERT_TRUE(vx::test::waitUntil([&] { return image.content() == FilePartView::Content::thumbnail; }));
    QTest::mouseClick(&image, Qt::LeftButton);
    auto* preview = window.findChild<ImagePreviewDialog*>();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->windowModality(), Qt::WindowModal);
    EXPECT_GE(preview->minimumWidth(), 480);
    EXPECT_GE(preview->minimumHeight(), 360);
    ASSERT_TRUE(vx::test::waitUntil([&] { return preview->content() == FilePartView::Content::thumbnail; }));
    EXPECT_EQ(preview->image().size(), QSize(1200, 900));
    QPointer<ImagePreviewDialog> closing(preview);
    QTest::keyClick(preview, Qt::Key_Escape);
    EXPECT_TRUE(vx::test::waitUntil([&] { return closing.isNull(); }));

    FilePartView broken(&window);
    broken.setPart(filePart(QStringLiteral("image/png"), std::nullopt, QStringLiteral("::not a url")));
    EXPECT_EQ(broken.content(), FilePartView::Content::icon);
    broken.tap();
    auto* empty = window.findChild<ImagePreviewDialog*>();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->content(), FilePartView::Content::icon);
    empty->close();
}

TEST_F(FilePartViewTest, ADownloadProposesTheNameAndSavesAWholeAnswerWithoutCredentials)
{
    // The first answer tries to set a cookie; nothing may send it back.
    ScriptedResponse body = ScriptedResponse::text(200, "%PDF-1.7 whole body", "application/pdf");
    body.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("session=secret; Path=/")));
    server.enqueue(body);
    server.enqueue(ScriptedResponse::text(200, "second", "application/pdf"));

    FilePartView pdf(&window);
    pdf.setPart(filePart(QStringLiteral("application/pdf"), std::nullopt, url("/files/report")));
    QTest::mouseClick(&pdf, Qt::LeftButton);
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(vx::test::waitUntil([&] { return (dialog = openDownloadDialog()) != nullptr; }));
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    ASSERT_FALSE(dialog->selectedFiles().isEmpty());
    EXPECT_EQ(QFileInfo(dialog->selectedFiles().front()).fileName(), QStringLiteral("download"));
    const QString target = folder.filePath(QStringLiteral("saved.pdf"));
    dialog->selectFile(target);
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(vx::test::waitUntil([&] { return QFile::exists(target); }));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("%PDF-1.7 whole body"));

    PlainDownload* again =
        PlainDownload::start(server.url(QStringLiteral("/files/again")), folder.filePath(QStringLiteral("again.pdf")));
    bool ended = false;
    QObject::connect(again, &PlainDownload::finished, [&](bool) { ended = true; });
    ASSERT_TRUE(vx::test::waitUntil([&] { return ended; }));
    for (const auto& request : server.requests()) {
        SCOPED_TRACE(request.target.toStdString());
        EXPECT_EQ(request.method, QByteArray("GET"));
        EXPECT_FALSE(request.hasHeader("Authorization"));
        EXPECT_FALSE(request.hasHeader("X-Installation-Id"));
        EXPECT_FALSE(request.hasHeader("Cookie"));
    }

    // A file with no URL that parses does nothing at all.
    FilePartView nowhere(&window);
    nowhere.setPart(filePart(QStringLiteral("application/pdf"), std::nullopt, QStringLiteral("ftp://files.example/a")));
    nowhere.tap();
    QTest::qWait(20);
    EXPECT_EQ(openDownloadDialog(), nullptr);
}

TEST_F(FilePartViewTest, AFailedOrCutDownloadLeavesTheChosenFileAsItWas)
{
    const QString target = folder.filePath(QStringLiteral("keep.txt"));
    const auto writeOriginal = [&] {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("the user's own file");
    };
    const auto contents = [&] {
        QFile file(target);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    };
    const auto run = [&](ScriptedResponse response) {
        server.enqueue(std::move(response));
        vx::test::PrintedLines printed;
        PlainDownload* download = PlainDownload::start(server.url(QStringLiteral("/f")), target);
        std::optional<bool> saved;
        QObject::connect(download, &PlainDownload::finished, [&](bool value) { saved = value; });
        EXPECT_TRUE(vx::test::waitUntil([&] { return saved.has_value(); }));
        return std::make_pair(saved.value_or(true), printed.lines());
    };

    writeOriginal();
    auto [saved404, lines404] = run(ScriptedResponse::text(404, "<html>Not Found</html>", "text/html"));
    EXPECT_FALSE(saved404);
    EXPECT_EQ(lines404, QStringList{"Download failed: HTTP 404"});
    EXPECT_EQ(contents(), QByteArray("the user's own file"));

    ScriptedResponse cut;
    cut.status = 200;
    cut.pieces = {{0, "first part of a longer "}, {20, "body"}};
    cut.closeMidStream = true;
    auto [savedCut, linesCut] = run(cut);
    EXPECT_FALSE(savedCut);
    ASSERT_EQ(linesCut.size(), 1);
    EXPECT_TRUE(linesCut[0].startsWith(QStringLiteral("Download failed: ")));
    EXPECT_EQ(contents(), QByteArray("the user's own file"));

    auto [savedWhole, linesWhole] = run(ScriptedResponse::text(201, "replaced"));
    EXPECT_TRUE(savedWhole);
    EXPECT_TRUE(linesWhole.isEmpty());
    EXPECT_EQ(contents(), QByteArray("replaced"));
}

TEST(DataAndSourcePartViews, OnlyTheSelectionPreviewShowsAndSourcesArePills)
{
    using Schemas = Components::Schemas::DataChunk;
    QWidget host;
    const auto dataPart = [](const char* json) { return MessagePart::decode(json::Decoder(Json::parse(json))); };
    const auto maker = filePartViewMaker();

    std::unique_ptr<PartView> preview(maker(
        dataPart(R"({"type":"data-","data":{"type":"data-selectionContextPreview","data":{"preview":"quoted words"}}})"),
        &host));
    auto* previewView = qobject_cast<DataPartView*>(preview.get());
    ASSERT_TRUE(previewView && previewView->quote());
    EXPECT_EQ(previewView->quote()->text(), QStringLiteral("quoted words"));
    EXPECT_EQ(previewView->quote()->buttonSlot(), nullptr);

    std::unique_ptr<PartView> windows(maker(
        dataPart(
            R"({"type":"data-","data":{"type":"data-prefetchedOnScreenWindowList","data":{"result":"<screens/>","timestamp":1}}})"),
        &host));
    auto* windowsView = qobject_cast<DataPartView*>(windows.get());
    ASSERT_TRUE(windowsView);
    EXPECT_FALSE(windowsView->quote());
    EXPECT_TRUE(windowsView->isHidden());

    std::unique_ptr<PartView> link(
        maker(MessagePart::sourceURL(SourceURLPart(QStringLiteral("s1"), QStringLiteral("https://example.org/page"),
                                                   std::nullopt, std::nullopt)),
              &host));
    auto* pill = qobject_cast<SourcePillView*>(static_cast<SourcePartView*>(link.get())->pill());
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->text(), QStringLiteral("https://example.org/page"));
    EXPECT_EQ(pill->systemImage(), QStringLiteral("link"));
    EXPECT_EQ(pill->accessibleName(), QStringLiteral("Source link: https://example.org/page"));

    std::unique_ptr<PartView> document(maker(
        MessagePart::sourceDocument(SourceDocumentPart(QStringLiteral("s2"), QStringLiteral("application/pdf"),
                                                       QStringLiteral("Handbook"), QStringLiteral("h.pdf"), std::nullopt)),
        &host));
    pill = qobject_cast<SourcePillView*>(static_cast<SourcePartView*>(document.get())->pill());
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->accessibleName(), QStringLiteral("Source document: Handbook"));
    EXPECT_EQ(pill->systemImage(), QStringLiteral("doc.text"));

    EXPECT_EQ(maker(MessagePart::text(TextPart(SharedText(QStringLiteral("hi")))), &host), nullptr);
    (void)sizeof(Schemas);
}

} // namespace

// The attachment chips on real files: nothing for an empty collection, the upload states as
// the chips show them, the thumbnail decoded once at the tile's size, the remove button and
// the preview of a picture.

#include "chat-ui/attachments/AttachmentChips.h"
#include "chat-ui/common/ImageDecoding.h"
#include "chat/attachments/UploadableAttachments.h"
#include "tests/chat-ui/ManualAnimationDriver.h"
#include "tests/support/VirtualScheduler.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>

using namespace vx;
using namespace std::chrono_literals;
using vx::chatui::AttachmentChip;
using vx::chatui::AttachmentChipRow;
using vx::chatui::ImageFit;

namespace {

// Uploads that take a virtual second; files named "bad..." fail.
QCoro::Task<QUrl> chipsSlowUpload(Scheduler* clock, QUrl url)
{
    co_await clock->sleep(1000ms);
    if (url.fileName().startsWith(QStringLiteral("bad")))
        throw Error(QStringLiteral("Upload failed: Rate limit exceeded"));
    co_return QUrl(QStringLiteral("https://files.example/") + url.fileName());
}

class AttachmentChipsTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    vx::test::VirtualScheduler clock;
    vx::test::ManualAnimationDriver animations;
    std::unique_ptr<UploadableAttachmentCollection> uploads;
    std::unique_ptr<QWidget> window;
    AttachmentChipRow* row = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        Scheduler* scheduler = &clock;
        uploads = std::make_unique<UploadableAttachmentCollection>(
            AttachmentPolicy::composer(), [scheduler](QUrl url) { return chipsSlowUpload(scheduler, std::move(url)); });
        window = std::make_unique<QWidget>();
        window->resize(420, 200);
        auto* layout = new QVBoxLayout(window.get());
        row = new AttachmentChipRow(uploads.get(), window.get());
        layout->addWidget(row);
        layout->addStretch();
        window->show();
    }

    // Uploads a test left waiting end with it.
    void TearDown() override { clock.advance(2000ms); }

    QUrl picture(const QString& name, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = folder.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return QUrl::fromLocalFile(path);
    }

    QUrl textFile(const QString& name)
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("notes\n");
        return QUrl::fromLocalFile(file.fileName());
    }

    // Starts the uploads queued by add() (they begin on the next turn of the event loop).
    static void startQueuedUploads() { QCoreApplication::processEvents(); }

    AttachmentChip* chipNamed(const QString& name) const
    {
        for (AttachmentChip* chip : row->chips())
            if (chip->attachment()->name() == name)
                return chip;
        return nullptr;
    }
};

TEST_F(AttachmentChipsTest, AnEmptyCollectionTakesNoRoomAndTheRowComesAndGoesWithItsChips)
{
    QApplication::processEvents();
    EXPECT_FALSE(row->isVisible());
    EXPECT_EQ(row->sizeHint().height(), 0);

    uploads->add({textFile(QStringLiteral("a.txt")), textFile(QStringLiteral("b.txt"))});
    QApplication::processEvents();
    ASSERT_EQ(row->chips().size(), 2u);
    EXPECT_TRUE(row->isVisible());
    EXPECT_EQ(row->sizeHint().height(), 96);
    EXPECT_EQ(row->chips()[0]->size(), QSize(88, 88));
    // In the order added, 6 apart after the 6 of padding.
    EXPECT_EQ(row->chips()[0]->x(), 6);
    EXPECT_EQ(row->chips()[1]->x(), 6 + 88 + 6);

    uploads->remove(*row->chips()[0]->attachment());
    uploads->remove(*row->chips()[0]->attachment());
    QApplication::processEvents();
    EXPECT_TRUE(row->chips().empty());
    EXPECT_FALSE(row->isVisible());
}

TEST_F(AttachmentChipsTest, ChipsShowEachUploadStateWithTheirBadgesFading)
{
    uploads->add({textFile(QStringLiteral("good.txt")), textFile(QStringLiteral("bad.txt"))});
    AttachmentChip* good = chipNamed(QStringLiteral("good.txt"));
    AttachmentChip* bad = chipNamed(QStringLiteral("bad.txt"));
    ASSERT_TRUE(good && bad);
    // Pending: no badge, no tooltip.
    EXPECT_EQ(good->uploadingBadgeOpacity(), 0);
    EXPECT_TRUE(good->toolTip().isEmpty());

    startQueuedUploads();
    ASSERT_EQ(good->attachment()->status().kind, UploadStatus::Kind::uploading);
    animations.advanceBy(100);
    EXPECT_GT(good->uploadingBadgeOpacity(), 0);
    EXPECT_LT(good->uploadingBadgeOpacity(), 1);
    animations.advanceBy(400);
    EXPECT_EQ(good->uploadingBadgeOpacity(), 1);
    EXPECT_EQ(good->failedBadgeOpacity(), 0);

    clock.advance(1000ms);
    ASSERT_EQ(good->attachment()->status().kind, UploadStatus::Kind::uploaded);
    ASSERT_EQ(bad->attachment()->status().kind, UploadStatus::Kind::failed);
    animations.advanceBy(500);
    EXPECT_EQ(good->uploadingBadgeOpacity(), 0);
    EXPECT_EQ(good->failedBadgeOpacity(), 0);
    EXPECT_TRUE(good->toolTip().isEmpty());
    EXPECT_EQ(bad->uploadingBadgeOpacity(), 0);
    EXPECT_EQ(bad->failedBadgeOpacity(), 1);
    EXPECT_EQ(bad->toolTip(), QStringLiteral("Upload failed"));
    EXPECT_EQ(bad->accessibleName(), QStringLiteral("bad.txt, Upload failed"));
    EXPECT_EQ(bad->removeButton()->accessibleName(), QStringLiteral("Remove bad.txt"));
}

TEST_F(AttachmentChipsTest, APictureIsDecodedOnceAtTheTilesSize)
{
    const int before = chatui::startedImageDecodings();
    uploads->add({picture(QStringLiteral("wide.png"), QSize(400, 200))});
    AttachmentChip* chip = chipNamed(QStringLiteral("wide.png"));
    ASSERT_TRUE(chip);
    ASSERT_TRUE(vx::test::waitUntil([&] { return !chip->isDecodingThumbnail(); }));
    const qreal ratio = chip->devicePixelRatioF();
    // Filling the square: the short side is the tile's, the long one is cut when drawn.
    EXPECT_EQ(chip->thumbnail().size(), QSize(int(176 * ratio), int(88 * ratio)));
    const qint64 key = chip->thumbnail().cacheKey();

    // Upload states, another file, repaints: the same chip, no new decoding.
    startQueuedUploads();
    clock.advance(1000ms);
    uploads->add({textFile(QStringLiteral("b.txt"))});
    for (int i = 0; i < 3; ++i)
        chip->repaint();
    QApplication::processEvents();
    EXPECT_EQ(chipNamed(QStringLiteral("wide.png")), chip);
    EXPECT_EQ(chip->thumbnail().cacheKey(), key);
    EXPECT_EQ(chatui::startedImageDecodings() - before, 1);
}

TEST_F(AttachmentChipsTest, OnlyAPictureOpensAWindowModalPreviewThatEscapeCloses)
{
    uploads->add({picture(QStringLiteral("photo.png"), QSize(1200, 900)), textFile(QStringLiteral("notes.txt"))});
    AttachmentChip* photo = chipNamed(QStringLiteral("photo.png"));
    AttachmentChip* notes = chipNamed(QStringLiteral("notes.txt"));
    ASSERT_TRUE(photo && notes);
    ASSERT_TRUE(vx::test::waitUntil([&] { return !photo->isDecodingThumbnail(); }));

    QTest::mouseClick(notes, Qt::LeftButton, {}, QPoint(40, 60));
    EXPECT_EQ(notes->preview(), nullptr);

    QTest::mouseClick(photo, Qt::LeftButton, {}, QPoint(40, 60));
    QPointer<chatui::AttachmentPreview> preview = photo->preview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->windowModality(), Qt::WindowModal);
    EXPECT_GE(preview->minimumWidth(), 480);
    EXPECT_GE(preview->minimumHeight(), 360);
    ASSERT_TRUE(vx::test::waitUntil([&] { return !preview->isDecoding(); }));
    EXPECT_FALSE(preview->isShowingName());
    EXPECT_FALSE(preview->image().isNull());
    // A second click while it is open opens no second preview.
    QTest::mouseClick(photo, Qt::LeftButton, {}, QPoint(40, 60));
    EXPECT_EQ(photo->preview(), preview.data());

    QTest::keyClick(preview.data(), Qt::Key_Escape);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(preview.isNull());
}

TEST_F(AttachmentChipsTest, APictureThatCannotBeReadAnyMoreShowsItsNameInThePreview)
{
    const QUrl url = picture(QStringLiteral("gone.png"), QSize(300, 300));
    uploads->add({url});
    AttachmentChip* chip = chipNamed(QStringLiteral("gone.png"));
    ASSERT_TRUE(chip);
    ASSERT_TRUE(vx::test::waitUntil([&] { return !chip->isDecodingThumbnail(); }));
    QFile::remove(url.toLocalFile());
    chip->activate();
    ASSERT_TRUE(chip->preview());
    ASSERT_TRUE(vx::test::waitUntil([&] { return !chip->preview()->isDecoding(); }));
    EXPECT_TRUE(chip->preview()->isShowingName());
    chip->preview()->close();
}

TEST_F(AttachmentChipsTest, TheRemoveButtonRemovesExactlyItsChip)
{
    uploads->add({textFile(QStringLiteral("a.txt")), textFile(QStringLiteral("b.txt")), textFile(QStringLiteral("c.txt"))});
    AttachmentChip* middle = chipNamed(QStringLiteral("b.txt"));
    ASSERT_TRUE(middle);
    // The cross's circle is centred 15 from the tile's top and right edges.
    EXPECT_EQ(middle->removeButton()->geometry().topLeft() + QPoint(6 + 9, 6 + 9), QPoint(88 - 15, 15));
    QTest::mouseClick(middle->removeButton(), Qt::LeftButton);
    QApplication::processEvents();
    QStringList names;
    for (const auto& member : uploads->attachments())
        names.append(member->name());
    EXPECT_EQ(names, (QStringList{QStringLiteral("a.txt"), QStringLiteral("c.txt")}));
    ASSERT_EQ(row->chips().size(), 2u);
}

TEST_F(AttachmentChipsTest, ManyChipsScrollSidewaysWithoutABar)
{
    QList<QUrl> files;
    for (int i = 0; i < 6; ++i)
        files.append(textFile(QStringLiteral("f%1.txt").arg(i)));
    uploads->add(files);
    QApplication::processEvents();
    const int overflow = 6 + 6 * 88 + 5 * 6 + 6 - row->width();
    ASSERT_GT(overflow, 0);
    QWheelEvent wheel(QPointF(50, 40), row->mapToGlobal(QPointF(50, 40)), QPoint(), QPoint(0, -2400), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(row, &wheel);
    EXPECT_EQ(row->scrollOffset(), overflow);
    EXPECT_TRUE(row->findChildren<QScrollBar*>().isEmpty());
}

TEST(ImageDecodingSize, ScalesDownOnlyAndKeepsTheShape)
{
    struct Case {
        QSize natural, box;
        ImageFit fit;
        QSize expected;
    };
    const Case cases[] = {
        {{400, 200}, {88, 88}, ImageFit::fill, {176, 88}},
        {{400, 200}, {88, 88}, ImageFit::fit, {88, 44}},
        {{50, 20}, {88, 88}, ImageFit::fill, {50, 20}}, // never scaled up
        {{8000, 6000}, {1600, 1200}, ImageFit::fit, {1600, 1200}},
        {{1, 9000}, {88, 88}, ImageFit::fit, {1, 88}},
        {{0, 0}, {88, 88}, ImageFit::fill, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chatui::decodingSize(c.natural, c.box, c.fit), c.expected)
            << c.natural.width() << "x" << c.natural.height();
}

} // namespace

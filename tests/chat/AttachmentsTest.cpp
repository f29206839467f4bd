// Attachments on real files in a temporary folder: identity, the policy's refusals in their
// order and texts, and the uploadable collection with an uploader in virtual time.

#include "chat/attachments/UploadableAttachments.h"
#include "tests/support/VirtualScheduler.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace vx;

namespace {

class AttachmentFiles {
public:
    AttachmentFiles() { EXPECT_TRUE(dir_.isValid()); }

    // A file of `size` bytes (sparse) with the given name.
    QUrl make(const QString& name, qint64 size = 10, const QByteArray& head = "hello")
    {
        QFile file(dir_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (size > 0)
            file.write(head.left(size));
        EXPECT_TRUE(file.resize(size));
        file.close();
        return QUrl::fromLocalFile(file.fileName());
    }
    QString path(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

QString refusalOf(const AttachmentPolicy& policy, const Attachment& candidate, const std::vector<const Attachment*>& members)
{
    try {
        validateAttachment(policy, candidate, members);
        return QStringLiteral("accepted");
    } catch (const AttachmentPolicyError& error) {
        return error.localizedDescription();
    }
}

const QString allowedKinds =
    QStringLiteral("File type not allowed (allowed: image, audio, audiovisual content, movie, video, text, PDF document)");

TEST(AttachmentPolicy, RefusesInTheOrderSizeTypeCountTotal)
{
    AttachmentFiles files;
    const AttachmentPolicy policy = AttachmentPolicy::composer();
    const Attachment exact(files.make(QStringLiteral("exact.txt"), 50'000'000));
    const Attachment tooLarge(files.make(QStringLiteral("large.txt"), 50'000'001));
    const Attachment largeZip(files.make(QStringLiteral("large.zip"), 50'000'001, "PK\x03\x04"));
    const Attachment zip(files.make(QStringLiteral("archive.zip"), 100, "PK\x03\x04"));
    const Attachment png(files.make(QStringLiteral("picture.png"), 100, "\x89PNG\r\n\x1a\n"));
    const Attachment pdf(files.make(QStringLiteral("paper.pdf"), 100, "%PDF-1.4\n"));
    const Attachment mp3(files.make(QStringLiteral("song.mp3"), 100, "ID3"));
    const Attachment text(files.make(QStringLiteral("notes.txt"), 100));
    const Attachment empty(files.make(QStringLiteral("empty.txt"), 0));
    const Attachment forty1(files.make(QStringLiteral("forty1.txt"), 40'000'000));
    const Attachment forty2(files.make(QStringLiteral("forty2.txt"), 40'000'000));
    const Attachment thirty(files.make(QStringLiteral("thirty.txt"), 30'000'000));
    const Attachment twenty(files.make(QStringLiteral("twenty.txt"), 20'000'000));

    struct Row {
        const char* name;
        const Attachment* candidate;
        std::vector<const Attachment*> members;
        QString expected;
    };
    const std::vector<const Attachment*> six(6, &text);
    const std::vector<Row> rows = {
        {"exactly the file limit", &exact, {}, "accepted"},
        {"one byte more", &tooLarge, {}, "File is too large (max 50 MB)"},
        {"too large beats the type", &largeZip, {}, "File is too large (max 50 MB)"},
        {"a zip archive", &zip, {}, allowedKinds},
        {"an image", &png, {}, "accepted"},
        {"a PDF", &pdf, {}, "accepted"},
        {"a sound", &mp3, {}, "accepted"},
        {"plain text", &text, {}, "accepted"},
        {"an empty file", &empty, {&forty1, &forty2}, "accepted"},
        {"a seventh file, even one already held", &text, six, "Too many files (max 6)"},
        {"the type beats the count", &zip, six, allowedKinds},
        {"over the total", &thirty, {&forty1, &forty2}, "Total size exceeds limit (max 100 MB)"},
        {"exactly the total", &twenty, {&forty1, &forty2}, "accepted"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(refusalOf(policy, *row.candidate, row.members), row.expected);
    }
    EXPECT_EQ(png.mimeType(), QStringLiteral("image/png"));
    EXPECT_EQ(pdf.mimeType(), QStringLiteral("application/pdf"));
}

TEST(AttachmentPolicy, SizesReadInMegabytes)
{
    EXPECT_EQ(formatMegabytes(50'000'000), QStringLiteral("50 MB"));
    EXPECT_EQ(formatMegabytes(100'000'000), QStringLiteral("100 MB"));
    EXPECT_EQ(formatMegabytes(1'500'000), QStringLiteral("1.5 MB"));
}

TEST(Attachment, IsKnownByTheFileItselfNotByItsPathOrBytes)
{
    AttachmentFiles files;
    const QUrl url = files.make(QStringLiteral("report.txt"), 20);
    const Attachment first(url);
    const Attachment again(url);
    EXPECT_TRUE(first.isSameFile(again));
    EXPECT_EQ(qHash(first.identity()), qHash(again.identity()));
    EXPECT_EQ(first.name(), QStringLiteral("report.txt"));
    EXPECT_EQ(first.size(), 20);

    // Another file with the same bytes is another attachment.
    QFile::copy(files.path(QStringLiteral("report.txt")), files.path(QStringLiteral("copy.txt")));
    EXPECT_FALSE(first.isSameFile(Attachment(QUrl::fromLocalFile(files.path(QStringLiteral("copy.txt"))))));

    // Saved anew under the same path (written to a new file, then moved over it).
    files.make(QStringLiteral("report.new"), 20);
    QFile::remove(files.path(QStringLiteral("report.txt")));
    QFile::rename(files.path(QStringLiteral("report.new")), files.path(QStringLiteral("report.txt")));
    EXPECT_FALSE(first.isSameFile(Attachment(url)));

    // Identities are compared whole, never through their hash.
    const FileIdentity a{1, 2, 3, 4};
    FileIdentity b = a;
    b.nanoseconds = 5;
    EXPECT_FALSE(a == b);
}

TEST(Attachment, ReadsOnlyLocalFilesThatExist)
{
    AttachmentFiles files;
    EXPECT_THROW(Attachment(QUrl::fromLocalFile(files.path(QStringLiteral("missing.txt")))), Error);
    EXPECT_THROW(Attachment(QUrl(QStringLiteral("https://example.com/a.png"))), Error);
    EXPECT_THROW(Attachment(QUrl::fromLocalFile(QDir::tempPath())), Error);
}

class UploadableAttachmentsTest : public ::testing::Test {
protected:
    vx::test::VirtualScheduler clock;
    AttachmentFiles files;
    QStringList uploads;
    QStringList failing;
    FileUploader uploader = [this](QUrl url) -> QCoro::Task<QUrl> {
        uploads.append(url.fileName());
        co_await clock.sleep(Milliseconds(100));
        if (failing.contains(url.fileName()))
            throw Error(QStringLiteral("Upload failed: Rate limit exceeded"));
        co_return QUrl(QStringLiteral("https://files.example/") + url.fileName());
    };
    UploadableAttachmentCollection collection{AttachmentPolicy::composer(), uploader};

    QStringList statuses() const
    {
        static const char* names[] = {"pending", "uploading", "uploaded", "failed"};
        QStringList list;
        for (const auto& member : collection.attachments())
            list.append(member->name() + QLatin1Char(':') + QString::fromLatin1(names[int(member->status().kind)]));
        return list;
    }
    static void processEvents() { QCoreApplication::processEvents(); }
};

TEST_F(UploadableAttachmentsTest, EachNewFileUploadsOnceFromPendingToUploadedOrFailed)
{
    failing << "b.txt";
    const QUrl a = files.make(QStringLiteral("a.txt"));
    const QUrl b = files.make(QStringLiteral("b.txt"));
    collection.add({a, b, a, files.make(QStringLiteral("c.zip"), 10, "PK\x03\x04"),
                    QUrl::fromLocalFile(files.path(QStringLiteral("gone.txt"))), QUrl(QStringLiteral("https://x/y.png"))});
    EXPECT_EQ(statuses(), (QStringList{"a.txt:pending", "b.txt:pending"}));
    EXPECT_FALSE(collection.hasUploadInProgress());
    ASSERT_EQ(collection.errors().size(), 1u);
    EXPECT_EQ(collection.errors()[0].first.fileName(), QStringLiteral("c.zip"));

    processEvents();
    EXPECT_EQ(statuses(), (QStringList{"a.txt:uploading", "b.txt:uploading"}));
    EXPECT_TRUE(collection.hasUploadInProgress());
    EXPECT_EQ(collection.attachments()[0]->status().progress, 0.0);
    clock.advance(Milliseconds(100));
    EXPECT_EQ(statuses(), (QStringList{"a.txt:uploaded", "b.txt:failed"}));
    EXPECT_EQ(collection.attachments()[0]->status().url, QUrl(QStringLiteral("https://files.example/a.txt")));
    EXPECT_TRUE(collection.attachments()[1]->status().retryable);
    EXPECT_EQ(uploads, (QStringList{"a.txt", "b.txt"}));

    // Adding the uploaded file again changes nothing and uploads nothing; errors are cleared.
    collection.add({a});
    processEvents();
    EXPECT_TRUE(collection.errors().empty());
    EXPECT_EQ(statuses(), (QStringList{"a.txt:uploaded", "b.txt:failed"}));
    EXPECT_EQ(uploads.size(), 2);
}

TEST_F(UploadableAttachmentsTest, TheSeventhFileIsRefusedAndARemovedUploadGoesOn)
{
    QList<QUrl> urls;
    for (int i = 1; i <= 7; ++i)
        urls.append(files.make(QStringLiteral("f%1.txt").arg(i)));
    urls.append(urls[6]); // refused twice: one entry, the later refusal
    collection.add(urls);
    EXPECT_EQ(collection.attachments().size(), 6u);
    ASSERT_EQ(collection.errors().size(), 1u);
    EXPECT_EQ(collection.errors()[0].second.localizedDescription(), QStringLiteral("Too many files (max 6)"));

    processEvents();
    // Only the upload holds the removed one: it lives until its upload ends, and no longer.
    const std::weak_ptr<UploadableAttachment> removed = collection.attachments()[0];
    QObject watcher;
    std::vector<UploadStatus::Kind> seen;
    QObject::connect(removed.lock().get(), &UploadableAttachment::statusChanged, &watcher,
                     [&] { seen.push_back(removed.lock()->status().kind); });
    collection.remove(*removed.lock());
    EXPECT_EQ(collection.attachments().size(), 5u);
    EXPECT_FALSE(removed.expired());
    clock.advance(Milliseconds(100));
    EXPECT_EQ(seen, std::vector<UploadStatus::Kind>{UploadStatus::Kind::uploaded});
    EXPECT_TRUE(removed.expired());
    EXPECT_EQ(uploads.size(), 6);
}

TEST(UploadableAttachment, PreviewsReadableImagesOnly)
{
    AttachmentFiles files;
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(files.path(QStringLiteral("red.png"))));
    const auto preview = UploadableAttachment(QUrl::fromLocalFile(files.path(QStringLiteral("red.png")))).previewImage();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->size(), QSize(4, 3));
    EXPECT_FALSE(UploadableAttachment(files.make(QStringLiteral("paper.pdf"), 100, "%PDF-1.4\n")).previewImage());
    EXPECT_FALSE(UploadableAttachment(files.make(QStringLiteral("broken.png"), 100, "not a png")).previewImage());
}

} // namespace

// The Documents tab over the real pipeline objects on a temporary home: the queue with a file
// processor the test finishes and a fake embedder, the database, the pause controller on a
// fake power monitor, the scanner with a fake watcher; counters in virtual time.
#include "core/notifications/NotificationCenter.h"
#include "core/preferences/InMemoryPreferences.h"
#include "documents/database/DocumentDatabase.h"
#include "documents/extraction/FileHandlers.h"
#include "documents/locations/DocumentLocationsManager.h"
#include "documents/pipeline/PipelineNotifications.h"
#include "documents/processing/FakeEmbedder.h"
#include "documents/processing/PauseController.h"
#include "documents/processing/ProcessingQueue.h"
#include "documents/scanning/ScannerService.h"
#include "platform/filesystem/FakeWatchers.h"
#include "platform/power/FakePowerStateMonitor.h"
#include "settings/documents/DocumentsTab.h"
#include "tests/documents/support/PipelineSupport.h"
#include "tests/settings/support/SettingsTestSupport.h"
#include "tests/support/TaskResults.h"
#include "tests/support/VirtualScheduler.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QFile>
#include <QLabel>
#include <QTest>

using namespace vx;
using namespace vx::test;
using namespace std::chrono_literals;

namespace {

class DocumentsTabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(home);
        for (const char* name : {"Documents", "Downloads", "Music"})
            QDir().mkpath(QDir(home).filePath(QString::fromLatin1(name)));
        // The user's folders, as the desktop names them.
        QFile dirs(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"));
        QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME"));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
        dirs.write(QStringLiteral(
                       "XDG_DOCUMENTS_DIR=\"%1/Documents\"\nXDG_DOWNLOAD_DIR=\"%1/Downloads\"\nXDG_MUSIC_DIR=\"%1/Music\"\n"
                       "XDG_DESKTOP_DIR=\"$HOME\"\n")
                       .arg(home)
                       .toUtf8());
        dirs.close();
        locations.emplace(preferences, home);
        pause.emplace(power, center);
        queue.emplace(processor, database, embedder, center, scheduler);
        scanner.emplace(*locations, registry, center,
                        [](FileSystemWatcher::Callback callback, FileSystemWatcher::RescanHint hint) {
                            return std::make_unique<FakeFileSystemWatcher>(std::move(callback), std::move(hint));
                        });
        waitUntil([&] { return !scanner->isScanning(); });
        services.emplace(DocumentsServices{*locations, *pause, *scanner, *queue, database, scheduler, embedder});
    }
    void TearDown() override
    {
        tab.reset();
        processor.openAll();
        scanner.reset();
        queue.reset();
    }
    void showTab()
    {
        tab = std::make_unique<DocumentsTab>(*services, chooser);
        tab->resize(700, 900);
        tab->show();
        QCoreApplication::processEvents();
    }
    QStringList tabTexts() const { return visibleTexts(tab.get()); }
    QUrl file(const QString& name)
    {
        return QUrl::fromLocalFile(writeTextFile(home, QStringLiteral("Documents/") + name, "text"));
    }
    bool countersAre(int queued, int indexed, int skipped)
    {
        return waitUntil(
            [&] {
                const auto c = tab->counters();
                return c.queued == queued && c.indexed == indexed && c.skipped == skipped;
            },
            5000);
    }

    QTemporaryDir root{scratchTemplate()};
    QString home = root.filePath(QStringLiteral("home"));
    InMemoryPreferences preferences;
    std::optional<DocumentLocationsManager> locations;
    FileHandlerRegistry registry;
    NotificationCenter center;
    NotificationRecorder recorder{center, {documentNotifications::foldersUpdated}};
    FakePowerStateMonitor power{true};
    std::optional<PauseController> pause;
    VirtualScheduler scheduler;
    DocumentDatabase database{root.filePath(QStringLiteral("documents.sqlite3")), scheduler};
    FakeEmbedder embedder;
    GatedProcessor processor;
    std::optional<DocumentProcessingQueue> queue;
    std::optional<ScannerService> scanner;
    std::optional<DocumentsServices> services;
    ScriptedFolderChooser chooser;
    std::unique_ptr<DocumentsTab> tab;
};

} // namespace

TEST_F(DocumentsTabTest, CountersRefreshEveryTwoSecondsOnlyWhileShown)
{
    showTab();
    ASSERT_TRUE(countersAre(0, 0, 0));
    EXPECT_TRUE(tab->isRefreshing());
    const QUrl broken = file(QStringLiteral("broken.txt"));
    const QUrl good = file(QStringLiteral("good.txt"));
    const QUrl held = file(QStringLiteral("held.txt"));
    resultOf(queue->enqueue({broken, good, held}));
    resultOf(queue->processNext());
    ASSERT_TRUE(waitUntil([&] { return processor.heldCount() == 3; }));
    processor.fail(broken, QStringLiteral("The file could not be read."));
    processor.succeed(good);
    ASSERT_TRUE(waitUntil([&] { return resultOf(queue->statistics()).failed == 1 && resultOf(database.fileCount()) == 1; }));
    // Nothing changes before the next refresh; then the held file counts nowhere.
    QCoreApplication::processEvents();
    EXPECT_EQ(tab->counters().indexed, 0);
    scheduler.advance(2s);
    ASSERT_TRUE(countersAre(0, 1, 1));

    tab->hide();
    EXPECT_FALSE(tab->isRefreshing());
    processor.succeed(held);
    ASSERT_TRUE(waitUntil([&] { return resultOf(database.fileCount()) == 2; }));
    scheduler.advance(10s);
    QCoreApplication::processEvents();
    EXPECT_EQ(tab->counters().indexed, 1);
    tab->show();
    ASSERT_TRUE(countersAre(0, 2, 1));
}

TEST_F(DocumentsTabTest, SkippedFilesOpenNewestFirstAndRetryAllRescans)
{
    showTab();
    auto* skipped = tab->findChild<QAbstractButton*>(QStringLiteral("skippedTile"));
    ASSERT_TRUE(skipped);
    EXPECT_FALSE(skipped->isEnabled());
    tab->showFailedFiles();
    QTest::qWait(50);
    EXPECT_FALSE(tab->failedFilesSheet());

    const QUrl older = file(QStringLiteral("older.txt"));
    const QUrl newer = file(QStringLiteral("newer.txt"));
    resultOf(queue->enqueue({older}));
    resultOf(queue->processNext());
    ASSERT_TRUE(waitUntil([&] { return processor.heldCount() == 1; }));
    processor.fail(older, QStringLiteral("Older failure"));
    ASSERT_TRUE(waitUntil([&] { return resultOf(queue->statistics()).failed == 1; }));
    scheduler.advance(1s);
    resultOf(queue->enqueue({newer}));
    resultOf(queue->processNext());
    ASSERT_TRUE(waitUntil([&] { return processor.heldCount() == 1; }));
    processor.fail(newer, QStringLiteral("Newer failure"));
    ASSERT_TRUE(waitUntil([&] { return resultOf(queue->statistics()).failed == 2; }));
    scheduler.advance(2s);
    ASSERT_TRUE(countersAre(0, 0, 2));
    skipped = tab->findChild<QAbstractButton*>(QStringLiteral("skippedTile"));
    ASSERT_TRUE(waitUntil([&] {
        skipped = tab->findChild<QAbstractButton*>(QStringLiteral("skippedTile"));
        return skipped && skipped->isVisible() && skipped->isEnabled();
    }));
    QTest::mouseClick(skipped, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return tab->failedFilesSheet() != nullptr; }));
    FailedFilesSheet* sheet = tab->failedFilesSheet();
    EXPECT_EQ(sheet->rowCount(), 2);
    ASSERT_EQ(tab->failedFiles().size(), 2);
    EXPECT_EQ(tab->failedFiles()[0].url, newer);
    EXPECT_EQ(tab->failedFiles()[0].errorMessage, QStringLiteral("Newer failure"));
    QStringList texts = visibleTexts(sheet);
    EXPECT_TRUE(texts.indexOf(QStringLiteral("newer.txt")) < texts.indexOf(QStringLiteral("older.txt")));
    EXPECT_TRUE(texts.contains(QStringLiteral("~/Documents"))
                || texts.contains(QDir(home).filePath(QStringLiteral("Documents"))));

    const int rescans = recorder.count(documentNotifications::foldersUpdated);
    QTest::mouseClick(findButton(sheet, QStringLiteral("Retry All")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return recorder.count(documentNotifications::foldersUpdated) == rescans + 1; }));
    EXPECT_TRUE(tab->failedFilesSheet()); // the card stays open
    QTest::mouseClick(findButton(sheet, QStringLiteral("Close")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !tab->failedFilesSheet(); }));
}

// The document model being downloaded, or not to be had, is told as such: the files wait in
// "Queued", none is skipped.
TEST_F(DocumentsTabTest, AMissingModelIsToldAndItsFilesWait)
{
    showTab();
    EXPECT_FALSE(tab->findChild<QWidget*>(QStringLiteral("modelNotice")));

    EmbeddingModelStatus downloading;
    downloading.state = EmbeddingModelStatus::State::downloading;
    downloading.completedBytes = 5 * 1024 * 1024;
    downloading.totalBytes = 20 * 1024 * 1024;
    embedder.setModelStatus(downloading);
    // Refreshes come every two seconds (one that finds the last still running is skipped).
    const auto refreshedUntil = [&](const QString& text) {
        return waitUntil([&] {
            scheduler.advance(2s);
            return tabTexts().contains(text);
        });
    };
    ASSERT_TRUE(refreshedUntil(QStringLiteral("Downloading the document model")));
    EXPECT_TRUE(tabTexts().contains(QStringLiteral("5.0 of 20.0 MB. Your files are indexed as soon as it is ready.")));
    auto* bar = tab->findChild<QProgressBar*>(QStringLiteral("modelProgress"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->value(), 250);

    const QList<QUrl> files{file(QStringLiteral("a.txt")), file(QStringLiteral("b.txt"))};
    resultOf(queue->enqueue(QSet<QUrl>(files.begin(), files.end())));
    resultOf(queue->processNext());
    ASSERT_TRUE(waitUntil([&] { return processor.heldCount() == 2; }));
    EmbeddingModelStatus unavailable;
    unavailable.state = EmbeddingModelStatus::State::unavailable;
    unavailable.problem = QStringLiteral("The model hub cannot be reached.");
    embedder.setModelStatus(unavailable);
    for (const QUrl& url : files)
        processor.lackModel(url, unavailable.problem);
    ASSERT_TRUE(waitUntil([&] { return resultOf(queue->statistics()).waitingForModel; }));
    ASSERT_TRUE(refreshedUntil(QStringLiteral("Waiting for the document model")));
    ASSERT_TRUE(countersAre(2, 0, 0));
    EXPECT_TRUE(tabTexts().contains(QStringLiteral("The model hub cannot be reached.")));
    EXPECT_FALSE(tab->findChild<QAbstractButton*>(QStringLiteral("skippedTile"))->isEnabled());
}

// A failed file's reason is shown whole, wrapped (a long path too), never cut at its edges.
TEST_F(DocumentsTabTest, FailedFileReasonsWrapAndAreNotClipped)
{
    showTab();
    const QUrl url = file(QStringLiteral("report.txt"));
    const QString reason =
        QStringLiteral("Embedding failed: Couldn't read the model configuration ")
        + QDir(home).filePath(QStringLiteral(".local/share/com.vextaro.Vextaro/models/mlx-community/"
                                             "Qwen3-Embedding-0.6B-4bit-DWQ/config.json"))
        + QStringLiteral(": No such file or directory, and this sentence goes on long enough to need three lines.");
    resultOf(queue->enqueue({url}));
    resultOf(queue->processNext());
    ASSERT_TRUE(waitUntil([&] { return processor.heldCount() == 1; }));
    processor.fail(url, reason);
    ASSERT_TRUE(waitUntil([&] { return resultOf(queue->statistics()).failed == 1; }));
    tab->showFailedFiles();
    ASSERT_TRUE(waitUntil([&] { return tab->failedFilesSheet() != nullptr && tab->failedFilesSheet()->isVisible(); }));
    FailedFilesSheet* sheet = tab->failedFilesSheet();
    QCoreApplication::processEvents();
    auto* label = sheet->findChild<QLabel*>(QStringLiteral("failedFileReason"));
    ASSERT_TRUE(label);
    EXPECT_EQ(QString(label->text()).remove(QChar(0x200B)), reason);
    EXPECT_TRUE(label->wordWrap());
    // As tall as its wrapped lines need, and no wider than the row it is in.
    ASSERT_TRUE(waitUntil([&] { return label->height() >= label->heightForWidth(label->width()); }));
    EXPECT_GE(label->height(), 3 * QFontMetrics(label->font()).lineSpacing());
    EXPECT_LE(label->geometry().right(), label->parentWidget()->contentsRect().right());
    sheet->close();
}

TEST_F(DocumentsTabTest, ThePauseCardFollowsThePauseControllerAndThePower)
{
    showTab();
    EXPECT_TRUE(tabTexts().contains(QStringLiteral("Indexing active")));
    EXPECT_TRUE(tabTexts().contains(QStringLiteral("Plugged in \u2014 processing normally")));
    QTest::mouseClick(findButton(tab.get(), QStringLiteral("Pause")), Qt::LeftButton);
    EXPECT_TRUE(pause->isManuallyPaused());
    EXPECT_TRUE(tabTexts().contains(QStringLiteral("Indexing paused")));
    for (QLabel* row : tab->findChildren<QLabel*>(QStringLiteral("powerRow")))
        EXPECT_FALSE(row->isVisibleTo(tab.get()));
    QTest::mouseClick(findButton(tab.get(), QStringLiteral("Resume")), Qt::LeftButton);
    EXPECT_TRUE(tabTexts().contains(QStringLiteral("Indexing active")));

    power.setPluggedIn(false);
    ASSERT_TRUE(waitUntil([&] { return pause->isPaused(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(tabTexts().contains(QStringLiteral("On battery \u2014 processing paused")));
    QTest::mouseClick(findButton(tab.get(), QStringLiteral("Resume")), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(tabTexts().contains(QStringLiteral("On battery \u2014 manually resumed")));
    EXPECT_TRUE(tabTexts().contains(QStringLiteral("Indexing active")));
}

TEST_F(DocumentsTabTest, TheFoldersCardGroupsTheFoldersAndChangesTheIndexedOnes)
{
    showTab();
    auto groups = [&] {
        QStringList titles;
        for (QWidget* group : tab->findChildren<QWidget*>(QStringLiteral("folderGroup"))) {
            if (group->isVisibleTo(tab.get()))
                titles.append(group->accessibleName());
        }
        return titles;
    };
    // The desktop folder set to the home folder counts as absent; there is no cloud group.
    EXPECT_EQ(groups(), QStringList{QStringLiteral("Recommended")});
    const QString documents = QDir(home).filePath(QStringLiteral("Documents"));
    QCheckBox* toggle = nullptr;
    for (QCheckBox* box : tab->findChildren<QCheckBox*>(QStringLiteral("folderToggle"))) {
        if (box->accessibleName() == documents && box->isVisibleTo(tab.get()))
            toggle = box;
    }
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->isChecked());
    toggle->click();
    EXPECT_TRUE(locations->directories().contains(QUrl::fromLocalFile(documents)));

    // A chosen folder inside the home folder is custom and removable; one outside shows its error.
    const QString projects = QDir(home).filePath(QStringLiteral("Projects"));
    QDir().mkpath(projects);
    chooser.answers = {projects, root.filePath(QStringLiteral("outside")), std::nullopt};
    tab->presentFolderPicker();
    tab->presentFolderPicker();
    tab->presentFolderPicker();
    EXPECT_FALSE(chooser.requests[0].modal);
    EXPECT_EQ(chooser.requests[0].message, QStringLiteral("Choose a directory to index for document search"));
    EXPECT_EQ(groups(), (QStringList{QStringLiteral("Custom"), QStringLiteral("Recommended")}));
    EXPECT_TRUE(tabTexts().contains(QStringLiteral("~/Projects")) || tabTexts().contains(projects));
    QStringList errors;
    for (QLabel* badge : tab->findChildren<QLabel*>(QStringLiteral("folderError"))) {
        if (badge->isVisibleTo(tab.get()))
            errors.append(badge->text());
    }
    EXPECT_EQ(errors.size(), 1);
    QTest::mouseClick(findButton(tab.get(), QStringLiteral("Remove ") + projects), Qt::LeftButton);
    EXPECT_FALSE(locations->directories().contains(QUrl::fromLocalFile(projects)));
    EXPECT_EQ(locations->directories().size(), 2);
}

#include "settings/documents/DocumentsTab.h"

#include "core/files/HomeFolder.h"
#include "core/files/LocalPaths.h"
#include "core/runtime/Async.h"
#include "core/runtime/Scheduler.h"
#include "documents/database/DocumentDatabase.h"
#include "documents/locations/DocumentLocationsManager.h"
#include "documents/processing/PauseController.h"
#include "documents/processing/ProcessingQueue.h"
#include "documents/scanning/ScannerService.h"
#include "settings/SettingsSeams.h"
#include "settings/common/SettingsLook.h"
#include "shell/apps/UserFolders.h"
#include "ui/style/Styles.h"
#include "ui/symbols/SymbolIcons.h"
#include "ui/views/ToggleSwitch.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace vx {
namespace look = settings::look;
using look::TextStyle;

QList<FailedFileEntry> sortedNewestFirst(QList<FailedFileEntry> failures)
{
    std::stable_sort(failures.begin(), failures.end(),
                     [](const auto& a, const auto& b) { return a.timestamp > b.timestamp; });
    return failures;
}

QList<FolderGroup> folderGroups(const QList<QUrl>& chosen, const QList<QUrl>& recommended, const QList<QUrl>& cloud)
{
    auto byPath = [](QList<QUrl> urls) {
        std::sort(urls.begin(), urls.end(), [](const QUrl& a, const QUrl& b) { return a.path() < b.path(); });
        return urls;
    };
    const QList<QUrl> sortedRecommended = byPath(recommended);
    QList<QUrl> cloudFolders;
    if (!cloud.isEmpty()) {
        // The iCloud Drive entry first, the cloud storage folders after it by path (none on Linux).
        cloudFolders.append(cloud.first());
        cloudFolders.append(byPath(cloud.mid(1)));
    }
    QSet<QString> excluded;
    for (const QUrl& url : sortedRecommended + cloudFolders)
        excluded.insert(url.path());
    QList<QUrl> custom;
    for (const QUrl& url : chosen) {
        if (!excluded.contains(url.path()))
            custom.append(url);
    }
    QList<FolderGroup> groups;
    if (!custom.isEmpty())
        groups.append({QCoreApplication::translate("vx::folderGroups", "Custom"), byPath(custom), false});
    if (!cloudFolders.isEmpty())
        groups.append({QCoreApplication::translate("vx::folderGroups", "Cloud Storage"), cloudFolders, true});
    if (!sortedRecommended.isEmpty())
        groups.append({QCoreApplication::translate("vx::folderGroups", "Recommended"), sortedRecommended, true});
    return groups;
}

namespace {

// A counter tile: icon (and a chevron when clickable), the value and its title; highlighted
// when clickable and not "0".
class StatItem : public QAbstractButton {
public:
    StatItem(const QString& title, const QString& value, const QString& icon, const QColor& color, bool clickable,
             QWidget* parent)
        : QAbstractButton(parent)
        , color_(color)
        , highlighted_(clickable && value != QLatin1String("0"))
    {
        setText(title);
        setAccessibleName(title);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(10);
        auto* top = new QHBoxLayout;
        top->setSpacing(8);
        top->addWidget(look::symbolLabel(icon, 18, color, this));
        top->addStretch();
        if (clickable)
            top->addWidget(look::symbolLabel(QStringLiteral("chevron.right"), 12, style::textSecondary(), this));
        column->addLayout(top);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto* valueLabel = look::label(value, look::systemFont(24, QFont::Bold), style::textPrimary(), this);
        valueLabel->setObjectName(QStringLiteral("statValue"));
        texts->addWidget(valueLabel);
        texts->addWidget(look::label(title, look::systemFont(12), style::textSecondary(), this));
        column->addLayout(texts);
        for (QLabel* label : findChildren<QLabel*>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    bool isHighlighted() const { return highlighted_; }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(style::tint(highlighted_ ? 0.08 : 0.05));
        QColor border = color_;
        border.setAlphaF(0.3);
        painter.setPen(highlighted_ ? QPen(border, 1) : QPen(Qt::NoPen));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    QColor color_;
    bool highlighted_;
};

// A label that wraps, also inside long paths (after each "/"), and reads as its text.
QLabel* wrappingLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    QString shown = text;
    shown.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    auto* label = look::label(shown, font, color, parent);
    label->setWordWrap(true);
    label->setAccessibleName(text);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

QString documentsFolderDisplayName(const QUrl& url)
{
    if (const auto iCloud = iCloudDriveDirectoryURL(); iCloud && *iCloud == url)
        return QCoreApplication::translate("vx::documentsFolderDisplayName", "iCloud Drive");
    return QFileInfo(url.path()).fileName();
}

} // namespace

// The tab's tasks: each holds the tab weakly and drops only the view update when it is gone.
struct DocumentsTabTasks {
    static QCoro::Task<void> refresh(QPointer<DocumentsTab> tab, DocumentProcessingQueue& queue, DocumentDatabase& database)
    {
        std::optional<DocumentProcessingQueue::Statistics> statistics;
        try {
            statistics = co_await queue.statistics();
        } catch (...) {
        }
        if (!tab)
            co_return;
        if (statistics) {
            tab->counters_.queued = statistics->queued;
            tab->counters_.skipped = statistics->failed;
            tab->modelNotice_.filesWait = statistics->waitingForModel;
        }
        tab->modelNotice_.status = tab->services_.embedder.modelStatus();
        if (statistics)
            tab->rebuildProcessingCard();
        // An index that cannot be opened or counted reads as 0 until the next refresh.
        qint64 indexed = 0;
        try {
            indexed = co_await database.fileCount();
        } catch (...) {
            indexed = 0;
        }
        if (!tab)
            co_return;
        tab->counters_.indexed = int(indexed);
        tab->rebuildProcessingCard();
        tab->refreshRunning_ = false;
    }

    static QCoro::Task<void> loadFailedFiles(QPointer<DocumentsTab> tab, DocumentProcessingQueue& queue, bool thenShow)
    {
        const QHash<QUrl, DocumentProcessingQueue::ProcessingFailure> failures = co_await queue.failedFiles();
        if (!tab)
            co_return;
        QList<FailedFileEntry> entries;
        for (const auto& failure : failures)
            entries.append({failure.url, failure.errorMessage(), failure.timestamp});
        tab->failedFiles_ = sortedNewestFirst(entries);
        tab->counters_.skipped = int(failures.size());
        tab->rebuildProcessingCard();
        if (thenShow && !tab->failedFiles_.isEmpty())
            tab->setShowingFailedFiles(true);
    }
};

FailedFilesSheet::FailedFilesSheet(const QList<FailedFileEntry>& failures, std::function<void()> onRetryAll, QWidget* parent)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Documents That Could Not Be Indexed"));
    setMinimumSize(640, 440);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("failedFilesCard"));
    card->setStyleSheet(QStringLiteral("#failedFilesCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(style::styleSheetColor(style::danger(0.1)), style::styleSheetColor(style::danger(0.3))));
    card->setMinimumSize(600, 400);
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto* header = new QHBoxLayout;
    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(look::symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 16, style::danger(), card));
    title->addWidget(
        look::label(tr("Documents That Could Not Be Indexed"), look::font(TextStyle::headline), style::textPrimary(), card));
    header->addLayout(title);
    header->addStretch();
    auto* retry = new QPushButton(tr("Retry All"), card);
    retry->setIcon(symbols::icon(QStringLiteral("arrow.clockwise"), retry->palette().color(QPalette::ButtonText)));
    retry->setFont(look::systemFont(13));
    connect(retry, &QPushButton::clicked, this, [onRetryAll = std::move(onRetryAll)] {
        if (onRetryAll)
            onRetryAll();
    });
    header->addWidget(retry);
    auto* close = look::symbolButton(QStringLiteral("xmark.circle.fill"), 20, style::textSecondary(), tr("Close"), card);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(look::label(tr("These files encountered errors during indexing and were skipped:"),
                                  look::systemFont(13), style::textSecondary(), card));
    auto* scroll = new QScrollArea(card);
    scroll->setMaximumHeight(300);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new look::Card(scroll, 10, false);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (qsizetype index = 0; index < failures.size(); ++index) {
        const FailedFileEntry& failure = failures[index];
        auto* rowWidget = new QWidget(list);
        rowWidget->setObjectName(QStringLiteral("failedFileRow"));
        auto* row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        row->addWidget(look::symbolLabel(QStringLiteral("doc.badge.exclamationmark"), 16, style::danger(), rowWidget));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        // Names that are not UTF-8 show their unreadable bytes as U+FFFD.
        const QFileInfo file(localPaths::displayed(failure.url.toLocalFile()));
        auto* name = wrappingLabel(file.fileName(), look::systemFont(12, QFont::DemiBold), style::textPrimary(), rowWidget);
        name->setObjectName(QStringLiteral("failedFileName"));
        texts->addWidget(name);
        QColor folderColor = style::textSecondary();
        folderColor.setAlphaF(folderColor.alphaF() * 0.8);
        texts->addWidget(
            wrappingLabel(homeFolder::abbreviatingTilde(file.absolutePath()), look::systemFont(10), folderColor, rowWidget));
        // The whole reason, wrapped: a path in it may be longer than a line.
        auto* message = wrappingLabel(failure.errorMessage, look::systemFont(12), style::danger(0.9), rowWidget);
        message->setObjectName(QStringLiteral("failedFileReason"));
        texts->addWidget(message);
        row->addLayout(texts, 1);
        rows->addWidget(rowWidget);
        ++rows_;
        if (index + 1 < failures.size())
            rows->addWidget(look::divider(list));
    }
    rows->addStretch();
    scroll->setWidget(list);
    column->addWidget(scroll);
}

DocumentsTab::DocumentsTab(DocumentsServices& services, FolderChooser& chooser, QWidget* parent)
    : QWidget(parent)
    , services_(services)
    , chooser_(chooser)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);

    auto* header = new QVBoxLayout;
    header->setSpacing(12);
    header->addWidget(
        look::label(tr("Document Indexing"), look::font(TextStyle::title2, QFont::DemiBold), style::textPrimary(), body));
    auto* paragraphs = new QVBoxLayout;
    paragraphs->setSpacing(8);
    auto* first = look::label(
        tr("Vextaro generates a mathematical index of your documents so our AI knows what files might be relevant to "
           "your queries."),
        look::font(TextStyle::body), style::textPrimary(0.8), body);
    first->setWordWrap(true);
    paragraphs->addWidget(first);
    auto* second = look::label(
        tr("The index is generated locally \u2014 the actual contents of your files never leave your device without "
           "your explicit permission.")
            + QLatin1Char('\n') + tr("During a chat session, the AI asks you to confirm before accessing any file."),
        look::font(TextStyle::callout), style::textPrimary(0.6), body);
    second->setWordWrap(true);
    paragraphs->addWidget(second);
    header->addLayout(paragraphs);
    column->addLayout(header);

    pauseHolder_ = new QVBoxLayout;
    processingHolder_ = new QVBoxLayout;
    directoriesHolder_ = new QVBoxLayout;
    column->addLayout(pauseHolder_);
    column->addLayout(processingHolder_);
    column->addLayout(directoriesHolder_);
    column->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll);

    rebuildPauseCard();
    rebuildProcessingCard();
    rebuildDirectoriesCard();
    connect(&services_.pause, &PauseController::isPausedChanged, this, &DocumentsTab::rebuildPauseCard);
    connect(&services_.pause, &PauseController::isManuallyPausedChanged, this, &DocumentsTab::rebuildPauseCard);
    connect(&services_.pause, &PauseController::shouldSavePowerChanged, this, &DocumentsTab::rebuildPauseCard);
    connect(&services_.scanner, &ScannerService::isScanningChanged, this, &DocumentsTab::rebuildProcessingCard);
    connect(&services_.locations, &DocumentLocationsManager::directoriesChanged, this,
            &DocumentsTab::rebuildDirectoriesCard);
}

DocumentsTab::~DocumentsTab() = default;

void DocumentsTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    loadFailedFiles(false);
    refresh();
    QPointer<DocumentsTab> self(this);
    timer_ = services_.scheduler.scheduleRepeating(Milliseconds(2000), [self] {
        if (self)
            self->refresh();
    });
}

void DocumentsTab::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    timer_ = ScopedTimer();
}

void DocumentsTab::refresh()
{
    // One refresh at a time; a tick that finds one running is skipped.
    if (refreshRunning_)
        return;
    refreshRunning_ = true;
    detach(DocumentsTabTasks::refresh(this, services_.queue, services_.database), "DocumentsTabView");
}

void DocumentsTab::loadFailedFiles(bool thenShow)
{
    detach(DocumentsTabTasks::loadFailedFiles(this, services_.queue, thenShow), "DocumentsTabView");
}

void DocumentsTab::showFailedFiles()
{
    loadFailedFiles(true);
}

void DocumentsTab::setShowingFailedFiles(bool showing)
{
    if (showing == bool(sheet_))
        return;
    if (showing) {
        ScannerService* scanner = &services_.scanner;
        auto* sheet = new FailedFilesSheet(
            failedFiles_, [scanner] { detach(scanner->rescanAll(), "DocumentsTabView"); }, this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet_ = sheet;
        connect(sheet, &QDialog::finished, this, [this] {
            sheet_ = nullptr;
            loadFailedFiles(false);
        });
        sheet->open();
    } else {
        sheet_->close();
    }
    loadFailedFiles(false);
}

void DocumentsTab::rebuildPauseCard()
{
    if (pauseCard_) {
        pauseCard_->hide();
        pauseCard_->deleteLater();
    }
    const bool paused = services_.pause.isPaused();
    const bool manually = services_.pause.isManuallyPaused();
    const bool pluggedIn = !services_.pause.shouldSavePower();
    auto* card = new look::Card(this, 10, false);
    card->setObjectName(QStringLiteral("pauseCard"));
    pauseCard_ = card;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* main = new QHBoxLayout;
    main->setContentsMargins(16, 16, 16, 16);
    main->setSpacing(12);
    main->addWidget(look::symbolLabel(paused ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill"), 24,
                                      paused ? style::warning() : style::success(), card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(look::label(paused ? tr("Indexing paused") : tr("Indexing active"),
                                 look::systemFont(15, QFont::DemiBold), style::textPrimary(), card));
    texts->addWidget(
        look::label(paused ? tr("Resume to continue indexing") : tr("Processing happens automatically in the background"),
                    look::systemFont(13), style::textSecondary(), card));
    main->addLayout(texts);
    main->addStretch();
    auto* button = new QPushButton(paused ? tr("Resume") : tr("Pause"), card);
    if (paused)
        button->setStyleSheet(
            QStringLiteral(
                "QPushButton { background: palette(highlight); color: %1; border-radius: 6px; padding: 4px 12px; }")
                .arg(style::styleSheetColor(style::textPrimary())));
    PauseController* pause = &services_.pause;
    connect(button, &QPushButton::clicked, this, [pause, paused] { paused ? pause->resume() : pause->pause(); });
    main->addWidget(button);
    column->addLayout(main);
    column->addWidget(look::divider(card));
    if (!manually) {
        auto* power = new QHBoxLayout;
        power->setContentsMargins(16, 0, 16, 0);
        power->setSpacing(8);
        power->addWidget(look::symbolLabel(pluggedIn ? QStringLiteral("bolt.fill") : QStringLiteral("battery.50"), 13,
                                           pluggedIn ? style::success() : style::warning(), card));
        const QString text = pluggedIn
                                 ? tr("Plugged in \u2014 processing normally")
                                 : tr("On battery \u2014 ") + (paused ? tr("processing paused") : tr("manually resumed"));
        auto* powerText = look::label(text, look::systemFont(13), style::textSecondary(), card);
        powerText->setObjectName(QStringLiteral("powerRow"));
        powerText->setContentsMargins(0, 12, 0, 12);
        power->addWidget(powerText);
        power->addStretch();
        column->addLayout(power);
    }
    pauseHolder_->addWidget(card);
    card->show();
}

void DocumentsTab::rebuildProcessingCard()
{
    if (processingCard_) {
        processingCard_->hide();
        processingCard_->deleteLater();
    }
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("processingCard"));
    processingCard_ = card;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* title = new QHBoxLayout;
    title->addWidget(look::label(tr("Processing"), look::font(TextStyle::headline), style::textPrimary(), card));
    title->addStretch();
    if (services_.scanner.isScanning()) {
        auto* busy = new QProgressBar(card);
        busy->setRange(0, 0);
        busy->setFixedSize(16, 16);
        busy->setTextVisible(false);
        title->addWidget(busy);
        title->addSpacing(6);
        auto* scanning = look::label(tr("Scanning..."), look::systemFont(12), style::textSecondary(), card);
        scanning->setObjectName(QStringLiteral("scanning"));
        title->addWidget(scanning);
    }
    column->addLayout(title);
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    tiles->addWidget(new StatItem(tr("Queued"), QString::number(counters_.queued), QStringLiteral("doc.text"), style::info(),
                                  false, card));
    tiles->addWidget(new StatItem(tr("Indexed"), QString::number(counters_.indexed), QStringLiteral("checkmark.circle"),
                                  style::success(), false, card));
    auto* skipped =
        new StatItem(tr("Skipped"), QString::number(counters_.skipped), QStringLiteral("exclamationmark.triangle"),
                     counters_.skipped > 0 ? style::danger() : style::textSecondary(), true, card);
    skipped->setObjectName(QStringLiteral("skippedTile"));
    skipped->setEnabled(counters_.skipped > 0);
    if (counters_.skipped == 0) {
        auto* dim = new QGraphicsOpacityEffect(skipped);
        dim->setOpacity(0.5);
        skipped->setGraphicsEffect(dim);
    }
    connect(skipped, &QAbstractButton::clicked, this, &DocumentsTab::showFailedFiles);
    tiles->addWidget(skipped);
    column->addLayout(tiles);
    if (modelNotice_.isShown()) {
        // The document model: coming, or not to be had for now (files wait, nothing is skipped).
        using State = EmbeddingModelStatus::State;
        const EmbeddingModelStatus& status = modelNotice_.status;
        auto* notice = new look::Card(card, 10, false);
        notice->setObjectName(QStringLiteral("modelNotice"));
        auto* rows = new QVBoxLayout(notice);
        rows->setContentsMargins(16, 14, 16, 14);
        rows->setSpacing(8);
        auto* heading = new QHBoxLayout;
        heading->setSpacing(10);
        const bool waiting = modelNotice_.filesWait && status.state != State::downloading && status.state != State::loading;
        heading->addWidget(
            look::symbolLabel(waiting ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("arrow.down.circle"), 16,
                              waiting ? style::warning() : style::info(), notice));
        QString title;
        QString detail;
        if (status.state == State::downloading) {
            title = tr("Downloading the document model");
            detail = tr("%1 of %2 MB. Your files are indexed as soon as it is ready.")
                         .arg(megabytes(status.completedBytes), megabytes(status.totalBytes));
        } else if (status.state == State::loading) {
            title = tr("Preparing the document model");
            detail = tr("Your files are indexed as soon as it is ready.");
        } else {
            title = tr("Waiting for the document model");
            detail = tr("It could not be downloaded or opened. Your files wait and are indexed as soon as it is "
                        "available; Vextaro tries again every few minutes.");
        }
        auto* titleLabel = look::label(title, look::systemFont(13, QFont::DemiBold), style::textPrimary(), notice);
        titleLabel->setObjectName(QStringLiteral("modelNoticeTitle"));
        heading->addWidget(titleLabel, 1);
        rows->addLayout(heading);
        auto* detailLabel = wrappingLabel(detail, look::systemFont(12), style::textSecondary(), notice);
        detailLabel->setObjectName(QStringLiteral("modelNoticeDetail"));
        rows->addWidget(detailLabel);
        if (status.state == State::downloading || status.state == State::loading) {
            auto* bar = new QProgressBar(notice);
            bar->setObjectName(QStringLiteral("modelProgress"));
            bar->setTextVisible(false);
            bar->setFixedHeight(6);
            if (status.state == State::downloading && status.totalBytes > 0) {
                bar->setRange(0, 1000);
                bar->setValue(int(1000 * status.completedBytes / status.totalBytes));
            } else {
                bar->setRange(0, 0);
            }
            rows->addWidget(bar);
        } else if (!status.problem.isEmpty()) {
            QColor reasonColor = style::textSecondary();
            reasonColor.setAlphaF(reasonColor.alphaF() * 0.8);
            auto* reason = wrappingLabel(status.problem, look::systemFont(11), reasonColor, notice);
            reason->setObjectName(QStringLiteral("modelNoticeReason"));
            rows->addWidget(reason);
        }
        column->addWidget(notice);
    }
    processingHolder_->addWidget(card);
    card->show();
}

void DocumentsTab::rebuildDirectoriesCard()
{
    if (directoriesCard_) {
        directoriesCard_->hide();
        directoriesCard_->deleteLater();
    }
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("directoriesCard"));
    directoriesCard_ = card;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(look::label(tr("Indexed Directories"), look::font(TextStyle::headline), style::textPrimary(), card));
    titles->addWidget(look::label(tr("Select which folders to index for document search"), look::systemFont(12),
                                  style::textSecondary(), card));
    header->addLayout(titles);
    header->addStretch();
    auto* add = new QPushButton(tr("Add Folder"), card);
    add->setIcon(symbols::icon(QStringLiteral("plus.circle.fill"), add->palette().color(QPalette::ButtonText)));
    add->setFont(look::systemFont(13, QFont::Medium));
    connect(add, &QPushButton::clicked, this, &DocumentsTab::presentFolderPicker);
    header->addWidget(add);
    column->addLayout(header);

    const auto& directories = services_.locations.directories();
    QList<QUrl> cloud;
    if (const auto iCloud = iCloudDriveDirectoryURL())
        cloud.append(*iCloud);
    cloud.append(cloudStorageFolderURLs());
    auto groupsColumn = new QVBoxLayout;
    groupsColumn->setSpacing(12);
    DocumentLocationsManager* locations = &services_.locations;
    for (const FolderGroup& group : folderGroups(directories.keys(), standardUserFolderURLs(), cloud)) {
        auto* groupWidget = new QWidget(card);
        groupWidget->setObjectName(QStringLiteral("folderGroup"));
        groupWidget->setAccessibleName(group.title);
        auto* groupColumn = new QVBoxLayout(groupWidget);
        groupColumn->setContentsMargins(0, 0, 0, 0);
        groupColumn->setSpacing(8);
        auto* title = look::label(group.title, look::systemFont(13, QFont::DemiBold), style::textSecondary(), groupWidget);
        title->setContentsMargins(4, 0, 4, 0);
        groupColumn->addWidget(title);
        auto* rowsCard = new look::Card(groupWidget, 10, false);
        auto* rows = new QVBoxLayout(rowsCard);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (qsizetype index = 0; index < group.folders.size(); ++index) {
            const QUrl& url = group.folders[index];
            const auto entry = directories.constFind(url);
            const bool enabled = entry != directories.constEnd();
            const std::optional<DocumentLocationsManager::ValidationError> error =
                enabled ? entry->error : std::optional<DocumentLocationsManager::ValidationError>();
            auto* rowWidget = new QWidget(rowsCard);
            rowWidget->setObjectName(QStringLiteral("folderRow"));
            rowWidget->setAccessibleName(url.path());
            auto* row = new QHBoxLayout(rowWidget);
            row->setContentsMargins(16, 14, 16, 14);
            row->setSpacing(12);
            row->addWidget(look::symbolLabel(QStringLiteral("folder"), 18, palette().color(QPalette::Highlight), rowWidget));
            auto* texts = new QVBoxLayout;
            texts->setSpacing(4);
            texts->addWidget(look::label(documentsFolderDisplayName(url), look::systemFont(14, QFont::Medium),
                                         style::textPrimary(), rowWidget));
            if (!group.isDefault)
                texts->addWidget(look::label(homeFolder::abbreviatingTilde(url.path()), look::systemFont(12),
                                             style::textSecondary(), rowWidget));
            row->addLayout(texts);
            row->addStretch();
            if (error) {
                auto* badge = look::label(error->localizedDescription(), look::systemFont(11), style::danger(), rowWidget);
                badge->setObjectName(QStringLiteral("folderError"));
                badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px; padding: 4px 8px;")
                                         .arg(style::styleSheetColor(style::danger(0.15))));
                row->addWidget(badge);
            } else if (group.isDefault) {
                auto* toggle = new ToggleSwitch(rowWidget);
                toggle->setObjectName(QStringLiteral("folderToggle"));
                toggle->setAccessibleName(url.path());
                toggle->setChecked(enabled);
                connect(toggle, &ToggleSwitch::toggled, this,
                        [locations, url](bool on) { on ? locations->addDirectory(url) : locations->removeDirectory(url); });
                row->addWidget(toggle);
            } else {
                auto* remove = look::symbolButton(QStringLiteral("trash.fill"), 11, style::textPrimary(),
                                                  tr("Remove %1").arg(url.path()), rowWidget);
                remove->setFixedSize(28, 28);
                remove->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 14px; }")
                                          .arg(style::styleSheetColor(style::danger(0.8))));
                connect(remove, &QPushButton::clicked, this, [locations, url] { locations->removeDirectory(url); });
                row->addWidget(remove);
            }
            rows->addWidget(rowWidget);
            if (index + 1 < group.folders.size())
                rows->addWidget(look::divider(rowsCard));
        }
        groupColumn->addWidget(rowsCard);
        groupsColumn->addWidget(groupWidget);
    }
    column->addLayout(groupsColumn);
    directoriesHolder_->addWidget(card);
    card->show();
}

void DocumentsTab::presentFolderPicker()
{
    DocumentLocationsManager* locations = &services_.locations;
    chooser_.chooseFolder(this, {tr("Select Folder"), tr("Choose a directory to index for document search"), false},
                          [locations](std::optional<QString> folder) {
                              if (folder)
                                  locations->addDirectory(QUrl::fromLocalFile(*folder));
                          });
}

} // namespace vx

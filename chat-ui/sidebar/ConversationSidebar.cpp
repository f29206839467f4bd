#include "chat-ui/sidebar/ConversationSidebar.h"

#include "chat-ui/common/ChatStyle.h"
#include "chat-ui/sidebar/RenameDialog.h"
#include "chat-ui/symbols/ChatSymbols.h"
#include "chat/conversations/ConversationsViewModel.h"
#include "core/runtime/Async.h"
#include "ui/style/Styles.h"

#include <QAbstractButton>
#include <QHash>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace vx::chatui {
namespace {

constexpr int conversationIdRole = Qt::UserRole + 1;

QDateTime sidebarDateTime(TimePoint time)
{
    return QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<Milliseconds>(time.time_since_epoch()).count(),
                                          QTimeZone::utc());
}

// Failures of these are dropped: the list simply stays as it was.
QCoro::Task<void> deleteSidebarConversation(std::shared_ptr<ConversationsViewModel> conversations, QString id)
{
    try {
        co_await conversations->deleteConversation(id);
    } catch (...) {
    }
}

QCoro::Task<void> createSidebarConversation(std::shared_ptr<ConversationsViewModel> conversations)
{
    try {
        co_await conversations->createConversation();
    } catch (...) {
    }
}

QCoro::Task<void> reloadSidebarList(std::shared_ptr<ConversationsViewModel> conversations)
{
    co_await conversations->loadList();
}

QWidget* centredSidebarPage(QWidget* content, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(content, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

} // namespace

std::vector<ConversationSection> conversationSections(const std::vector<Components::Schemas::Conversation>& list,
                                                      const QDateTime& now, const QTimeZone& zone, const QLocale& locale)
{
    std::vector<ConversationSection> sections;
    // A title costs calendar arithmetic: each date is worked out once.
    QHash<qint64, QString> titles;
    for (const auto& conversation : list) {
        QString title = QStringLiteral("Now");
        if (conversation.lastActivity) {
            const QDateTime date = sidebarDateTime(*conversation.lastActivity);
            const qint64 key = date.toMSecsSinceEpoch();
            auto known = titles.constFind(key);
            if (known == titles.constEnd())
                known = titles.insert(key, ConversationsViewModel::sectionTitle(date, now, zone, locale));
            title = *known;
        }
        auto section = std::find_if(sections.begin(), sections.end(),
                                    [&](const ConversationSection& candidate) { return candidate.title == title; });
        if (section == sections.end())
            sections.push_back({title, {conversation}});
        else
            section->conversations.push_back(conversation);
    }
    return sections;
}

QString conversationRowText(const Components::Schemas::Conversation& conversation)
{
    if (!conversation.title)
        return QStringLiteral("Untitled");
    // One line: line breaks read as spaces, the rest is elided by the list.
    QString text = *conversation.title;
    for (QChar& c : text) {
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return text;
}

void applyProminentButtonLook(QAbstractButton* button)
{
    const QColor brand = style::brand();
    button->setStyleSheet(QStringLiteral("QAbstractButton { color: black; padding: 5px 14px; border: none;"
                                         " border-radius: 6px; background-color: rgb(%1, %2, %3); }"
                                         " QAbstractButton:disabled { color: rgba(255, 255, 255, 100);"
                                         " background-color: rgba(128, 128, 128, 77); }")
                              .arg(brand.red())
                              .arg(brand.green())
                              .arg(brand.blue()));
}

ConversationSidebar::ConversationSidebar(std::shared_ptr<ConversationsViewModel> conversations, QWidget* parent,
                                         Scheduler& clock)
    : QWidget(parent)
    , conversations_(std::move(conversations))
    , clock_(clock)
{
    setObjectName(QStringLiteral("conversationSidebar"));
    setPalette(style::darkPalette());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_);

    auto* busy = new QProgressBar();
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumWidth(120);
    busy->setAccessibleName(QStringLiteral("Loading conversations"));
    pages_->addWidget(centredSidebarPage(busy, pages_));

    newChat_ = new QPushButton(QStringLiteral("New chat"));
    applyProminentButtonLook(newChat_);
    pages_->addWidget(centredSidebarPage(newChat_, pages_));
    connect(newChat_, &QPushButton::clicked, this,
            [this] { detach(createSidebarConversation(conversations_), "ConversationListView"); });

    auto* listPage = new QWidget(pages_);
    auto* listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    list_ = new QListWidget(listPage);
    list_->setObjectName(QStringLiteral("conversationList"));
    list_->setAccessibleName(QStringLiteral("Conversations"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setTextElideMode(Qt::ElideRight);
    list_->setWordWrap(false);
    list_->setUniformItemSizes(false);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setStyleSheet(QStringLiteral("QListWidget { background: transparent; color: white; }"
                                        " QListWidget::item { padding: 2px 6px; border-radius: 6px; }"
                                        " QListWidget::item:selected { background: rgba(255, 255, 255, 36); }"));
    listLayout->addWidget(list_, 1);

    auto* reloadRow = new QHBoxLayout();
    reloadRow->setContentsMargins(12, 12, 12, 12);
    reload_ = new QToolButton(listPage);
    reload_->setAutoRaise(true);
    reload_->setIcon(chatSymbolIcon(QStringLiteral("arrow.clockwise"), secondaryColor()));
    reload_->setAccessibleName(QStringLiteral("Reload conversations"));
    reload_->setToolTip(QStringLiteral("Reload conversations"));
    reloadRow->addWidget(reload_);
    reloadRow->addStretch(1);
    listLayout->addLayout(reloadRow);
    pages_->addWidget(listPage);

    connect(reload_, &QToolButton::clicked, this,
            [this] { detach(reloadSidebarList(conversations_), "ConversationListView"); });
    connect(list_, &QListWidget::itemSelectionChanged, this, &ConversationSidebar::selectionEdited);
    connect(list_, &QWidget::customContextMenuRequested, this, &ConversationSidebar::showContextMenu);

    ConversationsViewModel* model = conversations_.get();
    connect(model, &ConversationsViewModel::listChanged, this, [this] {
        rebuildList();
        updateDisplay();
    });
    connect(model, &ConversationsViewModel::listLoadingChanged, this, &ConversationSidebar::updateDisplay);
    connect(model, &ConversationsViewModel::lastSelectionsChanged, this, &ConversationSidebar::showSelection);
    rebuildList();
    updateDisplay();
}

ConversationSidebar::~ConversationSidebar() = default;

ConversationSidebar::Display ConversationSidebar::display() const
{
    return Display(pages_->currentIndex());
}

void ConversationSidebar::updateDisplay()
{
    Display display = Display::list;
    if (conversations_->list().empty())
        display = conversations_->listLoading() ? Display::loading : Display::empty;
    pages_->setCurrentIndex(int(display));
}

void ConversationSidebar::rebuildList()
{
    const int scrolled = list_->verticalScrollBar()->value();
    showingSelection_ = true;
    list_->setUpdatesEnabled(false);
    list_->clear();
    QFont headerFont = list_->font();
    headerFont.setWeight(QFont::DemiBold);
    if (headerFont.pointSizeF() > 0)
        headerFont.setPointSizeF(headerFont.pointSizeF() * 0.85);
    const QColor headerColour = secondaryColor();
    const int headerHeight = QFontMetrics(headerFont).height() + 14;
    const QDateTime now = sidebarDateTime(clock_.now());
    for (const ConversationSection& section : conversationSections(conversations_->list(), now)) {
        auto* header = new QListWidgetItem(section.title, list_);
        header->setFlags(Qt::ItemIsEnabled);
        header->setFont(headerFont);
        header->setForeground(headerColour);
        header->setTextAlignment(Qt::AlignLeft | Qt::AlignBottom);
        header->setSizeHint(QSize(0, headerHeight));
        for (const auto& conversation : section.conversations) {
            auto* row = new QListWidgetItem(conversationRowText(conversation), list_);
            row->setData(conversationIdRole, conversation.id);
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
    }
    list_->setUpdatesEnabled(true);
    showingSelection_ = false;
    showSelection();
    list_->verticalScrollBar()->setValue(scrolled);
}

void ConversationSidebar::showSelection()
{
    const std::optional<QString> selected = conversations_->selectedConversationId();
    showingSelection_ = true;
    QListWidgetItem* match = nullptr;
    for (int row = 0; selected && row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        if (item->data(conversationIdRole).toString() == *selected && item->flags().testFlag(Qt::ItemIsSelectable)) {
            match = item;
            break;
        }
    }
    if (match) {
        list_->setCurrentItem(match, QItemSelectionModel::ClearAndSelect);
    } else {
        list_->clearSelection();
    }
    showingSelection_ = false;
}

void ConversationSidebar::selectionEdited()
{
    if (showingSelection_)
        return;
    const auto selected = list_->selectedItems();
    if (selected.isEmpty())
        return; // nothing selected keeps the selection
    const QString id = selected.front()->data(conversationIdRole).toString();
    if (!id.isEmpty())
        conversations_->setSelectedConversationId(id);
}

void ConversationSidebar::showContextMenu(const QPoint& position)
{
    QListWidgetItem* item = list_->itemAt(position);
    if (!item)
        return;
    const QString id = item->data(conversationIdRole).toString();
    if (id.isEmpty())
        return;
    QMenu menu(this);
    menu.addAction(QStringLiteral("Rename"), this, [this, id] { renameConversation(id); });
    menu.addAction(QStringLiteral("Delete"), this, [this, id] { deleteConversation(id); });
    menu.exec(list_->viewport()->mapToGlobal(position));
}

void ConversationSidebar::renameConversation(const QString& conversationId)
{
    for (const auto& conversation : conversations_->list()) {
        if (conversation.id == conversationId) {
            auto* dialog = new RenameDialog(conversations_, conversation, this);
            dialog->open();
            return;
        }
    }
}

void ConversationSidebar::deleteConversation(const QString& conversationId)
{
    detach(deleteSidebarConversation(conversations_, conversationId), "ConversationListView");
}

} // namespace vx::chatui

#include "chat-ui/sidebar/ConversationSidebar.h"

#include "chat-ui/sidebar/RenameDialog.h"
#include "chat/conversations/ConversationsViewModel.h"
#include "chat/conversations/SectionTitles.h"
#include "core/runtime/Async.h"
#include "core/runtime/Scheduler.h"
#include "ui/style/Styles.h"
#include "ui/symbols/SymbolIcons.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHash>
#include <QHBoxLayout>
#include <QAbstractListModel>
#include <QListView>
#include <QStyleOptionViewItem>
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

// The list's look for a row of `font`: what the style gives an ordinary one-line title.
class SidebarListView : public QListView {
public:
    using QListView::QListView;

    int rowHeight(const QFont& font)
    {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.font = font;
        option.fontMetrics = QFontMetrics(font);
        option.text = QStringLiteral("Ag");
        option.features |= QStyleOptionViewItem::HasDisplay;
        return style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height();
    }
};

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

// The rows as the list shows them: each section's header, then its conversations. Every row
// states its height, so a list of thousands is laid out without measuring a single title.
class ConversationRows : public QAbstractListModel {
public:
    struct Row {
        QString text;
        QString id;
        bool header = false;
    };

    using QAbstractListModel::QAbstractListModel;

    void reset(const std::vector<ConversationSection>& sections, const QFont& headerFont, const QColor& headerColour,
               int headerHeight, int rowHeight)
    {
        beginResetModel();
        rows_.clear();
        headerFont_ = headerFont;
        headerColour_ = headerColour;
        headerHeight_ = headerHeight;
        rowHeight_ = rowHeight;
        for (const ConversationSection& section : sections) {
            rows_.push_back({section.title, QString(), true});
            for (const auto& conversation : section.conversations)
                rows_.push_back({conversationRowText(conversation), conversation.id, false});
        }
        endResetModel();
    }

    const std::vector<Row>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid() || std::size_t(index.row()) >= rows_.size())
            return Qt::NoItemFlags;
        return rows_[std::size_t(index.row())].header ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || std::size_t(index.row()) >= rows_.size())
            return {};
        const Row& row = rows_[std::size_t(index.row())];
        const bool header = row.header;
        switch (role) {
        case Qt::DisplayRole:
            return row.text;
        case conversationIdRole:
            return header ? QVariant() : QVariant(row.id);
        case Qt::SizeHintRole:
            return QSize(0, header ? headerHeight_ : rowHeight_);
        case Qt::FontRole:
            return header ? QVariant(headerFont_) : QVariant();
        case Qt::ForegroundRole:
            return header ? QVariant(QBrush(headerColour_)) : QVariant();
        case Qt::TextAlignmentRole:
            return header ? QVariant(int(Qt::AlignLeft | Qt::AlignBottom)) : QVariant();
        default:
            return {};
        }
    }

private:
    std::vector<Row> rows_;
    QFont headerFont_;
    QColor headerColour_;
    int headerHeight_ = 0;
    int rowHeight_ = 0;
};

std::vector<ConversationSection> conversationSections(const std::vector<Components::Schemas::Conversation>& list,
                                                      const QDateTime& now, const QTimeZone& zone, const QLocale& locale)
{
    std::vector<ConversationSection> sections;
    QHash<QString, std::size_t> sectionOf;
    const ConversationSectionTitles titles(now, zone, locale);
    for (const auto& conversation : list) {
        QString title = conversation.lastActivity ? titles.title(*conversation.lastActivity)
                                                  : QCoreApplication::translate("vx::chatui::conversationSections", "Now");
        const auto known = sectionOf.constFind(title);
        if (known != sectionOf.cend()) {
            sections[*known].conversations.push_back(conversation);
            continue;
        }
        sectionOf.insert(title, sections.size());
        sections.push_back({std::move(title), {conversation}});
    }
    return sections;
}

QString conversationRowText(const Components::Schemas::Conversation& conversation)
{
    if (!conversation.title)
        return QCoreApplication::translate("vx::chatui::conversationRowText", "Untitled");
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
    button->setStyleSheet(QStringLiteral("QAbstractButton { color: %1; padding: 5px 14px; border: none;"
                                         " border-radius: 6px; background-color: %2; }"
                                         " QAbstractButton:disabled { color: %3; background-color: %4; }")
                              .arg(style::styleSheetColor(style::textOnBrand()), style::styleSheetColor(style::brand()),
                                   style::styleSheetColor(style::textPrimary(0.4)),
                                   style::styleSheetColor(style::disabledFill())));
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
    busy->setAccessibleName(tr("Loading conversations"));
    pages_->addWidget(centredSidebarPage(busy, pages_));

    newChat_ = new QPushButton(tr("New chat"));
    applyProminentButtonLook(newChat_);
    pages_->addWidget(centredSidebarPage(newChat_, pages_));
    connect(newChat_, &QPushButton::clicked, this,
            [this] { detach(createSidebarConversation(conversations_), "ConversationListView"); });

    auto* listPage = new QWidget(pages_);
    auto* listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    list_ = new SidebarListView(listPage);
    rows_ = new ConversationRows(list_);
    list_->setModel(rows_);
    list_->setObjectName(QStringLiteral("conversationList"));
    list_->setAccessibleName(tr("Conversations"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setTextElideMode(Qt::ElideRight);
    list_->setWordWrap(false);
    list_->setUniformItemSizes(false);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; color: %1; }"
                                        " QListView::item { padding: 2px 6px; border-radius: 6px; }"
                                        " QListView::item:selected { background: %2; color: %1; }")
                             .arg(style::styleSheetColor(style::textPrimary()), style::styleSheetColor(style::tint(0.14))));
    listLayout->addWidget(list_, 1);

    auto* reloadRow = new QHBoxLayout();
    reloadRow->setContentsMargins(12, 12, 12, 12);
    reload_ = new QToolButton(listPage);
    reload_->setAutoRaise(true);
    reload_->setIcon(symbols::icon(QStringLiteral("arrow.clockwise"), style::textSecondary()));
    reload_->setAccessibleName(tr("Reload conversations"));
    reload_->setToolTip(tr("Reload conversations"));
    reloadRow->addWidget(reload_);
    reloadRow->addStretch(1);
    listLayout->addLayout(reloadRow);
    pages_->addWidget(listPage);

    connect(reload_, &QToolButton::clicked, this,
            [this] { detach(reloadSidebarList(conversations_), "ConversationListView"); });
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ConversationSidebar::selectionEdited);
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
    QFont headerFont = list_->font();
    headerFont.setWeight(QFont::DemiBold);
    if (headerFont.pointSizeF() > 0)
        headerFont.setPointSizeF(headerFont.pointSizeF() * 0.85);
    const int headerHeight = QFontMetrics(headerFont).height() + 14;
    const int rowHeight = static_cast<SidebarListView*>(list_)->rowHeight(list_->font());
    const QDateTime now = sidebarDateTime(clock_.now());
    rows_->reset(conversationSections(conversations_->list(), now), headerFont, style::textSecondary(), headerHeight,
                 rowHeight);
    showingSelection_ = false;
    showSelection();
    list_->verticalScrollBar()->setValue(scrolled);
}

void ConversationSidebar::showSelection()
{
    const std::optional<QString> selected = conversations_->selectedConversationId();
    showingSelection_ = true;
    int match = -1;
    const auto& rows = rows_->rows();
    for (std::size_t row = 0; selected && row < rows.size(); ++row) {
        if (!rows[row].header && rows[row].id == *selected) {
            match = int(row);
            break;
        }
    }
    if (match >= 0)
        list_->selectionModel()->setCurrentIndex(rows_->index(match), QItemSelectionModel::ClearAndSelect);
    else
        list_->selectionModel()->clearSelection();
    showingSelection_ = false;
}

void ConversationSidebar::selectionEdited()
{
    if (showingSelection_)
        return;
    const QModelIndexList selected = list_->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return; // nothing selected keeps the selection
    const QString id = selected.front().data(conversationIdRole).toString();
    if (!id.isEmpty())
        conversations_->setSelectedConversationId(id);
}

void ConversationSidebar::showContextMenu(const QPoint& position)
{
    const QString id = list_->indexAt(position).data(conversationIdRole).toString();
    if (id.isEmpty())
        return;
    QMenu menu(this);
    menu.addAction(tr("Rename"), this, [this, id] { renameConversation(id); });
    menu.addAction(tr("Delete"), this, [this, id] { deleteConversation(id); });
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

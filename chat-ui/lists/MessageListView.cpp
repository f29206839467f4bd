#include "chat-ui/lists/MessageListView.h"

#include "chat-ui/common/BouncingDotsView.h"
#include "chat-ui/common/Bubble.h"
#include "chat-ui/common/ChatStyle.h"
#include "chat-ui/common/Zoom.h"
#include "chat-ui/message/MessageView.h"
#include "chat/conversation/ChatViewModel.h"
#include "core/runtime/Scheduler.h"
#include "ui/style/Styles.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vx::chatui {
namespace {

constexpr int listDefaultRowHeight = 80;
constexpr Milliseconds listFrameInterval{16};
// The scroll-to-newest spring: response 0.6 s, damping fraction 0.8.
constexpr qreal listSpringResponse = 0.6;
constexpr qreal listSpringDamping = 0.8;
constexpr qreal listSpringLongest = 1.5;
constexpr int listWidthsRemembered = 4;
constexpr qreal listBottomReachedDistance = 10;
constexpr Milliseconds listFadeDuration{250};

QString listCacheKey(const QString& id, int occurrence)
{
    return occurrence == 0 ? id : id + QChar(0x1F) + QString::number(occurrence);
}

// Where the spring has brought a displacement of 1 after `t` seconds.
qreal listSpringEnvelope(qreal t)
{
    const qreal omega = 2 * std::numbers::pi / listSpringResponse;
    const qreal zeta = listSpringDamping;
    const qreal damped = omega * std::sqrt(1 - zeta * zeta);
    return std::exp(-zeta * omega * t) * (std::cos(damped * t) + zeta * omega / damped * std::sin(damped * t));
}

// The fade over the floating list: paints after the list, over it.
class FloatingListFade : public QWidget {
public:
    explicit FloatingListFade(FloatingMessageListView* owner) : QWidget(owner), owner_(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const qreal progress = owner_->hideProgress();
        QLinearGradient gradient(QPointF(0, 0), QPointF(0, height()));
        const auto& color = owner_->fadeColor();
        // The mask's four stops; where the list is invisible the window's colour shows instead.
        const qreal stops[][2] = {{0.45 * progress, 0}, {0.02 + 0.48 * progress, 1}, {0.98, 1}, {1.0, 0}};
        for (const auto& stop : stops) {
            QColor shade = color ? *color : style::shade(1.0);
            shade.setAlphaF(color ? 1 - stop[1] : stop[1]);
            gradient.setColorAt(stop[0], shade);
        }
        QPainter painter(this);
        painter.setClipRegion(event->region());
        if (!color)
            painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.fillRect(rect(), gradient);
    }

private:
    FloatingMessageListView* owner_;
};

} // namespace

CoreMessageListView::CoreMessageListView(std::shared_ptr<ChatViewModel> model, std::vector<PartViewMaker> makers,
                                         QWidget* parent, Scheduler& scheduler)
    : CoreMessageListView(std::move(makers), parent, scheduler)
{
    model_ = std::move(model);
    bindModel();
}

CoreMessageListView::CoreMessageListView(std::vector<PartViewMaker> makers, QWidget* parent, Scheduler& scheduler)
    : QAbstractScrollArea(parent)
    , makers_(std::move(makers))
    , scheduler_(scheduler)
    , canvas_(new QWidget(viewport()))
    , loadingRow_(new QWidget(canvas_))
    , loadingDots_(new BouncingDotsView(std::nullopt, nullptr, scheduler))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    canvas_->setAutoFillBackground(false);
    // The canvas paints nothing itself: growing it exposes only its new part.
    canvas_->setAttribute(Qt::WA_StaticContents);
    canvas_->installEventFilter(this);
    verticalScrollBar()->setSingleStep(20);

    // The loading row: the dots, padded 12 across and 9 down, on a dark card at the leading edge.
    auto* padded = new QWidget;
    auto* paddedLayout = new QHBoxLayout(padded);
    paddedLayout->setContentsMargins(12, 9, 12, 9);
    paddedLayout->addWidget(loadingDots_, 0, Qt::AlignCenter);
    auto* bubble = new Bubble(BubbleStyle::dark);
    bubble->setContent(padded);
    auto* rowLayout = new QHBoxLayout(loadingRow_);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(bubble, 0, Qt::AlignLeading);
    loadingRow_->setVisible(false);
}

CoreMessageListView::~CoreMessageListView() = default;

void CoreMessageListView::bindModel()
{
    if (!model_)
        return;
    ChatViewModel* model = model_.get();
    connect(model, &ChatViewModel::historyChanged, this, &CoreMessageListView::refreshFromModel);
    connect(model, &ChatViewModel::pendingChanged, this, &CoreMessageListView::refreshFromModel);
    connect(model, &ChatViewModel::snapshotChanged, this, &CoreMessageListView::snapshotFromModel);
    connect(model, &ChatViewModel::isLoadingResponseChanged, this,
            [this, model] { setLoadingResponse(model->isLoadingResponse()); });
    loading_ = model->isLoadingResponse();
    setMessages(model->messages());
}

void CoreMessageListView::refreshFromModel()
{
    setMessages(model_->messages());
}

void CoreMessageListView::snapshotFromModel()
{
    const auto& snapshot = model_->snapshot();
    // The answer streams into the last row: touch only that row.
    if (snapshot && !rows_.empty() && rows_.back().key.id == snapshot->id && rows_.back().key.occurrence == 0) {
        const auto& history = model_->history();
        const bool inHistory =
            std::any_of(history.begin(), history.end(), [&](const Message& m) { return m.id == snapshot->id; });
        if (!inHistory) {
            updateMessage(*snapshot);
            return;
        }
    }
    refreshFromModel();
}

int CoreMessageListView::rowWidth() const
{
    const QMargins overflow = MessageView::overflowMargins();
    return viewport()->width() + overflow.left() + overflow.right();
}

int CoreMessageListView::containerHeight() const
{
    return viewport()->height();
}

int CoreMessageListView::estimatedHeight() const
{
    return measuredCount_ > 0 ? measuredTotal_ / measuredCount_ : listDefaultRowHeight;
}

int CoreMessageListView::boxHeight(const Row& row) const
{
    if (row.height >= 0)
        return row.height;
    const int width = rowWidth();
    if (row.knownWidth != width) {
        row.knownWidth = width;
        row.knownHeight = cachedHeight(row.key).value_or(-1);
    }
    return row.knownHeight >= 0 ? row.knownHeight : estimatedHeight();
}

std::optional<int> CoreMessageListView::cachedHeight(const RowKey& key) const
{
    const auto found = heights_.constFind(listCacheKey(key.id, key.occurrence));
    if (found == heights_.cend())
        return std::nullopt;
    const int width = rowWidth();
    for (const CachedHeight& entry : *found)
        if (entry.width == width)
            return entry.height;
    return std::nullopt;
}

void CoreMessageListView::rememberHeight(const RowKey& key, int height)
{
    const QString cacheKey = listCacheKey(key.id, key.occurrence);
    auto& entries = heights_[cacheKey];
    const int width = rowWidth();
    if (!measured_.contains(cacheKey)) {
        measured_.insert(cacheKey);
        measuredTotal_ += height;
        ++measuredCount_;
    }
    for (CachedHeight& entry : entries)
        if (entry.width == width) {
            entry.height = height;
            return;
        }
    if (entries.size() >= std::size_t(listWidthsRemembered))
        entries.erase(entries.begin());
    entries.push_back({width, height});
}

void CoreMessageListView::forgetHeight(const RowKey& key)
{
    heights_.remove(listCacheKey(key.id, key.occurrence));
}

void CoreMessageListView::setMessages(std::vector<Message> messages)
{
    QHash<QString, std::size_t> oldRows;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        oldRows.insert(listCacheKey(rows_[i].key.id, rows_[i].key.occurrence), i);
    QHash<QString, int> occurrences;
    std::vector<Row> rows;
    rows.reserve(messages.size());
    std::vector<bool> kept(rows_.size(), false);
    for (const Message& message : messages) {
        const int occurrence = occurrences[message.id]++;
        Row row;
        row.key = {message.id, occurrence};
        row.empty = message.parts.empty();
        const auto found = oldRows.constFind(listCacheKey(message.id, occurrence));
        if (found != oldRows.cend()) {
            Row& old = rows_[*found];
            kept[*found] = true;
            row.view = old.view;
            row.parked = old.parked;
            row.height = old.height;
            row.top = old.top;
            // A snapshot waiting for its frame has not reached the view yet.
            if (old.pending || !(messages_[*found] == message)) {
                forgetHeight(row.key);
                row.height = -1;
                if (row.view)
                    row.view->setMessage(message);
            }
        }
        rows.push_back(std::move(row));
    }
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (!kept[i] && rows_[i].view) {
            rows_[i].view->hide();
            rows_[i].view->deleteLater();
        }
    const bool countChanged = messages.size() != messages_.size();
    rows_ = std::move(rows);
    messages_ = std::move(messages);
    relayout();
    if (countChanged && shownOnce_)
        scrollToLastRow();
}

void CoreMessageListView::updateMessage(const Message& message)
{
    for (std::size_t i = rows_.size(); i-- > 0;) {
        if (rows_[i].key.id != message.id)
            continue;
        messages_[i] = message;
        rows_[i].pending = true;
        // One layout per display frame, of the newest snapshot: the first after a quiet frame
        // at once, those that follow when the frame is over. A clock set back counts as quiet.
        const auto since = scheduler_.now() - lastFrame_;
        if (!frame_.isActive() && (since >= frameInterval() || since < since.zero()))
            showFrame();
        else
            requestFrame();
        return;
    }
}

Milliseconds CoreMessageListView::frameInterval() const
{
    const QScreen* shownOn = screen();
    const qreal rate = shownOn ? shownOn->refreshRate() : 0;
    return Milliseconds(std::max(1, int(1000 / (rate >= 1 ? rate : 60))));
}

void CoreMessageListView::requestFrame()
{
    if (frame_.isActive())
        return;
    const Milliseconds interval = frameInterval();
    const auto delay =
        std::clamp(std::chrono::ceil<Milliseconds>(lastFrame_ + interval - scheduler_.now()), Milliseconds(0), interval);
    frame_ = scheduler_.schedule(delay, [this] { showFrame(); });
}

void CoreMessageListView::showFrame()
{
    frame_.cancel();
    lastFrame_ = scheduler_.now();
    bool changed = false;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].pending) {
            applySnapshot(i);
            changed = true;
        }
    if (changed)
        relayout();
}

void CoreMessageListView::applySnapshot(std::size_t index)
{
    Row& row = rows_[index];
    row.pending = false;
    row.empty = messages_[index].parts.empty();
    row.height = -1;
    row.knownWidth = -1;
    forgetHeight(row.key);
    if (row.view)
        row.view->setMessage(messages_[index]);
}

void CoreMessageListView::setLoadingResponse(bool loading)
{
    if (loading_ == loading)
        return;
    loading_ = loading;
    relayout();
}

void CoreMessageListView::setBottomSlot(QWidget* slot)
{
    if (bottomSlot_ == slot)
        return;
    delete bottomSlot_.data();
    bottomSlot_ = slot;
    if (slot) {
        slot->setParent(canvas_);
        slot->show();
    }
    relayout();
}

void CoreMessageListView::fillWithWindowColour()
{
    // An opaque fill makes the viewport opaque to Qt, which then scrolls it by copying; the
    // fill follows the palette.
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
}

void CoreMessageListView::setBottomContentMargin(int margin)
{
    bottomMargin_ = std::max(0, margin);
    relayout();
}

bool CoreMessageListView::isLoadingRowShown() const
{
    if (!loading_ || messages_.empty())
        return false;
    const Message& last = messages_.back();
    return last.role == ChatMessageRole::user || last.parts.empty();
}

void CoreMessageListView::layoutRows()
{
    int stack = 0;
    bool any = false;
    for (Row& row : rows_) {
        if (row.empty)
            continue;
        stack += (any ? rowSpacing : 0) + boxHeight(row);
        any = true;
    }
    // A short conversation rests at the bottom of the minimum height.
    int y = std::max(0, minimumStackHeight - stack);
    any = false;
    for (Row& row : rows_) {
        if (row.empty) {
            row.top = y;
            continue;
        }
        if (any)
            y += rowSpacing;
        row.top = y;
        y += boxHeight(row);
        any = true;
    }
    y = std::max(minimumStackHeight, stack);
    const QMargins overflow = MessageView::overflowMargins();
    if (isLoadingRowShown()) {
        y += pieceSpacing;
        loadingTop_ = y;
        y += loadingRow_->sizeHint().height() - overflow.top() - overflow.bottom();
    }
    if (bottomSlot_ && !bottomSlot_->isHidden()) {
        const int width = viewport()->width();
        const int height =
            bottomSlot_->hasHeightForWidth() ? bottomSlot_->heightForWidth(width) : bottomSlot_->sizeHint().height();
        if (height > 0) {
            y += pieceSpacing;
            bottomSlotTop_ = y;
            y += height;
        } else {
            bottomSlotTop_ = y;
        }
    }
    contentHeight_ = y + bottomMargin_;
}

bool CoreMessageListView::buildNearView()
{
    const int height = viewport()->height();
    if (!isVisible() || height <= 0 || viewport()->width() <= 0)
        return false;
    const int offset = scrollOffset();
    // While a zoom settles only what is in view is built; the frame after reaches the rest.
    const int nearTop = settling_ ? offset : offset - height, nearBottom = settling_ ? offset + height : offset + 2 * height;
    const int keepTop = offset - 3 * height, keepBottom = offset + 4 * height;
    bool built = false;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        Row& row = rows_[i];
        const int bottom = row.top + boxHeight(row);
        const bool near = !row.empty && bottom >= nearTop && row.top <= nearBottom;
        if (!row.view && near) {
            row.view = new MessageView(messages_[i], makers_, canvas_, scheduler_);
            row.view->show();
            row.parked = false;
            built = true;
        } else if (row.view && (bottom < keepTop || row.top > keepBottom)) {
            // Far from view: let it go (after the current event, which may come from it).
            row.view->hide();
            row.view->deleteLater();
            row.view = nullptr;
            row.parked = false;
        } else if (row.view && row.parked && near) {
            row.parked = false;
            row.view->setZoomDeferred(false);
            built = true;
        }
    }
    return built;
}

bool CoreMessageListView::inView(const Row& row) const
{
    const int offset = scrollOffset();
    return row.top + boxHeight(row) >= offset && row.top <= offset + viewport()->height();
}

void CoreMessageListView::parkOutOfView()
{
    for (Row& row : rows_)
        if (row.view && !row.parked && !inView(row)) {
            row.parked = true;
            row.view->setZoomDeferred(true);
        }
}

void CoreMessageListView::settleStep()
{
    // The frame after a zoom: the rows built beyond the view take the new size. One frame, not
    // a few rows a frame: every step moves the rows above the view and repaints what is in it.
    settling_ = false;
    settle_.cancel();
    for (Row& row : rows_)
        if (row.view && row.parked) {
            row.parked = false;
            row.view->setZoomDeferred(false);
        }
    relayout();
}

std::size_t CoreMessageListView::anchorRow() const
{
    const int offset = scrollOffset();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& row = rows_[i];
        if (row.empty)
            continue;
        if (row.top + boxHeight(row) > offset)
            return i;
    }
    return rows_.size();
}

void CoreMessageListView::relayout()
{
    const bool followEnd = atEnd_ || !shownOnce_;
    const std::size_t anchor = anchorRow();
    const int anchorDelta = anchor < rows_.size() ? rows_[anchor].top - scrollOffset() : 0;
    const QMargins overflow = MessageView::overflowMargins();
    const int width = rowWidth();
    for (int pass = 0; pass < 8; ++pass) {
        for (Row& row : rows_) {
            if (!row.view || row.parked)
                continue;
            row.empty = !row.view->showsCard();
            if (row.empty) {
                row.height = 0;
                continue;
            }
            // The view knows its height once built; rows of unbuilt views keep what is cached.
            const int measured = std::max(0, row.view->heightForWidth(width) - overflow.top() - overflow.bottom());
            if (measured != row.height || !cachedHeight(row.key)) {
                row.height = measured;
                rememberHeight(row.key, measured);
            }
        }
        layoutRows();
        const int viewportHeight = viewport()->height();
        settingOffset_ = true;
        verticalScrollBar()->setPageStep(std::max(1, viewportHeight));
        verticalScrollBar()->setRange(0, std::max(0, contentHeight_ - viewportHeight));
        settingOffset_ = false;
        if (spring_.isActive())
            springStep();
        else if (followEnd)
            setOffset(maximumScrollOffset());
        else if (anchor < rows_.size())
            setOffset(rows_[anchor].top - anchorDelta);
        if (!buildNearView())
            break;
    }
    placeWidgets();
    laidOut_ = true;
    Q_EMIT scrollGeometryChanged();
}

void CoreMessageListView::placeWidgets()
{
    const QMargins overflow = MessageView::overflowMargins();
    const int width = rowWidth();
    followOffset();
    canvas_->resize(viewport()->width(), std::max(contentHeight_, viewport()->height()));
    for (Row& row : rows_) {
        if (!row.view)
            continue;
        row.view->setGeometry(-overflow.left(), row.top - overflow.top(), width,
                              row.empty ? 0 : row.height + overflow.top() + overflow.bottom());
    }
    const bool loadingShown = isLoadingRowShown();
    if (loadingShown) {
        const QSize hint = loadingRow_->sizeHint();
        loadingRow_->setGeometry(-overflow.left(), loadingTop_ - overflow.top(), std::min(hint.width(), width),
                                 hint.height());
    }
    if (loadingRow_->isVisible() != loadingShown)
        loadingRow_->setVisible(loadingShown);
    if (bottomSlot_ && !bottomSlot_->isHidden()) {
        const int slotWidth = viewport()->width();
        const int height =
            bottomSlot_->hasHeightForWidth() ? bottomSlot_->heightForWidth(slotWidth) : bottomSlot_->sizeHint().height();
        bottomSlot_->setGeometry(0, bottomSlotTop_, slotWidth, std::max(0, height));
    }
}

int CoreMessageListView::scrollOffset() const
{
    return verticalScrollBar()->value();
}

int CoreMessageListView::maximumScrollOffset() const
{
    return verticalScrollBar()->maximum();
}

bool CoreMessageListView::isAtEnd() const
{
    return scrollOffset() >= maximumScrollOffset() - 1;
}

void CoreMessageListView::setOffset(int offset)
{
    settingOffset_ = true;
    verticalScrollBar()->setValue(offset);
    settingOffset_ = false;
    followOffset();
}

void CoreMessageListView::followOffset()
{
    // Scrolling the viewport moves the canvas with what is on screen: over an opaque fill Qt
    // copies the pixels and paints only what comes into view.
    const int dy = -scrollOffset() - canvas_->y();
    if (dy == 0)
        return;
    if (!viewport()->isVisible())
        canvas_->move(0, -scrollOffset());
    else
        viewport()->scroll(0, dy);
}

void CoreMessageListView::scrollToOffset(int offset)
{
    spring_.cancel();
    setOffset(offset);
    atEnd_ = isAtEnd();
    if (buildNearView())
        relayout();
    else
        placeWidgets();
    Q_EMIT scrollGeometryChanged();
}

std::optional<QString> CoreMessageListView::scrolledId() const
{
    const std::size_t anchor = anchorRow();
    if (anchor < rows_.size())
        return rows_[anchor].key.id;
    if (!rows_.empty())
        return rows_.back().key.id;
    return std::nullopt;
}

int CoreMessageListView::lastRowTarget() const
{
    return std::min(maximumScrollOffset(), rows_.back().top);
}

void CoreMessageListView::scrollToLastRow()
{
    if (rows_.empty())
        return;
    spring_.cancel();
    springStart_ = scheduler_.now();
    springDisplacement_ = scrollOffset() - lastRowTarget();
    if (std::abs(springDisplacement_) < 0.5) {
        setOffset(lastRowTarget());
        atEnd_ = isAtEnd();
        return;
    }
    // While it runs the list follows the last row, wherever growth moves it.
    atEnd_ = lastRowTarget() >= maximumScrollOffset();
    spring_ = scheduler_.scheduleRepeating(listFrameInterval, [this] {
        springStep();
        if (buildNearView())
            relayout();
        else
            placeWidgets();
        Q_EMIT scrollGeometryChanged();
    });
}

void CoreMessageListView::springStep()
{
    if (rows_.empty()) {
        spring_.cancel();
        return;
    }
    const qreal t = std::chrono::duration<qreal>(scheduler_.now() - springStart_).count();
    const qreal remaining = springDisplacement_ * listSpringEnvelope(t);
    const int target = lastRowTarget();
    if (t >= listSpringLongest || (std::abs(remaining) < 0.5 && t > 0.1)) {
        spring_.cancel();
        setOffset(target);
        atEnd_ = isAtEnd();
        return;
    }
    setOffset(int(std::lround(target + remaining)));
}

void CoreMessageListView::scrollContentsBy(int, int)
{
    followOffset();
    if (settingOffset_)
        return;
    // The user scrolled: the list stops steering and builds what comes into view.
    spring_.cancel();
    atEnd_ = isAtEnd();
    if (buildNearView())
        relayout();
    else
        Q_EMIT scrollGeometryChanged();
}

void CoreMessageListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void CoreMessageListView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    relayout();
    // Opens at the end (the bottom anchor); later count changes scroll to the newest row.
    shownOnce_ = true;
}

bool CoreMessageListView::event(QEvent* event)
{
    if (event->type() == zoomChangeEventType()) {
        // Every remembered height was measured in the old type size. The views reach the new
        // size right after this list (their ancestor) is told; what is in view is then
        // measured at once, on the layout request they post. Views built beyond the view are
        // told to wait first, so they write their text in the new size only in the frame after.
        heights_.clear();
        measured_.clear();
        measuredTotal_ = 0;
        measuredCount_ = 0;
        parkOutOfView();
        for (Row& row : rows_) {
            row.height = -1;
            row.knownWidth = -1;
        }
        settling_ = true;
        settle_ = scheduler_.schedule(frameInterval(), [this] { settleStep(); });
        QCoreApplication::postEvent(canvas_, new QEvent(QEvent::LayoutRequest));
    }
    return QAbstractScrollArea::event(event);
}

bool CoreMessageListView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == canvas_ && event->type() == QEvent::LayoutRequest)
        relayout();
    return QAbstractScrollArea::eventFilter(watched, event);
}

std::size_t CoreMessageListView::builtRowCount() const
{
    return std::size_t(std::count_if(rows_.begin(), rows_.end(), [](const Row& row) { return !row.view.isNull(); }));
}

MessageView* CoreMessageListView::rowView(std::size_t index) const
{
    return index < rows_.size() ? rows_[index].view.data() : nullptr;
}

QRect CoreMessageListView::rowRect(std::size_t index) const
{
    if (index >= rows_.size())
        return {};
    const Row& row = rows_[index];
    return {0, row.top, viewport()->width(), row.empty ? 0 : boxHeight(row)};
}

FloatingMessageListView::FloatingMessageListView(std::shared_ptr<ChatViewModel> model, std::vector<PartViewMaker> makers,
                                                 QWidget* parent, Scheduler& scheduler)
    : FloatingMessageListView(parent, scheduler,
                              new CoreMessageListView(std::move(model), std::move(makers), nullptr, scheduler))
{
}

FloatingMessageListView::FloatingMessageListView(std::vector<PartViewMaker> makers, QWidget* parent, Scheduler& scheduler)
    : FloatingMessageListView(parent, scheduler, new CoreMessageListView(std::move(makers), nullptr, scheduler))
{
}

FloatingMessageListView::FloatingMessageListView(QWidget* parent, Scheduler& scheduler, CoreMessageListView* list)
    : QWidget(parent)
    , list_(list)
    , fade_(nullptr)
    , hideProgress_(
          1.0, [this](qreal) { fade_->update(); }, scheduler)
{
    auto* layout = new QVBoxLayout(this);
    // Padding 4 below the scroll view; 12 of content margin inside it.
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(0);
    layout->addWidget(list_);
    list_->setParent(this);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setBottomContentMargin(12);
    fade_ = new FloatingListFade(this);
    fade_->raise();
    connect(list_, &CoreMessageListView::scrollGeometryChanged, this, &FloatingMessageListView::updateBottomReached);
}

FloatingMessageListView::~FloatingMessageListView() = default;

void FloatingMessageListView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fade_->setGeometry(rect());
    fade_->raise();
}

void FloatingMessageListView::setFadeColor(std::optional<QColor> color)
{
    fadeColor_ = std::move(color);
    fade_->update();
}

qreal FloatingMessageListView::maskOpacityAt(qreal y) const
{
    if (height() <= 0)
        return 1;
    const qreal at = y / height();
    const qreal progress = hideProgress();
    const qreal stops[][2] = {{0.45 * progress, 0}, {0.02 + 0.48 * progress, 1}, {0.98, 1}, {1.0, 0}};
    if (at <= stops[0][0])
        return stops[0][1];
    for (int i = 1; i < 4; ++i)
        if (at <= stops[i][0]) {
            const qreal span = stops[i][0] - stops[i - 1][0];
            const qreal f = span > 0 ? (at - stops[i - 1][0]) / span : 1;
            return stops[i - 1][1] + (stops[i][1] - stops[i - 1][1]) * f;
        }
    return stops[3][1];
}

void FloatingMessageListView::updateBottomReached()
{
    const qreal largest = std::max(0, list_->contentHeight() - list_->containerHeight());
    const qreal distance = std::clamp<qreal>(largest - list_->scrollOffset(), 0, largest);
    const bool reached = distance < listBottomReachedDistance;
    if (reached == bottomReached_)
        return;
    bottomReached_ = reached;
    hideProgress_.animateTo(reached ? 1.0 : 0.0, listFadeDuration, &easeInOut);
    Q_EMIT bottomReachedChanged(reached);
}

} // namespace vx::chatui

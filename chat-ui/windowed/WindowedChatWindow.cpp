#include "chat-ui/windowed/WindowedChatWindow.h"

#include "chat-ui/common/ComposerFocus.h"
#include "chat-ui/common/Zoom.h"
#include "chat-ui/composer/MessageComposer.h"
#include "chat-ui/files/FilePartViews.h"
#include "chat-ui/lists/MessageListView.h"
#include "chat-ui/sidebar/ConversationSidebar.h"
#include "chat/conversations/ConversationsViewModel.h"
#include "chat/windowed/WindowedChat.h"
#include "core/preferences/Preferences.h"
#include "core/runtime/Async.h"
#include "core/runtime/Error.h"
#include "ui/style/Styles.h"
#include "ui/symbols/SymbolIcons.h"
#include "ui/views/SmallViews.h"
#include "ui/windows/WindowPlacement.h"
#include "ui/windows/WindowRegistry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace vx::chatui {
namespace {

constexpr double windowedReadingWidth = 1000;
constexpr int windowedDetailPadding = 24;
constexpr int windowedListBottomMargin = 96;

// The dark red card behind a failure's text.
class WindowedChatErrorCard : public QWidget {
public:
    explicit WindowedChatErrorCard(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect()).adjusted(4, 2, -4, -6);
        painter.setPen(Qt::NoPen);
        // A soft shadow of black at 0.1, 2 down.
        for (int ring = 4; ring >= 1; --ring) {
            painter.setBrush(style::shade(0.1 / 4));
            painter.drawRoundedRect(card.translated(0, 2).adjusted(-ring / 2.0, -ring / 2.0, ring / 2.0, ring / 2.0),
                                    16 + ring / 2.0, 16 + ring / 2.0);
        }
        painter.setBrush(style::dangerSurface());
        painter.drawRoundedRect(card, 16, 16);
        QColor border = style::brandSecondary();
        border.setAlphaF(0.3f);
        painter.setPen(QPen(border, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

// One failure of the selected conversation: its text in white on a dark red card, centred.
// The row spans the column and centres the card itself: a layout's centring measures the
// height at the column's width, where a text that wraps in the narrower card lost lines.
class WindowedChatErrorRow : public QWidget {
public:
    WindowedChatErrorRow(const QString& text, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("windowedChatError"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        auto* card = new WindowedChatErrorCard(this);
        auto* layout = new QVBoxLayout(card);
        // Room for the shadow (radius 4, 2 down) around the card.
        layout->setContentsMargins(16 + 4, 8 + 2, 16 + 4, 8 + 6);
        label_ = new QLabel(text, card);
        label_->setWordWrap(true);
        label_->setTextFormat(Qt::PlainText);
        QPalette palette = label_->palette();
        palette.setColor(QPalette::WindowText, style::textPrimary());
        label_->setPalette(palette);
        layout->addWidget(label_);
        card->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        row->addStretch();
        row->addWidget(card);
        row->addStretch();
        applyFont();
        setAccessibleName(text);
    }
    QString text() const { return label_->text(); }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == zoomChangeEventType())
            applyFont();
        return QWidget::event(event);
    }

private:
    void applyFont() { label_->setFont(zoomedFont(this, 13, QFont::DemiBold)); }
    QLabel* label_;
};

// The composer's card: the thick material in a rounded rectangle of radius 26.
class WindowedComposerCard : public QWidget {
public:
    explicit WindowedComposerCard(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("composerCard"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        setMaximumWidth(int(windowedReadingWidth));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(style::materialFill());
        painter.drawRoundedRect(QRectF(rect()), 26, 26);
    }
};

QCoro::Task<void> createWindowedConversation(std::shared_ptr<ConversationsViewModel> conversations, QPointer<QWidget> window)
{
    QString failure;
    try {
        co_await conversations->createConversation();
    } catch (const Error& error) {
        failure = error.localizedDescription();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (failure.isNull())
        co_return;
    // Not from inside the request's completion: the alert runs an event loop of its own.
    QTimer::singleShot(0, [window, failure] {
        showErrorAlert(window.data(), QCoreApplication::translate("vx::chatui::createWindowedConversation", "Error"),
                       failure);
    });
}

// Runs the focused field's own edit command (undo, cut, ...), when it has one.
bool windowedEditFocused(const char* slot, bool run)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    const QByteArray signature = QByteArray(slot) + "()";
    if (focus->metaObject()->indexOfSlot(signature.constData()) < 0)
        return false;
    if (run)
        QMetaObject::invokeMethod(focus, slot);
    return true;
}

} // namespace

double storedWindowedChatZoomLevel(const Preferences& preferences)
{
    const std::optional<double> stored = preferences.number(QString::fromLatin1(WindowedChatWindow::zoomLevelKey));
    if (!stored || !std::isfinite(*stored) || *stored <= 0)
        return 1.0;
    return *stored;
}

double zoomedIn(double zoom)
{
    return std::min(zoom + 0.1, 2.0);
}

double zoomedOut(double zoom)
{
    return std::max(zoom - 0.1, 0.5);
}

double windowedChatMessageMargin(double contentWidth)
{
    const double margin = (contentWidth - windowedReadingWidth) * 0.5;
    if (std::isnan(margin))
        return windowedDetailPadding;
    return std::max(margin, double(windowedDetailPadding));
}

namespace {

// The windowed chat's list: its content keeps a reading column between side margins that
// leave the scroll bar at the window's edge, and room under the last message for the composer.
class WindowedMessageList : public CoreMessageListView {
public:
    WindowedMessageList(std::shared_ptr<ChatViewModel> model, std::vector<PartViewMaker> makers, QWidget* parent)
        : CoreMessageListView(std::move(model), std::move(makers), parent)
    {
        // Nothing between the window and the list paints: the window's colour is behind it.
        fillWithWindowColour();
    }

    void setContentMargins(const QMargins& margins)
    {
        if (margins == margins_)
            return;
        margins_ = margins;
        setViewportMargins(margins.left(), margins.top(), margins.right(), 0);
        setBottomContentMargin(margins.bottom());
        // The rows follow the viewport's new width.
        QResizeEvent resized(size(), size());
        resizeEvent(&resized);
    }

private:
    QMargins margins_;
};

} // namespace

WindowedChatDetailViews WindowedChatDetailViews::standard(std::vector<PartViewMaker> makers)
{
    makers.push_back(filePartViewMaker());
    WindowedChatDetailViews views;
    views.makeMessageList = [makers](const std::shared_ptr<ChatViewModel>& conversation, QWidget* parent) -> QWidget* {
        return new WindowedMessageList(conversation, makers, parent);
    };
    views.setMessageListMargins = [](QWidget* list, const QMargins& margins) {
        if (auto* windowed = dynamic_cast<WindowedMessageList*>(list))
            windowed->setContentMargins(margins);
    };
    views.makeComposer = [](const std::shared_ptr<ChatViewModel>& conversation, QWidget* parent) -> QWidget* {
        return new MessageComposer(conversation, {}, parent);
    };
    return views;
}

// WindowedChatDetail

WindowedChatDetail::WindowedChatDetail(std::shared_ptr<WindowedChat> controller, WindowedChatDetailViews views,
                                       QWidget* parent)
    : QWidget(parent)
    , controller_(std::move(controller))
    , views_(std::move(views))
{
    setObjectName(QStringLiteral("windowedChatDetail"));
    setMinimumWidth(300);
    connect(controller_->conversationsModel().get(), &ConversationsViewModel::lastSelectionsChanged, this,
            &WindowedChatDetail::followSelection);
    followSelection();
}

WindowedChatDetail::~WindowedChatDetail() = default;

double WindowedChatDetail::messageMargin() const
{
    return windowedChatMessageMargin(width());
}

QStringList WindowedChatDetail::errorTexts() const
{
    QStringList texts;
    if (!errors_)
        return texts;
    for (int i = 0; i < errors_->count(); ++i) {
        if (auto* row = dynamic_cast<WindowedChatErrorRow*>(errors_->itemAt(i)->widget()))
            texts.append(row->text());
    }
    return texts;
}

void WindowedChatDetail::followSelection()
{
    const auto& selections = controller_->conversations().lastSelections();
    std::shared_ptr<ChatViewModel> selected = selections.empty() ? nullptr : selections.front().second;
    if (selected == conversation_)
        return;
    conversation_ = selected;
    QObject::disconnect(errorsConnection_);
    // The change may come from inside one of these views' own handlers: they go once it returns.
    for (QWidget* old : {static_cast<QWidget*>(bottom_), messageList_.data()}) {
        if (old) {
            old->hide();
            old->deleteLater();
        }
    }
    bottom_ = nullptr;
    errors_ = nullptr;
    card_ = nullptr;
    messageList_ = nullptr;
    composer_ = nullptr;
    if (!conversation_) {
        update();
        return;
    }

    // The list fills the column; the errors and the composer lie over its bottom.
    if (views_.makeMessageList) {
        messageList_ = views_.makeMessageList(conversation_, this);
        if (messageList_) {
            messageList_->setObjectName(QStringLiteral("messageListSlot"));
            messageList_->show();
        }
    }
    bottom_ = new QWidget(this);
    bottom_->setObjectName(QStringLiteral("windowedChatBottom"));
    // It is placed by hand: a composer that grows (more lines, a zoom) asks for a new place.
    bottom_->installEventFilter(this);
    auto* column = new QVBoxLayout(bottom_);
    column->setContentsMargins(windowedDetailPadding, windowedDetailPadding, windowedDetailPadding, windowedDetailPadding);
    errors_ = new QVBoxLayout();
    errors_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(errors_);
    if (views_.makeComposer) {
        card_ = new WindowedComposerCard(bottom_);
        composer_ = views_.makeComposer(conversation_, card_);
        if (composer_) {
            composer_->setObjectName(QStringLiteral("composerSlot"));
            card_->layout()->addWidget(composer_);
        }
        column->addWidget(card_, 0, Qt::AlignHCenter);
    }
    bottom_->show();
    errorsConnection_ = connect(conversation_.get(), &ChatViewModel::errorsChanged, this, &WindowedChatDetail::showErrors);
    showErrors();
}

void WindowedChatDetail::showErrors()
{
    if (!errors_ || !conversation_)
        return;
    while (QLayoutItem* item = errors_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const ChatViewModel::Error& error : conversation_->errors()) {
        errors_->addWidget(new WindowedChatErrorRow(error.cause.localizedDescription, bottom_));
    }
    arrange();
}

bool WindowedChatDetail::event(QEvent* event)
{
    if (event->type() == composerFocusEventType()) {
        if (auto* composer = qobject_cast<MessageComposer*>(composer_.data()))
            composer->textField()->setFocus(Qt::OtherFocusReason);
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

bool WindowedChatDetail::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == bottom_ && event->type() == QEvent::LayoutRequest)
        QTimer::singleShot(0, this, &WindowedChatDetail::arrange);
    return QWidget::eventFilter(watched, event);
}

void WindowedChatDetail::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void WindowedChatDetail::arrange()
{
    if (messageList_) {
        messageList_->setGeometry(rect());
        if (views_.setMessageListMargins) {
            const int margin = int(std::lround(messageMargin()));
            views_.setMessageListMargins(messageList_, QMargins(margin, 0, margin, windowedListBottomMargin));
        }
    }
    if (bottom_) {
        if (card_)
            card_->setFixedWidth(std::min(int(windowedReadingWidth), std::max(0, width() - 2 * windowedDetailPadding)));
        const int height = std::min(this->height(), bottom_->heightForWidth(width()) > 0 ? bottom_->heightForWidth(width())
                                                                                         : bottom_->sizeHint().height());
        bottom_->setGeometry(0, this->height() - height, width(), height);
        bottom_->raise();
    }
}

// WindowedChatWindow

WindowedChatWindow::WindowedChatWindow(std::shared_ptr<WindowedChat> controller, std::function<bool()> makeFloating,
                                       Preferences& preferences, WindowedChatDetailViews views, QWidget* parent)
    : QMainWindow(parent)
    , controller_(std::move(controller))
    , makeFloatingAction_(std::move(makeFloating))
    , preferences_(preferences)
{
    setObjectName(QString::fromLatin1(WindowRegistry::windowedChat));
    setWindowTitle(tr("Vextaro"));
    setPalette(style::darkPalette());
    setMinimumSize(800, 600);
    resize(980, 720);
    placeOnScreenUnderPointer(this);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    sidebar_ = new ConversationSidebar(controller_->conversationsModel(), splitter_);
    sidebar_->setMinimumWidth(200);
    detail_ = new WindowedChatDetail(controller_, std::move(views), splitter_);
    splitter_->addWidget(sidebar_);
    splitter_->addWidget(detail_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({270, 980 - 270});
    setCentralWidget(splitter_);

    buildToolbar();
    buildMenus();
    applyZoom(storedWindowedChatZoomLevel(preferences_));

    connect(controller_.get(), &WindowedChat::isPresentedChanged, this, &WindowedChatWindow::presentedChanged);
    connect(controller_->conversationsModel().get(), &ConversationsViewModel::lastSelectionsChanged, this,
            &WindowedChatWindow::updateSelectionActions);
    updateSelectionActions();
    // Presented before the window existed: open it once the event loop runs.
    if (controller_->isPresented())
        QTimer::singleShot(0, this, [this] { presentedChanged(controller_->isPresented()); });
}

WindowedChatWindow::~WindowedChatWindow() = default;

void WindowedChatWindow::buildToolbar()
{
    auto* toolbar = new QToolBar(tr("Vextaro"), this);
    toolbar->setObjectName(QStringLiteral("windowedChatToolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    const QColor symbolColour = style::textPrimary();

    newChat_ = new QAction(symbols::icon(QStringLiteral("plus.message"), symbolColour), tr("New chat"), this);
    newChat_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    newChat_->setToolTip(tr("New chat"));
    connect(newChat_, &QAction::triggered, this, &WindowedChatWindow::newChat);
    toolbar->addAction(newChat_);

    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);

    makeFloating_ = new QAction(symbols::icon(QStringLiteral("pip.enter"), symbolColour), tr("Make floating"), this);
    makeFloating_->setToolTip(tr("Make floating"));
    connect(makeFloating_, &QAction::triggered, this, [this] {
        if (makeFloatingAction_)
            makeFloatingAction_();
    });
    toolbar->addAction(makeFloating_);
    addToolBar(Qt::TopToolBarArea, toolbar);
}

void WindowedChatWindow::buildMenus()
{
    QMenu* edit = menuBar()->addMenu(tr("Edit"));
    edit->addAction(newChat_);
    edit->addSeparator();
    struct EditCommand {
        const char* title;
        QKeySequence::StandardKey key;
        const char* slot;
    };
    static const EditCommand commands[] = {
        {QT_TR_NOOP("Undo"), QKeySequence::Undo, "undo"},
        {QT_TR_NOOP("Redo"), QKeySequence::Redo, "redo"},
        {QT_TR_NOOP("Cut"), QKeySequence::Cut, "cut"},
        {QT_TR_NOOP("Copy"), QKeySequence::Copy, "copy"},
        {QT_TR_NOOP("Paste"), QKeySequence::Paste, "paste"},
        {QT_TR_NOOP("Select All"), QKeySequence::SelectAll, "selectAll"},
    };
    QList<QPair<QAction*, const char*>> editActions;
    for (const EditCommand& command : commands) {
        if (command.key == QKeySequence::Cut)
            edit->addSeparator();
        QAction* action = edit->addAction(tr(command.title));
        action->setShortcuts(command.key);
        // The focused field handles its own keys; the menu item acts on it when chosen.
        action->setShortcutContext(Qt::WidgetShortcut);
        const char* slot = command.slot;
        connect(action, &QAction::triggered, this, [slot] { windowedEditFocused(slot, true); });
        editActions.append({action, slot});
    }
    connect(edit, &QMenu::aboutToShow, this, [editActions] {
        for (const auto& [action, slot] : editActions)
            action->setEnabled(windowedEditFocused(slot, false));
    });

    QMenu* view = menuBar()->addMenu(tr("View"));
    zoomIn_ = view->addAction(tr("Zoom In"));
    zoomIn_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    zoomOut_ = view->addAction(tr("Zoom Out"));
    zoomOut_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    actualSize_ = view->addAction(tr("Actual Size"));
    actualSize_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    // Each reads the stored value and stores exactly what it computes.
    connect(zoomIn_, &QAction::triggered, this, [this] { storeZoom(zoomedIn(storedWindowedChatZoomLevel(preferences_))); });
    connect(zoomOut_, &QAction::triggered, this,
            [this] { storeZoom(zoomedOut(storedWindowedChatZoomLevel(preferences_))); });
    connect(actualSize_, &QAction::triggered, this, [this] { storeZoom(1.0); });
    // The menu bar's shortcuts work while the menu bar is hidden too (a desktop without one).
    addActions({newChat_, zoomIn_, zoomOut_, actualSize_});
}

void WindowedChatWindow::storeZoom(double zoom)
{
    preferences_.set(QString::fromLatin1(zoomLevelKey), zoom);
    applyZoom(zoom);
}

void WindowedChatWindow::applyZoom(double zoom)
{
    zoom_ = zoom;
    chatui::setZoomLevel(this, zoom);
}

void WindowedChatWindow::newChat()
{
    detach(createWindowedConversation(controller_->conversationsModel(), QPointer<QWidget>(this)), "WindowedChatScene");
}

void WindowedChatWindow::updateSelectionActions()
{
    makeFloating_->setVisible(!controller_->conversations().lastSelections().empty());
}

void WindowedChatWindow::presentedChanged(bool presented)
{
    if (presented) {
        if (isMinimized())
            showNormal();
        else
            show();
        WindowRegistry::activateApplication();
        raise();
        activateWindow();
    } else if (isVisible()) {
        close();
    }
}

void WindowedChatWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The window system's own (minimising, restoring) says nothing about being open.
    if (!event->spontaneous())
        controller_->setPresented(true);
}

void WindowedChatWindow::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    if (!event->spontaneous())
        controller_->setPresented(false);
}

} // namespace vx::chatui

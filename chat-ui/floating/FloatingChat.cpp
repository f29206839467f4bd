#include "chat-ui/floating/FloatingChat.h"

#include "chat-ui/common/ComposerFocus.h"
#include "chat-ui/common/Zoom.h"
#include "chat-ui/composer/MessageComposer.h"
#include "chat-ui/floating/FloatingComposer.h"
#include "chat-ui/floating/FloatingPlacement.h"
#include "chat-ui/lists/MessageListView.h"
#include "chat/conversations/ConversationsViewModel.h"
#include "context/access/ElementHelpers.h"
#include "core/runtime/Async.h"
#include "core/runtime/Executor.h"
#include "core/runtime/Log.h"
#include "core/runtime/Scheduler.h"
#include "platform/x11/WindowServer.h"
#include "ui/style/Styles.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vx::chatui {
namespace {
constexpr const char* floatingTypeName = "FloatingChatController";

QCoro::Task<std::optional<QRectF>> floatingElementFrame(a11y::Element element)
{
    const std::optional<a11y::Rect> frame = co_await vx::elementFrame(std::move(element));
    if (!frame)
        co_return std::nullopt;
    // The accessibility bus speaks in device pixels of the X screen.
    co_return logicalFromDevicePixels(QRectF(frame->x, frame->y, frame->width, frame->height), currentScreens());
}

QCoro::Task<void> floatingLoadHistory(std::shared_ptr<ChatViewModel> chat)
{
    co_await chat->loadHistory();
}

QCoro::Task<void> floatingLoadList(std::shared_ptr<WindowedChatController> windowed)
{
    co_await windowed->conversations().loadList();
}
} // namespace

FloatingChatEnvironment FloatingChatEnvironment::standard(ChatEnvironment chat,
                                                          std::function<ChatFeatureManager*()> runningFeature)
{
    FloatingChatEnvironment environment;
    environment.chat = std::move(chat);
    environment.runningFeature = std::move(runningFeature);
    environment.captureSelection = [] { return captureSelectionContext(); };
    environment.elementFrame = floatingElementFrame;
    environment.createConversation = [](ChatEnvironment chat) {
        return ChatViewModel::initNewConversation(std::move(chat));
    };
    environment.mousePosition = [] { return QPointF(QCursor::pos()); };
    environment.isCompositing = [] { return WindowServer::shared().isCompositing(); };
    environment.keepOnAllDesktops = [](quint32 window) { WindowServer::shared().keepOnAllDesktops(window); };
    environment.activateForUser = [](quint32 window) { WindowServer::shared().activateForUser(window); };
    return environment;
}

// ---------------------------------------------------------------------------------------------

FloatingErrorRow::FloatingErrorRow(QUuid id, const QString& text, QWidget* parent) : QLabel(parent), id_(std::move(id))
{
    // Failure texts come from the server and the network: never read as rich text.
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
    setContentsMargins(16, 8, 16, 8);
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, style::textPrimary());
    setPalette(palette);
    setFont(zoomedFont(this, 13, QFont::DemiBold));
    setAccessibleName(text);
}

bool FloatingErrorRow::event(QEvent* event)
{
    if (event->type() == zoomChangeEventType())
        setFont(zoomedFont(this, 13, QFont::DemiBold));
    return QLabel::event(event);
}

void FloatingErrorRow::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The card sits 4 in from the sides and bottom to leave room for its shadow.
        const QRectF card = QRectF(rect()).adjusted(0, 0, 0, -4);
        painter.setPen(Qt::NoPen);
        for (int i = 1; i <= 3; ++i) {
            painter.setBrush(style::shade(0.035));
            painter.drawRoundedRect(card.translated(0, 2).adjusted(-i, -i + 1, i, i), 16 + i, 16 + i);
        }
        painter.setBrush(style::dangerSurface());
        painter.drawRoundedRect(card, 16, 16);
        QColor stroke = style::brandSecondary();
        stroke.setAlphaF(0.3);
        QPen pen(stroke, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
    QLabel::paintEvent(event);
}

// ---------------------------------------------------------------------------------------------

FloatingChatPanel::FloatingChatPanel(FloatingChatController& controller, std::vector<PartViewMaker> makers, Scheduler& clock)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , controller_(controller)
    , makers_(std::move(makers))
    , clock_(clock)
{
    setObjectName(QStringLiteral("floatingChat"));
    setWindowTitle(tr("Vextaro"));
    setAttribute(Qt::WA_TranslucentBackground);
    setPalette(style::darkPalette());
    setFixedSize(int(floatingPanelWidth), int(floatingPanelHeight));

    // 20 all round; the composer's glow takes 12 of it at the sides.
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(8, 20, 8, 20);
    column_->setSpacing(0);
    rebuildList();
    errors_ = new QWidget(this);
    errorsLayout_ = new QVBoxLayout(errors_);
    errorsLayout_->setContentsMargins(12, 0, 12, 0);
    errorsLayout_->setSpacing(0);
    column_->addWidget(errors_);
    composer_ = new FloatingComposer([this] { controller_.newChat(); }, [this] { controller_.moveToWindow(); }, this);
    column_->addWidget(composer_);
}

void FloatingChatPanel::rebuildList()
{
    // A list follows one conversation for its whole life: a new one for each.
    auto* list = chat_ ? new FloatingMessageListView(chat_, makers_, this, clock_)
                       : new FloatingMessageListView(makers_, this, clock_);
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (!translucent_)
        list->setFadeColor(palette().color(QPalette::Window));
    auto* wrapper = new QWidget(this);
    auto* layout = new QVBoxLayout(wrapper);
    // The composer's glow takes 12 of the 20 at the sides; the list keeps all 20.
    layout->setContentsMargins(12, 0, 12, 0);
    layout->addWidget(list);
    if (list_) {
        QWidget* old = list_->parentWidget();
        // The layout hands back the old widget's item: ours to delete.
        delete column_->replaceWidget(old, wrapper);
        old->hide();
        old->deleteLater();
    } else {
        column_->insertWidget(0, wrapper, 1);
    }
    list_ = list;
}

QList<FloatingErrorRow*> FloatingChatPanel::errorRows() const
{
    return errors_->findChildren<FloatingErrorRow*>(QString(), Qt::FindDirectChildrenOnly);
}

void FloatingChatPanel::setChat(std::shared_ptr<ChatViewModel> chat)
{
    if (chat_ == chat)
        return;
    disconnect(errorsConnection_);
    chat_ = std::move(chat);
    rebuildList();
    composer_->setChat(chat_);
    if (chat_)
        errorsConnection_ = connect(chat_.get(), &ChatViewModel::errorsChanged, this, &FloatingChatPanel::rebuildErrors);
    rebuildErrors();
}

void FloatingChatPanel::rebuildErrors()
{
    for (FloatingErrorRow* row : errorRows()) {
        errorsLayout_->removeWidget(row);
        delete row;
    }
    while (QLayoutItem* item = errorsLayout_->takeAt(0))
        delete item;
    if (!chat_)
        return;
    for (const ChatViewModel::Error& error : chat_->errors()) {
        auto* row = new FloatingErrorRow(error.id, error.cause.localizedDescription, errors_);
        // Padded 8 above and below (the row keeps 4 of the lower 8 for its shadow).
        errorsLayout_->addSpacing(8);
        errorsLayout_->addWidget(row);
        errorsLayout_->addSpacing(4);
    }
}

void FloatingChatPanel::setTranslucent(bool translucent)
{
    if (translucent_ == translucent)
        return;
    translucent_ = translucent;
    // The visual is chosen when the native window is made: make it anew.
    const bool wasVisible = isVisible();
    if (wasVisible)
        QWidget::hide();
    if (windowHandle())
        destroy();
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    setAttribute(Qt::WA_NoSystemBackground, translucent);
    setAutoFillBackground(!translucent);
    // Without translucency the list's fade blends into the opaque background.
    list_->setFadeColor(translucent ? std::nullopt : std::optional<QColor>(palette().color(QPalette::Window)));
    if (wasVisible)
        QWidget::show();
    update();
}

bool FloatingChatPanel::event(QEvent* event)
{
    if (event->type() == composerFocusEventType()) {
        if (!isActiveWindow())
            controller_.activatePanel();
        if (composer_ && composer_->composer())
            composer_->composer()->textField()->setFocus(Qt::OtherFocusReason);
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void FloatingChatPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        controller_.hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FloatingChatPanel::closeEvent(QCloseEvent* event)
{
    // A request to close (the window manager, Alt+F4) hides the panel like Escape; only the
    // delayed close really closes it.
    if (closing_) {
        event->accept();
        return;
    }
    event->ignore();
    controller_.hide();
}

void FloatingChatPanel::paintEvent(QPaintEvent*)
{
    if (afterFirstPaint_) {
        Executor::main().post([guard = QPointer<FloatingChatPanel>(this), job = std::move(afterFirstPaint_)] {
            if (guard)
                job();
        });
        afterFirstPaint_ = nullptr;
    }
    if (translucent_)
        return;
    // Without a compositing manager the panel cannot be see-through: an opaque dark
    // background, repainted whole, so nothing of an earlier frame stays.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}

// ---------------------------------------------------------------------------------------------

FloatingChatController::FloatingChatController(FloatingChatEnvironment environment, QObject* parent)
    : QObject(parent)
    , environment_(std::move(environment))
{
    if (!environment_.clock)
        environment_.clock = &Scheduler::system();
    panel_ = new FloatingChatPanel(*this, environment_.partViewMakers, *environment_.clock);
    panel_->setWindowOpacity(0);
    fade_ = new QVariantAnimation(this);
    // Stands in for the spring (response 0.65 s, damping 0.85) that fades the content.
    fade_->setDuration(650);
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    connect(fade_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { panel_->setWindowOpacity(value.toReal()); });
    panel_->setChat(nullptr);
}

FloatingChatController::~FloatingChatController()
{
    panel_->closing_ = true;
    delete panel_;
}

std::optional<QString> FloatingChatController::screen() const
{
    if (!panel_->isVisible() || !panel_->screen())
        return std::nullopt;
    return panel_->screen()->name();
}

void FloatingChatController::setPresented(bool presented)
{
    if (isPresented_ == presented)
        return;
    isPresented_ = presented;
    Q_EMIT isPresentedChanged();
}

void FloatingChatController::setCurrentChat(std::shared_ptr<ChatViewModel> chat)
{
    if (currentChat_ == chat)
        return;
    currentChat_ = std::move(chat);
    panel_->setChat(currentChat_);
    Q_EMIT currentChatChanged();
}

void FloatingChatController::show(std::shared_ptr<ChatViewModel> conversation)
{
    // Presented from now on: a pending close is called off and a toggle while the selection is
    // captured hides again.
    const std::shared_ptr<FloatingChatController> held = std::move(closingHold_);
    closeTimer_.cancel();
    setPresented(true);
    const quint64 generation = ++showGeneration_;
    detach(showTask(std::move(conversation), generation), floatingTypeName);
}

QCoro::Task<void> FloatingChatController::showTask(std::shared_ptr<ChatViewModel> conversation, quint64 generation)
{
    QPointer<FloatingChatController> self(this);
    const auto stale = [&] { return !self || showGeneration_ != generation; };

    if (conversation) {
        setCurrentChat(std::move(conversation));
    } else if (currentChat_) {
        std::shared_ptr<ChatViewModel> chat = currentChat_;
        std::optional<SelectionContext> selection = co_await environment_.captureSelection();
        if (stale())
            co_return;
        // An absent selection clears an older one.
        chat->input().setSelectionContext(std::move(selection));
        detach(floatingLoadHistory(chat), floatingTypeName);
    } else {
        newChat();
    }

    std::optional<SelectionContext> placement;
    if (currentChat_) {
        placement = currentChat_->input().selectionContext();
    } else {
        // Only for placing the panel: the new conversation starts without it.
        placement = co_await environment_.captureSelection();
        if (stale())
            co_return;
    }
    std::optional<QRectF> target;
    if (placement) {
        target = co_await environment_.elementFrame(placement->element);
        if (stale())
            co_return;
    }
    if (!target)
        target = QRectF(environment_.mousePosition(), QSizeF(0, 0));
    present(panelGeometry(*target, currentScreens(), primaryScreenIndex()));
}

void FloatingChatController::activatePanel()
{
    if (!panel_->isVisible())
        return;
    // Qt's own request carries a time the window manager may find too old (see present()).
    if (environment_.activateForUser)
        environment_.activateForUser(quint32(panel_->winId()));
    else
        panel_->activateWindow();
}

void FloatingChatController::present(const QRectF& geometry)
{
    const bool compositing = environment_.isCompositing ? environment_.isCompositing() : true;
    panel_->setTranslucent(compositing);
    panel_->setGeometry(geometry.toRect());
    // Asked before mapping (read when the window manager takes the window) and after (for
    // one that has it already).
    const auto keep = [this] {
        if (environment_.keepOnAllDesktops)
            environment_.keepOnAllDesktops(quint32(panel_->winId()));
    };
    keep();
    // Once shown the window manager has the window: ask it again, and for the keyboard, which
    // a request made before it took the window may have missed.
    const quint64 generation = showGeneration_;
    panel_->afterFirstPaint_ = [this, keep, generation] {
        if (showGeneration_ != generation || !panel_->isVisible())
            return;
        keep();
        // Qt's own request carries the last time this process saw, which a window manager
        // that prevents focus stealing may find too old: the panel was called up by the user.
        if (environment_.activateForUser)
            environment_.activateForUser(quint32(panel_->winId()));
        else
            panel_->activateWindow();
    };
    panel_->show();
    keep();
    panel_->raise();
    panel_->activateWindow();
    if (compositing) {
        fadeTo(1);
    } else {
        fade_->stop();
        panel_->setWindowOpacity(1);
    }
    if (onPresented_)
        onPresented_();
}

void FloatingChatController::fadeTo(qreal opacity)
{
    fade_->stop();
    fade_->setStartValue(panel_->windowOpacity());
    fade_->setEndValue(opacity);
    fade_->start();
}

void FloatingChatController::hide()
{
    ++showGeneration_;
    setPresented(false);
    if (panel_->isTranslucent())
        fadeTo(0);
    else
        // Nothing can fade without a compositing manager: the panel goes at once.
        panel_->QWidget::hide();
    closeTimer_.cancel();
    closingHold_ = weak_from_this().lock();
    QPointer<FloatingChatController> guard(this);
    closeTimer_ = environment_.clock->schedule(closeDelay, [guard] {
        if (!guard)
            return;
        guard->closeWindow();
        // May end the controller, once nobody else holds it.
        const std::shared_ptr<FloatingChatController> held = std::move(guard->closingHold_);
    });
}

void FloatingChatController::closeWindow()
{
    fade_->stop();
    panel_->setWindowOpacity(0);
    panel_->closing_ = true;
    panel_->close();
    panel_->closing_ = false;
}

void FloatingChatController::forgetConversation(const QString& conversationId)
{
    if (!currentChat_ || currentChat_->conversationId() != conversationId)
        return;
    if (isPresented_)
        newChat();
    else
        setCurrentChat(nullptr);
}

void FloatingChatController::newChat()
{
    setCurrentChat(nullptr);
    // Each call creates its own conversation; the one whose creation ends last stays.
    detach(newChatTask(), floatingTypeName);
}

QCoro::Task<void> FloatingChatController::newChatTask()
{
    QPointer<FloatingChatController> self(this);
    std::shared_ptr<ChatViewModel> created;
    try {
        created = co_await environment_.createConversation(environment_.chat);
    } catch (const std::exception&) {
        // Stays without a conversation; the next show or "New chat" tries again.
        co_return;
    }
    if (self && created)
        setCurrentChat(std::move(created));
}

void FloatingChatController::moveToWindow()
{
    ChatFeatureManager* feature = environment_.runningFeature ? environment_.runningFeature() : nullptr;
    if (!feature)
        return;
    const std::shared_ptr<WindowedChatController> windowed = feature->windowedChat();
    if (!windowed)
        return;
    ConversationsViewModel& conversations = windowed->conversations();
    if (currentChat_)
        conversations.select(currentChat_);
    windowed->setPresented(true);
    detach(floatingLoadList(windowed), floatingTypeName);
    // Hides whichever panel the feature holds (this one, as the application wires it).
    if (feature->floatingChat())
        feature->floatingChat()->hide();
    else
        hide();
}

} // namespace vx::chatui

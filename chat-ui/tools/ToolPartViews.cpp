#include "chat-ui/tools/ToolPartViews.h"

#include "chat-ui/common/Zoom.h"
#include "shell/apps/AppsDiscoveryService.h"
#include "tools/approvals/ApprovalManagers.h"
#include "ui/shimmer/ShimmerEffect.h"
#include "ui/style/Styles.h"
#include "ui/symbols/SymbolIcons.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace vx::chatui {
namespace {

constexpr qreal toolHeaderPoints = 12;
constexpr qreal toolDetailPoints = 10;

ShimmerEffect::Animation toolTitleShimmer()
{
    // 0.25 s wait, then a 1.25 s linear sweep, forever.
    return {1250, 250, false};
}
// The band runs from -1 to 2: a band size of 1 on either side of the unit square.
constexpr qreal toolTitleShimmerBand = 1.0;

// A choice that answers only the request it was shown for: once that request is answered or
// replaced under the same id, the choice does nothing.
template <typename Manager, typename Mode>
ApprovalItem toolApprovalItem(Manager& manager, const QString& toolCallId,
                              const std::shared_ptr<ApprovalContinuation>& request, const ApprovalChoice<Mode>& choice)
{
    ApprovalItem item;
    item.label = choice.label;
    item.isDenial = !choice.mode.has_value();
    item.answer = [manager = QPointer<Manager>(&manager), toolCallId, shown = std::weak_ptr<ApprovalContinuation>(request),
                   mode = choice.mode] {
        if (!manager)
            return;
        const auto pending = manager->pendingRequest(toolCallId);
        const std::shared_ptr<ApprovalContinuation> asked = shown.lock();
        if (!pending || !asked || pending->continuation != asked)
            return;
        if (mode)
            manager->approve(toolCallId, *mode);
        else
            manager->deny(toolCallId);
    };
    return item;
}

// The pending request of `toolCallId` with its description and choices ("Allow" first).
template <typename Manager, typename Describe, typename Choose>
std::optional<PendingApproval> toolPendingApproval(Manager& manager, const QString& toolCallId, Describe describe,
                                                   Choose choose)
{
    const auto request = manager.pendingRequest(toolCallId);
    if (!request)
        return std::nullopt;
    PendingApproval pending;
    pending.identity = request->continuation.get();
    pending.description = describe(request->parameters);
    const auto choices = choose(request->parameters);
    for (const auto& choice : choices)
        pending.items.append(toolApprovalItem(manager, toolCallId, request->continuation, choice));
    if (!pending.items.isEmpty())
        pending.primary = pending.items.takeFirst();
    return pending;
}

} // namespace

ToolPresentation toolPresentation(const QString& toolName)
{
    if (toolName == u"applyElementPatch")
        return {QStringLiteral("pencil.and.outline"),
                QCoreApplication::translate("vx::chatui::toolPresentation", "Apply Edit")};
    if (toolName == u"captureScreen")
        return {QStringLiteral("camera.viewfinder"),
                QCoreApplication::translate("vx::chatui::toolPresentation", "Screenshot")};
    if (toolName == u"findFiles")
        return {QStringLiteral("magnifyingglass"),
                QCoreApplication::translate("vx::chatui::toolPresentation", "Search Files")};
    if (toolName == u"listDirectory")
        return {QStringLiteral("folder"), QCoreApplication::translate("vx::chatui::toolPresentation", "List Files")};
    if (toolName == u"readFile")
        return {QStringLiteral("doc.text"), QCoreApplication::translate("vx::chatui::toolPresentation", "Read File")};
    return {QStringLiteral("hammer"), toolName};
}

// --- ToolPartContainer

ToolPartContainer::ToolPartContainer(ToolPresentation presentation, QWidget* parent)
    : PartView(parent)
    , presentation_(std::move(presentation))
    , layout_(new QVBoxLayout(this))
    , icon_(new QLabel(this))
    , title_(new QLabel(this))
    , status_(new QLabel(this))
    , description_(new ToolText(this))
    , error_(new ToolText(this))
{
    layout_->setContentsMargins(8, 4, 8, 4);
    layout_->setSpacing(8);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    title_->setTextFormat(Qt::PlainText);
    title_->setText(presentation_.title);
    // A long tool name gives way before the status symbol does.
    title_->setMinimumWidth(1);
    header->addWidget(icon_, 0, Qt::AlignVCenter);
    header->addWidget(title_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(status_, 0, Qt::AlignVCenter);
    layout_->addLayout(header);

    description_->setTextColor(style::textSecondary());
    description_->hide();
    layout_->addWidget(description_);
    error_->setTextColor(style::danger());
    error_->hide();
    layout_->addWidget(error_);
    status_->hide();

    applyZoom();
    applyState();
}

bool ToolPartContainer::isShimmering() const
{
    return qobject_cast<ShimmerEffect*>(title_->graphicsEffect()) != nullptr;
}

void ToolPartContainer::setPart(const MessagePart& part)
{
    const auto* tool = part.toolPart();
    if (!tool)
        return;
    const bool sameCall = tool->toolCallId == toolCallId_;
    if (sameCall && state_ == tool->state && errorText_ == tool->errorText)
        return; // A snapshot that changed nothing this view shows.
    if (!sameCall && child_) {
        // The child answers one call; a new call gets a new child.
        layout_->removeWidget(child_);
        child_->hide();
        child_->deleteLater();
        child_ = nullptr;
    }
    toolCallId_ = tool->toolCallId;
    state_ = tool->state;
    errorText_ = tool->errorText;
    applyState();
}

QWidget* ToolPartContainer::makeChild(QWidget*)
{
    return nullptr;
}

bool ToolPartContainer::updateChild(QWidget*)
{
    return false;
}

void ToolPartContainer::applyState()
{
    const bool failed = state_ == ToolState::outputError;
    const QColor headerColor = failed ? style::danger() : style::textSecondary();
    QPalette titlePalette = title_->palette();
    titlePalette.setColor(QPalette::WindowText, headerColor);
    title_->setPalette(titlePalette);

    const bool running = state_ == ToolState::inputStreaming || state_ == ToolState::inputAvailable;
    if (running != shimmering_) {
        shimmering(title_, running, toolTitleShimmer(), ShimmerEffect::defaultGradient(), toolTitleShimmerBand,
                   ShimmerEffect::Mode::mask);
        shimmering_ = running;
    }

    statusSymbol_ = state_ == ToolState::outputAvailable ? QStringLiteral("checkmark.circle")
                    : failed                             ? QStringLiteral("xmark.circle")
                                                         : QString();

    const bool waiting = state_ == ToolState::inputAvailable;
    if (waiting && !child_) {
        child_ = makeChild(this);
        if (child_)
            layout_->insertWidget(layout_->indexOf(error_), child_);
    } else if (!waiting && child_) {
        // Dropped later: this may run inside one of the child's own signals.
        layout_->removeWidget(child_);
        child_->hide();
        child_->deleteLater();
        child_ = nullptr;
    }

    if (failed && errorText_ && !errorText_->isEmpty()) {
        error_->setText(*errorText_);
        error_->show();
    } else {
        error_->hide();
    }
    applySymbols();
    refresh();
}

void ToolPartContainer::applySymbols()
{
    const qreal side = toolHeaderPoints * zoomLevel(this);
    const qreal ratio = devicePixelRatioF();
    const bool failed = state_ == ToolState::outputError;
    icon_->setPixmap(symbols::tinted(presentation_.symbol, side, failed ? style::danger() : style::textSecondary(), ratio));
    if (statusSymbol_.isEmpty()) {
        status_->clear();
        status_->hide();
    } else {
        status_->setPixmap(symbols::tinted(statusSymbol_, side, failed ? style::danger() : style::success(), ratio));
        status_->show();
    }
}

void ToolPartContainer::applyZoom()
{
    title_->setFont(zoomedFont(this, toolHeaderPoints, QFont::Medium));
    description_->setFont(zoomedFont(this, toolDetailPoints));
    error_->setFont(zoomedFont(this, toolDetailPoints));
    applySymbols();
}

void ToolPartContainer::refresh()
{
    if (state_ != ToolState::inputAvailable) {
        description_->hide();
        return;
    }
    const std::optional<QString> line = description();
    if (line && !line->isEmpty()) {
        description_->setText(*line);
        description_->show();
    } else {
        description_->hide();
    }
    if (child_)
        child_->setVisible(updateChild(child_));
}

bool ToolPartContainer::event(QEvent* event)
{
    if (event->type() == zoomChangeEventType() || event->type() == QEvent::ParentChange)
        applyZoom();
    return PartView::event(event);
}

// --- The "Allow" menu

AllowMenuButton* ApprovalMenuToolView::allowButton() const
{
    return child() ? child()->findChild<AllowMenuButton*>() : nullptr;
}

std::optional<QString> ApprovalMenuToolView::description()
{
    pending_ = pendingApproval();
    return pending_ ? pending_->description : std::nullopt;
}

QWidget* ApprovalMenuToolView::makeChild(QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new AllowMenuButton(holder));
    row->addStretch(1);
    return holder;
}

bool ApprovalMenuToolView::updateChild(QWidget* child)
{
    auto* button = child->findChild<AllowMenuButton*>();
    if (!button)
        return false;
    if (!pending_) {
        if (button->menu())
            button->menu()->hide();
        return false;
    }
    button->setChoices(pending_->identity, pending_->primary, pending_->items);
    return true;
}

CaptureScreenView::CaptureScreenView(ToolViewEnvironment environment, QWidget* parent)
    : ApprovalMenuToolView(toolPresentation(QStringLiteral("captureScreen")), parent)
    , environment_(environment)
{
    connect(&environment_.captureScreen(), &CaptureScreenRequestManager::pendingRequestsChanged, this,
            [this] { refresh(); });
    // Application names arrive with the discovery's scans.
    if (AppsDiscoveryService* apps = environment_.apps()) {
        connect(apps, &AppsDiscoveryService::allAppsChanged, this, [this] { refresh(); });
        connect(apps, &AppsDiscoveryService::appsSeenRunningChanged, this, [this] { refresh(); });
    }
}

std::optional<PendingApproval> CaptureScreenView::pendingApproval() const
{
    const ApplicationNameLookup names = environment_.applicationNames();
    using Parameters = CaptureScreenRequestManager::Parameters;
    return toolPendingApproval(
        environment_.captureScreen(), toolCallId(),
        [&](const Parameters& parameters) { return CaptureScreenRequestManager::requestDescription(parameters, names); },
        [&](const Parameters& parameters) { return CaptureScreenRequestManager::choices(parameters, names); });
}

FindFilesView::FindFilesView(ToolViewEnvironment environment, QWidget* parent)
    : ApprovalMenuToolView(toolPresentation(QStringLiteral("findFiles")), parent)
    , environment_(environment)
{
    connect(&environment_.fileDiscovery(), &FileDiscoveryRequestManager::pendingRequestsChanged, this,
            [this] { refresh(); });
}

std::optional<PendingApproval> FindFilesView::pendingApproval() const
{
    using Parameters = FileDiscoveryRequestManager::Parameters;
    return toolPendingApproval(
        environment_.fileDiscovery(), toolCallId(),
        [](const Parameters& parameters) { return FileDiscoveryRequestManager::findFilesRequestDescription(parameters); },
        [](const Parameters&) { return FileDiscoveryRequestManager::choices(); });
}

ListDirectoryView::ListDirectoryView(ToolViewEnvironment environment, QWidget* parent)
    : ApprovalMenuToolView(toolPresentation(QStringLiteral("listDirectory")), parent)
    , environment_(environment)
{
    connect(&environment_.fileDiscovery(), &FileDiscoveryRequestManager::pendingRequestsChanged, this,
            [this] { refresh(); });
}

std::optional<PendingApproval> ListDirectoryView::pendingApproval() const
{
    using Parameters = FileDiscoveryRequestManager::Parameters;
    return toolPendingApproval(
        environment_.fileDiscovery(), toolCallId(),
        [](const Parameters& parameters) {
            return FileDiscoveryRequestManager::listDirectoryRequestDescription(parameters);
        },
        [](const Parameters&) { return FileDiscoveryRequestManager::choices(); });
}

ReadFileView::ReadFileView(ToolViewEnvironment environment, QWidget* parent)
    : ApprovalMenuToolView(toolPresentation(QStringLiteral("readFile")), parent)
    , environment_(environment)
{
    connect(&environment_.readFile(), &ReadFileRequestManager::pendingRequestsChanged, this, [this] { refresh(); });
}

std::optional<PendingApproval> ReadFileView::pendingApproval() const
{
    using Parameters = ReadFileRequestManager::Parameters;
    return toolPendingApproval(
        environment_.readFile(), toolCallId(),
        [](const Parameters& parameters) {
            return std::optional<QString>(ReadFileRequestManager::requestDescription(parameters));
        },
        [](const Parameters& parameters) { return ReadFileRequestManager::choices(parameters); });
}

// --- The edit's review

ApplyElementPatchView::ApplyElementPatchView(ToolViewEnvironment environment, QWidget* parent)
    : ToolPartContainer(toolPresentation(QStringLiteral("applyElementPatch")), parent)
    , environment_(environment)
{
    connect(&environment_.applyElementPatch(), &ApplyElementPatchRequestManager::pendingRequestsChanged, this,
            [this] { refresh(); });
}

DiffView* ApplyElementPatchView::diffView() const
{
    return child() ? child()->findChild<DiffView*>() : nullptr;
}

ApprovalView* ApplyElementPatchView::approvalView() const
{
    return child() ? child()->findChild<ApprovalView*>() : nullptr;
}

QWidget* ApplyElementPatchView::makeChild(QWidget* parent)
{
    auto* review = new QWidget(parent);
    auto* stack = new QVBoxLayout(review);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(new DiffView(review));
    stack->addWidget(new ApprovalView(review));
    return review;
}

bool ApplyElementPatchView::updateChild(QWidget* child)
{
    auto* diff = child->findChild<DiffView*>();
    auto* approval = child->findChild<ApprovalView*>();
    ApplyElementPatchRequestManager& manager = environment_.applyElementPatch();
    const auto request = manager.pendingRequest(toolCallId());
    if (!request || !diff || !approval)
        return false;
    diff->setPatch(request->parameters);
    QList<ApprovalChoice<ApplyElementPatchApprovalMode>> choices = ApplyElementPatchRequestManager::choices();
    std::function<void()> apply;
    std::function<void()> deny;
    for (const auto& choice : choices) {
        ApprovalItem item = toolApprovalItem(manager, toolCallId(), request->continuation, choice);
        (item.isDenial ? deny : apply) = std::move(item.answer);
    }
    approval->setAnswers(std::move(deny), std::move(apply));
    return true;
}

// --- The view of a tool part

ToolPartView::ToolPartView(ToolViewEnvironment environment, QWidget* parent) : PartView(parent), environment_(environment)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void ToolPartView::setPart(const MessagePart& part)
{
    const auto* tool = part.toolPart();
    if (!tool)
        return;
    if (!content_ || tool->toolName != toolName_) {
        delete content_;
        toolName_ = tool->toolName;
        content_ = makeToolPartContainer(toolName_, environment_, this);
        layout()->addWidget(content_);
    }
    content_->setPart(part);
}

ToolPartContainer* makeToolPartContainer(const QString& toolName, const ToolViewEnvironment& environment, QWidget* parent)
{
    if (toolName == u"applyElementPatch")
        return new ApplyElementPatchView(environment, parent);
    if (toolName == u"captureScreen")
        return new CaptureScreenView(environment, parent);
    if (toolName == u"findFiles")
        return new FindFilesView(environment, parent);
    if (toolName == u"listDirectory")
        return new ListDirectoryView(environment, parent);
    if (toolName == u"readFile")
        return new ReadFileView(environment, parent);
    return new ToolPartContainer(toolPresentation(toolName), parent);
}

PartViewMaker toolPartViewMaker(ToolViewEnvironment environment)
{
    return [environment](const MessagePart& part, QWidget* parent) -> PartView* {
        if (!part.toolPart())
            return nullptr;
        auto* view = new ToolPartView(environment, parent);
        view->setPart(part);
        return view;
    };
}

} // namespace vx::chatui

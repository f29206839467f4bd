#include "onboarding/steps/AccessibilityStep.h"

#include "context/access/AccessibilityManager.h"
#include "core/runtime/Async.h"
#include "core/runtime/Scheduler.h"
#include "onboarding/kit/Brand.h"
#include "onboarding/kit/OnboardingKit.h"
#include "onboarding/router/OnboardingRouter.h"
#include "platform/accessibility/Accessibility.h"
#include "ui/style/Styles.h"
#include "ui/symbols/SymbolIcons.h"

#include <QCoreApplication>
#include <QShowEvent>
#include <QHideEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vx {
namespace look = onboarding::look;

namespace {

QCoro::Task<void> checkTrust(Accessibility& accessibility, QPointer<AccessibilityManager> manager)
{
    const bool trusted = co_await accessibility.isProcessTrusted(false);
    if (manager)
        manager->setIsGranted(trusted);
}

QCoro::Task<void> promptForTrust(Accessibility& accessibility, QPointer<AccessibilityManager> manager)
{
    // The answer is not used: a grant shows up through the re-checks.
    co_await accessibility.isProcessTrusted(true);
    if (manager)
        manager->scheduleRechecks();
}

// A plain brand-coloured button: a symbol and a word at 14 medium.
QPushButton* linkButton(const QString& symbol, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(symbols::icon(symbol, style::brand()), text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(look::font(14, QFont::Medium));
    button->setIconSize(QSize(14, 14));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
                              .arg(style::styleSheetColor(style::brand())));
    return button;
}

class ExplanationItem : public QWidget {
public:
    ExplanationItem(const QString& icon, const QString& title, const QString& description, QWidget* parent) : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        auto* symbol = new SymbolView(icon, 14, style::brand(), this);
        symbol->setFixedWidth(20);
        row->addWidget(symbol);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        if (!title.isEmpty()) {
            auto* heading = new QLabel(title, this);
            heading->setTextFormat(Qt::PlainText);
            heading->setFont(look::font(14, QFont::Medium));
            heading->setStyleSheet(QStringLiteral("color: %1;").arg(style::styleSheetColor(style::textPrimary())));
            texts->addWidget(heading);
        }
        auto* text = new QLabel(description, this);
        text->setTextFormat(Qt::PlainText);
        text->setFont(look::font(12));
        text->setStyleSheet(QStringLiteral("color: %1;").arg(style::styleSheetColor(style::textSecondary())));
        const int line = QFontMetrics(text->font()).lineSpacing();
        if (title.isEmpty()) {
            text->setWordWrap(true);
            text->setFixedHeight(line * 2);
        } else {
            text->setFixedHeight(line);
        }
        texts->addWidget(text);
        row->addLayout(texts, 1);
    }
};

class ExplanationCard : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(vx::ExplanationCard)

public:
    explicit ExplanationCard(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("explanationCard"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(36, 28, 36, 28);
        layout->setSpacing(32);
        addSection(layout, tr("Why it\u2019s needed"),
                   {{QStringLiteral("text.viewfinder"), tr("Read on-screen text"),
                     tr("Vextaro\u2019s answers and suggestions reflect what you\u2019re looking at.")},
                    {QStringLiteral("cursorarrow.click"), tr("Insert relevant completions"),
                     tr("Vextaro can offer and insert relevant completions when you approve.")}});
        addSection(layout, tr("You\u2019re in control"),
                   {{QStringLiteral("eye.slash"), QString(),
                     tr("Vextaro does not make video recordings of your screen, and will always ask if it needs to take a "
                        "screenshot. We do not store what you see or type on our servers. ")},
                    {QStringLiteral("playpause"), QString(),
                     tr("At any time, you can disable visual context in the chat overlay, and keep chatting without sharing "
                        "what's on screen.")}});
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        look::paintSoftCard(painter, QRectF(rect()), 1.5);
    }

private:
    struct Item {
        QString icon, title, description;
    };
    void addSection(QVBoxLayout* layout, const QString& heading, const QList<Item>& items)
    {
        auto* section = new QVBoxLayout;
        section->setSpacing(16);
        auto* label = new QLabel(heading, this);
        label->setTextFormat(Qt::PlainText);
        label->setFont(look::font(16, QFont::Medium));
        label->setStyleSheet(QStringLiteral("color: %1;").arg(style::styleSheetColor(style::textPrimary())));
        section->addWidget(label);
        for (const Item& item : items)
            section->addWidget(new ExplanationItem(item.icon, item.title, item.description, this));
        layout->addLayout(section);
    }
};

} // namespace

AccessibilityStep::AccessibilityStep(OnboardingRouter& router, const OnboardingServices& services, QWidget* parent)
    : QWidget(parent)
    , router_(&router)
    , services_(services)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
    connect(&services_.accessibilityManager, &AccessibilityManager::isGrantedChanged, this, &AccessibilityStep::rebuild);
}

AccessibilityStep::~AccessibilityStep() = default;

void AccessibilityStep::rebuild()
{
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    const bool granted = services_.accessibilityManager.isGranted();
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(96, 54, 96, 64);
    column->setSpacing(48);
    column->addWidget(new OnboardingHeader(
        granted ? QStringLiteral("checkmark.shield.fill") : QStringLiteral("shield.lefthalf.filled"),
        tr("Accessibility Access"),
        granted ? tr("Accessibility Access enabled \u2014 Vextaro can assist across your apps.")
                : tr("Enable Accessibility Access so Vextaro can understand what\u2019s on screen to help you."),
        content_));
    if (granted) {
        column->addWidget(
            new ActionCard({QStringLiteral("checkmark.circle.fill"), style::success()}, tr("Accessibility Enabled"),
                           tr("Vextaro can now use on-screen context and perform approved actions to help you across apps."),
                           std::nullopt, content_));
    } else {
        column->addWidget(new ExplanationCard(content_));
    }
    column->addStretch();
    auto* buttons = new QHBoxLayout;
    QPointer<OnboardingRouter> router = router_;
    buttons->addWidget(new OnboardingBackButton(
        router_ && router_->canGoBack(),
        [router] {
            if (router)
                router->goBack();
        },
        content_));
    buttons->addStretch();
    if (granted) {
        buttons->addWidget(new OnboardingPrimaryButton(
            tr("Continue"), true,
            [router] {
                if (router)
                    router->goToNextStep();
            },
            content_));
    } else {
        auto* right = new QHBoxLayout;
        right->setSpacing(18);
        auto* help = linkButton(QStringLiteral("questionmark.circle"), tr("Need Help?"), content_);
        connect(help, &QPushButton::clicked, this, &AccessibilityStep::toggleInstructions);
        right->addWidget(help);
        right->addWidget(new OnboardingPrimaryButton(
            tr("Enable Accessibility Access"), true, [this] { enableAccessibility(); }, content_));
        buttons->addLayout(right);
    }
    column->addLayout(buttons);
    static_cast<QVBoxLayout*>(layout())->addWidget(content_);
    content_->show();
}

OnboardingDetailSheet* AccessibilityStep::instructions() const
{
    return sheet_;
}

void AccessibilityStep::toggleInstructions()
{
    if (sheet_) {
        sheet_->close();
        return;
    }
    auto* sheet = new OnboardingDetailSheet(tr("Accessibility Setup Instructions"), window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    const QStringList steps = {
        tr("Click \"Enable Accessibility Access\" in Vextaro"),
        tr("Open your desktop\u2019s settings \u2192 Accessibility"),
        tr("Find \"Vextaro\" in the list and flip the switch on"),
        tr("Confirm with your password"),
        tr("Return to Vextaro and click \"Check again\" (if needed)"),
    };
    for (int index = 0; index < steps.size(); ++index)
        sheet->content()->addWidget(new OnboardingNumberedItem(index + 1, steps[index], sheet));
    sheet->content()->addStretch();
    auto* again = linkButton(QStringLiteral("arrow.clockwise"), tr("Check Again"), sheet);
    again->setObjectName(QStringLiteral("checkAgain"));
    connect(again, &QPushButton::clicked, this, &AccessibilityStep::checkPermission);
    sheet->content()->addWidget(again, 0, Qt::AlignLeft);
    sheet_ = sheet;
    sheet->open();
}

void AccessibilityStep::checkPermission()
{
    detach(checkTrust(services_.accessibility, QPointer<AccessibilityManager>(&services_.accessibilityManager)),
           "AccessibilityStepView");
}

void AccessibilityStep::enableAccessibility()
{
    detach(promptForTrust(services_.accessibility, QPointer<AccessibilityManager>(&services_.accessibilityManager)),
           "AccessibilityStepView");
}

void AccessibilityStep::startPermissionCheckTimer()
{
    stopPermissionCheckTimer();
    QPointer<AccessibilityStep> self(this);
    timer_ = services_.scheduler.scheduleRepeating(Milliseconds(2000), [self] {
        if (self)
            self->checkPermission();
    });
}

void AccessibilityStep::stopPermissionCheckTimer()
{
    timer_ = ScopedTimer();
}

void AccessibilityStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    checkPermission();
    startPermissionCheckTimer();
    if (QWidget* top = window(); top != watchedWindow_) {
        if (watchedWindow_)
            watchedWindow_->removeEventFilter(this);
        watchedWindow_ = top;
        top->installEventFilter(this);
    }
}

void AccessibilityStep::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    stopPermissionCheckTimer();
    if (watchedWindow_)
        watchedWindow_->removeEventFilter(this);
    watchedWindow_ = nullptr;
}

bool AccessibilityStep::eventFilter(QObject* watched, QEvent* event)
{
    // The window's phase changed: activated, deactivated or minimised (the user may come back
    // from the desktop's settings).
    if (watched == watchedWindow_
        && (event->type() == QEvent::ActivationChange || event->type() == QEvent::WindowStateChange))
        checkPermission();
    return QWidget::eventFilter(watched, event);
}

} // namespace vx

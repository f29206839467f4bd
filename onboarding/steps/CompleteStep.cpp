#include "onboarding/steps/CompleteStep.h"

#include "onboarding/kit/Brand.h"
#include "onboarding/kit/OnboardingKit.h"
#include "onboarding/router/OnboardingRouter.h"
#include "ui/shortcut/ShortcutRegistry.h"
#include "ui/shortcut/ShortcutRecorder.h"
#include "ui/style/Styles.h"

#include <QShowEvent>
#include <QHideEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace vx {
namespace look = onboarding::look;

namespace {

// A key cap: the label at `size` points on a dark rounded key, never stretched.
class KeyCap : public QLabel {
public:
    KeyCap(const QString& text, int size, QWidget* parent) : QLabel(text, parent)
    {
        setObjectName(QStringLiteral("keyCap"));
        setTextFormat(Qt::PlainText);
        setFont(look::font(size, QFont::Medium));
        setAlignment(Qt::AlignCenter);
        setContentsMargins(size, size / 2, size, size / 2);
        setStyleSheet(QStringLiteral("color: %1;").arg(style::styleSheetColor(style::textPrimary())));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAccessibleName(text);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF key = QRectF(rect()).adjusted(1, 1, -1, -1.5);
        look::paintRoundedShadow(painter, key, 4, style::shade(0.3), 0.5, QPointF(0, 0.5));
        painter.setBrush(style::keyCapFill());
        painter.setPen(QPen(style::keyCapBorder(), 0.5));
        painter.drawRoundedRect(key, 4, 4);
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

CompleteStep::CompleteStep(OnboardingRouter& router, const OnboardingServices& services, QWidget* parent)
    : QWidget(parent)
    , services_(services)
    , shortcut_(services.shortcuts.shortcut(floatingChatShortcutName))
{
    (void)router;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(96, 54, 96, 64);
    layout->setSpacing(48);
    layout->addWidget(new OnboardingHeader(QStringLiteral("checkmark.circle.fill"), tr("All Set!"), QString(), this));
    layout->addStretch();

    auto* block = new QVBoxLayout;
    block->setSpacing(24);
    block->setContentsMargins(0, 0, 0, 32);
    auto* open = new QLabel(tr("Open Vextaro anywhere with"), this);
    open->setTextFormat(Qt::PlainText);
    open->setFont(look::brandHeadline());
    open->setStyleSheet(QStringLiteral("color: %1;").arg(style::styleSheetColor(style::textPrimary())));
    open->setAlignment(Qt::AlignCenter);
    block->addWidget(open);
    keyCapsHolder_ = new QHBoxLayout;
    block->addLayout(keyCapsHolder_);
    auto* hint = new QLabel(tr("Press the shortcut to get started"), this);
    hint->setObjectName(QStringLiteral("pressHint"));
    hint->setTextFormat(Qt::PlainText);
    hint->setFont(look::brandBody());
    hint->setAlignment(Qt::AlignCenter);
    if (services_.look.applyShimmer)
        services_.look.applyShimmer(hint);
    block->addWidget(hint);
    grabNote_ = new QLabel(this);
    grabNote_->setObjectName(QStringLiteral("grabRefusedNote"));
    grabNote_->setTextFormat(Qt::PlainText);
    grabNote_->setAlignment(Qt::AlignCenter);
    grabNote_->setWordWrap(true);
    grabNote_->setStyleSheet(QStringLiteral("color: %1;").arg(style::styleSheetColor(style::danger())));
    block->addWidget(grabNote_);
    layout->addLayout(block);
    layout->addStretch();

    auto* recorderRow = new QHBoxLayout;
    recorderRow->addStretch();
    auto* edit = new QLabel(tr("Edit shortcut:"), this);
    edit->setTextFormat(Qt::PlainText);
    QFont bold = edit->font();
    bold.setBold(true);
    edit->setFont(bold);
    recorderRow->addWidget(edit);
    auto* recorder = new ShortcutRecorder(services_.shortcuts, floatingChatShortcutName, this);
    connect(recorder, &ShortcutRecorder::shortcutRecorded, this, &CompleteStep::setShortcut);
    recorderRow->addWidget(recorder);
    recorderRow->addStretch();
    layout->addLayout(recorderRow);

    connect(&services_.shortcuts, &ShortcutRegistry::shortcutChanged, this, [this](const QString& name) {
        if (name == floatingChatShortcutName)
            setShortcut(services_.shortcuts.shortcut(name));
    });
    connect(&services_.shortcuts, &ShortcutRegistry::grabRefusedChanged, this, &CompleteStep::updateGrabNote);
    rebuildKeyCaps();
    updateGrabNote();
}

void CompleteStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // The handler holds no router or view: it may run long after both are gone, and only
    // stores the flag once.
    ReadinessGate* gate = &services_.gate;
    QPointer<ReadinessGate> guard(gate);
    services_.shortcuts.onKeyUp(floatingChatShortcutName, [guard] {
        if (guard)
            markWalkthroughCompleted(*guard);
    });
}

void CompleteStep::setShortcut(const std::optional<KeyShortcut>& shortcut)
{
    if (shortcut == shortcut_)
        return;
    shortcut_ = shortcut;
    rebuildKeyCaps();
    updateGrabNote();
}

QStringList CompleteStep::keyCapTexts() const
{
    QStringList texts;
    if (keyCaps_) {
        for (auto* cap : keyCaps_->findChildren<QLabel*>(QStringLiteral("keyCap")))
            texts.append(cap->text());
    }
    return texts;
}

void CompleteStep::rebuildKeyCaps()
{
    if (keyCaps_) {
        keyCaps_->hide();
        keyCaps_->deleteLater();
    }
    keyCaps_ = new QWidget(this);
    auto* row = new QHBoxLayout(keyCaps_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch();
    if (shortcut_) {
        for (const QString& label : shortcutKeyCapLabels(*shortcut_))
            row->addWidget(new KeyCap(label, 28, keyCaps_));
    } else {
        auto invisible = [this] {
            auto* cap = new KeyCap(QStringLiteral(" "), 28, keyCaps_);
            auto* effect = new QGraphicsOpacityEffect(cap);
            effect->setOpacity(0);
            cap->setGraphicsEffect(effect);
            return cap;
        };
        row->addWidget(invisible());
        row->addWidget(new KeyCap(tr("Define a shortcut below"), 20, keyCaps_));
        row->addWidget(invisible());
    }
    row->addStretch();
    keyCapsHolder_->addWidget(keyCaps_);
    keyCaps_->show();
}

void CompleteStep::updateGrabNote()
{
    const bool refused = shortcut_ && services_.shortcuts.isGrabRefused(floatingChatShortcutName);
    grabNote_->setText(refused ? tr("Another program already uses this shortcut. Record a different one below.")
                               : QString());
    grabNote_->setVisible(refused);
}

} // namespace vx

#include "onboarding/steps/WelcomeStep.h"

#include "core/runtime/Async.h"
#include "onboarding/kit/Brand.h"
#include "onboarding/kit/OnboardingKit.h"
#include "onboarding/router/OnboardingRouter.h"
#include "signin/errors/WebAuthError.h"
#include "signin/state/AuthManager.h"
#include "ui/style/Styles.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace vx {
namespace look = onboarding::look;

// One browser round trip at a time, per sign-in state: a click while one waits ends it and
// the newest click runs after it.
struct SignInAttempts {
    bool running = false;
    std::optional<QMap<QString, QString>> next;
};

namespace {

std::shared_ptr<SignInAttempts> signInAttemptsOf(AuthManager& auth)
{
    static QHash<AuthManager*, std::weak_ptr<SignInAttempts>> table;
    auto found = table.value(&auth).lock();
    if (!found) {
        found = std::make_shared<SignInAttempts>();
        table.insert(&auth, found);
        QObject::connect(&auth, &QObject::destroyed, [key = &auth] { table.remove(key); });
    }
    return found;
}

QCoro::Task<void> runSignIns(std::shared_ptr<SignInAttempts> attempts, AuthManager& auth, QMap<QString, QString> parameters,
                             QPointer<OnboardingRouter> router, ErrorAlerts& alerts, QPointer<QWidget> view)
{
    attempts->running = true;
    for (;;) {
        std::optional<QString> failure;
        try {
            co_await auth.login(parameters);
            attempts->next.reset();
            if (router)
                router->goToNextStep();
        } catch (const WebAuthError& error) {
            if (!(error == WebAuthError::userCancelled()))
                failure = error.localizedDescription();
        } catch (const Error& error) {
            failure = error.localizedDescription();
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        if (failure && !attempts->next)
            alerts.showErrorAlert(QCoreApplication::translate("vx::runSignIns", "Login failed"), *failure,
                                  view ? view->window() : nullptr);
        if (!attempts->next)
            break;
        parameters = *std::exchange(attempts->next, std::nullopt);
    }
    attempts->running = false;
}

// A feature card: a brand badge and the title over a three-line description, with an
// optional badge over its top-leading corner. The card is inset 9 at the top and the leading
// edge so that the badge sticks out of it inside this widget.
class FeatureCard : public QWidget {
public:
    FeatureCard(const QString& icon, const QString& title, const QString& description, const QString& badge, QWidget* parent)
        : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(9 + 36, 9 + 28, 36, 28);
        layout->setSpacing(20);
        auto* row = new QHBoxLayout;
        row->setSpacing(16);
        row->addStretch();
        auto* iconBadge = new IconBadge(icon, this);
        row->addWidget(iconBadge);
        auto* titleLabel = new QLabel(title, this);
        titleLabel->setTextFormat(Qt::PlainText);
        titleLabel->setFont(look::font(20, QFont::Medium));
        titleLabel->setFixedHeight(QFontMetrics(titleLabel->font()).lineSpacing());
        row->addWidget(titleLabel);
        row->addStretch();
        layout->addLayout(row);
        auto* text = new QLabel(description, this);
        text->setTextFormat(Qt::PlainText);
        text->setFont(look::brandBody());
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // Three lines, always reserved.
        text->setFixedHeight(QFontMetrics(text->font()).lineSpacing() * 3);
        layout->addWidget(text);
        if (!badge.isEmpty()) {
            auto* pill = new QLabel(badge, this);
            pill->setObjectName(QStringLiteral("featureBadge"));
            pill->setTextFormat(Qt::PlainText);
            pill->setFont(look::font(10, QFont::DemiBold));
            pill->setStyleSheet(
                QStringLiteral("color: %1; background: %2; border-radius: 9px; padding: 4px 8px;")
                    .arg(style::styleSheetColor(style::textPrimary()), style::styleSheetColor(style::brand(0.8))));
            pill->adjustSize();
            pill->move(0, 0);
            pill->raise();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        look::paintSoftCard(painter, QRectF(rect()).adjusted(9, 9, 0, 0), 1.5);
    }

private:
    class IconBadge : public QWidget {
    public:
        IconBadge(const QString& symbol, QWidget* parent) : QWidget(parent)
        {
            setFixedSize(40, 40);
            auto* layout = new QVBoxLayout(this);
            layout->setContentsMargins(10, 10, 10, 10);
            layout->addWidget(new SymbolView(symbol, 16, style::brand(), this));
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(style::brand(0.3), 1));
            painter.setBrush(style::brand(0.1));
            painter.drawEllipse(QRectF(0.5, 0.5, 39, 39));
        }
    };
};

// The logo: the shell's when it gives one, else a brand disc.
class Logomark : public QWidget {
public:
    Logomark(int size, std::function<QPixmap(int)> source, QWidget* parent) : QWidget(parent), source_(std::move(source))
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (source_) {
            const QPixmap pixmap = source_(width());
            if (!pixmap.isNull()) {
                painter.drawPixmap(rect(), pixmap);
                return;
            }
        }
        look::fillBrandGradientEllipse(painter, QRectF(rect()).adjusted(2, 2, -2, -2));
    }

private:
    std::function<QPixmap(int)> source_;
};

} // namespace

WelcomeStep::WelcomeStep(OnboardingRouter& router, const OnboardingServices& services, QWidget* parent)
    : QWidget(parent)
    , router_(&router)
    , services_(services)
    , attempts_(signInAttemptsOf(services.auth))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(96, 54, 96, 64);
    layout->setSpacing(48);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(16);
    titleRow->addStretch();
    titleRow->addWidget(new Logomark(56, services_.look.logomark, this));
    auto* name = new QLabel(tr("Vextaro"), this);
    name->setTextFormat(Qt::PlainText);
    name->setFont(look::font(41, QFont::DemiBold));
    name->setStyleSheet(QStringLiteral("color: %1;").arg(style::styleSheetColor(style::textPrimary())));
    titleRow->addWidget(name);
    titleRow->addStretch();
    layout->addLayout(titleRow);

    auto* middle = new QVBoxLayout;
    middle->setSpacing(32);
    auto* headline = new QLabel(tr("Work at the Speed of Thought"), this);
    headline->setTextFormat(Qt::PlainText);
    headline->setFont(look::brandHeadline());
    headline->setStyleSheet(QStringLiteral("color: %1;").arg(style::styleSheetColor(style::textPrimary())));
    headline->setAlignment(Qt::AlignCenter);
    middle->addWidget(headline);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(18);
    grid->setContentsMargins(0, 0, 0, 24);
    grid->addWidget(new FeatureCard(QStringLiteral("bubble.left.and.bubble.right"), tr("Chat Anywhere"),
                                    tr("An AI assistant always at your fingertips that helps you across any app or website"),
                                    {}, this),
                    0, 0);
    grid->addWidget(new FeatureCard(QStringLiteral("rectangle.and.text.magnifyingglass"), tr("On-Screen Context"),
                                    tr("Vextaro sees what's on screen to help you work faster and get the right answers"),
                                    {}, this),
                    0, 1);
    grid->addWidget(new FeatureCard(QStringLiteral("text.append"), tr("Proactive Completion"),
                                    tr("Vextaro understands your work and helps you complete tasks without chatting"),
                                    tr("Coming soon"), this),
                    1, 0);
    grid->addWidget(new FeatureCard(QStringLiteral("person.badge.key"), tr("Privacy First"),
                                    tr("Control what Vextaro can see and do, while your data is always stored locally"), {},
                                    this),
                    1, 1);
    middle->addLayout(grid);
    layout->addLayout(middle, 1);

    actionsHolder_ = new QVBoxLayout;
    layout->addLayout(actionsHolder_);
    rebuildActions();
    connect(&services_.auth, &AuthManager::isAuthenticatedChanged, this, &WelcomeStep::rebuildActions);
    connect(&services_.auth, &AuthManager::userChanged, this, &WelcomeStep::rebuildActions);
}

void WelcomeStep::rebuildActions()
{
    if (actions_) {
        actions_->hide();
        actions_->deleteLater();
    }
    actions_ = new QWidget(this);
    actions_->setObjectName(QStringLiteral("welcomeActions"));
    auto* block = new QVBoxLayout(actions_);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(16);
    if (!services_.auth.isAuthenticated()) {
        block->addWidget(new OnboardingPrimaryButton(
                             tr("Create an account"), true,
                             [this] {
                                 startSignIn({{QStringLiteral("screen_hint"), QStringLiteral("sign-up")}});
                             },
                             actions_),
                         0, Qt::AlignHCenter);
        auto* signIn = new QPushButton(tr("Already have an account? Sign in"), actions_);
        signIn->setFlat(true);
        signIn->setCursor(Qt::PointingHandCursor);
        signIn->setStyleSheet(
            QStringLiteral("QPushButton { border: none; background: transparent; color: palette(highlight); }"));
        connect(signIn, &QPushButton::clicked, this, [this] { startSignIn({}); });
        block->addWidget(signIn, 0, Qt::AlignHCenter);
    } else {
        QPointer<OnboardingRouter> router = router_;
        block->addWidget(new OnboardingPrimaryButton(
                             tr("Continue"), true,
                             [router] {
                                 if (router)
                                     router->goToNextStep();
                             },
                             actions_),
                         0, Qt::AlignHCenter);
        const auto& user = services_.auth.user();
        const auto name = user ? user->userDisplayName() : std::nullopt;
        auto* signedIn = new QLabel(tr("Signed in as %1").arg(name.value_or(tr("(no name)"))), actions_);
        signedIn->setObjectName(QStringLiteral("signedInAs"));
        signedIn->setTextFormat(Qt::PlainText);
        signedIn->setFont(look::brandBody());
        signedIn->setAlignment(Qt::AlignCenter);
        signedIn->setStyleSheet(QStringLiteral("color: %1;").arg(style::styleSheetColor(style::textSecondary())));
        block->addWidget(signedIn);
    }
    actionsHolder_->addWidget(actions_);
    actions_->show();
}

void WelcomeStep::startSignIn(const QMap<QString, QString>& parameters)
{
    if (attempts_->running) {
        attempts_->next = parameters;
        services_.auth.cancelWebAuth();
        return;
    }
    detach(runSignIns(attempts_, services_.auth, parameters, router_, services_.alerts, QPointer<QWidget>(this)),
           "WelcomeStepView");
}

} // namespace vx

#include "settings/profile/ProfileTab.h"

#include "core/runtime/Async.h"
#include "settings/common/SettingsLook.h"
#include "signin/state/AuthManager.h"
#include "ui/style/Styles.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vx {
namespace look = settings::look;
using look::TextStyle;

struct SignOutAttempts {
    bool running = false;
    bool again = false;
};

namespace {

std::shared_ptr<SignOutAttempts> signOutAttemptsOf(AuthManager& auth)
{
    static QHash<AuthManager*, std::weak_ptr<SignOutAttempts>> table;
    auto found = table.value(&auth).lock();
    if (!found) {
        found = std::make_shared<SignOutAttempts>();
        table.insert(&auth, found);
        QObject::connect(&auth, &QObject::destroyed, [key = &auth] { table.remove(key); });
    }
    return found;
}

// A failure is dropped: the user simply stays signed in.
QCoro::Task<void> runSignOuts(std::shared_ptr<SignOutAttempts> attempts, AuthManager& auth)
{
    attempts->running = true;
    do {
        attempts->again = false;
        try {
            co_await auth.logout();
        } catch (...) {
        }
    } while (attempts->again);
    attempts->running = false;
}

class Avatar : public QWidget {
public:
    explicit Avatar(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(64, 64);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(look::symbolLabel(QStringLiteral("person.crop.circle.fill"), 32, style::brand(), this), 0,
                          Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(style::brand(0.15));
        painter.drawEllipse(rect());
    }
};

QLabel* valueLabel(QWidget* parent)
{
    // The footnote's size (in pixels) in the system's fixed-width family.
    QFont mono = look::font(TextStyle::footnote);
    mono.setFamilies(QFontDatabase::systemFont(QFontDatabase::FixedFont).families());
    mono.setStyleHint(QFont::Monospace);
    auto* label = look::label(QString(), mono, style::textPrimary(), parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

ProfileTab::ProfileTab(AuthManager& auth, QWidget* parent) : QWidget(parent), auth_(auth), attempts_(signOutAttemptsOf(auth))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(24);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(8);
    titles->addWidget(
        look::label(tr("Profile"), look::font(TextStyle::title2, QFont::DemiBold), style::textPrimary(), this));
    titles->addWidget(look::label(tr("Manage your Vextaro account and preferences."), look::font(TextStyle::body),
                                  style::textPrimary(0.7), this));
    layout->addLayout(titles);

    auto* profile = new look::Card(this);
    auto* profileColumn = new QVBoxLayout(profile);
    profileColumn->setContentsMargins(20, 20, 20, 20);
    profileColumn->setSpacing(16);
    auto* identity = new QHBoxLayout;
    identity->setSpacing(16);
    identity->addWidget(new Avatar(profile));
    auto* names = new QVBoxLayout;
    names->setSpacing(6);
    name_ = look::label(QString(), look::font(TextStyle::title3, QFont::DemiBold), style::textPrimary(), profile);
    name_->setObjectName(QStringLiteral("userDisplayName"));
    org_ = look::label(QString(), look::font(TextStyle::body), style::textPrimary(0.7), profile);
    org_->setObjectName(QStringLiteral("orgDisplayName"));
    names->addWidget(name_);
    names->addWidget(org_);
    identity->addLayout(names);
    identity->addStretch();
    profileColumn->addLayout(identity);
    profileColumn->addWidget(look::divider(profile));
    auto* details = new QVBoxLayout;
    details->setSpacing(8);
    details->addWidget(look::label(tr("Account Details"), look::font(TextStyle::headline), style::textPrimary(), profile));
    auto addRow = [&](const QString& title, QLabel*& value, const char* name) {
        auto* row = new QHBoxLayout;
        row->addWidget(look::label(title, look::font(TextStyle::body), style::textPrimary(0.7), profile));
        row->addStretch();
        value = valueLabel(profile);
        value->setObjectName(QString::fromLatin1(name));
        row->addWidget(value);
        details->addLayout(row);
    };
    addRow(tr("User ID"), userId_, "userID");
    addRow(tr("Organization ID"), orgId_, "orgID");
    profileColumn->addLayout(details);
    layout->addWidget(profile);

    auto* actions = new look::Card(this);
    auto* actionsColumn = new QVBoxLayout(actions);
    actionsColumn->setContentsMargins(20, 20, 20, 20);
    actionsColumn->setSpacing(16);
    actionsColumn->addWidget(
        look::label(tr("Account Actions"), look::font(TextStyle::headline), style::textPrimary(), actions));
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    auto* logOut = look::brandButton(tr("Log Out"), QStringLiteral("rectangle.portrait.and.arrow.forward"), actions);
    logOut->setObjectName(QStringLiteral("logOut"));
    connect(logOut, &QPushButton::clicked, this, &ProfileTab::logOut);
    buttonRow->addWidget(logOut);
    actionsColumn->addLayout(buttonRow);
    layout->addWidget(actions);
    layout->addStretch();

    connect(&auth_, &AuthManager::userChanged, this, &ProfileTab::refresh);
    refresh();
}

ProfileTab::Values ProfileTab::shownValues() const
{
    return {name_->text(), org_->text(), userId_->text(), orgId_->text()};
}

void ProfileTab::refresh()
{
    const auto& user = auth_.user();
    auto claim = [&](const std::string& name) { return user ? user->stringClaim(name).value_or(QString()) : QString(); };
    name_->setText(claim("user_display_name"));
    org_->setText(claim("org_display_name"));
    userId_->setText(claim("sub"));
    orgId_->setText(claim("org_id"));
}

void ProfileTab::logOut()
{
    if (attempts_->running) {
        attempts_->again = true;
        auth_.cancelWebAuth();
        return;
    }
    detach(runSignOuts(attempts_, auth_), "ProfileTabView");
}

} // namespace vx

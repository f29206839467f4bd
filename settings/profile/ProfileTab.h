#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;

namespace vx {

class AuthManager;
struct SignOutAttempts;

// Who is signed in, from the access token's claims, and "Log Out". A failed sign-out says
// nothing and changes nothing; a click while one waits in the browser ends it and starts
// again.
class ProfileTab : public QWidget {
    Q_OBJECT
public:
    explicit ProfileTab(AuthManager& auth, QWidget* parent = nullptr);

    struct Values {
        QString userDisplayName, orgDisplayName, userId, orgId;
    };
    Values shownValues() const;
    void logOut();

private:
    void refresh();

    AuthManager& auth_;
    QLabel* name_;
    QLabel* org_;
    QLabel* userId_;
    QLabel* orgId_;
    std::shared_ptr<SignOutAttempts> attempts_;
};

} // namespace vx

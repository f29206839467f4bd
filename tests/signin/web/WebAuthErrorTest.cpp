// The web sign-in's error codes and texts, and the store of the pending transaction.
#include "signin/errors/AuthenticationError.h"
#include "signin/errors/WebAuthError.h"
#include "signin/web/Transactions.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vx;
using Code = WebAuthError::Code;

namespace {

class Plain : public Error {
public:
    using Error::Error;
};

std::exception_ptr cause(const QString& text)
{
    return std::make_exception_ptr(Plain(text));
}

} // namespace

TEST(WebAuthError, MessagesOfEveryCode)
{
    struct Case {
        WebAuthError error;
        const char* message;
    };
    const Case cases[] = {
        {WebAuthError::webViewFailure(QStringLiteral("The page broke.")), "The page broke."},
        {WebAuthError::invalidInvitationURL(QStringLiteral("https://x.example/invite")),
         "The invitation URL (https://x.example/invite) is missing the 'invitation' and/or the 'organization' query "
         "parameters."},
        {WebAuthError::noAuthorizationCode(
             {{QStringLiteral("state"), QStringLiteral("s1")}, {QStringLiteral("error"), QStringLiteral("none")}}),
         "The callback URL is missing the authorization code in its query parameters ([\"error\": \"none\", "
         "\"state\": \"s1\"])."},
        {WebAuthError::noAuthorizationCode(), "The callback URL is missing the authorization code in its query "
                                              "parameters ([:])."},
        {WebAuthError::unknown(QStringLiteral("Invalid callback URL: x://y")), "Invalid callback URL: x://y"},
        {WebAuthError::noBundleIdentifier(), "Unable to retrieve the bundle identifier from Bundle.main.bundleIdentifier, "
                                             "or it could not be used to build a valid URL."},
        {WebAuthError::transactionActiveAlready(),
         "Failed to start this transaction, as there is an active transaction at the moment."},
        {WebAuthError::userCancelled(), "The user cancelled the Web Auth operation."},
        {WebAuthError::pkceNotAllowed(), "Unable to perform authentication with PKCE. Enable PKCE support in the "
                                         "settings page of the Pelorin application, by setting the 'Application Type' "
                                         "to 'Native'."},
        {WebAuthError::idTokenValidationFailed(), "The ID token validation performed after authentication failed."},
        {WebAuthError::other(), "An unexpected error occurred."},
        // The cause rule: a "." is added to each side only where missing.
        {WebAuthError::other(cause(QStringLiteral("Host not found"))),
         "An unexpected error occurred. CAUSE: Host not found."},
        {WebAuthError::unknown(QStringLiteral("Failed"), cause(QStringLiteral("Gone."))), "Failed. CAUSE: Gone."},
        {WebAuthError::userCancelled(), "The user cancelled the Web Auth operation."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.localizedDescription(), QString::fromUtf8(c.message));
        EXPECT_EQ(c.error.debugDescription(), c.error.localizedDescription());
    }
}

TEST(WebAuthError, EqualityComparesCodesValuesAndDescriptions)
{
    EXPECT_EQ(WebAuthError::userCancelled(), WebAuthError(Code::userCancelled));
    EXPECT_NE(WebAuthError::userCancelled(), WebAuthError(Code::userCancelled, cause(QStringLiteral("x"))));
    EXPECT_EQ(WebAuthError::other(cause(QStringLiteral("x"))), WebAuthError::other(cause(QStringLiteral("x"))));
    EXPECT_NE(WebAuthError::other(cause(QStringLiteral("x"))), WebAuthError::other(cause(QStringLiteral("y"))));
    const auto withLink = WebAuthError::invalidInvitationURL(QStringLiteral("https://x.example"));
    EXPECT_NE(withLink, WebAuthError::invalidInvitationURL());
    EXPECT_FALSE(WebAuthError::invalidInvitationURL().matches(withLink));
    EXPECT_NE(WebAuthError::noAuthorizationCode({{QStringLiteral("a"), QStringLiteral("1")}}),
              WebAuthError::noAuthorizationCode());

    // Pattern matching ignores the cause but not the code.
    const auto failure = std::make_exception_ptr(WebAuthError(Code::userCancelled, cause(QStringLiteral("x"))));
    EXPECT_TRUE(WebAuthError::userCancelled().matches(failure));
    EXPECT_FALSE(WebAuthError::other().matches(failure));
    EXPECT_FALSE(WebAuthError::other().matches(cause(QStringLiteral("x"))));
}

namespace {

class ScriptedTransaction final : public AuthTransaction {
public:
    bool resume(const QUrl& url) override
    {
        resumed.push_back(url);
        if (onResume)
            onResume();
        return answer;
    }
    void cancel() override
    {
        ++cancelled;
        if (onCancel)
            onCancel();
    }

    bool answer = true;
    std::vector<QUrl> resumed;
    int cancelled = 0;
    std::function<void()> onResume;
    std::function<void()> onCancel;
};

} // namespace

TEST(TransactionStore, ResumesCancelsAndEmptiesItself)
{
    TransactionStore store;
    const QUrl url(QStringLiteral("vextaro://callback?code=1"));
    EXPECT_FALSE(store.resume(url));
    store.cancel();
    store.clear();

    auto first = std::make_shared<ScriptedTransaction>();
    auto second = std::make_shared<ScriptedTransaction>();
    store.store(first);
    store.store(second); // replaces, untold
    EXPECT_EQ(store.current(), second);
    EXPECT_EQ(first->cancelled, 0);
    EXPECT_TRUE(first->resumed.empty());

    second->answer = false;
    EXPECT_FALSE(store.resume(url));
    EXPECT_EQ(second->resumed, std::vector<QUrl>{url});
    EXPECT_EQ(store.current(), nullptr); // emptied whatever the answer

    store.store(first);
    store.cancel();
    EXPECT_EQ(first->cancelled, 1);
    EXPECT_EQ(store.current(), nullptr);
}

TEST(TransactionStore, ATransactionStoredWhileTheLastOneFinishesStays)
{
    // Finishing a sign-in may start the next one at once; its transaction must survive the
    // end of the resume or cancel that finished the first.
    TransactionStore store;
    auto first = std::make_shared<ScriptedTransaction>();
    auto next = std::make_shared<ScriptedTransaction>();
    first->onResume = [&] {
        store.clear();
        store.store(next);
    };
    store.store(first);
    EXPECT_TRUE(store.resume(QUrl(QStringLiteral("vextaro://callback"))));
    EXPECT_EQ(store.current(), next);

    auto another = std::make_shared<ScriptedTransaction>();
    next->onCancel = [&] { store.store(another); };
    store.cancel();
    EXPECT_EQ(next->cancelled, 1);
    EXPECT_EQ(store.current(), another);
}

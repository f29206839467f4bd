#include "core/crypto/Base64Url.h"
#include "signin/records/SignInDates.h"
#include "signin/requests/TokenEndpointClient.h"
#include "signin/tokens/IdTokenClaims.h"
#include "signin/tokens/IdTokenValidator.h"
#include "signin/tokens/Jwt.h"
#include "signin/tokens/RsaPublicKey.h"
#include "tests/signin/support/FakeIdentityProvider.h"
#include "tests/signin/support/TestSigningKey.h"
#include "tests/support/TaskResults.h"
#include "tests/support/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <functional>

using namespace vx;
using namespace vx::test;

namespace {

class TokenValidation : public ::testing::Test {
protected:
    VirtualScheduler clock;
    FakeIdentityProvider provider{clock};
    std::shared_ptr<TokenEndpointClient> client = provider.client();

    IdTokenValidatorContext context() const
    {
        // The web sign-in's leeway: 60000 milliseconds.
        return IdTokenValidatorContext{
            provider.issuer(), provider.clientId(), client->jwks(), std::chrono::milliseconds(60000),
            std::nullopt,      std::nullopt,        std::nullopt};
    }

    double now() const { return signin_dates::secondsSince1970(clock.now()); }

    // The validation's error text, or "" when the token passes.
    QString outcome(const QString& token, const IdTokenValidatorContext& with)
    {
        const auto failure = failureOf(IdTokenValidator::validate(token, with, clock));
        if (!failure)
            return QString();
        const auto error = errorAs<SignInError>(failure);
        return error ? error->localizedDescription() : QStringLiteral("<not a sign-in error>");
    }
    QString outcome(const QString& token) { return outcome(token, context()); }

    Json claims() const { return provider.claims(3600); }
    QString sign(const Json& claims) const { return primaryTestKey().sign(claims); }
};

QString withoutSignature(const QString& token)
{
    return token.left(token.lastIndexOf(QLatin1Char('.')) + 1);
}

} // namespace

TEST_F(TokenValidation, ChecksTheSignatureThenTheClaimsInOrder)
{
    const QString issuerMismatch =
        QStringLiteral("Issuer (iss) claim mismatch in the ID token, expected (%1), found (https://evil.example/)")
            .arg(provider.issuer());
    const QString expiredText = QStringLiteral("Expiration time (exp) claim error in the ID token; current time (%1) "
                                               "is after expiration time (%1)")
                                    .arg(QStringLiteral("1767225600.0"));
    auto with = [&](std::function<void(Json&)> change) {
        Json c = claims();
        change(c);
        return c;
    };
    const Json primaryHeader{{"alg", "RS256"}, {"typ", "JWT"}, {"kid", primaryTestKey().keyId().toStdString()}};

    struct Case {
        const char* name;
        QString token;
        QString error;    // "" when the token passes
        bool fetchesKeys; // whether the key set was asked for
    };
    const Case cases[] = {
        {"a valid token", sign(claims()), QString(), true},
        {"expired 59 seconds ago, within the leeway", sign(with([&](Json& c) { c["exp"] = now() - 59; })), QString(), true},
        {"expired exactly the leeway ago", sign(with([&](Json& c) { c["exp"] = now() - 60; })), expiredText, true},
        {"expired 59999 seconds ago", sign(with([&](Json& c) { c["exp"] = now() - 59999; })),
         QStringLiteral("Expiration time (exp) claim error in the ID token; current time (1767225600.0) is after "
                        "expiration time (1767165661.0)"),
         true},
        {"a wrong issuer", sign(with([](Json& c) { c["iss"] = "https://evil.example/"; })), issuerMismatch, true},
        {"a numeric issuer", sign(with([](Json& c) { c["iss"] = 5; })),
         QStringLiteral("Issuer (iss) claim must be a string present in the ID token"), true},
        {"neither issuer nor expiry", sign(with([](Json& c) {
             c.erase("iss");
             c.erase("exp");
         })),
         QStringLiteral("Issuer (iss) claim must be a string present in the ID token"), true},
        {"no subject", sign(with([](Json& c) { c.erase("sub"); })),
         QStringLiteral("Subject (sub) claim must be a string present in the ID token"), true},
        {"an empty subject", sign(with([](Json& c) { c["sub"] = ""; })),
         QStringLiteral("Subject (sub) claim must be a string present in the ID token"), true},
        {"no expiry", sign(with([](Json& c) { c.erase("exp"); })),
         QStringLiteral("Expiration time (exp) claim must be a number present in the ID token"), true},
        {"an expiry of true", sign(with([](Json& c) { c["exp"] = true; })),
         QStringLiteral("Expiration time (exp) claim must be a number present in the ID token"), true},
        {"an expiry as numeric text", sign(with([&](Json& c) { c["exp"] = std::to_string(int(now()) + 60); })), QString(),
         true},
        {"no issue time", sign(with([](Json& c) { c.erase("iat"); })),
         QStringLiteral("Issued At (iat) claim must be a number present in the ID token"), true},
        {"another audience", sign(with([](Json& c) { c["aud"] = "someone-else"; })), QString(), true},
        {"two audiences without azp", sign(with([](Json& c) {
             c["aud"] = Json::array({"a", "b"});
         })),
         QStringLiteral("Authorized Party (azp) claim must be a string present in the ID token when Audience (aud) claim "
                        "has multiple values"),
         true},
        {"two audiences and another azp", sign(with([](Json& c) {
             c["aud"] = Json::array({"a", "b"});
             c["azp"] = "a";
         })),
         QStringLiteral("Authorized Party (azp) claim mismatch in the ID token; expected (client_test), found (a)"), true},
        {"signed by another key", otherTestKey().sign(claims(), primaryHeader), QStringLiteral("Invalid ID token signature"),
         true},
        {"a bad signature hides bad claims", otherTestKey().sign(with([](Json& c) { c.erase("iss"); }), primaryHeader),
         QStringLiteral("Invalid ID token signature"), true},
        {"an empty signature part", withoutSignature(sign(claims())), QStringLiteral("Invalid ID token signature"), true},
        {"an unknown key id", otherTestKey().sign(claims()),
         QStringLiteral("Could not find a public key for Key ID (kid) \"key-other\""), true},
        {"no key id", primaryTestKey().sign(claims(), Json{{"alg", "RS256"}}),
         QStringLiteral("Could not find a public key for Key ID (kid) \"nil\""), false},
        {"a symmetric algorithm", primaryTestKey().sign(claims(), Json{{"alg", "HS256"}, {"kid", "key-primary"}}),
         QStringLiteral(
             "Signature algorithm of \"HS256\" is not supported. Expected the ID token to be signed with \"RS256\""),
         false},
        {"no algorithm", primaryTestKey().sign(claims(), Json{{"kid", "key-primary"}}),
         QStringLiteral(
             "Signature algorithm of \"nil\" is not supported. Expected the ID token to be signed with \"RS256\""),
         false},
        {"the none algorithm",
         withoutSignature(primaryTestKey().sign(claims(), Json{{"alg", "none"}, {"kid", "key-primary"}})),
         QStringLiteral(
             "Signature algorithm of \"none\" is not supported. Expected the ID token to be signed with \"RS256\""),
         false},
        {"two parts", QStringLiteral("abc.def"), QStringLiteral("ID token could not be decoded"), false},
        {"a header that is not JSON", QStringLiteral("bm90IGpzb24.e30.c2ln"),
         QStringLiteral("ID token could not be decoded"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = provider.keySetRequests();
        EXPECT_EQ(outcome(c.token), c.error);
        EXPECT_EQ(provider.keySetRequests() - before, c.fetchesKeys ? 1 : 0);
    }
}

TEST_F(TokenValidation, DecodingFailuresAreReportedAtOnce)
{
    const auto failure = failureOf(IdTokenValidator::validate(QStringLiteral("only.two"), context(), clock));
    EXPECT_TRUE(errorAs<IdTokenDecodingError>(failure));
    EXPECT_EQ(provider.keySetRequests(), 0);
}

TEST_F(TokenValidation, OptionalChecksFollowTheContext)
{
    auto nonceContext = context();
    nonceContext.nonce = QStringLiteral("n-1");
    Json c = claims();
    EXPECT_EQ(outcome(sign(c), nonceContext),
              QStringLiteral("Nonce (nonce) claim must be a string present in the ID token"));
    c["nonce"] = "n-2";
    EXPECT_EQ(outcome(sign(c), nonceContext),
              QStringLiteral("Nonce (nonce) claim value mismatch in the ID token; expected (n-1), found (n-2)"));
    c["nonce"] = "n-1";
    EXPECT_EQ(outcome(sign(c), nonceContext), QString());

    auto ageContext = context();
    ageContext.maxAge = 300;
    c = claims();
    EXPECT_TRUE(outcome(sign(c), ageContext).startsWith(QStringLiteral("Authentication Time (auth_time) claim must be")));
    c["auth_time"] = now() - 300 - 60; // plus leeway plus max age is now: still accepted
    EXPECT_EQ(outcome(sign(c), ageContext), QString());
    c["auth_time"] = now() - 300 - 61;
    EXPECT_EQ(outcome(sign(c), ageContext),
              QStringLiteral("Authentication Time (auth_time) claim in the ID token indicates that too much time has "
                             "passed since the last user authentication. Current time (1767225600.0) is after last "
                             "auth time (1767225599.0)"));

    auto orgContext = context();
    orgContext.organization = QStringLiteral("org_123");
    c = claims();
    EXPECT_EQ(outcome(sign(c), orgContext),
              QStringLiteral("Organization Id (org_id) claim must be a string present in the ID token"));
    c["org_id"] = "org_123";
    EXPECT_EQ(outcome(sign(c), orgContext), QString());

    orgContext.organization = QStringLiteral("Acme");
    c["org_name"] = "acme";
    EXPECT_EQ(outcome(sign(c), orgContext), QString());
    c["org_name"] = "Acme";
    EXPECT_EQ(
        outcome(sign(c), orgContext),
        QStringLiteral("Organization Name (org_name) claim value mismatch in the ID token; expected (Acme), found (Acme)"));
}

TEST_F(TokenValidation, KeySetProblemsMeanNoKey)
{
    const QString token = sign(claims());
    const QString missing = QStringLiteral("Could not find a public key for Key ID (kid) \"key-primary\"");
    auto keysAnswer = [&](Json body, int status = 200) {
        provider.answerKeySet(
            [body, status] { return ScriptedResponse::json(status, QByteArray::fromStdString(body.dump())); });
    };

    keysAnswer(Json{{"error", "server_error"}}, 500);
    EXPECT_EQ(outcome(token), missing);
    keysAnswer(Json{{"other", 1}});
    EXPECT_EQ(outcome(token), missing);
    Json noType = primaryTestKey().jwk();
    noType.erase("kty");
    keysAnswer(Json{{"keys", Json::array({noType, primaryTestKey().jwk()})}});
    EXPECT_EQ(outcome(token), missing);
    Json wrongKind = primaryTestKey().jwk();
    wrongKind["x5c"] = "not a list";
    keysAnswer(Json{{"keys", Json::array({wrongKind})}});
    EXPECT_EQ(outcome(token), missing);

    // The first key with the token's id is the one used.
    Json impostor = otherTestKey().jwk();
    impostor["kid"] = "key-primary";
    keysAnswer(Json{{"keys", Json::array({impostor, primaryTestKey().jwk()})}});
    EXPECT_EQ(outcome(token), QStringLiteral("Invalid ID token signature"));
    keysAnswer(Json{{"keys", Json::array({primaryTestKey().jwk(), impostor})}});
    EXPECT_EQ(outcome(token), QString());

    for (const auto& [member, value] :
         {std::pair<const char*, Json>{"alg", nullptr}, {"use", "enc"}, {"kty", "EC"}, {"alg", "RS512"}}) {
        Json key = primaryTestKey().jwk();
        if (value.is_null())
            key.erase(member);
        else
            key[member] = value;
        keysAnswer(Json{{"keys", Json::array({key})}});
        EXPECT_EQ(outcome(token), QStringLiteral("Invalid ID token signature")) << member;
    }
    Json noUse = primaryTestKey().jwk();
    noUse.erase("use");
    keysAnswer(Json{{"keys", Json::array({noUse})}});
    EXPECT_EQ(outcome(token), QString());
}

TEST_F(TokenValidation, ReplacementChecksAreUsed)
{
    class Refusing final : public JwtValidator {
    public:
        std::exception_ptr validate(const Jwt&) const override { return std::make_exception_ptr(IdTokenDecodingError()); }
    };
    class Accepting final : public JwtAsyncValidator {
    public:
        QCoro::Task<void> validate(Jwt) const override { co_return; }
    };
    const QString unsigned_ = withoutSignature(primaryTestKey().sign(claims(), Json{{"alg", "none"}}));
    EXPECT_EQ(failureOf(IdTokenValidator::validate(unsigned_, context(), clock, std::make_shared<Accepting>())), nullptr);
    EXPECT_TRUE(errorAs<IdTokenDecodingError>(
        failureOf(IdTokenValidator::validate(sign(claims()), context(), clock, nullptr, std::make_shared<Refusing>()))));
    EXPECT_EQ(provider.keySetRequests(), 1);
}

namespace {

// A value check's typed error: the case, and on a mismatch the value found and the one expected.
template <typename Validator>
void expectClaimValueErrors(const char* claim, const QString& expected, const QString& accepted,
                            typename Validator::ValidationError::Code missing,
                            typename Validator::ValidationError::Code mismatched)
{
    SCOPED_TRACE(claim);
    using Error = typename Validator::ValidationError;
    const Validator validator(expected);
    auto check = [&](const Json& claims) { return validator.validate(*Jwt::decode(primaryTestKey().sign(claims))); };

    const auto absent = errorAs<Error>(check(Json{{claim, 7}}));
    ASSERT_TRUE(absent);
    EXPECT_EQ(absent->code(), missing);
    EXPECT_EQ(absent->actual(), QString());
    EXPECT_EQ(absent->expected(), QString());

    const auto other = errorAs<Error>(check(Json{{claim, "other"}}));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->code(), mismatched);
    EXPECT_EQ(other->actual(), QStringLiteral("other"));
    EXPECT_EQ(other->expected(), expected);

    EXPECT_EQ(check(Json{{claim, accepted.toStdString()}}), nullptr);
}

} // namespace

TEST(ClaimValueChecks, ErrorsNameTheirCaseAndBothValues)
{
    using Azp = IdTokenAzpValidator::ValidationError::Code;
    using Iss = IdTokenIssValidator::ValidationError::Code;
    using Nonce = IdTokenNonceValidator::ValidationError::Code;
    using OrgId = IdTokenOrgIdValidator::ValidationError::Code;
    using OrgName = IdTokenOrgNameValidator::ValidationError::Code;
    const QString client = QStringLiteral("client_test");
    const QString issuer = QStringLiteral("https://id.example/");
    const QString nonce = QStringLiteral("n-1");
    const QString org = QStringLiteral("org_123");
    expectClaimValueErrors<IdTokenAzpValidator>("azp", client, client, Azp::missingAzp, Azp::mismatchedAzp);
    expectClaimValueErrors<IdTokenIssValidator>("iss", issuer, issuer, Iss::missingIss, Iss::mismatchedIss);
    expectClaimValueErrors<IdTokenNonceValidator>("nonce", nonce, nonce, Nonce::missingNonce, Nonce::mismatchedNonce);
    expectClaimValueErrors<IdTokenOrgIdValidator>("org_id", org, org, OrgId::missingOrgId, OrgId::mismatchedOrgId);
    // The name is compared in lower case; the error reports it as it was given.
    expectClaimValueErrors<IdTokenOrgNameValidator>("org_name", QStringLiteral("Acme"), QStringLiteral("acme"),
                                                    OrgName::missingOrgName, OrgName::mismatchedOrgName);
}

TEST(RSAPublicKeyDER, LengthsAndIntegers)
{
    const QByteArray modulus(256, '\xc3');
    const QByteArray der = pkcs1RSAPublicKeyDER(modulus, QByteArray("\x01\x00\x01", 3));
    // SEQUENCE, then the modulus INTEGER of 257 content bytes: 0x82 0x01 0x01 and a zero byte first.
    EXPECT_EQ(der.mid(4, 5), QByteArray("\x02\x82\x01\x01\x00", 5));
    EXPECT_EQ(der.right(5), QByteArray("\x02\x03\x01\x00\x01", 5));
    EXPECT_EQ(der.left(4), QByteArray("\x30\x82\x01\x0a", 4));
    const QByteArray exact = pkcs1RSAPublicKeyDER(QByteArray(255, '\xc3'), QByteArray("\x03", 1));
    EXPECT_EQ(exact.mid(4, 4), QByteArray("\x02\x82\x01\x00", 4));
    EXPECT_TRUE(RsaPublicKey::fromPKCS1DER(pkcs1RSAPublicKeyDER(primaryTestKey().modulus(), primaryTestKey().exponent())));
    EXPECT_FALSE(RsaPublicKey::fromPKCS1DER(QByteArray("\x30\x03\x02\x01", 4)));
}

namespace {

// The weak keys a forger would publish or a careless provider might still serve.
const TestSigningKey& shortTestKey(int bits)
{
    static const TestSigningKey key1024(QStringLiteral("key-1024"), 1024);
    static const TestSigningKey key512(QStringLiteral("key-512"), 512);
    return bits == 512 ? key512 : key1024;
}

// With an exponent of 1 the "signature" is the padded digest itself: no private key needed.
QString exponentOneForgery(const QString& signingInput)
{
    const QByteArray digestInfo = QByteArray::fromHex("3031300d060960864801650304020105000420")
                                  + QCryptographicHash::hash(signingInput.toUtf8(), QCryptographicHash::Sha256);
    const qsizetype modulusBytes = primaryTestKey().modulus().size();
    const QByteArray padded = QByteArray::fromHex("0001") + QByteArray(modulusBytes - 3 - digestInfo.size(), '\xff')
                              + QByteArray(1, '\0') + digestInfo;
    return signingInput + QLatin1Char('.') + encodeBase64URLSafe(padded);
}

// A part's text with the unused bits of its last character set: the same bytes, spelt otherwise.
QString withStrayBits(const QString& part)
{
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
    QString spelt = part;
    spelt.back() = alphabet[alphabet.indexOf(part.back()) | 1];
    return spelt;
}

} // namespace

TEST_F(TokenValidation, ForgedWeakAndOddTokensAreRefused)
{
    const QString kid = primaryTestKey().keyId();
    const Json header{{"alg", "RS256"}, {"kid", kid.toStdString()}};
    auto with = [&](std::function<void(Json&)> change) {
        Json c = claims();
        change(c);
        return c;
    };
    auto keyWith = [](Json key, std::function<void(Json&)> change) {
        change(key);
        return key;
    };
    const QString missingExp = QStringLiteral("Expiration time (exp) claim must be a number present in the ID token");
    const QString invalidSignature = QStringLiteral("Invalid ID token signature");
    const QString cannotDecode = QStringLiteral("ID token could not be decoded");

    // Non-canonical spellings, each signed as spelt so that only the spelling is wrong.
    QString paddedHeader = encodeJsonPart(header);
    if (paddedHeader.size() % 4 == 0)
        paddedHeader = encodeJsonPart(Json{{"alg", "RS256"}, {"kid", kid.toStdString()}, {"typ", "JWT"}});
    ASSERT_NE(paddedHeader.size() % 4, 0);
    const QString canonicalHeader = paddedHeader;
    while (paddedHeader.size() % 4 != 0)
        paddedHeader.append(QLatin1Char('='));
    const QString payload = encodeJsonPart(claims());
    QString urlUnsafePayload;
    for (int filler = 0; urlUnsafePayload.isEmpty(); ++filler) {
        const QString candidate =
            encodeJsonPart(with([&](Json& c) { c["x"] = std::string(size_t(filler), '?') + "~~~???"; }));
        if (candidate.contains(QLatin1Char('-')) && candidate.contains(QLatin1Char('_')))
            urlUnsafePayload =
                QString(candidate).replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    }
    const QString good = sign(claims());
    const QString goodSignature = good.mid(good.lastIndexOf(QLatin1Char('.')) + 1);
    const QString goodInput = good.left(good.lastIndexOf(QLatin1Char('.')));

    struct Case {
        const char* name;
        QString token;
        Json keys;     // the key set served; null for the primary key alone
        QString error; // "" when the token passes
        bool fetchesKeys;
    };
    const Json primaryOnly = Json::array({primaryTestKey().jwk()});
    const Case cases[] = {
        // Weak keys.
        {"a 1024-bit key", shortTestKey(1024).sign(claims()), Json::array({shortTestKey(1024).jwk()}),
         QStringLiteral("The public key for Key ID (kid) \"key-1024\" is too weak to trust: its modulus has 1024 bits, "
                        "fewer than 2048"),
         true},
        {"a 512-bit key", shortTestKey(512).sign(claims()), Json::array({shortTestKey(512).jwk()}),
         QStringLiteral("The public key for Key ID (kid) \"key-512\" is too weak to trust: its modulus has 512 bits, "
                        "fewer than 2048"),
         true},
        {"an exponent of 1 and a padded digest for a signature",
         exponentOneForgery(encodeJsonPart(header) + QLatin1Char('.') + encodeJsonPart(claims())),
         Json::array({keyWith(primaryTestKey().jwk(), [](Json& k) { k["e"] = "AQ"; })}),
         QStringLiteral("The public key for Key ID (kid) \"key-primary\" is too weak to trust: its exponent is not an "
                        "odd number of at least 3"),
         true},
        {"an even exponent", good, Json::array({keyWith(primaryTestKey().jwk(), [](Json& k) { k["e"] = "AQAA"; })}),
         QStringLiteral("The public key for Key ID (kid) \"key-primary\" is too weak to trust: its exponent is not an "
                        "odd number of at least 3"),
         true},
        // Time claims that are no finite decimal numbers.
        {"exp \"inf\"", sign(with([](Json& c) { c["exp"] = "inf"; })), nullptr, missingExp, true},
        {"exp \"Infinity\"", sign(with([](Json& c) { c["exp"] = "Infinity"; })), nullptr, missingExp, true},
        {"exp \"NaN\"", sign(with([](Json& c) { c["exp"] = "NaN"; })), nullptr, missingExp, true},
        {"exp in hexadecimal", sign(with([](Json& c) { c["exp"] = "0x7fffffffff"; })), nullptr, missingExp, true},
        {"exp beyond a double", sign(with([](Json& c) { c["exp"] = "1e400"; })), nullptr, missingExp, true},
        {"exp with blanks", sign(with([&](Json& c) { c["exp"] = " " + std::to_string(int(now()) + 60); })), nullptr,
         missingExp, true},
        {"iat \"inf\"", sign(with([](Json& c) { c["iat"] = "inf"; })), nullptr,
         QStringLiteral("Issued At (iat) claim must be a number present in the ID token"), true},
        {"exp as decimal text with a fraction", sign(with([&](Json& c) { c["exp"] = std::to_string(now() + 60.5); })),
         nullptr, QString(), true},
        // Not before.
        {"nbf an hour ahead", sign(with([&](Json& c) { c["nbf"] = now() + 3600; })), nullptr,
         QStringLiteral("Not Before (nbf) claim error in the ID token; current time (1767225600.0) is before not-before "
                        "time (1767229140.0)"),
         true},
        {"nbf \"tomorrow\"", sign(with([](Json& c) { c["nbf"] = "tomorrow"; })), nullptr,
         QStringLiteral("Not Before (nbf) claim must be a number in the ID token"), true},
        {"nbf within the leeway", sign(with([&](Json& c) { c["nbf"] = now() + 60; })), nullptr, QString(), true},
        {"nbf one second past the leeway", sign(with([&](Json& c) { c["nbf"] = now() + 61; })), nullptr,
         QStringLiteral("Not Before (nbf) claim error in the ID token; current time (1767225600.0) is before not-before "
                        "time (1767225601.0)"),
         true},
        {"nbf in the past", sign(with([&](Json& c) { c["nbf"] = now() - 10; })), nullptr, QString(), true},
        // Critical header extensions.
        {"crit naming an extension",
         primaryTestKey().sign(
             claims(),
             Json{{"alg", "RS256"}, {"kid", kid.toStdString()}, {"crit", Json::array({"x-custom"})}, {"x-custom", 1}}),
         nullptr, QStringLiteral("The ID token requires header extensions that are not supported: x-custom"), false},
        {"an empty crit",
         primaryTestKey().sign(claims(), Json{{"alg", "RS256"}, {"kid", kid.toStdString()}, {"crit", Json::array()}}),
         nullptr, QStringLiteral("The ID token requires header extensions that are not supported: crit"), false},
        // Base64url in its one spelling.
        {"a padded signature", good + QStringLiteral("=="), nullptr, invalidSignature, true},
        {"stray bits in the signature", goodInput + QLatin1Char('.') + withStrayBits(goodSignature), nullptr,
         invalidSignature, true},
        {"a padded header", primaryTestKey().signText(paddedHeader + QLatin1Char('.') + payload), nullptr, cannotDecode,
         false},
        {"stray bits in the header", primaryTestKey().signText(withStrayBits(canonicalHeader) + QLatin1Char('.') + payload),
         nullptr, cannotDecode, false},
        {"\"+\" and \"/\" in the payload", primaryTestKey().signText(canonicalHeader + QLatin1Char('.') + urlUnsafePayload),
         nullptr, cannotDecode, false},
        {"the canonical spelling", primaryTestKey().signText(canonicalHeader + QLatin1Char('.') + payload), nullptr,
         QString(), true},
        // Keys that may not verify.
        {"key_ops without verify", good,
         Json::array({keyWith(primaryTestKey().jwk(), [](Json& k) { k["key_ops"] = Json::array({"sign"}); })}),
         invalidSignature, true},
        {"key_ops that is no list", good,
         Json::array({keyWith(primaryTestKey().jwk(), [](Json& k) { k["key_ops"] = "verify"; })}), invalidSignature, true},
        {"key_ops with verify", good,
         Json::array({keyWith(primaryTestKey().jwk(), [](Json& k) { k["key_ops"] = Json::array({"verify"}); })}), QString(),
         true},
        {"use \"enc\"", good, Json::array({keyWith(primaryTestKey().jwk(), [](Json& k) { k["use"] = "enc"; })}),
         invalidSignature, true},
        // What held before stays held.
        {"ES256", primaryTestKey().sign(claims(), Json{{"alg", "ES256"}, {"kid", kid.toStdString()}}), nullptr,
         QStringLiteral(
             "Signature algorithm of \"ES256\" is not supported. Expected the ID token to be signed with \"RS256\""),
         false},
        {"RS512", primaryTestKey().sign(claims(), Json{{"alg", "RS512"}, {"kid", kid.toStdString()}}), nullptr,
         QStringLiteral(
             "Signature algorithm of \"RS512\" is not supported. Expected the ID token to be signed with \"RS256\""),
         false},
        {"alg as a number", primaryTestKey().sign(claims(), Json{{"alg", 256}, {"kid", kid.toStdString()}}), nullptr,
         QStringLiteral(
             "Signature algorithm of \"nil\" is not supported. Expected the ID token to be signed with \"RS256\""),
         false},
        {"the forger's key in the header",
         otherTestKey().sign(claims(), Json{{"alg", "RS256"}, {"kid", kid.toStdString()}, {"jwk", otherTestKey().jwk()}}),
         nullptr, invalidSignature, true},
        {"a tampered payload",
         canonicalHeader + QLatin1Char('.') + encodeJsonPart(with([](Json& c) { c["sub"] = "admin"; })) + QLatin1Char('.')
             + primaryTestKey().signText(canonicalHeader + QLatin1Char('.') + payload).section(QLatin1Char('.'), 2),
         nullptr, invalidSignature, true},
        {"a duplicate kid: the first key wins", good,
         Json::array(
             {keyWith(otherTestKey().jwk(), [&](Json& k) { k["kid"] = kid.toStdString(); }), primaryTestKey().jwk()}),
         invalidSignature, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json keys = c.keys.is_null() ? primaryOnly : c.keys;
        provider.answerKeySet([keys] {
            return ScriptedResponse::json(200, QByteArray::fromStdString(Json{{"keys", keys}}.dump()));
        });
        const int before = provider.keySetRequests();
        EXPECT_EQ(outcome(c.token), c.error);
        EXPECT_EQ(provider.keySetRequests() - before, c.fetchesKeys ? 1 : 0);
    }
}

TEST(JwtParts, DecodeOnlyTheCanonicalSpelling)
{
    const struct {
        const char* text;
        std::optional<QByteArray> bytes;
    } cases[] = {
        {"", QByteArray()},
        {"YQ", QByteArray("a")},
        {"YWI", QByteArray("ab")},
        {"YWJj", QByteArray("abc")},
        {"-_8", QByteArray("\xfb\xff", 2)},
        {"YQ==", std::nullopt},  // padding
        {"YR", std::nullopt},    // stray bits
        {"YWJ", std::nullopt},   // stray bits
        {"+/8", std::nullopt},   // the standard alphabet
        {"YWJjZ", std::nullopt}, // a lone last character
        {"YW Jj", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decodeJwtPart(QString::fromLatin1(c.text)), c.bytes);
    }
}

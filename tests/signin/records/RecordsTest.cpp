#include "core/crypto/Base64Url.h"
#include "core/json/CodingErrors.h"
#include "core/json/JsonCoding.h"
#include "core/crypto/SecureRandom.h"
#include "core/crypto/Sha256.h"
#include "signin/credentials/CredentialsArchive.h"
#include "signin/records/AccountRecords.h"
#include "signin/records/Credentials.h"
#include "signin/records/ExchangedCredentials.h"
#include "signin/records/Passkeys.h"
#include "signin/records/SignInDates.h"
#include "signin/records/UserInfo.h"
#include "tests/support/VirtualScheduler.h"

#include <gtest/gtest.h>

using namespace vx;
using namespace std::chrono_literals;

namespace {

const TimePoint now = test::VirtualScheduler::defaultStart();

Json parse(const char* text)
{
    return Json::parse(text);
}

template <typename F>
json::DecodingError decodingErrorOf(F read)
{
    try {
        read();
    } catch (const json::DecodingError& error) {
        return error;
    }
    ADD_FAILURE() << "no decoding error";
    return json::DecodingError(json::DecodingError::Kind::keyNotFound, {}, QString());
}

Credentials credentialsOf(const Json& json, TimePoint at)
{
    return Credentials::decode(json::Decoder(json), at);
}

SsoCredentials ssoCredentialsOf(const Json& json, TimePoint at)
{
    return SsoCredentials::decode(json::Decoder(json), at);
}

} // namespace

TEST(Credentials, JsonFormReadsTokensAndALifetime)
{
    const auto minimal = credentialsOf(parse(R"({"access_token":"at","refresh_token":"rt"})"), now);
    EXPECT_EQ(minimal.accessToken(), QStringLiteral("at"));
    EXPECT_EQ(minimal.tokenType(), QString());
    EXPECT_EQ(minimal.idToken(), QString());
    EXPECT_EQ(minimal.refreshToken(), QStringLiteral("rt"));
    EXPECT_EQ(minimal.scope(), std::nullopt);
    EXPECT_EQ(minimal.expiresIn(), now);

    const std::pair<const char*, TimePoint> expiries[] = {
        {R"({"expires_in":3600})", now + 1h},    {R"({"expires_in":"3600"})", now + 1h}, {R"({"expires_in":"3600s"})", now},
        {R"({"expires_in":" 3600"})", now},      {R"({"expires_in":null})", now},        {R"({"expires_in":{"a":1}})", now},
        {R"({"expires_in":1.5})", now + 1500ms},
    };
    for (const auto& [json, expected] : expiries)
        EXPECT_EQ(credentialsOf(parse(json), now).expiresIn(), expected) << json;

    EXPECT_EQ(credentialsOf(parse(R"({"scope":null})"), now).scope(), std::nullopt);
    EXPECT_THROW(credentialsOf(parse(R"({"scope":5})"), now), json::DecodingError);
    EXPECT_THROW(credentialsOf(parse(R"({"access_token":{}})"), now), json::DecodingError);
    EXPECT_THROW(credentialsOf(parse("[]"), now), json::DecodingError);
}

TEST(Credentials, KeyringArchiveRoundTripsAndIsStrict)
{
    const Credentials full(QStringLiteral("at"), QStringLiteral("Bearer"), QStringLiteral("it"), QStringLiteral("rt"),
                           now + 1h, QStringLiteral("openid profile"), QStringLiteral("rc"));
    EXPECT_EQ(credentials_archive::unarchive(credentials_archive::archive(full), now), full);

    const Credentials bare(QStringLiteral("at"), QStringLiteral("Bearer"), QStringLiteral("it"), std::nullopt, now + 90s);
    const QByteArray archived = credentials_archive::archive(bare);
    const Json json = Json::parse(archived.toStdString());
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"class", "version", "accessToken", "tokenType", "idToken", "expiresIn"}));
    EXPECT_EQ(json.at("class"), "PqCredentials");
    EXPECT_EQ(credentials_archive::unarchive(archived, now), bare);

    // Without "expiresIn" the record expires when it is read.
    const auto undated = credentials_archive::unarchive(R"({"class":"PqCredentials","version":1,"accessToken":"a"})", now);
    ASSERT_TRUE(undated);
    EXPECT_EQ(undated->expiresIn(), now);
    EXPECT_EQ(undated->tokenType(), QString());

    const char* refused[] = {
        R"({"class":"NSObject","version":1})",
        R"({"version":1,"accessToken":"a"})",
        R"({"class":"PqCredentials","version":2})",
        R"({"class":"PqCredentials","version":"1"})",
        R"({"class":"PqCredentials","version":1,"accessToken":5})",
        R"({"class":"PqCredentials","version":1,"expiresIn":"soon"})",
        R"({"class":"PqCredentials","version":1,"refreshToken":null})",
        R"({"class":"PqCredentials","version":1,"password":"x"})",
        R"(["PqCredentials"])",
        "not json",
        "",
    };
    for (const char* bytes : refused)
        EXPECT_EQ(credentials_archive::unarchive(QByteArray(bytes), now), std::nullopt) << bytes;
}

TEST(Credentials, DescriptionsNeverShowTokens)
{
    const Credentials credentials(QStringLiteral("secret-access"), QStringLiteral("Bearer"), QStringLiteral("secret-id"),
                                  QStringLiteral("secret-refresh"), now, QStringLiteral("openid"),
                                  QStringLiteral("secret-recovery"));
    const QString text = credentials.description();
    EXPECT_FALSE(text.contains(QStringLiteral("secret")));
    EXPECT_EQ(text,
              QStringLiteral("Credentials(accessToken: \"<REDACTED>\", tokenType: \"Bearer\", idToken: \"<REDACTED>\", "
                             "refreshToken: Optional(\"<REDACTED>\"), expiresIn: 2026-01-01 00:00:00 +0000, "
                             "scope: Optional(\"openid\"), recoveryCode: Optional(\"<REDACTED>\"))"));
    const Credentials bare(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), std::nullopt, now);
    EXPECT_TRUE(bare.description().contains(QStringLiteral("refreshToken: nil")));

    const ApiCredentials api{QStringLiteral("secret-api"), QStringLiteral("Bearer"), now, QStringLiteral("read")};
    EXPECT_FALSE(api.description().contains(QStringLiteral("secret")));
    const SsoCredentials sso{QStringLiteral("secret-transfer"), QStringLiteral("urn:x"), now, QStringLiteral("secret-id"),
                             QStringLiteral("secret-refresh")};
    EXPECT_FALSE(sso.description().contains(QStringLiteral("secret")));
    EXPECT_TRUE(sso.description().startsWith(QStringLiteral("SSOCredentials(")));
}

TEST(Credentials, ReplacingTokensKeepsTheRestAndDropsTheRecoveryCode)
{
    const Credentials original(QStringLiteral("at"), QStringLiteral("Bearer"), QStringLiteral("it"), QStringLiteral("rt"),
                               now, QStringLiteral("s"), QStringLiteral("rc"));
    const auto same = original.replacingTokens();
    EXPECT_EQ(same.idToken(), QStringLiteral("it"));
    EXPECT_EQ(same.refreshToken(), QStringLiteral("rt"));
    EXPECT_EQ(same.recoveryCode(), std::nullopt);
    const auto replaced = original.replacingTokens(QStringLiteral("it2"), QStringLiteral("rt2"));
    EXPECT_EQ(replaced.idToken(), QStringLiteral("it2"));
    EXPECT_EQ(replaced.refreshToken(), QStringLiteral("rt2"));
    EXPECT_EQ(replaced.accessToken(), QStringLiteral("at"));
    EXPECT_EQ(replaced.scope(), QStringLiteral("s"));
}

TEST(ApiCredentials, JsonRoundTripAndRequiredKeys)
{
    const ApiCredentials api{QStringLiteral("at"), QStringLiteral("Bearer"), now + 1h, QString()};
    EXPECT_EQ(json::decode<ApiCredentials>(api.toJson()), api);
    EXPECT_EQ(api.toJson().at("expires_in"), signin_dates::secondsSince1970(now + 1h));
    EXPECT_THROW(json::decode<ApiCredentials>(parse(R"({"access_token":"a","token_type":"b","expires_in":1})")),
                 json::DecodingError);
    EXPECT_THROW(json::decode<ApiCredentials>(parse(R"({"access_token":"a","token_type":"b","expires_in":"1","scope":""})")),
                 json::DecodingError);
}

TEST(SsoCredentials, ExpiryIsALifetimeFromNow)
{
    const SsoCredentials written{QStringLiteral("st"), QStringLiteral("urn:type"), now + 1h, QStringLiteral("it"),
                                 std::nullopt};
    const Json json = written.toJson(now);
    EXPECT_FALSE(json.contains("refresh_token"));
    EXPECT_EQ(json.at("expires_in"), 3600.0);
    const auto read = ssoCredentialsOf(json, now);
    EXPECT_EQ(read, written);

    const char* base = R"({"access_token":"a","issued_token_type":"t","id_token":"i","expires_in":%1})";
    EXPECT_EQ(ssoCredentialsOf(parse(QString::fromLatin1(base).arg(QStringLiteral("\"3600\"")).toUtf8()), now).expiresIn,
              now + 1h);
    EXPECT_EQ(ssoCredentialsOf(parse(QString::fromLatin1(base).arg(QStringLiteral("3600")).toUtf8()), now).expiresIn,
              now + 1h);
    for (const char* bad : {"\" 3600\"", "\"soon\"", "null", "true"}) {
        const auto error = decodingErrorOf(
            [&] { ssoCredentialsOf(parse(QString::fromLatin1(base).arg(QString::fromLatin1(bad)).toUtf8()), now); });
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("Format of expires_in is not recognized.")) << bad;
        EXPECT_EQ(json::describePath(error.codingPath()), QStringLiteral("expires_in"));
    }
    EXPECT_THROW(ssoCredentialsOf(parse(R"({"access_token":"a","issued_token_type":"t","expires_in":1})"), now),
                 json::DecodingError);
}

TEST(UserInfo, ReadsTheProfileClaims)
{
    EXPECT_EQ(UserInfo::fromClaims(parse(R"({"name":"x"})")), std::nullopt);
    EXPECT_EQ(UserInfo::fromClaims(parse(R"({"sub":5})")), std::nullopt);

    const auto info = UserInfo::fromClaims(parse(R"({
        "sub": "user_1", "name": "Ada", "given_name": "Ada", "email": "ada@example.com", "email_verified": "true",
        "phone_number_verified": false, "profile": "https://example.com/ada", "picture": "not a url with spaces",
        "zoneinfo": "Europe/Paris", "locale": "fr-FR", "address": {"street": "1 Rue", "zip": 75000},
        "updated_at": "2026-01-01T12:00:00.250Z", "org_id": "org_1", "custom": [1, 2]
    })"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->sub, QStringLiteral("user_1"));
    EXPECT_EQ(info->givenName, QStringLiteral("Ada"));
    EXPECT_EQ(info->emailVerified, std::nullopt);
    EXPECT_EQ(info->phoneNumberVerified, false);
    EXPECT_EQ(info->profile, QUrl(QStringLiteral("https://example.com/ada")));
    EXPECT_EQ(info->picture, std::nullopt);
    ASSERT_TRUE(info->zoneinfo);
    EXPECT_EQ(info->zoneinfo->id(), QByteArray("Europe/Paris"));
    EXPECT_TRUE(info->locale.has_value());
    EXPECT_EQ(info->address, std::nullopt);
    EXPECT_EQ(info->updatedAt, now + 12h + 250ms);
    EXPECT_EQ(info->customClaims, parse(R"({"org_id":"org_1","custom":[1,2]})"));

    const std::pair<const char*, std::optional<TimePoint>> updates[] = {
        {R"("1767225600")", now},
        {"1767225600", std::nullopt},
        {R"("2026-01-01T00:00:00Z")", std::nullopt},
        {R"("2026-01-01T00:00:00.000Z")", now},
    };
    for (const auto& [value, expected] : updates) {
        const auto read = UserInfo::fromClaims(
            parse(QStringLiteral(R"({"sub":"s","updated_at":%1})").arg(QString::fromLatin1(value)).toUtf8()));
        EXPECT_EQ(read->updatedAt, expected) << value;
    }
    EXPECT_EQ(UserInfo::fromClaims(parse(R"({"sub":"s","zoneinfo":"Mars/Olympus"})"))->zoneinfo, std::nullopt);
    EXPECT_EQ(UserInfo::fromClaims(parse(R"({"sub":"s"})"))->customClaims, Json::object());
    EXPECT_EQ(UserInfo::publicClaims().size(), 20);
}

TEST(AccountRecords, ChallengesAndPasswordlessTypes)
{
    const auto challenge = json::decode<Challenge>(parse(R"({"challenge_type":"oob","oob_code":null,"extra":1})"));
    EXPECT_EQ(challenge.oobCode, std::nullopt);
    EXPECT_EQ(challenge.toJson(), parse(R"({"challenge_type":"oob"})"));
    EXPECT_THROW(json::decode<Challenge>(parse(R"({"oob_code":"x"})")), json::DecodingError);
    EXPECT_THROW(json::decode<Challenge>(parse(R"({"challenge_type":"oob","oob_code":5})")), json::DecodingError);

    const QString challenge43 = encodeBase64URLSafe(QByteArray(32, '\x7f'));
    ASSERT_EQ(challenge43.size(), 43);
    const auto login = json::decode<PasskeyLoginChallenge>(
        parse(QStringLiteral(R"({"auth_session":"s1","authn_params_public_key":{"rpId":"example.com","challenge":"%1"}})")
                  .arg(challenge43)
                  .toUtf8()));
    EXPECT_EQ(login.challengeData, QByteArray(32, '\x7f'));
    EXPECT_EQ(login.relyingPartyId, QStringLiteral("example.com"));
    const auto broken = decodingErrorOf([] {
        json::decode<PasskeyLoginChallenge>(
            parse(R"({"auth_session":"s","authn_params_public_key":{"rpId":"x","challenge":"abcde"}})"));
    });
    EXPECT_EQ(broken.localizedDescription(), QStringLiteral("Format of challenge is not recognized."));
    const auto missing = decodingErrorOf([] { json::decode<PasskeyLoginChallenge>(parse(R"({})")); });
    ASSERT_TRUE(missing.key());
    EXPECT_EQ(missing.key()->stringValue, QStringLiteral("authn_params_public_key"));

    const auto signup = json::decode<PasskeySignupChallenge>(parse(R"({"auth_session":"s2","authn_params_public_key":{
        "rp":{"id":"example.com"},"user":{"id":"dXNlcg","name":"ada"},"challenge":"","authenticatorSelection":{}}})"));
    EXPECT_EQ(signup.userId, QByteArray("user"));
    EXPECT_EQ(signup.userName, QStringLiteral("ada"));
    EXPECT_TRUE(signup.challengeData.isEmpty());
    const auto badUser = decodingErrorOf([] {
        json::decode<PasskeySignupChallenge>(parse(R"({"auth_session":"s","authn_params_public_key":{
            "rp":{"id":"x"},"user":{"id":"a b","name":"n"},"challenge":"%%"}})"));
    });
    EXPECT_EQ(badUser.localizedDescription(), QStringLiteral("Format of user id is not recognized."));
    EXPECT_EQ(json::describePath(badUser.codingPath()), QStringLiteral("authn_params_public_key.user"));

    EXPECT_EQ(passwordlessTypeFromRawValue(QStringLiteral("link_ios")), PasswordlessType::iOSLink);
    EXPECT_EQ(passwordlessTypeFromRawValue(QStringLiteral("LINK")), std::nullopt);
    EXPECT_EQ(rawValue(PasswordlessType::androidLink), QStringLiteral("link_android"));
}

TEST(Base64URL, EncodesWithoutPaddingAndDecodesStrictly)
{
    EXPECT_EQ(encodeBase64URLSafe(QByteArray("\xfb\xff\xfe", 3)), QStringLiteral("-__-"));
    EXPECT_EQ(encodeBase64URLSafe("ab"), QStringLiteral("YWI"));
    EXPECT_EQ(decodeBase64URLSafe(QStringLiteral("YWI")), QByteArray("ab"));
    EXPECT_EQ(decodeBase64URLSafe(QStringLiteral("YWI=")), QByteArray("ab"));
    EXPECT_EQ(decodeBase64URLSafe(QStringLiteral("-__-")), QByteArray("\xfb\xff\xfe", 3));
    EXPECT_EQ(decodeBase64URLSafe(QString()), QByteArray());
    for (const char* bad : {"abcde", "YW I", "YW\nI", "Y=WI", "YWI*", "é"})
        EXPECT_EQ(decodeBase64URLSafe(QString::fromUtf8(bad)), std::nullopt) << bad;
}

TEST(SecureRandom, FailsInsteadOfFallingBack)
{
    EXPECT_EQ(secureRandomBytes(32).size(), 32);
    EXPECT_NE(secureRandomBytes(32), secureRandomBytes(32));
    EXPECT_THROW(secureRandomBytes(32, [](unsigned char*, std::size_t) { return false; }), SecureRandomError);
}

TEST(SHA256, DigestsABuffer)
{
    // RFC 7636's example: the challenge of the verifier "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk".
    EXPECT_EQ(encodeBase64URLSafe(sha256Digest("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    EXPECT_EQ(sha256Digest(QByteArray()).size(), 32);
}

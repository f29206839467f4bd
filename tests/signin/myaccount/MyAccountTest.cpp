#include "core/json/CodingErrors.h"
#include "core/json/JsonCoding.h"
#include "signin/errors/ClientErrors.h"
#include "signin/myaccount/MyAccount.h"
#include "signin/requests/SignInTransport.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/TaskResults.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vx;
using namespace vx::test;

namespace {

const char* const myAccountMethodJson = R"({"id":"m1","created_at":"not a time","usage":["primary"],"type":"totp"})";

struct MyAccountFixture {
    ScriptedHttpServer server;
    std::shared_ptr<MyAccount> account =
        myAccount(QStringLiteral("user-token"), server.url().toString(), makeSignInTransport());
    MyAccountAuthenticationMethods methods = account->authenticationMethods();
};

// Where decoding failed, as "key.key[index].key".
QString myAccountFailurePath(const std::exception_ptr& failure)
{
    const auto error = errorAs<json::DecodingError>(failure);
    return error ? json::describePath(error->fullPath()) : QStringLiteral("<no decoding error>");
}

std::exception_ptr myAccountDecodeFailure(const std::function<void()>& decode)
{
    try {
        decode();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace

TEST(MyAccountClient, EachOperationsRequest)
{
    MyAccountFixture f;
    EXPECT_EQ(f.account->url(), f.server.url(QStringLiteral("/me/v1")));
    f.server.setHandler([](const RecordedRequest& r) {
        if (r.path().endsWith("factors"))
            return ScriptedResponse::json(200, R"({"factors":[]})");
        if (r.method == "GET" && r.path().endsWith("authentication-methods"))
            return ScriptedResponse::json(200, R"({"authentication_methods":[]})");
        return ScriptedResponse::json(200, myAccountMethodJson);
    });
    const auto& m = f.methods;
    const struct {
        const char* name;
        std::function<void()> send;
        const char* method;
        const char* path;
        Json body; // null: none
    } cases[] = {
        {"recovery code",
         [&] { resultOf(m.finishRecoveryCodeEnrollment(QStringLiteral("m1"), QStringLiteral("s1")).start()); }, "POST",
         "/me/v1/authentication-methods/m1/verify", Json{{"auth_session", "s1"}}},
        {"push", [&] { resultOf(m.finishPushEnrollment(QStringLiteral("m1"), QStringLiteral("s1")).start()); }, "POST",
         "/me/v1/authentication-methods/m1/verify", Json{{"auth_session", "s1"}}},
        {"totp",
         [&] {
             resultOf(m.finishTOTPEnrollment(QStringLiteral("m1"), QStringLiteral("s1"), QStringLiteral("123456")).start());
         },
         "POST", "/me/v1/authentication-methods/m1/verify", Json{{"auth_session", "s1"}, {"otp_code", "123456"}}},
        {"email",
         [&] { resultOf(m.finishEmailEnrollment(QStringLiteral("m1"), QStringLiteral("s1"), QStringLiteral("1")).start()); },
         "POST", "/me/v1/authentication-methods/m1/verify", Json{{"auth_session", "s1"}, {"otp_code", "1"}}},
        {"phone",
         [&] {
             resultOf(m.finishPhoneEnrollment(QStringLiteral("m%2F1"), QStringLiteral("s1"), QStringLiteral("1")).start());
         },
         "POST", "/me/v1/authentication-methods/m%252F1/verify", Json{{"auth_session", "s1"}, {"otp_code", "1"}}},
        {"list methods", [&] { resultOf(m.listAuthenticationMethods().start()); }, "GET", "/me/v1/authentication-methods",
         nullptr},
        {"remove", [&] { resultOf(m.removeAuthenticationMethod(QStringLiteral("m1")).start()); }, "DELETE",
         "/me/v1/authentication-methods/m1", nullptr},
        {"fetch", [&] { resultOf(m.fetchAuthenticationMethod(QStringLiteral("m1")).start()); }, "GET",
         "/me/v1/authentication-methods/m1", nullptr},
        {"factors", [&] { resultOf(m.listFactors().start()); }, "GET", "/me/v1/factors", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = f.server.requests().size();
        c.send();
        ASSERT_EQ(f.server.requests().size(), before + 1);
        const RecordedRequest sent = f.server.requests().back();
        EXPECT_EQ(sent.method, QByteArray(c.method));
        EXPECT_EQ(sent.path(), QByteArray(c.path));
        EXPECT_TRUE(sent.query().isEmpty());
        EXPECT_EQ(sent.header("Authorization"), QByteArray("Bearer user-token"));
        EXPECT_FALSE(sent.hasHeader("DPoP"));
        if (c.body.is_null())
            EXPECT_TRUE(sent.body.isEmpty());
        else
            EXPECT_EQ(Json::parse(sent.body.toStdString()), c.body);
    }
    const AuthenticationMethod method = resultOf(m.fetchAuthenticationMethod(QStringLiteral("m1")).start());
    EXPECT_EQ(method.id, QStringLiteral("m1"));
    EXPECT_EQ(method.createdAt, QStringLiteral("not a time"));
    EXPECT_EQ(method.type, QStringLiteral("totp"));
    EXPECT_FALSE(method.confirmed);
}

TEST(MyAccountClient, HandlersByStatus)
{
    MyAccountFixture f;
    const auto& m = f.methods;
    auto answer = [&](ScriptedResponse response) { f.server.enqueue(std::move(response)); };
    auto remove = [&] { return failureOf(m.removeAuthenticationMethod(QStringLiteral("m1")).start()); };
    auto fetch = [&] {
        return errorAs<MyAccountError>(failureOf(m.fetchAuthenticationMethod(QStringLiteral("m1")).start()));
    };

    // A removal: any success, or an empty one of 200 to 300.
    for (const ScriptedResponse& success : {ScriptedResponse::text(204, ""), ScriptedResponse::text(202, ""),
                                            ScriptedResponse::json(200, R"({"ignored":true})")}) {
        answer(success);
        EXPECT_EQ(remove(), nullptr) << success.status;
    }
    // A failed removal never reads as success, body or not.
    for (const ScriptedResponse& failed :
         {ScriptedResponse::json(404, R"({"type":"not_found","title":"Not found"})"), ScriptedResponse::text(500, "")}) {
        answer(failed);
        const auto error = errorAs<MyAccountError>(remove());
        ASSERT_TRUE(error) << failed.status;
        EXPECT_EQ(error->statusCode(), failed.status);
    }

    answer(ScriptedResponse::text(204, ""));
    auto error = fetch();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), QStringLiteral("pq.sdk.internal_error.empty"));
    EXPECT_EQ(error->statusCode(), 204);
    answer(ScriptedResponse::text(201, ""));
    error = fetch();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), QStringLiteral("pq.sdk.internal_error.empty"));
    EXPECT_EQ(error->statusCode(), 201);
    answer(ScriptedResponse::json(300, myAccountMethodJson));
    EXPECT_EQ(resultOf(m.fetchAuthenticationMethod(QStringLiteral("m1")).start()).id, QStringLiteral("m1"));

    // A body that does not decode: the cause builder's error with status 0.
    answer(ScriptedResponse::json(200, "{}"));
    const auto undecodable = errorAs<MyAccountError>(failureOf(m.listAuthenticationMethods().start()));
    ASSERT_TRUE(undecodable);
    EXPECT_EQ(undecodable->code(), QStringLiteral("pq.sdk.internal_error.plain"));
    EXPECT_EQ(undecodable->statusCode(), 0);
    EXPECT_TRUE(undecodable->localizedDescription().startsWith(QStringLiteral("Unable to complete the operation. CAUSE: ")));
    EXPECT_EQ(myAccountFailurePath(undecodable->cause()), QStringLiteral("authentication_methods"));
    answer(ScriptedResponse::json(200, R"({"authentication_methods":[]})"));
    EXPECT_TRUE(resultOf(m.listAuthenticationMethods().start()).isEmpty());

    // Dot segments fail before sending.
    const size_t sent = f.server.requests().size();
    for (const QString& id :
         {QStringLiteral(".."), QStringLiteral("."), QStringLiteral("../factors"), QStringLiteral("a/../b")}) {
        const auto refused = errorAs<MyAccountError>(failureOf(m.removeAuthenticationMethod(id).start()));
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->statusCode(), 0);
        EXPECT_TRUE(errorAs<UnsafePathError>(refused->cause()));
    }
    EXPECT_EQ(f.server.requests().size(), sent);
}

TEST(MyAccountRecords, ReadOrderDecidesTheFailure)
{
    using Kind = json::DecodingError::Kind;
    const struct {
        const char* name;
        std::function<void()> decode;
        Kind kind;
        const char* path;
    } cases[] = {
        {"id before usage",
         [] {
             json::decode<AuthenticationMethod>(Json{{"created_at", "x"}});
         },
         Kind::keyNotFound, "id"},
        {"usage is required",
         [] {
             json::decode<AuthenticationMethod>(Json{{"id", "m"}, {"created_at", "x"}, {"usage", nullptr}});
         },
         Kind::valueNotFound, "usage"},
        {"created_at as a number",
         [] {
             json::decode<AuthenticationMethod>(Json{{"id", "m"}, {"created_at", 5}, {"usage", Json::array()}});
         },
         Kind::typeMismatch, "created_at"},
        {"confirmed as text",
         [] {
             json::decode<AuthenticationMethod>(
                 Json{{"id", "m"}, {"created_at", "x"}, {"usage", Json::array()}, {"confirmed", "yes"}});
         },
         Kind::typeMismatch, "confirmed"},
        {"a number among the transports",
         [] {
             json::decode<AuthenticationMethod>(
                 Json{{"id", "m"}, {"created_at", "x"}, {"usage", Json::array()}, {"transports", Json::array({"usb", 1})}});
         },
         Kind::typeMismatch, "transports[1]"},
        {"a factor without type",
         [] {
             json::decode<Factors>(
                 Json{{"factors", Json::array({{{"type", "a"}}, {{"type", "b"}}, {{"usage", Json::array()}}})}});
         },
         Kind::keyNotFound, "factors[2].type"},
        {"an envelope without its list", [] { json::decode<AuthenticationMethods>(Json::object()); }, Kind::keyNotFound,
         "authentication_methods"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto failure = myAccountDecodeFailure(c.decode);
        const auto error = errorAs<json::DecodingError>(failure);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_EQ(myAccountFailurePath(failure), QString::fromLatin1(c.path));
    }

    const auto minimal = json::decode<AuthenticationMethod>(Json{
        {"id", "m"}, {"created_at", "x"}, {"usage", Json::array()}, {"transports", Json::array()}, {"confirmed", nullptr}});
    EXPECT_FALSE(minimal.type);
    EXPECT_EQ(minimal.transports, std::make_optional(QStringList{}));
    EXPECT_FALSE(minimal.confirmed);
    const auto factor = json::decode<Factor>(Json{{"type", "otp"}, {"id", 5}});
    EXPECT_EQ(factor.type, QStringLiteral("otp"));
    EXPECT_FALSE(factor.usage);
}

TEST(MyAccountClient, EnrollmentStartsAndTheirChallenges)
{
    MyAccountFixture f;
    const auto& m = f.methods;
    auto answer = [&](const char* body, const char* location = "/me/v1/authentication-methods/new%7C1") {
        auto response = ScriptedResponse::json(201, body);
        if (location)
            response.headers.append(std::make_pair(QByteArray("Location"), QByteArray(location)));
        f.server.enqueue(std::move(response));
    };
    auto lastBody = [&] { return Json::parse(f.server.requests().back().body.toStdString()); };

    answer(R"({"id":"e1","auth_session":"s1"})", "/x/other");
    const auto email = resultOf(m.startEmailEnrollment(QStringLiteral("a@example.com")).start());
    EXPECT_EQ(email.authenticationId, QStringLiteral("e1")); // the body's id, not the header's
    EXPECT_EQ(email.authenticationSession, QStringLiteral("s1"));
    EXPECT_EQ(lastBody(), Json({{"type", "email"}, {"email", "a@example.com"}}));
    EXPECT_EQ(f.server.requests().back().path(), QByteArray("/me/v1/authentication-methods"));

    answer(R"({"id":"p1","auth_session":"s1"})");
    resultOf(m.enrollPhone(QStringLiteral("+15550100")).start());
    EXPECT_EQ(lastBody(), Json({{"type", "phone"}, {"phone_number", "+15550100"}}));
    answer(R"({"id":"p1","auth_session":"s1"})");
    resultOf(m.enrollPhone(QStringLiteral("+15550100"), PreferredAuthenticationMethod::voice).start());
    EXPECT_EQ(lastBody()["preferred_authentication_method"], "voice");

    answer(R"({"id":"t1","auth_session":"s1","barcode_uri":"otpauth://totp/x","manual_input_code":null})");
    const auto totp = resultOf(m.startTotpEnrollment().start());
    EXPECT_EQ(totp.authenticatorQrCodeUri, QStringLiteral("otpauth://totp/x"));
    EXPECT_FALSE(totp.authenticatorManualInputCode);
    EXPECT_EQ(lastBody(), Json({{"type", "totp"}}));
    answer(R"({"id":"t1","auth_session":"s1","barcode_uri":"u","manual_input_code":"ABC"})");
    EXPECT_EQ(resultOf(m.startPushEnrollment().start()).authenticatorManualInputCode, QStringLiteral("ABC"));
    EXPECT_EQ(lastBody(), Json({{"type", "push-notification"}}));
    answer(R"({"id":"r1","auth_session":"s1","recovery_code":" R-1 "})");
    EXPECT_EQ(resultOf(m.startRecoveryCodeEnrollment().start()).recoveryCode, QStringLiteral(" R-1 "));
    EXPECT_EQ(lastBody(), Json({{"type", "recovery-code"}}));

    const char* passkeyBody = R"({"auth_session":"s1","authn_params_public_key":{"rp":{"id":"id.example"},)"
                              R"("user":{"id":"dXNlcg","name":"ann"},"challenge":"Y2hhbGxlbmdl"}})";
    answer(passkeyBody);
    const auto passkey = resultOf(m.passkeyEnrollmentChallenge().start());
    EXPECT_EQ(lastBody(), Json({{"type", "passkey"}}));
    EXPECT_EQ(passkey.authenticationMethodId, QStringLiteral("new%7C1")); // as sent
    EXPECT_EQ(passkey.relyingPartyId, QStringLiteral("id.example"));
    EXPECT_EQ(passkey.userId, QByteArray("user"));
    EXPECT_EQ(passkey.userName, QStringLiteral("ann"));
    EXPECT_EQ(passkey.challengeData, QByteArray("challenge"));
    answer(passkeyBody, "/me/v1/authentication-methods/");
    resultOf(m.passkeyEnrollmentChallenge(QStringLiteral("u1"), QStringLiteral("c1")).start());
    EXPECT_EQ(lastBody(), Json({{"type", "passkey"}, {"identity_user_id", "u1"}, {"connection", "c1"}}));

    // Without "Location" the header is the failure, before any body key.
    answer(R"({})", nullptr);
    const auto missing = errorAs<MyAccountError>(failureOf(m.startEmailEnrollment(QStringLiteral("a@example.com")).start()));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->statusCode(), 0);
    EXPECT_EQ(missing->localizedDescription(),
              QStringLiteral("Unable to complete the operation. CAUSE: Missing authentication "
                             "method identifier in header 'Location'."));
    const auto corrupted = errorAs<json::DecodingError>(missing->cause());
    ASSERT_TRUE(corrupted);
    EXPECT_EQ(corrupted->kind(), json::DecodingError::Kind::dataCorrupted);
    // Then the body's keys in order.
    answer(R"({})");
    EXPECT_EQ(myAccountFailurePath(
                  errorAs<MyAccountError>(failureOf(m.startEmailEnrollment(QStringLiteral("a")).start()))->cause()),
              QStringLiteral("id"));
    answer(R"({"id":"t1","auth_session":"s1","barcode_uri":"u","manual_input_code":5})");
    EXPECT_EQ(myAccountFailurePath(errorAs<MyAccountError>(failureOf(m.startTotpEnrollment().start()))->cause()),
              QStringLiteral("manual_input_code"));
    answer(R"({})");
    EXPECT_EQ(myAccountFailurePath(errorAs<MyAccountError>(failureOf(m.passkeyEnrollmentChallenge().start()))->cause()),
              QStringLiteral("authn_params_public_key"));

    EXPECT_EQ(preferredAuthenticationMethod(QStringLiteral("sms")), PreferredAuthenticationMethod::sms);
    EXPECT_EQ(preferredAuthenticationMethod(QStringLiteral("voice")), PreferredAuthenticationMethod::voice);
    EXPECT_EQ(preferredAuthenticationMethod(QStringLiteral("SMS")), std::nullopt);
}

TEST(MyAccountClient, PasskeyEnrollmentIsFinishedOnItsOwnPath)
{
    MyAccountFixture f;
    const auto& m = f.methods;
    const char* methodBody = R"({"created_at":"2024-05-01T10:20:30.123+02:00","id":"pk1","type":"passkey",)"
                             R"("identity_user_id":"u1","user_handle":"AAECAwQFBgcICQoLDA0ODw","public_key":"cGs=",)"
                             R"("key_id":"k1","credential_device_type":"multi_device","credential_backed_up":true})";
    f.server.setHandler([&](const RecordedRequest&) { return ScriptedResponse::json(200, methodBody); });
    PasskeyEnrollmentChallenge challenge;
    challenge.authenticationMethodId = QStringLiteral("passkey%7C1");
    challenge.authenticationSession = QStringLiteral("s1");
    NewPasskey passkey;
    passkey.credentialId = QByteArray("\xfb\xff\x01", 3);
    passkey.attachment = PasskeyAttachment::platform;
    passkey.rawClientDataJSON = QByteArray("{\"c\":1}");
    passkey.rawAttestationObject = QByteArray("att");

    const PasskeyAuthenticationMethod method = resultOf(m.finishPasskeyEnrollment(passkey, challenge).start());
    const RecordedRequest sent = f.server.requests().back();
    // The escape is sent once, never encoded again.
    EXPECT_EQ(sent.path(), QByteArray("/me/v1/authentication-methods/passkey%7C1/verify"));
    EXPECT_EQ(Json::parse(sent.body.toStdString()),
              Json({{"auth_session", "s1"},
                    {"authn_response",
                     {{"id", "-_8B"},
                      {"rawId", "-_8B"},
                      {"type", "public-key"},
                      {"response", {{"clientDataJSON", "eyJjIjoxfQ"}, {"attestationObject", "YXR0"}}},
                      {"authenticatorAttachment", "platform"}}}}));
    EXPECT_EQ(method.id, QStringLiteral("pk1"));
    EXPECT_EQ(method.credential.userHandle.size(), 16);
    EXPECT_EQ(method.credential.publicKey, QByteArray("pk"));
    EXPECT_EQ(method.credential.deviceType, PasskeyDeviceType::multiDevice);
    EXPECT_EQ(method.createdAt, TimePoint(std::chrono::milliseconds(1714551630123)));

    passkey.attachment = PasskeyAttachment::other;
    resultOf(m.finishPasskeyEnrollment(passkey, challenge).start());
    EXPECT_FALSE(
        Json::parse(f.server.requests().back().body.toStdString())["authn_response"].contains("authenticatorAttachment"));

    // Refused before sending: bad escapes, dot segments once decoded, no attestation object.
    const size_t sentBefore = f.server.requests().size();
    for (const QString& id :
         {QStringLiteral("bad%zz"), QStringLiteral("%2E%2E"), QStringLiteral("%2e%2e%2Fu2"), QStringLiteral("%")}) {
        challenge.authenticationMethodId = id;
        const auto error = errorAs<MyAccountError>(failureOf(m.finishPasskeyEnrollment(passkey, challenge).start()));
        ASSERT_TRUE(error) << id.toStdString();
        EXPECT_EQ(error->statusCode(), 0);
        EXPECT_EQ(error->code(), QStringLiteral("pq.sdk.internal_error.plain"));
    }
    challenge.authenticationMethodId = QStringLiteral("pk1");
    passkey.rawAttestationObject.reset();
    EXPECT_TRUE(errorAs<MyAccountError>(failureOf(m.finishPasskeyEnrollment(passkey, challenge).start())));
    EXPECT_EQ(f.server.requests().size(), sentBefore);
}

TEST(MyAccountRecords, PasskeyMethodsCheckTheirValues)
{
    const Json valid =
        Json::parse(R"({"created_at":"2024-05-01T10:20:30.123Z","id":"pk1","type":"passkey",)"
                    R"("identity_user_id":"u1","user_handle":"AAECAwQFBgcICQoLDA0ODw","public_key":"cGs=",)"
                    R"("key_id":"k1","credential_device_type":"single_device","credential_backed_up":false})");
    auto with = [&](std::function<void(Json&)> change) {
        Json json = valid;
        change(json);
        return json;
    };
    using Kind = json::DecodingError::Kind;
    const struct {
        const char* name;
        Json json;
        Kind kind;
        const char* path;
    } cases[] = {
        {"no fraction", with([](Json& j) { j["created_at"] = "2024-05-01T10:20:30Z"; }), Kind::dataCorrupted, "created_at"},
        {"no zone", with([](Json& j) { j["created_at"] = "2024-05-01T10:20:30.123"; }), Kind::dataCorrupted, "created_at"},
        {"a date alone", with([](Json& j) { j["created_at"] = "2024-05-01"; }), Kind::dataCorrupted, "created_at"},
        {"created_at before id", with([](Json& j) {
             j["created_at"] = "x";
             j.erase("id");
         }),
         Kind::dataCorrupted, "created_at"},
        {"a handle of 4n+1 characters", with([](Json& j) { j["user_handle"] = "AAECA"; }), Kind::dataCorrupted,
         "user_handle"},
        {"the handle before the key", with([](Json& j) {
             j["user_handle"] = "A";
             j["public_key"] = "-_";
         }),
         Kind::dataCorrupted, "user_handle"},
        {"a url-safe key", with([](Json& j) { j["public_key"] = "-_8B"; }), Kind::dataCorrupted, "public_key"},
        {"an unpadded key", with([](Json& j) { j["public_key"] = "cGs"; }), Kind::dataCorrupted, "public_key"},
        {"another device type", with([](Json& j) { j["credential_device_type"] = "MULTI_DEVICE"; }), Kind::dataCorrupted,
         "credential_device_type"},
        {"no backup flag", with([](Json& j) { j.erase("credential_backed_up"); }), Kind::keyNotFound,
         "credential_backed_up"},
        {"a nested credential is not read", with([](Json& j) {
             j = Json{{"created_at", j["created_at"]},
                      {"id", "a"},
                      {"type", "t"},
                      {"identity_user_id", "u"},
                      {"credential", {{"user_handle", "AA"}}}};
         }),
         Kind::keyNotFound, "user_handle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto failure = myAccountDecodeFailure([&] { json::decode<PasskeyAuthenticationMethod>(c.json); });
        const auto error = errorAs<json::DecodingError>(failure);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_EQ(myAccountFailurePath(failure), QString::fromLatin1(c.path));
    }
    const auto decoded = json::decode<PasskeyAuthenticationMethod>(valid);
    // The same instant and handle written otherwise compare equal; a user agent makes a difference.
    EXPECT_EQ(json::decode<PasskeyAuthenticationMethod>(with([](Json& j) {
                  j["created_at"] = "2024-05-01T12:20:30.123+02:00";
                  j["user_handle"] = "AAECAwQFBgcICQoLDA0ODw==";
              })),
              decoded);
    EXPECT_FALSE(json::decode<PasskeyAuthenticationMethod>(with([](Json& j) { j["user_agent"] = "x"; })) == decoded);
    const auto error = errorAs<json::DecodingError>(myAccountDecodeFailure(
        [&] { json::decode<PasskeyAuthenticationMethod>(with([](Json& j) { j["created_at"] = "yesterday"; })); }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Format of created_at is not recognized."));
}

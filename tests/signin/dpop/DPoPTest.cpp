#include "core/crypto/Base64Url.h"
#include "core/crypto/Sha256.h"
#include "core/json/JsonCoding.h"
#include "platform/keychain/FakeKeychain.h"
#include "signin/dpop/DPoPError.h"
#include "signin/dpop/DPoPKeyStores.h"
#include "signin/dpop/DPoPKeys.h"
#include "signin/dpop/DPoPProof.h"
#include "signin/dpop/SenderConstraint.h"
#include "signin/errors/AuthenticationError.h"
#include "signin/requests/TokenEndpointClient.h"
#include "signin/requests/Request.h"
#include "signin/requests/SignInTransport.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/TaskResults.h"
#include "tests/support/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace vx;
using namespace vx::test;

namespace {

using DPoPCode = DPoPError::Code;

// What a resource server does with a proof: decode it and check its ES256 signature with the
// key in its own header.
struct CheckedProof {
    Json header;
    Json claims;
    bool signatureValid = false;
};

Json proofPart(const QString& part)
{
    const auto bytes = decodeBase64URLSafe(part);
    return bytes ? json::tryParse(*bytes).value_or(Json()) : Json();
}

bool verifyES256(const Json& jwk, const QByteArray& signingInput, const QByteArray& raw)
{
    const auto x = decodeBase64URLSafe(QString::fromStdString(jwk.value("x", "")));
    const auto y = decodeBase64URLSafe(QString::fromStdString(jwk.value("y", "")));
    if (!x || !y || x->size() != 32 || y->size() != 32 || raw.size() != 64)
        return false;
    const QByteArray point = QByteArray(1, '\x04') + *x + *y;
    std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> builder(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
    OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
    OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point.constData(), size_t(point.size()));
    std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(builder.get()), OSSL_PARAM_free);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr),
                                                                        EVP_PKEY_CTX_free);
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_fromdata_init(context.get()) != 1
        || EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> owned(key, EVP_PKEY_free);

    // r ‖ s back to DER.
    ECDSA_SIG* signature = ECDSA_SIG_new();
    const auto* bytes = reinterpret_cast<const unsigned char*>(raw.constData());
    ECDSA_SIG_set0(signature, BN_bin2bn(bytes, 32, nullptr), BN_bin2bn(bytes + 32, 32, nullptr));
    unsigned char* der = nullptr;
    const int derLength = i2d_ECDSA_SIG(signature, &der);
    ECDSA_SIG_free(signature);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    const bool valid =
        derLength > 0 && EVP_DigestVerifyInit(digest.get(), nullptr, EVP_sha256(), nullptr, owned.get()) == 1
        && EVP_DigestVerify(digest.get(), der, size_t(derLength),
                            reinterpret_cast<const unsigned char*>(signingInput.constData()), size_t(signingInput.size()))
               == 1;
    OPENSSL_free(der);
    return valid;
}

CheckedProof checkProof(const QString& proof)
{
    const QStringList parts = proof.split(QLatin1Char('.'));
    EXPECT_EQ(parts.size(), 3);
    if (parts.size() != 3)
        return {};
    CheckedProof checked{proofPart(parts[0]), proofPart(parts[1]), false};
    const auto signature = decodeBase64URLSafe(parts[2]);
    checked.signatureValid =
        signature && checked.header.is_object() && checked.header.contains("jwk")
        && verifyES256(checked.header["jwk"], (parts[0] + QLatin1Char('.') + parts[1]).toUtf8(), *signature);
    return checked;
}

QString sha256Text(const QString& text)
{
    return encodeBase64URLSafe(sha256Digest(text.toUtf8()));
}

// A key store on an in-memory keyring, with the same never-overwrite rule as the real one.
struct DPoPFakeKeyring {
    std::shared_ptr<FakeKeychain> keychain = std::make_shared<FakeKeychain>(QStringLiteral("com.vextaro.test"));
    KeychainKeyStore::Calls calls = KeychainKeyStore::keyringCalls(keychain);

    std::shared_ptr<KeychainKeyStore> store() const
    {
        return std::make_shared<KeychainKeyStore>(QStringLiteral("com.vextaro.test"), calls);
    }
};

} // namespace

TEST(DPoPError, DescriptionsEqualityAndMatching)
{
    const auto cause = std::make_exception_ptr(Error(QStringLiteral("the signer broke")));
    const struct {
        DPoPError error;
        const char* text;
    } cases[] = {
        {DPoPError(DPoPCode::keychainOperationFailed,
                   QStringLiteral("Unable to store the private key in the Keychain. OSStatus: -25299.")),
         "Unable to store the private key in the Keychain. OSStatus: -25299."},
        {DPoPError(DPoPCode::unknown, QStringLiteral("No full stop")), "No full stop"},
        {DPoPError(DPoPCode::cryptoKitOperationFailed, QStringLiteral("Unable to sign the DPoP proof with the private key."),
                   cause),
         "Unable to sign the DPoP proof with the private key. CAUSE: the signer broke."},
        {DPoPError::other(cause), "An unexpected error occurred. CAUSE: the signer broke."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error.localizedDescription(), QString::fromUtf8(c.text));

    const DPoPError bare(DPoPCode::keychainOperationFailed, QString());
    EXPECT_TRUE(DPoPError::keychainOperationFailed().matches(bare));
    EXPECT_FALSE(DPoPError::keychainOperationFailed().matches(cases[0].error));
    EXPECT_TRUE(DPoPError::matches(std::make_exception_ptr(bare), DPoPError::keychainOperationFailed()));
    EXPECT_FALSE(DPoPError::matches(std::make_exception_ptr(Error(QString())), DPoPError::keychainOperationFailed()));

    const DPoPError one(DPoPCode::secKeyOperationFailed, QStringLiteral("m"),
                        std::make_exception_ptr(Error(QStringLiteral("a"))));
    const DPoPError two(DPoPCode::secKeyOperationFailed, QStringLiteral("m"),
                        std::make_exception_ptr(Error(QStringLiteral("b"))));
    EXPECT_FALSE(one == two);
    EXPECT_TRUE(one.matches(two) && two.matches(one));
    EXPECT_FALSE(one == DPoPError(DPoPCode::secKeyOperationFailed, QStringLiteral("m")));
    EXPECT_TRUE(one
                == DPoPError(DPoPCode::secKeyOperationFailed, QStringLiteral("m"),
                             std::make_exception_ptr(Error(QStringLiteral("a")))));
}

TEST(DPoPKeys, ThumbprintsOfTheRfcExamples)
{
    // RFC 7638 section 3.1.
    EXPECT_EQ(jwkThumbprint({{QStringLiteral("kty"), QStringLiteral("RSA")},
                             {QStringLiteral("n"),
                              QStringLiteral("0vx7agoebGcQSuuPiLJXZptN9nndrQmbXEps2aiAFbWhM78LhWx4cbbfAAtVT86zwu1RK7aPFFxuhD"
                                             "R1L6tSoc_BJECPebWKRXjBZCiFV4n3oknjhMstn64tZ_2W-5JsGY4Hc5n9yBXArwl93lqt7_RN5w6C"
                                             "f0h4QyQ5v-65YGjQR0_FDW2QvzqY368QQMicAtaSqzs8KJZgnYb9c7d0zgdAZHzu6qMQvRL5hajrn1"
                                             "n91CbOpbISD08qNLyrdkt-bFTWhAI4vMQFh6WeZu0fM4lFd2NcRwr3XPksINHaQ-G_xBniIqbw0Ls1"
                                             "jF44-csFCur-kEgU8awapJzKnqDKgw")},
                             {QStringLiteral("e"), QStringLiteral("AQAB")}}),
              QStringLiteral("NzbLsXh8uDCcd-6MNwXF4W_7noWXFZAfHkxZsRGC9Xs"));
    // RFC 9449's example key.
    ECPublicKey key;
    key.x = QStringLiteral("l8tFrhx-34tV3hRICRDY9zCkDlpBhF42UQUfWVAWBFs");
    key.y = QStringLiteral("9VE4jf_Ok_o64zbTTlcuNJajHmt6v9TDVrU0CdvGRDA");
    EXPECT_EQ(key.thumbprint(), QStringLiteral("0ZcOCORZNYy-DWpqq30jZyJGHTN0d2HglBV3uiguA4I"));
    EXPECT_EQ(QString::fromStdString(key.jwk().dump()),
              QStringLiteral(R"({"kty":"EC","crv":"P-256","x":"l8tFrhx-34tV3hRICRDY9zCkDlpBhF42UQUfWVAWBFs",)"
                             R"("y":"9VE4jf_Ok_o64zbTTlcuNJajHmt6v9TDVrU0CdvGRDA"})"));
}

TEST(DPoPKeys, SignaturesAndTheStoredForm)
{
    // A DER signature whose r has 31 bytes comes out left-padded.
    const QByteArray r(31, '\x11');
    const QByteArray s(32, '\x22');
    const QByteArray der = QByteArray::fromHex("3043") + QByteArray::fromHex("021f") + r + QByteArray::fromHex("0220") + s;
    EXPECT_EQ(rawSignatureFromDER(der), QByteArray(1, '\0') + r + s);
    // An r with its sign byte (33 bytes of INTEGER) loses it.
    const QByteArray high(32, '\x81');
    EXPECT_EQ(rawSignatureFromDER(QByteArray::fromHex("3045022100") + high + QByteArray::fromHex("0220") + s), high + s);
    EXPECT_EQ(rawSignatureFromDER(der + "x"), std::nullopt);
    EXPECT_EQ(rawSignatureFromDER(QByteArray("\x30\x00", 2)), std::nullopt);

    const DPoPPrivateKey key = DPoPPrivateKey::generate();
    const QByteArray x963 = key.x963();
    ASSERT_EQ(x963.size(), 97);
    EXPECT_EQ(x963[0], '\x04');
    EXPECT_EQ(key.description(), QStringLiteral("Key representation contains 97 bytes."));
    const auto reloaded = DPoPPrivateKey::fromX963(x963);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->publicKeyRaw(), key.publicKeyRaw());

    QByteArray otherSecret = x963;
    otherSecret[96] = char(otherSecret[96] ^ 1);
    QByteArray offCurve = x963;
    offCurve[40] = char(offCurve[40] ^ 1);
    for (const QByteArray& bad :
         {otherSecret, offCurve, x963.left(96), QByteArray(97, '\x04'), QByteArray("\x02") + x963.mid(1)})
        EXPECT_FALSE(DPoPPrivateKey::fromX963(bad));
}

TEST(DPoPKeyStores, MakeReloadClearAndRemake)
{
    DPoPFakeKeyring keyring;
    const auto store = keyring.store();
    EXPECT_FALSE(store->hasPrivateKey());
    const DPoPPrivateKey first = store->privateKey();
    EXPECT_TRUE(store->hasPrivateKey());
    EXPECT_EQ(store->privateKey().publicKeyRaw(), first.publicKeyRaw());
    // Only the X9.63 bytes, under the one account.
    ASSERT_EQ(keyring.keychain->items().keys(), QStringList{QString::fromLatin1(dpopKeyAccount)});
    EXPECT_EQ(keyring.keychain->items().first().size(), 97);
    EXPECT_EQ(keyring.keychain->writeCount(), 1);

    store->clear();
    EXPECT_FALSE(store->hasPrivateKey());
    store->clear(); // nothing stored: still fine
    EXPECT_NE(store->privateKey().publicKeyRaw(), first.publicKeyRaw());

    // Another identifier's keyring holds another key.
    DPoPFakeKeyring other;
    EXPECT_NE(other.store()->privateKey().publicKeyRaw(), store->privateKey().publicKeyRaw());
}

TEST(DPoPKeyStores, FailuresOfEveryStep)
{
    const auto failure = [](const DPoPKeyStore& store, auto&& operation) {
        const auto caught = [&]() -> std::exception_ptr {
            try {
                operation(store);
            } catch (...) {
                return std::current_exception();
            }
            return nullptr;
        }();
        const auto error = errorAs<DPoPError>(caught);
        return error ? std::optional<std::pair<DPoPCode, QString>>({error->code(), error->localizedDescription()})
                     : std::nullopt;
    };
    const auto has = [](const DPoPKeyStore& s) { s.hasPrivateKey(); };
    const auto make = [](const DPoPKeyStore& s) { s.privateKey(); };
    const auto clear = [](const DPoPKeyStore& s) { s.clear(); };
    using Calls = KeychainKeyStore::Calls;
    const struct {
        const char* name;
        std::function<void(Calls&, FakeKeychain&)> change;
        std::function<void(const DPoPKeyStore&)> operation;
        DPoPCode code;
        QString text;
    } cases[] = {
        {"lookup status", [](Calls& c, FakeKeychain&) { c.retrieve = [](std::optional<QByteArray>&) { return -25308; }; },
         has, DPoPCode::keychainOperationFailed,
         QStringLiteral("Unable to retrieve the private key from the Keychain. OSStatus: -25308.")},
        {"lookup without an item",
         [](Calls& c, FakeKeychain&) { c.retrieve = [](std::optional<QByteArray>&) { return 0; }; }, make, DPoPCode::unknown,
         QStringLiteral("The item retrieved from the Keychain is not a SecKey.")},
        {"stored bytes that are no key pair",
         [](Calls&, FakeKeychain& k) { k.write(QByteArray(97, '\x04'), QString::fromLatin1(dpopKeyAccount)); }, has,
         DPoPCode::cryptoKitOperationFailed,
         QStringLiteral("Unable to create a CryptoKit private key from the retrieved SecKey. CAUSE: Key representation "
                        "contains 97 bytes that are not one P-256 key pair.")},
        {"adding over an item", [](Calls& c, FakeKeychain&) { c.store = [](const QByteArray&) { return -25299; }; }, make,
         DPoPCode::keychainOperationFailed,
         QStringLiteral("Unable to store the private key in the Keychain. OSStatus: -25299.")},
        {"no keyring on reading", [](Calls&, FakeKeychain& k) { k.failReads(QStringLiteral("no Secret Service")); }, make,
         DPoPCode::keychainOperationFailed,
         QStringLiteral("Unable to retrieve the private key from the Keychain. OSStatus: -25291.")},
        {"no keyring on writing", [](Calls&, FakeKeychain& k) { k.failWrites(QStringLiteral("locked")); }, make,
         DPoPCode::keychainOperationFailed,
         QStringLiteral("Unable to store the private key in the Keychain. OSStatus: -25291.")},
        {"deleting", [](Calls& c, FakeKeychain&) { c.remove = [] { return -25244; }; }, clear,
         DPoPCode::keychainOperationFailed,
         QStringLiteral("Unable to delete the private key from the Keychain. OSStatus: -25244.")},
        {"making the key",
         [](Calls& c, FakeKeychain&) {
             c.newPrivateKey = []() -> DPoPPrivateKey { throw Error(QStringLiteral("no entropy")); };
         },
         make, DPoPCode::other, QStringLiteral("An unexpected error occurred. CAUSE: no entropy.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DPoPFakeKeyring keyring;
        c.change(keyring.calls, *keyring.keychain);
        const auto store = keyring.store();
        EXPECT_EQ(failure(*store, c.operation), std::make_optional(std::make_pair(c.code, c.text)));
    }

    // The refused add leaves no key behind.
    DPoPFakeKeyring duplicate;
    duplicate.calls.store = [](const QByteArray&) { return -25299; };
    EXPECT_TRUE(failure(*duplicate.store(), make));
    EXPECT_FALSE(duplicate.store()->hasPrivateKey());
    // The real add never overwrites an item already there.
    DPoPFakeKeyring occupied;
    occupied.keychain->write("someone else's", QString::fromLatin1(dpopKeyAccount));
    EXPECT_EQ(occupied.calls.store(QByteArray(97, 'k')), key_item_status::duplicateItem);
    EXPECT_EQ(occupied.keychain->items().first(), QByteArray("someone else's"));
    // A missing item is no failure.
    DPoPFakeKeyring empty;
    empty.calls.retrieve = [](std::optional<QByteArray>&) { return -25300; };
    EXPECT_FALSE(empty.store()->hasPrivateKey());
}

TEST(DPoPKeyStores, ConcurrentFirstUsesShareOneKey)
{
    DPoPFakeKeyring keyring;
    const auto store = keyring.store();
    std::atomic<int> ready{0};
    QByteArray keys[2];
    std::exception_ptr failures[2];
    auto use = [&](int i) {
        ++ready;
        while (ready < 2) {
        }
        try {
            keys[i] = store->privateKey().publicKeyRaw();
        } catch (...) {
            failures[i] = std::current_exception();
        }
    };
    std::thread a(use, 0);
    std::thread b(use, 1);
    a.join();
    b.join();
    EXPECT_FALSE(failures[0]);
    EXPECT_FALSE(failures[1]);
    EXPECT_EQ(keys[0], keys[1]);
    EXPECT_EQ(keyring.keychain->writeCount(), 1);
}

// Keys are made on the package's queue, whose thread then holds OpenSSL state. A process that
// ends right after making its first key (OpenSSL first used after the queue was made, so its
// exit handler runs first) leaves nothing behind: the leak checker of sanitized builds fails
// the exit otherwise.
TEST(DPoPKeyStores, AProcessEndingAfterItsFirstKeyLeavesNothingBehind)
{
    EXPECT_EXIT(
        {
            (void)DPoPFakeKeyring().store()->privateKey();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(DPoPKeyStores, NoEnclaveMeansNoKeyAndNothingStored)
{
    std::atomic<int> stores{0};
    auto calls = SecureEnclaveKeyStore::unavailableCalls();
    calls.store = [&](const QByteArray&) {
        ++stores;
        return 0;
    };
    const SecureEnclaveKeyStore enclave(QStringLiteral("com.vextaro.test"), calls);
    EXPECT_FALSE(enclave.hasPrivateKey());
    const auto error = errorAs<DPoPError>(failureOf([&]() -> QCoro::Task<void> {
        enclave.privateKey();
        co_return;
    }()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), DPoPCode::secureEnclaveOperationFailed);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Unable to create a new private key using the Secure Enclave. "
                                                            "CAUSE: This device has no secure enclave."));
    EXPECT_EQ(stores, 0);
    EXPECT_NO_THROW(enclave.clear());
    EXPECT_FALSE(SecureEnclaveKeyStore::isAvailable());
    EXPECT_TRUE(std::dynamic_pointer_cast<const KeychainKeyStore>(DPoPSenderConstraint::keyStoreFor(QStringLiteral("x"))));
}

TEST(DPoPProofs, CheckedAsAServerWould)
{
    VirtualScheduler clock;
    DPoPFakeKeyring keyring;
    const DPoPProofGenerator generator(keyring.store(), clock);
    const double now = double(std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count());
    static const QRegularExpression upperUuid(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));

    const struct {
        const char* name;
        QUrl url;
        QString method;
        std::optional<QString> nonce;
        std::optional<QString> token;
        const char* htm;
        const char* htu;
    } cases[] = {
        {"plain", QUrl(QStringLiteral("https://id.example/oauth/token")), QStringLiteral("post"), std::nullopt, std::nullopt,
         "POST", "https://id.example/oauth/token"},
        {"query and fragment dropped", QUrl(QStringLiteral("https://id.example:8443/me/v1/factors?x=1#frag")),
         QStringLiteral("GET"), QStringLiteral("n-1"), QStringLiteral("at-1"), "GET",
         "https://id.example:8443/me/v1/factors"},
        {"an empty nonce counts", QUrl(QStringLiteral("http://127.0.0.1:9/a/b")), QStringLiteral("Delete"), QString(""),
         std::nullopt, "DELETE", "http://127.0.0.1:9/a/b"},
        {"credentials in the address never go into a proof",
         QUrl(QStringLiteral("https://user:secret@id.example/oauth/token")), QStringLiteral("POST"), std::nullopt,
         std::nullopt, "POST", "https://id.example/oauth/token"},
    };
    QString firstJwk;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString proof = generator.generate(c.url, c.method, c.nonce, c.token);
        EXPECT_FALSE(proof.contains(QLatin1Char('=')));
        const CheckedProof checked = checkProof(proof);
        EXPECT_TRUE(checked.signatureValid);
        EXPECT_EQ(checked.header["typ"], "dpop+jwt");
        EXPECT_EQ(checked.header["alg"], "ES256");
        EXPECT_EQ(checked.header["jwk"]["kty"], "EC");
        EXPECT_EQ(checked.header["jwk"]["crv"], "P-256");
        EXPECT_EQ(checked.header["jwk"].size(), 4u);
        const QString jwk = QString::fromStdString(checked.header["jwk"].dump());
        if (firstJwk.isEmpty())
            firstJwk = jwk;
        EXPECT_EQ(jwk, firstJwk); // one key for the store
        EXPECT_EQ(checked.claims["htm"], c.htm);
        EXPECT_EQ(checked.claims["htu"], c.htu);
        EXPECT_TRUE(checked.claims["iat"].is_number_integer());
        EXPECT_EQ(checked.claims["iat"].get<double>(), now);
        EXPECT_TRUE(upperUuid.match(QString::fromStdString(checked.claims["jti"].get<std::string>())).hasMatch());
        EXPECT_EQ(checked.claims.contains("nonce"), c.nonce.has_value());
        if (c.nonce) {
            EXPECT_EQ(checked.claims["nonce"], c.nonce->toStdString());
        }
        EXPECT_EQ(checked.claims.contains("ath"), c.token.has_value());
        if (c.token) {
            EXPECT_EQ(checked.claims["ath"], sha256Text(*c.token).toStdString());
        }
        EXPECT_EQ(checked.claims.size(), 4u + (c.nonce ? 1 : 0) + (c.token ? 1 : 0));
    }
    // Same request, same second: another jti, another signature.
    const QString a = generator.generate(cases[0].url, cases[0].method);
    const QString b = generator.generate(cases[0].url, cases[0].method);
    EXPECT_NE(checkProof(a).claims["jti"], checkProof(b).claims["jti"]);
    EXPECT_NE(a, b);
    // A store that fails passes its error on unchanged.
    DPoPFakeKeyring broken;
    broken.keychain->failReads(QStringLiteral("gone"));
    try {
        DPoPProofGenerator(broken.store(), clock).generate(cases[0].url, cases[0].method);
        ADD_FAILURE() << "no error";
    } catch (const DPoPError& error) {
        EXPECT_EQ(error.code(), DPoPCode::keychainOperationFailed);
    }
}

TEST(DPoPSenderConstraint, ProofsByURLGrantAndKeyState)
{
    VirtualScheduler clock;
    ScriptedHttpServer server;
    server.setHandler([](const RecordedRequest&) { return ScriptedResponse::json(200, "{}"); });
    DPoPFakeKeyring keyring;
    const auto dpop = std::make_shared<DPoPSenderConstraint>(QStringLiteral("com.vextaro.test"), keyring.store(), clock);
    auto handler = [](ResponseResult<AuthenticationError> result) {
        if (auto* error = std::get_if<AuthenticationError>(&result))
            throw *error;
        return std::get<ResponseValue>(result);
    };
    auto send = [&](const QString& path, Json parameters, Request<ResponseValue>::Headers headers = {}) {
        const size_t before = server.requests().size();
        const Request<ResponseValue> request(makeSignInTransport(), server.url(path), QStringLiteral("POST"), handler,
                                             std::move(parameters), std::move(headers), nullptr, {}, dpop);
        resultOf(request.start());
        return server.requests().at(before).header("DPoP");
    };
    const Json refresh{{"grant_type", "refresh_token"}};
    const Json code{{"grant_type", "authorization_code"}};

    // Without a key only a token request of another grant proves (and makes the key).
    EXPECT_TRUE(send(QStringLiteral("/oauth/token"), refresh).isEmpty());
    EXPECT_TRUE(send(QStringLiteral("/user_management/authenticate"), code).isEmpty());
    EXPECT_TRUE(send(QStringLiteral("/oauth/token"), Json{{"grant_type", 5}}).isEmpty());
    EXPECT_TRUE(keyring.keychain->items().isEmpty());
    const QByteArray first = send(QStringLiteral("/oauth/token"), code);
    EXPECT_FALSE(first.isEmpty());
    EXPECT_TRUE(checkProof(QString::fromLatin1(first)).signatureValid);
    EXPECT_EQ(keyring.keychain->items().size(), 1);
    // Once a key is stored, everything proves; a bearer token is bound by its hash.
    EXPECT_FALSE(send(QStringLiteral("/oauth/token"), refresh).isEmpty());
    const QByteArray bound = send(QStringLiteral("/me/v1/factors"), Json::object(),
                                  {{QStringLiteral("Authorization"), QStringLiteral("DPoP at-42")}});
    const CheckedProof checked = checkProof(QString::fromLatin1(bound));
    EXPECT_EQ(checked.claims["ath"], sha256Text(QStringLiteral("at-42")).toStdString());
    EXPECT_EQ(checked.claims["htu"], server.url(QStringLiteral("/me/v1/factors")).toString().toStdString());
    EXPECT_EQ(QString::fromStdString(checked.header["jwk"].dump()),
              QString::fromStdString(checkProof(QString::fromLatin1(first)).header["jwk"].dump()));
    ECPublicKey published;
    published.x = QString::fromStdString(checked.header["jwk"]["x"].get<std::string>());
    published.y = QString::fromStdString(checked.header["jwk"]["y"].get<std::string>());
    EXPECT_EQ(dpop->jwkThumbprint(), published.thumbprint());
}

TEST(DPoPSenderConstraint, TheRetryCarriesTheNewNonce)
{
    VirtualScheduler clock;
    ScriptedHttpServer server;
    std::atomic<int> calls{0};
    server.setHandler([&](const RecordedRequest&) {
        if (++calls == 1) {
            auto challenge = ScriptedResponse::json(401, R"({"error":"invalid_dpop_proof"})");
            challenge.headers.append(
                std::make_pair(QByteArray("WWW-Authenticate"),
                               QByteArray(R"(DPoP error="use_dpop_nonce", error_description="Nonce, please")")));
            challenge.headers.append(std::make_pair(QByteArray("DPoP-Nonce"), QByteArray("nonce-from-server")));
            return challenge;
        }
        return ScriptedResponse::json(200, "{}");
    });
    DPoPFakeKeyring keyring;
    const auto dpop = std::make_shared<DPoPSenderConstraint>(QStringLiteral("com.vextaro.test"), keyring.store(), clock);
    const Request<ResponseValue> request(
        makeSignInTransport(), server.url(QStringLiteral("/oauth/token")), QStringLiteral("POST"),
        [](ResponseResult<AuthenticationError> result) {
            if (auto* error = std::get_if<AuthenticationError>(&result))
                throw *error;
            return std::get<ResponseValue>(result);
        },
        Json{{"grant_type", "authorization_code"}}, {}, nullptr, {}, dpop);
    resultOf(request.start());
    ASSERT_EQ(server.requests().size(), 2u);
    const CheckedProof retry = checkProof(QString::fromLatin1(server.requests().at(1).header("DPoP")));
    EXPECT_TRUE(retry.signatureValid);
    EXPECT_EQ(retry.claims["nonce"], "nonce-from-server");
    EXPECT_NE(checkProof(QString::fromLatin1(server.requests().at(0).header("DPoP"))).claims.value("nonce", ""),
              "nonce-from-server");

    http::Response challenged;
    challenged.headerFields.set("WWW-Authenticate", R"(DPoP error="use_dpop_nonce")");
    EXPECT_TRUE(DPoPSenderConstraint::isNonceRequired(challenged));
    challenged.headerFields.set("WWW-Authenticate", R"(DPoP error="invalid_token")");
    EXPECT_FALSE(DPoPSenderConstraint::isNonceRequired(challenged));
    EXPECT_FALSE(DPoPSenderConstraint::isNonceRequired(http::Response{}));
}

TEST(DPoPSenderConstraint, ApplicationHeaders)
{
    DPoPFakeKeyring keyring;
    auto prepared = PreparedRequest::to(QUrl(QStringLiteral("https://api.example/items?x=1")), "GET");
    DPoPSenderConstraint::addHeaders(prepared, QStringLiteral("at-1"), QStringLiteral("Bearer"), std::nullopt,
                                     QStringLiteral("com.vextaro.test"), keyring.store());
    EXPECT_EQ(prepared.request.headerFields.value("Authorization"), QByteArray("Bearer at-1"));
    EXPECT_FALSE(prepared.request.headerFields.contains("DPoP"));
    EXPECT_TRUE(keyring.keychain->items().isEmpty());

    DPoPSenderConstraint::addHeaders(prepared, QStringLiteral("at-2"), QStringLiteral("dPoP"), QStringLiteral("n-9"),
                                     QStringLiteral("com.vextaro.test"), keyring.store());
    EXPECT_EQ(prepared.request.headerFields.value("Authorization"), QByteArray("dPoP at-2"));
    const CheckedProof checked = checkProof(QString::fromLatin1(prepared.request.headerFields.value("DPoP").value_or("")));
    EXPECT_TRUE(checked.signatureValid);
    EXPECT_EQ(checked.claims["nonce"], "n-9");
    EXPECT_EQ(checked.claims["htu"], "https://api.example/items");
    EXPECT_EQ(checked.claims["ath"], sha256Text(QStringLiteral("at-2")).toStdString());
}

TEST(DPoPSenderConstraint, UseDPoPGivesAProvingCopy)
{
    const TokenEndpointClient plain(QStringLiteral("client"), QUrl(QStringLiteral("https://id.example/")),
                                    makeSignInTransport(), Telemetry());
    const TokenEndpointClient proving = useDPoP(plain, QStringLiteral("com.vextaro.test"));
    EXPECT_FALSE(plain.dpop());
    const auto constraint = std::dynamic_pointer_cast<const DPoPSenderConstraint>(proving.dpop());
    ASSERT_TRUE(constraint);
    EXPECT_EQ(constraint->keychainIdentifier(), QStringLiteral("com.vextaro.test"));
    EXPECT_EQ(DPoPSenderConstraint::defaultKeychainIdentifier(), QStringLiteral("com.vextaro.Vextaro"));
}

#include "platform/keychain/linux/SecretServiceKeychain.h"

#include "platform/keychain/KeychainError.h"

// glib's headers use identifiers that Qt's keywords would break; keep them out of headers.
#include <libsecret/secret.h>

#include <memory>
#include <mutex>

namespace vx {
namespace {

const SecretSchema* itemSchema()
{
    static const SecretSchema schema = {
        "com.vextaro.Keychain.GenericPassword",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

// libsecret's proxy objects are shared process-wide; one call at a time keeps their use simple.
std::mutex& callMutex()
{
    static std::mutex mutex;
    return mutex;
}

struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
struct ObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct HashTableDeleter {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ValueDeleter {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ItemListDeleter {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};

using ErrorPointer = std::unique_ptr<GError, GErrorDeleter>;

[[noreturn]] void fail(const char* what, GError* error)
{
    ErrorPointer owned(error);
    const QString reason = owned ? QString::fromUtf8(owned->message) : QStringLiteral("unknown error");
    throw KeychainError(QStringLiteral("The keyring could not %1: %2").arg(QLatin1String(what), reason));
}

std::unique_ptr<SecretService, ObjectDeleter> connect()
{
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service)
        fail("be reached", error);
    return std::unique_ptr<SecretService, ObjectDeleter>(service);
}

std::unique_ptr<GHashTable, HashTableDeleter> attributes(const QByteArray& service, const QByteArray& account)
{
    GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
    // The table borrows the strings; the caller keeps them alive for the call.
    g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(service.constData()));
    g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(account.constData()));
    return std::unique_ptr<GHashTable, HashTableDeleter>(table);
}

} // namespace

SecretServiceKeychain::SecretServiceKeychain(QString service) : service_(std::move(service)) {}

std::optional<QByteArray> SecretServiceKeychain::read(const QString& key)
{
    std::lock_guard lock(callMutex());
    const auto connection = connect();
    const QByteArray service = service_.toUtf8();
    const QByteArray account = key.toUtf8();
    const auto query = attributes(service, account);

    GError* error = nullptr;
    GList* found = secret_service_search_sync(
        connection.get(), itemSchema(), query.get(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr, &error);
    if (error)
        fail("search its items", error);
    std::unique_ptr<GList, ItemListDeleter> items(found);
    if (!items)
        return std::nullopt;

    auto* item = static_cast<SecretItem*>(items->data);
    std::unique_ptr<SecretValue, ValueDeleter> value(secret_item_get_secret(item));
    if (!value) {
        // A locked item whose unlock was refused has no secret to hand out.
        throw KeychainError(QStringLiteral("The keyring could not unlock the item"));
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return QByteArray(bytes, qsizetype(length));
}

void SecretServiceKeychain::write(const QByteArray& data, const QString& key)
{
    std::lock_guard lock(callMutex());
    const auto connection = connect();
    const QByteArray service = service_.toUtf8();
    const QByteArray account = key.toUtf8();
    const auto itemAttributes = attributes(service, account);
    const QByteArray label = QStringLiteral("%1 (%2)").arg(service_, key).toUtf8();
    std::unique_ptr<SecretValue, ValueDeleter> value(
        secret_value_new(data.constData(), gssize(data.size()), "application/octet-stream"));

    GError* error = nullptr;
    // An item with the same attributes in the collection is updated in place.
    const gboolean stored =
        secret_service_store_sync(connection.get(), itemSchema(), itemAttributes.get(), SECRET_COLLECTION_DEFAULT,
                                  label.constData(), value.get(), nullptr, &error);
    if (!stored || error)
        fail("store the item", error);
}

bool SecretServiceKeychain::remove(const QString& key)
{
    std::lock_guard lock(callMutex());
    const auto connection = connect();
    const QByteArray service = service_.toUtf8();
    const QByteArray account = key.toUtf8();
    const auto query = attributes(service, account);

    GError* error = nullptr;
    const gboolean removed = secret_service_clear_sync(connection.get(), itemSchema(), query.get(), nullptr, &error);
    if (error)
        fail("delete the item", error);
    return removed;
}

} // namespace vx

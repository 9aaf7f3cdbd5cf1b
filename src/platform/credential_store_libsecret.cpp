// The Secret Service over libsecret: the only file that includes it.
#include <libsecret/secret.h>

#include <memory>

#include "platform/credential_store.h"
#include "platform/glib_error.h"

namespace quillock::platform {

namespace {

using ErrorPtr = GErrorPtr;
constexpr auto describe = glib_error_text;

bool means_no_access(const GError* error) {
  if (error->domain == G_IO_ERROR) return error->code == G_IO_ERROR_CLOSED;
  if (error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
      return true;
    default:
      return false;
  }
}

CredentialError map_error(const GError* error) {
  return means_no_access(error) ? no_access_error(describe(error)) : store_failure(describe(error));
}

// One call's view of the store: the shared service proxy, the schema and
// the attributes, all released at the end of the call.
class Call {
 public:
  explicit Call(const SecretQuery& query) {
    GError* raw = nullptr;
    service_ = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
    if (!service_) {
      ErrorPtr error(raw);
      // Every failure to reach the service means no access to the store.
      error_ = no_access_error(error ? describe(error.get()) : "the Secret Service is not available");
      return;
    }
    GHashTable* names = g_hash_table_new(g_str_hash, g_str_equal);
    attributes_ = g_hash_table_new(g_str_hash, g_str_equal);
    for (const auto& [name, value] : query.attributes) {
      g_hash_table_insert(names, const_cast<char*>(name.c_str()), GINT_TO_POINTER(SECRET_SCHEMA_ATTRIBUTE_STRING));
      g_hash_table_insert(attributes_, const_cast<char*>(name.c_str()), const_cast<char*>(value.c_str()));
    }
    schema_ = secret_schema_newv(query.schema.c_str(), SECRET_SCHEMA_NONE, names);
    g_hash_table_unref(names);
  }
  ~Call() {
    if (attributes_) g_hash_table_unref(attributes_);
    if (schema_) secret_schema_unref(schema_);
    if (service_) g_object_unref(service_);
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  const std::optional<CredentialError>& error() const { return error_; }
  ::SecretService* service() const { return service_; }
  const SecretSchema* schema() const { return schema_; }
  GHashTable* attributes() const { return attributes_; }

 private:
  ::SecretService* service_ = nullptr;
  SecretSchema* schema_ = nullptr;
  GHashTable* attributes_ = nullptr;
  std::optional<CredentialError> error_;
};

class LibsecretService final : public platform::SecretService {
 public:
  std::variant<SecretBuffer, CredentialError> read(const SecretQuery& query) override {
    Call call(query);
    if (call.error()) return *call.error();
    GError* raw = nullptr;
    // Locked items are found too and unlocked (which may prompt), so that a
    // locked keyring is never mistaken for an empty one.
    GList* items = secret_service_search_sync(
        call.service(), call.schema(), call.attributes(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        &raw);
    if (raw) {
      ErrorPtr error(raw);
      g_list_free_full(items, g_object_unref);
      return map_error(error.get());
    }
    if (!items) return no_entry_error();

    std::optional<SecretBuffer> found;
    bool locked = false;
    for (GList* l = items; l; l = l->next) {
      auto* item = static_cast<SecretItem*>(l->data);
      if (secret_item_get_locked(item)) {
        locked = true;
        continue;
      }
      SecretValue* value = secret_item_get_secret(item);
      if (!value) continue;
      gsize length = 0;
      const gchar* bytes = secret_value_get(value, &length);
      if (!found) found.emplace(bytes, length);
      secret_value_unref(value);
    }
    g_list_free_full(items, g_object_unref);
    if (found) return std::move(*found);
    return store_failure(locked ? "the keyring is locked" : "the stored item holds no secret");
  }

  std::optional<CredentialError> write(const SecretQuery& query, const std::string& label, const SecretBuffer& secret,
                                       bool is_text) override {
    Call call(query);
    if (call.error()) return call.error();
    // libsecret copies the value into its own non-pageable memory and wipes it when released.
    SecretValue* value =
        secret_value_new(reinterpret_cast<const gchar*>(secret.data()), static_cast<gssize>(secret.size()),
                         is_text ? "text/plain" : "application/octet-stream");
    GError* raw = nullptr;
    gboolean stored = secret_service_store_sync(call.service(), call.schema(), call.attributes(),
                                                SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &raw);
    secret_value_unref(value);
    if (raw) {
      ErrorPtr error(raw);
      return map_error(error.get());
    }
    if (!stored) return store_failure("the item was not stored");
    return std::nullopt;
  }

  std::optional<CredentialError> erase(const SecretQuery& query) override {
    Call call(query);
    if (call.error()) return call.error();
    // secret_service_clear removes unlocked items only and answers "nothing
    // removed" for locked ones: search for every item, unlocking them (which
    // may prompt), and remove each one, so that a locked keyring is an error
    // and "no entry" means that nothing matched.
    GError* raw = nullptr;
    GList* items = secret_service_search_sync(call.service(), call.schema(), call.attributes(),
                                              static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK),
                                              nullptr, &raw);
    if (raw) {
      ErrorPtr error(raw);
      g_list_free_full(items, g_object_unref);
      return map_error(error.get());
    }
    if (!items) return no_entry_error();
    std::optional<CredentialError> failure;
    for (GList* l = items; l && !failure; l = l->next) {
      auto* item = static_cast<SecretItem*>(l->data);
      if (secret_item_get_locked(item)) {
        failure = store_failure("the keyring is locked");
        break;
      }
      if (!secret_item_delete_sync(item, nullptr, &raw)) {
        ErrorPtr error(raw);
        raw = nullptr;
        failure = error ? map_error(error.get()) : store_failure("the item was not removed");
      }
    }
    g_list_free_full(items, g_object_unref);
    return failure;
  }
};

}  // namespace

SecretService& desktop_secret_service() {
  static LibsecretService* service = new LibsecretService();
  return *service;
}

}  // namespace quillock::platform

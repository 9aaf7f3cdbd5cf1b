/*
 * Loads, creates and removes the random keys held in the Secret Service. Both loaders build a
 * query and pass it to one shared routine, which reads first and makes a key only if none is
 * stored. Removal uses the same query as the named load, so changing a schema or attribute would
 * orphan stored keys.
 */
#include "platform/protection_key_store.h"

#include <string>

#include "build_info/build_info.h"
#include "platform/random.h"

namespace quillock::platform {

namespace {

constexpr std::string_view kApplication = QUILLOCK_APP_ID;

SecretQuery protection_key_query() {
  return {QUILLOCK_APP_ID ".safe-storage", {{"application", std::string(kApplication)}}};
}

// A schema of its own: a search under the per-user key's schema never finds a named key.
SecretQuery named_key_query(std::string_view name) {
  return {QUILLOCK_APP_ID ".protection-key", {{"application", std::string(kApplication)}, {"key", std::string(name)}}};
}

std::variant<SecretBuffer, CredentialError> load_or_make(SecretService& store, const SecretQuery& query,
                                                         const std::string& label, bool create) {
  auto stored = store.read(query);
  if (auto* key = std::get_if<SecretBuffer>(&stored)) {
    if (key->size() != kProtectionKeySize) return store_failure("the stored protection key is damaged");
    return stored;
  }
  // Errors other than no_entry go back unchanged even with `create`: a failed read does not prove
  // that the key is missing.
  if (!create || std::get<CredentialError>(stored).kind != CredentialError::Kind::no_entry) return stored;

  SecretBuffer key(kProtectionKeySize);
  fill_random(key.data(), key.size());
  // The key is handed out only once it is stored; otherwise data could be protected with a key
  // that no later run can read back.
  if (auto error = store.write(query, label, key, false)) return *error;
  return key;
}

}  // namespace

std::variant<SecretBuffer, CredentialError> load_or_create_protection_key(SecretService& store) {
  return load_or_make(store, protection_key_query(), "Quillock safe storage key", true);
}

bool is_key_name(std::string_view name) {
  // A name of 64 characters passes and one of 65 does not; "a.b" fails below at the dot.
  if (name.empty() || name.size() > kKeyNameLimit) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

std::variant<SecretBuffer, CredentialError> load_named_protection_key(SecretService& store, std::string_view name,
                                                                      bool create) {
  return load_or_make(store, named_key_query(name), "Quillock protection key " + std::string(name), create);
}

std::optional<CredentialError> remove_named_protection_key(SecretService& store, std::string_view name) {
  auto error = store.erase(named_key_query(name));
  if (error && error->kind == CredentialError::Kind::no_entry) return std::nullopt;
  return error;
}

}  // namespace quillock::platform

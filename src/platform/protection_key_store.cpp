#include "platform/protection_key_store.h"

#include "platform/random.h"

namespace quillock::platform {

namespace {

SecretQuery protection_key_query() {
  return {"com.hollisk.quillock.safe-storage", {{"application", "com.hollisk.quillock"}}};
}

}  // namespace

std::variant<SecretBuffer, CredentialError> load_or_create_protection_key(SecretService& store) {
  const auto query = protection_key_query();
  auto stored = store.read(query);
  if (auto* key = std::get_if<SecretBuffer>(&stored)) {
    if (key->size() != kProtectionKeySize) return store_failure("the stored protection key is damaged");
    return stored;
  }
  if (std::get<CredentialError>(stored).kind != CredentialError::Kind::no_entry) return stored;

  SecretBuffer key(kProtectionKeySize);
  fill_random(key.data(), key.size());
  if (auto error = store.write(query, "Quillock safe storage key", key, false)) return *error;
  return key;
}

}  // namespace quillock::platform

// The keys that protect the secrets the page stores, kept in the Secret
// Service: the one per-user key of earlier versions, under its own schema,
// and the named keys, one for each secret the page keeps, under another.
// A named key lives only as long as its secret may be used: removing it is
// what makes every stored copy of that secret unreadable. Never logged.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>

#include "platform/credential_store.h"

namespace quillock::platform {

inline constexpr std::size_t kProtectionKeySize = 32;  // AES-256
inline constexpr std::size_t kKeyNameLimit = 64;

// Reads the per-user key; makes and stores a new random one only when the
// store confirms that it holds none. A stored key of the wrong size is an
// error, never replaced: replacing it would make every protected value
// unreadable.
std::variant<SecretBuffer, CredentialError> load_or_create_protection_key(SecretService& store);

// A key name: 1 to kKeyNameLimit characters of A-Z, a-z, 0-9, '-' and '_'.
bool is_key_name(std::string_view name);

// Reads the named key; `no_entry` when the store confirms there is none.
// With `create`, a new random key is made and stored in that case instead.
std::variant<SecretBuffer, CredentialError> load_named_protection_key(SecretService& store, std::string_view name,
                                                                      bool create);

// Removes the named key; a key that is not there counts as removed.
std::optional<CredentialError> remove_named_protection_key(SecretService& store, std::string_view name);

}  // namespace quillock::platform

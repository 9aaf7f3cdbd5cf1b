// The per-user key that protects the secrets the page stores, kept in the
// Secret Service under its own schema. Never logged.
#pragma once

#include <cstddef>
#include <variant>

#include "platform/credential_store.h"

namespace quillock::platform {

inline constexpr std::size_t kProtectionKeySize = 32;  // AES-256

// Reads the key; makes and stores a new random one only when the store
// confirms that it holds none. A stored key of the wrong size is an error,
// never replaced: replacing it would make every protected value unreadable.
std::variant<SecretBuffer, CredentialError> load_or_create_protection_key(SecretService& store);

}  // namespace quillock::platform

// Protection of the secrets the page keeps in local storage: AES-256-GCM
// under one random per-user key kept in the Secret Service.
//
// Protected form: padded base64 of version byte 1, a 12-byte random nonce,
// the ciphertext and the 16-byte tag; the version byte is authenticated too.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/credential_store.h"
#include "shell/command.h"

namespace quillock {

inline constexpr std::string_view kNotBase64Text = "Protected data is not valid base64";
inline constexpr std::string_view kDamagedText = "Protected data is damaged or was protected under another key";

// Holds the protection key for the rest of the run once it has been read.
// The first read (which may create the key) runs on the blocking pool and
// the caller waits for it at most `wait_limit`, so the main thread is never
// held up by a slow or prompting keyring; a later call picks up a read that
// finished after its caller gave up.
class ProtectionKeyCache {
 public:
  using Key = std::shared_ptr<const platform::SecretBuffer>;

  ProtectionKeyCache(platform::SecretService& store, std::chrono::milliseconds wait_limit);

  // The key, or the error text.
  std::variant<Key, std::string> key();

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::chrono::milliseconds wait_limit_;
};

// The protected form of `plain` under `key`.
std::string protect_bytes(const platform::SecretBuffer& key, std::string_view plain);

// Opens `data` into `plain`; answers an error text when it cannot.
std::optional<std::string> unprotect_bytes(const platform::SecretBuffer& key, std::string_view data,
                                           std::string& plain);

// The two commands: read the argument, answer through `responder`.
void protect_text(const Invocation& message, const Responder& responder, ProtectionKeyCache& keys);
void unprotect_text(const Invocation& message, const Responder& responder, ProtectionKeyCache& keys);

}  // namespace quillock

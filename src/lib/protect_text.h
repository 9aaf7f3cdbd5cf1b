// Protection of the secrets the page keeps in local storage: AES-256-GCM
// under a random key kept in the Secret Service. Each secret the page keeps
// for an account has a key of its own, named by the page, which it removes
// when the secret goes (a log-out, leaving "Never", a PIN cleared): every
// copy left behind (a log, a write the disk refused) then opens no more.
// Values without a key name use the one per-user key of earlier versions.
//
// Protected form: padded base64 of version byte 1, a 12-byte random nonce,
// the ciphertext and the 16-byte tag; the version byte is authenticated too.
#pragma once

#include <chrono>
#include <functional>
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
inline constexpr std::string_view kKeyGoneText = "The key that protected this data is no longer in the keyring";

// Holds each protection key for the rest of the run once it has been read.
// A first read (which may create the key) runs on the blocking pool and the
// caller waits for it at most `wait_limit`, so no command waits for ever on a
// slow or prompting keyring; a later call picks up a read that finished after
// its caller gave up. The commands wait only off the main thread.
class ProtectionKeyCache {
 public:
  using Key = std::shared_ptr<const platform::SecretBuffer>;

  ProtectionKeyCache(platform::SecretService& store, std::chrono::milliseconds wait_limit);

  // The per-user key (made when the store has none), or the error text.
  std::variant<Key, std::string> key();

  // The key named (none: the per-user key) when the run holds it already; never waits.
  std::optional<Key> held(const std::optional<std::string>& name);

  // The named key, or the error text. With `create` it is made when the
  // store confirms there is none; without, that answers kKeyGoneText, and so
  // does a name forgotten in this run, which is never made again.
  std::variant<Key, std::string> key(const std::string& name, bool create);

  // Forgets the named key for the rest of the run and removes it from the
  // store on the blocking pool, after any read of it still running. `done`
  // gets nullopt there once the store holds no such key, else the error text.
  void forget(const std::string& name, std::function<void(std::optional<std::string>)> done);

 private:
  struct State;
  std::variant<Key, std::string> load(const std::string& name, bool create);

  std::shared_ptr<State> state_;
  std::chrono::milliseconds wait_limit_;
};

// The protected form of `plain` under `key`.
std::string protect_bytes(const platform::SecretBuffer& key, std::string_view plain);

// Opens `data` into `plain`; answers an error text when it cannot.
std::optional<std::string> unprotect_bytes(const platform::SecretBuffer& key, std::string_view data,
                                           std::string& plain);

// The three commands: read the arguments, answer through `responder`.
void protect_text(const Invocation& message, const Responder& responder, ProtectionKeyCache& keys);
void unprotect_text(const Invocation& message, const Responder& responder, ProtectionKeyCache& keys);
void forget_protection_key(const Invocation& message, const Responder& responder, ProtectionKeyCache& keys);

}  // namespace quillock

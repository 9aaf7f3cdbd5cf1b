// The credential layer: secrets kept in the desktop's Secret Service, and
// the biometric credential entry built on it.
//
// Every call here may wait on D-Bus or on a keyring unlock prompt: call it
// from a blocking-pool thread, or bound the wait. Only
// credential_store_libsecret.cpp talks to libsecret.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "build_info/build_info.h"
#include "platform/secret_memory.h"

namespace quillock::platform {

struct CredentialError {
  enum class Kind {
    no_entry,      // the store confirmed that there is no such item
    no_access,     // no session bus or no Secret Service
    failure,       // any other failure of the store, a locked keyring included
    bad_encoding,  // the stored data is not UTF-8
    too_long,      // an attribute over its limit
    invalid,       // an invalid attribute
  };
  Kind kind;
  std::string text;  // the text the page sees
};

inline constexpr std::string_view kNoEntryText = "No matching entry found in secure storage";
inline constexpr std::string_view kNotUtf8Text = "Data is not UTF-8 encoded";

CredentialError no_entry_error();
// "Couldn't access platform secure storage: {}".
CredentialError no_access_error(std::string_view detail);
// "Platform secure storage failure: {}".
CredentialError store_failure(std::string_view detail);

// Where a secret lives: a schema name and attributes that, together,
// name exactly one item.
struct SecretQuery {
  std::string schema;
  std::vector<std::pair<std::string, std::string>> attributes;
};

class SecretService {
 public:
  virtual ~SecretService() = default;
  // The stored bytes. `no_entry` only when the store answered that it has no
  // matching item; a locked keyring or a dismissed unlock prompt is a failure.
  virtual std::variant<SecretBuffer, CredentialError> read(const SecretQuery& query) = 0;
  // Creates the item or replaces the one stored under the same attributes.
  virtual std::optional<CredentialError> write(const SecretQuery& query, const std::string& label,
                                               const SecretBuffer& secret, bool is_text) = 0;
  // `no_entry` when nothing matched.
  virtual std::optional<CredentialError> erase(const SecretQuery& query) = 0;
};

// The desktop's Secret Service on the session bus (libsecret).
SecretService& desktop_secret_service();

// --- the biometric credential entry ---

inline constexpr std::string_view BIOMETRIC_SERVICE = QUILLOCK_APP_ID ".biometric";

// Length of `utf8` in UTF-16 code units (characters outside the Basic
// Multilingual Plane count two). `utf8` must be valid UTF-8.
std::size_t utf16_length(std::string_view utf8);

// One account's biometric unlock secret: user = the key, label (target) =
// key + "." + BIOMETRIC_SERVICE. Lives for one command.
class CredentialEntry {
 public:
  const std::string& user() const { return user_; }
  const std::string& target() const { return target_; }

  std::optional<CredentialError> set_password(const SecretBuffer& secret);
  std::variant<SecretBuffer, CredentialError> get_password();
  std::optional<CredentialError> delete_credential();

 private:
  friend std::variant<CredentialEntry, CredentialError> biometric_credential_entry(SecretService&, const std::string&);
  CredentialEntry(SecretService& store, std::string user, std::string target);
  SecretQuery query() const;
  std::optional<CredentialError> check_limits() const;

  SecretService* store_;
  std::string user_;
  std::string target_;
};

// Makes the entry for `key` after checking the attribute limits; touches
// no store.
std::variant<CredentialEntry, CredentialError> biometric_credential_entry(SecretService& store, const std::string& key);

}  // namespace quillock::platform

/*
 * Wraps a SecretService in entries for biometric unlock secrets and makes the error values they
 * answer with. The factory and each entry operation test the attribute limits before the store is
 * called. Reads, writes and erases share one query made from the fixed service name and the user,
 * and store errors are passed on unchanged.
 */
#include "platform/credential_store.h"

#include <glib.h>

namespace quillock::platform {

namespace {

// Limits of the credential, measured in bytes of UTF-8 (the secret in
// UTF-16 code units, two bytes each), tested before every operation.
constexpr std::size_t kUserLimit = 513;
constexpr std::size_t kTargetLimit = 32767;
constexpr std::size_t kPasswordLimitBytes = 2560;

CredentialError too_long(std::string_view attribute, std::size_t limit) {
  return {CredentialError::Kind::too_long, "Attribute '" + std::string(attribute) +
                                               "' is longer than platform limit of " + std::to_string(limit) +
                                               " chars"};
}

}  // namespace

CredentialError no_entry_error() { return {CredentialError::Kind::no_entry, std::string(kNoEntryText)}; }

CredentialError no_access_error(std::string_view detail) {
  return {CredentialError::Kind::no_access, "Couldn't access platform secure storage: " + std::string(detail)};
}

CredentialError store_failure(std::string_view detail) {
  return {CredentialError::Kind::failure, "Platform secure storage failure: " + std::string(detail)};
}

// Counts lead bytes only: a one-byte, a two-byte and a four-byte character, 7 bytes in all, give 1
// + 1 + 2 = 4 units.
std::size_t utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    units += c >= 0xF0 ? 2 : 1;        // four-byte sequences become surrogate pairs
  }
  return units;
}

// Keeps a bare pointer to the store, which must outlive the entry.
CredentialEntry::CredentialEntry(SecretService& store, std::string user, std::string target)
    : store_(&store), user_(std::move(user)), target_(std::move(target)) {}

std::variant<CredentialEntry, CredentialError> biometric_credential_entry(SecretService& store,
                                                                          const std::string& key) {
  CredentialEntry entry(store, key, key + "." + std::string(BIOMETRIC_SERVICE));
  if (auto error = entry.check_limits()) return *error;
  return entry;
}

// Sizes are in bytes and the limits inclusive: a user of 513 bytes passes, one of 514 is refused.
std::optional<CredentialError> CredentialEntry::check_limits() const {
  if (user_.size() > kUserLimit) return too_long("user", kUserLimit);
  if (target_.empty())
    return CredentialError{CredentialError::Kind::invalid, "Attribute target is invalid: cannot be empty"};
  if (target_.size() > kTargetLimit) return too_long("target", kTargetLimit);
  return std::nullopt;
}

// The target is left out: it serves only as the label on a write, so the user alone decides which
// item is found.
SecretQuery CredentialEntry::query() const {
  return {std::string(BIOMETRIC_SERVICE), {{"service", std::string(BIOMETRIC_SERVICE)}, {"account", user_}}};
}

std::optional<CredentialError> CredentialEntry::set_password(const SecretBuffer& secret) {
  if (auto error = check_limits()) return error;
  // 1280 units make 2560 bytes and pass; 1281 make 2562 and are refused before anything is
  // written.
  if (utf16_length(secret.view()) * 2 > kPasswordLimitBytes)
    return too_long("password encoded as UTF-16", kPasswordLimitBytes);
  return store_->write(query(), target_, secret, true);
}

std::variant<SecretBuffer, CredentialError> CredentialEntry::get_password() {
  if (auto error = check_limits()) return *error;
  auto read = store_->read(query());
  if (auto* secret = std::get_if<SecretBuffer>(&read)) {
    // This check also refuses a NUL byte inside the data, so such a secret is reported as bad
    // encoding.
    if (!g_utf8_validate_len(reinterpret_cast<const gchar*>(secret->data()), secret->size(), nullptr))
      return CredentialError{CredentialError::Kind::bad_encoding, std::string(kNotUtf8Text)};
  }
  return read;
}

std::optional<CredentialError> CredentialEntry::delete_credential() {
  if (auto error = check_limits()) return error;
  // A missing item comes back as no_entry, not as success.
  return store_->erase(query());
}

}  // namespace quillock::platform

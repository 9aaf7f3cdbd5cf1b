// A Secret Service in memory, for tests that are about the commands rather
// than the keyring. Compiled into test targets only.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/credential_store.h"

namespace quillock::testing {

// Keeps items in a map under the text `name` builds from the query. Each operation takes the lock,
// counts the call, then returns `failure` if one is set, before touching the items.
class MemorySecretService final : public platform::SecretService {
 public:
  struct Item {
    std::string label;
    std::string secret;
  };

  std::variant<platform::SecretBuffer, platform::CredentialError> read(const platform::SecretQuery& query) override {
    std::lock_guard lock(mutex_);
    ++calls;
    if (failure) return *failure;
    auto it = items.find(name(query));
    if (it == items.end()) return platform::no_entry_error();
    return platform::SecretBuffer(it->second.secret.data(), it->second.secret.size());
  }

  // An item already under the same name is replaced, label and secret both; the last argument is
  // ignored.
  std::optional<platform::CredentialError> write(const platform::SecretQuery& query, const std::string& label,
                                                 const platform::SecretBuffer& secret, bool) override {
    std::lock_guard lock(mutex_);
    ++calls;
    if (failure) return failure;
    items[name(query)] = {label, std::string(secret.view())};
    return std::nullopt;
  }

  std::optional<platform::CredentialError> erase(const platform::SecretQuery& query) override {
    std::lock_guard lock(mutex_);
    ++calls;
    if (failure) return failure;
    // The map's `erase` returns how many items went, so 0 means there was none to remove.
    if (items.erase(name(query)) == 0) return platform::no_entry_error();
    return std::nullopt;
  }

  // Schema `s` with attributes a=1 and b=2 gives "s", "a=1" and "b=2" on three lines. The whole
  // text must match, so a query with fewer attributes finds nothing.
  static std::string name(const platform::SecretQuery& query) {
    std::string n = query.schema;
    for (const auto& [key, value] : query.attributes) n += "\n" + key + "=" + value;
    return n;
  }

  // Tests read and set these between commands, while no command runs.
  std::map<std::string, Item> items;
  // Stays in force for later calls until a test resets it.
  std::optional<platform::CredentialError> failure;
  int calls = 0;

 private:
  std::mutex mutex_;
};

}  // namespace quillock::testing

/*
 * Encrypts and decrypts texts for the page with AES-256-GCM, under keys that come from the keyring
 * and are then kept in memory. protect_text and unprotect_text share answer_with_key, which
 * answers at once with a key the cache holds, or else moves to the blocking pool and loads it
 * there. Calls that want the same key while it is being read share that one read through a future.
 * One mutex guards the loaded keys and the forgotten names, and a forgotten name stays so for as
 * long as the cache's state lives.
 */
#include "lib/protect_text.h"

#include <glib.h>
#include <openssl/evp.h>

#include <future>
#include <map>
#include <mutex>
#include <set>

#include "platform/protection_key_store.h"
#include "platform/random.h"
#include "shell/command_arguments.h"
#include "shell/task_pool.h"

namespace quillock {

namespace {

constexpr unsigned char kVersion = 1;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// 1 + 12 + 16 = 29 bytes, which is also the size of a protected empty text, so anything shorter
// cannot be valid.
constexpr std::size_t kOverhead = 1 + kNonceSize + kTagSize;

constexpr std::string_view kNotAKeyName = "not a key name: 1 to 64 characters of A-Z, a-z, 0-9, '-' and '_'";

struct CipherContext {
  // Null when the allocation fails, so users test it first; the free call accepts null.
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

std::string to_base64(const std::string& bytes) {
  // Four characters for each started group of three: 29 bytes give 4 * 10 = 40. EVP_EncodeBlock
  // also writes a closing NUL, which falls on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

bool is_base64_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Standard, padded base64 only: no white space, no other alphabet.
std::optional<std::string> from_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  // EVP_DecodeBlock would skip white space at the ends, so each character is checked before it. A
  // '=' anywhere but in the counted padding fails here too.
  for (std::size_t i = 0; i < text.size() - padding; ++i)
    if (!is_base64_char(text[i])) return std::nullopt;
  std::string out(text.size() / 4 * 3, '\0');
  int decoded = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (decoded < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as decoded zero bytes: "QQ==" gives 3, and taking off 2 leaves
  // the single real byte.
  out.resize(static_cast<std::size_t>(decoded) - padding);
  return out;
}

// The key name of the optional argument `key` (none: the per-user key), or the argument error.
std::variant<std::optional<std::string>, std::string> key_name(const Invocation& message) {
  std::optional<std::string> name;
  if (auto error = command_optional_string_argument(message, "key", name)) return *error;
  if (name && !platform::is_key_name(*name)) return invalid_argument_error(message, "key", kNotAKeyName);
  return name;
}

using KeyedAnswer = void (*)(const platform::SecretBuffer& key, std::string& value, const Responder& responder);

// create says whether a missing named key may be made. Protecting passes true; unprotecting passes
// false, since a new key could not open data protected under an old one.
void answer_with_key(const Invocation& message, const Responder& responder, ProtectionKeyCache& keys,
                     std::string_view argument, bool create, KeyedAnswer answer) {
  std::string value;
  if (auto error = command_string_argument(message, argument, value)) return responder.reject(*error);
  auto named = key_name(message);
  if (auto* error = std::get_if<std::string>(&named)) {
    platform::wipe_string(value);
    return responder.reject(*error);
  }
  auto name = std::get<std::optional<std::string>>(named);
  // held looks only in memory and does not wait for a read, which makes this path fit for the main
  // thread.
  if (auto key = keys.held(name)) {
    answer(**key, value, responder);
    platform::wipe_string(value);
    return;
  }
  // The first use of a key in the run asks the keyring, off the main thread: the window never waits for it.
  spawn_blocking([keys, name, create, value = std::move(value), responder, answer]() mutable {
    // This copy of keys shares its state with the original, so a key loaded here is found by later
    // calls to held. Without a name the per-user key is loaded, which may be made whatever create
    // says.
    auto key = name ? keys.key(*name, create) : keys.key();
    if (auto* error = std::get_if<std::string>(&key))
      responder.reject(*error);
    else
      answer(*std::get<ProtectionKeyCache::Key>(key), value, responder);
    platform::wipe_string(value);
  });
}

}  // namespace

// Held through a shared pointer by each copy of the cache and by the jobs it starts, so a read
// that outlasts its caller still has a place to put its result.
struct ProtectionKeyCache::State {
  using Loaded = std::variant<Key, platform::CredentialError>;
  struct Slot {
    Key key;
    // Valid only while a read is under way; the job that reads clears it.
    std::shared_future<Loaded> loading;
    // Whether the read under way may make the key, which a caller joining it needs to know.
    bool creating = false;
  };

  platform::SecretService* store;
  std::mutex mutex;
  // By key name; "" is the per-user key.
  std::map<std::string, Slot> slots;
  std::set<std::string> forgotten;
};

ProtectionKeyCache::ProtectionKeyCache(platform::SecretService& store, std::chrono::milliseconds wait_limit)
    : state_(std::make_shared<State>()), wait_limit_(wait_limit) {
  state_->store = &store;
}

std::variant<ProtectionKeyCache::Key, std::string> ProtectionKeyCache::key() { return load("", true); }

std::optional<ProtectionKeyCache::Key> ProtectionKeyCache::held(const std::optional<std::string>& name) {
  std::lock_guard lock(state_->mutex);
  const std::string slot = name.value_or("");
  if (state_->forgotten.count(slot)) return std::nullopt;
  auto it = state_->slots.find(slot);
  if (it == state_->slots.end() || !it->second.key) return std::nullopt;
  return it->second.key;
}

std::variant<ProtectionKeyCache::Key, std::string> ProtectionKeyCache::key(const std::string& name, bool create) {
  return load(name, create);
}

std::variant<ProtectionKeyCache::Key, std::string> ProtectionKeyCache::load(const std::string& name, bool create) {
  // A making read that finds a plain read of the same key under way waits for it, then makes the key when it found
  // none.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::shared_future<State::Loaded> loading;
    bool joined_plain_read = false;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->forgotten.count(name)) return std::string(kKeyGoneText);
      State::Slot& slot = state_->slots[name];
      if (slot.key) return slot.key;
      if (!slot.loading.valid()) {
        // A promise cannot be copied, so the job holds it through a shared pointer and stays
        // copyable itself.
        auto promise = std::make_shared<std::promise<State::Loaded>>();
        slot.loading = promise->get_future().share();
        slot.creating = create;
        spawn_blocking([state = state_, name, create, promise] {
          auto loaded = name.empty() ? platform::load_or_create_protection_key(*state->store)
                                     : platform::load_named_protection_key(*state->store, name, create);
          State::Loaded result;
          if (auto* key = std::get_if<platform::SecretBuffer>(&loaded))
            result = std::make_shared<const platform::SecretBuffer>(std::move(*key));
          else
            result = std::get<platform::CredentialError>(loaded);
          {
            // A failed read is tried again by the next call; a forgotten key is not kept.
            std::lock_guard lock(state->mutex);
            // forget may have erased the slot during the read, in which case this makes an empty
            // one and the key is not put in it.
            State::Slot& done = state->slots[name];
            if (auto* key = std::get_if<Key>(&result); key && !state->forgotten.count(name)) done.key = *key;
            // Cleared before the promise is set: a waiter that wakes and goes round again must
            // find no old future here, or it would join the finished read instead of starting a
            // new one.
            done.loading = {};
            done.creating = false;
          }
          promise->set_value(std::move(result));
        });
      }
      loading = slot.loading;
      // True only for a making call that joined a read started without create. If unprotect_text
      // began the read and protect_text joins it, a result of no entry sends the latter into a
      // second round, where it can start a making read.
      joined_plain_read = create && !slot.creating;
    }
    // The wait is outside the lock, because the job needs the lock to store its result. After a
    // timeout the read goes on, and a key it brings is kept for later calls.
    if (loading.wait_for(wait_limit_) != std::future_status::ready)
      return platform::no_access_error("the Secret Service did not answer in time").text;
    const auto& loaded = loading.get();
    {
      // Forgotten while it was read: nothing is protected or opened with it any more.
      std::lock_guard lock(state_->mutex);
      if (state_->forgotten.count(name)) return std::string(kKeyGoneText);
    }
    if (auto* key = std::get_if<Key>(&loaded)) return *key;
    const auto& error = std::get<platform::CredentialError>(loaded);
    if (error.kind != platform::CredentialError::Kind::no_entry) return error.text;
    // No entry is final for a call that joined no plain read: either it was not allowed to make
    // the key, or the making read itself came back without one.
    if (!joined_plain_read) return std::string(kKeyGoneText);
  }
  return std::string(kKeyGoneText);
}

void ProtectionKeyCache::forget(const std::string& name, std::function<void(std::optional<std::string>)> done) {
  std::shared_future<State::Loaded> loading;
  {
    std::lock_guard lock(state_->mutex);
    // Marking the name and erasing its slot happen under one lock, so once it is released no call
    // can start a new read of this key.
    state_->forgotten.insert(name);
    if (auto it = state_->slots.find(name); it != state_->slots.end()) {
      // Taken before the slot is erased, as the job below has to wait for this read. It stays
      // invalid when none is under way.
      loading = it->second.loading;
      state_->slots.erase(it);
    }
  }
  spawn_blocking([state = state_, name, loading, done = std::move(done)] {
    // A read that may still make the key ends first, so the removal is the last word.
    if (loading.valid()) loading.wait();
    auto error = platform::remove_named_protection_key(*state->store, name);
    done(error ? std::optional<std::string>(error->text) : std::nullopt);
  });
}

std::string protect_bytes(const platform::SecretBuffer& key, std::string_view plain) {
  // The layout is version at 0, nonce at 1, ciphertext at 13 and the tag in the last 16 bytes. A
  // 5-byte text gives 34 bytes with the tag at 18, and 48 characters of base64.
  std::string out(kOverhead + plain.size(), '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());
  bytes[0] = kVersion;
  // Each call draws a new nonce, because GCM no longer protects its texts once a nonce repeats
  // under the same key.
  platform::fill_random(bytes + 1, kNonceSize);
  CipherContext c;
  int length = 0;
  // The order matters: key and nonce first, then the version byte as authenticated data with no
  // output, then the text. The tag can be fetched only after the final step.
  bool ok =
      c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key.data(), bytes + 1) == 1 &&
      EVP_EncryptUpdate(c.ctx, nullptr, &length, bytes, 1) == 1 &&
      EVP_EncryptUpdate(c.ctx, bytes + 1 + kNonceSize, &length, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(c.ctx, bytes + 1 + kNonceSize + plain.size(), &length) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, bytes + out.size() - kTagSize) == 1;
  // OpenSSL failing on a fixed, valid cipher setup leaves nothing safe to answer.
  if (!ok) g_error("AES-256-GCM is not available");
  return to_base64(out);
}

// Returns an error text, or nothing when plain holds the opened text.
std::optional<std::string> unprotect_bytes(const platform::SecretBuffer& key, std::string_view data,
                                           std::string& plain) {
  auto raw = from_base64(data);
  if (!raw) return std::string(kNotBase64Text);
  // The size is tested before the first byte is read and before the subtraction below, which would
  // wrap around for fewer than 29 bytes.
  if (raw->size() < kOverhead || static_cast<unsigned char>((*raw)[0]) != kVersion) return std::string(kDamagedText);
  auto* bytes = reinterpret_cast<unsigned char*>(raw->data());
  const std::size_t text_size = raw->size() - kOverhead;
  plain.assign(text_size, '\0');
  CipherContext c;
  int length = 0;
  // The steps mirror protect_bytes, except that the expected tag is set before the final step,
  // which compares it. A wrong key and a changed byte both fail there and get the same text.
  bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key.data(), bytes + 1) == 1 &&
            EVP_DecryptUpdate(c.ctx, nullptr, &length, bytes, 1) == 1 &&
            EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(plain.data()), &length, bytes + 1 + kNonceSize,
                              static_cast<int>(text_size)) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, bytes + raw->size() - kTagSize) == 1 &&
            EVP_DecryptFinal_ex(c.ctx, bytes, &length) == 1;  // GCM writes nothing here
  if (!ok) {
    // Decryption writes its output before the tag is checked, so what is in plain at this point is
    // unproven and must not reach the caller.
    platform::wipe_string(plain);
    return std::string(kDamagedText);
  }
  // A matching tag shows that the bytes are the ones protected, not that they are valid text.
  if (!g_utf8_validate_len(plain.data(), plain.size(), nullptr)) {
    platform::wipe_string(plain);
    return std::string(platform::kNotUtf8Text);
  }
  return std::nullopt;
}

void protect_text(const Invocation& message, const Responder& responder, ProtectionKeyCache& keys) {
  answer_with_key(message, responder, keys, "text", true,
                  [](const platform::SecretBuffer& key, std::string& text, const Responder& responder) {
                    responder.resolve(protect_bytes(key, text));
                  });
}

void unprotect_text(const Invocation& message, const Responder& responder, ProtectionKeyCache& keys) {
  answer_with_key(message, responder, keys, "data", false,
                  [](const platform::SecretBuffer& key, std::string& data, const Responder& responder) {
                    std::string plain;
                    // On an error plain is either still empty or already wiped by unprotect_bytes.
                    if (auto error = unprotect_bytes(key, data, plain)) return responder.reject(*error);
                    responder.resolve(std::move(plain));
                    platform::wipe_string(plain);
                  });
}

void forget_protection_key(const Invocation& message, const Responder& responder, ProtectionKeyCache& keys) {
  std::string name;
  if (auto error = command_string_argument(message, "key", name)) return responder.reject(*error);
  if (!platform::is_key_name(name)) return responder.reject(invalid_argument_error(message, "key", kNotAKeyName));
  // The name is blocked as soon as forget is called, and stays blocked even when the removal fails
  // and its error is answered here.
  keys.forget(name, [responder](std::optional<std::string> error) {
    if (error) return responder.reject(std::move(*error));
    responder.resolve(nullptr);
  });
}

}  // namespace quillock

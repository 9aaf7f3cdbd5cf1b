/*
 * Checks the commands that encrypt text for the page and those that manage the keys behind it. A
 * call goes through the dispatcher to ProtectionKeyCache, which reads its key from the Secret
 * Service or makes one there, and the sealed bytes come back as base64. Most tests use an
 * in-memory store, and a new cache over the same store plays the part of the next program run. The
 * last tests use a store that stalls, to fix who waits, for how long, and in what order reads,
 * writes and removals reach it.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

#include "answer_recorder.h"
#include "lib/dispatch_command.h"
#include "lib/protect_text.h"
#include "mock/memory_secret_service.h"
#include "mock/scripted_user_verifier.h"
#include "platform/protection_key_store.h"

namespace quillock {
namespace {

using testing::call;

// The order of the members matters: `keys` refers to `secrets`, and `platform` points at all
// three, so each is built after what it uses. The 60 seconds are how long a call waits for the
// keyring before it gives up.
struct ProtectText : ::testing::Test {
  testing::ScriptedUserVerifier verifier;
  testing::MemorySecretService secrets;
  ProtectionKeyCache keys{secrets, std::chrono::seconds(60)};
  OwnCommandPlatform platform{&verifier, &secrets, &keys};

  // A failed call is recorded and gives an empty string, so the calling test carries on with data
  // that cannot be opened.
  std::string protect(const std::string& text) {
    auto answer = call(platform, "protect_text", {{"text", text}});
    EXPECT_TRUE(answer.ok) << answer.error;
    return answer.ok ? answer.value.get<std::string>() : std::string();
  }
  Answer unprotect(const std::string& data, const OwnCommandPlatform* other = nullptr) {
    return call(other ? *other : platform, "unprotect_text", {{"data", data}});
  }
};

// Each line is 25 bytes of UTF-8, since the tick takes three and the emoji four. 8192 lines make
// exactly 200 KiB.
std::string large_text() {
  std::string text;
  while (text.size() < 200 * 1024) text += "line ✓ 😀 0123456789\n";
  return text;
}

TEST_F(ProtectText, RoundTripsAnyText) {
  // Padded standard base64: whole groups of four, '=' only at the end.
  auto padded_base64 = [](const std::string& s) {
    // For "YQ==" the body is "YQ", which leaves two characters of padding, the most allowed.
    // Without any '=' the body is the whole string and the search after it finds nothing.
    const auto body = s.substr(0, s.find_first_of('='));
    return s.size() % 4 == 0 && s.size() - body.size() <= 2 &&
           s.find_first_not_of('=', body.size()) == std::string::npos &&
           body.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/") ==
               std::string::npos;
  };
  // The empty text has to survive the round trip although an empty protected value is refused as
  // damaged, so even its protected form has content.
  const std::string texts[] = {"", "a", "Grüße, 秘密, 😀", large_text()};
  for (const std::string& text : texts) {
    auto data = protect(text);
    EXPECT_TRUE(padded_base64(data)) << text.size();
    auto back = unprotect(data);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.value, text);
  }
}

TEST_F(ProtectText, SameTextProtectsDifferentlyEachTime) {
  std::set<std::string> seen;
  // One key serves all four calls, so the difference has to come from the nonce stored with each
  // value. Equal results would let someone reading the stored data see that two texts are the
  // same.
  for (int i = 0; i < 4; ++i) seen.insert(protect("same token"));
  EXPECT_EQ(seen.size(), 4u);
}

TEST_F(ProtectText, KeyIsMadeOnlyWhenTheStoreHasNone) {
  auto data = protect("t");
  ASSERT_EQ(secrets.items.size(), 1u);
  const std::string key = secrets.items.begin()->second.secret;
  EXPECT_EQ(key.size(), 32u);

  // A later run over the same store reads that key.
  ProtectionKeyCache next_run{secrets, std::chrono::seconds(60)};
  OwnCommandPlatform next{&verifier, &secrets, &next_run};
  EXPECT_EQ(unprotect(data, &next).value, "t");
  EXPECT_EQ(secrets.items.begin()->second.secret, key);

  // A store that fails, or that holds a damaged key, gets no new key.
  testing::MemorySecretService failing;
  // A failed read must not be taken for an empty store. A new key made on that mistake could
  // replace the one that existing data needs.
  failing.failure = platform::store_failure("the keyring is locked");
  ProtectionKeyCache failing_keys{failing, std::chrono::seconds(60)};
  OwnCommandPlatform failing_platform{&verifier, &failing, &failing_keys};
  EXPECT_EQ(call(failing_platform, "protect_text", {{"text", "t"}}).error,
            "Platform secure storage failure: the keyring is locked");
  failing.failure.reset();
  EXPECT_TRUE(failing.items.empty());

  auto damaged = secrets.items;
  damaged.begin()->second.secret = "short";
  failing.items = damaged;
  // The same cache is asked again after its store recovered, so this also shows that the earlier
  // failure was not kept as the answer.
  EXPECT_EQ(call(failing_platform, "unprotect_text", {{"data", data}}).error,
            "Platform secure storage failure: the stored protection key is damaged");
  // The damaged key stays as it was found; overwriting it would settle the loss of everything
  // sealed under it.
  EXPECT_EQ(failing.items.begin()->second.secret, "short");
}

TEST_F(ProtectText, DamagedForeignAndMalformedValuesFail) {
  const auto data = protect("refresh token");
  auto raw_of = [](const std::string& b64) {
    gsize n = 0;
    guchar* bytes = g_base64_decode(b64.c_str(), &n);
    std::string raw(reinterpret_cast<char*>(bytes), n);
    g_free(bytes);
    return raw;
  };
  auto b64_of = [](const std::string& raw) {
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(raw.data()), raw.size());
    std::string out(text);
    g_free(text);
    return out;
  };
  const std::string raw = raw_of(data);
  struct Case {
    const char* what;
    std::string data;
    std::string_view error;
  };
  // Flips the lowest bit of one byte. The offsets follow the stored layout: byte 0 is the version,
  // 5 lies in the nonce, 14 in the ciphertext, and the last byte belongs to the tag.
  auto flipped = [&](std::size_t at) {
    std::string r = raw;
    r[at] ^= 0x01;
    return b64_of(r);
  };
  // Two errors are told apart here. Values that decode but do not open are damaged, and the empty
  // string belongs to them since it decodes to no bytes. Anything short of strict standard base64
  // gets the other text: a lost last character breaks the groups of four, '-' and '_' are from
  // another alphabet, and "A===" carries six bits, less than one byte. GLib's own decoder skips
  // characters it does not know, so it would not notice the line break.
  const Case cases[] = {
      {"version byte", flipped(0), kDamagedText},
      {"nonce", flipped(5), kDamagedText},
      {"ciphertext", flipped(14), kDamagedText},
      {"tag", flipped(raw.size() - 1), kDamagedText},
      {"cut short", b64_of(raw.substr(0, raw.size() - 1)), kDamagedText},
      {"shorter than the header", b64_of(raw.substr(0, 20)), kDamagedText},
      {"empty", "", kDamagedText},
      {"not base64", "not base64!", kNotBase64Text},
      {"missing padding", data.substr(0, data.size() - 1), kNotBase64Text},
      {"line break", data.substr(0, 4) + "\n" + data.substr(4), kNotBase64Text},
      {"url alphabet", "AQ-_", kNotBase64Text},
      {"too much padding", "A===", kNotBase64Text},
  };
  for (const auto& c : cases) {
    auto answer = unprotect(c.data);
    EXPECT_FALSE(answer.ok) << c.what;
    EXPECT_EQ(answer.error, c.error) << c.what;
  }

  testing::MemorySecretService other_user;
  ProtectionKeyCache other_keys{other_user, std::chrono::seconds(60)};
  OwnCommandPlatform other{&verifier, &other_user, &other_keys};
  // This store starts empty. For the per-user key that reads as damaged text, whereas a named key
  // that is missing gives kKeyGoneText.
  EXPECT_EQ(unprotect(data, &other).error, kDamagedText);
  EXPECT_EQ(unprotect(data).value, "refresh token");  // nothing changed by the failures
}

// ---- named keys: one for each secret, removed with it ----

struct NamedKeys : ProtectText {
  Answer protect_under(const std::string& key, const std::string& text, const OwnCommandPlatform* other = nullptr) {
    return call(other ? *other : platform, "protect_text", {{"text", text}, {"key", key}});
  }
  Answer unprotect_under(const std::string& key, const std::string& data, const OwnCommandPlatform* other = nullptr) {
    return call(other ? *other : platform, "unprotect_text", {{"data", data}, {"key", key}});
  }
  Answer forget(const std::string& key) { return call(platform, "forget_protection_key", {{"key", key}}); }
  // Counts by the start of the item's name, which is the schema, a newline, and then the
  // attributes one to a line. The per-user key has a name that does not begin this way, so it is
  // left out.
  std::size_t named_items() {
    std::size_t n = 0;
    for (const auto& [name, item] : secrets.items)
      if (name.rfind("com.hollisk.quillock.protection-key\n", 0) == 0) ++n;
    return n;
  }
};

TEST_F(NamedKeys, EachNameIsAKeyOfItsOwnApartFromThePerUserKey) {
  auto tokens = protect_under("session-1", "refresh token");
  ASSERT_TRUE(tokens.ok) << tokens.error;
  auto shared = protect("history");
  EXPECT_EQ(named_items(), 1u);
  // One item for "session-1" and one for the per-user key that protect() made.
  EXPECT_EQ(secrets.items.size(), 2u);
  EXPECT_EQ(
      secrets.items.at("com.hollisk.quillock.protection-key\napplication=com.hollisk.quillock\nkey=session-1").label,
      "Quillock protection key session-1");

  const std::string data = tokens.value.get<std::string>();
  EXPECT_EQ(unprotect_under("session-1", data).value, "refresh token");
  struct Case {
    const char* what;
    Answer answer;
    std::string_view error;
  };
  // The calls run while the array is being filled, from top to bottom, and the order counts. The
  // second row creates the key "auto-unlock-1"; without it the third row would find no key and
  // fail with kKeyGoneText instead of kDamagedText.
  const Case cases[] = {
      {"the per-user key", unprotect(data), kDamagedText},
      {"another named key", unprotect_under("auto-unlock-1", protect_under("auto-unlock-1", "x").value), ""},
      {"named data under another name's key", unprotect_under("auto-unlock-1", data), kDamagedText},
      {"per-user data under a named key", unprotect_under("session-1", shared), kDamagedText},
      {"a name the keyring does not hold", unprotect_under("pin-1", data), kKeyGoneText},
  };
  for (const auto& c : cases) {
    // An empty error text marks a row that has to succeed.
    EXPECT_EQ(c.answer.ok, c.error.empty()) << c.what;
    if (!c.error.empty()) {
      EXPECT_EQ(c.answer.error, c.error) << c.what;
    }
  }
  // Opening never makes a key.
  EXPECT_EQ(named_items(), 2u);
}

TEST_F(NamedKeys, AForgottenKeyIsGoneFromTheKeyringAndNeverMadeAgainInTheRun) {
  const std::string data = protect_under("session-1", "refresh token").value.get<std::string>();
  const std::string kept = protect_under("session-2", "other account").value.get<std::string>();
  auto forgotten = forget("session-1");
  ASSERT_TRUE(forgotten.ok) << forgotten.error;
  EXPECT_TRUE(forgotten.value.is_null());
  EXPECT_EQ(named_items(), 1u);

  EXPECT_EQ(unprotect_under("session-1", data).error, kKeyGoneText);
  // Protecting is refused too, not just opening. A token refresh that finishes after the key was
  // forgotten would otherwise bring the name back with a new key.
  EXPECT_EQ(protect_under("session-1", "a late refresh").error, kKeyGoneText);
  EXPECT_EQ(named_items(), 1u);
  EXPECT_EQ(unprotect_under("session-2", kept).value, "other account");

  // The next run finds no key for the copy a log or a refused write kept.
  ProtectionKeyCache next_run{secrets, std::chrono::seconds(60)};
  OwnCommandPlatform next{&verifier, &secrets, &next_run};
  // This cache knows nothing of the removal, so its answer rests on the store alone.
  EXPECT_EQ(unprotect_under("session-1", data, &next).error, kKeyGoneText);

  // Forgetting what is not there is no failure.
  EXPECT_TRUE(forget("session-1").ok);
  EXPECT_TRUE(forget("never-made").ok);
}

TEST_F(NamedKeys, AFailedRemovalIsSaidAndTheKeyStaysUnusedInTheRun) {
  const std::string data = protect_under("auto-unlock-1", "user key").value.get<std::string>();
  secrets.failure = platform::store_failure("the keyring is locked");
  // The removal counts for this run from the moment it is asked for, even though the keyring kept
  // the item. The later call shows that it can be tried again and then really removes the key.
  EXPECT_EQ(forget("auto-unlock-1").error, "Platform secure storage failure: the keyring is locked");
  secrets.failure.reset();
  EXPECT_EQ(named_items(), 1u);
  EXPECT_EQ(unprotect_under("auto-unlock-1", data).error, kKeyGoneText);
  EXPECT_TRUE(forget("auto-unlock-1").ok);
  EXPECT_EQ(named_items(), 0u);
}

TEST_F(NamedKeys, AStoreThatFailsGetsNoNewKey) {
  secrets.failure = platform::store_failure("the keyring is locked");
  EXPECT_EQ(protect_under("session-1", "t").error, "Platform secure storage failure: the keyring is locked");
  // "AQ==" is a single byte and could never be opened, yet the store's failure is what comes back,
  // so the key is looked up before the data is judged.
  EXPECT_EQ(unprotect_under("session-1", "AQ==").error, "Platform secure storage failure: the keyring is locked");
  secrets.failure.reset();
  EXPECT_TRUE(secrets.items.empty());
}

TEST_F(ProtectText, BytesThatAreNotUtf8AreRefused) {
  protect("x");  // makes the key
  // Borrows the stored key to seal bytes that protect_text would not produce from JSON text. They
  // decrypt correctly, which leaves the UTF-8 check as the only thing that can refuse them; 0xff
  // never occurs in UTF-8.
  const auto& stored = secrets.items.begin()->second.secret;
  platform::SecretBuffer key(stored.data(), stored.size());
  auto answer = unprotect(protect_bytes(key, "\xff\xfe\xc3"));
  EXPECT_EQ(answer.error, "Data is not UTF-8 encoded");
}

TEST_F(ProtectText, IsAnsweredBeforeTheDispatcherReturns) {
  protect("first");  // the one call that may wait for the Secret Service
  testing::AnswerRecorder recorder;
  Responder kept = recorder.responder();
  ASSERT_TRUE(testing::dispatch(platform, testing::own_command("protect_text", {{"text", "t"}}), kept));
  // Read straight after the dispatch without waiting, so with the key already in the cache the
  // answer has to be given on the calling thread.
  EXPECT_EQ(recorder.count(), 1u);
}

// A Secret Service whose reads do not answer until the test lets them, and
// which notes the order of its calls.
class StalledSecretService final : public platform::SecretService {
 public:
  // Notes its arrival before it blocks, so a test can tell that the read is under way. Waiting
  // gives up the mutex, which lets the other methods run meanwhile. The answer is always that
  // there is no entry, which makes the cache go on to create a key and write it.
  std::variant<platform::SecretBuffer, platform::CredentialError> read(const platform::SecretQuery&) override {
    std::unique_lock lock(mutex_);
    log_.push_back("read");
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    return platform::no_entry_error();
  }
  std::optional<platform::CredentialError> write(const platform::SecretQuery&, const std::string&,
                                                 const platform::SecretBuffer&, bool) override {
    std::lock_guard lock(mutex_);
    log_.push_back("write");
    changed_.notify_all();
    return std::nullopt;
  }
  std::optional<platform::CredentialError> erase(const platform::SecretQuery&) override {
    std::lock_guard lock(mutex_);
    log_.push_back("erase");
    return std::nullopt;
  }

  // There is no way back: once released, later reads answer at once.
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // Looks through the whole log, so a call made before the wait began counts too.
  void wait_for(const std::string& call) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return std::find(log_.begin(), log_.end(), call) != log_.end(); });
  }
  std::vector<std::string> log() {
    std::lock_guard lock(mutex_);
    return log_;
  }

 private:
  // Guards log_ and released_, which the test thread and the threads calling the service share.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> log_;
  bool released_ = false;
};

TEST(ProtectionKeyWait, ASilentKeyringDoesNotHoldTheWindow) {
  StalledSecretService stalled;
  testing::ScriptedUserVerifier verifier;
  // With no waiting time at all, a call gives up as soon as the key is not at hand.
  ProtectionKeyCache keys{stalled, std::chrono::milliseconds(0)};
  OwnCommandPlatform platform{&verifier, &stalled, &keys};
  for (const char* command : {"protect_text", "unprotect_text"}) {
    auto answer = call(platform, command, {{"text", "t"}, {"data", "AQ=="}});
    EXPECT_EQ(answer.error, "Couldn't access platform secure storage: the Secret Service did not answer in time")
        << command;
  }
  // The read is still blocked inside `stalled`, so it is let go and followed to its write before
  // the objects of this test are destroyed.
  stalled.release();
  stalled.wait_for("write");  // the one read started by the first call finishes on its own
}

TEST(ProtectionKeyWait, AFirstUseIsAnsweredOffTheMainThreadOnceTheKeyringAnswers) {
  StalledSecretService stalled;
  testing::ScriptedUserVerifier verifier;
  ProtectionKeyCache keys{stalled, std::chrono::seconds(60)};
  OwnCommandPlatform platform{&verifier, &stalled, &keys};
  for (nlohmann::json args : {nlohmann::json{{"text", "t"}}, nlohmann::json{{"text", "t"}, {"key", "tokens-1"}}}) {
    testing::AnswerRecorder recorder;
    // The dispatcher returns while the keyring has not answered, and nothing is answered yet.
    ASSERT_TRUE(testing::dispatch(platform, testing::own_command("protect_text", args), recorder.responder()));
    EXPECT_EQ(recorder.count(), 0u) << args;
    stalled.release();
    // Blocks until the answer arrives from the other thread, and the long limit above leaves the
    // request time to get it.
    EXPECT_TRUE(recorder.wait().ok) << args;
  }
}

TEST(ProtectionKeyWait, ARemovalComesAfterAMakingReadStillUnderWay) {
  StalledSecretService held;
  testing::ScriptedUserVerifier verifier;
  ProtectionKeyCache keys{held, std::chrono::milliseconds(0)};
  OwnCommandPlatform platform{&verifier, &held, &keys};
  // The caller gives up at once; the read goes on, and would make the key.
  EXPECT_FALSE(call(platform, "protect_text", {{"text", "t"}, {"key", "session-1"}}).ok);
  // Makes sure that the read has reached the store before the removal is sent. Otherwise the
  // removal could come first, and the test would prove nothing about their order.
  held.wait_for("read");
  testing::AnswerRecorder recorder;
  ASSERT_TRUE(testing::dispatch(platform, testing::own_command("forget_protection_key", {{"key", "session-1"}}),
                                recorder.responder()));
  held.release();
  EXPECT_TRUE(recorder.wait().ok);
  // The erase has to be last. Had it overtaken the write, the key would have been stored after the
  // page was told that it is gone.
  EXPECT_EQ(held.log(), (std::vector<std::string>{"read", "write", "erase"}));
}

}  // namespace
}  // namespace quillock

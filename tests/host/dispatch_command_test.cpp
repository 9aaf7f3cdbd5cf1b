/*
 * Drives the host's own commands against a scripted verifier and an in-memory secret store, and
 * checks both the answer and what the call touched. A test sets up the two fakes, sends a command,
 * then reads the answer along with the number of prompts and the store's items or calls. Together
 * these pin the order of steps inside a command: storing prompts before it writes, and retrieving
 * reads before it prompts. The last tests leave the commands aside and measure the limits of a
 * credential entry directly.
 */
#include <gtest/gtest.h>

#include "answer_recorder.h"
#include "biometric/biometric_commands.h"
#include "config/permission_table.h"
#include "lib/dispatch_command.h"
#include "lib/protect_text.h"
#include "mock/memory_secret_service.h"
#include "mock/scripted_user_verifier.h"
#include "platform/user_verifier_polkit.h"
#include "shell/command_router.h"

namespace quillock {
namespace {

using platform::Verification;
using testing::AnswerRecorder;
using testing::call;
using testing::own_command;

// The entry name the helpers below use unless a test passes its own, so a store and a later
// retrieve meet at the same item.
constexpr char kKey[] = "quillock-0b7f3c1e-5d2a-4e8f-9a61-2c4d8e0f1a3b";

// The key cache and the platform refer to the fakes above them, so the fakes must be declared
// first. Each test gets a new fixture, which lets prompt and call counts start from zero.
struct Fixture : ::testing::Test {
  testing::ScriptedUserVerifier verifier;
  testing::MemorySecretService secrets;
  ProtectionKeyCache keys{secrets, std::chrono::seconds(60)};
  OwnCommandPlatform platform{&verifier, &secrets, &keys};

  // The three helpers send complete, well-formed arguments, so an error they return comes from the
  // prompt or the store and not from argument checks. The reasons given here are the texts a later
  // test expects the prompt to show.
  Answer store(const std::string& secret, const std::string& key = kKey) {
    return call(platform, "biometric_store",
                {{"key", key}, {"secret", secret}, {"reason", "Enable biometric unlock for Quillock"}});
  }
  Answer retrieve(const std::string& key = kKey) {
    return call(platform, "biometric_retrieve", {{"key", key}, {"reason", "Unlock Quillock"}});
  }
  Answer remove(const std::string& key = kKey) { return call(platform, "biometric_remove", {{"key", key}}); }
};

using DispatchCommand = Fixture;

TEST_F(DispatchCommand, OnlyTheEightExactNamesAreOurs) {
  // Near misses of real names: other case, a letter short or extra, a space at either end, a bare
  // prefix, nothing at all, and a real name behind a plugin prefix. Names are compared exactly,
  // without trimming or folding.
  const char* not_ours[] = {
      "Biometric_status",           "BIOMETRIC_STATUS",   "biometric_statu", "biometric_status ",
      " biometric_status",          "protect_texts",      "unprotect",       "forget_protection_keys",
      "Forget_protection_key",      "check_data_folder ", "biometric_",      "",
      "plugin:os|biometric_status",
  };
  // The page hears the shell's text with the name as sent, and nothing runs.
  for (const char* name : not_ours) {
    AnswerRecorder recorder;
    EXPECT_FALSE(testing::dispatch(platform, own_command(name), recorder.responder())) << '"' << name << '"';
    // The refusal has been recorded by the time dispatch returns, so the count can be read without
    // waiting.
    ASSERT_EQ(recorder.count(), 1u) << '"' << name << '"';
    // A name in plugin form is refused by the permission rules, while a plain unknown name is
    // simply not found.
    const std::string refusal = std::string(name).starts_with("plugin:") ? " not allowed by ACL" : " not found";
    EXPECT_EQ(recorder.wait().error, "Command " + std::string(name) + refusal);
  }
  EXPECT_EQ(verifier.prompts(), 0);
  EXPECT_EQ(secrets.calls, 0);
}

TEST_F(DispatchCommand, ArgumentErrorsNameTheFirstBadArgumentAndTouchNothing) {
  struct Case {
    const char* command;
    nlohmann::json args;
    const char* error;
  };
  // Arguments are checked in a fixed order, key, then secret, then reason, and the first bad one
  // is named: an empty object for biometric_store complains of the key, and an object with only
  // the key complains of the secret. An optional protection key is checked when present, so an
  // empty name is refused, as is one of 65 characters, one over the limit.
  const Case cases[] = {
      {"biometric_remove", nlohmann::json::object(),
       "invalid args `key` for command `biometric_remove`: command biometric_remove missing required key key"},
      {"biometric_remove",
       {{"key", 7}},
       "invalid args `key` for command `biometric_remove`: invalid type: number, expected a string"},
      {"biometric_store", nlohmann::json::object(),
       "invalid args `key` for command `biometric_store`: command biometric_store missing required key key"},
      {"biometric_store",
       {{"secret", "s"}, {"reason", "r"}},
       "invalid args `key` for command `biometric_store`: command biometric_store missing required key key"},
      {"biometric_store",
       {{"key", kKey}},
       "invalid args `secret` for command `biometric_store`: command biometric_store missing required key secret"},
      {"biometric_store",
       {{"key", kKey}, {"secret", {{"nested", "s3cret"}}}, {"reason", "r"}},
       "invalid args `secret` for command `biometric_store`: invalid type: object, expected a string"},
      {"biometric_store",
       {{"key", kKey}, {"secret", "s"}, {"reason", nullptr}},
       "invalid args `reason` for command `biometric_store`: invalid type: null, expected a string"},
      {"biometric_retrieve",
       {{"reason", "r"}},
       "invalid args `key` for command `biometric_retrieve`: command biometric_retrieve missing required key key"},
      {"biometric_retrieve",
       {{"key", kKey}, {"reason", true}},
       "invalid args `reason` for command `biometric_retrieve`: invalid type: boolean, expected a string"},
      {"protect_text", nlohmann::json::object(),
       "invalid args `text` for command `protect_text`: command protect_text missing required key text"},
      {"unprotect_text",
       {{"data", nlohmann::json::array()}},
       "invalid args `data` for command `unprotect_text`: invalid type: array, expected a string"},
      {"protect_text",
       {{"text", "s3cret"}, {"key", 3}},
       "invalid args `key` for command `protect_text`: invalid type: number, expected a string"},
      {"unprotect_text",
       {{"data", "AQ=="}, {"key", "a key"}},
       "invalid args `key` for command `unprotect_text`: not a key name: 1 to 64 characters of A-Z, a-z, 0-9, '-' "
       "and '_'"},
      {"protect_text",
       {{"text", "s3cret"}, {"key", ""}},
       "invalid args `key` for command `protect_text`: not a key name: 1 to 64 characters of A-Z, a-z, 0-9, '-' and "
       "'_'"},
      {"forget_protection_key", nlohmann::json::object(),
       "invalid args `key` for command `forget_protection_key`: command forget_protection_key missing required key "
       "key"},
      {"forget_protection_key",
       {{"key", std::string(65, 'k')}},
       "invalid args `key` for command `forget_protection_key`: not a key name: 1 to 64 characters of A-Z, a-z, 0-9, "
       "'-' and '_'"},
      {"check_data_folder",
       {{"bytes", "many"}},
       "invalid args `bytes` for command `check_data_folder`: expected a number of bytes"},
      {"check_data_folder",
       {{"bytes", -1}},
       "invalid args `bytes` for command `check_data_folder`: expected a number of bytes"},
  };
  for (const auto& c : cases) {
    auto answer = call(platform, c.command, c.args);
    EXPECT_FALSE(answer.ok) << c.command << " " << c.args;
    EXPECT_EQ(answer.error, c.error) << c.args;
    // The error never quotes a value, which could be a secret.
    EXPECT_EQ(answer.error.find("s3cret"), std::string::npos);
  }
  // Bad arguments are found before either the prompt or the store is involved, for every case
  // above.
  EXPECT_EQ(verifier.prompts(), 0);
  EXPECT_EQ(secrets.calls, 0);
}

TEST_F(DispatchCommand, StatusHasExactlyTwoAnswersAndIgnoresArguments) {
  // Comparing the dumped text also rules out extra members. The JSON library keeps an object's
  // names sorted, so the text is stable.
  EXPECT_EQ(call(platform, "biometric_status").value.dump(), R"({"available":true,"kind":"polkit"})");
  EXPECT_EQ(call(platform, "biometric_status", {{"key", 1}}).value.dump(), R"({"available":true,"kind":"polkit"})");
  verifier.is_available = false;
  EXPECT_EQ(call(platform, "biometric_status").value.dump(), R"({"available":false,"kind":"none"})");
  // Asking for the status must never bother the user, whatever the answer is.
  EXPECT_EQ(verifier.prompts(), 0);
}

TEST(BiometricStatus, WithoutPolkitIsUnavailableNeverAnError) {
  // The bus address leads to a socket that does not exist, so the real verifier cannot connect.
  // The command still succeeds and reports that nothing is available.
  auto verifier = platform::make_polkit_verifier("unix:path=/nonexistent/quillock-test-system-bus");
  testing::MemorySecretService secrets;
  ProtectionKeyCache keys{secrets, std::chrono::seconds(60)};
  OwnCommandPlatform platform{verifier.get(), &secrets, &keys};
  auto answer = call(platform, "biometric_status");
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.value.dump(), R"({"available":false,"kind":"none"})");
}

TEST_F(DispatchCommand, StoreVerifiesFirstAndRetrieveReadsFirst) {
  // With nothing stored the answer is a successful null, which the page can tell apart from a
  // failed read.
  auto nothing = retrieve();
  ASSERT_TRUE(nothing.ok) << nothing.error;
  EXPECT_TRUE(nothing.value.is_null());
  EXPECT_EQ(verifier.prompts(), 0);  // nothing stored, nothing to unlock

  auto stored = store("user key ∑ 😀");
  ASSERT_TRUE(stored.ok) << stored.error;
  EXPECT_TRUE(stored.value.is_null());
  auto back = retrieve();
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(back.value, "user key ∑ 😀");

  // Two reasons for three calls: the first retrieve found nothing and left no prompt behind.
  EXPECT_EQ(verifier.reasons(), (std::vector<std::string>{"Enable biometric unlock for Quillock", "Unlock Quillock"}));
  // Each prompt was given the label of the window that asked as its parent.
  EXPECT_EQ(verifier.parents(), (std::vector<std::optional<std::string>>{"main", "main"}));
  ASSERT_EQ(secrets.items.size(), 1u);
  // The item's label is the entry name followed by a fixed suffix, so different names give
  // different items.
  EXPECT_EQ(secrets.items.begin()->second.label, std::string(kKey) + ".com.hollisk.quillock.biometric");
}

TEST_F(DispatchCommand, AFailedPromptChangesNothing) {
  ASSERT_TRUE(store("old").ok);

  // A scripted answer serves one prompt, after which the verifier goes back to agreeing. That is
  // why it is set again before each failure and not before the last retrieve.
  verifier.answer(Verification::not_verified);
  EXPECT_EQ(store("new").error, "Biometric verification failed");
  // A plain refusal gets a fixed text, while an error from the verifier reaches the page word for
  // word.
  verifier.answer(std::string("GDBus.Error:org.freedesktop.PolicyKit1.Error.Failed: boom (g-dbus-error-quark, 36)"));
  EXPECT_EQ(store("new").error, "GDBus.Error:org.freedesktop.PolicyKit1.Error.Failed: boom (g-dbus-error-quark, 36)");

  verifier.answer(Verification::not_verified);
  EXPECT_EQ(retrieve().error, "Biometric verification failed");
  verifier.answer(std::string("no agent"));
  EXPECT_EQ(retrieve().error, "no agent");
  EXPECT_EQ(retrieve().value, "old");  // still there, and each call prompts again
  // One prompt for the first store, two for the failed stores, two for the failed retrieves and
  // one for the last: six. A success is not remembered for the next call.
  EXPECT_EQ(verifier.prompts(), 6);
}

TEST_F(DispatchCommand, StoreErrorsComeAfterThePromptAndReadErrorsWithoutOne) {
  // One character over the limit of 513, so the entry itself cannot be made.
  const std::string long_key(514, 'k');
  EXPECT_EQ(store("s", long_key).error, "Attribute 'user' is longer than platform limit of 513 chars");
  // Only the store call prompted. Its entry is made after the prompt, whereas retrieve and remove
  // fail on the name without asking the user.
  EXPECT_EQ(verifier.prompts(), 1);
  EXPECT_EQ(retrieve(long_key).error, "Attribute 'user' is longer than platform limit of 513 chars");
  EXPECT_EQ(remove(long_key).error, "Attribute 'user' is longer than platform limit of 513 chars");

  // The failure stays in force for the calls that follow, so the store, the retrieve and the
  // remove below all meet it.
  secrets.failure = platform::store_failure("Cannot create an item in a locked collection (g-dbus-error-quark, 16)");
  EXPECT_EQ(store("s").error,
            "Platform secure storage failure: Cannot create an item in a locked collection (g-dbus-error-quark, 16)");
  EXPECT_EQ(verifier.prompts(), 2);
  // A locked keyring is an error, never "nothing stored".
  EXPECT_EQ(retrieve().error,
            "Platform secure storage failure: Cannot create an item in a locked collection (g-dbus-error-quark, 16)");
  EXPECT_FALSE(remove().ok);
  // The store added the second prompt; the failed read ended before it could add a third.
  EXPECT_EQ(verifier.prompts(), 2);
}

TEST_F(DispatchCommand, RemoveAnswersNullAlsoWhenNothingIsStored) {
  ASSERT_TRUE(store("s").ok);
  // The first pass deletes the item and the second finds none, and the page cannot tell the two
  // apart.
  for (int i = 0; i < 2; ++i) {
    auto answer = remove();
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_TRUE(answer.value.is_null());
  }
  EXPECT_TRUE(secrets.items.empty());
  EXPECT_TRUE(retrieve().value.is_null());
}

TEST_F(DispatchCommand, AViewThatIsNotItsWindowsOnlyViewGetsNoPrompt) {
  for (const char* command : {"biometric_store", "biometric_retrieve"}) {
    auto message = own_command(command, {{"key", kKey}, {"secret", "s"}, {"reason", "r"}});
    // The label no longer matches the window's, which is how the command recognises a view that is
    // not the window's own.
    message.webview_label = "other";
    AnswerRecorder recorder;
    // True here means that the name was one of ours, not that the command succeeded; the refusal
    // comes through the responder.
    ASSERT_TRUE(testing::dispatch(platform, message, recorder.responder()));
    EXPECT_EQ(recorder.wait().error, "current webview is not a WebviewWindow");
  }
  EXPECT_EQ(verifier.prompts(), 0);
}

TEST_F(DispatchCommand, AnOpenPromptDoesNotHoldUpTheCaller) {
  // The hold must be in place before the command is sent, or the prompt could be answered before
  // the test looks at it.
  verifier.hold();
  AnswerRecorder recorder;
  ASSERT_TRUE(testing::dispatch(platform,
                                own_command("biometric_store", {{"key", kKey}, {"secret", "s"}, {"reason", "r"}}),
                                recorder.responder()));
  // Without this wait, the zero count below could merely mean that the prompt had not started yet.
  verifier.wait_for_prompts(1);
  // Other commands are answered while the prompt is open.
  EXPECT_TRUE(call(platform, "biometric_status").ok);
  EXPECT_TRUE(call(platform, "protect_text", {{"text", "x"}}).ok);
  // Still unanswered after two other commands have finished, so the open prompt blocks neither
  // them nor the caller.
  EXPECT_EQ(recorder.count(), 0u);
  verifier.release();
  auto answer = recorder.wait();
  EXPECT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(recorder.count(), 1u);
}

TEST(CredentialEntry, LimitsAreMeasuredAsTheStoreWould) {
  testing::MemorySecretService secrets;
  // The entry below is a reference into this variant, so the variant must stay in scope for the
  // whole test.
  auto made = platform::biometric_credential_entry(secrets, "quillock-42");
  auto& entry = std::get<platform::CredentialEntry>(made);
  EXPECT_EQ(entry.target(), "quillock-42.com.hollisk.quillock.biometric");
  EXPECT_EQ(entry.user(), "quillock-42");

  auto repeat = [](const std::string& unit, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += unit;
    return s;
  };
  // The limit counts bytes of UTF-16 although the text says chars: 1,280 units of two bytes are
  // exactly 2,560.
  const std::string too_long = "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars";
  struct Case {
    const char* what;
    std::string secret;
    bool fits;
  };
  // The cases tell UTF-16 units apart from bytes of UTF-8 and from characters. A three-byte
  // character is one unit, so 1,280 of them fit, but an emoji is two: 640 make 1,280 units and
  // fit, while 1,279 letters and one emoji make 1,281 and do not.
  const Case cases[] = {
      {"1,280 ASCII code units", repeat("a", 1280), true},
      {"1,281 ASCII code units", repeat("a", 1281), false},
      {"1,280 three-byte characters (3,840 bytes of UTF-8)", repeat("秘", 1280), true},
      {"640 characters outside the BMP (two units each)", repeat("😀", 640), true},
      {"641 characters outside the BMP", repeat("😀", 641), false},
      {"1,279 units and one surrogate pair", repeat("a", 1279) + "😀", false},
      {"empty", "", true},
  };
  for (const auto& c : cases) {
    // Emptied for each case, so that an item found after a refusal could only have been written by
    // that refused call.
    secrets.items.clear();
    platform::SecretBuffer secret(c.secret.data(), c.secret.size());
    auto error = entry.set_password(secret);
    if (c.fits) {
      EXPECT_FALSE(error) << c.what << ": " << error->text;
      EXPECT_EQ(std::get<platform::SecretBuffer>(entry.get_password()).view(), c.secret) << c.what;
    } else {
      ASSERT_TRUE(error) << c.what;
      EXPECT_EQ(error->kind, platform::CredentialError::Kind::too_long);
      EXPECT_EQ(error->text, too_long) << c.what;
      EXPECT_TRUE(secrets.items.empty()) << c.what << ": nothing may be written";
    }
  }

  // A name of 513 characters is the longest allowed. A longer one is refused when the entry is
  // made, before a secret is given.
  EXPECT_TRUE(std::holds_alternative<platform::CredentialEntry>(
      platform::biometric_credential_entry(secrets, std::string(513, 'u'))));
  auto over = platform::biometric_credential_entry(secrets, std::string(514, 'u'));
  ASSERT_TRUE(std::holds_alternative<platform::CredentialError>(over));
  EXPECT_EQ(std::get<platform::CredentialError>(over).text,
            "Attribute 'user' is longer than platform limit of 513 chars");
  // The refused secrets and the entries made only to test their names never reached the store.
  EXPECT_EQ(secrets.calls, 8);  // a write and a read for each of the four that fit, nothing else
}

TEST(CredentialEntry, StoredBytesThatAreNotUtf8AreAnError) {
  testing::MemorySecretService secrets;
  auto entry = std::get<platform::CredentialEntry>(platform::biometric_credential_entry(secrets, "k"));
  // A valid secret is written first so that there is an item to spoil; an empty result means
  // success.
  ASSERT_FALSE(entry.set_password(platform::SecretBuffer("ok", 2)));
  // Changed in the store directly, since this is about what reading does with bytes it finds
  // there. The byte 0xFF never occurs in UTF-8, so the read has to fail and not hand back damaged
  // text.
  secrets.items.begin()->second.secret = "\xff\xfe\x00";
  auto read = entry.get_password();
  ASSERT_TRUE(std::holds_alternative<platform::CredentialError>(read));
  EXPECT_EQ(std::get<platform::CredentialError>(read).text, "Data is not UTF-8 encoded");
}

}  // namespace
}  // namespace quillock

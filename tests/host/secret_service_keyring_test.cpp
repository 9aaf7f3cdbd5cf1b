// The Secret Service, polkit and protection layers against real services:
// an unlocked gnome-keyring in a private D-Bus session (tests/with-keyring.sh),
// and no session bus at all.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "answer_recorder.h"
#include "lib/dispatch_command.h"
#include "lib/protect_text.h"
#include "mock/scripted_user_verifier.h"
#include "platform/credential_store.h"
#include "platform/user_verifier_polkit.h"

namespace quillock {
namespace {

using platform::CredentialError;
using testing::call;

// Output of a shell command (secret-tool, to look at the keyring from outside).
std::string run(const std::string& command) {
  // Only standard output is collected, so commands whose messages matter add 2>&1. The exit status
  // is dropped, and a shell that cannot be started gives an empty string; the callers judge by the
  // text alone.
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Moves on by one character after each match, so overlapping matches count: "aa" occurs twice in
// "aaa".
std::size_t count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// The members are built before SetUp runs, so the desktop service is looked up even for a skipped
// test. The commands that write to the keyring are in the test bodies, which a skip leaves out.
struct KeyringTest : ::testing::Test {
  void SetUp() override {
    // Only inside the private session: never write to a developer's keyring.
    if (!std::getenv("QUILLOCK_TEST_KEYRING")) GTEST_SKIP() << "run through tests/with-keyring.sh";
  }
  testing::ScriptedUserVerifier verifier;
  platform::SecretService& secrets = platform::desktop_secret_service();
  ProtectionKeyCache keys{secrets, std::chrono::seconds(60)};
  OwnCommandPlatform platform{&verifier, &secrets, &keys};
};

TEST_F(KeyringTest, BiometricSecretRoundTripsThroughTheKeyring) {
  const std::string key = "quillock-round-trip";
  // An unknown key is answered with null rather than an error, and without a prompt, so the lookup
  // comes before the user is asked.
  EXPECT_TRUE(call(platform, "biometric_retrieve", {{"key", key}, {"reason", "Unlock Quillock"}}).value.is_null());
  EXPECT_EQ(verifier.prompts(), 0);

  // The second round overwrites the first. Its secret has characters of three and four bytes, to
  // show that the text reaches the keyring as intact UTF-8.
  for (const char* secret : {"first secret", "second secret ∑ 😀"}) {
    auto stored = call(platform, "biometric_store", {{"key", key}, {"secret", secret}, {"reason", "r"}});
    ASSERT_TRUE(stored.ok) << stored.error;
  }
  // Storing twice leaves one item, holding the second secret.
  auto listing = run("secret-tool search --all service com.hollisk.quillock.biometric account " + key + " 2>&1");
  EXPECT_EQ(count(listing, "label = quillock-round-trip.com.hollisk.quillock.biometric"), 1u) << listing;
  EXPECT_EQ(count(listing, "secret = second secret ∑ 😀"), 1u) << listing;

  auto back = call(platform, "biometric_retrieve", {{"key", key}, {"reason", "Unlock Quillock"}});
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(back.value, "second secret ∑ 😀");

  // A refused verification has to leave the stored secret alone, so the retrieve below must still
  // find the second one and not "third".
  verifier.answer(platform::Verification::not_verified);
  EXPECT_EQ(call(platform, "biometric_store", {{"key", key}, {"secret", "third"}, {"reason", "r"}}).error,
            "Biometric verification failed");
  EXPECT_EQ(call(platform, "biometric_retrieve", {{"key", key}, {"reason", "r"}}).value, "second secret ∑ 😀");

  // The second removal finds nothing to remove and still has to succeed with null.
  for (int i = 0; i < 2; ++i) {
    auto removed = call(platform, "biometric_remove", {{"key", key}});
    ASSERT_TRUE(removed.ok) << removed.error;
    EXPECT_TRUE(removed.value.is_null());
  }
  // Searches by account without naming the service, so an item left under any service would show
  // up too.
  EXPECT_EQ(count(run("secret-tool search --all account " + key + " 2>&1"), "label ="), 0u);
}

// Locks the login keyring for good, so it runs in a keyring session of its own.
TEST_F(KeyringTest, SecretLimitIsCheckedBeforeTheKeyringSeesIt) {
  const std::string key = "quillock-limits";
  std::string fits, over;
  // Each emoji is a surrogate pair in UTF-16, which is four bytes, so 640 of them make exactly
  // 2560 and just fit. The extra "a" adds two more and goes over. The limit is therefore counted
  // in bytes, although the error text speaks of chars.
  for (int i = 0; i < 640; ++i) fits += "😀";
  over = fits + "a";
  ASSERT_TRUE(call(platform, "biometric_store", {{"key", key}, {"secret", fits}, {"reason", "r"}}).ok);
  auto refused = call(platform, "biometric_store", {{"key", key}, {"secret", over}, {"reason", "r"}});
  EXPECT_EQ(refused.error, "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars");
  EXPECT_EQ(verifier.prompts(), 2);  // the prompt comes first
  // The oversized secret was refused before the write, so the one that fits is still in place.
  EXPECT_EQ(call(platform, "biometric_retrieve", {{"key", key}, {"reason", "r"}}).value, fits);
  EXPECT_TRUE(call(platform, "biometric_remove", {{"key", key}}).ok);
}

TEST_F(KeyringTest, BytesWrittenByAnotherProgramThatAreNotUtf8) {
  // The doubled backslashes leave the octal escapes for the shell's printf, which writes the bytes
  // 0xff and 0xfe and then "x". The schema, service and account are set by hand to match what the
  // entry below looks up.
  run("printf '\\377\\376x' | secret-tool store --label=foreign xdg:schema com.hollisk.quillock.biometric "
      "service com.hollisk.quillock.biometric account quillock-foreign");
  auto entry = std::get<platform::CredentialEntry>(platform::biometric_credential_entry(secrets, "quillock-foreign"));
  auto read = entry.get_password();
  ASSERT_TRUE(std::holds_alternative<CredentialError>(read));
  EXPECT_EQ(std::get<CredentialError>(read).text, "Data is not UTF-8 encoded");
  // delete_credential returns an error or nothing, so false means that it worked. An item that
  // cannot be read as text can still be removed.
  EXPECT_FALSE(entry.delete_credential());
}

TEST_F(KeyringTest, ProtectionKeyIsMadeOnceAndOutlivesTheRun) {
  std::string protected_value;
  {
    auto answer = call(platform, "protect_text", {{"text", "refresh token ✓"}});
    ASSERT_TRUE(answer.ok) << answer.error;
    protected_value = answer.value.get<std::string>();
    EXPECT_EQ(call(platform, "unprotect_text", {{"data", protected_value}}).value, "refresh token ✓");
  }
  // A new run reads the same key instead of making another.
  ProtectionKeyCache next_run{secrets, std::chrono::seconds(60)};
  // `next_run` has an empty cache, so it can open the value only with the key it reads from the
  // keyring.
  OwnCommandPlatform next{&verifier, &secrets, &next_run};
  EXPECT_EQ(call(next, "unprotect_text", {{"data", protected_value}}).value, "refresh token ✓");
  auto listing = run("secret-tool search --all application com.hollisk.quillock 2>&1");
  // secret-tool begins each item with its object path in brackets, so "[/" occurs once per item.
  // Named keys carry the same application attribute, so a test sharing this keyring has to forget
  // the ones it makes or this count will be off.
  EXPECT_EQ(count(listing, "[/"), 1u) << listing;
  // The key is kept as bytes, never shown as text the page wrote.
  EXPECT_EQ(listing.find("refresh token"), std::string::npos);
}

TEST_F(KeyringTest, ANamedKeyIsTheKeyringsUntilItIsForgotten) {
  const std::string name = "tokens-keyring-test";
  auto answer = call(platform, "protect_text", {{"text", "refresh token ✓"}, {"key", name}});
  ASSERT_TRUE(answer.ok) << answer.error;
  const std::string data = answer.value.get<std::string>();
  // Searching by the key attribute finds the named key alone, as the per-user key is not stored
  // under this name.
  auto listing = run("secret-tool search --all key " + name + " 2>&1");
  EXPECT_EQ(count(listing, "label = Quillock protection key " + name), 1u) << listing;
  EXPECT_EQ(count(listing, "schema = com.hollisk.quillock.protection-key"), 1u) << listing;

  // A new run reads it, and it stays apart from the per-user key.
  ProtectionKeyCache next_run{secrets, std::chrono::seconds(60)};
  OwnCommandPlatform next{&verifier, &secrets, &next_run};
  EXPECT_EQ(call(next, "unprotect_text", {{"data", data}, {"key", name}}).value, "refresh token ✓");
  // Leaving out the name selects the per-user key, which cannot open data sealed under a named
  // one.
  EXPECT_EQ(call(next, "unprotect_text", {{"data", data}}).error, kDamagedText);

  auto forgotten = call(platform, "forget_protection_key", {{"key", name}});
  ASSERT_TRUE(forgotten.ok) << forgotten.error;
  EXPECT_EQ(count(run("secret-tool search --all key " + name + " 2>&1"), "label ="), 0u);
  ProtectionKeyCache later_run{secrets, std::chrono::seconds(60)};
  OwnCommandPlatform later{&verifier, &secrets, &later_run};
  // A third cache is needed: `keys` knows that the key was forgotten and `next_run` has already
  // read it, so only a fresh one shows what the keyring itself still holds.
  EXPECT_EQ(call(later, "unprotect_text", {{"data", data}, {"key", name}}).error, kKeyGoneText);
}

// Unlocks a gnome-keyring collection without a prompt, as its own tools do:
// a plain Secret Service session carries the keyring's password.
bool unlock_with_password(const std::string& collection, const std::string& password) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  // A "plain" session sends secrets over the bus without encryption, so no key exchange is needed
  // and the input is just an empty string. GDBus takes over the floating arguments, which is why
  // they are not released here.
  GVariant* opened = g_dbus_connection_call_sync(
      bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
      g_variant_new("(sv)", "plain", g_variant_new_string("")), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  bool ok = false;
  if (opened) {
    const gchar* session = nullptr;
    GVariant* output = nullptr;
    // "&o" lends the session path out of `opened` instead of copying it, so `opened` has to stay
    // alive until the secret has been built. The "v" gives a reference of its own, released below.
    g_variant_get(opened, "(v&o)", &output, &session);
    // The Secret Service's secret structure: the session path, the parameters, which stay empty
    // for a plain session, the password bytes, and their content type.
    GVariant* secret = g_variant_new(
        "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.data(), password.size(), 1), "text/plain");
    GVariant* unlocked = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                     "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                                                     "UnlockWithMasterPassword",
                                                     g_variant_new("(o@(oayays))", collection.c_str(), secret), nullptr,
                                                     G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    // Any reply counts as success, and a D-Bus error gives null. The caller finds out whether the
    // collection really opened by reading the secret again.
    ok = unlocked != nullptr;
    if (unlocked) g_variant_unref(unlocked);
    g_variant_unref(output);
    g_variant_unref(opened);
  }
  g_object_unref(bus);
  return ok;
}

TEST_F(KeyringTest, RemovingFromALockedKeyringFailsAndKeepsTheSecret) {
  const std::string key = "quillock-locked";
  ASSERT_TRUE(call(platform, "biometric_store", {{"key", key}, {"secret", "kept"}, {"reason", "r"}}).ok);
  const std::string named = "autoUnlockKey-locked-test";
  ASSERT_TRUE(call(platform, "protect_text", {{"text", "user key"}, {"key", named}}).ok);
  const std::string login = "/org/freedesktop/secrets/collection/login";
  run("gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets "
      "--method org.freedesktop.Secret.Service.Lock \"['" +
      login + "']\" 2>&1");
  // Confirms the lock before relying on it. If the keyring were still open, the removals below
  // would succeed and the test would fail for a misleading reason.
  ASSERT_NE(run("gdbus call --session --dest org.freedesktop.secrets --object-path " + login +
                " --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Collection Locked 2>&1")
                .find("true"),
            std::string::npos);

  // The unlock prompt cannot be shown here, so the keyring stays locked.
  auto removed = call(platform, "biometric_remove", {{"key", key}});
  EXPECT_FALSE(removed.ok);
  EXPECT_EQ(removed.error, "Platform secure storage failure: the keyring is locked");
  // A locked keyring still lists its items and their labels, so the search can show that the item
  // has survived.
  auto listing = run("secret-tool search --all service com.hollisk.quillock.biometric account " + key + " 2>&1");
  EXPECT_EQ(count(listing, "label = quillock-locked.com.hollisk.quillock.biometric"), 1u) << listing;
  // A key that was never stored is still no failure.
  EXPECT_TRUE(call(platform, "biometric_remove", {{"key", "quillock-never-stored"}}).ok);
  // Nor is a protection key removed from a locked keyring: its removal fails, and says so.
  EXPECT_EQ(call(platform, "forget_protection_key", {{"key", named}}).error,
            "Platform secure storage failure: the keyring is locked");
  EXPECT_EQ(count(run("secret-tool search --all key " + named + " 2>&1"), "label ="), 1u);

  // Unlocked again, the secret is still there.
  ASSERT_TRUE(unlock_with_password(login, "test-keyring-password"));
  auto back = call(platform, "biometric_retrieve", {{"key", key}, {"reason", "r"}});
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(back.value, "kept");
  EXPECT_TRUE(call(platform, "biometric_remove", {{"key", key}}).ok);
  EXPECT_TRUE(call(platform, "biometric_retrieve", {{"key", key}, {"reason", "r"}}).value.is_null());
  EXPECT_TRUE(call(platform, "forget_protection_key", {{"key", named}}).ok);
  EXPECT_EQ(count(run("secret-tool search --all key " + named + " 2>&1"), "label ="), 0u);
}

// A stand-in for the polkit authority on the private session bus, to check
// what the verifier sends and how it reads the answers.
class FakeAuthority {
 public:
  // Returns only after the serving thread has registered its object and asked for the bus name, so
  // a verifier made afterwards finds the authority there.
  FakeAuthority() {
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return started_; });
  }
  // Quitting the loop lets serve() run its clean-up, and the join keeps the members alive until
  // that is done.
  ~FakeAuthority() {
    g_main_loop_quit(loop_);
    thread_.join();
  }

  // `actions` and `last_call` are plain members used from both threads. The test touches them only
  // between verifier calls, which block until the reply has come.
  std::vector<std::string> actions{"org.example.other", "com.hollisk.quillock.unlock"};
  std::atomic<bool> authorize{true};
  std::string last_call;  // signature and subject kind of the last CheckAuthorization

 private:
  // GDBus checks incoming calls against this description and rejects unknown methods and wrong
  // argument types itself. on_call can therefore tell just two methods apart and unpack the
  // parameters without testing their type.
  static constexpr char kXml[] = R"xml(<node><interface name="org.freedesktop.PolicyKit1.Authority">
    <method name="EnumerateActions"><arg type="s" direction="in"/>
      <arg type="a(ssssssuuua{ss})" direction="out"/></method>
    <method name="CheckAuthorization"><arg type="(sa{sv})" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{ss}" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="(bba{ss})" direction="out"/></method></interface></node>)xml";

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                      GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeAuthority*>(data);
    if (g_str_equal(method, "EnumerateActions")) {
      GVariantBuilder list;
      g_variant_builder_init(&list, G_VARIANT_TYPE("a(ssssssuuua{ss})"));
      // Of the nine fields and the annotations only the action id is filled with something real,
      // since finding its own action is what the verifier's availability depends on in this test.
      for (const auto& id : self->actions)
        g_variant_builder_add(&list, "(ssssssuuu@a{ss})", id.c_str(), "", "", "", "", "", 2u, 2u, 2u,
                              g_variant_new_array(G_VARIANT_TYPE("{ss}"), nullptr, 0));
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ssssssuuua{ss}))", &list));
      return;
    }
    const gchar *kind = nullptr, *action = nullptr, *cancel = nullptr;
    GVariant *subject = nullptr, *details = nullptr;
    guint32 flags = 0;
    // The strings taken with "&s" are borrowed from `params`. The two dictionaries taken with "@"
    // are new references and have to be released below.
    g_variant_get(params, "((&s@a{sv})&s@a{ss}u&s)", &kind, &subject, &action, &details, &flags, &cancel);
    const gchar* name = nullptr;
    g_variant_lookup(subject, "name", "&s", &name);
    const gchar* sender = g_dbus_method_invocation_get_sender(invocation);
    // Records whether the subject is the caller's own connection, by comparing the name it gave
    // with the unique name the bus reports as sender. `name` is borrowed from `subject`, so this
    // has to come before the release.
    self->last_call = std::string(kind) + " " + (name && g_str_equal(name, sender) ? "self" : "other") + " " + action +
                      " flags=" + std::to_string(flags) + " details=" + std::to_string(g_variant_n_children(details));
    g_variant_unref(subject);
    g_variant_unref(details);
    // The outer parentheses are the reply and the inner ones its single structure: authorized,
    // challenge, details. With `authorize` false it sends (false, true), which means that
    // authentication would still be needed, and the verifier must not take that for a yes.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("((bb@a{ss}))", gboolean(self->authorize), gboolean(!self->authorize),
                                  g_variant_new_array(G_VARIANT_TYPE("{ss}"), nullptr, 0)));
  }

  void serve() {
    GMainContext* context = g_main_context_new();
    // GDBus delivers method calls in the context that is the thread's default when the object is
    // registered. Without this they would go to the global context, which nobody runs while the
    // test thread is blocked in the verifier.
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so a call sent to the name never
    // arrives with nothing there to answer it.
    guint object = g_dbus_connection_register_object(bus, "/org/freedesktop/PolicyKit1/Authority", node->interfaces[0],
                                                     &vtable, this, nullptr, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.PolicyKit1", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (owned) g_variant_unref(owned);
    {
      // Signalled after RequestName has returned; the constructor is waiting for this.
      std::lock_guard lock(mutex_);
      started_ = true;
      ready_.notify_all();
    }
    // Serves calls until the destructor quits the loop. The lines after it undo the set-up on the
    // same thread that made it.
    g_main_loop_run(loop_);
    g_dbus_connection_unregister_object(bus, object);
    g_dbus_node_info_unref(node);
    g_object_unref(bus);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable ready_;
  bool started_ = false;
};

TEST_F(KeyringTest, PolkitVerifierAsksForOurOwnConnectionWithInteraction) {
  FakeAuthority authority;
  auto verifier = platform::make_polkit_verifier(std::getenv("DBUS_SESSION_BUS_ADDRESS"));
  EXPECT_EQ(verifier->kind(), "polkit");
  EXPECT_TRUE(verifier->available());

  auto outcome = verifier->verify("Unlock Quillock", "main");
  ASSERT_TRUE(std::holds_alternative<platform::Verification>(outcome)) << std::get<std::string>(outcome);
  EXPECT_EQ(std::get<platform::Verification>(outcome), platform::Verification::verified);
  // The kind and "self" show that authorization is asked for the verifier's own connection. No
  // details are sent, so the reason given to verify does not travel with the request.
  EXPECT_EQ(authority.last_call, "system-bus-name self com.hollisk.quillock.unlock flags=1 details=0");

  authority.authorize = false;  // dismissed or refused
  EXPECT_EQ(std::get<platform::Verification>(verifier->verify("Unlock Quillock", std::nullopt)),
            platform::Verification::not_verified);

  authority.actions = {"org.example.other"};  // policy file not installed
  // The same verifier said yes before, so it has to ask for the list of actions again each time
  // and must not remember its first answer.
  EXPECT_FALSE(verifier->available());
}

// Run by ctest with DBUS_SESSION_BUS_ADDRESS pointing nowhere.
struct NoSessionBus : ::testing::Test {
  // The mirror image of the keyring fixture: with a working bus these tests could reach a real
  // keyring, so they run only when asked for.
  void SetUp() override {
    if (!std::getenv("QUILLOCK_TEST_NO_SESSION_BUS")) GTEST_SKIP() << "run by ctest without a session bus";
  }
};

TEST_F(NoSessionBus, EveryKeyringCommandSaysTheStoreIsUnreachable) {
  testing::ScriptedUserVerifier verifier;
  auto& secrets = platform::desktop_secret_service();
  ProtectionKeyCache keys{secrets, std::chrono::seconds(60)};
  OwnCommandPlatform platform{&verifier, &secrets, &keys};
  const std::string prefix = "Couldn't access platform secure storage: ";

  const std::pair<const char*, nlohmann::json> commands[] = {
      {"biometric_store", {{"key", "quillock-x"}, {"secret", "s"}, {"reason", "r"}}},
      {"biometric_retrieve", {{"key", "quillock-x"}, {"reason", "r"}}},
      {"biometric_remove", {{"key", "quillock-x"}}},
      {"protect_text", {{"text", "t"}}},
      {"unprotect_text", {{"data", "AQ=="}}},
      {"protect_text", {{"text", "t"}, {"key", "tokens-x"}}},
      {"unprotect_text", {{"data", "AQ=="}, {"key", "tokens-x"}}},
      {"forget_protection_key", {{"key", "tokens-x"}}},
  };
  for (const auto& [command, args] : commands) {
    auto answer = call(platform, command, args);
    EXPECT_FALSE(answer.ok) << command;
    // The prefix alone is fixed. The rest is the reason given by the bus, so the next line only
    // requires that there is one.
    EXPECT_EQ(answer.error.rfind(prefix, 0), 0u) << command << ": " << answer.error;
    EXPECT_GT(answer.error.size(), prefix.size()) << command;
  }
  // Of the eight commands only biometric_store asks the user before it reaches for the keyring.
  // Retrieve fails at the lookup, before its prompt, and the others never ask.
  EXPECT_EQ(verifier.prompts(), 1);  // only the store's, which comes before the write
}

}  // namespace
}  // namespace quillock

/*
 * Puts together the services of the desktop and binds the host's own commands to them in the
 * command table. desktop_platform builds the set once, and register_own_commands gives each
 * handler a pointer or a copy taken from the set it is passed. Handlers run long after
 * registration, so the services they point to must still exist then.
 */
#include "lib/dispatch_command.h"

#include "biometric/biometric_commands.h"
#include "config/app_context.h"
#include "lib/check_data_folder.h"
#include "lib/protect_text.h"
#include "platform/credential_store.h"
#include "platform/user_verifier_polkit.h"
#include "shell/command_arguments.h"
#include "shell/profile_folders.h"

namespace quillock {

namespace {

// The first protection of a run may wait this long for the Secret Service
// (starting the keyring daemon on demand fits); after that the key is held.
constexpr std::chrono::milliseconds kProtectionKeyWait{3000};

}  // namespace

const OwnCommandPlatform& desktop_platform() {
  // Built on the first call, and only once even with several threads. The verifier is released
  // from its owner and the cache is never deleted, so the handlers' pointers to them stay good
  // until the process ends.
  static const OwnCommandPlatform platform = [] {
    auto& secrets = platform::desktop_secret_service();
    return OwnCommandPlatform{platform::make_polkit_verifier().release(), &secrets,
                              new ProtectionKeyCache(secrets, kProtectionKeyWait),
                              profile_data_folder(AppConfiguration{}.identifier)};
  }();
  return platform;
}

void register_own_commands(CommandTable& table, const OwnCommandPlatform& platform) {
  ProtectionKeyCache* keys = platform.protection;
  // The texts are wiped once handled: they may be the secrets themselves.
  table.add({"protect_text",
             CommandThread::main_loop_or_blocking_pool,
             {},
             [keys](Invocation m, const ResolvedScope&, Responder r) {
               // The text has been read into a string of its own when this returns, so the
               // arguments can be wiped even if the answer is still to come from the blocking
               // pool.
               protect_text(m, r, *keys);
               wipe_string_arguments(m);
             }});
  table.add({"unprotect_text",
             CommandThread::main_loop_or_blocking_pool,
             {std::string(kNotBase64Text), std::string(kDamagedText), std::string(kKeyGoneText)},
             [keys](Invocation m, const ResolvedScope&, Responder r) {
               unprotect_text(m, r, *keys);
               wipe_string_arguments(m);
             }});
  table.add({"forget_protection_key",
             CommandThread::blocking_pool,
             {},
             [keys](Invocation m, const ResolvedScope&, Responder r) { forget_protection_key(m, r, *keys); }});
  table.add({"check_data_folder",
             CommandThread::blocking_pool,
             {},
             [folder = platform.data_folder](Invocation m, const ResolvedScope&, Responder r) {
               check_data_folder(m, r, folder);
             }});
  // Both pointers are dereferenced here, so neither may be null.
  register_biometric_commands(table, *platform.verifier, *platform.secrets);
}

}  // namespace quillock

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
  static const OwnCommandPlatform platform = [] {
    auto& secrets = platform::desktop_secret_service();
    return OwnCommandPlatform{platform::make_polkit_verifier().release(), &secrets,
                              new ProtectionKeyCache(secrets, kProtectionKeyWait),
                              profile_data_folder(AppConfiguration{}.identifier)};
  }();
  return platform;
}

bool dispatch_command(Invocation message, Responder responder) {
  return dispatch_command_with(std::move(message), std::move(responder), desktop_platform());
}

bool dispatch_command_with(Invocation message, Responder responder, const OwnCommandPlatform& platform) {
  // Exact, case-sensitive names; anything else is not ours.
  const std::string& name = message.name;
  if (name == "protect_text") {
    protect_text(message, responder, *platform.protection);
    wipe_string_arguments(message);
  } else if (name == "unprotect_text") {
    unprotect_text(message, responder, *platform.protection);
    wipe_string_arguments(message);
  } else if (name == "forget_protection_key") {
    forget_protection_key(message, responder, *platform.protection);
  } else if (name == "check_data_folder") {
    check_data_folder(message, responder, platform.data_folder);
  } else if (name == "biometric_store") {
    spawn_store_command(std::move(message), std::move(responder), *platform.verifier, *platform.secrets);
  } else if (name == "biometric_status") {
    biometric_status(std::move(responder), *platform.verifier);
  } else if (name == "biometric_remove") {
    biometric_remove(std::move(message), std::move(responder), *platform.secrets);
  } else if (name == "biometric_retrieve") {
    spawn_retrieve_command(std::move(message), std::move(responder), *platform.verifier, *platform.secrets);
  } else {
    return false;
  }
  return true;
}

}  // namespace quillock

#include "lib/dispatch_command.h"

#include "biometric/biometric_commands.h"
#include "lib/protect_text.h"
#include "platform/credential_store.h"
#include "platform/user_verifier_polkit.h"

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
                              new ProtectionKeyCache(secrets, kProtectionKeyWait)};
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

std::optional<std::string> command_string_argument(const Invocation& message, std::string_view key,
                                                   std::string& value) {
  auto invalid = [&](const std::string& reason) {
    return "invalid args `" + std::string(key) + "` for command `" + message.name + "`: " + reason;
  };
  if (!message.args.is_object() || !message.args.contains(std::string(key)))
    return invalid("command " + message.name + " missing required key " + std::string(key));
  // The reader's message names the type only, never the value, which may be a secret.
  const auto& argument = message.args.at(std::string(key));
  if (!argument.is_string())
    return invalid("invalid type: " + std::string(argument.type_name()) + ", expected a string");
  value = argument.get<std::string>();
  return std::nullopt;
}

void wipe_string_arguments(Invocation& message) {
  if (!message.args.is_object()) return;
  for (auto& value : message.args)
    if (value.is_string()) platform::wipe_string(value.get_ref<std::string&>());
}

}  // namespace quillock

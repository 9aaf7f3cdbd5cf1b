// The four biometric commands. Status and remove answer from the blocking
// pool so the window never waits on D-Bus; store and retrieve read their
// arguments on a worker and run the prompt and the keyring access as one
// job on the blocking pool. Each command answers exactly once.
#pragma once

#include "platform/credential_store.h"
#include "platform/user_verifier.h"
#include "shell/command.h"
#include "shell/command_table.h"

namespace quillock {

inline constexpr char kVerificationFailedText[] = "Biometric verification failed";
inline constexpr char kNotAWindowText[] = "current webview is not a WebviewWindow";

void biometric_status(Responder responder, platform::UserVerifier& verifier);
void biometric_remove(Invocation message, Responder responder, platform::SecretService& secrets);

// Hand the whole message to a detached task; they return at once.
void spawn_store_command(Invocation message, Responder responder, platform::UserVerifier& verifier,
                         platform::SecretService& secrets);
void spawn_retrieve_command(Invocation message, Responder responder, platform::UserVerifier& verifier,
                            platform::SecretService& secrets);

// Registers the four in `table`; `verifier` and `secrets` must outlive it.
void register_biometric_commands(CommandTable& table, platform::UserVerifier& verifier,
                                 platform::SecretService& secrets);

}  // namespace quillock

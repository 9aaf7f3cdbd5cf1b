// The host's own commands, selected by exact, case-sensitive name. They need
// no entry in the permission table; the router hands them over only from
// the app's own page in the window "main".
//
//   biometric_status (anything sent is ignored)
//     -> {"available":true,"kind":"polkit"} or {"available":false,"kind":"none"};
//     never fails. The check runs on the blocking pool, bounded.
//   biometric_remove {key}
//     -> null, also when nothing was stored; else the credential store's text.
//     The keyring call runs on the blocking pool.
//   biometric_store {key, secret, reason}
//     -> null after the user was verified and the secret stored;
//     "Biometric verification failed" when not verified; else the verifier's
//     or the credential store's text. Prompt first, then the write.
//   biometric_retrieve {key, reason}
//     -> the stored secret (text), or null when nothing is stored (no
//     prompt); "Biometric verification failed"; else an error text.
//     Read first, then the prompt.
//   protect_text {text}
//     -> padded base64 of (version 1, 12-byte nonce, AES-256-GCM ciphertext,
//     16-byte tag) under the per-user key in the Secret Service.
//   unprotect_text {data}
//     -> the protected text; fails for text that is not base64, damaged
//     data, data protected under another key, and bytes that are not UTF-8.
//   The two protection commands answer on the main thread; only the first
//   one of a run waits for the Secret Service, and that wait is bounded.
//
// Arguments are read in the order shown; the first missing or non-text one
// answers "invalid args `{}` for command `{}`: {}" and ends the command.
// Neither arguments nor the errors that could quote them are ever logged.
#pragma once

#include "shell/command.h"

namespace quillock {

namespace platform {
class SecretService;
class UserVerifier;
}  // namespace platform

class ProtectionKeyCache;

// What the own commands talk to; the desktop's by default, doubles in tests.
struct OwnCommandPlatform {
  platform::UserVerifier* verifier;
  platform::SecretService* secrets;
  ProtectionKeyCache* protection;
};

// polkit on the system bus and the Secret Service on the session bus.
const OwnCommandPlatform& desktop_platform();

// True when `message` named one of the host's own commands (answered now or
// later through `responder`); false otherwise, and the shell answers
// "Command {} not found".
bool dispatch_command(Invocation message, Responder responder);
bool dispatch_command_with(Invocation message, Responder responder, const OwnCommandPlatform& platform);

}  // namespace quillock

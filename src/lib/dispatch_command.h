// The host's own commands, registered in the shell's one command table
// (shell/command_table.h) under these exact, case-sensitive names. They need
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
//   protect_text {text, key?}
//     -> padded base64 of (version 1, 12-byte nonce, AES-256-GCM ciphertext,
//     16-byte tag) under the key named `key`, which is made when the Secret
//     Service confirms it holds none; without `key`, under the one per-user
//     key of earlier versions. A key name is 1 to 64 characters of A-Z, a-z,
//     0-9, '-' and '_', chosen by the page (one per stored secret).
//   unprotect_text {data, key?}
//     -> the protected text; fails for text that is not base64, damaged
//     data, data protected under another key, and bytes that are not UTF-8.
//     A named key that the Secret Service does not hold, or that was
//     forgotten in this run, answers "The key that protected this data is no
//     longer in the keyring" (and is never made by this command).
//   forget_protection_key {key}
//     -> null once the Secret Service holds no key of that name (also when
//     it held none); else the Secret Service's text. From the call on, the
//     run neither makes nor uses that key again: protect_text and
//     unprotect_text with it answer the text above. The removal runs on the
//     blocking pool, after any read of that key still under way.
//   check_data_folder {bytes?}
//     -> {path, problem}: the profile's data folder, and null when a file can
//     be made there and the disk has room for `bytes` (a write just made;
//     0 when absent) four times over and 256 KiB more; else why not, in
//     plain words: "the disk is full", "it is on a read-only disk", "Quillock
//     is not allowed to write there", "it is not a folder", "it does not
//     exist and cannot be made: …", "it cannot be opened: …", or the
//     system's text. Makes the folder when it is missing. Runs on the
//     blocking pool; never fails but for an argument that is not a number.
//   The two protection commands answer on the main thread once the run
//   holds their key; the first use of a key in a run is answered from the
//   blocking pool, once the Secret Service answered or a bounded wait ran
//   out, so the window never waits for the keyring.
//
//   The window registers its own commands in the same table
//   (shell/window_shell.cpp): renew_page, take_page_handover and
//   prepare_page_renewal (shell/page_renewal.h), which start the page afresh
//   in a new web process, answer_close (shell/close_request.h) and
//   set_window_theme (shell/main_window.h).
//
// Arguments are read in the order shown; the first missing or non-text one
// answers "invalid args `{}` for command `{}`: {}" and ends the command.
// Neither arguments nor the errors that could quote them are ever logged.
#pragma once

#include <string>

#include "shell/command_table.h"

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
  std::string data_folder;  // the profile's, which check_data_folder looks at
};

// polkit on the system bus and the Secret Service on the session bus.
const OwnCommandPlatform& desktop_platform();

// Registers the eight commands above in `table`, talking to `platform`,
// which must outlive it. A name the table does not hold is answered
// "Command {} not found" by the router.
void register_own_commands(CommandTable& table, const OwnCommandPlatform& platform);

}  // namespace quillock

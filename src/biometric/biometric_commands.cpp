/*
 * Runs the biometric commands by pairing a user check with keyring access and answering through
 * the Responder. Store and retrieve go through two stages: a worker job checks the calling window
 * and takes the arguments out of the message, then a blocking job prompts and touches the keyring.
 * Status goes straight to a blocking job, and remove does so after reading its key. The jobs for
 * status, store and retrieve hold the verifier by reference, so it must stay alive until they have
 * run.
 */
#include "biometric/biometric_commands.h"

#include <memory>
#include <optional>
#include <string>

#include "shell/command_arguments.h"
#include "shell/task_pool.h"

namespace quillock {

namespace {

using platform::CredentialError;
using platform::SecretBuffer;
using platform::Verification;

// The calling window, as the verifier's parent: only a web view that is its
// window's one and only view (as "main" is) has one.
std::optional<std::string> calling_window(const Invocation& message) {
  // The emptiness test is needed because two empty labels would compare equal. View "main" in
  // window "main" gives "main"; view "side" in window "main" gives nothing, and the callers then
  // reject the command.
  if (message.window_label.empty() || message.webview_label != message.window_label) return std::nullopt;
  return message.window_label;
}

// Reads the named text arguments in order; the first failure answers the
// page and ends the command.
bool read_arguments(Invocation& message, const Responder& responder,
                    std::initializer_list<std::pair<std::string_view, std::string*>> arguments) {
  for (auto [name, value] : arguments) {
    if (auto error = command_string_argument(message, name, *value)) {
      // Values read before the failing one are wiped too: with a good secret and a missing reason,
      // the secret would otherwise stay behind in the caller's string.
      for (auto [unused, read] : arguments) platform::wipe_string(*read);
      wipe_string_arguments(message);
      responder.reject(*error);
      return false;
    }
  }
  // The caller's strings now hold what the command needs, so the message does not have to carry
  // the secret for the rest of the job.
  wipe_string_arguments(message);
  return true;
}

void resolve_secret(const Responder& responder, const SecretBuffer& secret) {
  std::string text(secret.view());
  responder.resolve(std::move(text));
  platform::wipe_string(text);
}

void store_secret_task(const Responder& responder, platform::UserVerifier& verifier, platform::SecretService& secrets,
                       const std::optional<std::string>& window, const std::string& reason, const std::string& key,
                       const SecretBuffer& secret) {
  // The prompt comes first, even when the store would refuse the secret.
  auto outcome = verifier.verify(reason, window);
  // The outcome is either an error text, passed on as it is, or a Verification. Any value of it
  // other than verified gets the one fixed text, and the keyring is not touched.
  if (auto* error = std::get_if<std::string>(&outcome)) return responder.reject(*error);
  if (std::get<Verification>(outcome) != Verification::verified) return responder.reject(kVerificationFailedText);
  auto entry = platform::biometric_credential_entry(secrets, key);
  if (auto* error = std::get_if<CredentialError>(&entry)) return responder.reject(error->text);
  // The optional holds an error only when the write failed, so null is answered below only after a
  // write that reported none.
  if (auto error = std::get<platform::CredentialEntry>(entry).set_password(secret))
    return responder.reject(error->text);
  responder.resolve(nullptr);
}

void retrieve_secret_task(const Responder& responder, platform::UserVerifier& verifier,
                          platform::SecretService& secrets, const std::optional<std::string>& window,
                          const std::string& reason, const std::string& key) {
  // The read comes first: with nothing stored there is nothing to unlock.
  auto entry = platform::biometric_credential_entry(secrets, key);
  if (auto* error = std::get_if<CredentialError>(&entry)) return responder.reject(error->text);
  auto read = std::get<platform::CredentialEntry>(entry).get_password();
  if (auto* error = std::get_if<CredentialError>(&read)) {
    // A missing entry is an ordinary answer here, unlike the other credential errors, which
    // reject.
    if (error->kind == CredentialError::Kind::no_entry) return responder.resolve(nullptr);
    return responder.reject(error->text);
  }
  // The secret stays in memory while the user is prompted. This reference points into read, which
  // lives until the function returns, and a failed prompt returns without passing the secret on.
  const auto& secret = std::get<SecretBuffer>(read);
  auto outcome = verifier.verify(reason, window);
  if (auto* error = std::get_if<std::string>(&outcome)) return responder.reject(*error);
  if (std::get<Verification>(outcome) != Verification::verified) return responder.reject(kVerificationFailedText);
  resolve_secret(responder, secret);
}

}  // namespace

void biometric_status(Responder responder, platform::UserVerifier& verifier) {
  spawn_blocking([responder, &verifier] {
    // Asked once, so that both members of the answer agree: when this is false, the kind is
    // "none".
    const bool available = verifier.available();
    // Written {"available":…,"kind":…}: the members' sorted order is the page's order.
    responder.resolve({{"available", available}, {"kind", available ? verifier.kind() : "none"}});
  });
}

void biometric_remove(Invocation message, Responder responder, platform::SecretService& secrets) {
  std::string key;
  if (auto error = command_string_argument(message, "key", key)) return responder.reject(*error);
  // The entry is made before the job is queued, so a failure here is answered without using the
  // pool. The job then works on its own copy, as this local may be gone when it runs.
  auto entry = platform::biometric_credential_entry(secrets, key);
  if (auto* error = std::get_if<CredentialError>(&entry)) return responder.reject(error->text);
  spawn_blocking([responder, entry = std::get<platform::CredentialEntry>(entry)]() mutable {
    auto error = entry.delete_credential();
    // A key with nothing stored counts as removed, so removing the same key twice answers null
    // both times.
    if (error && error->kind != CredentialError::Kind::no_entry) return responder.reject(error->text);
    responder.resolve(nullptr);
  });
}

void spawn_store_command(Invocation message, Responder responder, platform::UserVerifier& verifier,
                         platform::SecretService& secrets) {
  // The lambda is mutable because read_arguments wipes the message it holds.
  spawn_worker([message = std::move(message), responder, &verifier, &secrets]() mutable {
    auto window = calling_window(message);
    // The window is checked before the arguments: a view that is refused gets this text even when
    // its arguments are missing too.
    if (!window) return responder.reject(kNotAWindowText);
    std::string key, secret, reason;
    if (!read_arguments(message, responder, {{"key", &key}, {"secret", &secret}, {"reason", &reason}})) return;
    // The blocking job captures this pointer, not the buffer, so copying the job does not copy the
    // secret.
    auto owned = std::make_shared<SecretBuffer>(secret.data(), secret.size());
    // The plain string is done with before the job is queued. The job does not name it, so its [=]
    // does not capture it either.
    platform::wipe_string(secret);
    spawn_blocking(
        [=, &verifier, &secrets] { store_secret_task(responder, verifier, secrets, window, reason, key, *owned); });
  });
}

void spawn_retrieve_command(Invocation message, Responder responder, platform::UserVerifier& verifier,
                            platform::SecretService& secrets) {
  spawn_worker([message = std::move(message), responder, &verifier, &secrets]() mutable {
    auto window = calling_window(message);
    if (!window) return responder.reject(kNotAWindowText);
    std::string key, reason;
    // A false return has already been answered by read_arguments; a second answer here would break
    // the rule of one answer for each command.
    if (!read_arguments(message, responder, {{"key", &key}, {"reason", &reason}})) return;
    spawn_blocking(
        [=, &verifier, &secrets] { retrieve_secret_task(responder, verifier, secrets, window, reason, key); });
  });
}

void register_biometric_commands(CommandTable& table, platform::UserVerifier& verifier,
                                 platform::SecretService& secrets) {
  auto* v = &verifier;
  auto* s = &secrets;
  table.add({"biometric_status", CommandThread::blocking_pool, {}, [v](Invocation, const ResolvedScope&, Responder r) {
               biometric_status(std::move(r), *v);
             }});
  table.add(
      {"biometric_remove", CommandThread::blocking_pool, {}, [s](Invocation m, const ResolvedScope&, Responder r) {
         biometric_remove(std::move(m), std::move(r), *s);
       }});
  // The third member lists the fixed texts this command can reject with; error texts from the
  // verifier and the store vary and are not in it.
  table.add({"biometric_store",
             CommandThread::blocking_pool,
             {kVerificationFailedText, kNotAWindowText},
             [v, s](Invocation m, const ResolvedScope&, Responder r) {
               spawn_store_command(std::move(m), std::move(r), *v, *s);
             }});
  table.add({"biometric_retrieve",
             CommandThread::blocking_pool,
             {kVerificationFailedText, kNotAWindowText},
             [v, s](Invocation m, const ResolvedScope&, Responder r) {
               spawn_retrieve_command(std::move(m), std::move(r), *v, *s);
             }});
}

}  // namespace quillock

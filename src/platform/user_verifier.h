// Asks the desktop whether the person at the machine is the signed-in user.
#pragma once

#include <optional>
#include <string>
#include <variant>

namespace quillock::platform {

enum class Verification { verified, not_verified };

// verified, not verified (cancelled, refused, no agent), or an error text.
using VerificationOutcome = std::variant<Verification, std::string>;

class UserVerifier {
 public:
  virtual ~UserVerifier() = default;

  // The kind the page shows when available ("polkit").
  virtual std::string kind() const = 0;

  // Whether a verification can be asked for now. Answers within a short,
  // fixed bound and never prompts; never an error.
  virtual bool available() = 0;

  // Shows the system prompt with `reason` and waits, without a time limit,
  // until the user has answered: call it on a blocking-pool thread only.
  // `parent_window` names the calling window when known.
  virtual VerificationOutcome verify(const std::string& reason, const std::optional<std::string>& parent_window) = 0;
};

}  // namespace quillock::platform

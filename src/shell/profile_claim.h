// One program per profile. The first start takes the lock of the profile's
// data folder and listens beside it; a later start hands over to it (the
// running window comes to the front, as a GTK application's does) and ends.
// A start with another data folder has another lock and is unaffected. The
// lock, not the session bus, decides: it holds with no bus, and across buses.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace quillock {

struct ClaimOptions {
  // False under automation: a driver must drive the window it started, so
  // such a start waits for the program before it to end instead.
  bool hand_over = true;
  // How long a start tries before it gives up on a holder that neither
  // answers nor ends (one that is still ending, or still starting up).
  std::chrono::milliseconds wait_limit{10000};
  // The desktop's startup-notification id (DESKTOP_STARTUP_ID) or activation
  // token (XDG_ACTIVATION_TOKEN) of this start, passed on in a hand-over.
  std::string startup_id;
};

class ProfileHold;

// The running program took the start over: this one ends.
struct HandedOver {};

// The profile held, a start handed over, or the text that says why neither.
using ProfileClaim = std::variant<std::unique_ptr<ProfileHold>, HandedOver, std::string>;

// Takes the profile whose data folder is `folder` (made when missing), or
// hands over to the program holding it.
ProfileClaim claim_profile(const std::string& folder, const ClaimOptions& options);

// The profile held by this program, for as long as it lives.
class ProfileHold {
 public:
  ~ProfileHold();
  ProfileHold(const ProfileHold&) = delete;
  ProfileHold& operator=(const ProfileHold&) = delete;

  // False when the folder could not be locked because it cannot be written:
  // a second program cannot overwrite anything there either.
  bool locked() const;

  // Each later start is answered by calling `present` on the main loop with
  // its startup id (empty when it had none).
  void on_hand_over(std::function<void(const std::string& startup_id)> present);

 private:
  friend ProfileClaim claim_profile(const std::string&, const ClaimOptions&);
  struct Impl;
  explicit ProfileHold(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The startup id of this start, from the environment.
std::string startup_id_from_environment();

}  // namespace quillock

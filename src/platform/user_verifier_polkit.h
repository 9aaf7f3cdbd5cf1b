// The user verifier over polkit: the action com.hollisk.quillock.unlock
// (config/com.hollisk.quillock.policy, defaults auth_self), checked for our
// own process with user interaction allowed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "build_info/build_info.h"
#include "platform/user_verifier.h"

namespace quillock::platform {

inline constexpr std::string_view kUnlockAction = QUILLOCK_APP_ID ".unlock";

// Talks to the polkit authority on the system bus, or on the bus at
// `bus_address` when one is given.
std::unique_ptr<UserVerifier> make_polkit_verifier(std::optional<std::string> bus_address = std::nullopt);

}  // namespace quillock::platform

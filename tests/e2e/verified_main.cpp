// Quillock with a user verifier that passes every check, for the end-to-end
// road of system-authentication unlock: the headless test desktop has no
// polkit agent. The Secret Service is the real one. Built only for the tests.
#include <string>
#include <vector>

#include "lib/dispatch_command.h"
#include "lib/run.h"
#include "mock/scripted_user_verifier.h"

int main(int argc, char** argv) {
  using namespace quillock;
  static testing::ScriptedUserVerifier verifier;
  static const OwnCommandPlatform platform = [] {
    OwnCommandPlatform desktop = desktop_platform();
    desktop.verifier = &verifier;
    return desktop;
  }();
  run(parse_options({argv + 1, argv + argc}), platform);
}

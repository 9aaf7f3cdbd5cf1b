// Quillock: a desktop client for self-hosted Vaultwarden servers.
#include <string>
#include <vector>

#include "lib/run.h"

namespace quillock {
[[noreturn]] void program_entry(int argc, char** argv) { run(parse_options({argv + 1, argv + argc})); }
}  // namespace quillock

int main(int argc, char** argv) { quillock::program_entry(argc, argv); }

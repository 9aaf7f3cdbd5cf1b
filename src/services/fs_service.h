// File writing for the "fs" service.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillock::services {

// Writes `bytes` to a new file of mode 0600 beside `path`, then renames it
// over `path`, so a reader never sees half a file and a failure leaves the
// old file as it was. Answers the error text on failure.
std::optional<std::string> write_file_atomically(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace quillock::services

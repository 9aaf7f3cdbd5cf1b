// Whether a folder can take a write now. The web view keeps a write to
// local storage that the disk refused in memory and tells the page nothing,
// so the host looks at the folder itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillock::platform {

// Room a write of `bytes` needs beyond them: the storage writes a log and
// pages of its own before the data reaches its file.
inline constexpr std::uint64_t kWriteRoomFactor = 4;
inline constexpr std::uint64_t kWriteRoomMargin = 256 * 1024;

// Nothing when a file can be made in `path` and the disk holds room for
// `bytes` more; else why not, in plain words ("the disk is full", "it is on a
// read-only disk", ...). Makes the folder first when it is not there.
std::optional<std::string> folder_write_problem(const std::string& path, std::uint64_t bytes);

}  // namespace quillock::platform

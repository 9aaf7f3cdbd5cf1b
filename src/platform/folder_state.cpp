#include "platform/folder_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace quillock::platform {

namespace {

std::string reason_of(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return "the disk is full";
    case EROFS:
      return "it is on a read-only disk";
    case EACCES:
    case EPERM:
      return "Quillock is not allowed to write there";
    default:
      return std::strerror(error);
  }
}

// Makes the missing folders of `path`, each with mode 0700.
int make_folders(const std::string& path) {
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

}  // namespace

std::optional<std::string> folder_write_problem(const std::string& path, std::uint64_t bytes) {
  if (path.empty() || path.front() != '/') return std::string("it is not a full path");
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return "it cannot be opened: " + reason_of(errno);
    if (int error = make_folders(path)) return "it does not exist and cannot be made: " + reason_of(error);
  } else if (!S_ISDIR(info.st_mode)) {
    return std::string("it is not a folder");
  }

  // A file that is made and removed again: the one test of a read-only disk,
  // of a folder without the right to write, and of a disk out of inodes.
  std::string probe = path + "/.write-check-XXXXXX";
  int fd = mkstemp(probe.data());
  if (fd < 0) return reason_of(errno);
  close(fd);
  unlink(probe.c_str());

  struct statvfs disk {};
  if (statvfs(path.c_str(), &disk) != 0) return reason_of(errno);
  const std::uint64_t room = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
  if (room < bytes * kWriteRoomFactor + kWriteRoomMargin) return reason_of(ENOSPC);
  return std::nullopt;
}

}  // namespace quillock::platform

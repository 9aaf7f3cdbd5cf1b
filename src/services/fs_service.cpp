/*
 * Writes a request's raw body to the file named by its "path" header. The command decodes the
 * header, then requires an absolute path, the scope's consent and a body, in that order, before
 * any disk work is queued on the blocking pool. The write's optional error text decides whether
 * the page gets a rejection or null.
 */
#include "services/fs_service.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "services/services.h"
#include "shell/task_pool.h"

namespace quillock::services {

namespace {

// Turns "/tmp/a%20b.txt" into "/tmp/a b.txt" in the file system's encoding; a missing, malformed
// or empty value gives nullopt.
std::optional<std::string> header_path(const Invocation& inv) {
  auto it = inv.headers.find("path");
  if (it == inv.headers.end()) return std::nullopt;
  gchar* raw = g_uri_unescape_string(it->second.c_str(), nullptr);
  if (raw == nullptr) return std::nullopt;
  std::string path = raw;
  g_free(raw);
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  // The page names files in text; the file system's encoding is GLib's concern.
  if (!g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr)) return std::nullopt;
  gchar* name = g_filename_from_utf8(path.c_str(), -1, nullptr, nullptr, nullptr);
  if (name == nullptr) return std::nullopt;
  path = name;
  g_free(name);
  return path;
}

}  // namespace

std::optional<std::string> write_file_atomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  auto failed = [&](int err) { return "failed to write file at path: " + path + " with error: " + std::strerror(err); };
  gchar* folder = g_path_get_dirname(path.c_str());
  gchar* name = g_path_get_basename(path.c_str());
  // The temporary file shares the target's folder because rename cannot cross file systems. For
  // "/srv/a.txt" the template is "/srv/.a.txt.XXXXXX", and mkostemp fills in the last six
  // characters in place.
  std::string temp = std::string(folder) + "/." + name + ".XXXXXX";
  g_free(folder);
  g_free(name);
  // mkstemp makes the file with mode 0600 whatever the umask.
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return failed(errno);
  std::size_t done = 0;
  // write may take fewer bytes than asked: if 4 of 10 go, the next call starts at offset 4 with 6
  // left. Empty input skips the loop and yields an empty file.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, as close and unlink may overwrite errno.
      const int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return failed(err);
    }
    done += static_cast<std::size_t>(n);
  }
  // Syncing before the rename keeps a crash from leaving the final name on data that never reached
  // the disk.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return failed(err);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return failed(err);
  }
  return std::nullopt;
}

ServiceRegistration fs_service() {
  ServiceRegistration service{"fs", std::nullopt, {}};
  service.add("write_file", CommandThread::blocking_pool,
              {"forbidden path: <path>"}) = [](Invocation inv, const ResolvedScope& scope, Responder r) {
    auto path = header_path(inv);
    if (!path) return r.reject("write_file needs the file's path, percent-encoded, in the header \"path\"");
    if (!g_path_is_absolute(path->c_str())) return r.reject("the path must be absolute: " + *path);
    // The scope sees the decoded path, the same string that is later written to.
    if (!scope_admits(scope, "path", *path)) return r.reject("forbidden path: " + *path);
    if (!inv.body) return r.reject("write_file needs the file's bytes as the request body");
    spawn_blocking([path = *path, bytes = std::move(*inv.body), r] {
      if (auto error = write_file_atomically(path, bytes))
        r.reject(*error);
      else
        r.resolve(nullptr);
    });
  };
  return service;
}

}  // namespace quillock::services

#include "shell/profile_claim.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/file.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace quillock {

namespace {

constexpr const char* kLockName = "instance.lock";
constexpr const char* kSocketName = "instance.socket";
constexpr const char* kPresent = "present";
constexpr guint kAnswerSeconds = 2;
constexpr gulong kRetryMicroseconds = 50'000;

// What a hand-over calls on the main loop; shared with the jobs that may still run when the hold goes.
struct Presenter {
  std::mutex mutex;
  std::function<void(const std::string&)> present;
};

// A socket address holds at most 107 bytes of path: a longer folder is
// reached through a descriptor of the folder itself (Linux resolves
// /proc/self/fd/N as the folder).
std::string socket_path(const std::string& folder, int& folder_fd) {
  std::string direct = folder + "/" + kSocketName;
  if (direct.size() < sizeof(sockaddr_un::sun_path)) return direct;
  folder_fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return direct;
  return "/proc/self/fd/" + std::to_string(folder_fd) + "/" + kSocketName;
}

// One line of printable text: the id is the other start's, and ends the request line.
std::string one_line(const std::string& text) {
  std::string out;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
  return out;
}

gboolean present_on_main_loop(gpointer data) {
  auto* job = static_cast<std::pair<std::shared_ptr<Presenter>, std::string>*>(data);
  std::function<void(const std::string&)> present;
  {
    std::lock_guard lock(job->first->mutex);
    present = job->first->present;
  }
  if (present) present(job->second);
  delete job;
  return G_SOURCE_REMOVE;
}

// A later start's request, on a thread of the service: "present <startup id>", answered "ok".
gboolean on_request(GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  const auto presenter = *static_cast<std::shared_ptr<Presenter>*>(data);
  GSocket* socket = g_socket_connection_get_socket(connection);
  g_socket_set_timeout(socket, kAnswerSeconds);
  // The folder is the user's alone; a peer of another user is not answered all the same.
  GCredentials* peer = g_socket_get_credentials(socket, nullptr);
  const bool own = peer && g_credentials_get_unix_user(peer, nullptr) == getuid();
  if (peer) g_object_unref(peer);
  if (!own) return TRUE;

  GDataInputStream* lines = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection)));
  gchar* line = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr);
  const std::string request = line ? line : "";
  g_free(line);
  g_object_unref(lines);
  const std::string prefix = std::string(kPresent) + " ";
  if (request != kPresent && request.rfind(prefix, 0) != 0) return TRUE;

  const std::string id = request.size() > prefix.size() ? request.substr(prefix.size()) : "";
  g_main_context_invoke(nullptr, present_on_main_loop,
                        new std::pair<std::shared_ptr<Presenter>, std::string>(presenter, id));
  g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(connection)), "ok\n", 3, nullptr, nullptr,
                            nullptr);
  return TRUE;
}

// Asks the holder of `folder` to bring its window to the front; true once it said it will.
bool hand_over(const std::string& folder, const std::string& startup_id) {
  int folder_fd = -1;
  const std::string path = socket_path(folder, folder_fd);
  GSocketClient* client = g_socket_client_new();
  g_socket_client_set_timeout(client, kAnswerSeconds);
  GSocketAddress* address = g_unix_socket_address_new(path.c_str());
  GSocketConnection* connection = g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
  bool answered = false;
  if (connection) {
    const std::string request = std::string(kPresent) + " " + one_line(startup_id) + "\n";
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    if (g_output_stream_write_all(out, request.data(), request.size(), nullptr, nullptr, nullptr)) {
      GDataInputStream* lines = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection)));
      gchar* line = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr);
      answered = line && std::string(line) == "ok";
      g_free(line);
      g_object_unref(lines);
    }
    g_object_unref(connection);
  }
  g_object_unref(address);
  g_object_unref(client);
  if (folder_fd >= 0) close(folder_fd);
  return answered;
}

}  // namespace

struct ProfileHold::Impl {
  int lock_fd = -1;
  int folder_fd = -1;
  GSocketService* service = nullptr;
  std::shared_ptr<Presenter> presenter = std::make_shared<Presenter>();
  // Handed to the service's jobs; freed with the signal's closure, after any job still running.
  std::shared_ptr<Presenter>* service_data = nullptr;

  ~Impl() {
    if (service) {
      g_socket_service_stop(service);
      g_socket_listener_close(G_SOCKET_LISTENER(service));
      g_signal_handlers_disconnect_by_data(service, service_data);
      g_object_unref(service);
    }
    if (folder_fd >= 0) close(folder_fd);
    if (lock_fd >= 0) close(lock_fd);
  }

  // Listens for later starts; without it the lock still holds, and they wait and say so.
  void listen(const std::string& folder) {
    const std::string path = socket_path(folder, folder_fd);
    // Left by a holder that ended without removing it: the lock says none runs now.
    unlink(path.c_str());
    GSocketAddress* address = g_unix_socket_address_new(path.c_str());
    service = g_threaded_socket_service_new(2);
    GError* error = nullptr;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                       G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error)) {
      std::fprintf(stderr, "quillock: later starts cannot hand over: %s\n", error->message);
      g_error_free(error);
    } else {
      service_data = new std::shared_ptr<Presenter>(presenter);
      g_signal_connect_data(
          service, "run", G_CALLBACK(on_request), service_data,
          +[](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Presenter>*>(data); }, GConnectFlags{});
      g_socket_service_start(service);
    }
    g_object_unref(address);
  }
};

ProfileHold::ProfileHold(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ProfileHold::~ProfileHold() = default;

bool ProfileHold::locked() const { return impl_->lock_fd >= 0; }

void ProfileHold::on_hand_over(std::function<void(const std::string& startup_id)> present) {
  std::lock_guard lock(impl_->presenter->mutex);
  impl_->presenter->present = std::move(present);
}

ProfileClaim claim_profile(const std::string& folder, const ClaimOptions& options) {
  auto impl = std::make_unique<ProfileHold::Impl>();
  g_mkdir_with_parents(folder.c_str(), 0700);
  const std::string lock_path = folder + "/" + kLockName;
  // A lock file that is there already locks on a read-only disk too.
  int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) fd = open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
  // No lock file can be made: the folder cannot be written, so no second program can overwrite anything in it.
  if (fd < 0) return std::unique_ptr<ProfileHold>(new ProfileHold(std::move(impl)));

  const auto deadline = std::chrono::steady_clock::now() + options.wait_limit;
  while (true) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      impl->lock_fd = fd;
      impl->listen(folder);
      return std::unique_ptr<ProfileHold>(new ProfileHold(std::move(impl)));
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      // A file system without locks: run unguarded rather than not at all.
      close(fd);
      return std::unique_ptr<ProfileHold>(new ProfileHold(std::move(impl)));
    }
    if (options.hand_over && hand_over(folder, options.startup_id)) {
      close(fd);
      return HandedOver{};
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      close(fd);
      return "Quillock is already running with the data folder " + folder +
             (options.hand_over ? ", and it does not answer" : ", and it did not end in time");
    }
    g_usleep(kRetryMicroseconds);
  }
}

std::string startup_id_from_environment() {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
    if (const char* value = std::getenv(name); value && *value) return value;
  return "";
}

}  // namespace quillock

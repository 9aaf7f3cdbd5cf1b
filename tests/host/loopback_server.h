// A tiny HTTP/1.1 server on 127.0.0.1 for the host tests: one thread per
// connection, one request per connection, answered by a handler that writes
// raw bytes to the socket.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillock::testing {

// One parsed request. A repeated header keeps its last value, because the parser assigns by name.
struct SeenRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// The constructor binds and listens before it starts the acceptor, so a client may connect as soon
// as it knows the port. The handler runs on the connection's own thread, possibly several at a
// time, and must leave the socket open: the server closes it once the handler returns.
class LoopbackServer {
 public:
  using Handler = std::function<void(const SeenRequest&, int socket)>;

  explicit LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 16);
    // sin_port was left at zero, so the system picks a free port and getsockname has to read it
    // back.
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~LoopbackServer() {
    // Shutting the listener down wakes a blocked accept, which lets the acceptor end. The acceptor
    // is joined first because it adds to connections_; after that, each handler must return before
    // destruction can finish.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    acceptor_.join();
    for (auto& t : connections_) t.join();
  }

  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  std::vector<SeenRequest> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  static void send_all(int socket, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed peer an
      // error return instead of a SIGPIPE, which would end the test process.
      ssize_t n = ::send(socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

 private:
  void accept_loop() {
    while (!stopping_) {
      int s = ::accept(listener_, nullptr, nullptr);
      if (s < 0) return;
      connections_.emplace_back([this, s] {
        SeenRequest request;
        if (read_request(s, request)) {
          {
            // Recorded before the handler answers, so a client that has its reply finds the
            // request in seen(). The lock ends with this block, so a slow handler does not hold up
            // other connections.
            std::lock_guard lock(mutex_);
            seen_.push_back(request);
          }
          handler_(request, s);
        }
        ::close(s);
      });
    }
  }

  static bool read_request(int s, SeenRequest& out) {
    std::string data;
    char buf[65536];
    std::size_t end;
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = ::recv(s, buf, sizeof buf, 0);
      if (n <= 0) return false;
      data.append(buf, static_cast<std::size_t>(n));
    }
    std::string head = data.substr(0, end);
    // The last recv may have read past the blank line; those bytes are the start of the body.
    out.body = data.substr(end + 4);
    std::size_t line_end = head.find("\r\n");
    std::string first = head.substr(0, line_end);
    out.method = first.substr(0, first.find(' '));
    // The target lies between the first and last space: in "GET /a HTTP/1.1" these are at 3 and 6,
    // so two characters from index 4 give "/a".
    out.target = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
    std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
      std::size_t next = head.find("\r\n", pos);
      // The last header line has no line break left, since head was cut before the blank line. It
      // runs to the end, and pos then passes head.size() and ends the loop.
      if (next == std::string::npos) next = head.size();
      std::string line = head.substr(pos, next - pos);
      auto colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        out.headers[name] = value;
      }
      pos = next + 2;
    }
    std::size_t length = out.headers.count("content-length") ? std::stoul(out.headers["content-length"]) : 0;
    while (out.body.size() < length) {
      ssize_t n = ::recv(s, buf, sizeof buf, 0);
      if (n <= 0) return false;
      out.body.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> connections_;  // touched by the acceptor only
  std::mutex mutex_;
  std::vector<SeenRequest> seen_;
};

}  // namespace quillock::testing

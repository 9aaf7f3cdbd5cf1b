#include "services/http_service.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <sstream>
#include <thread>

#include "loopback_server.h"
#include "service_call.h"
#include "services/services.h"

namespace quillock {
namespace {

using testing::call;
using testing::LoopbackServer;
using testing::SeenRequest;

std::string base64(std::string_view bytes) {
  gchar* t = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out = t;
  g_free(t);
  return out;
}

// The token of a body address, or "" for anything else.
std::string token_of(const nlohmann::json& address) {
  const std::string prefix = "quillock://localhost/__body/";
  if (!address.is_string()) return "";
  const auto& text = address.get_ref<const std::string&>();
  return text.starts_with(prefix) ? text.substr(prefix.size()) : "";
}

// Two bodies alike; else where they part, without printing megabytes.
::testing::AssertionResult same_bytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return ::testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                       << " were wanted; they differ from byte " << at;
}

struct Pulled {
  std::string bytes;
  std::optional<std::string> error;  // the text that ended the body, if one did
  std::size_t pulls = 0;             // pulls that found bytes
};

// Reads a response body to its end (or to `limit` bytes) the way the app
// scheme's stream does: a pull that finds nothing waits for its wake-up.
Pulled pull_all(BodySource& source, std::size_t read_size = 8192, std::size_t limit = SIZE_MAX) {
  struct Wake {
    std::mutex mutex;
    std::condition_variable cv;
    bool woken = false;
  };
  Pulled out;
  std::vector<std::uint8_t> buffer(read_size);
  while (out.bytes.size() < limit) {
    auto wake = std::make_shared<Wake>();
    BodyRead read = source.pull(buffer.data(), buffer.size(), [wake] {
      std::lock_guard lock(wake->mutex);
      wake->woken = true;
      wake->cv.notify_all();
    });
    if (read.kind == BodyRead::Kind::kBytes) {
      out.bytes.append(reinterpret_cast<const char*>(buffer.data()), read.size);
      ++out.pulls;
    } else if (read.kind == BodyRead::Kind::kEnd) {
      return out;
    } else if (read.kind == BodyRead::Kind::kError) {
      out.error = read.error;
      return out;
    } else {
      std::unique_lock lock(wake->mutex);
      if (!wake->cv.wait_for(lock, std::chrono::seconds(60), [&] { return wake->woken; })) {
        out.error = "no wake-up";
        return out;
      }
    }
  }
  return out;
}

// Reads a response body part by part from its first address, as the page
// does: each part's address is taken (which hands out the next part's
// address), a whole part is read to its size only (it ends once the next
// one is taken), and a part shorter than the part size is the last.
Pulled read_body(BodyExchange& bodies, const nlohmann::json& first, std::size_t* parts = nullptr) {
  Pulled out;
  std::string address = first.get<std::string>();
  while (true) {
    auto source = bodies.take_source(token_of(address));
    if (!source) return {out.bytes, "no body at " + address, out.pulls};
    address = source->next_part();
    auto part = pull_all(*source, 8192, services::kHttpBodyPart);
    out.bytes += part.bytes;
    out.pulls += part.pulls;
    if (parts) ++*parts;
    if (part.error) return {out.bytes, part.error, out.pulls};
    if (part.bytes.size() < services::kHttpBodyPart) return out;
  }
}

struct Response {
  nlohmann::json head;  // the answer of fetch_send
  std::string body;
  std::size_t pulls = 0;
};

// One chunk's answer, waiting for it as the page does.
BodyWrite write_chunk(BodySink& sink, std::string_view bytes) {
  auto answer = std::make_shared<std::promise<BodyWrite>>();
  auto answered = answer->get_future();
  sink.write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
             [answer](BodyWrite written) { answer->set_value(std::move(written)); });
  if (answered.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return {false, "no answer"};
  return answered.get();
}

// The page's road: fetch, fetch_send, then the body's address read to its
// end through the exchange, as the app scheme would.
class HttpClient {
 public:
  explicit HttpClient(std::shared_ptr<services::HttpTransport> transport)
      : service_(services::http_service(std::move(transport), bodies_)) {}

  BodyExchange& bodies() { return bodies_; }
  Answer open(nlohmann::json args) { return call(service_, "fetch", std::move(args)); }
  // fetch_send's answer; a transfer that failed before its head answers its
  // failure, given here as an error whose value is the failure.
  Answer send(std::uint64_t rid) {
    auto sent = call(service_, "fetch_send", {{"rid", rid}});
    if (!sent.ok || !sent.value.contains("failure")) return sent;
    return {false, sent.value.at("failure"), sent.value.at("failure").at("message")};
  }
  Answer cancel(std::uint64_t rid) { return call(service_, "fetch_cancel", {{"rid", rid}}); }
  Answer cancel_body(std::uint64_t rid) { return call(service_, "fetch_cancel_body", {{"rid", rid}}); }

  // Writes `body` in chunks of `chunk` bytes from the first chunk's address;
  // the error text of the first refused chunk, or the last answer ("" once complete).
  BodyWrite write(const nlohmann::json& address, std::string_view body, std::size_t chunk) {
    BodyWrite written{true, address.get<std::string>()};
    for (std::size_t at = 0; at < body.size(); at += chunk) {
      auto sink = bodies_.take_sink(token_of(written.text));
      if (!sink) return {false, "no body at " + written.text};
      auto bytes = body.substr(at, chunk);
      written = write_chunk(*sink, bytes);
      if (!written.ok || written.text.empty()) return written;
    }
    return written;
  }

  // fetch_send's answer and the body's first part, read as the page does.
  std::pair<Answer, Pulled> first_part(nlohmann::json args) {
    auto sent = send(open(std::move(args)).value);
    if (!sent.ok) return {sent, {}};
    auto source = bodies_.take_source(token_of(sent.value.at("body")));
    if (!source) return {sent, {"", "no body at the answered address"}};
    return {sent, pull_all(*source)};
  }

  std::variant<std::string, Response> fetch(nlohmann::json args) {
    failure_ = nullptr;
    auto opened = open(std::move(args));
    if (!opened.ok) return opened.error;
    auto sent = send(opened.value.get<std::uint64_t>());
    if (!sent.ok) {
      failure_ = sent.value;
      return sent.error;
    }
    if (sent.value.at("partSize") != services::kHttpBodyPart) return std::string("another part size");
    auto pulled = read_body(bodies_, sent.value.at("body"));
    if (pulled.error) {
      failure_ = cancel_body(sent.value.at("rid")).value;
      return *pulled.error;
    }
    // Nothing is left of the transfer after its end.
    if (bodies_.size() != 0) return std::string("an address outlived the body's end");
    if (!cancel_body(sent.value.at("rid")).value.is_null()) return std::string("the body handle outlived its end");
    return Response{sent.value, std::move(pulled.bytes), pulled.pulls};
  }

  // The failure (kind, message, …) that ended the last failed `fetch`.
  const nlohmann::json& failure() const { return failure_; }

 private:
  BodyExchange bodies_;
  nlohmann::json failure_;
  ServiceRegistration service_;
};

// Headers travel as a list of [name, value] pairs.
nlohmann::json pairs(const std::vector<std::pair<std::string, std::string>>& list) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [name, value] : list) out.push_back(nlohmann::json::array({name, value}));
  return out;
}

std::string header(const nlohmann::json& head, const std::string& name) {
  for (const auto& pair : head.at("headers"))
    if (g_ascii_strcasecmp(pair[0].get<std::string>().c_str(), name.c_str()) == 0) return pair[1];
  return "<absent>";
}

void reply(int socket, const std::string& status, const std::string& headers, const std::string& body) {
  LoopbackServer::send_all(socket, "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " +
                                       std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

std::string all_bytes(std::size_t size) {
  std::string out;
  for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<char>((i * 31 + i / 256) & 0xff));
  return out;
}

class HttpService : public ::testing::Test {
 protected:
  HttpClient client_{services::make_curl_transport(services::compiled_root_bundle(), services::http_user_agent())};
  // The same service with a stall limit short enough for a test.
  HttpClient impatient_{services::make_curl_transport(services::compiled_root_bundle(), services::http_user_agent(),
                                                      {std::chrono::seconds(30), std::chrono::seconds(1)})};
  LoopbackServer server_{[this](const SeenRequest& r, int s) { handle(r, s); }};
  // Another origin that redirects must not reach.
  LoopbackServer elsewhere_{[](const SeenRequest&, int s) { reply(s, "200 OK", "", "stolen"); }};
  std::promise<void> cancelled_seen_;

  void handle(const SeenRequest& r, int s) {
    if (r.target == "/hello") {
      reply(s, "201 Created", "X-One: a\r\nX-Two: b b\r\nContent-Type: text/plain\r\n", "hello, world");
    } else if (r.target == "/echo") {
      reply(s, "200 OK", "Content-Type: application/octet-stream\r\n", r.body);
    } else if (r.target == "/chunked") {
      std::string out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
      for (const char* part : {"first,", "second,", "third"}) {
        std::ostringstream size;
        size << std::hex << std::strlen(part) << "\r\n";
        out += size.str() + part + "\r\n";
      }
      LoopbackServer::send_all(s, out + "0\r\n\r\n");
    } else if (r.target == "/large") {
      reply(s, "200 OK", "", all_bytes(3 * 1024 * 1024 + 17));
    } else if (r.target == "/empty") {
      LoopbackServer::send_all(s, "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    } else if (r.target == "/redirect") {
      reply(s, "302 Found", "Location: /hello\r\n", "");
    } else if (r.target == "/redirect-ftp") {
      reply(s, "302 Found", "Location: ftp://127.0.0.1/file\r\n", "");
    } else if (r.target.starts_with("/redirect-to?")) {
      reply(s, "307 Temporary Redirect", "Location: " + r.target.substr(std::strlen("/redirect-to?")) + "\r\n", "");
    } else if (r.target == "/endless") {
      // A chunked body that never ends, until the client goes away.
      const std::string block(64 * 1024, 'e');
      std::ostringstream size;
      size << std::hex << block.size() << "\r\n";
      std::string out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
      while (::send(s, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size()))
        out = size.str() + block + "\r\n";
    } else if (r.target == "/trickle") {
      // One byte of the body now and then, each soon enough for the stall timer.
      LoopbackServer::send_all(s, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nx");
      for (int i = 0; i < 100 && ::send(s, "x", 1, MSG_NOSIGNAL) == 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    } else if (r.target == "/not-http") {
      LoopbackServer::send_all(s, "SSH-2.0-OpenSSH_9.2\r\n");
    } else if (r.target == "/nothing") {
      // Closes without a byte of answer.
    } else if (r.target == "/reset") {
      linger abort{1, 0};  // the close sends a reset
      ::setsockopt(s, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    } else if (r.target == "/cut") {
      LoopbackServer::send_all(s, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(10, 'x'));
    } else if (r.target == "/loop") {
      reply(s, "302 Found", "Location: /loop\r\n", "");
    } else if (r.target == "/set-cookie") {
      reply(s, "200 OK", "Set-Cookie: session=abc123; Path=/\r\n", "");
    } else if (r.target == "/stall") {
      // Part of the body, then nothing until the client goes away.
      LoopbackServer::send_all(s, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'x'));
      char c;
      while (::recv(s, &c, 1, 0) > 0) {
      }
      cancelled_seen_.set_value();
    } else if (r.target == "/latin1") {
      // Latin-1 bytes in the status text and a file name, UTF-8 bytes in another header.
      reply(s, "200 R\xe9ussi",
            "Content-Disposition: attachment; filename=\"r\xe9sum\xe9.pdf\"\r\nX-Utf8: \xc3\xa9\r\n", "ok");
    } else if (r.target == "/silent" || r.target == "/half") {
      // Accepts the request, then sends nothing (or half a body) until the client goes away.
      if (r.target == "/half")
        LoopbackServer::send_all(s, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(10, 'x'));
      char c;
      while (::recv(s, &c, 1, 0) > 0) {
      }
    } else {
      reply(s, "404 Not Found", "", "");
    }
  }

  nlohmann::json get(const std::string& path) {
    return {{"method", "GET"}, {"url", server_.url(path)}, {"headers", nlohmann::json::array()}};
  }

  // The page starts reading "/large" only after `wait`, longer than the
  // client's time limits: waiting for the page is not the server's slowness.
  void expect_a_late_read_served(HttpClient& client, std::chrono::milliseconds wait) {
    auto sent = client.send(client.open(get("/large")).value);
    ASSERT_TRUE(sent.ok) << sent.error;
    std::this_thread::sleep_for(wait);
    auto body = client.bodies().take_source(token_of(sent.value.at("body")));
    ASSERT_NE(body, nullptr);
    auto pulled = pull_all(*body);
    EXPECT_EQ(pulled.error, std::nullopt);
    EXPECT_EQ(pulled.bytes.size(), 3u * 1024 * 1024 + 17);
  }
};

TEST_F(HttpService, StatusHeadersAndBodyRoundTrip) {
  auto args = get("/hello");
  args["headers"] = pairs({{"X-Request", "from the page"}, {"Accept", "text/plain"}});
  auto result = client_.fetch(args);
  ASSERT_TRUE(std::holds_alternative<Response>(result)) << std::get<std::string>(result);
  auto& response = std::get<Response>(result);
  EXPECT_EQ(response.head.at("status"), 201);
  EXPECT_EQ(response.head.at("statusText"), "Created");
  EXPECT_EQ(response.head.at("url"), server_.url("/hello"));
  EXPECT_EQ(header(response.head, "X-One"), "a");
  EXPECT_EQ(header(response.head, "X-Two"), "b b");
  EXPECT_EQ(response.body, "hello, world");

  auto seen = server_.seen().back();
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.headers.at("x-request"), "from the page");
  EXPECT_EQ(seen.headers.at("user-agent"), services::http_user_agent());
  EXPECT_TRUE(services::http_user_agent().starts_with("quillock-http/"));
}

TEST_F(HttpService, ThePagesUserAgentIsKept) {
  auto args = get("/hello");
  args["headers"] = pairs({{"user-agent", "page agent"}});
  ASSERT_TRUE(std::holds_alternative<Response>(client_.fetch(args)));
  EXPECT_EQ(server_.seen().back().headers.at("user-agent"), "page agent");
}

TEST_F(HttpService, BodiesOfEveryShape) {
  struct Case {
    std::string method;
    std::string path;
    std::optional<std::string> request_body;
    std::string expected_body;
  };
  const std::string binary = all_bytes(70000);
  const Case cases[] = {
      {"POST", "/echo", binary, binary},  // every byte value, both ways
      {"PUT", "/echo", std::string("\0\1\0", 3), std::string("\0\1\0", 3)},
      {"POST", "/echo", std::nullopt, ""},
      {"GET", "/chunked", std::nullopt, "first,second,third"},           // chunked transfer coding
      {"GET", "/large", std::nullopt, all_bytes(3 * 1024 * 1024 + 17)},  // many chunks, reader-paced
      {"GET", "/empty", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    nlohmann::json args = get(c.path);
    args["method"] = c.method;
    if (c.request_body) args["body"] = base64(*c.request_body);
    auto result = client_.fetch(args);
    ASSERT_TRUE(std::holds_alternative<Response>(result)) << c.path << ": " << std::get<std::string>(result);
    const auto& response = std::get<Response>(result);
    EXPECT_EQ(response.body.size(), c.expected_body.size()) << c.method << " " << c.path;
    EXPECT_TRUE(response.body == c.expected_body) << c.method << " " << c.path;
    EXPECT_EQ(server_.seen().back().method, c.method);
  }
  EXPECT_GT(std::get<Response>(client_.fetch(get("/large"))).pulls, 4u);
}

TEST_F(HttpService, ABodyWrittenInChunks) {
  const std::string body = all_bytes(5 * 1024 * 1024 + 3);
  auto args = get("/echo");
  args["method"] = "POST";
  args["bodyLength"] = body.size();
  auto opened = client_.open(args);
  ASSERT_TRUE(opened.ok) << opened.error;
  const auto rid = opened.value.at("rid").get<std::uint64_t>();
  const std::string first = token_of(opened.value.at("body"));
  ASSERT_EQ(first.size(), 64u);

  // Each chunk goes to the address the previous one answered.
  auto written = client_.write(opened.value.at("body"), std::string_view(body).substr(0, body.size() - 10), 2 << 20);
  ASSERT_TRUE(written.ok) << written.text;
  // The answer waits for the announced length.
  EXPECT_EQ(client_.send(rid).error, "the request body is incomplete: 10 bytes are missing");
  written = client_.write(written.text, std::string_view(body).substr(body.size() - 10), 2 << 20);
  ASSERT_TRUE(written.ok) << written.text;
  EXPECT_EQ(written.text, "");
  EXPECT_EQ(client_.bodies().take_sink(first), nullptr);
  EXPECT_EQ(client_.bodies().size(), 0u);

  auto sent = client_.send(rid);
  ASSERT_TRUE(sent.ok) << sent.error;
  auto echoed = read_body(client_.bodies(), sent.value.at("body"));
  EXPECT_EQ(echoed.error, std::nullopt);
  EXPECT_TRUE(echoed.bytes == body);
  EXPECT_EQ(server_.seen().back().headers.at("content-length"), std::to_string(body.size()));
}

struct RefusedCase {
  nlohmann::json change;
  std::string error;
};

TEST_F(HttpService, RefusedBodyChunks) {
  auto args = get("/echo");
  args["method"] = "POST";
  args["bodyLength"] = 4u;
  auto opened = client_.open(args);
  ASSERT_TRUE(opened.ok) << opened.error;
  const std::string token = token_of(opened.value.at("body"));
  // A request body's address is no response body's, and asking so leaves it be.
  EXPECT_EQ(client_.bodies().take_source(token), nullptr);
  EXPECT_EQ(client_.write(opened.value.at("body"), "abcde", 5).text, "the body is longer than its announced length");
  // The address worked once, refusal or not.
  EXPECT_FALSE(client_.write(opened.value.at("body"), "ab", 2).ok);

  // A cancelled request's address goes with it.
  auto other = client_.open(args);
  ASSERT_TRUE(other.ok) << other.error;
  EXPECT_TRUE(client_.cancel(other.value.at("rid")).ok);
  EXPECT_EQ(client_.bodies().take_sink(token_of(other.value.at("body"))), nullptr);
  EXPECT_TRUE(client_.cancel(opened.value.at("rid")).ok);
  EXPECT_EQ(client_.bodies().size(), 0u);

  const RefusedCase cases[] = {
      {{{"bodyLength", -1}}, "bodyLength must be a non-negative number"},
      {{{"bodyLength", 2u}, {"body", "eA=="}}, "a request cannot have both body and bodyLength"},
      {{{"bodyLength", 2u}, {"method", "GET"}}, "a GET request cannot have a body"},
      {{{"bodyLength", std::numeric_limits<std::uint64_t>::max()}}, "the request body is too large"},
  };
  for (const auto& c : cases) {
    auto refused = get("/echo");
    refused["method"] = "POST";
    refused.update(c.change);
    EXPECT_EQ(client_.open(refused).error, c.error) << c.change;
  }
  EXPECT_TRUE(server_.seen().empty());
}

TEST_F(HttpService, RedirectsOnlyToHttpAndCookiesAreKept) {
  auto redirected = client_.fetch(get("/redirect"));
  ASSERT_TRUE(std::holds_alternative<Response>(redirected)) << std::get<std::string>(redirected);
  EXPECT_EQ(std::get<Response>(redirected).head.at("url"), server_.url("/hello"));
  EXPECT_EQ(std::get<Response>(redirected).body, "hello, world");

  auto to_ftp = client_.fetch(get("/redirect-ftp"));
  ASSERT_TRUE(std::holds_alternative<std::string>(to_ftp));
  EXPECT_TRUE(std::get<std::string>(to_ftp).starts_with("error sending request for url"))
      << std::get<std::string>(to_ftp);

  {
    auto r = client_.fetch(get("/set-cookie"));
    ASSERT_TRUE(std::holds_alternative<Response>(r)) << std::get<std::string>(r);
  }
  ASSERT_TRUE(std::holds_alternative<Response>(client_.fetch(get("/hello"))));
  EXPECT_EQ(server_.seen().back().headers.at("cookie"), "session=abc123");
}

TEST_F(HttpService, ARedirectToAnotherOriginIsNotFollowed) {
  // The refresh token in the body and the account in a header must not go
  // to whatever origin the answer names.
  const std::string other_port = std::to_string(elsewhere_.port());
  const std::string here_port = std::to_string(server_.port());
  const std::pair<std::string, std::string> cases[] = {
      {elsewhere_.url("/steal"), elsewhere_.url("/steal")},                // another port
      {"//127.0.0.1:" + other_port + "/steal", elsewhere_.url("/steal")},  // the same, scheme-relative
      {"http://localhost:" + here_port + "/echo", "http://localhost:" + here_port + "/echo"},    // another host
      {"https://127.0.0.1:" + here_port + "/echo", "https://127.0.0.1:" + here_port + "/echo"},  // another scheme
  };
  for (const auto& [location, named] : cases) {
    auto args = get("/redirect-to?" + location);
    args["method"] = "POST";
    args["headers"] = pairs({{"Auth-Email", "user@example.test"}});
    args["body"] = base64("grant_type=refresh_token&refresh_token=secret");
    auto result = client_.fetch(args);
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << location;
    EXPECT_EQ(std::get<std::string>(result), "error sending request for url (" +
                                                 server_.url("/redirect-to?" + location) +
                                                 "): redirect to another origin refused: " + named);
  }
  EXPECT_TRUE(elsewhere_.seen().empty());
  EXPECT_EQ(server_.seen().size(), std::size(cases));  // "localhost" and https never reached this server again

  // A redirect within the origin keeps the method and the body.
  auto args = get("/redirect-to?/echo");
  args["method"] = "POST";
  args["body"] = base64("same origin");
  auto same = client_.fetch(args);
  ASSERT_TRUE(std::holds_alternative<Response>(same)) << std::get<std::string>(same);
  EXPECT_EQ(std::get<Response>(same).body, "same origin");
  EXPECT_EQ(std::get<Response>(same).head.at("url"), server_.url("/echo"));
}

// Replaces every "{name}" in `text` by its value.
std::string fill(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [name, value] : values)
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
      text.replace(at, name.size(), value);
  return text;
}

TEST(HttpRedirects, NoRedirectToAnotherOriginReachesItHoweverItIsWritten) {
  // Each row is the head a server answers a POST with: addresses that a strict
  // reading refuses or reads otherwise, but that curl follows as it reads them.
  struct Row {
    const char* name;
    std::string head;     // the status line and headers, without the blank line
    std::string refusal;  // the text after "): ", or "" when the redirect is followed
    std::string start = "127.0.0.1";
    bool blank_line = true;  // false: the connection closes after the headers
  };
  const std::string other = "redirect to another origin refused: ";
  const std::string unreadable_text = "redirect to an address that cannot be read refused: ";
  const Row rows[] = {
      {"a space in the path", "HTTP/1.1 307 X\r\nLocation: http://{other}/st eal", other + "http://{other}/st%20eal"},
      {"a byte outside ASCII",
       "HTTP/1.1 307 X\r\nLocation: http://{other}/st\xe9"
       "al",
       other + "http://{other}/st%e9al"},
      {"one slash after the scheme", "HTTP/1.1 307 X\r\nLocation: http:/{other}/steal", other + "http://{other}/steal"},
      {"white space before the address", "HTTP/1.1 307 X\r\nLocation:\v\fhttp://{other}/steal",
       other + "http://{other}/steal"},
      {"no space after the colon", "HTTP/1.1 307 X\r\nLOCATION:http://{other}/steal", other + "http://{other}/steal"},
      {"the host percent-encoded", "HTTP/1.1 307 X\r\nLocation: http://%31%32%37.0.0.1:{other_port}/steal",
       other + "http://127.0.0.1:{other_port}/steal"},
      {"this origin as a user name", "HTTP/1.1 307 X\r\nLocation: http://{here}@{other}/steal",
       other + "http://{here}@{other}/steal"},
      {"the first of two addresses", "HTTP/1.1 307 X\r\nLocation: http://{other}/steal\r\nLocation: /echo",
       other + "http://{other}/steal"},
      {"an empty address, then another", "HTTP/1.1 307 X\r\nLocation: \r\nLocation: http://{other}/steal",
       other + "http://{other}/steal"},
      {"two spaces before the status", "HTTP/1.1  307 X\r\nLocation: http://{other}/steal",
       other + "http://{other}/steal"},
      {"a 304 with an address", "HTTP/1.1 304 X\r\nLocation: http://{other}/steal", other + "http://{other}/steal"},
      {"after a 100 Continue", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 307 X\r\nLocation: http://{other}/steal",
       other + "http://{other}/steal"},
      {"headers cut off before their end", "HTTP/1.1 307 X\r\nLocation: http://{other}/steal",
       other + "http://{other}/steal", "127.0.0.1", false},
      {"a tab in the path", "HTTP/1.1 307 X\r\nLocation: http://{other}/st\teal",
       unreadable_text + "http://{other}/st%09eal"},
      // Within the origin, however it is written, the redirect is followed.
      {"the path relative", "HTTP/1.1 307 X\r\nLocation: /echo", ""},
      {"the scheme in capitals", "HTTP/1.1 307 X\r\nLocation: HTTP://{here}/echo", ""},
      {"the host in capitals", "HTTP/1.1 307 X\r\nLocation: http://LocalHost:{here_port}/echo", "", "localhost"},
      {"scheme-relative", "HTTP/1.1 307 X\r\nLocation: //{here}/echo", ""},
      {"a space in the path here", "HTTP/1.1 307 X\r\nLocation: /echo again", ""},
  };
  std::atomic<const Row*> serving = nullptr;
  std::map<std::string, std::string> ports;
  LoopbackServer elsewhere([](const SeenRequest&, int s) { reply(s, "200 OK", "", "stolen"); });
  LoopbackServer front([&](const SeenRequest& r, int s) {
    if (r.target.starts_with("/echo")) return reply(s, "200 OK", "", r.body);
    LoopbackServer::send_all(s, fill(serving.load()->head, ports) + "\r\n" +
                                    (serving.load()->blank_line ? "Content-Length: 0\r\n\r\n" : ""));
  });
  ports = {{"{here}", "127.0.0.1:" + std::to_string(front.port())},
           {"{other}", "127.0.0.1:" + std::to_string(elsewhere.port())},
           {"{here_port}", std::to_string(front.port())},
           {"{other_port}", std::to_string(elsewhere.port())}};
  HttpClient client{services::make_curl_transport(services::compiled_root_bundle(), services::http_user_agent())};
  const std::string sent_body = "grant_type=refresh_token&refresh_token=secret";
  for (const auto& row : rows) {
    serving = &row;
    const std::string url = "http://" + row.start + ":" + std::to_string(front.port()) + "/start";
    auto result = client.fetch({{"method", "POST"},
                                {"url", url},
                                {"headers", pairs({{"Auth-Email", "dXNlckBleGFtcGxlLnRlc3Q"}})},
                                {"body", base64(sent_body)}});
    const auto* answered = std::get_if<Response>(&result);
    EXPECT_EQ(answered ? "answered: " + answered->body : std::get<std::string>(result),
              row.refusal.empty() ? "answered: " + sent_body
                                  : "error sending request for url (" + url + "): " + fill(row.refusal, ports))
        << row.name;
    if (!answered) {
      const bool unreadable = row.refusal.starts_with(unreadable_text);
      EXPECT_EQ(client.failure().at("kind"), unreadable ? "redirect-unreadable" : "redirect-refused") << row.name;
      EXPECT_EQ(client.failure().at("redirect"),
                fill(row.refusal.substr((unreadable ? unreadable_text : other).size()), ports))
          << row.name;
    }
    EXPECT_TRUE(elsewhere.seen().empty()) << row.name;
  }
}

TEST(HttpRedirects, TheSameOriginWrittenOtherwiseIsFollowed) {
  struct Row {
    const char* from;
    const char* location;
    const char* refused;  // the address the refusal names, or nothing when followed
  };
  const Row rows[] = {
      {"https://vault.example.test/api/sync", "HTTPS://Vault.EXAMPLE.test/api/x", nullptr},
      {"https://vault.example.test/api/sync", "https://vault.example.test:443/api/x", nullptr},
      {"http://vault.example.test:80/api/sync", "http://vault.example.test/api/x", nullptr},
      {"https://vault.example.test:8443/api/sync", "../x y", nullptr},
      {"https://vault.example.test/api/sync", "http://vault.example.test/api/x", "http://vault.example.test/api/x"},
      {"https://vault.example.test/api/sync", "https://vault.example.test:444/x", "https://vault.example.test:444/x"},
      {"https://vault.example.test/api/sync", "https://vault.example.test.evil.test/x",
       "https://vault.example.test.evil.test/x"},
  };
  for (const auto& row : rows) {
    auto refused = services::refused_redirect(row.from, row.location);
    EXPECT_EQ(refused ? refused->address : "<followed>", row.refused ? row.refused : "<followed>") << row.location;
    if (refused) {
      EXPECT_FALSE(refused->unreadable) << row.location;
    }
  }
}

// A socket listening on 127.0.0.1, at a port of the system's choosing.
struct LoopbackListener {
  explicit LoopbackListener(int backlog) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, backlog);
    socklen_t len = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len);
  }
  ~LoopbackListener() { ::close(fd); }
  int port() const { return ntohs(address.sin_port); }
  int fd = -1;
  sockaddr_in address{};
};

// A loopback port that answers every connection with `greeting` at once,
// before reading anything, and closes it.
class GreetingServer {
 public:
  explicit GreetingServer(std::string greeting) : greeting_(std::move(greeting)) {
    thread_ = std::thread([this] {
      for (int s; (s = ::accept(listener_.fd, nullptr, nullptr)) >= 0;) {
        LoopbackServer::send_all(s, greeting_);
        ::close(s);
      }
    });
  }
  ~GreetingServer() {
    ::shutdown(listener_.fd, SHUT_RDWR);
    thread_.join();
  }
  int port() const { return listener_.port(); }

 private:
  LoopbackListener listener_{16};
  std::string greeting_;
  std::thread thread_;
};

TEST_F(HttpService, EveryFailureCrossesWithItsKind) {
  // A port nobody listens on, and one whose queue of connections is full,
  // so that a new one waits until the connect time-out.
  int closed_port = 0;
  {
    LoopbackListener gone(16);
    closed_port = gone.port();
  }
  LoopbackListener full(0);
  std::vector<int> waiting;
  for (int i = 0; i < 4; ++i) {
    waiting.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    ::connect(waiting.back(), reinterpret_cast<const sockaddr*>(&full.address), sizeof full.address);
  }
  GreetingServer plain("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
  // A TLS alert, handshake_failure: a secure server that agrees on nothing we offer.
  GreetingServer disagreeing(std::string("\x15\x03\x03\x00\x02\x02\x28", 7));
  const auto loopback = [](int port, const std::string& path) { return "127.0.0.1:" + std::to_string(port) + path; };

  struct Row {
    std::string url;
    std::string kind;
    nlohmann::json change = nlohmann::json::object();
  };
  const Row rows[] = {
      {"http://nowhere.invalid/api/sync", "unknown-host"},
      {"http://" + loopback(closed_port, "/"), "refused"},
      {"http://" + loopback(full.port(), "/"), "connect-timeout", {{"connectTimeout", 300u}}},
      {"https://" + loopback(plain.port(), "/"), "not-https"},
      {"https://" + loopback(disagreeing.port(), "/"), "secure-connection"},
      {server_.url("/not-http"), "not-http"},
      {server_.url("/nothing"), "no-answer"},
      {server_.url("/reset"), "reset"},
      {server_.url("/cut"), "cut-off"},
      {server_.url("/loop"), "too-many-redirects", {{"maxRedirections", 2u}}},
  };
  for (const auto& row : rows) {
    nlohmann::json args{{"method", "POST"}, {"url", row.url}, {"headers", nlohmann::json::array()}};
    args.update(row.change);
    auto result = client_.fetch(args);
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << row.url;
    EXPECT_EQ(client_.failure().at("kind"), row.kind) << std::get<std::string>(result);
    // The transport's own text stays as it was.
    EXPECT_EQ(client_.failure().at("message"), std::get<std::string>(result));
    EXPECT_TRUE(std::get<std::string>(result).starts_with("error sending request for url (" + row.url + "): "))
        << std::get<std::string>(result);
  }
  for (int s : waiting) ::close(s);
}

TEST_F(HttpService, AResponseBodyOverTheLimitFailsTheRead) {
  services::TransferLimits limits;
  limits.response_body = 2 * 1024 * 1024;
  HttpClient bounded{
      services::make_curl_transport(services::compiled_root_bundle(), services::http_user_agent(), limits)};
  const std::string text = "the response body is larger than the limit of 2 MiB";

  // An announced length over the limit: the request fails before its head reaches the page.
  auto announced = bounded.fetch(get("/large"));
  ASSERT_TRUE(std::holds_alternative<std::string>(announced));
  EXPECT_EQ(std::get<std::string>(announced), "error sending request for url (" + server_.url("/large") + "): " + text);
  EXPECT_EQ(bounded.failure().at("kind"), "too-large");

  // An endless body: the read fails at the limit, the transfer ends and what was buffered goes.
  auto [sent, pulled] = bounded.first_part(get("/endless"));
  ASSERT_TRUE(sent.ok) << sent.error;
  ASSERT_TRUE(pulled.error);
  EXPECT_EQ(*pulled.error, "error sending request for url (" + server_.url("/endless") + "): " + text);
  EXPECT_LE(pulled.bytes.size(), limits.response_body);
  EXPECT_EQ(bounded.cancel_body(sent.value.at("rid")).value,
            (nlohmann::json{{"kind", "too-large"}, {"message", *pulled.error}}));
  EXPECT_EQ(bounded.bodies().size(), 0u);

  // Below the limit nothing changes.
  auto small = bounded.fetch(get("/hello"));
  ASSERT_TRUE(std::holds_alternative<Response>(small)) << std::get<std::string>(small);
  EXPECT_EQ(std::get<Response>(small).body, "hello, world");
  EXPECT_GT(services::TransferLimits{}.response_body, 2u * 500 * 1000 * 1000 - 1);
}

TEST_F(HttpService, AServerThatTricklesEndsTheTransfer) {
  services::TransferLimits limits;
  limits.stall = std::chrono::seconds(1);
  limits.slow_window = std::chrono::seconds(2);
  limits.slow_bytes = 100;
  HttpClient strict{
      services::make_curl_transport(services::compiled_root_bundle(), services::http_user_agent(), limits)};

  // A byte every 0.3 s keeps the stall timer happy, not the low-speed limit.
  auto [sent, pulled] = strict.first_part(get("/trickle"));
  ASSERT_TRUE(sent.ok) << sent.error;
  ASSERT_TRUE(pulled.error);
  EXPECT_EQ(*pulled.error, "error sending request for url (" + server_.url("/trickle") +
                               "): operation too slow: fewer than 100 bytes came or went in 2 s");
  EXPECT_LT(pulled.bytes.size(), 100u);
  EXPECT_EQ(strict.cancel_body(sent.value.at("rid")).value.at("kind"), "too-slow");

  // A page that is slow to read is not a slow server.
  expect_a_late_read_served(strict, std::chrono::milliseconds(4500));
  EXPECT_EQ(services::TransferLimits{}.connect, std::chrono::seconds(30));
}

TEST_F(HttpService, RefusedRequests) {
  struct Case {
    nlohmann::json change;
    std::string error;
  };
  const Case cases[] = {
      {{{"url", "ftp://127.0.0.1/file"}}, "url not allowed on the configured scope: ftp://127.0.0.1/file"},
      {{{"url", "file:///etc/passwd"}}, "url not allowed on the configured scope: file:///etc/passwd"},
      {{{"url", "not a url"}}, "url not allowed on the configured scope: not a url"},
      {{{"proxy", {{"all", "http://127.0.0.1:1"}}}}, "proxy settings are not allowed"},
      {{{"danger", {{"acceptInvalidCerts", true}}}}, "relaxed certificate checks are not allowed"},
      {{{"headers", pairs({{"X-Evil", "a\r\nInjected: yes"}})}}, "invalid header: X-Evil"},
      {{{"headers", pairs({{"Bad Name", "x"}})}}, "invalid header: Bad Name"},
      {{{"method", "GET /x HTTP/1.1"}}, "invalid method: GET /X HTTP/1.1"},
      {{{"method", "get"}, {"body", "eA=="}}, "a GET request cannot have a body"},
  };
  for (const auto& c : cases) {
    auto args = get("/hello");
    args.update(c.change);
    auto answer = client_.open(args);
    EXPECT_FALSE(answer.ok) << c.change;
    EXPECT_EQ(answer.error, c.error);
  }
  EXPECT_TRUE(server_.seen().empty());
  // Any port is inside the scope.
  EXPECT_TRUE(client_.open(get("/hello")).ok);
}

TEST_F(HttpService, HeaderBytesReachThePageAsLatin1Text) {
  auto result = client_.fetch(get("/latin1"));
  ASSERT_TRUE(std::holds_alternative<Response>(result)) << std::get<std::string>(result);
  const auto& head = std::get<Response>(result).head;
  std::string json;
  ASSERT_NO_THROW(json = head.dump());  // the answer the shell writes for the page
  EXPECT_EQ(head.at("statusText"), "R\u00e9ussi");
  EXPECT_EQ(header(head, "Content-Disposition"), "attachment; filename=\"r\u00e9sum\u00e9.pdf\"");
  // Every byte is one character, as a web engine's Headers show them.
  EXPECT_EQ(header(head, "X-Utf8"), "\u00c3\u00a9");
  EXPECT_EQ(std::get<Response>(result).body, "ok");
}

TEST_F(HttpService, AStalledServerEndsTheTransferWithATimeOut) {
  const std::string stall_text = "operation timed out: nothing was received for 1 s";
  // Silent before the head: fetch_send fails.
  auto opened = impatient_.open(get("/silent"));
  ASSERT_TRUE(opened.ok);
  auto sent = impatient_.send(opened.value);
  EXPECT_FALSE(sent.ok);
  EXPECT_TRUE(sent.error.starts_with("error sending request for url (" + server_.url("/silent") + "): ")) << sent.error;
  EXPECT_NE(sent.error.find(stall_text), std::string::npos) << sent.error;
  EXPECT_EQ(sent.value.at("kind"), "timed-out");

  // Silent in the middle of the body: the read fails, and the page learns why
  // when it releases the body.
  auto half = impatient_.open(get("/half"));
  auto half_head = impatient_.send(half.value);
  ASSERT_TRUE(half_head.ok) << half_head.error;
  auto half_body = impatient_.bodies().take_source(token_of(half_head.value.at("body")));
  ASSERT_NE(half_body, nullptr);
  auto pulled = pull_all(*half_body);
  EXPECT_EQ(pulled.bytes, std::string(10, 'x'));
  ASSERT_TRUE(pulled.error);
  EXPECT_NE(pulled.error->find(stall_text), std::string::npos) << *pulled.error;
  EXPECT_EQ(impatient_.cancel_body(half_head.value.at("rid")).value,
            (nlohmann::json{{"kind", "timed-out"}, {"message", *pulled.error}}));
  EXPECT_TRUE(impatient_.cancel_body(half_head.value.at("rid")).value.is_null());

  // A page that is slow to read is not a stalled server.
  expect_a_late_read_served(impatient_, std::chrono::milliseconds(2500));
}

TEST_F(HttpService, HeadersThatFrameTheRequestAreRefused) {
  for (const char* name : {"Content-Length", "transfer-encoding", "Host", "Connection", "Upgrade", "Expect", "TE",
                           "Trailer", "Keep-Alive", "Proxy-Authorization", "proxy-connection"}) {
    auto args = get("/echo");
    args["method"] = "POST";
    args["body"] = base64("GET /smuggled HTTP/1.1\r\n\r\n");
    args["headers"] = pairs({{name, "1"}});
    auto answer = client_.open(args);
    EXPECT_FALSE(answer.ok) << name;
    EXPECT_EQ(answer.error, std::string("header not allowed: ") + name);
  }
  EXPECT_TRUE(server_.seen().empty());
  // Headers that only look alike are the page's to send.
  auto args = get("/hello");
  args["headers"] = pairs({{"Content-Type", "text/plain"}, {"X-Host", "h"}, {"Tea", "yes"}});
  EXPECT_TRUE(std::holds_alternative<Response>(client_.fetch(args)));
}

TEST_F(HttpService, BodyAddressesWorkOnceForTheirOwnBody) {
  auto sent = client_.send(client_.open(get("/hello")).value);
  ASSERT_TRUE(sent.ok) << sent.error;
  const std::string token = token_of(sent.value.at("body"));
  ASSERT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  auto& bodies = client_.bodies();
  for (const std::string& wrong : {std::string(), token.substr(1), token + "0", std::string(64, '0')})
    EXPECT_EQ(bodies.take_source(wrong), nullptr) << wrong;
  EXPECT_EQ(bodies.take_sink(token), nullptr);  // a response body is not written

  auto source = bodies.take_source(token);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(bodies.take_source(token), nullptr);

  // Another transfer has another address, which goes when its body is released unread.
  auto other = client_.send(client_.open(get("/hello")).value);
  ASSERT_TRUE(other.ok) << other.error;
  EXPECT_NE(token_of(other.value.at("body")), token);
  EXPECT_TRUE(client_.cancel_body(other.value.at("rid")).value.is_null());
  EXPECT_EQ(bodies.take_source(token_of(other.value.at("body"))), nullptr);

  auto pulled = pull_all(*source);
  EXPECT_EQ(pulled.error, std::nullopt);
  EXPECT_EQ(pulled.bytes, "hello, world");
  EXPECT_EQ(bodies.size(), 0u);
}

TEST_F(HttpService, CancellationBeforeSendingAndMidBody) {
  auto opened = client_.open(get("/hello"));
  ASSERT_TRUE(opened.ok);
  EXPECT_TRUE(client_.cancel(opened.value).ok);
  EXPECT_EQ(client_.send(opened.value).error, "unknown request handle");

  auto sent = client_.send(client_.open(get("/stall")).value);
  ASSERT_TRUE(sent.ok) << sent.error;
  auto source = client_.bodies().take_source(token_of(sent.value.at("body")));
  ASSERT_NE(source, nullptr);
  std::vector<std::uint8_t> buffer(1000);
  std::size_t received = 0;
  while (received < 1000) {
    auto read = source->pull(buffer.data(), 1000 - received, [] {});
    ASSERT_NE(read.kind, BodyRead::Kind::kError) << read.error;
    if (read.kind == BodyRead::Kind::kBytes) received += read.size;
  }

  // A read waiting for the rest is woken by the cancel and finds it, not left hanging.
  auto waiting = std::async(std::launch::async, [&] { return pull_all(*source); });
  EXPECT_TRUE(client_.cancel_body(sent.value.at("rid")).value.is_null());
  EXPECT_EQ(waiting.get().error, "the request was cancelled");
  EXPECT_EQ(client_.bodies().size(), 0u);
  // The transfer really stops: the server sees the connection close.
  auto closed = cancelled_seen_.get_future();
  EXPECT_EQ(closed.wait_for(std::chrono::seconds(60)), std::future_status::ready);
}

TEST_F(HttpService, AReaderThatGoesAwayEndsTheTransfer) {
  auto sent = client_.send(client_.open(get("/stall")).value);
  ASSERT_TRUE(sent.ok) << sent.error;
  auto source = client_.bodies().take_source(token_of(sent.value.at("body")));
  ASSERT_NE(source, nullptr);
  source->abandon();
  auto closed = cancelled_seen_.get_future();
  EXPECT_EQ(closed.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_TRUE(client_.cancel_body(sent.value.at("rid")).value.is_null());
}

TEST_F(HttpService, APartAskedForAheadThatFindsTheEndFirstLeavesThePartBeforeItsOwnEnd) {
  // The page asks for the next part while it reads a short last one; the
  // part ahead may find the body's end before the last part has read its
  // own, and that part still ends as read, not as cancelled.
  auto sent = client_.send(client_.open(get("/hello")).value);
  ASSERT_TRUE(sent.ok) << sent.error;
  auto first = client_.bodies().take_source(token_of(sent.value.at("body")));
  ASSERT_NE(first, nullptr);
  auto ahead = client_.bodies().take_source(token_of(first->next_part()));
  ASSERT_NE(ahead, nullptr);
  EXPECT_EQ(pull_all(*first, 8192, 12).bytes, "hello, world");
  auto beyond = pull_all(*ahead);
  EXPECT_EQ(beyond.error, std::nullopt);
  EXPECT_EQ(beyond.bytes, "");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the transfer's thread lets go of it
  auto end = pull_all(*first);
  EXPECT_EQ(end.error, std::nullopt);
  EXPECT_EQ(end.bytes, "");
  EXPECT_EQ(client_.bodies().size(), 0u);
}

// Offers blocks of a body as fast as the sink takes them, counting the
// calls begun and the blocks taken.
class FloodTransport final : public services::HttpTransport {
 public:
  static constexpr std::size_t kBlock = 64 * 1024;
  static constexpr std::size_t kBlocks = 1024;

  void perform(const services::HttpRequest&, services::HttpSink& sink) override {
    sink.on_head({200, "OK", "http://127.0.0.1:9/flood", {}});
    bool taken = true;
    for (std::size_t i = 0; i < kBlocks && taken; ++i) {
      const std::vector<std::uint8_t> block(kBlock, byte_of(i));
      count(begun_);
      taken = sink.on_data(block.data(), block.size());
      if (taken) count(taken_);
    }
    sink.on_end(taken ? std::nullopt
                      : std::optional<services::TransferFailure>(
                            {services::FailureKind::kCancelled, "the request was cancelled"}));
    count(ended_);
  }

  // Each block is one byte over and over, so that the order of the blocks shows.
  static std::uint8_t byte_of(std::size_t block) { return static_cast<std::uint8_t>('a' + block % 26); }
  // The body's bytes from `from` to `to`.
  static std::string bytes(std::size_t from = 0, std::size_t to = kBlock * kBlocks) {
    std::string out;
    for (std::size_t at = from; at < to;) {
      const std::size_t end = std::min(to, (at / kBlock + 1) * kBlock);
      out.append(end - at, static_cast<char>(byte_of(at / kBlock)));
      at = end;
    }
    return out;
  }

  std::size_t wait_for(std::size_t FloodTransport::*counter, std::size_t at_least) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(60), [&] { return this->*counter >= at_least; });
    return this->*counter;
  }

  std::size_t begun_ = 0;
  std::size_t taken_ = 0;
  std::size_t ended_ = 0;

 private:
  void count(std::size_t& counter) {
    std::lock_guard lock(mutex_);
    ++counter;
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
};

// A transfer sent, with its first part taken and the part after it taken
// too, as a page that asks ahead does; `after` is the address of the third.
struct TwoParts {
  Answer sent;
  std::shared_ptr<BodySource> first, second;
  std::string after;
};

TwoParts take_two_parts(HttpClient& client, const nlohmann::json& args) {
  TwoParts out{client.send(client.open(args).value), nullptr, nullptr, ""};
  if (!out.sent.ok) return out;
  out.first = client.bodies().take_source(token_of(out.sent.value.at("body")));
  if (out.first) out.second = client.bodies().take_source(token_of(out.first->next_part()));
  if (out.second) out.after = out.second->next_part();
  return out;
}

TEST(HttpBodies, ATransferWaitsWhileThePageHasNotReadItsBuffer) {
  auto flood = std::make_shared<FloodTransport>();
  HttpClient client(flood);
  const nlohmann::json args{{"method", "GET"}, {"url", "http://127.0.0.1:9/flood"}};
  constexpr std::size_t kFull = services::kHttpBodyBuffer / FloodTransport::kBlock;

  // Nothing read: the block that fills the buffer is not taken until the
  // page reads (here: until the body is released).
  auto unread = client.send(client.open(args).value);
  ASSERT_TRUE(unread.ok) << unread.error;
  flood->wait_for(&FloodTransport::begun_, kFull);
  EXPECT_TRUE(client.cancel_body(unread.value.at("rid")).value.is_null());
  flood->wait_for(&FloodTransport::ended_, 1);
  EXPECT_EQ(flood->taken_, kFull - 1);

  // Reading lets the transfer go on to the end.
  auto read = client.fetch(args);
  ASSERT_TRUE(std::holds_alternative<Response>(read)) << std::get<std::string>(read);
  EXPECT_TRUE(same_bytes(std::get<Response>(read).body, FloodTransport::bytes()));
}

TEST(HttpBodies, ThePageHoldsTheTransferBackByNotAskingForTheNextPart) {
  // However fast a part is drained (the web view takes what it asked for at
  // once), the transfer goes no further than that part and the buffer.
  auto flood = std::make_shared<FloodTransport>();
  HttpClient client(flood);
  const nlohmann::json args{{"method", "GET"}, {"url", "http://127.0.0.1:9/flood"}};
  constexpr std::size_t kAhead = (services::kHttpBodyPart + services::kHttpBodyBuffer) / FloodTransport::kBlock;
  static_assert(kAhead + 2 < FloodTransport::kBlocks);

  auto sent = client.send(client.open(args).value);
  ASSERT_TRUE(sent.ok) << sent.error;
  auto first = client.bodies().take_source(token_of(sent.value.at("body")));
  ASSERT_NE(first, nullptr);
  const std::string next = first->next_part();
  EXPECT_EQ(token_of(next).size(), 64u);
  auto part = pull_all(*first, 8192, services::kHttpBodyPart);
  EXPECT_EQ(part.error, std::nullopt);
  EXPECT_EQ(part.bytes.size(), services::kHttpBodyPart);
  std::uint8_t byte = 0;
  EXPECT_EQ(first->pull(&byte, 1, [] {}).kind, BodyRead::Kind::kWait);  // whole, but open till the next is taken
  flood->wait_for(&FloodTransport::begun_, services::kHttpBodyPart / FloodTransport::kBlock + 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LE(flood->begun_, kAhead + 1);
  EXPECT_EQ(flood->ended_, 0u);

  // Releasing the body ends the transfer, the whole part's read and the next part's address.
  EXPECT_TRUE(client.cancel_body(sent.value.at("rid")).value.is_null());
  flood->wait_for(&FloodTransport::ended_, 1);
  EXPECT_NE(first->pull(&byte, 1, [] {}).kind, BodyRead::Kind::kWait);
  EXPECT_EQ(client.bodies().take_source(token_of(next)), nullptr);
  EXPECT_EQ(client.bodies().size(), 0u);

  // A whole part that the page closes (its read cancelled after the web
  // view had drained it) ends the transfer too; one whose next part was
  // taken ends as read, and closing it then ends nothing.
  auto [closed, drained, second, _] = take_two_parts(client, args);
  ASSERT_TRUE(closed.ok) << closed.error;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(pull_all(*drained, 8192, services::kHttpBodyPart).bytes.size(), services::kHttpBodyPart);
  EXPECT_EQ(drained->pull(&byte, 1, [] {}).kind, BodyRead::Kind::kEnd);
  drained->abandon();  // the page had moved on: nothing ends
  EXPECT_EQ(pull_all(*second, 8192, services::kHttpBodyPart).bytes.size(), services::kHttpBodyPart);
  EXPECT_EQ(second->pull(&byte, 1, [] {}).kind, BodyRead::Kind::kWait);
  second->abandon();
  flood->wait_for(&FloodTransport::ended_, 2);
  EXPECT_EQ(flood->ended_, 2u);
  EXPECT_TRUE(client.cancel_body(closed.value.at("rid")).value.is_null());

  // Read part by part, the whole body comes; its length is a whole number
  // of parts, so an empty part ends it.
  auto whole = client.send(client.open(args).value);
  ASSERT_TRUE(whole.ok) << whole.error;
  std::size_t parts = 0;
  auto read = read_body(client.bodies(), whole.value.at("body"), &parts);
  EXPECT_EQ(read.error, std::nullopt);
  EXPECT_TRUE(same_bytes(read.bytes, FloodTransport::bytes()));
  EXPECT_EQ(parts, FloodTransport::kBlock * FloodTransport::kBlocks / services::kHttpBodyPart + 1);
  EXPECT_EQ(client.bodies().size(), 0u);
}

TEST(HttpBodies, APartAskedForAheadComesAfterTheOneBeforeIt) {
  // The page asks for the next part while it still reads one, so that no
  // round trip stands between them: the next part's read waits for the last
  // byte of the one before, and the body comes whole and in order.
  constexpr std::size_t kPart = services::kHttpBodyPart;
  auto flood = std::make_shared<FloodTransport>();
  HttpClient client(flood);
  const nlohmann::json args{{"method", "GET"}, {"url", "http://127.0.0.1:9/flood"}};
  auto [sent, part, ahead, address] = take_two_parts(client, args);
  ASSERT_TRUE(sent.ok) << sent.error;
  ASSERT_NE(ahead, nullptr);
  auto later = std::async(std::launch::async, [&] { return pull_all(*ahead, 8192, kPart); });
  EXPECT_EQ(later.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_TRUE(same_bytes(pull_all(*part, 8192, kPart).bytes, FloodTransport::bytes(0, kPart)));
  std::uint8_t byte = 0;
  EXPECT_EQ(part->pull(&byte, 1, [] {}).kind, BodyRead::Kind::kEnd);  // the next one was taken
  EXPECT_TRUE(same_bytes(later.get().bytes, FloodTransport::bytes(kPart, 2 * kPart)));

  // The rest, each part asked for before the one before it is read; the
  // part asked for after the last (the empty one) ends at once.
  std::string rest;
  part = client.bodies().take_source(token_of(address));
  ASSERT_NE(part, nullptr);
  address = part->next_part();
  for (;;) {
    ahead = client.bodies().take_source(token_of(address));
    ASSERT_NE(ahead, nullptr);
    address = ahead->next_part();
    auto read = pull_all(*part, 8192, kPart);
    ASSERT_EQ(read.error, std::nullopt);
    rest += read.bytes;
    if (read.bytes.size() < kPart) break;
    part = std::move(ahead);
  }
  EXPECT_TRUE(same_bytes(rest, FloodTransport::bytes(2 * kPart)));
  EXPECT_NE(ahead->pull(&byte, 1, [] {}).kind, BodyRead::Kind::kWait);
  ahead->abandon();
  EXPECT_EQ(client.bodies().size(), 0u);

  // A part that waits ahead ends with the transfer when the page cancels it.
  auto [cancelled, first, waiting, third] = take_two_parts(client, args);
  ASSERT_TRUE(cancelled.ok) << cancelled.error;
  ASSERT_NE(waiting, nullptr);
  auto left = std::async(std::launch::async, [&] { return pull_all(*waiting, 8192, kPart); });
  EXPECT_EQ(left.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  EXPECT_TRUE(client.cancel_body(cancelled.value.at("rid")).value.is_null());
  auto ended = left.get();
  EXPECT_TRUE(ended.bytes.empty());
  EXPECT_NE(ended.error, std::nullopt);
}

// A local HTTPS server (openssl s_server) whose certificate chains to a test
// CA made for this run; `serve` starts it again with another certificate.
class HttpsServer : public ::testing::Test {
 protected:
  // A certificate for the server: signed by the test CA, or by itself, for
  // `names` and valid between `start` and `end` (YYYYMMDDHHMMSSZ; empty: from now on).
  struct Leaf {
    std::string names = "IP:127.0.0.1,DNS:localhost";
    std::string start;
    std::string end;
    bool self_signed = false;
  };

  void SetUp() override {
    char tmpl[] = "/tmp/quillock-tls-XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::filesystem::create_directory(dir_ / "certs");
    const std::string d = dir_.string();
    run({"openssl",
         "req",
         "-x509",
         "-newkey",
         "ec",
         "-pkeyopt",
         "ec_paramgen_curve:prime256v1",
         "-nodes",
         "-keyout",
         d + "/ca.key",
         "-out",
         d + "/certs/ca.pem",
         "-days",
         "2",
         "-subj",
         "/CN=Quillock Test CA",
         "-addext",
         "basicConstraints=critical,CA:TRUE",
         "-addext",
         "keyUsage=critical,keyCertSign,cRLSign"});
    run({"openssl", "rehash", d + "/certs"});
    port_ = free_port();
    serve({});
  }

  void serve(const Leaf& leaf) {
    stop();
    const std::string d = dir_.string();
    const std::vector<std::string> key{"-newkey", "ec",      "-pkeyopt",       "ec_paramgen_curve:prime256v1",
                                       "-nodes",  "-keyout", d + "/server.key"};
    if (leaf.self_signed) {
      std::vector<std::string> argv{"openssl", "req", "-x509"};
      argv.insert(argv.end(), key.begin(), key.end());
      argv.insert(argv.end(), {"-out", d + "/server.pem", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                               "subjectAltName=" + leaf.names});
      run(argv);
    } else {
      std::vector<std::string> argv{"openssl", "req"};
      argv.insert(argv.end(), key.begin(), key.end());
      argv.insert(argv.end(), {"-out", d + "/server.csr", "-subj", "/CN=127.0.0.1"});
      run(argv);
      std::ofstream(dir_ / "ext.cnf") << "subjectAltName=" << leaf.names
                                      << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
      // `openssl ca` alone sets any dates; it keeps its books in files of its own.
      std::ofstream(dir_ / "index.txt").flush();
      std::ofstream(dir_ / "serial") << "01\n";
      std::ofstream(dir_ / "ca.cnf") << "[ca]\ndefault_ca=test\n[test]\ndatabase=" << d
                                     << "/index.txt\nnew_certs_dir=" << d << "\nserial=" << d
                                     << "/serial\ndefault_md=sha256\npolicy=any\nunique_subject=no\n"
                                     << "[any]\ncommonName=supplied\n";
      argv = {"openssl",  "ca",
              "-batch",   "-notext",
              "-config",  d + "/ca.cnf",
              "-cert",    d + "/certs/ca.pem",
              "-keyfile", d + "/ca.key",
              "-in",      d + "/server.csr",
              "-out",     d + "/server.pem",
              "-extfile", d + "/ext.cnf"};
      if (leaf.start.empty()) {
        argv.insert(argv.end(), {"-days", "2"});
      } else {
        argv.insert(argv.end(), {"-startdate", leaf.start, "-enddate", leaf.end});
      }
      run(argv);
    }

    std::vector<std::string> argv{"openssl", "s_server",        "-accept", "127.0.0.1:" + std::to_string(port_),
                                  "-cert",   d + "/server.pem", "-key",    d + "/server.key",
                                  "-www"};
    auto c_argv = c_strings(argv);
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_async(nullptr, c_argv.data(), nullptr,
                              GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                          G_SPAWN_STDERR_TO_DEV_NULL),
                              nullptr, nullptr, &server_, &error))
        << (error ? error->message : "");
    wait_until_listening();
  }

  void stop() {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
      server_ = 0;
    }
  }

  void TearDown() override {
    stop();
    std::filesystem::remove_all(dir_);
  }

  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::string ca_pem() const {
    std::ifstream in(dir_ / "certs" / "ca.pem");
    return {std::istreambuf_iterator<char>(in), {}};
  }

  static std::vector<char*> c_strings(std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (auto& a : argv) out.push_back(a.data());
    out.push_back(nullptr);
    return out;
  }

  static void run(std::vector<std::string> argv) {
    auto c_argv = c_strings(argv);
    gint status = 0;
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_sync(nullptr, c_argv.data(), nullptr,
                             GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                             nullptr, nullptr, nullptr, nullptr, &status, &error))
        << (error ? error->message : "");
    ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr)) << argv[0] << " " << argv[1];
  }

  static int free_port() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(s);
    return ntohs(addr.sin_port);
  }

  void wait_until_listening() const {
    for (int attempt = 0; attempt < 600; ++attempt) {
      int s = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(static_cast<std::uint16_t>(port_));
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const bool up = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      ::close(s);
      if (up) return;
      g_usleep(50 * 1000);
    }
    FAIL() << "openssl s_server did not start";
  }

  std::filesystem::path dir_;
  int port_ = 0;
  GPid server_ = 0;
};

TEST_F(HttpsServer, TrustsOnlyTheCompiledInRoots) {
  // The test CA is what OpenSSL's default store resolves to here (and what
  // curl's command-line tool would take), yet the service must refuse it.
  const std::string ca = (dir_ / "certs" / "ca.pem").string();
  setenv("SSL_CERT_FILE", ca.c_str(), 1);
  setenv("SSL_CERT_DIR", (dir_ / "certs").c_str(), 1);
  setenv("CURL_CA_BUNDLE", ca.c_str(), 1);
  HttpClient shipped{services::make_curl_transport(services::compiled_root_bundle(), services::http_user_agent())};
  auto refused = shipped.fetch({{"method", "GET"}, {"url", url()}});
  unsetenv("SSL_CERT_FILE");
  unsetenv("SSL_CERT_DIR");
  unsetenv("CURL_CA_BUNDLE");
  ASSERT_TRUE(std::holds_alternative<std::string>(refused));
  EXPECT_TRUE(std::get<std::string>(refused).starts_with("error sending request for url (" + url() + "): "))
      << std::get<std::string>(refused);
  EXPECT_NE(std::get<std::string>(refused).find("certificate"), std::string::npos) << std::get<std::string>(refused);
  EXPECT_EQ(shipped.failure().at("kind"), "certificate");
  EXPECT_EQ(shipped.failure().value("certificate", ""), "unknown-issuer");

  // The same server with the test CA as the transport's own roots: accepted,
  // so the refusal above is the roots' doing.
  HttpClient trusting{services::make_curl_transport(ca_pem(), services::http_user_agent())};
  auto accepted = trusting.fetch({{"method", "GET"}, {"url", url()}});
  ASSERT_TRUE(std::holds_alternative<Response>(accepted)) << std::get<std::string>(accepted);
  EXPECT_EQ(std::get<Response>(accepted).head.at("status"), 200);
}

// The page tells the user what is wrong with a certificate, so the failure names it.
TEST_F(HttpsServer, NamesWhatIsWrongWithACertificate) {
  struct Case {
    const char* name;
    Leaf leaf;
    bool trust_test_ca;
    const char* problem;
  };
  const Case cases[] = {
      {"self-signed", {.self_signed = true}, false, "self-signed"},
      {"from a private root", {}, false, "unknown-issuer"},
      {"expired", {.start = "20200101000000Z", .end = "20200102000000Z"}, true, "expired"},
      {"not yet valid", {.start = "20990101000000Z", .end = "20990102000000Z"}, true, "not-yet-valid"},
      {"for another name", {.names = "DNS:vault.example.test"}, true, "wrong-name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve(c.leaf);
    HttpClient client{services::make_curl_transport(
        c.trust_test_ca ? ca_pem() : std::string(services::compiled_root_bundle()), services::http_user_agent())};
    auto refused = client.fetch({{"method", "GET"}, {"url", url()}});
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_EQ(client.failure().at("kind"), "certificate") << std::get<std::string>(refused);
    EXPECT_EQ(client.failure().value("certificate", ""), c.problem) << std::get<std::string>(refused);
  }
  // Any other failure names no certificate problem.
  stop();
  HttpClient client{services::make_curl_transport(ca_pem(), services::http_user_agent())};
  ASSERT_TRUE(std::holds_alternative<std::string>(client.fetch({{"method", "GET"}, {"url", url()}})));
  EXPECT_EQ(client.failure().at("kind"), "refused");
  EXPECT_FALSE(client.failure().contains("certificate"));
}

// Takes a streamed request body only as far as the test lets it, then
// answers `status`; with `answer_at`, answers once that much has come.
class UploadTransport final : public services::HttpTransport {
 public:
  explicit UploadTransport(long status = 200, std::size_t answer_at = SIZE_MAX)
      : status_(status), answer_at_(answer_at) {}

  void perform(const services::HttpRequest& request, services::HttpSink& sink) override {
    std::vector<std::uint8_t> block(64 * 1024);
    const std::size_t length = std::min<std::size_t>(request.streamed_length, answer_at_);
    while (taken() < length) {
      std::size_t room = 0;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return allowed_ > got_.size(); });
        room = std::min({block.size(), allowed_ - got_.size(), length - got_.size()});
      }
      const std::size_t n = request.streamed->read(block.data(), room);
      if (n == 0) return sink.on_end(services::TransferFailure{services::FailureKind::kCancelled, "cancelled"});
      std::lock_guard lock(mutex_);
      got_.append(reinterpret_cast<const char*>(block.data()), n);
    }
    sink.on_head({status_, "", "http://127.0.0.1:9/upload", {}});
    sink.on_end(std::nullopt);
  }

  void allow(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    allowed_ = bytes;
    changed_.notify_all();
  }
  std::size_t taken() {
    std::lock_guard lock(mutex_);
    return got_.size();
  }
  std::string got() {
    std::lock_guard lock(mutex_);
    return got_;
  }

 private:
  const long status_;
  const std::size_t answer_at_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t allowed_ = SIZE_MAX;
  std::string got_;
};

// A chunk written without waiting for its answer.
std::future<BodyWrite> write_later(BodyExchange& bodies, const std::string& address, std::string_view bytes) {
  auto answer = std::make_shared<std::promise<BodyWrite>>();
  auto sink = bodies.take_sink(token_of(address));
  if (!sink)
    answer->set_value({false, "no body at " + address});
  else
    sink->write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                [answer](BodyWrite written) { answer->set_value(std::move(written)); });
  return answer->get_future();
}

TEST(HttpUploads, TheHostHoldsABoundedPartOfAStreamedBody) {
  // The transfer runs while the body comes, and a chunk is answered only once
  // the transport has taken enough that fewer than the bound wait: a page
  // that writes as fast as it is answered never has the host hold the body.
  constexpr std::size_t kChunk = 4 * 1024 * 1024;
  const std::string body = all_bytes(16 * kChunk + 5);
  auto upload = std::make_shared<UploadTransport>();
  upload->allow(0);
  HttpClient client(upload);
  auto opened = client.open({{"method", "POST"}, {"url", "http://127.0.0.1:9/upload"}, {"bodyLength", body.size()}});
  ASSERT_TRUE(opened.ok) << opened.error;

  std::string address = opened.value.at("body");
  std::size_t written = 0;
  bool held = false;
  while (written < body.size()) {
    ASSERT_LE(written - upload->taken(), services::kHttpRequestBuffer) << "at " << written;
    const auto chunk = std::string_view(body).substr(written, kChunk);
    auto answer = write_later(client.bodies(), address, chunk);
    written += chunk.size();
    if (!held && answer.wait_for(std::chrono::milliseconds(200)) == std::future_status::timeout) {
      // Held back: nothing was taken, so the bound is reached; taking lets it go.
      held = true;
      EXPECT_GE(written, services::kHttpRequestBuffer);
      upload->allow(SIZE_MAX);
    }
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    auto result = answer.get();
    ASSERT_TRUE(result.ok) << result.text;
    address = result.text;
  }
  EXPECT_TRUE(held);
  EXPECT_EQ(address, "");
  auto sent = client.send(opened.value.at("rid"));
  ASSERT_TRUE(sent.ok) << sent.error;
  EXPECT_EQ(sent.value.at("status"), 200);
  EXPECT_TRUE(same_bytes(upload->got(), body));
  EXPECT_EQ(read_body(client.bodies(), sent.value.at("body")).error, std::nullopt);
  EXPECT_EQ(client.bodies().size(), 0u);
}

TEST(HttpUploads, AServerThatAnswersMidwayTakesNoMoreOfTheBody) {
  // The rest of the chunks are answered "" and go nowhere; fetch_send gives
  // the server's answer, and nothing is left of the transfer once it is read.
  constexpr std::size_t kChunk = 1024 * 1024;
  const std::string body = all_bytes(40 * kChunk);
  auto upload = std::make_shared<UploadTransport>(413, 3 * kChunk);
  HttpClient client(upload);
  auto opened = client.open({{"method", "PUT"}, {"url", "http://127.0.0.1:9/upload"}, {"bodyLength", body.size()}});
  ASSERT_TRUE(opened.ok) << opened.error;
  std::string address = opened.value.at("body");
  std::size_t written = 0;
  while (!address.empty()) {
    ASSERT_LT(written, body.size());
    auto answer = write_later(client.bodies(), address, std::string_view(body).substr(written, kChunk)).get();
    ASSERT_TRUE(answer.ok) << answer.text;
    written += kChunk;
    address = answer.text;
  }
  EXPECT_LT(written, body.size());
  EXPECT_EQ(upload->taken(), 3 * kChunk);
  auto sent = client.send(opened.value.at("rid"));
  ASSERT_TRUE(sent.ok) << sent.error;
  EXPECT_EQ(sent.value.at("status"), 413);
  EXPECT_EQ(read_body(client.bodies(), sent.value.at("body")).error, std::nullopt);
  EXPECT_EQ(client.bodies().size(), 0u);
  EXPECT_TRUE(client.cancel_body(sent.value.at("rid")).value.is_null());

  // A streamed transfer cancelled while it waits for the body's next chunk ends.
  auto waiting = std::make_shared<UploadTransport>();
  HttpClient other(waiting);
  auto open = other.open({{"method", "POST"}, {"url", "http://127.0.0.1:9/upload"}, {"bodyLength", body.size()}});
  ASSERT_TRUE(open.ok) << open.error;
  auto first = write_later(other.bodies(), open.value.at("body"), std::string_view(body).substr(0, kChunk)).get();
  ASSERT_TRUE(first.ok) << first.text;
  EXPECT_TRUE(other.cancel(open.value.at("rid")).ok);
  EXPECT_FALSE(write_later(other.bodies(), first.text, "x").get().ok);
  EXPECT_EQ(other.bodies().size(), 0u);
}

TEST(CompiledRoots, AreAPemBundle) {
  const auto bundle = services::compiled_root_bundle();
  EXPECT_GT(bundle.size(), 10000u);
  EXPECT_TRUE(bundle.find("-----BEGIN CERTIFICATE-----") != std::string_view::npos);
}

}  // namespace
}  // namespace quillock

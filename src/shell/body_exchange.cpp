/*
 * Keeps a mutex-guarded map from random tokens to weak references, through which a service offers
 * a body and the app scheme picks it up. Taking a body looks it up, locks its reference and erases
 * the entry under one lock, so two requests for the same token cannot both get it. The offering
 * side must keep the body alive until then.
 */
#include "shell/body_exchange.h"

#include <array>

#include "config/app_origin.h"
#include "platform/random.h"

namespace quillock {

namespace {

std::string new_token() {
  std::array<std::uint8_t, 32> raw{};
  platform::fill_random(raw.data(), raw.size());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  // High half first: the byte 0xA7 adds "a7".
  for (auto b : raw) token += {kHex[b >> 4], kHex[b & 0xF]};
  return token;
}

}  // namespace

std::string BodyExchange::add(Body body) {
  std::lock_guard lock(mutex_);
  std::string token = new_token();
  while (bodies_.contains(token)) token = new_token();
  bodies_.emplace(token, std::move(body));
  return token;
}

std::string BodyExchange::offer(std::weak_ptr<BodySource> body) { return add(std::move(body)); }

std::string BodyExchange::offer(std::weak_ptr<BodySink> body) { return add(std::move(body)); }

template <typename T>
std::shared_ptr<T> BodyExchange::take(std::string_view token) {
  std::lock_guard lock(mutex_);
  auto it = bodies_.find(token);
  if (it == bodies_.end()) return nullptr;
  auto* body = std::get_if<std::weak_ptr<T>>(&it->second);
  if (body == nullptr) return nullptr;
  // The entry goes even when the body has already died; the caller then gets null, as for an
  // unknown token.
  auto found = body->lock();
  bodies_.erase(it);
  return found;
}

std::shared_ptr<BodySource> BodyExchange::take_source(std::string_view token) { return take<BodySource>(token); }

std::shared_ptr<BodySink> BodyExchange::take_sink(std::string_view token) { return take<BodySink>(token); }

void BodyExchange::withdraw(std::string_view token) {
  std::lock_guard lock(mutex_);
  if (auto it = bodies_.find(token); it != bodies_.end()) bodies_.erase(it);
}

std::size_t BodyExchange::size() const {
  std::lock_guard lock(mutex_);
  return bodies_.size();
}

std::string body_address(std::string_view token) {
  return std::string(kAppOrigin) + std::string(kBodyPath) + std::string(token);
}

BodyExchange& body_exchange() {
  // Never deleted, so threads still running at exit can use it.
  static BodyExchange* exchange = new BodyExchange();
  return *exchange;
}

}  // namespace quillock

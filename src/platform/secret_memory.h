// Memory that holds a secret: wiped when released, never copied by accident.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace quillock::platform {

// Owns bytes that are a secret: overwritten with zeros when released, moved
// by handing over the allocation so no stray copy is left behind.
class SecretBuffer {
 public:
  SecretBuffer() = default;
  explicit SecretBuffer(std::size_t size);
  SecretBuffer(const void* data, std::size_t size);
  SecretBuffer(SecretBuffer&& other) noexcept;
  SecretBuffer& operator=(SecretBuffer&& other) noexcept;
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;
  ~SecretBuffer();

  unsigned char* data() { return data_.get(); }
  const unsigned char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {reinterpret_cast<const char*>(data_.get()), size_}; }

 private:
  void wipe();
  std::unique_ptr<unsigned char[]> data_;
  std::size_t size_ = 0;
};

// Overwrites a string that held a secret.
void wipe_string(std::string& text);

}  // namespace quillock::platform

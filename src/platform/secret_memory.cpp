/*
 * Zeroes secret bytes through OPENSSL_cleanse, which the compiler does not drop as it may drop a
 * memset just before a free.
 */
#include "platform/secret_memory.h"

#include <openssl/crypto.h>

#include <cstring>

namespace quillock::platform {

// Size 0 still allocates one byte, so data() is not null while size() reports 0.
SecretBuffer::SecretBuffer(std::size_t size) : data_(new unsigned char[size > 0 ? size : 1]()), size_(size) {}

SecretBuffer::SecretBuffer(const void* data, std::size_t size) : SecretBuffer(size) {
  if (size > 0) std::memcpy(data_.get(), data, size);
}

SecretBuffer::SecretBuffer(SecretBuffer&& other) noexcept
    : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}

SecretBuffer& SecretBuffer::operator=(SecretBuffer&& other) noexcept {
  if (this != &other) {
    // The old secret is wiped first, because replacing `data_` frees its memory without clearing
    // it.
    wipe();
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

SecretBuffer::~SecretBuffer() { wipe(); }

void SecretBuffer::wipe() {
  if (data_) OPENSSL_cleanse(data_.get(), size_);
}

void wipe_string(std::string& text) {
  // The whole capacity: an earlier, longer value may still sit past size().
  text.resize(text.capacity());
  OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

}  // namespace quillock::platform

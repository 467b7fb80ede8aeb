// What a locked run keeps a typed password in, from the console's read of
// it to the check behind the boundary.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// Bytes of a typed secret, as the terminal sent them (PAM takes up to 512).
inline constexpr size_t kSecretCapacity = 255;

// The one place a typed secret lives: a fixed buffer, never grown or copied
// by the program, wiped wherever bytes leave it and when it dies.
class SecretBuffer {
 public:
  SecretBuffer() = default;
  ~SecretBuffer() { wipe(); }
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;

  // Adds one character's bytes; false, with nothing added, when they do not fit.
  bool append_character(std::string_view bytes);
  // Drops the last character added (Backspace); its bytes are wiped.
  void remove_character();
  // Wipes every byte (explicit_bzero) and empties the buffer.
  void wipe();

  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  // The bytes, NUL-terminated at size() for the C interfaces that take them.
  const char* c_str() const { return bytes_.data(); }

 private:
  std::array<char, kSecretCapacity + 1> bytes_{};  // bytes_[size_] is always 0
  std::array<uint8_t, kSecretCapacity> widths_{};  // the bytes of each character, for Backspace
  size_t size_ = 0;        // bytes in use
  size_t characters_ = 0;  // entries of widths_ in use
};

}  // namespace platform

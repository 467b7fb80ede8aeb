/*
 * Keeps a secret's bytes beside a list of character widths, so Backspace removes a whole
 * multi-byte character.
 */
#include "platform/secret_buffer.h"

#include <string.h>

#include <cstring>

namespace platform {

bool SecretBuffer::append_character(std::string_view bytes) {
  // size_ never exceeds kSecretCapacity, so the subtraction cannot wrap.
  if (bytes.empty() || bytes.size() > kSecretCapacity - size_ || characters_ == widths_.size()) return false;
  std::memcpy(bytes_.data() + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
  bytes_[size_] = '\0';
  widths_[characters_++] = static_cast<uint8_t>(bytes.size());
  return true;
}

void SecretBuffer::remove_character() {
  if (characters_ == 0) return;
  const size_t width = widths_[--characters_];
  widths_[characters_] = 0;
  size_ -= width;
  // Zeroing also restores the NUL at the new size_.
  explicit_bzero(bytes_.data() + size_, width);
}

// explicit_bzero, unlike memset, is never dropped as a dead store.
void SecretBuffer::wipe() {
  explicit_bzero(bytes_.data(), bytes_.size());
  explicit_bzero(widths_.data(), widths_.size());
  // With bytes_ zeroed, size_ 0 already has its NUL.
  size_ = 0;
  characters_ = 0;
}

}  // namespace platform

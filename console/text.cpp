/*
 * Holds string values as shared immutable blocks and keeps two tallies in one process-wide store:
 * bytes used and results pending. A stored block adds its bytes when built and takes them off when
 * its last holder goes, while a pending Text counts until it is released or stored in a TextVar.
 * Result and ResultSharing test the limits before they build anything.
 */
#include "console/text.h"

#include <utility>

#include "console/errors.h"

namespace console {
namespace {

// Room for every value this program builds many times over; tests lower it
// to reach error 14.
constexpr size_t kDefaultStoreCapacity = 1 << 20;

struct TextStore {
  size_t capacity = kDefaultStoreCapacity;
  size_t used = 0;
  int pending_results = 0;
};

// Constant-initialised rather than a function-local static: a value held by
// a variable of static lifetime is released at exit, after a local static
// constructed later than that variable would already have been destroyed.
constinit TextStore the_store;

TextStore& store() { return the_store; }

}  // namespace

Text::Block::Block(std::string_view b, bool store_it) : bytes(b), in_store(store_it) {
  if (in_store) store().used += bytes.size();
}

Text::Block::~Block() {
  if (in_store) store().used -= bytes.size();
}

Text::Text(std::string_view constant)
    : block_(constant.empty() ? nullptr : std::make_shared<const Block>(constant, false)) {}

Text::Text(std::shared_ptr<const Block> block, bool pending) : block_(std::move(block)), pending_(pending) {
  if (pending_) ++store().pending_results;
}

// A copy of a pending result counts as one more, because both will take one off in Release.
Text::Text(const Text& other) : block_(other.block_), pending_(other.pending_) {
  if (pending_) ++store().pending_results;
}

// The count moves with the value: other gives up its flag, so the total stays the same.
Text::Text(Text&& other) noexcept : block_(std::move(other.block_)), pending_(std::exchange(other.pending_, false)) {}

Text& Text::operator=(const Text& other) {
  if (this != &other) {
    Release();
    block_ = other.block_;
    pending_ = other.pending_;
    if (pending_) ++store().pending_results;
  }
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    Release();
    block_ = std::move(other.block_);
    pending_ = std::exchange(other.pending_, false);
  }
  return *this;
}

Text::~Text() { Release(); }

void Text::Release() {
  if (pending_) --store().pending_results;
  pending_ = false;
  block_.reset();
}

Text Text::Result(std::string_view bytes, std::source_location where) {
  TextStore& s = store();
  // Tested before the room in the store, so with 20 pending even an empty result is refused.
  if (s.pending_results >= kMaxPendingResults) RaiseError(kStringFormulaTooComplex, where);
  if (bytes.empty()) return Text(nullptr, true);
  if (s.used + bytes.size() > s.capacity) RaiseError(kOutOfStringSpace, where);
  return Text(std::make_shared<const Block>(bytes, true), true);
}

Text Text::ResultSharing(const Text& argument, std::source_location where) {
  if (store().pending_results >= kMaxPendingResults) RaiseError(kStringFormulaTooComplex, where);
  return Text(argument.block_, true);
}

void TextVar::Store(Text value) {
  // Passing a copy of a pending Text raised the count for that copy. Its share ends here, and the
  // flag is cleared before the move so that value_ does not take one off again.
  if (value.pending_) --store().pending_results;
  value.pending_ = false;
  value_ = std::move(value);
}

TextStoreFigures TextStoreStatus() {
  const TextStore& s = store();
  return {s.capacity, s.used, s.pending_results};
}

void SetTextStoreCapacity(size_t bytes) { store().capacity = bytes; }

void ResetTextStore() { store().capacity = kDefaultStoreCapacity; }

}  // namespace console

// The string value of the console layer and its store.
//
// A Text is an immutable run of 0 to 32767 bytes, each a code page 437 code;
// byte 0 is allowed. Values built by the string operations live in one finite
// store (error 14 when it has no room) and are counted while no variable holds
// them (error 16 for a 21st such result in one statement). Constants of the
// program (Text("...")) take no room in the store and are not results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>

namespace console {

inline constexpr size_t kMaxTextLength = 32767;
inline constexpr int kMaxPendingResults = 20;

class TextVar;

class Text {
 public:
  // The one shared empty value.
  Text() = default;
  // A constant of the program. Not a result and not in the store.
  Text(const char* constant) : Text(std::string_view(constant)) {}
  explicit Text(std::string_view constant);

  Text(const Text& other);
  Text(Text&& other) noexcept;
  Text& operator=(const Text& other);
  Text& operator=(Text&& other) noexcept;
  ~Text();

  // A new value built by a string operation: takes room in the store (error
  // 14 when there is none) and counts as an unstored result (error 16 for the
  // 21st). An empty `bytes` gives the shared empty value.
  static Text Result(std::string_view bytes,
                     std::source_location where = std::source_location::current());
  // A result that shares the storage of an argument (a left part covering the
  // whole string, a trim that removes nothing): counted, but takes no room.
  static Text ResultSharing(const Text& argument,
                            std::source_location where = std::source_location::current());

  std::string_view view() const { return block_ ? std::string_view(block_->bytes) : std::string_view(); }
  size_t size() const { return block_ ? block_->bytes.size() : 0; }
  bool empty() const { return size() == 0; }
  uint8_t operator[](size_t i) const { return static_cast<uint8_t>(view()[i]); }
  std::string str() const { return std::string(view()); }

  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }
  // Without it `text == "AB"` is ambiguous between the two above.
  friend bool operator==(const Text& a, const char* b) { return a.view() == std::string_view(b); }

 private:
  friend class TextVar;
  struct Block {
    Block(std::string_view b, bool store);
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block();
    std::string bytes;
    bool in_store;  // counts against the store's capacity
  };
  explicit Text(std::shared_ptr<const Block> block, bool pending);
  void Release();

  std::shared_ptr<const Block> block_;
  bool pending_ = false;  // an unstored result: counts towards the limit of 20
};

// A string variable: starts empty, changes only through AssignText,
// JoinTextInto or a console operation that stores into it.
class TextVar {
 public:
  TextVar() = default;
  TextVar(const TextVar&) = delete;
  TextVar& operator=(const TextVar&) = delete;

  const Text& value() const { return value_; }
  operator const Text&() const { return value_; }
  std::string_view view() const { return value_.view(); }
  size_t size() const { return value_.size(); }

  // Stores a value; a stored value is no longer an unstored result.
  void Store(Text value);

 private:
  Text value_;
};

// The string store: its capacity in bytes (lowerable by tests) and use.
struct TextStoreFigures {
  size_t capacity;
  size_t used;
  int pending_results;
};
TextStoreFigures TextStoreStatus();
void SetTextStoreCapacity(size_t bytes);
// Back to the start of a run: default capacity; counters are left to the
// values still alive.
void ResetTextStore();

}  // namespace console

// The keyboard part of the terminal platform: the session's terminal read
// one byte at a time through the key decoder (the start-up answers a few at
// a time), the keys queued until they are read, the waits, and the rest of
// a paste read away at the end. While the terminal's answers to the
// start-up queries may still come, the bytes pass the answer decoder first,
// so no answer is ever taken for a key.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "platform/platform.h"
#include "platform/terminal/capabilities/terminal_queries.h"
#include "platform/terminal/input/answer_decoder.h"
#include "platform/terminal/input/key_decoder.h"
#include "platform/terminal/session/terminal_session.h"

namespace platform {

// What the keyboard's waits hand to the platform: the process sleeps in
// them, so the signal handlers' news reaches the program there, and what
// it means for the other parts is the platform's to say.
class KeyboardWake {
 public:
  // Takes the handlers' news to every part, the keyboard's note_signals
  // included; true when a break came.
  virtual bool signals_deliver() = 0;
  // Repaints what a resize or a resume made due.
  virtual void display_catch_up() = 0;

 protected:
  ~KeyboardWake() = default;
};

class TerminalKeyboard {
 public:
  // Reads `session`'s terminal, hands `wake` what the handlers noticed
  // while it waits (both outlive it), and knows the terminal's own `keys`.
  TerminalKeyboard(TerminalSession& session, KeyboardWake& wake, std::span<const TerminalKeyString> keys);

  // Takes in what the signal handlers noticed: a break becomes a key entry.
  void note_signals(const SignalNews& news);
  // The next key: a break, or the next one the terminal's bytes make;
  // `wait`: until there is one.
  std::optional<KeyEntry> read(bool wait);
  // True when a whole key can be read now; a sequence still unfinished is not one.
  bool ready();
  // Waits for input that arrives after the call, or for the deadline;
  // consumes nothing. True when input came, a break was pressed or the
  // terminal hung up.
  bool wait(std::optional<int64_t> deadline_ns);
  // Drops the keys queued and the bytes waiting in the terminal now.
  void discard();
  // Text entries (characters code page 437 lacks) are kept while wanted.
  void want_text(bool wanted) { text_wanted_ = wanted; }
  // Reads away the rest of a paste the program took part of.
  void paste_drain();

  // The queries for `context` were just sent: their answers are looked for.
  void queries_begin(const QueryContext& context);
  // Reads the terminal until the round trip has ended or the deadline
  // passes, keeping the keys that come meanwhile.
  void queries_wait(int64_t deadline_ns);
  // Reads the answers still due when the program ends, at most until the
  // round trip's late limit, so that none reaches whatever runs next.
  void queries_finish();
  QueryFindings queries_findings() const { return queries_.findings(); }

 private:
  void keys_take(KeyDecoder::Result result);
  bool keys_due() const;
  void keys_feed(uint8_t byte);
  void keys_feed_decoder(uint8_t byte, int64_t now_ns);
  void keys_pass(AnswerDecoder::Result result);
  std::optional<int64_t> keys_deadline() const;
  void keys_expire();
  void answers_expire_due(int64_t now_ns);
  void decoder_expire_due(int64_t now_ns);
  void keys_decode_available();
  size_t queries_read_size() const;
  bool tty_read_byte(uint8_t& byte);
  size_t tty_read(uint8_t* bytes, size_t size);
  bool tty_readable_now();
  void tty_wait_readable(std::optional<int64_t> deadline_ns);
  bool wait_for_new_input(std::optional<int64_t> deadline_ns);

  TerminalSession& session_;
  KeyboardWake& wake_;
  KeyDecoder decoder_;
  AnswerDecoder answers_;       // in front of decoder_ while queries_ expects answers
  QueryRoundTrip queries_;      // the start-up queries and their answers
  std::deque<KeyEntry> ready_;  // decoded keys and breaks not yet read, oldest first
  bool text_wanted_ = false;    // Text entries are kept (a lock's password is read)
};

}  // namespace platform

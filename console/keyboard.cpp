#include "console/keyboard.h"

#include <string>

#include "console/errors.h"
#include "console/screen.h"
#include "console/state.h"

namespace console {

Text CommandLineText(std::source_location where) {
  return Text::Result(CommandLineTextOf(state().run.arguments), where);
}

std::string CommandLineTextOf(const std::vector<std::string>& arguments) {
  std::string raw;
  for (const std::string& argument : arguments) {
    if (&argument != &arguments.front()) raw.push_back(' ');
    raw += argument;
  }
  // The raw text ends at a carriage return or a zero byte.
  size_t end = raw.find_first_of(std::string_view("\r\0", 2));
  if (end != std::string::npos) raw.resize(end);
  size_t first = raw.find_first_not_of(' ');
  std::string text = first == std::string::npos ? std::string() : raw.substr(first);
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

namespace {

// The end of the keyboard's input ends the program as EndProgram does, and
// the user's screen comes back.
[[noreturn]] void keyboard_input_end() {
  state().run.input_ended = true;
  EndProgram();
}

// The next byte of a redirected standard input, which has one or its end.
Text keyboard_stdin_key(const std::source_location& where) {
  uint8_t byte = 0;
  platform::IoStatus status = host().stdin_read_byte(byte);
  if (status == platform::IoStatus::EndOfInput) keyboard_input_end();
  if (status != platform::IoStatus::Ok) RaiseDeviceError(status, where);
  return Text::Result(std::string_view(reinterpret_cast<const char*>(&byte), 1), where);
}

// A key entry as PollKey gives it: one byte for a character, a zero byte
// and the scan code for an extended key, two zero bytes for the rest.
Text keyboard_key_text(const platform::KeyEntry& key, const std::source_location& where) {
  char bytes[2] = {0, 0};
  switch (key.kind) {
    case platform::KeyKind::Character:
      bytes[0] = static_cast<char>(key.code);
      return Text::Result(std::string_view(bytes, 1), where);
    case platform::KeyKind::Extended:
      bytes[1] = static_cast<char>(key.code);
      break;
    case platform::KeyKind::Break:
    case platform::KeyKind::NoCharacter:
    case platform::KeyKind::Mouse:  // a click or the wheel: a key without a character
    case platform::KeyKind::Text:   // comes only while a lock's password is read
      break;
  }
  return Text::Result(std::string_view(bytes, 2), where);
}

}  // namespace

Text PollKey(std::source_location where) {
  // A locked run takes its keys from the terminal alone: the end of a
  // redirected standard input, or a byte on it, must not end the lock. A
  // redirected standard input that has nothing yet (a pipe whose writer
  // lives on) is not waited for: the saver goes on, and a key on the
  // terminal ends it as well as a byte that comes later.
  const bool locked = host().lock_authenticator() != nullptr;
  if (!state().run.stdin_is_console && !locked && host().stdin_ready()) return keyboard_stdin_key(where);
  std::optional<platform::KeyEntry> key = keyboard_take(false);
  // A terminal that hung up is the end of the keyboard's input; a lock it
  // held ends as lost, never as unlocked.
  if (!key && host().keyboard_gone()) {
    if (locked) EndLostLock();
    keyboard_input_end();
  }
  if (!key) return Text::Result({}, where);
  return keyboard_key_text(*key, where);
}

std::optional<platform::KeyEntry> keyboard_take(bool wait) {
  if (wait) screen_flush();
  return host().keyboard_read(wait);
}

bool keyboard_ready() { return host().keyboard_ready(); }

void keyboard_discard() { host().keyboard_discard(); }

}  // namespace console

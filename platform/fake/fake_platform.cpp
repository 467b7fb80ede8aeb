/*
 * Simulates a console in memory, driven by a queue of timed keys and the virtual clock in now.
 * Blocking keyboard calls jump the clock to the next key, hang-up or deadline instead of sleeping,
 * and throw when nothing could ever end them. Output and frames are recorded in public fields, the
 * frames stamped with the virtual time. Calls look at arrival times against now, so a key scripted
 * ahead stays invisible until some call has moved the clock that far.
 */
#include "platform/fake/fake_platform.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string>

namespace platform {

namespace {

// A script that cannot go on. Said on the test's standard error too: the run
// (RunProgram) turns the exception into a failed run and keeps its text in
// the fake's standard error, which a test rarely prints.
[[noreturn]] void fake_fail(const std::string& message) {
  std::cerr << message << "\n";
  throw std::logic_error(message);
}

}  // namespace

FakePlatform::FakePlatform() = default;

DisplayInfo FakePlatform::ColourDisplay() { return DisplayInfo{}; }

DisplayInfo FakePlatform::SinglePageDisplay() {
  DisplayInfo d;
  d.mode = DisplayInfo::Mode::MonochromeText;
  d.page_count = 1;
  return d;
}

DisplayInfo FakePlatform::BlackWhiteDisplay() {
  DisplayInfo d;
  d.mode = DisplayInfo::Mode::BlackWhiteText;
  return d;
}

DisplayInfo FakePlatform::UntakeableDisplay() {
  DisplayInfo d;
  d.mode = DisplayInfo::Mode::Untakeable;
  return d;
}

// keys_ stays sorted by arrival time, which lets the readers test just the front and take the
// first match of a search as the earliest.
void FakePlatform::add_key(KeyEntry key, std::optional<int64_t> at) {
  int64_t when = at.value_or(now);
  // Keep arrival order; equal times stay in the order they were scripted.
  auto it = std::upper_bound(keys_.begin(), keys_.end(), when,
                             [](int64_t t, const ScriptedKey& k) { return t < k.at; });
  keys_.insert(it, ScriptedKey{key, when});
}

void FakePlatform::add_character(uint8_t code, std::optional<int64_t> at) {
  add_key(KeyEntry{KeyKind::Character, code}, at);
}

void FakePlatform::add_extended(uint8_t scan_code, std::optional<int64_t> at) {
  add_key(KeyEntry{KeyKind::Extended, scan_code}, at);
}

void FakePlatform::add_text(std::string_view characters, std::optional<int64_t> at) {
  for (char c : characters) add_character(static_cast<uint8_t>(c), at);
}

void FakePlatform::set_time_of_day(int hours, int minutes, int seconds, int hundredths) {
  // Kept in hundredths of a second: 1:02:03.04 gives (62 * 60 + 3) * 100 + 4 = 372304.
  day_start_hundredths_ = ((hours * 60LL + minutes) * 60 + seconds) * 100 + hundredths;
}

void FakePlatform::set_stdin(std::string bytes) {
  stdin_ = std::move(bytes);
  stdin_next_ = 0;
  stdin_console = false;
}

bool FakePlatform::start() {
  if (start_fails) return false;
  started = true;
  return true;
}

void FakePlatform::stop() { stopped = true; }

DisplayInfo FakePlatform::display_probe() { return display; }

void FakePlatform::display_scrolled(int, int) { ++scroll_hints; }

void FakePlatform::display_present(const DisplayFrame& frame) {
  ++presents;
  shown.assign(frame.cells.begin(), frame.cells.end());
  shown_cursor = frame.cursor;
  shown_cursor_row = frame.cursor_row;
  shown_cursor_column = frame.cursor_column;
  // Copies shown, so the cells must have been assigned above first.
  frames.push_back(ShownFrame{shown, frame.cursor, frame.cursor_row, frame.cursor_column, now, frame.surroundings});
}

void FakePlatform::display_beep() { ++beeps; }

void FakePlatform::display_title(std::span<const uint8_t> text) { title.assign(text.begin(), text.end()); }

void FakePlatform::display_close(const DisplayFrame& final_frame, bool changed) {
  // The final frame goes through the normal path, so it also counts in presents and is the last
  // entry of frames at this point.
  display_present(final_frame);
  closed = true;
  closed_changed = changed;
}

bool FakePlatform::adds_nothing(const KeyEntry& key) const {
  return key.kind == KeyKind::NoCharacter || (key.kind == KeyKind::Text && !text_wanted_);
}

void FakePlatform::drop_arrived_non_characters() {
  // Later entries stay queued, because a Text entry is judged by the text_wanted_ in force once it
  // has arrived.
  std::erase_if(keys_, [this](const ScriptedKey& k) { return k.at <= now && adds_nothing(k.key); });
}

Authenticator* FakePlatform::lock_authenticator() {
  lock.clock = &now;  // again each time: a copied or assigned fake has a clock of its own
  return locked ? &lock : nullptr;
}

bool FakePlatform::hang_up_by(int64_t at) const { return hang_up_at && *hang_up_at <= at; }

std::optional<KeyEntry> FakePlatform::keyboard_read(bool wait) {
  drop_arrived_non_characters();
  if (!keyboard_ready()) {
    if (!wait) return std::nullopt;
    auto next = std::find_if(keys_.begin(), keys_.end(), [this](const ScriptedKey& k) { return !adds_nothing(k.key); });
    // On a tie with the next key the hang-up ends the wait. The max keeps the clock from running
    // backwards when the hang-up is already past.
    if (hang_up_at && (next == keys_.end() || hang_up_by(next->at))) {
      now = std::max(now, *hang_up_at);
      return std::nullopt;
    }
    if (next == keys_.end()) fake_fail("fake platform: a key wait with no key scripted would never end");
    now = std::max(now, next->at);
    // Clears presses such as Shift alone that arrived ahead of the found key, so that the front of
    // the queue is that key.
    drop_arrived_non_characters();
  }
  KeyEntry key = keys_.front().key;
  keys_.pop_front();
  return key;
}

bool FakePlatform::keyboard_ready() {
  drop_arrived_non_characters();
  // The minus one makes the test strict: a hang-up at 499 loses a key that arrives at 500, while a
  // hang-up at 500 still lets it through.
  return !keys_.empty() && keys_.front().at <= now && !hang_up_by(keys_.front().at - 1);
}

bool FakePlatform::keyboard_wait(std::optional<int64_t> deadline_ns) {
  wait_starts.push_back(now);
  // Only a press that arrives after the call ends the wait, or the hang-up.
  auto next = std::find_if(keys_.begin(), keys_.end(), [this](const ScriptedKey& k) { return k.at > now; });
  const int64_t next_at = next != keys_.end() ? next->at : INT64_MAX;
  // The hang-up wins when it comes no later than both the next key and the deadline; a missing one
  // counts as INT64_MAX. With a key at 300 and a deadline of 500, a hang-up at 250 ends the wait
  // at 250, but one at 400 leaves it to the key.
  if (hang_up_at && hang_up_by(std::min(next_at, deadline_ns.value_or(INT64_MAX)))) {
    now = std::max(now, *hang_up_at);
    return true;
  }
  // A key arriving exactly at the deadline still counts as a press. Unlike in keyboard_read, one
  // that adds nothing to the buffer ends the wait too.
  if (next != keys_.end() && (!deadline_ns || next->at <= *deadline_ns)) {
    waits_with_nothing_left_ = 0;
    now = next->at;
    return true;
  }
  if (!deadline_ns) fake_fail("fake platform: a wait without limit and no key scripted would never end");
  // A key or hang-up beyond the deadline can still end a later wait, so it breaks the row of
  // hopeless ones. The count must come before the clock moves, since it notes when the row began.
  if (next == keys_.end() && !hang_up_at) {
    wait_with_nothing_left();
  } else {
    waits_with_nothing_left_ = 0;
  }
  now = std::max(now, *deadline_ns);
  return false;
}

void FakePlatform::wait_with_nothing_left() {
  if (waits_with_nothing_left_++ == 0) nothing_left_since_ = now;
  // With a limit of 1000 the 1001st wait in a row throws. If each lasted one second, the message
  // reports 1000 s, as the failing wait has not moved the clock yet.
  if (waits_with_nothing_left_ <= wait_limit) return;
  const int64_t seconds = (now - nothing_left_since_) / kSecond;
  const std::string message = "fake platform: the program waited " + std::to_string(waits_with_nothing_left_) +
                              " times over " + std::to_string(seconds) +
                              " s of virtual time with no scripted key or hang-up left to come: a wait that can "
                              "never end (the script has no key for the road the program took)";
  fake_fail(message);
}

void FakePlatform::keyboard_discard() {
  std::erase_if(keys_, [this](const ScriptedKey& k) { return k.at <= now; });
}

bool FakePlatform::keyboard_gone() { return hang_up_by(now); }

int64_t FakePlatform::clock_monotonic_ns() { return now; }

TimeOfDay FakePlatform::clock_time_of_day() {
  constexpr int64_t kDay = 24LL * 60 * 60 * 100;
  // One hundredth is kSecond / 100 nanoseconds, and the remainder wraps at midnight: a start of
  // 23:59:59.50 (8639950) plus one second gives 8640050, which becomes 50, or 00:00:00.50.
  int64_t h = (day_start_hundredths_ + now / (kSecond / 100)) % kDay;
  TimeOfDay t;
  t.hundredths = static_cast<int>(h % 100);
  t.seconds = static_cast<int>(h / 100 % 60);
  t.minutes = static_cast<int>(h / 6000 % 60);
  t.hours = static_cast<int>(h / 360000);
  return t;
}

bool FakePlatform::stdin_is_console() { return stdin_console; }

bool FakePlatform::stdout_is_console() { return stdout_console; }

// Exhausted input that has ended is ready as well, because a read then returns EndOfInput at once
// instead of blocking.
bool FakePlatform::stdin_ready() { return stdin_next_ < stdin_.size() || !stdin_stays_open; }

IoStatus FakePlatform::stdin_read_byte(uint8_t& byte) {
  if (stdin_next_ >= stdin_.size() && stdin_stays_open) {
    fake_fail("fake platform: standard input read while it stays open with nothing in it: the read would never end");
  }
  if (stdin_next_ >= stdin_.size()) return IoStatus::EndOfInput;
  byte = static_cast<uint8_t>(stdin_[stdin_next_++]);
  return IoStatus::Ok;
}

IoStatus FakePlatform::stdout_write(std::span<const uint8_t> bytes) {
  // A scripted failure returns before the append, so the refused bytes do not show up in
  // stdout_bytes.
  if (stdout_failure) return *stdout_failure;
  stdout_bytes.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return IoStatus::Ok;
}

void FakePlatform::stderr_write(std::string_view text) {
  stderr_bytes.append(text);
  if (!stopped) stderr_before_stop.append(text);
}

std::string FakePlatform::cells_row(std::span<const Cell> cells, int row) {
  std::string out;
  if (cells.empty()) return out;
  // Rows count from 1, so row 3 starts at cell 2 * kColumns. The caller must pass a row that lies
  // wholly within cells, since subspan does not promise a bounds check.
  for (const Cell& cell : cells.subspan(static_cast<size_t>((row - 1) * kColumns), kColumns)) {
    out.push_back(static_cast<char>(cell.ch));
  }
  return out;
}

}  // namespace platform

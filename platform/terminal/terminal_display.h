// The display part of the terminal platform: frames drawn by the renderer
// over the session, the modes set before the first frame, the frames kept
// for repaints after a resize or a resume, and the hand-back at the end,
// with the user's screen written back where there is no alternate screen.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/terminal/capabilities/terminal_capabilities.h"
#include "platform/terminal/capabilities/terminal_queries.h"
#include "platform/terminal/output/renderer.h"
#include "platform/terminal/output/terminal_modes.h"
#include "platform/terminal/output/window_title.h"
#include "platform/terminal/readback/screen_source.h"
#include "platform/terminal/session/terminal_session.h"

namespace platform {

class TerminalDisplay {
 public:
  // Draws on `session`'s terminal, which outlives it.
  TerminalDisplay(TerminalSession& session, const RenderOptions& options);

  // What the display shows at start: the text area of the screen `sources`
  // read back (nullopt: none asked), or a blank page. Asked before the
  // session starts, so a change of modes here reaches the signal handlers.
  DisplayInfo probe(const std::optional<ScreenSources>& sources);
  // A scroll hint for the renderer's next frame.
  void note_scroll(int top, int bottom);
  // Takes in what the signal handlers noticed: a resize or a resume makes
  // a repaint due.
  void note_signals(const SignalNews& news);
  // Puts the frame on the terminal in one write and keeps it for repaints.
  void present(const DisplayFrame& frame);
  // A BEL with the next frame.
  void beep();
  // The window title shows `text` from the next frame on, where the user's
  // can be given back (see TitleWay).
  void title(std::span<const uint8_t> text);
  // Keeps the final frame and whether it differs from the start; hand_back()
  // draws it.
  void close(const DisplayFrame& final_frame, bool changed);
  // A changed final page will be left on the normal screen.
  bool final_page_due() const { return final_changed_ && !final_frame_.cells.empty(); }
  // The frame on display again after a resize or a resume, if one is due.
  void catch_up();
  // The end of the run on the display: the program's modes undone, the
  // alternate screen left, and the final page left on the normal screen or
  // the user's screen written back; given up at the monotonic `deadline_ns`
  // where the terminal takes no output.
  void hand_back(int64_t deadline_ns);

  // The start-up queries' context when they are due: before the first
  // frame, once; nullopt otherwise.
  std::optional<QueryContext> queries_context();
  // Sends the queries with the program's modes between their two parts:
  // the screen is set up from then on.
  void queries_send(const QueryContext& context);
  // What the answers so far say: before the first frame, the features the
  // frames may use; at any time, whether the alternate screen gives the
  // user's screen back.
  void queries_take(const QueryFindings& findings);

  // The bytes that undo the program's modes, for the signal handlers.
  const std::string& leave_sequence() const { return modes_.leave; }

 private:
  // A frame kept for repainting: its own copy of the cells.
  struct KeptFrame {
    std::vector<Cell> cells;  // empty: no frame kept
    DisplayFrame frame;       // frame.cells points into `cells`
    void keep(const DisplayFrame& from);
  };

  DisplayInfo start_page_take(const TerminalCapture& capture);
  void render(const DisplayFrame& frame);
  void modes_enter();
  void owed_update();
  void features_take(const QueryFindings& findings);
  void user_settings_take(const QueryFindings& findings);
  void write_back(Renderer& renderer, const DisplayFrame& page, std::string& out);
  void write_back_prepare();
  void send(std::optional<int64_t> deadline_ns, bool screen_entered_after);
  ModesHandBack modes_hand_back() const {
    return screen_blanker_ ? ModesHandBack::ScreenBlanker : ModesHandBack::Program;
  }

  TerminalSession& session_;
  // What the terminal can do, with what the queries showed.
  TerminalCapabilities capabilities_;
  bool utf8_ = true;             // the frames' glyphs are UTF-8 (else the line-drawing set)
  bool queries_sent_ = false;    // the start-up queries went out
  // Leaving the alternate screen brings the user's screen back: the entry
  // has one and the queries did not find it missing or losing the cursor.
  bool alternate_gives_back_ = true;
  bool start_read_back_ = false; // the start page was read back from the terminal
  bool screen_blanker_ = false;  // GNU screen runs the program as its blanker: no queries, few modes
  TerminalModes modes_;          // set while the program owns the terminal, and their undoing
  ModesOwed owed_;               // what the frames changed beyond the modes, owed back at the end
  // The bytes that give the user's cursor shape back, as far as the terminal
  // told it (its own default where it did not), and the terminal's own cursor colour.
  std::string user_cursor_style_{kCursorStyleOwn};
  std::string user_cursor_colour_{kCursorColourOwn};
  TitleWay title_way_ = TitleWay::Untouched;  // how the user's title comes back; Untouched: it is never set
  std::string user_title_;       // the user's title where it was read back (TitleWay::Rewrite)
  std::vector<uint8_t> title_text_;  // the program's title (code page 437), as asked for
  bool title_due_ = false;       // the program's title goes out with the next frame
  bool title_sent_ = false;      // the program's title went out: the user's is owed back
  Renderer renderer_;
  bool screen_entered_ = false;  // the alternate screen and the program's modes are set
  bool reenter_due_ = false;     // after a resume or a cut first frame: set them again and repaint everything
  bool modes_in_write_ = false;  // out_ holds the program's modes (modes_enter) for the write under way
  bool resize_due_ = false;      // the size must be asked again before the next frame
  KeptFrame last_frame_;         // the frame on display, for repaints
  KeptFrame final_frame_;        // the frame close() handed over
  KeptFrame start_page_;         // the page the display showed at start; no cells: not known yet
  bool final_changed_ = false;   // the final page must stay on the normal screen
  // The user's cursor at start in terminal rows and columns (1-based),
  // where a read-back screen gave it for the terminal's size; nullopt: unknown.
  std::optional<std::pair<int, int>> start_cursor_;
  std::string out_;              // the bytes of one write, reused
};

}  // namespace platform

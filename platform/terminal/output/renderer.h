// The damage-based renderer: turns frames of the visible page into the bytes
// that bring a real terminal from what it shows to the frame, sending only
// the cells that differ, with the fewest cursor moves, colour changes,
// erasures and repeats that the terminal's capabilities allow. It writes
// nothing itself; the terminal binding sends its output in one write, with
// the tty's output processing off (a line feed moves down and nothing else).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/terminal/capabilities/terminal_capabilities.h"

namespace platform {

struct RenderOptions {
  bool utf8 = true;               // glyphs as UTF-8; otherwise the line-drawing set + nearest ASCII
  TerminalCapabilities terminal;  // what may be sent; truecolor: the exact palette as 24-bit colour
  // The user's default background (0xRRGGBB), which the page left on the
  // normal screen at the end stands on; nullopt: not known.
  std::optional<uint32_t> user_background;
};

// Where the 80 x 25 text area lands on a terminal: model row r is terminal
// row r + row_offset, model column c terminal column c + column_offset.
struct TextAreaPlace {
  int row_offset = 0;
  int column_offset = 0;
};
// Centred in each direction where the terminal is larger, at the top-left
// where it is smaller.
TextAreaPlace text_area_place(int terminal_rows, int terminal_columns);

class Renderer {
 public:
  explicit Renderer(RenderOptions options);

  // The terminal's size in rows and columns (any size, down to 1 x 1). The
  // 80 x 25 text area is centred in a larger terminal with the border colour
  // around it; a smaller one shows the part of it that changed last and the
  // visible cursor. Everything is repainted on the next frame.
  void resize(int terminal_rows, int terminal_columns);
  // What the terminal shows is unknown (after a resume, say): the next frame
  // repaints everything and sets the cursor again.
  void invalidate();
  // What the terminal has shown it can do, in place of what its entry said;
  // everything is repainted on the next frame.
  void set_terminal(const TerminalCapabilities& terminal);
  // The cursor was hidden by bytes sent before the next frame's.
  void note_cursor_hidden();
  // The modes' leave sequence went out just before the next page on the
  // normal screen (render_final, render_write_back): colours and attributes
  // reset, ASCII selected, the whole screen the scroll region, the cursor
  // shown; that page does not set them again.
  void note_modes_left();
  // Rows top..bottom of the model moved up one row since the last frame.
  void note_scroll(int top, int bottom);
  // A beep (BEL) goes out with the next frame.
  void beep();
  // Appends to `out` the bytes that make the terminal show `frame`.
  void render(const DisplayFrame& frame, std::string& out);
  // Appends to `out` the bytes that paint `frame` on the normal screen at the
  // end of a run where the frames showed the page (centred in a larger
  // terminal; in a smaller one the part shown last, moved to take the cursor
  // in), without the border, leaving the cursor where the frame has it and
  // the colours reset.
  void render_final(const DisplayFrame& frame, std::string& out);
  // True once a frame set the cursor's shape, or its colour: the user's is
  // owed back at the end.
  bool cursor_style_sent() const { return cursor_style_sent_; }
  bool cursor_colour_sent() const { return cursor_colour_sent_; }
  // Where the frames put the page now: centred, or the view of a smaller
  // terminal (offsets below zero where the view does not start at the top-left).
  TextAreaPlace place() const;
  // True when glyphs go out as UTF-8.
  bool utf8() const { return options_.utf8; }
  // The user's default background, as the terminal told it (nullopt: not known).
  void set_user_background(std::optional<uint32_t> rgb);
  // Appends to `out` the bytes that clear the normal screen in the
  // terminal's own colours, the cursor at the top-left corner: the
  // hand-back where the user's screen cannot be written back.
  void render_cleared(std::string& out);
  // What the terminal showed at start, rows x columns cells (row-major),
  // for frames that keep the surroundings of the text area; ignored while
  // the terminal has another size.
  void set_surroundings(int rows, int columns, std::vector<Cell> cells);
  // Appends to `out` the bytes that put the screen a terminal without an
  // alternate screen showed at start back on it: `frame` (the page as it
  // was) where the text area is shown, the surroundings around it (blanks
  // when not known), the cursor at terminal row and column (1-based).
  void render_write_back(const DisplayFrame& frame, int cursor_row, int cursor_column, std::string& out);

 private:
  struct Impl;  // the helpers, defined beside the renderer

  // What one terminal cell shows, as far as the renderer knows. Cells that
  // look alike compare equal: a blank always has foreground 0 and no blink.
  struct Look {
    static constexpr char32_t kUnknown = 0xFFFFFFFF;
    char32_t glyph = kUnknown;  // code point shown (a byte of the line-drawing set when
                                // line_drawing); kUnknown: the cell's content is not known
    uint8_t foreground = 0;     // colour 0-15
    uint8_t background = 0;     // colour 0-15 (8-15 only on blanks: border, solid block)
    bool blink = false;
    bool line_drawing = false;  // glyph is a byte drawn from the DEC line-drawing set, shifted out
    // All eight bytes at once: the frame's cells are compared with the
    // shadow's on every frame.
    friend bool operator==(const Look& a, const Look& b) {
      return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
    }
  };
  static_assert(sizeof(Look) == sizeof(uint64_t), "a Look has no padding: it is compared as one word");

  // The terminal's drawing state that the next bytes start from; -1 = not known.
  struct Pen {
    int foreground = -1;     // colour 0-15 last selected
    int background = -1;     // colour 0-15 last selected
    int blink = -1;          // 0 or 1
    int bold = -1;           // 0 or 1: set only where a bright foreground is bold (8 colours)
    int shift_out = -1;      // 1: G1 (the line-drawing set) is selected with SO, 0: G0 (ASCII) with SI
    int cursor_row = -1;     // 1-based terminal row
    int cursor_column = -1;  // 1-based terminal column
  };

  // A run of one-row scrolls of the same model rows, noted since the last frame.
  struct PendingScroll {
    int top = 0, bottom = 0;  // model rows, 1-based, top < bottom
    int count = 0;            // how many times they moved up one row
  };

  // The part of the page a terminal smaller than it shows: the model row and
  // column at its first row and column (1 in a direction it is not smaller).
  struct View {
    int top = 1;
    int left = 1;
    friend bool operator==(const View&, const View&) = default;
  };

  RenderOptions options_;
  Look glyphs_[256];          // the look of each code in attribute 0, from the options
  int rows_ = kRows;
  int columns_ = kColumns;
  std::vector<Look> shown_;   // rows_ x columns_, row-major: what the terminal shows
  std::vector<Look> wanted_;  // rows_ x columns_, row-major: what the frame being rendered wants
  Pen pen_;
  int cursor_visible_ = -1;  // cursor visibility last sent: 0, 1, -1 = not known
  int cursor_style_ = -1;    // cursor style last sent (DECSCUSR number), -1 = not known
  bool cursor_style_sent_ = false;   // a cursor style went out this run: the user's is owed back
  bool cursor_colour_sent_ = false;  // the cursor colour went out this run: the user's is owed back
  View view_;                // what a smaller terminal shows of the page
  // The last frame's cells while the terminal is smaller than the page, to
  // see what changed; empty: none kept.
  std::vector<Cell> previous_cells_;
  PendingScroll scroll_;     // count 0: none pending
  bool scroll_abandoned_ = false;  // scrolls too many or too mixed: repaint instead
  bool beep_pending_ = false;
  bool full_repaint_ = true;
  // The colours, character sets, cursor visibility and scroll region are as
  // the frames left them (false at start, after invalidate() and after a page
  // on the normal screen): a full repaint need not set them again.
  bool drawing_state_known_ = false;
  bool modes_left_ = false;  // note_modes_left() came since the last frame or page
  size_t erase_budget_ = 0;  // cells a frame's erases may still look at (erase_reach)
  // Painting the page left on the normal screen: colour 0 as a background
  // and 7 as a foreground are the terminal's default colours there.
  bool default_colours_ = false;
  // How the page left on the normal screen meets the user's background:
  // on a dark one as it is; on a light one in colours that read there; on
  // one not known with its own black under its text.
  enum class Backdrop : uint8_t { Dark, Light, Unknown };
  Backdrop backdrop_ = Backdrop::Unknown;
  // Light: the SGR parameters of each colour as a glyph on the user's
  // background; empty: the colour reads there as it is.
  std::array<std::string, 16> light_foregrounds_;
  int surroundings_rows_ = 0;        // 0: no surroundings known
  int surroundings_columns_ = 0;
  std::vector<Cell> surroundings_;   // surroundings_rows_ x surroundings_columns_
};

}  // namespace platform

// The damage-based renderer: turns frames of the visible page into the bytes
// that bring a real terminal from what it shows to the frame, sending only
// the cells that differ, with the fewest cursor moves and colour changes.
// It writes nothing itself; the terminal binding sends its output in one write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

struct RenderOptions {
  bool utf8 = true;        // glyphs as UTF-8; otherwise line drawing set + nearest ASCII
  bool truecolor = false;  // the exact palette as 24-bit colour; otherwise the 16 ANSI colours
};

class Renderer {
 public:
  explicit Renderer(RenderOptions options);

  // The terminal's size in rows and columns (any size, down to 1 x 1). The
  // 80 x 25 text area is centred in a larger terminal with the border colour
  // around it; a smaller one shows the top-left part that fits. Everything is
  // repainted on the next frame.
  void resize(int terminal_rows, int terminal_columns);
  // What the terminal shows is unknown (after a resume, say): the next frame
  // repaints everything.
  void invalidate();
  // Rows top..bottom of the model moved up one row since the last frame.
  void note_scroll(int top, int bottom);
  // A beep (BEL) goes out with the next frame.
  void beep();
  // Appends to `out` the bytes that make the terminal show `frame`.
  void render(const DisplayFrame& frame, std::string& out);
  // Appends to `out` the bytes that paint `frame` on the normal screen at the
  // end of a run, from the terminal's top-left corner (no centring, no
  // border), leaving the cursor where the frame has it and the colours reset.
  void render_final(const DisplayFrame& frame, std::string& out);

 private:
  struct Impl;
  // Kept as plain members so the renderer stays copyable and testable.
  RenderOptions options_;
  int rows_ = kRows;
  int columns_ = kColumns;
  std::vector<uint32_t> state_;  // renderer-defined shadow of the terminal
  int pending_scrolls_ = 0;
  int scroll_top_ = 0, scroll_bottom_ = 0;
  int beeps_ = 0;
  bool full_repaint_ = true;
};

}  // namespace platform

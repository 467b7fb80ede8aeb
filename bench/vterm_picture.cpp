/*
 * Turns terminal output into comparable cells by letting libvterm interpret it. Bytes given to
 * feed change the state held in the VTerm, and cells() reads that state afresh on each call.
 * picture_difference takes such a snapshot of both screens and stops at the first mismatch.
 */
#include "bench/vterm_picture.h"

#include <vterm.h>

#include <cstdio>

namespace bench {
namespace {

// The conversion overwrites its argument, so the colour is taken by value. Indexed and direct
// colours both become RGB, so they compare equal when they look the same.
uint32_t rgb_of(const VTermScreen* screen, VTermColor colour) {
  vterm_screen_convert_color_to_rgb(screen, &colour);
  return (uint32_t{colour.rgb.red} << 16) | (uint32_t{colour.rgb.green} << 8) | colour.rgb.blue;
}

std::string cell_text(const PictureCell& cell) {
  char text[96];
  std::snprintf(text, sizeof text, "U+%04X fg %06X bg %06X%s%s", cell.glyph, cell.foreground, cell.background,
                cell.blink ? " blink" : "", cell.reverse ? " reverse" : "");
  return text;
}

}  // namespace

VtermPicture::VtermPicture(int rows, int columns, bool bold_bright) : rows_(rows), columns_(columns) {
  vterm_ = vterm_new(rows, columns);
  vterm_set_utf8(vterm_, 1);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_reset(screen_, 1);
  vterm_state_set_bold_highbright(vterm_obtain_state(vterm_), bold_bright ? 1 : 0);
}

// The screen belongs to the VTerm and is released with it.
VtermPicture::~VtermPicture() { vterm_free(vterm_); }

void VtermPicture::feed(std::string_view bytes) { vterm_input_write(vterm_, bytes.data(), bytes.size()); }

// The stored size must follow libvterm's, because cells() loops over it.
void VtermPicture::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
}

std::vector<PictureCell> VtermPicture::cells() const {
  std::vector<PictureCell> cells;
  for (int row = 0; row < rows_; ++row) {
    for (int column = 0; column < columns_; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
      PictureCell shown;
      // An erased cell holds 0; reading it as a space makes it equal to a written blank.
      shown.glyph = cell.chars[0] == 0 ? ' ' : cell.chars[0];
      shown.background = rgb_of(screen_, cell.bg);
      shown.reverse = cell.attrs.reverse;
      if (shown.glyph != ' ') {
        shown.foreground = rgb_of(screen_, cell.fg);
        shown.blink = cell.attrs.blink;
      }
      cells.push_back(shown);
    }
  }
  return cells;
}

std::string picture_difference(const VtermPicture& a, const VtermPicture& b) {
  // Equal sizes also keep right[i] in range below.
  if (a.rows() != b.rows() || a.columns() != b.columns()) return "the screens differ in size";
  const std::vector<PictureCell> left = a.cells(), right = b.cells();
  for (size_t i = 0; i < left.size(); ++i) {
    if (left[i] == right[i]) continue;
    // On 80 columns, index 85 gives row 2, column 6.
    const int row = static_cast<int>(i) / a.columns() + 1, column = static_cast<int>(i) % a.columns() + 1;
    return "row " + std::to_string(row) + " column " + std::to_string(column) + ": " + cell_text(left[i]) +
           " against " + cell_text(right[i]);
  }
  return {};
}

}  // namespace bench

// An independent reading of terminal bytes: libvterm is fed what a side
// sent, and the picture it shows is compared cell by cell with another's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace bench {

// What one cell shows: its glyph and colours as 0xRRGGBB; a blank's
// foreground shows nothing and counts as 0.
struct PictureCell {
  uint32_t glyph = ' ';
  uint32_t foreground = 0, background = 0;
  bool blink = false, reverse = false;
  friend bool operator==(const PictureCell&, const PictureCell&) = default;
};

class VtermPicture {
 public:
  // A screen of rows x columns; `bold_bright`: bold shows the bright colour,
  // as the Linux console does.
  VtermPicture(int rows, int columns, bool bold_bright);
  ~VtermPicture();
  VtermPicture(const VtermPicture&) = delete;
  VtermPicture& operator=(const VtermPicture&) = delete;

  void feed(std::string_view bytes);
  void resize(int rows, int columns);
  std::vector<PictureCell> cells() const;
  int rows() const { return rows_; }
  int columns() const { return columns_; }

 private:
  int rows_, columns_;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

// The first cell where two pictures differ, as "row R column C: ...", or
// empty when they agree.
std::string picture_difference(const VtermPicture& a, const VtermPicture& b);

}  // namespace bench

// Row texts measured and drawn through the charmap.
#include "windows/row_text.h"

#include <algorithm>
#include <cstring>

#include "display/theme_fonts.h"
#include "foundation/charmap.h"
#include "foundation/path_buffer.h"
#include "foundation/rect.h"
#include "gui/text_fit.h"

// Converts row texts to the display's charset and measures or draws the result. Width and drawing
// both pass through row_text_encode, which takes at most kPathSize - 1 bytes and answers 0 on
// failure; both then answer 0 as well.
uint32_t row_text_encode(const char* text, uint32_t length, char* out, uint32_t capacity) {
  char cut[kPathSize];
  length = std::min<uint32_t>(length, kPathSize - 1);
  // The copy supplies a closing zero at length, where the caller's text may go on.
  std::memcpy(cut, text, length);
  cut[length] = 0;
  uint32_t written = 0;
  if (text_encode_into(cut, out, capacity, &written) != STATUS_OK) written = 0;
  return written;
}

int32_t row_text_width(const char* text) {
  char out[4 * kPathSize];
  uint32_t n = row_text_encode(text, uint32_t(std::strlen(text)), out, sizeof out);
  Rect e{};
  if (!n || text_extent(out, n, &e) != STATUS_OK) return 0;
  return e.x2;
}

int32_t row_text_draw(const char* text, int32_t x, int32_t baseline, int32_t width) {
  if (width <= 0 || !*text) return 0;
  // The fit is found on the unconverted text, so length counts its bytes, as row_text_encode
  // expects.
  uint32_t length = text_fit_width(text, width, 1 << 20);
  if (!length) return 0;
  char out[4 * kPathSize];
  uint32_t n = row_text_encode(text, length, out, sizeof out);
  if (!n) return 0;
  draw_text(out, n, x, baseline);
  Rect e{};
  text_extent(out, n, &e);
  return e.x2;
}

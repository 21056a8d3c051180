// The prefix search of text fitting: a halving search over the number of characters.
#include "gui/text_fit.h"

#include <cstring>

#include "display/theme_fonts.h"
#include "foundation/charmap.h"
#include "foundation/handle_memory.h"
#include "foundation/text_string.h"

namespace {

// The byte offset after count characters.
uint32_t offset_of(const char* text, int32_t count) {
  // Counting stops at the terminator, so a count past the end gives the byte length of the whole
  // text.
  uint32_t position = 0;
  for (int32_t i = 0; i < count && text[position]; ++i) position = text_next_char(text, position);
  return position;
}

bool prefix_fits(const char* text, uint32_t length, int32_t width, int32_t height) {
  if (length == 0) return true;
  char prefix[kScratchBufferSize / 2];
  // A prefix that does not leave room for its terminator in half the scratch buffer is reported as
  // not fitting.
  if (length >= sizeof prefix) return false;
  std::memcpy(prefix, text, length);
  prefix[length] = 0;
  auto* encoded = static_cast<char*>(scratch_buffer());
  uint32_t written = 0;
  text_encode_into(prefix, encoded, kScratchBufferSize, &written);
  Rect extent;
  text_extent(encoded, text_length(encoded), &extent);
  return extent.x2 - extent.x1 <= width && extent.y2 - extent.y1 <= height;
}

}  // namespace

uint32_t text_fit_width(const char* text, int32_t width, int32_t height) {
  if (!text) return 0;
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  int32_t k = int32_t(text_char_count(text));
  // The first probe is the whole text. After a miss the step halves, rounding up, until it is 0:
  // with ten characters of which seven fit, the counts tried are 10, 5, 8, 6 and 7.
  int32_t count = k, step = (k + 1) / 2;
  for (;;) {
    uint32_t length = offset_of(text, count);
    if (prefix_fits(text, length, width, height)) {
      if (step == 0 || count == k) return length;
      count = count + step < k ? count + step : k;
    } else {
      // The count is at least 1 here, because an empty prefix passes prefix_fits.
      if (step == 0) return offset_of(text, count - 1);
      count = count - step > 0 ? count - step : 0;
    }
    step = step > 1 ? (step + 1) / 2 : 0;
  }
}

// The capture parameter list's own row drawing.
#include "windows/picture/capture_param_row.h"

#include <cstring>

#include "capture/capture_parameters.h"
#include "display/theme_fonts.h"
#include "display/draw_target.h"
#include "gui/theme.h"
#include "windows/picture/capture_value_texts.h"

namespace {

// Draws one row of the capture parameter list: the label at the left, then the value right-aligned
// if it fits. capture_param_row_draw hands parameters after kCapFieldAspect to the shared label
// drawing; for the others it fetches the value text, copies it into a bounded buffer, measures it
// and asks capture_param_value_x for a place. Label and value share one baseline and one disabled
// state.
constexpr uint32_t kValueTextBytes = 32;
constexpr int32_t kRotatePegsFirst = 8, kRotatePegsLast = 9;

// Copies text into out (capacity bytes with the end), cut before a character it cannot hold
// whole; answers the length.
uint32_t copy_whole(const char* text, char* out, uint32_t capacity) {
  uint32_t n = uint32_t(std::strlen(text));
  if (n >= capacity) {
    // text[n] is the first byte left out; while it continues a UTF-8 character, the cut moves back
    // to that character's start. With 30 ASCII letters and one two-byte character, n goes from 31
    // to 30 and the character is dropped whole.
    n = capacity - 1;
    while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(out, text, n);
  out[n] = 0;
  return n;
}

// One text in the row's normal or disabled look.
void text_draw(const ListRow* row, const char* text, uint32_t length, int32_t x, int32_t y, bool disabled) {
  const uint32_t first = row->text_colour, second = row->background;
  if (!disabled) {
    draw_set_colour(first);
    draw_text(text, length, x, y);
    return;
  }
  const uint32_t complexity = theme_complexity(row->code);
  if (complexity > 3) {
    draw_set_colour((first & THEME_LOOK_DIALOG) | 0x402);
    draw_text(text, length, x, y);
    return;
  }
  // The first pass lies one pixel up and left, so the second covers most of it and leaves an
  // engraved edge.
  draw_set_colour(complexity == 0 ? first : (second & THEME_LOOK_DIALOG) | 0x87);
  draw_text(text, length, x - 1, y - 1);
  draw_set_colour((second & THEME_LOOK_DIALOG) | 0x84);
  draw_text(text, length, x, y);
}

}  // namespace

bool capture_param_inapplicable(int32_t p, int32_t rotate_mode, bool item_source) {
  const bool pegs = rotate_mode == kRotatePegsFirst || rotate_mode == kRotatePegsLast;
  if (p >= kCapResolution && p <= kCapFieldAspect) return pegs;
  return p == kCapInput && item_source;
}

// With row_width 200, margin 4 and text_width 40, x is 152 and the text ends at 192; a label_end
// of 152 already counts as a collision.
int32_t capture_param_value_x(int32_t row_width, int32_t label_end, int32_t text_width, int32_t text_height,
                              int32_t row_height, int32_t margin) {
  const int32_t x = row_width - 2 * margin - text_width;
  if (x <= label_end || text_height > row_height) return -1;
  return x;
}

void capture_param_row_draw(ListRow* row, const ListGadget* list, const CaptureParamRow& shown) {
  const uint32_t length = row->text ? uint32_t(std::strlen(row->text)) : 0;
  if (shown.parameter > kCapFieldAspect) {
    list_row_label_draw(row, list, shown.value, length);
    return;
  }
  const int32_t baseline = row->y + list->row_baseline;
  if (length) text_draw(row, row->text, length, row->x + row->text_x, baseline, shown.inapplicable);
  // The value text may be written into number, so this buffer has to live until the copy below.
  char number[kCaptureValueTextSize];
  const char* value = capture_value_text(shown.parameter, shown.value, shown.inputs, shown.input_count, number);
  char text[kValueTextBytes];
  const uint32_t n = copy_whole(value, text, kValueTextBytes);
  if (n == 0) return;
  Rect label{}, extent{};
  if (length) text_extent(row->text, length, &label);
  text_extent(text, n, &extent);
  const int32_t x = capture_param_value_x(row->width, row->text_x + (label.x2 - label.x1), extent.x2 - extent.x1,
                                          extent.y2 - extent.y1, row->height, list->hmargin);
  if (x < 0) return;
  text_draw(row, text, n, row->x + x, baseline, shown.inapplicable);
}

// Pixel-aspect conversions and text and face measures of the gadget kinds.
#include "gui/gadget_measure.h"

#include "display/theme_fonts.h"
#include "foundation/charmap.h"
#include "foundation/handle_memory.h"
#include "foundation/text_sets.h"
#include "foundation/text_string.h"
#include "gui/gadget_value.h"
#include "gui/graf_settings.h"
#include "gui/theme.h"

namespace {
// Converts lengths between the two pixel directions by the ratio of two stored pixel sizes, and
// grows rects around texts and faces. The setter stores the sizes and the two conversions read
// them; theme_rect_outset combines those conversions with the theme's frame sizes. While both
// sizes are equal, as at the start, a length converts to itself.
int32_t g_pixel_width = 256, g_pixel_height = 256;
}  // namespace

void gui_pixel_aspect_set(int32_t pixel_width, int32_t pixel_height) {
  g_pixel_width = pixel_width > 0 ? pixel_width : 256;
  g_pixel_height = pixel_height > 0 ? pixel_height : 256;
}

int32_t gui_pixel_width() { return g_pixel_width; }
int32_t gui_pixel_height() { return g_pixel_height; }

// The product is taken in 64 bits, and half the divisor is added so that the division rounds: with
// sizes 300 and 200, n = 3 gives (900 + 100) / 200 = 5.
int32_t gui_scale(int32_t n) {
  return int32_t((int64_t(n) * g_pixel_width + g_pixel_height / 2) / g_pixel_height);
}

int32_t gui_unscale(int32_t n) {
  return int32_t((int64_t(n) * g_pixel_height + g_pixel_width / 2) / g_pixel_width);
}

void text_id_extent(uint32_t id, Rect* rect) {
  const char* text = (id & TEXT_ID_HELP) ? gui_text_by_id(id, nullptr)
                                         : text_by_id(nullptr, id, nullptr);
  if (!text || !*text) return;
  if (!(id & 1)) {
    auto* out = static_cast<char*>(scratch_buffer());
    uint32_t written = 0;
    text_encode_into(text, out, kScratchBufferSize, &written);
    text = out;
  }
  Rect extent;
  text_extent(text, text_length(text), &extent);
  if (extent.x1 == extent.x2 && extent.y1 == extent.y2) return;
  extent_union(&extent, rect);
}

void theme_rect_outset(uint32_t code, Rect* rect) {
  int32_t f = theme_frame(code), fv = theme_frame_scaled(code);
  rect->x1 -= 2 * f;
  rect->y1 -= fv;
  rect->x2 += 2 * f + 2;
  rect->y2 += fv + 4;
  uint32_t style = theme_style(code);
  if (style & STYLE_OUTLINE) {
    rect->x1 -= 1;
    rect->y1 -= 1;
    rect->x2 += 1;
    rect->y2 += 1;
  }
  if (style & STYLE_SHADOW) {
    rect->x2 += 1;
    rect->y2 += 1;
  }
  // The extra width follows the height as already grown above: with square pixels, f = 1 and a
  // height of 20, m is 10 + 8 = 18, under the cap of 16 + 12 = 28.
  if ((code & 0xFE0) == 0xBE0) {
    int32_t m = gui_unscale((rect->y2 - rect->y1) / 2);
    if (m < 5) m = 5;
    m += 8 * f;
    rect->x2 += m < 16 * f + 12 ? m : 16 * f + 12;
  }
  int32_t g = theme_frame(code & 0x10);
  rect->x2 += 2 * g + 1;
  int32_t down = gui_scale(2 * g + 1);
  rect->y2 += down < 1 ? 1 : down;
}

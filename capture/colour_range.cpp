// Spreading, sampling, painting and recording the colour ramps.
#include "capture/colour_range.h"

#include <algorithm>
#include <cstring>

#include "capture/canvas_buffers.h"
#include "capture/picture_undo.h"
#include "capture/selection_masks.h"
#include "capture/sublayers.h"
#include "player/picture_io.h"
#include "scene/attribute_chain.h"
#include "scene/object_store.h"
#include "scene/scene_record.h"

namespace {

// The transparent word: top byte and strength 0, low half all ones. It is recognised by exact
// comparison, so a word that fades to nothing has to become this one and not merely lose its alpha
// or strength.
constexpr uint32_t kClear = 0x0000FFFF;

// The top byte tells the two kinds of word apart. A direct colour has its alpha there, at least 1;
// a palette word has 0 there, its strength in bits 16-23 and its colour in the low half.
bool direct(uint32_t w) { return w >= 0x01000000; }
bool palette(uint32_t w) { return w < 0x01000000 && w != kClear; }
uint32_t strength_of(uint32_t w) { return w >> 16 & 0xFF; }
// Alpha 0 gives the transparent word, because a zero top byte over leftover red, green and blue
// would read as a palette word.
uint32_t with_alpha(uint32_t w, uint32_t a) { return a ? (w & 0x00FFFFFF) | a << 24 : kClear; }
uint32_t with_strength(uint32_t w, uint32_t s) { return s ? (w & 0xFF00FFFF) | (s & 0xFF) << 16 : kClear; }

// value + (target - value) * f / g, truncating toward zero.
int64_t toward(int64_t value, int64_t target, int64_t f, int64_t g) { return value + (target - value) * f / g; }

// The word j of f - 1 between the later key a and the earlier key d, counted from a.
uint32_t between(uint32_t a, uint32_t d, int32_t f, int32_t j) {
  // The weight of a is (f - j) / f, since j counts down from the later key.
  if (a == d) return a;
  if (d == kClear) {
    // A fade to or from transparent keeps at least 1, so that the words between the keys do not
    // turn transparent through rounding.
    if (palette(a)) return with_strength(a, std::max<uint32_t>(1, strength_of(a) * uint32_t(f - j) / uint32_t(f)));
    return with_alpha(a, std::max<uint32_t>(1, (a >> 24) * uint32_t(f - j) / uint32_t(f)));
  }
  if (direct(d) && a == kClear) return with_alpha(d, std::max<uint32_t>(1, (d >> 24) * uint32_t(j) / uint32_t(f)));
  if (direct(d) && direct(a)) {
    uint32_t out = 0;
    // All four bytes, alpha included, are blended separately. With f 4 and j 1, a byte going from
    // 0 in d to 200 in a becomes 150.
    for (int shift = 0; shift < 32; shift += 8)
      out |= uint32_t(toward(d >> shift & 0xFF, a >> shift & 0xFF, f - j, f)) << shift;
    return out;
  }
  if (palette(d) && palette(a) && (a & 0xFFFF) == (d & 0xFFFF))
    return with_strength(d, uint32_t(toward(strength_of(d), strength_of(a), f - j, f)));
  if (palette(d) && a == kClear) return with_strength(d, std::max<uint32_t>(1, strength_of(d) * uint32_t(j) / uint32_t(f)));
  // What is left cannot be mixed: a direct colour beside a palette one, or two different palette
  // colours. The span switches near its middle; with f 5, steps 1 and 2 take a, steps 3 and 4 take
  // d.
  return j <= f - 1 - f / 2 ? a : d;
}

// Spreads the n keys held in words 1-n over words 1-255.
void spread(uint32_t* ramp, int32_t n) {
  // 255 keys already fill the words one to one, and without keys there is nothing to spread.
  if (n >= 255 || n < 1) return;
  // The keys are copied out first because placing them overwrites words that still hold later
  // keys.
  uint32_t keys[255];
  std::memcpy(keys, ramp + 1, size_t(n) * 4);
  int32_t positions[256];
  int32_t count = 0;
  if (n == 1) positions[count++] = 0;
  // The first key lands on word 1 and the last on 255; seven keys land on 1, 44, 86, 128, 171, 213
  // and 255. A single key goes to 255 and is blended from word 0, which the caller must have set
  // beforehand.
  for (int32_t k = 1; k <= n; ++k) positions[count++] = n == 1 ? 255 : 255 - (n - k) * 254 / (n - 1);
  for (int32_t k = 1; k <= n; ++k) ramp[positions[n == 1 ? 1 : k - 1]] = keys[k - 1];
  for (int32_t i = 0; i + 1 < count; ++i) {
    const int32_t lo = positions[i], hi = positions[i + 1], f = hi - lo;
    const uint32_t a = ramp[hi], d = ramp[lo];
    for (int32_t j = 1; j < f; ++j) ramp[hi - j] = between(a, d, f, j);
  }
}

// One band of the sampled area: its key colour.
struct BandSums {
  // The weights of the direct, transparent and palette pixels, then the weighted sums. Red, green
  // and blue are not multiplied by alpha.
  uint64_t o = 0, t = 0, p = 0, alpha = 0, red = 0, green = 0, blue = 0, strength = 0;
  uint32_t last_palette = 0;
  void add(uint32_t pixel, uint32_t weight) {
    const uint32_t a = pixel >> 24;
    if (a > 0) {
      o += weight;
      alpha += uint64_t(a) * weight;
      red += uint64_t(pixel >> 16 & 0xFF) * weight;
      green += uint64_t(pixel >> 8 & 0xFF) * weight;
      blue += uint64_t(pixel & 0xFF) * weight;
    } else if (strength_of(pixel) == 0) {
      t += weight;
    } else {
      p += weight;
      strength += uint64_t(strength_of(pixel)) * weight;
      last_palette = pixel;
    }
  }
  // Palette pixels win when they outweigh the direct ones, and the band takes the colour of the
  // last one seen. Otherwise alpha is averaged over direct and transparent pixels but colour over
  // direct ones alone, so transparent pixels thin the key without darkening it: one pixel of alpha
  // 200 beside a transparent one gives alpha 100.
  uint32_t key() const {
    if (o < p) return with_strength(last_palette, uint32_t(strength / (t + p)));
    if (o > 0 && alpha / (o + t) != 0)
      return uint32_t(alpha / (o + t)) << 24 | uint32_t(red / o) << 16 | uint32_t(green / o) << 8 | uint32_t(blue / o);
    return kClear;
  }
};

// Each early return comes before the first write to the ramp, so a failed sampling leaves the old
// ramp in place.
void sample(PictureWindowState* s, uint32_t* ramp) {
  auto* scene = static_cast<SceneRecord*>(s->scene);
  ObjectSlot* slot = scene && s->current_item_id ? object_slot_find(scene, s->current_item_id) : nullptr;
  AttributeRecord* head = slot ? object_head(slot) : nullptr;
  const SublayerEntry* row = sublayer_row_at(s, s->sublayer_index);
  if (!head || !row || !row_is_sublayer(row) || !(row->kind & kSublayerOn) || !row->stored_data) return;
  const int32_t w = s->canvas_width, h = s->canvas_height;
  if (w <= 0 || h <= 0) return;
  const uint8_t* mask = (s->flags & kPictureFlagSelectionActive) ? s->selection_mask : nullptr;
  Rect area = mask ? s->selection_rect : Rect{0, 0, w, h};
  area = {std::max(area.x1, 0), std::max(area.y1, 0), std::min(area.x2, w), std::min(area.y2, h)};
  if (area.x1 >= area.x2 || area.y1 >= area.y2) return;
  uint32_t* work = pixel_map_hold(&s->work_map, int64_t(w) * h);
  if (!work) return;
  PictureIoContext context;
  picture_io_context_init(&context, static_cast<ColumnEntry*>(s->level), static_cast<XsheetRecord*>(s->xsheet), scene);
  context.layer_options = kPictureIoAllLayers;
  context.destination = work;
  context.width = w;
  context.height = h;
  context.pixel_count = int64_t(w) * h;
  uint32_t aspect = uint32_t(s->picture_aspect);
  const Status status = picture_to_pixmap(&context, nullptr, head, &aspect, kClear, kPictureIoNoMask, nullptr);
  picture_io_context_free(&context);
  if (status != STATUS_OK) return;
  const bool across = area.x2 - area.x1 >= area.y2 - area.y1;  // bands of columns
  const int32_t length = across ? area.x2 - area.x1 : area.y2 - area.y1;
  const int32_t n = std::min(length, 255);
  for (int32_t k = 1; k <= n; ++k) {
    // There are never more bands than columns or rows, so no band is empty. A length of 600 in 255
    // bands starts with 0-1, 2-3 and 4-6.
    const int32_t first = (k - 1) * length / n, end = k * length / n;
    BandSums sums;
    for (int32_t i = first; i < end; ++i) {
      const int32_t along = across ? area.y2 - area.y1 : area.x2 - area.x1;
      for (int32_t t = 0; t < along; ++t) {
        const int32_t x = across ? area.x1 + i : area.x1 + t, y = across ? area.y1 + t : area.y1 + i;
        const int64_t at = int64_t(y) * w + x;
        uint32_t weight = 1;
        if (mask) {
          if (!mask[at]) continue;
          // Mask values 1-255 become weights 1-16, rounded up so that the faintest selected pixel
          // still counts; 128 gives 8.
          weight = (uint32_t(mask[at]) + 15) >> 4;
        }
        sums.add(work[at], weight);
      }
    }
    ramp[k] = sums.key();
  }
  ramp[0] = kClear;
  spread(ramp, n);
}

// The entry moved by weight k2 / d2 toward colour c (see colour_range_point_set).
uint32_t painted(uint32_t entry, uint32_t c, int64_t k2, int64_t d2) {
  const auto move = [&](uint32_t from, uint32_t to) { return uint32_t(toward(from, to, k2, d2)); };
  if (c == kClear) {
    if (direct(entry)) return with_alpha(entry, move(entry >> 24, 0));
    if (palette(entry)) return with_strength(entry, move(strength_of(entry), 0));
    return entry;
  }
  const uint32_t amount = direct(c) ? c >> 24 : strength_of(c);
  if (direct(entry)) {
    // A palette colour painted on a direct entry moves its alpha toward the palette strength and
    // leaves its red, green and blue alone.
    if (!direct(c)) return with_alpha(entry, move(entry >> 24, amount));
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) out |= move(entry >> shift & 0xFF, c >> shift & 0xFF) << shift;
    return with_alpha(out, out >> 24);
  }
  // A palette entry keeps its own colour and changes in strength alone, whatever kind of colour is
  // painted.
  if (palette(entry)) return with_strength(entry, move(strength_of(entry), amount));
  // A transparent entry has no colour to keep, so it takes the painted one, thinned by the weight:
  // amount 255 at a quarter gives 63.
  const uint32_t scaled = uint32_t(int64_t(amount) * k2 / d2);
  return direct(c) ? with_alpha(c, scaled) : with_strength(c, scaled);
}

}  // namespace

void colour_ramps_init(PictureWindowState* s) {
  static const uint32_t kHue[] = {0xFFFF0000, 0xFFFFFF00, 0xFF00FF00, 0xFF00FFFF, 0xFF0000FF, 0xFFFF00FF, 0xFFFF0000};
  static const uint32_t kBlack[] = {0x01000000, 0xFF000000};
  colour_ramp_build(s, s->gradient_tables[0], kHue, 7);
  // The two keys differ in alpha alone, 1 and 255, so each word from 1 to 255 ends up black with
  // its own number as alpha.
  colour_ramp_build(s, s->gradient_tables[1], kBlack, 2);
}

void colour_ramp_build(PictureWindowState* s, uint32_t* ramp, const uint32_t* keys, int32_t count) {
  if (!keys) return sample(s, ramp);
  const int32_t n = std::min(count, 255);
  if (n <= 0) return;
  ramp[0] = kClear;
  // The keys may lie inside the ramp itself, which memmove allows.
  std::memmove(ramp + 1, keys, size_t(n) * 4);
  spread(ramp, n);
  s->tint_key = 0;
}

void colour_range_point_set(uint32_t* ramp, uint32_t colour, int32_t position) {
  if (position < 1 || position > 255) return;
  // The weight is the squared distance from the far end over the squared length of that side.
  // Painting at 100 moves word 50 by 2500/10000, a quarter, and leaves word 255 as it was. At
  // positions 1 and 255 the side of length 0 has no words, so nothing divides by zero.
  const int64_t a = position, below = a * a, above = (255 - a) * (255 - a);
  for (int64_t k = 1; k < a; ++k) ramp[k] = painted(ramp[k], colour, k * k, below);
  for (int64_t word = a + 1; word <= 255; ++word) ramp[word] = painted(ramp[word], colour, (255 - word) * (255 - word), above);
  ramp[a] = colour;
}

void colour_range_undo_store(PictureWindowState* s, int32_t which) {
  if (which != 0 && which != 1) return;
  uint32_t swap = 0;
  // Word 0 is left out of the record, as painting does not change it.
  uint8_t* data = selection_undo_record(s, 255, 1, kUndoRampFirst + uint32_t(which), 255 * 4, &swap);
  if (!data) return;
  std::memcpy(data, s->gradient_tables[which] + 1, 255 * 4);
  picture_step_finish(data, swap);
}

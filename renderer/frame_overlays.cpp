// Frame overlays, drawn as raw pictures, run-coded and put over the frame.
#include "renderer/frame_overlays.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "compositor/compositor_flags.h"
#include "compositor/frame_size.h"
#include "compositor/frame_walk.h"
#include "compositor/volume_envelope.h"
#include "display/display_framebuffer.h"
#include "foundation/text_format.h"
#include "foundation/text_sets.h"
#include "foundation/text_string.h"
#include "image/run_coded_image.h"
#include "raster/font8x8.h"
#include "raster/resize.h"
#include "raster/runs_compositing.h"
#include "renderer/frame_finish.h"
#include "renderer/render_slot.h"
#include "scene/movie_record.h"
#include "sound/sample_arrays.h"
#include "sound/sound_item.h"
#include "sound/sound_mix.h"

namespace {

// Full-size overlays share this one map: each is finished with it before the next reserves it, so
// its contents do not last beyond one draw call.
constexpr int kOverlayMap = 2;
// The info text is drawn here at its own size, because scaling it needs source and result in two
// different maps.
constexpr int kCanvasMap = 0;
constexpr uint32_t kBlack = 0xFF000000;

// Puts a run-coded overlay of the output's size over the frame: over a frame of the 16-bit
// renderer by the mixed-depth over, flattened onto a frame with a background, else plain over.
void overlay_over(CompositorContext* context, const uint32_t* overlay, uint32_t background) {
  // A background of 0 stands for a frame whose transparency has to survive, and then the plain
  // over is taken; render_frame passes 0 when the context asks for no background.
  const int32_t w = context->output->head.width, h = context->output->head.height;
  // Map 3 is used as it stands, with no reserve here, so a frame of the output size must already
  // have been composed into it.
  uint32_t* frame = context->work_maps[3].buffer;
  if (renderer16(context)) {
    runs_over_pixel16(reinterpret_cast<Pixel16*>(frame), overlay, w, h);
  } else {
    (background ? runs_over_flatten : runs_over)(frame, overlay, w, h);
  }
}

// Takes raw pixels and run-codes them in place, so after this call the map must not be drawn into
// or compressed again. A picture that is already run-coded goes straight to overlay_over.
void overlay_put(CompositorContext* context, uint32_t* overlay, uint32_t background) {
  compress_runs(overlay, context->output->head.width, context->output->head.height);
  overlay_over(context, overlay, background);
}

// The rectangle is half open: x0 = 2, x1 = 4 fills columns 2 and 3, and x1 <= x0 fills nothing.
// Only the left and top are clipped; callers must keep x1 and y1 inside the map. Pixels are
// replaced, not blended, so overlapping rectangles do not darken twice.
void rect_fill(uint32_t* p, int32_t stride, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
               uint32_t colour) {
  for (int32_t y = std::max(0, y0); y < y1; ++y)
    for (int32_t x = std::max(0, x0); x < x1; ++x) p[int64_t(y) * stride + x] = colour;
}

void safe_area_draw(CompositorContext* context, uint32_t background) {
  const int32_t w = context->output->head.width, h = context->output->head.height;
  // Below this size the bands and the guide would have no room, so nothing is drawn.
  if (w <= 13 || h <= 13) return;
  uint32_t* p = work_map_reserve(context, kOverlayMap, int64_t(w) * h);
  if (!p) return;
  // The aspect is width / (width + height) in 65536ths, so 37449 is 4:3 and larger values are
  // wider pictures. The range test below also keeps the division away from zero.
  const int64_t a = context->output->aspect;
  int32_t m = 0;
  if (a > 37449 && a < 65536) {
    // The width a 4:3 picture of the same height would have. For 1920 wide at 16:9 (a = 41943) the
    // height comes out as 1080 and w43 as 1440, which leaves m = 240 on each side.
    const int64_t w43 = (((65536 - a) * w / a) * 4) / 3;
    if (w43 < w) m = int32_t((w - w43) / 2);
  }
  // With the same 1920 wide frame, t = (1920 - 480) / 16 = 90 is the margin of the centred 4:3
  // part and s = 120 that of the whole width.
  const int32_t t = std::max(2, (w - 2 * m) / 16), s = std::max(2, w / 16);
  const int32_t x1 = m + t;
  // The inner edge x1 = 330 then splits into a darker outer band of 120 columns and a lighter one
  // of b = 210. At 4:3 or narrower, m is 0 and b too, so the lighter rectangles below are empty.
  const int32_t b = x1 - s >= 2 ? x1 - s : 0;
  const int32_t r = std::max(2, h / 20);
  fill_words(p, kTransparentWord, int64_t(w) * h);
  rect_fill(p, w, 0, 0, w, r, 0x40000000);
  rect_fill(p, w, 0, h - r, w, h, 0x40000000);
  // The side bands run only between the top and bottom bands, which already cover the corners.
  rect_fill(p, w, 0, r, x1 - b, h - r, 0x40000000);
  rect_fill(p, w, w - (x1 - b), r, w, h - r, 0x40000000);
  rect_fill(p, w, x1 - b, r, x1, h - r, 0x20000000);
  rect_fill(p, w, w - x1, r, w - x1 + b, h - r, 0x20000000);
  // The guide: a dark line outside a light one, three pixels inside the darkened area.
  const int32_t left = x1 + 3, top = r + 3, right = w - x1 - 3, bottom = h - r - 3;
  // Both nested outlines need room; on a small frame the guide is dropped and the bands stay.
  if (right - left > 4 && bottom - top > 4) {
    for (int k = 0; k < 2; ++k) {
      const uint32_t colour = k == 0 ? 0x90000000 : 0x90FFFFFF;
      rect_fill(p, w, left + k, top + k, right - k, top + k + 1, colour);
      rect_fill(p, w, left + k, bottom - k - 1, right - k, bottom - k, colour);
      rect_fill(p, w, left + k, top + k, left + k + 1, bottom - k, colour);
      rect_fill(p, w, right - k - 1, top + k, right - k, bottom - k, colour);
    }
  }
  // From here on the map holds runs instead of pixels, so all drawing has to come before this.
  overlay_put(context, p, background);
}

// One text line in its box: two rows of the box colour, the 8 rows of text on 4 pixels of paper
// each side, one row of the box colour.
void text_box_draw(uint32_t* p, int32_t stride, int32_t x, int32_t y, const std::string& text) {
  // Eight pixels a character plus 4 on each side: five characters make a box 48 wide. Neither the
  // box's far edges nor the glyphs are clipped, so the caller checks that the box fits.
  const int32_t box = int32_t(text.size()) * 8 + 8;
  rect_fill(p, stride, x, y, x + box, y + 11, 0xC0000000);
  for (size_t i = 0; i < text.size(); ++i) {
    // The cast keeps bytes above 127 from becoming negative glyph numbers.
    const uint8_t* glyph = font8x8_glyph(uint8_t(text[i]));
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col)
        if (glyph[row] & (0x80 >> col))
          p[int64_t(y + 2 + row) * stride + x + 4 + int32_t(i) * 8 + col] = 0xC0FFFFFF;
  }
}

void info_text_draw(CompositorContext* context, uint32_t background) {
  const int32_t w = context->output->head.width, h = context->output->head.height;
  // An aspect outside the open range 0 to 65536 would divide by zero or give a negative height
  // below, so 4:3 is taken instead.
  const int64_t a = context->output->aspect > 0 && context->output->aspect < 65536
                        ? context->output->aspect
                        : 37449;
  // The canvas starts 256 wide in the output's shape, 256 x 192 at 4:3. For very wide shapes the
  // height is held at 32 and the width is worked out from it.
  int64_t cw = 256, ch = ((65536 - a) * 256) / a;
  if (ch < 32) ch = 32, cw = (a << 5) / (65536 - a);
  int64_t row_height = 20;
  // The growth factor in 1024ths, which brings the canvas to about two thirds of the output. At
  // 720 x 540, k = 1912 gives a canvas of 478 x 358 and a row_height of 37. The cap of 3072 stops
  // growth at three times the starting size, so the text gets larger on big outputs.
  const int64_t k = std::min(680 * int64_t(w) / cw, 680 * int64_t(h) / ch);
  if (k > 1024) {
    const int64_t kk = std::min<int64_t>(k, 3072);
    cw = (cw * kk) >> 10, ch = (ch * kk) >> 10, row_height = (kk * 5) >> 8;
  }
  // Frames are counted from 0 inside and shown from 1. The sum is unsigned, so a negative offset
  // still comes out right by wrapping.
  uint32_t n = context->frame + uint32_t(context->info_frame_offset) + 1;
  CompositorEntry* entry = context->current_entry;
  // Relative numbering restarts with the current entry: its first frame shows as 1.
  if ((context->flags2 & kContext2InfoRelative) && entry)
    n = context->frame - entry->start + 1;
  // Layout 0 shows the number alone, 1 timecode and number, 2 name, timecode and number, 3 number
  // and name on one line. With layout 3 and no scene to name, no line is made at all.
  const uint32_t layout = (context->flags2 & kContext2InfoLayout) >> 12;
  const size_t cut = size_t(std::min<int64_t>(50, cw / 8));
  std::vector<std::string> lines;
  if (layout >= 2 && entry && entry->xsheet && entry->xsheet->scene) {
    std::string name = entry->xsheet->scene->name ? entry->xsheet->scene->name : "?";
    // The number goes in front before the cut, so a long name loses its own tail and not the
    // number.
    if (layout == 3) name = std::to_string(n) + " " + name;
    lines.push_back(name.substr(0, cut));
  }
  if (layout == 1 || layout == 2) {
    const std::string timecode = info_timecode_text(n, context->frame_rate_copy);
    if (!timecode.empty()) lines.push_back(timecode);
  }
  if (layout <= 2) lines.push_back(std::to_string(n));
  uint32_t* canvas = work_map_reserve(context, kCanvasMap, cw * ch);
  if (!canvas) return;
  fill_words(canvas, kTransparentWord, cw * ch);
  // The lines stand 11 rows apart above a bottom margin. On the 256 x 192 canvas the margin is 9,
  // so three lines start at 192 - 9 - 33 = 150.
  int64_t y = ch - std::max<int64_t>(9, row_height - 11) - int64_t(lines.size()) * 11;
  for (const std::string& line : lines) {
    const int64_t box = int64_t(line.size()) * 8 + 8;
    // This is the check text_box_draw relies on. A line that does not fit is left out, but its
    // place stays empty so the others keep their rows.
    if (y >= 0 && box <= cw) text_box_draw(canvas, int32_t(cw), int32_t((cw - box) / 2), int32_t(y), line);
    y += 11;
  }
  if (cw == w && ch == h) {
    overlay_put(context, canvas, background);
    return;
  }
  uint32_t* scaled = work_map_reserve(context, kOverlayMap, int64_t(w) * h);
  if (!scaled) return;
  // resize_runs reads and writes run-coded pictures, so the canvas is compressed first, and the
  // result goes to overlay_over because overlay_put would compress it a second time.
  compress_runs(canvas, int32_t(cw), int32_t(ch));
  resize_runs(canvas, scaled, int32_t(cw), int32_t(ch), w, h);
  overlay_over(context, scaled, background);
}

// The gains of a sound layer over the current frame, left start and end, right start and end:
// its volume bytes, ramped across the frame by its gain track where one covers the frame.
void waveform_gains(const ColumnLayer* layer, uint32_t gains[4]) {
  const uint32_t b[2] = {layer->left_volume, layer->right_volume};
  // These gains stand when no envelope segment covers the frame. The factor maps full volume, 255,
  // to 1024.
  for (int side = 0; side < 2; ++side) gains[2 * side] = gains[2 * side + 1] = (1029 * b[side]) >> 8;
  const uint32_t at = layer->run_offset;
  const EnvelopeSegment* s = layer->volume_envelope;
  while (s && s->end <= at) s = s->next;
  // Segments cover start up to but not including end. A frame in a gap between them keeps the
  // plain volume gains.
  if (!s || s->start > at) return;
  const int64_t from[2] = {s->left_start, s->right_start}, to[2] = {s->left_end, s->right_end};
  for (int side = 0; side < 2; ++side) {
    int64_t g0 = from[side], g1 = to[side];
    if (from[side] != to[side]) {
      // The end gain is taken at the next frame, where that frame's start gain will lie, so the
      // ramp has no step between frames. For a segment from 10 to 20 rising from 0 to 1000, frame
      // 12 runs from 200 to 300.
      if (at != s->start) g0 = envelope_value_at(s->start, s->end, at, 0, from[side], to[side]);
      if (at + 1 != s->end) g1 = envelope_value_at(s->start, s->end, at + 1, 0, from[side], to[side]);
    }
    gains[2 * side] = uint32_t(g0) * b[side] >> 8;
    gains[2 * side + 1] = uint32_t(g1) * b[side] >> 8;
  }
}

// The sound of the current frame mixed as drawing levels into rows accumulators, every unmuted
// sound layer of every active entry on the same accumulators.
void waveform_mix(CompositorContext* context, int64_t* levels, uint32_t rows) {
  // Cleared before the sound-off test, so with sound off the strip is still drawn and shows
  // silence.
  samples_clear(levels, rows);
  if (context->flags & kContextSoundOff) return;
  const CompositorSound* sound = context->sound_ref;
  // Rates are frames per second times 256, so the fallback of 6400 is 25 frames a second.
  const uint32_t rate = sound ? sound->frame_rate : 6400;
  const uint32_t mode = sound ? sound->sound_mode : 0;
  uint32_t base = kMixEnvelope | kMixMono;
  if (mode & 0x4) base |= kMixMuteClass1;
  if (mode & 0x8) base |= kMixMuteClass2;
  if (mode & 0x10) base |= kMixMuteClass3;
  // A sound record with entries of its own replaces the context's list; the two are not mixed
  // together.
  CompositorEntry* list = sound && sound->sound_entries ? sound->sound_entries : context->entries;
  for (CompositorEntry* entry = list; entry; entry = entry->next) {
    if (entry->flags & (kEntryInactive | kEntryDisabled)) continue;
    for (ColumnLayer* layer = entry->layers; layer; layer = layer->next) {
      AttributeRecord* item = layer->item ? object_head(layer->item) : nullptr;
      if (!item || item->tag != kSoundKind || (layer->layer_flags & kLayerSwitchedOff)) continue;
      uint32_t flags = base;
      const uint32_t channel = layer->level ? level_channel_mode(layer->level) : 0;
      if (channel == 3) flags |= kMixOneChannel;
      if (channel == 4) flags |= kMixOneChannel | kMixSecondChannel;
      // Must come before waveform_gains, which reads the segment list this builds.
      if (!(layer->layer_flags & kLayerEnvelopeBuilt)) sound_volume_envelope_build(layer, entry->layers);
      uint32_t g[4];
      waveform_gains(layer, g);
      sound_mix_span(levels, levels, item, layer->cell_code, rate, rows, layer->run_offset, 0, 256, flags,
                     &layer->sound_cursor, g[0], g[1], g[2], g[3]);
    }
  }
}

// The sound of the frame as a vertical strip at the left edge: a half-white frame around a dark
// bar, one row a level, centred in the frame's height.
void waveform_draw(CompositorContext* context, uint32_t background) {
  const int32_t w = context->output->head.width, h = context->output->head.height;
  if (w <= 13 || h <= 13) return;
  // hw is the bar's greatest reach to either side of its middle column. The cap on r keeps the r -
  // 2 levels within the array below.
  const int32_t hw = std::max(2, w / 16), r = std::min(h, 1024);
  uint32_t* p = work_map_reserve(context, kOverlayMap, int64_t(w) * h);
  if (!p) return;
  int64_t levels[1024];
  waveform_mix(context, levels, uint32_t(r - 2));
  fill_words(p, kTransparentWord, int64_t(w) * h);
  constexpr uint32_t kHalfWhite = 0x80FFFFFF, kDark = 0xC0000000;
  const int32_t top = (h - r) / 2;
  const int32_t edge = std::min(w, 2 * hw + 2);
  rect_fill(p, w, 0, top, edge, top + 1, kHalfWhite);
  for (int32_t i = 0; i < r - 2; ++i) {
    // A level of 16384 fills the strip: 16384 >> 6 is 256, and 256 * hw >> 8 is hw. With hw = 120,
    // a level of 8192 reaches 60. Louder levels are cut to hw, so the bar stays inside its frame.
    const uint32_t scaled = uint32_t(((levels[i] >> 6) * hw) >> 8);
    const int32_t a = int32_t(std::min<uint32_t>(uint32_t(hw), scaled));
    const int32_t y = top + 1 + i;
    rect_fill(p, w, 0, y, hw - a, y + 1, kHalfWhite);
    // The dark bar is 2a + 1 wide, so silence still leaves a line one pixel wide at column hw.
    rect_fill(p, w, hw - a, y, hw + a + 1, y + 1, kDark);
    rect_fill(p, w, hw + a + 1, y, std::min(w, 2 * hw + 2), y + 1, kHalfWhite);
  }
  rect_fill(p, w, 0, top + r - 1, edge, top + r, kHalfWhite);
  overlay_put(context, p, background);
}

// The slate's size for an output of aspect fraction a: 256 wide and of the output's aspect (at
// least 64 high), doubled while it stays well within the output.
void slate_size(int64_t a, int32_t w, int32_t h, int32_t* l_out, int32_t* g_out) {
  if (a <= 0 || a >= 65536) a = 37449;
  // A 1920 x 1080 output (a = 41943) starts at 256 x 144 and is doubled once to 512 x 288; there 4
  // * 288 is no longer below 1080, so it stops.
  int64_t l = 256, g = ((65536 - a) << 8) / a;
  bool grows = true;
  if (g < 64) {
    g = 64;
    // A very wide output is sized from the least height instead, and is not doubled once that
    // width reaches 1024.
    l = a * 64 / (65536 - a);
    grows = l < 1024;
  }
  if (grows && l / 4 < w) {
    while (4 * g < h) {
      l *= 2;
      g *= 2;
      if (l > 1022 || l / 4 >= w) break;
    }
  }
  *l_out = int32_t(l);
  *g_out = int32_t(g);
}

// The slate's hue ramp colour at p of 0 ... 0x2FFFA: blue, cyan, green, yellow, red, magenta
// and back to blue, a sixth of the scale each.
uint32_t hue_ramp_colour(int64_t p) {
  constexpr int64_t kSector = 0x7FFF;
  // Six sectors of 0x7FFF make 0x2FFFA, so the last value of the scale would land in a seventh;
  // the limit keeps it in the sixth, where f = 255 gives blue again. Halfway through the first
  // sector, p = 16383 gives f = 127 and the colour 0xFF007FFF.
  const int64_t sector = std::min<int64_t>(5, p / kSector);
  const uint32_t f = uint32_t(((p - sector * kSector) >> 7) & 0xFF);
  uint32_t r = 0, gr = 0, b = 0;
  switch (sector) {
    case 0: gr = f, b = 255; break;
    case 1: gr = 255, b = 255 - f; break;
    case 2: r = f, gr = 255; break;
    case 3: r = 255, gr = 255 - f; break;
    case 4: r = 255, b = f; break;
    default: r = 255 - f, b = 255; break;
  }
  return kBlack | r << 16 | gr << 8 | b;
}

// White text on black in the 8 x 8 font, at most the characters that fit.
void slate_text(uint32_t* p, int32_t stride, int32_t x, int32_t y, const std::string& text) {
  // Nothing is clipped here, so the caller must have cut the text to the width. Unlike
  // text_box_draw, this writes the paper pixels as well.
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t* glyph = font8x8_glyph(uint8_t(text[i]));
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col)
        p[int64_t(y + row) * stride + x + int32_t(i) * 8 + col] = glyph[row] & (0x80 >> col) ? 0xFFFFFFFFu : kBlack;
  }
}

// A numbered text filled with its values, as 7-bit characters cut to the characters that fit.
std::string slate_line(TextId number, const FormatItem* items, size_t fit) {
  // A text that is missing or cannot be filled or converted becomes an empty line, and the slate
  // is drawn without it.
  const char* format = base_text_by_id(number);
  char filled[512], ascii[512];
  if (!format || text_format(format, items, filled, sizeof filled, 0) != STATUS_OK) return "";
  // Converted before the cut, so that one byte is one character and one 8-pixel cell, which
  // slate_block's width sum depends on.
  if (text_to_ascii(filled, ascii, sizeof ascii) != STATUS_OK) return "";
  return std::string(ascii).substr(0, fit);
}

// Two lines starting at one x that centres the longer of them.
void slate_block(uint32_t* p, int32_t l, int32_t y, const std::string& first, const std::string& second) {
  const int32_t longest = int32_t(std::max(first.size(), second.size())) * 8;
  const int32_t x = std::max(4, (l - longest) / 2);
  slate_text(p, l, x, y, first);
  // The second line starts 10 rows down, which makes a block 18 rows high, the figure slate_draw
  // counts with.
  if (!second.empty()) slate_text(p, l, x, y + 10, second);
}

const char* name_or_unknown(const char* name) { return name && *name ? name : "?"; }

// The slate: black and white borders, the movie and scene names, a grey and a hue ramp, the
// x-sheet and the frame range.
void slate_draw(CompositorContext* context, uint32_t* p, int32_t l, int32_t g) {
  fill_words(p, kBlack, int64_t(l) * g);
  rect_fill(p, l, 2, 2, l - 2, 4, 0xFFFFFFFF);
  rect_fill(p, l, 2, g - 4, l - 2, g - 2, 0xFFFFFFFF);
  rect_fill(p, l, 2, 2, 4, g - 2, 0xFFFFFFFF);
  rect_fill(p, l, l - 4, 2, l - 2, g - 2, 0xFFFFFFFF);
  std::string lines[4];
  // Four pixels are kept free on each side: a 256 wide slate takes 31 characters, 248 pixels,
  // starting at x = 4.
  clap_frame_texts(context, size_t(std::max(0, (l - 8) / 8)), lines);
  // Rows: the first block, the ramps, the second block and the closing rows, spread evenly.
  const int32_t content = g - 8, gap = std::max(0, (content - 18 - 16 - 18 - 2) / 5);
  // For a slate 288 high the gap is (280 - 54) / 5 = 45, and the parts start at rows 49, 112, 173
  // and 236. At the least height, 64, the gap is 0 and they still fit.
  int32_t y = 4 + gap;
  slate_block(p, l, y, lines[0], lines[1]);
  y += 18 + gap;
  // At l = 512 the grey ramp is 240 wide, the hue ramp starts at 268 and is 240 wide too. The 24
  // columns between them hold a white patch of 16 with 4 black on each side.
  const int32_t grey = std::max(0, l / 2 - 16), hue_x = 4 + grey + 24, hue = std::max(1, l - 4 - hue_x);
  for (int32_t x = 0; x < grey && 4 + x < l - 4; ++x) {
    // Dividing by grey - 1 makes the last column reach full white, 0x7FFF >> 7 = 255.
    const uint32_t v = uint32_t((int64_t(0x7FFF) * x / std::max(1, grey - 1)) >> 7) & 0xFF;
    rect_fill(p, l, 4 + x, y, 5 + x, y + 16, kBlack | v << 16 | v << 8 | v);
  }
  rect_fill(p, l, 4 + grey + 4, y, 4 + grey + 20, y + 16, 0xFFFFFFFF);
  for (int32_t x = 0; x < hue && hue_x + x < l - 4; ++x)
    rect_fill(p, l, hue_x + x, y, hue_x + x + 1, y + 16, hue_ramp_colour(int64_t(0x2FFFA) * x / hue));
  y += 16 + gap;
  // Without an x-sheet line the frame range moves up to the block's first row.
  slate_block(p, l, y, lines[2].empty() ? lines[3] : lines[2], lines[2].empty() ? "" : lines[3]);
  y += 18 + gap;
  rect_fill(p, l, 4, y, l - 4, y + 1, 0xFFFFFFFF);
}

}  // namespace

std::string info_timecode_text(uint32_t n, uint32_t rate) {
  if (rate == 0) return "";
  // Rounded to whole frames a second, so 29.97 (7672) counts as 30 and no frame numbers are
  // dropped. At least 1, because rates below 128 would round to 0 and be divided by.
  const uint32_t fps = std::max<uint32_t>(1, (rate + 128) >> 8);
  const uint32_t frames = n % fps, seconds = n / fps;
  char text[48];
  // At 25 frames a second n = 25 gives 00:00:01:00. Above 100 the frame part can need three digits
  // and is written without padding.
  std::snprintf(text, sizeof text, fps <= 100 ? "%02u:%02u:%02u:%02u" : "%02u:%02u:%02u:%u",
                seconds / 3600, seconds / 60 % 60, seconds % 60, frames);
  return text;
}

int64_t envelope_value_at(int64_t frame_a, int64_t frame_b, int64_t frame, int64_t sub_frame,
                          int64_t value_a, int64_t value_b) {
  const int64_t span = (frame_b - frame_a) * 256;
  // Keys on the same frame or in reverse order give the first value, which also avoids dividing by
  // zero.
  if (span <= 0) return value_a;
  // Position in 256ths of a frame. From 100 to 200 over frames 0 to 10, frame 2 with sub-frame 128
  // is 640 of 2560 and gives 125. Frames outside the keys are not clamped but carried on along the
  // same line.
  const int64_t at = (frame - frame_a) * 256 + sub_frame;
  if (frame_b - frame_a >= 256)
    return value_a + int64_t(double(value_b - value_a) * double(at) / double(span));
  return value_a + (value_b - value_a) * at / span;
}

void clap_frame_texts(const CompositorContext* context, size_t fit, std::string lines[4]) {
  CompositorEntry* first = nullptr;
  CompositorEntry* last = nullptr;
  bool later_unnamed = false;
  // Entries count here whether active or not; only those without an x-sheet are passed over. last
  // stays null when there is just one, which selects the single-scene text below.
  for (CompositorEntry* e = context->entries; e; e = e->next) {
    if (!e->xsheet) continue;
    if (!first) {
      first = e;
    } else {
      last = e;
      // Only entries after the first are tested; a first scene without a name shows as "?" and
      // keeps the x-sheet line.
      if (!e->xsheet->scene || !e->xsheet->scene->name || !*e->xsheet->scene->name) later_unnamed = true;
    }
  }
  if (first) {
    const SceneRecord* scene = first->xsheet->scene;
    const char* scene_name = name_or_unknown(scene ? scene->name : nullptr);
    const char* movie_name = name_or_unknown(scene && scene->movie ? scene->movie->name : nullptr);
    // slate_line is given no item count, so the last item of each array is the one built with
    // true.
    const FormatItem movie[] = {format_text(movie_name, true)};
    lines[0] = slate_line(12450, movie, fit);
    if (last) {
      const SceneRecord* end = last->xsheet->scene;
      const FormatItem scenes[] = {format_text(scene_name), format_text(name_or_unknown(end ? end->name : nullptr), true)};
      lines[1] = slate_line(12454, scenes, fit);
    } else {
      const FormatItem one[] = {format_text(scene_name, true)};
      lines[1] = slate_line(12452, one, fit);
    }
    if (!later_unnamed) {
      const FormatItem xsheet[] = {format_text(name_or_unknown(first->xsheet->name), true)};
      lines[2] = slate_line(12456, xsheet, fit);
    }
  }
  // The step stores the range as the slate names it: the first frame counted from 1 and the end,
  // which is the last frame counted from 1.
  const FormatItem range[] = {format_int(int32_t(context->range_first)),
                              format_int(int32_t(context->range_end), true)};
  // Set even when there are no entries. The other lines are left as they came in, so the caller
  // passes empty strings.
  lines[3] = slate_line(12458, range, fit);
}

void clap_frame_draw(CompositorContext* context) {
  const int32_t w = context->output->head.width, h = context->output->head.height;
  uint32_t* frame = work_map_reserve(context, 3, device_frame_words(context, w, h));
  if (!frame) return;
  // Handled here because render_frame calls this before its own test for an empty output size. The
  // black frame is written as runs directly, with no raw picture in between.
  if ((context->flags & kContextClapBlack) || w <= 0 || h <= 0) {
    runs_put_uniform(frame, kBlack, w, h);
    return;
  }
  int32_t l = 0, g = 0;
  slate_size(context->output->aspect, w, h, &l, &g);
  const bool scaled = l != w || g != h;
  // When the slate already has the output's size it is drawn and compressed in map 3 itself, and
  // no second map is needed.
  uint32_t* slate = scaled ? work_map_reserve(context, kOverlayMap, int64_t(l) * g) : frame;
  if (!slate) return;
  slate_draw(context, slate, l, g);
  compress_runs(slate, l, g);
  if (scaled) resize_runs(slate, frame, l, g, w, h);
}

void frame_bars_draw(CompositorContext* context, uint32_t background) {
  const int32_t w = context->output->head.width, h = context->output->head.height;
  const bool beside = context->flags & kContextBarsBeside;
  // Also makes sure that w and h are positive before the unsigned comparison below.
  if (context->bar_size == 0 || w <= 0 || h <= 0) return;
  uint32_t* p = work_map_reserve(context, kOverlayMap, int64_t(w) * h);
  if (!p) return;
  fill_words(p, kTransparentWord, int64_t(w) * h);
  // bar_size is the total of both bars. An odd total gives the extra pixel to the right or bottom
  // bar: 101 splits into 50 and 51. Limited to the frame's size, the two bars meet and cover it
  // all.
  const int32_t c = int32_t(std::min<uint32_t>(context->bar_size, uint32_t(beside ? w : h)));
  if (beside) {
    rect_fill(p, w, 0, 0, c / 2, h, kBlack);
    rect_fill(p, w, w - (c - c / 2), 0, w, h, kBlack);
  } else {
    rect_fill(p, w, 0, 0, w, c / 2, kBlack);
    rect_fill(p, w, 0, h - (c - c / 2), w, h, kBlack);
  }
  overlay_put(context, p, background);
}

// Each overlay is blended into map 3 before the next is drawn, so later ones lie on top. For a
// stereo pair render_frame calls this once for each eye, before the two are merged.
void frame_overlays_draw(CompositorContext* context, uint32_t background) {
  if (context->flags & kContextWaveform) {
    waveform_draw(context, background);
    // The poll comes after each overlay is complete, so the callback runs with map 3 holding a
    // whole frame.
    if (context->poll_callback) context->poll_callback(context);
  }
  if (context->flags & kContextSafeArea) {
    safe_area_draw(context, background);
    if (context->poll_callback) context->poll_callback(context);
  }
  if (context->flags & kContextInfoText) {
    info_text_draw(context, background);
    if (context->poll_callback) context->poll_callback(context);
  }
}

// The canvas view's drawing: references, onion skin, background, quality, view mode, overlays,
// stereo pair. Every blend works on the visible window (w x h) only; the view output lands at
// the start of the compose buffer that the refresh reserved.
#include "windows/picture/canvas_render.h"

#include <algorithm>
#include <cstring>

#include "capture/capture_field.h"
#include "capture/picture_item_render.h"
#include "capture/capture_parameters.h"
#include "capture/field_guides.h"
#include "capture/picture_view_overlays.h"
#include "capture/view_geometry.h"
#include "display/view_colour.h"
#include "gui/theme.h"
#include "image/grey_conversions.h"
#include "image/run_coded_image.h"
#include "player/picture_io.h"
#include "raster/blend_copy.h"
#include "raster/flatten.h"
#include "raster/halving.h"
#include "raster/level_colour.h"
#include "raster/line_drawing.h"
#include "raster/raw_compositing.h"
#include "raster/resize.h"
#include "raster/stereo_fields.h"
#include "raster/turns_mirrors.h"
#include "scene/scene_record.h"
#include "windows/level/level_window.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/peg_capture.h"
#include "windows/picture/picture_window.h"

namespace {

constexpr uint32_t kDisplayFloating = 0x8000000;
// The repeat frame is drawn in the Paint variant only when both of these bits are set; in the
// Record variant the first one alone chooses the field grid's style.
constexpr uint32_t kDisplayFillRect = 0x40000, kDisplayRepeatKept = 0x80000;
constexpr uint32_t kTintLift = 0x303030;
constexpr uint32_t kPivotColour = 0xFF003F00, kRepeatColour = 0xFF00003F, kCropColour = 0xFF3F0000;
// The guide lines of "Guide lines": dark blue, in the grid style of a plain field guide.
constexpr uint32_t kGuideLineColour = 0xFF00003F;
constexpr int32_t kGuideLineStyle = 3;
constexpr uint32_t kFieldGuideColour = 0xFF003F00, kFieldGridColour = 0xFF202020;
// The shadow mask's colours (their low 24 bits) on a light and on a black background.
constexpr uint32_t kShadowOnLight = 0x7F102060, kShadowOnDark = 0x7F8F9FDF;
constexpr uint32_t kDisplayCheckerboard = 0x2000;
// The sublayers of a flipped item: all, as the level window keeps no visible-sublayer set.
constexpr uint32_t kFlipWord = kPictureIoAllLayers;

// One call's shared values.
struct Render {
  PictureWindow* w;
  PictureWindowState* s;
  // Points into one of the window's two compose maps, with free room before it; render_output
  // finds the map again from this address and writes the view's picture into that room.
  uint32_t* visible;
  int32_t vw, vh;  // the visible window in picture pixels
  // Always vw * vh, so whole-window blends can run over one unbroken row of words.
  int64_t n;
  // The canvas size, at least 1 each way. References are rendered at this size and then cut down
  // to the visible window.
  int32_t W, H;
  // whole: the visible window is the entire canvas, so cutting out can be skipped. light: the
  // gamma versions of the blends are used (view modes 5 and 6). checker: alpha has to survive
  // until view_image_make flattens on the squares.
  bool whole, light, checker;
  uint32_t background;
};

// Item ids have the top bit set, so zero and positive values count as no item.
bool is_item(uint32_t id) { return int32_t(id) < 0; }

// Renders an item at the canvas size into the map (run-coded), tinted when asked, then raw; the
// visible window is moved to the map's start. False when nothing was drawn.

bool layer_render(Render& r, PixelMap* map, uint32_t id, uint32_t layers, const LayerPlacement* placement,
                  uint32_t fill, const uint32_t* tint, bool window) {
  PictureWindowState* s = r.s;
  PictureTransform t{};
  const PictureTransform* transform = nullptr;
  // A placement that moves, scales and turns nothing is passed as no transform at all.
  if (placement && (placement->x != 0 || placement->y != 0 || placement->r != 0 || placement->s != 1)) {
    t = PictureTransform{placement->x, placement->y, placement->s, placement->r};
    transform = &t;
  }
  if (picture_item_render(s, map, id, fill, r.W, r.H, int32_t(r.w->canvas_view.device.aspect), nullptr, transform,
                          layers | kPictureIoRunCoded, kPictureIoNoMask) != STATUS_OK)
    return false;
  // The tint works on run-coded words, so it has to come before expand_runs.
  if (tint) runs_channel_range(map->buffer, *tint, kTintLift, r.W, r.H);
  expand_runs(map->buffer, r.W, r.H);
  if (window && !r.whole) {
    uint32_t* p = map->buffer;
    const Rect& v = s->view_visible;
    // Packs the visible rows at the map's start, top row first. With W 100, vw 40 and a window
    // starting at (10, 5), row 0 moves from word 510 to 0 and row 1 from 610 to 40. A row never
    // lands beyond its source, so no unread row is overwritten; memmove allows a row to overlap
    // itself. Afterwards only the first n words are the layer.
    for (int32_t y = 0; y < r.vh; ++y)
      std::memmove(p + int64_t(y) * r.vw, p + int64_t(v.y1 + y) * r.W + v.x1, size_t(r.vw) * 4);
  }
  return true;
}

void flatten(const Render& r, uint32_t* p, int64_t n) {
  if (r.light) flatten_on_colour_gamma(p, r.background, n);
  else flatten_on_colour(p, r.background, n);
}

// Puts the layer behind the visible window and keeps the result's alpha, for the cases where
// something else, or the checkerboard, still has to show through.
void behind_level(const Render& r, const uint32_t* layer, int32_t level) {
  if (r.light) raw_behind_gamma(r.visible, layer, level, r.n);
  else raw_behind(r.visible, layer, level, r.n);
}

void blend_in(const Render& r, const uint32_t* layer, int32_t level) {
  if (r.light) blend_copy_gamma(r.visible, layer, level, r.n);
  else blend_copy(r.visible, layer, level, r.n);
}

// For a visible window that is already opaque: the layer is taken as flattened on the background
// colour, so the mix stays opaque.
void mix_on_colour(const Render& r, const uint32_t* layer, int32_t level) {
  if (r.light) blend_flattened_gamma(r.visible, layer, r.background, level, r.n);
  else blend_flattened(r.visible, layer, r.background, level, r.n);
}

int32_t curved(const PictureWindow* w, int32_t level, int32_t over_mode) {
  // Over modes 2 and 3 mix the Over picture in at half the level, and Under then takes a curved
  // level to go with it. In stereo mode 1 Over is the second image and not part of the mix, so the
  // level stays plain.
  return (w->state.stereo_mode != 1 && (over_mode & 2)) ? mix_level_curved(level) : level;
}

// Step 2: the Under picture; true when it was drawn.
bool under_draw(Render& r, int32_t under_mode, int32_t over_mode, bool onion_behind_on) {
  PictureWindow* w = r.w;
  const uint32_t id = r.s->references[1].id;
  // On false the visible window is untouched, and canvas_render flattens it itself where that is
  // due.
  if (!is_item(id) || under_mode == 0) return false;
  const int32_t L = int32_t(w->top.mix_value.position & 0xFF);
  // At full level with nothing else to show through, the item is rendered straight onto the
  // background. This condition matches the L == 255 case of the opaque branch below, which relies
  // on the layer having no transparency left.
  const bool opaque_fill = !r.checker && !onion_behind_on && under_mode == 1 && L == 255;
  if (!layer_render(r, &r.s->work_map, id, canvas_layer_word(w->under_sublayers), &r.s->layer_placements[1],
                    opaque_fill ? r.background : kPictureIoNoBackground, nullptr, true))
    return false;
  uint32_t* layer = r.s->work_map.buffer;
  const int32_t Lc = curved(w, L, over_mode);
  // The checkerboard and an onion skin behind both need the alpha of the result, so nothing is
  // flattened here; onion_draw or view_image_make does it later.
  if (r.checker || onion_behind_on) {
    if (under_mode == 1) behind_level(r, layer, Lc);
    else blend_in(r, layer, Lc);
  } else if (under_mode == 1) {
    // Below full level the layer was rendered with its transparency, so it is faded and then
    // flattened to become the opaque ground that the next step expects.
    if (L != 255) {
      raw_opacity(layer, 0, uint32_t(Lc), r.n);
      flatten(r, layer, r.n);
    }
    if (r.light) raw_behind_opaque_gamma(r.visible, layer, r.n);
    else raw_behind_opaque(r.visible, layer, r.n);
  } else {
    blend_in(r, layer, Lc);
    flatten(r, r.visible, r.n);
  }
  return true;
}

// Step 3: the onion skin, cached in the window's onion map (raw, the whole picture).
void onion_draw(Render& r, bool flipped) {
  PictureWindow* w = r.w;
  PictureWindowState* s = r.s;
  const int32_t mode = int32_t(w->top.onion_value.choice & 3);
  const bool behind = w->onion_behind != 0;
  // A flipped item shows without onion skin, but the flattening at the end of this method still
  // has to run for it.
  if (mode != 0 && !flipped) {
    uint8_t U = w->onion_sublayers;
    OnionCache& c = w->onion_cache;
    // Tints are used only in onion mode 1 and in the two view modes that keep colours.
    const bool tinted = mode == 1 && (w->view_mode == 0 || w->view_mode == 5);
    const int32_t base[4] = {w->onion_tints[2], w->onion_tints[4], w->onion_tints[10], w->onion_tints[12]};
    // The cached map is made again when the size, sublayers, ids or, while tinted, the base tints
    // differ from those of the last call, or when no map was built.
    bool rebuild = !c.built || c.width != r.W || c.height != r.H || c.sublayers != U ||
                   std::memcmp(c.ids, s->onion_ids, sizeof c.ids) != 0 ||
                   (tinted && std::memcmp(c.tints, base, sizeof base) != 0);
    // The key is stored before rendering. A build that draws nothing leaves built false, so the
    // next call tries again despite the matching key.
    c.width = r.W;
    c.height = r.H;
    c.sublayers = U;
    std::memcpy(c.ids, s->onion_ids, sizeof c.ids);
    std::memcpy(c.tints, base, sizeof base);
    // Writes entries 3, 7, 11 and 15, none of which is among the entries 2, 4, 10 and 12 that base
    // is read from, so the next call's comparison is not disturbed.
    for (int32_t i = 0; i < 4; ++i) w->onion_tints[(i * 4) + 3] = base[i];
    // Zero means no onion skin here, unlike in canvas_layer_word, where zero stands for all
    // sublayers. The map is freed and the drawing below is skipped because built is false.
    if (U == 0) {
      pixmap_release(&w->onion_map);
      c.built = false;
      rebuild = false;
    }
    if (rebuild) {
      c.built = false;
      auto tint_of = [&](int32_t p, uint32_t* out) -> const uint32_t* {
        if (!tinted || p == kOnionCurrent) return nullptr;
        // Both bits of 0x81 must be set for a key. The field is read after picture_item_render for
        // this slot, so the call must stay behind it. Keys take their tint from the second half of
        // the table, 8 entries on.
        const bool key = (s->capture->render_owner & 0x81) == 0x81;
        *out = uint32_t(w->onion_tints[key ? 8 + p : p]);
        return out;
      };
      auto placement_of = [&](int32_t p) -> const LayerPlacement* {
        // Slots before the current one share placement 2, slots after it placement 3, and the
        // current slot is not moved.
        return p < kOnionCurrent ? &s->layer_placements[2] : p > kOnionCurrent ? &s->layer_placements[3] : nullptr;
      };
      for (int32_t p = 0; p < kOnionSlots; ++p) {
        if (!is_item(s->onion_ids[p])) continue;
        // The tint depends on the rendered item's key mark, known once it is rendered: render
        // plain, then tint the run-coded words before expanding.
        PixelMap* target = c.built ? &s->work_map : &w->onion_map;
        uint32_t colour = 0;
        const LayerPlacement* placement = placement_of(p);
        PictureTransform t{};
        const PictureTransform* transform = nullptr;
        if (placement && (placement->x != 0 || placement->y != 0 || placement->r != 0 || placement->s != 1)) {
          t = PictureTransform{placement->x, placement->y, placement->s, placement->r};
          transform = &t;
        }
        // A slot that fails to render is left out and adds nothing to the weight sum, so the
        // others share its part.
        if (picture_item_render(s, target, s->onion_ids[p], kPictureIoNoBackground, r.W, r.H,
                                int32_t(w->canvas_view.device.aspect), nullptr, transform,
                                (uint32_t(U) << 3) | kPictureIoRunCoded, kPictureIoNoMask) != STATUS_OK)
          continue;
        if (const uint32_t* tint = tint_of(p, &colour)) runs_channel_range(target->buffer, *tint, kTintLift, r.W, r.H);
        if (!c.built) {
          c.built = true;
          c.weight_sum = uint8_t(onion_weight(p));
          continue;
        }
        c.weight_sum = uint8_t(c.weight_sum + onion_weight(p));
        // A running weighted average: each new layer gets its share of the weights so far. Weights
        // 1, 1 and 2 give levels 128 (1 * 256 / 2) and 128 (2 * 256 / 4), ending as a quarter, a
        // quarter and a half. The sum is kept in 8 bits, so the weights together must stay below
        // 256.
        runs_blend_copy(w->onion_map.buffer, target->buffer, (onion_weight(p) * 256 / c.weight_sum) & 0xFF, r.W, r.H);
      }
      // The blending above needs run-coded words, so the map is expanded once, after the last
      // slot. If no slot rendered, the map is freed.
      if (c.built) expand_runs(w->onion_map.buffer, r.W, r.H);
      else pixmap_release(&w->onion_map);
    }
    if (c.built && w->onion_map.buffer) {
      const uint32_t* layer = w->onion_map.buffer;
      // The cache holds the whole picture so that scrolling needs no rebuild; the visible part is
      // copied out and the cache itself is left unchanged. The work map is free for this, as Under
      // is already blended in.
      if (!r.whole) {
        s->work_map.requested = std::max<int64_t>(s->work_map.requested, r.n);
        uint32_t* work = pixmap_reserve(&s->work_map);
        if (work) {
          const Rect& v = s->view_visible;
          copy_rect_rows(layer + int64_t(v.y1) * r.W + v.x1, work, r.vw, r.vh, r.W, r.vw);
          layer = work;
        } else {
          // Without memory for the copy the onion skin is skipped for this drawing, and the cache
          // stays built.
          layer = nullptr;
        }
      }
      const int32_t level = int32_t(w->top.onion_level_value.position & 0xFF);
      if (layer) {
        if (behind) behind_level(r, layer, level);
        else if (r.checker) blend_in(r, layer, level);
        else mix_on_colour(r, layer, level);
      }
    }
  }
  // With an onion skin behind, canvas_render and under_draw left the window transparent, so it is
  // flattened here even when no onion layer was drawn. From here on the window is opaque unless
  // the checkerboard is on.
  if (mode != 0 && !r.checker && behind) flatten(r, r.visible, r.n);
}

// Step 4: the Over picture; true when it became the second image.
bool over_draw(Render& r, int32_t over_mode) {
  PictureWindow* w = r.w;
  const uint32_t id = r.s->references[0].id;
  const int32_t stereo = r.s->stereo_mode;
  // Stereo mode 1 needs the Over picture as an eye even when its own mode is 0.
  if (!is_item(id) || (over_mode == 0 && stereo != 1)) return false;
  if (!layer_render(r, &r.s->work_map, id, canvas_layer_word(w->over_sublayers), &r.s->layer_placements[0],
                    kPictureIoNoBackground, nullptr, true))
    return false;
  // The layer stays in the work map, where render_output picks it up as the second image; nothing
  // in between may write to that map.
  if (stereo == 1) return true;
  uint32_t* layer = r.s->work_map.buffer;
  const int32_t L = int32_t(w->top.mix_value.position & 0xFF);
  if (over_mode == 1) {
    if (L < 255) raw_opacity(layer, 0, uint32_t(L), r.n);
    if (r.checker) (r.light ? raw_over_gamma : raw_over)(r.visible, layer, r.n);
    else (r.light ? raw_over_opaque_gamma : raw_over_opaque)(r.visible, layer, r.n);
  } else if (r.checker) {
    // The level is halved, so the full position 255 gives 127 and the canvas keeps about half of
    // the mix.
    blend_in(r, layer, L / 2);
  } else {
    mix_on_colour(r, layer, L / 2);
  }
  return false;
}

// Steps 5 and 6: the picture (w x h at source) into target at the view's size, supersampled and
// halved by the quality, flattened on the checkerboard when it is on.
void view_image_make(const Render& r, const uint32_t* source, uint32_t* target, int32_t quality, bool copy) {
  const FramebufferDevice& d = r.w->canvas_view.device;
  const int32_t vw = d.head.width, vh = d.head.height;
  // Quality 1 doubles the width, quality 2 both sides: a 400 x 300 view is made at 800 x 300 or
  // 800 x 600. The target must have room for that larger picture, not just for the view.
  const int32_t tw = quality ? vw * 2 : vw, th = quality == 2 ? vh * 2 : vh;
  if (tw != r.vw || th != r.vh) image_resize(source, target, r.vw, r.vh, tw, th);
  else if (copy || source != target) std::memmove(target, source, size_t(int64_t(tw) * th) * 4);
  const int64_t pixels = int64_t(vw) * vh;
  if (quality >= 1) {
    // Widths are halved first, over all rows. For a 400 x 300 view at quality 2 the 800 x 600
    // picture has 240000 pairs, twice the view's 120000 pixels, and becomes 400 x 600; the rows
    // are then halved below.
    const int64_t pairs = quality == 2 ? 2 * pixels : pixels;
    if (r.checker) (r.light ? row_halve_alpha_gamma : row_halve_alpha)(target, pairs);
    else (r.light ? row_halve_opaque_gamma : row_halve_opaque)(target, pairs);
  }
  if (quality == 2) {
    if (r.checker) (r.light ? rows_halve_alpha_gamma : rows_halve_alpha)(target, vw, vh);
    else (r.light ? rows_halve_gamma : rows_halve_opaque)(target, vw, vh);
  }
  // Comes after the halving, so the squares keep their size in view pixels whatever the quality. A
  // width or height of zero is raised to 1.
  if (r.checker) {
    const int32_t cw = std::max(r.w->checker_width, 1), ch = std::max(r.w->checker_height, 1);
    if (r.light) flatten_on_checker_gamma(target, vw, vh, cw, ch);
    else flatten_on_checker(target, vw, vh, cw, ch);
  }
}

void pivot_draw(PictureWindow* w, uint32_t* pixels) {
  PictureWindowState* s = &w->state;
  const int32_t k = view_pivot_pair(s);
  // A negative x means that this pivot is not set.
  if (s->pivot_x[k] < 0) return;
  int32_t p[2] = {s->pivot_x[k], s->pivot_y[k]};
  picture_points_to_view(s, p, 1, true);
  const Rect area = view_picture_rect(&w->canvas_view);
  // From window coordinates to those of the output buffer: the picture area's corner is taken off
  // and the output offset added. The other overlays do the same.
  const int32_t x = p[0] - area.x1 + w->canvas_view.output_offset.x;
  const int32_t y = p[1] - area.y1 + w->canvas_view.output_offset.y;
  const int32_t f = theme_frame(kViewThemeCode), g = theme_frame_scaled(kViewThemeCode);
  // The arms grow with the theme's frame sizes: a frame of 1 gives 16 pixels to each side. They
  // may reach past the view, so the lines are clipped.
  const int32_t a = 8 * f + 8, b = 8 * g + 8;
  const Rect clip{0, 0, s->view_width, s->view_height};
  const Rect across{x - a, y, x + a, y}, down{x, y - b, x, y + b};
  raw_draw_line(pixels, &clip, &across, kPivotColour, 255, s->view_width, 0, 0, 0);
  raw_draw_line(pixels, &clip, &down, kPivotColour, 255, s->view_width, 0, 0, 0);
}

void repeat_frame_draw(PictureWindow* w, uint32_t* pixels) {
  PictureWindowState* s = &w->state;
  const Rect& q = s->fill_repeat_segment;
  const int32_t f = theme_frame(kViewThemeCode), g = theme_frame_scaled(kViewThemeCode);
  const int32_t a = 4 * f + 4, b = 4 * g + 4;
  const Rect area = view_picture_rect(&w->canvas_view);
  const int32_t ox = w->canvas_view.output_offset.x - area.x1, oy = w->canvas_view.output_offset.y - area.y1;
  const Rect clip{0, 0, s->view_width, s->view_height};
  auto line = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const Rect seg{x0 + ox, y0 + oy, x1 + ox, y1 + oy};
    raw_draw_line(pixels, &clip, &seg, kRepeatColour, 255, s->view_width, 0, 0, 0);
  };
  // A segment more than 2 wide or high gets four lines that cross at its corners and stick out by
  // a and b. A smaller one gets a cross at its middle: 10 to 12 by 20 to 22 is marked at (11, 21).
  if (q.x2 - q.x1 > 2 || q.y2 - q.y1 > 2) {
    int32_t c[4] = {q.x1, q.y1, q.x2, q.y2};
    picture_to_view(s, c, false);
    line(c[0] - a, c[1], c[2] + a, c[1]);
    line(c[0] - a, c[3], c[2] + a, c[3]);
    line(c[0], c[1] - b, c[0], c[3] + b);
    line(c[2], c[1] - b, c[2], c[3] + b);
  } else {
    int32_t m[2] = {(q.x1 + q.x2) / 2, (q.y1 + q.y2) / 2};
    picture_points_to_view(s, m, 1, true);
    line(m[0] - a, m[1], m[0] + a, m[1]);
    line(m[0], m[1] - b, m[0], m[1] + b);
  }
}

// The crop frame of the Record variant: the four crop corners as they are with the peg
// configuration modes, else the crop rectangle widened by the markers' inset.
void crop_frame_draw(PictureWindow* w, uint32_t* pixels) {
  PictureWindowState* s = &w->state;
  FbPoint q[4];
  const int32_t rotation = w->capture.rotation;
  if (rotation == 4 || rotation == 5) {
    std::copy(w->crop_corners, w->crop_corners + 4, q);
  } else {
    crop_rect_to_view(s, q);
    // The inset is divided by 8, so 40 moves each corner outward by 5 pixels.
    const int32_t ix = w->capture.marker_inset.x >> 3, iy = w->capture.marker_inset.y >> 3;
    q[0].x -= ix, q[0].y -= iy, q[1].x += ix, q[1].y -= iy;
    q[2].x -= ix, q[2].y += iy, q[3].x += ix, q[3].y += iy;
  }
  const Rect area = view_picture_rect(&w->canvas_view);
  const int32_t ox = w->canvas_view.output_offset.x - area.x1, oy = w->canvas_view.output_offset.y - area.y1;
  const Rect clip{0, 0, s->view_width, s->view_height};
  // The corners are stored row by row (top left, top right, bottom left, bottom right); this order
  // walks round the frame and closes it, without drawing the diagonals.
  const int32_t order[5] = {0, 1, 3, 2, 0};
  for (int32_t k = 0; k < 4; ++k) {
    const FbPoint a = q[order[k]], b = q[order[k + 1]];
    const Rect seg{a.x + ox, a.y + oy, b.x + ox, b.y + oy};
    raw_draw_line(pixels, &clip, &seg, kCropColour, 255, s->view_width, 0, 0, 0);
  }
}

// "Guide lines": the field's guide through the picture's four edge middles.
void guide_lines_draw(PictureWindow* w, uint32_t* pixels) {
  PictureWindowState* s = &w->state;
  const int32_t pw = s->picture_width, ph = s->picture_height;
  const Rect area = view_picture_rect(&w->canvas_view);
  const int32_t ox = w->canvas_view.output_offset.x - area.x1, oy = w->canvas_view.output_offset.y - area.y1;
  FbPoint points[4] = {picture_point_to_view(s, 0, ph / 2, true), picture_point_to_view(s, pw / 2, 0, true),
                       picture_point_to_view(s, pw, ph / 2, true), picture_point_to_view(s, pw / 2, ph, true)};
  for (FbPoint& q : points) q = FbPoint{q.x + ox, q.y + oy};
  const GuideView view{pixels, s->view_width, Rect{0, 0, s->view_width, s->view_height}, 0, 0};
  field_grid_quad_draw(&view, nullptr, points, kGuideLineColour, kGuideLineStyle);
}

// The field guides of the peg modes: the configured frame's outline in dark green and its
// grid through the middles of its sides in dark grey (the grid's style from the recognition
// flag). The markers of the peg points follow the frame.
void field_frame_guides_draw(PictureWindow* w, uint32_t* pixels) {
  PictureWindowState* s = &w->state;
  // Brings the configured frame up to date from the peg points before the markers are taken from
  // it.
  configured_frame_from_points(w);
  FbPoint points[12];
  const int32_t n = field_frame_markers(s, points);
  // The view's markers are replaced only while it shows the peg markers. They are stored before
  // the output offset is added, which is done for the drawn guides alone.
  if (w->canvas_view.markers == w->peg_markers) {
    std::copy(points, points + n, w->peg_markers);
    w->canvas_view.marker_count = n;
  }
  const Rect area = view_picture_rect(&w->canvas_view);
  const int32_t ox = w->canvas_view.output_offset.x - area.x1, oy = w->canvas_view.output_offset.y - area.y1;
  FbPoint mids[4];
  // Points 4 to 7 are the middles of the left, top, right and bottom sides, in that order.
  for (int32_t k = 0; k < 4; ++k) mids[k] = FbPoint{points[4 + k].x + ox, points[4 + k].y + oy};
  const GuideView view{pixels, s->view_width, Rect{0, 0, s->view_width, s->view_height}, 0, 0};
  field_grid_quad_draw(&view, nullptr, mids, kFieldGridColour, (s->flags & kDisplayFillRect) ? 1 : 0);
  const FbPoint& left = mids[0], &top = mids[1], &right = mids[2], &bottom = mids[3];
  const int32_t cx = (left.x + right.x) / 2, cy = (left.y + right.y) / 2;
  const int32_t edges[4] = {right.x - left.x, right.y - left.y, bottom.x - top.x, bottom.y - top.y};
  // The corner comes from the side middles: left + top - centre. With left (0, 50), top (100, 0),
  // right (200, 50) and bottom (100, 100) the centre is (100, 50), the corner (0, 0) and the edges
  // (200, 0) and (0, 100). A turned or slanted frame works the same way.
  outline_quad_draw(&view, nullptr, left.x + top.x - cx, left.y + top.y - cy, edges, kFieldGuideColour, 0);
}

// Step 10: the Record variant's crop frame and guide lines, the Paint variant's selection outlines and repeat
// frame, and the pivot cross.
void overlays_draw(PictureWindow* w, uint32_t* pixels, bool with_pivot) {
  PictureWindowState* s = &w->state;
  uint32_t* const raster = s->view_raster;
  // The mask outline drawing gets only the state and no pixel pointer, so the raster is pointed at
  // this image for the time being and put back at the end. A return in between would leave the
  // state pointing into the compose buffer.
  s->view_raster = pixels;
  const int32_t vw = std::max(s->view_visible.x2 - s->view_visible.x1, 1);
  const int32_t vh = std::max(s->view_visible.y2 - s->view_visible.y1, 1);
  if (w->picture_window_variant == kVariantRecord) {
    if (s->flags & kDisplayFieldGuides) field_frame_guides_draw(w, pixels);
    if (s->flags & kDisplayCropping) crop_frame_draw(w, pixels);
    if (w->capture.parameters.values[kCapGuideLines]) guide_lines_draw(w, pixels);
  } else {
    if (!w->selection_outlines_hidden) {
      // The selection masks have the canvas's size, which the outline reads as the picture's.
      const int32_t pw = s->picture_width, ph = s->picture_height;
      // Must be undone before anything else reads the picture size, the repeat frame and pivot
      // below included.
      s->picture_width = s->canvas_width;
      s->picture_height = s->canvas_height;
      if ((s->flags & kDisplayFloating) && s->piece_mask) view_mask_outline_draw(s, vw, vh, s->piece_mask, 0xFFFFFFFF);
      if (s->selection_mask) view_mask_outline_draw(s, vw, vh, s->selection_mask, 0xFFFF8080);
      s->picture_width = pw;
      s->picture_height = ph;
    }
    if ((s->flags & (kDisplayFillRect | kDisplayRepeatKept)) == (kDisplayFillRect | kDisplayRepeatKept))
      repeat_frame_draw(w, pixels);
  }
  if (with_pivot) pivot_draw(w, pixels);
  s->view_raster = raster;
}

}  // namespace

void selection_overlay_toggle(PictureWindow* w, int32_t on) {
  const bool hidden = on == 0;
  if (w->selection_outlines_hidden == hidden) return;
  w->selection_outlines_hidden = hidden;
  // Without a mask there is no outline to show or hide, so no redraw is asked for.
  if (w->state.selection_mask || w->state.piece_mask) canvas_refresh(w, kRefreshRequest);
}

uint32_t canvas_layer_word(uint32_t sublayers) {
  // The eight sublayer bits sit at bits 3 to 10 of the layer word: 0x05 becomes 0x28. An empty set
  // stands for all sublayers.
  return sublayers & 0xFF ? (sublayers & 0xFF) << 3 : kPictureIoAllLayers;
}

// Modes 2, 3 and 4 show red, green or blue as grey; other modes give a grey weighted 2:5:1. Each
// part is rounded down, so white gives 63 + 159 + 31 = 253. Alpha is kept.
void raw_view_mode(uint32_t* p, int64_t count, int32_t mode) {
  for (int64_t i = 0; i < count; ++i) {
    const uint32_t v = p[i];
    const uint32_t R = (v >> 16) & 0xFF, G = (v >> 8) & 0xFF, B = v & 0xFF;
    uint32_t grey;
    switch (mode) {
      case 2: grey = R; break;
      case 3: grey = G; break;
      case 4: grey = B; break;
      default: grey = R / 4 + 5 * G / 8 + B / 8; break;
    }
    p[i] = (v & 0xFF000000) | grey * 0x010101;
  }
}

void record_shadow_apply(PictureWindow* w, uint32_t* pixels, int32_t vw, int32_t vh) {
  if (w->picture_window_variant != kVariantRecord || !w->capture.parameters.values[kCapShadowMask]) return;
  const bool light = (w->state.flags & kDisplayCheckerboard) || w->capture.parameters.values[kCapWhitePaper];
  // The shadow's edge is held within the window, so a position outside it means the nearest
  // border.
  raw_tint_visible(pixels, light ? kShadowOnLight : kShadowOnDark, std::clamp(w->record.shadow_x, 0, vw), vw, vh);
}

namespace {

Render render_of(PictureWindow* w, uint32_t* visible, int32_t vw, int32_t vh, uint32_t background) {
  PictureWindowState* s = &w->state;
  Render r{w, s, visible, vw, vh, int64_t(vw) * vh, std::max(s->canvas_width, 1), std::max(s->canvas_height, 1),
           false, w->view_mode == 5 || w->view_mode == 6, (w->top.checkerboard_value.choice & 1) != 0, background};
  // Compared with the raised sizes, so that an empty canvas counts as 1 x 1.
  r.whole = vw == r.W && vh == r.H;
  return r;
}

void render_output(Render& r, int32_t S, bool flipped);

}  // namespace

// True when the canvas alone makes the picture, with no reference, onion skin, flipped item,
// stereo or checkerboard. View mode and quality are not looked at, as they act on the finished
// window.
bool canvas_render_plain(const PictureWindow* w) {
  const PictureWindowState* s = &w->state;
  const bool under = is_item(s->references[1].id) && (w->top.under_value.choice & 3) != 0;
  const bool over = is_item(s->references[0].id) && (w->top.over_value.choice & 3) != 0;
  return w->picture_window_variant == kVariantPaint && w->flip_item == 0 && s->stereo_mode == 0 && !under && !over &&
         (w->top.onion_value.choice & 3) == 0 && !(w->top.checkerboard_value.choice & 1);
}

void canvas_flatten_rows(PictureWindow* w, uint32_t* pixels, int64_t n, uint32_t background) {
  // The size 1 x 1 is only a filler: flatten reads the gamma choice and the background from the
  // record and takes its length from n.
  flatten(render_of(w, pixels, 1, 1, background), pixels, n);
}

// Runs just the output steps on a window that is already composed. It must be opaque unless the
// checkerboard is on, because nothing flattens it on the background here.
void canvas_render_flat(PictureWindow* w, uint32_t* visible, int32_t vw, int32_t vh, uint32_t background) {
  const FramebufferDevice& d = w->canvas_view.device;
  if (!visible || vw <= 0 || vh <= 0 || d.head.width <= 0 || d.head.height <= 0) return;
  Render r = render_of(w, visible, vw, vh, background);
  render_output(r, 0, false);
}

void canvas_render(PictureWindow* w, uint32_t* visible, int32_t vw, int32_t vh, uint32_t background) {
  PictureWindowState* s = &w->state;
  FramebufferDevice& d = w->canvas_view.device;
  if (!visible || vw <= 0 || vh <= 0 || d.head.width <= 0 || d.head.height <= 0) return;
  Render r = render_of(w, visible, vw, vh, background);
  s->work_map.requested = int64_t(r.W) * r.H;
  const int32_t over_mode = int32_t(w->top.over_value.choice & 3);
  const int32_t under_mode = int32_t(w->top.under_value.choice & 3);
  const int32_t onion_mode = int32_t(w->top.onion_value.choice & 3);
  const bool onion_behind_on = onion_mode != 0 && w->onion_behind;
  // Names the second image: 1 Over, 2 Under, 4 the flipped item's other sublayers, 8 the other eye
  // of the canvas. Bit 2 also swaps the eyes in render_output.
  int32_t S = 0;

  // 1. A flipped item stands in for the canvas; in "Left and Right captures" its odd sublayers
  // are the first eye and its even ones the second.
  bool flipped = false;
  if (w->flip_item != 0) {
    uint32_t word = kFlipWord;
    if (s->stereo_mode == 3) {
      // Keeps bits 4, 6, 8 and 10, every other sublayer of the layer word. render_output renders
      // the ones between them (0x2A8) for the other eye.
      word &= 0x550;
      S = 4;
    }
    if (layer_render(r, &s->work_map, uint32_t(w->flip_item), word, nullptr, kPictureIoNoBackground, nullptr, true)) {
      std::memcpy(visible, s->work_map.buffer, size_t(r.n) * 4);
      flipped = true;
    } else {
      // The item could not be rendered, so the canvas is shown instead and without a second image.
      S = 0;
    }
  } else if (s->stereo_mode == 3) {
    S = 8;
  }
  // 2. Under.
  bool under_drawn = false;
  // In stereo mode 2 Under is an eye of its own and must not also lie beneath the canvas.
  if (s->stereo_mode == 2 && is_item(s->references[1].id)) S = 2;
  else under_drawn = under_draw(r, under_mode, over_mode, onion_behind_on);
  // Skipped when something still has to come in behind the canvas; onion_draw then flattens after
  // its layer, and the checkerboard does so at the view's size.
  if (!under_drawn && !r.checker && !onion_behind_on) flatten(r, visible, r.n);
  // 3. Onion skin.
  onion_draw(r, flipped);
  // 4. Over.
  if (over_draw(r, over_mode)) S = 1;
  render_output(r, S, flipped);
}

namespace {

// Steps 5 to 12: the visible window, its references drawn, becomes the view's picture: S names
// the second image of a stereo pair (0 none).
void render_output(Render& r, int32_t S, bool flipped) {
  PictureWindow* w = r.w;
  PictureWindowState* s = r.s;
  FramebufferDevice& d = w->canvas_view.device;
  const int32_t vw = r.vw, vh = r.vh;
  uint32_t* const visible = r.visible;
  const uint32_t background = r.background;
  // 5. View size and quality.
  const int32_t Vw = d.head.width, Vh = d.head.height;
  const int64_t L = int64_t(Vw) * Vh;
  int32_t quality = w->visual_quality;
  // Supersampling is left out when the visible window is under a quarter of the view both ways, as
  // with 199 x 149 pixels in an 800 x 600 view.
  if (quality < 1 || quality > 2 || (w->top.align_value.choice & 1) || (vw < Vw / 4 && vh < Vh / 4)) quality = 0;
  // The output starts the buffer that holds the visible window; a quality whose supersampled
  // picture would reach the visible window is lowered.
  const PixelMap* buffer = nullptr;
  for (const PixelMap* m : {&s->view_scratch_map, &s->compose_map}) {
    if (m->buffer && visible >= m->buffer && visible + r.n <= m->buffer + m->requested) buffer = m;
  }
  if (!buffer) return;
  uint32_t* first = buffer->buffer;
  // The words before the visible window. With 120000 view pixels and room for 300000, quality 2
  // (480000) does not fit and quality 1 (240000) does. If even the plain view does not fit,
  // nothing is drawn.
  const int64_t room = visible - first;
  while (quality > 0 && (L << quality) > room) --quality;
  if (L > room) return;
  view_image_make(r, visible, first, quality, S != 0 || quality != 0);

  // 7. The second image.
  uint32_t* second = first + L;
  bool have_second = false;
  // The second image starts right after the first and needs its own supersampling room: 120000
  // pixels at quality 2 take 120000 + 480000 words. It may run over the visible window, which is
  // no longer needed once the first image is made.
  if (S != 0 && buffer->requested >= L + (L << quality)) {
    const uint32_t* source = nullptr;
    if (S == 4) {
      if (layer_render(r, &s->work_map, uint32_t(w->flip_item), kFlipWord & 0x2A8, nullptr, kPictureIoNoBackground,
                       nullptr, true))
        source = s->work_map.buffer;
    } else if (S == 1 || S == 2) {
      if (S == 2 && !layer_render(r, &s->work_map, s->references[1].id, canvas_layer_word(w->under_sublayers),
                                  &s->layer_placements[1], kPictureIoNoBackground, nullptr, true)) {
        S = 0;
      } else {
        // For S 1 this is the layer that over_draw left behind, for S 2 the one just rendered.
        source = s->work_map.buffer;
      }
    } else if (S == 8 && w->picture_window_variant == kVariantPaint && s->canvas_map.buffer &&
               s->canvas_map.requested >= 2 * int64_t(r.W) * r.H) {
      // The second eye is stored below the first.
      s->work_map.requested = std::max<int64_t>(s->work_map.requested, r.n);
      if (uint32_t* work = pixmap_reserve(&s->work_map)) {
        const Rect& v = s->view_visible;
        // The second eye's rows start H rows down: with a 100 x 80 canvas and a window at (10, 5)
        // the copy begins at word 85 * 100 + 10 = 8510.
        copy_rect_rows(s->canvas_map.buffer + int64_t(r.H + v.y1) * r.W + v.x1, work, vw, vh, r.W, r.vw);
        source = work;
      }
    } else if (S == 8 && w->picture_window_variant == kVariantRecord && (w->live.left_lit || w->live.right_lit)) {
      // The saved capture of the other eye: the right one while the left is live.
      const EyeCapture& e = w->live.eyes[w->live.left_lit ? 2 : 1];
      // 8 with bit 2 added, so that the eyes are swapped below: the live picture is the left eye
      // and the saved one the right.
      if (w->live.left_lit) S = 10;
      // Room for the canvas size, to which the saved frame is scaled before the visible rows are
      // packed at the start.
      s->work_map.requested = std::max<int64_t>(int64_t(r.W) * r.H, e.frame_width * int64_t(e.frame_height));
      uint32_t* work = e.frame.buffer && e.frame_width > 0 && e.frame_height > 0 ? pixmap_reserve(&s->work_map) : nullptr;
      if (work) {
        if (e.frame_width != r.W || e.frame_height != r.H)
          image_resize(e.frame.buffer, work, e.frame_width, e.frame_height, r.W, r.H);
        else
          std::memcpy(work, e.frame.buffer, size_t(r.W) * size_t(r.H) * 4);
        const Rect& v = s->view_visible;
        for (int32_t y = 0; y < vh; ++y)
          std::memmove(work + int64_t(y) * vw, work + int64_t(v.y1 + y) * r.W + v.x1, size_t(vw) * 4);
        source = work;
      }
    }
    if (source) {
      // Each branch that sets source fills the work map, so this is the same picture, now
      // writable.
      uint32_t* copy = s->work_map.buffer;
      // The second image gets its shadow while its alpha is still there, so before the flattening.
      record_shadow_apply(w, copy, vw, vh);
      if (!r.checker) flatten_on_colour(copy, background, r.n);
      view_image_make(r, copy, second, quality, true);
      have_second = true;
    } else {
      S = 0;
    }
  }
  // 8. "View:" channel modes.
  if (w->view_mode != 0 && w->view_mode != 5) {
    raw_view_mode(first, L, w->view_mode);
    if (have_second) raw_view_mode(second, L, w->view_mode);
  }
  // 10. Overlays, not over a flipped item.
  if (!flipped) {
    overlays_draw(w, first, true);
    // In the Record variant the pivot cross is drawn in the first image only.
    if (have_second) overlays_draw(w, second, w->picture_window_variant != kVariantRecord);
  }
  // 11. The stereo pair: A the right eye, B the left.
  uint32_t* const shown = first;
  if (have_second) {
    uint32_t* A = first;
    uint32_t* B = second;
    // S 2 and 10 mean that the first image is the left eye.
    if (S & 2) std::swap(A, B);
    if (w->stereo_method == 4) {
      // B's even rows are packed in place, then replace A's even rows.
      image_field_copy(nullptr, B, Vw, Vh, 0x82);
      image_field_copy(A, B, Vw, Vh, 0x181);
    } else {
      field_convert(A, B, Vw, Vh, (uint32_t(w->stereo_method) + 3) | 0x180);
    }
    // The output always starts the compose buffer.
    if (A != first) std::memcpy(first, A, size_t(L) * 4);
  }
  // Records what is really shown: 0 also when a second image was asked for but had no room or
  // could not be made.
  w->stereo_second_kind = have_second ? S : 0;
  // 9 and 12. Colour correction and output.
  d.head.picture.words = shown;
  d.head.picture.form = 0;
  d.head.picture.length = int32_t(L);
  LevelWindow* level = w->level;
  view_colour_apply(&d, level && level->scene ? level->scene->movie : nullptr, kDisplayTypeAuto);
  if (d.head.control && (d.flags & kFbOpen)) d.head.control(d.head.target, kFbRender, 0);
  d.head.picture.words = nullptr;
  // Set before view_refresh, so that the refresh finds the new picture marked as changed.
  d.flags |= kFbDirty;
  view_refresh(&w->canvas_view);
}

}  // namespace

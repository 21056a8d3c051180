// The capture of the canvas frame into a picture item of the level, the Enclose pass and the
// scene's peg entries.
#include "windows/picture/capture_into_level.h"
#include "windows/picture/item_feedback.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "capture/capture_frame.h"
#include "capture/picture_item_operation.h"
#include "capture/picture_item_write.h"
#include "capture/picture_references.h"
#include "capture/picture_registration.h"
#include "capture/whole_picture_transforms.h"
#include "compositor/fx_module.h"
#include "display/draw_target.h"
#include "display/startup_progress.h"
#include "files/message_request.h"
#include "foundation/byte_order.h"
#include "foundation/number_text.h"
#include "gui/graf_settings.h"
#include "gui/window_list.h"
#include "image/grey_conversions.h"
#include "paint/mask_morphology.h"
#include "raster/blend_copy.h"
#include "raster/palette_references.h"
#include "raster/turns_mirrors.h"
#include "scene/attribute_chain.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/scene_notify.h"
#include "windows/level/level_window.h"
#include "windows/level/timelapse_panel.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/record_panel.h"

namespace {

// Files the picture on the canvas as a picture item of the level: capture_into_level copies the
// canvas into the compose buffer, processes, blends and crops it there, adds the stored eye frames
// as sublayers, writes the item and moves the name on. The steps share that one buffer, so their
// order fixes its size and row length at each point. In an Enclose pass crop_step ends the call
// before anything is written: it gathers the content bounds of the batch and finally stores them
// as crop fractions. The peg entry functions keep a bounded list of placements in a scene
// attribute, keyed by aspect.
constexpr int32_t kWhole = 16384;
constexpr uint32_t kNameBytes = kLevelTextBytes;
constexpr uint32_t kFlashPeriod = 2048;
// "The picture cannot be captured: the name field names a folder or nothing."
constexpr uint32_t kTextNameUnusable = 0x1001CC;
// "The captured picture could not be written into the level."
constexpr uint32_t kTextWriteFailed = 0x1001CE;

// Codes the ratio x : y as the share of x in x + y, scaled to 16 bits. 1 : 1 gives 65537 / 2 - 1 =
// 32767, and 4 : 3 gives 262150 / 7 - 1 = 37449.
int64_t natural(int64_t x, int64_t y) { return (x * 65537 + y - 1) / (x + y) - 1; }

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return std::max(lo, std::min(v, hi)); }

// The cursor walks a list that ends with 0, so both a missing list and a cursor on the end mean
// that nothing is left.
bool more_pending(const LevelWindow* l) { return l->pending_cursor && *l->pending_cursor; }

// The shutter: the bell, and the flash (the view lit until the outline timer fires).
void shutter(PictureWindow* w) {
  LevelWindow* l = w->level;
  if (l->flags & kLevelShutterBeep) display_bell();
  // An Enclose pass keeps the bell but gets no flash.
  if (!(l->flags & kLevelShutterFlash) || (w->state.flags & kDisplayEnclosePass)) return;
  // The flash shares the outline timer, so a run still going is stopped and its scan flags are
  // cleared before the timer is set up again.
  if (w->state.flags & kDisplayTimerRuns) {
    fullscreen_blank_show(1);
    timer_stop(&w->outline_timer);
    w->state.flags &= ~(kRecScanRunning | kRecScanFirstTick);
  }
  timer_init(&w->outline_timer, &l->window, nullptr, kFlashPeriod);
  timer_start(&w->outline_timer);
  w->state.flags |= kDisplayTimerRuns;
  w->canvas_view.device.flags |= kViewFlash;
  view_refresh(&w->canvas_view);
}

// Another step of a range: the next frame comes on the idle poll.
void next_step(PictureWindow* w) {
  w->state.flags = (w->state.flags | kDisplayCapturePending | kDisplayRefreshDue) & ~kDisplayRedrawPending;
  canvas_refresh(w, kRefreshFrameSize);
  level_window_poll_start(w->level);
}

// The content mask of the frame; false without memory.
bool content_mask_make(PictureWindowState* s, const uint32_t* frame, int32_t w, int32_t h, bool standalone) {
  const int64_t n = int64_t(w) * h;
  // The mask buffer is kept between captures and only grows. After a failed allocation the
  // capacity is 0, so the next call tries again.
  if (s->coverage_capacity < n) {
    std::free(s->coverage_mask);
    s->coverage_mask = static_cast<uint8_t*>(std::malloc(size_t(n)));
    s->coverage_capacity = s->coverage_mask ? n : 0;
    if (!s->coverage_mask) return false;
  }
  bytemask_dark_pixels(frame, s->coverage_mask, nullptr, w, h, 7);
  // The neighbourhood passes are run only on frames of at least 2 x 2.
  if (standalone && w >= 2 && h >= 2) {
    bytemask_thin(s->coverage_mask, w, h, 1);
    // Bit 0x40 is the one capture_content_bounds reads; the other bits are dropped before the
    // majority pass.
    for (int64_t i = 0; i < n; ++i) s->coverage_mask[i] &= 0x40;
    bytemask_majority(s->coverage_mask, w, h);
  }
  return true;
}

// The kept list of a peg entry attribute, appended or overwritten; answers the new entry count.
int32_t entries_merge(const uint8_t* old, int32_t count, const uint8_t* entry, uint8_t* out) {
  for (int32_t i = 0; i < count; ++i) {
    // The first two bytes are the key, so a list holds at most one entry for a key as long as it
    // is filled through here.
    if (std::memcmp(old + i * kPegEntryBytes, entry, 2) == 0) {
      std::memcpy(out, old, size_t(count) * kPegEntryBytes);
      std::memcpy(out + i * kPegEntryBytes, entry, kPegEntryBytes);
      // The negative count tells peg_entry_store that the list kept its length and can be copied
      // over the old one; it cannot be 0, since an entry was found.
      return -count;  // in place
    }
  }
  // A full list loses its oldest entry at the front to make room for the new one at the end.
  const int32_t keep = std::min(count, kPegEntriesMax - 1);
  if (keep > 0) std::memcpy(out, old + (count - keep) * kPegEntryBytes, size_t(keep) * kPegEntryBytes);
  std::memcpy(out + keep * kPegEntryBytes, entry, kPegEntryBytes);
  return keep + 1;
}

// The eye role of the captured picture: 0 neutral, 1 left, 2 right.
int32_t captured_role(const PictureWindow* w) {
  const RecordPanel& r = w->record;
  // With both sides lit and switched on, left is taken.
  if (w->live.left_lit && (r.left_value.choice & 1)) return 1;
  if (w->live.right_lit && (r.right_value.choice & 1)) return 2;
  return 0;
}

uint32_t* eye_frame(PictureWindow* w, int32_t eye, int32_t cw, int32_t ch) {
  EyeCapture& e = w->live.eyes[eye];
  // A stored frame is used only if it has exactly the size of the cropped capture, because all
  // sublayers of an item share one size. The pointer stays the eye capture's own.
  return e.frame.buffer && e.frame_width == cw && e.frame_height == ch ? e.frame.buffer : nullptr;
}

// The stand script's naming options of an open timelapse panel.
const TimelapsePanel* script_panel(const PictureWindow* w) {
  const TimelapsePanel* p = w->state.timelapse;
  return p && p->built ? p : nullptr;
}

// The target name decorated with the stand script's prefix (before the last part) and suffix.
void name_decorate(const PictureWindow* w, const char* name, char* out) {
  std::strncpy(out, name, kNameBytes - 1);
  out[kNameBytes - 1] = 0;
  const TimelapsePanel* p = script_panel(w);
  if (!p) return;
  if (p->script_flags & kScriptPrefix) {
    const char* slash = std::strrchr(name, '/');
    const size_t at = slash ? size_t(slash - name) : 0;
    char copy[kNameBytes];
    const size_t prefix = std::strlen(p->prefix);
    // Each piece is cut to the room that the pieces before it left, so a long name or prefix is
    // shortened and the last byte remains for the terminator.
    const size_t n = std::min(at, size_t(kNameBytes - 1));
    std::memcpy(copy, name, n);
    const size_t with = std::min(n + prefix, size_t(kNameBytes - 1));
    std::memcpy(copy + n, p->prefix, with - n);
    const size_t rest = std::min(std::strlen(name + at), size_t(kNameBytes - 1) - with);
    std::memcpy(copy + with, name + at, rest);
    copy[with + rest] = 0;
    std::memcpy(out, copy, with + rest + 1);
  }
  if (p->script_flags & kScriptSuffix) {
    const size_t n = std::strlen(out);
    // strncat writes its terminator after the counted characters, hence the further byte held
    // back.
    std::strncat(out, p->suffix, kNameBytes - 1 - n);
  }
}

void name_field_changed(LevelWindow* l) {
  if (l->item_input.gadget.window) input_update(&l->item_input);
}

// The crop step (cropping on): answers false when the call ends here with *result.
bool crop_step(PictureWindow* w, uint32_t* frame, int32_t w0, int32_t h0, int32_t* cw, int32_t* ch,
               int32_t* aspect, Pegbar* transform, Status* result) {
  PictureWindowState* s = &w->state;
  RecordPanel& r = w->record;
  LevelWindow* l = w->level;
  uint16_t* fractions = w->capture.crop;
  const bool enclose = s->flags & kDisplayEnclosePass;
  // The rectangle has two sources: here it is found from the content of the frame, below it comes
  // from the stored fractions.
  if ((s->flags & kRecActiveCrop) || enclose) {
    if (!content_mask_make(s, frame, w0, h0, r.crop_options.standalone)) {
      *result = STATUS_NO_MEMORY;
      return false;
    }
    ContentBounds b = capture_content_bounds(s->coverage_mask, w0, h0);
    if (enclose) {
      // A frame without content adds nothing to the union.
      if (b.x1 > b.x0 && b.y1 > b.y0) {
        // The union is kept in 1/16384 of the frame, so frames of different sizes can be joined.
        // Left and top round down, right and bottom up: columns 100 to 300 of 1000 become 1638 and
        // 4916, which turn back into 99 and 301, so no content is lost. Since the values are only
        // widened, a pass must start from an empty union.
        r.crop_union[0] = std::min(r.crop_union[0], int32_t(int64_t(b.x0) * kWhole / w0));
        r.crop_union[1] = std::min(r.crop_union[1], int32_t(int64_t(b.y0) * kWhole / h0));
        r.crop_union[2] = std::max(r.crop_union[2], int32_t((int64_t(b.x1) * kWhole + w0 - 1) / w0));
        r.crop_union[3] = std::max(r.crop_union[3], int32_t((int64_t(b.y1) * kWhole + h0 - 1) / h0));
      }
      // While items are pending, the pass moves to the next one and ends this call; the fit below
      // is made once, on the last frame.
      if (more_pending(l)) {
        if (s->flags & kDisplayItemSource) {
          if (level_window_next_pending_item(l) != STATUS_OK) {
            *result = STATUS_OK;
            return false;
          }
        }
        next_step(w);
        *result = STATUS_OK;
        return false;
      }
      // No frame had content. The zero bounds give a 1 x 1 crop at the origin, and the test
      // further down then ends the pass with the old fractions unchanged.
      if (r.crop_union[2] <= r.crop_union[0] || r.crop_union[3] <= r.crop_union[1]) {
        b = ContentBounds{0, 0, 0, 0};
      } else {
        b = ContentBounds{int32_t((int64_t(r.crop_union[0]) * w0) >> 14), int32_t((int64_t(r.crop_union[1]) * h0) >> 14),
                          int32_t((int64_t(r.crop_union[2]) * w0 + 0x3FFF) >> 14),
                          int32_t((int64_t(r.crop_union[3]) * h0 + 0x3FFF) >> 14)};
      }
    }
    const CaptureCrop c = capture_crop_fit(b, w0, h0, *aspect, r.crop_options.border, r.crop_options.keep_ratio);
    const bool whole = c.x0 == 0 && c.y0 == 0 && c.cw == w0 && c.ch == h0;
    // Cutting shifts the frame's origin and scale, so the peg placement is converted for the cut.
    // Only rotations above 3 hand this transform to the item.
    if (w->capture.rotation > 3 && !whole) {
      const int32_t rect[4] = {c.x0, c.y0, c.x0 + c.cw, c.y0 + c.ch};
      picture_crop_placement(rect, w0, h0, *aspect, &r.peg_placement, transform);
    }
    if (enclose) {
      if (b.x1 <= c.x0 || b.y1 <= c.y0) {
        *result = STATUS_OK;
        return false;
      }
      fractions[0] = uint16_t(int64_t(c.x0) * kWhole / w0);
      fractions[1] = uint16_t(int64_t(c.y0) * kWhole / h0);
      fractions[2] = uint16_t(int64_t(c.x0 + c.cw) * kWhole / w0);
      fractions[3] = uint16_t(int64_t(c.y0 + c.ch) * kWhole / h0);
      // The stored rectangle has an effect only with cropping on, so the option, its button and
      // the state flag are switched on together.
      if (!r.crop_options.enabled) {
        r.crop_options.enabled = true;
        r.crop.button_flags |= BUTTON_ON;
        if (r.crop.gadget.window) button_update(&r.crop);
        s->flags |= kDisplayCropping;
      }
      // After a batch the selection saved for it is put back and its row loaded; a pass over a
      // single frame just refreshes the canvas.
      if (l->pending_list) {
        l->selection_first = r.saved_selection[0];
        l->selection_end = r.saved_selection[1];
        level_window_hook_command(l, kLevelLoadRow);
      } else {
        canvas_refresh(w, kRefreshFrameSize);
      }
      *result = STATUS_OK;
      return false;
    }
    // The content crop is applied right here, so the stored rectangle goes back to the whole
    // frame.
    fractions[0] = fractions[1] = 0;
    fractions[2] = fractions[3] = kWhole;
    // The cut is packed to the start of the same buffer and its rows become c.cw words long; from
    // here on the frame must be read with the new size.
    copy_rect_rows(frame + int64_t(c.y0) * w0 + c.x0, frame, c.cw, c.ch, w0, c.cw);
    *cw = c.cw;
    *ch = c.ch;
    *aspect = c.aspect;
    return true;
  }
  if (fractions[0] == 0 && fractions[1] == 0 && fractions[2] == kWhole && fractions[3] == kWhole) return true;
  // The start rounds down and the end up, the same outward rounding as in the Enclose pass.
  const int32_t x0 = int32_t((int64_t(fractions[0]) * w0) >> 14), y0 = int32_t((int64_t(fractions[1]) * h0) >> 14);
  const int32_t x1 = std::min(w0, int32_t((int64_t(fractions[2]) * w0 + 0x3FFF) >> 14));
  const int32_t y1 = std::min(h0, int32_t((int64_t(fractions[3]) * h0 + 0x3FFF) >> 14));
  // A stored rectangle of no size keeps one pixel, so nothing below divides by 0.
  const int32_t nw = std::max(x1 - x0, 1), nh = std::max(y1 - y0, 1);
  // A rectangle widened to one pixel may begin past the edge: a start at w0 is pulled back to w0 -
  // 1.
  const int32_t sx = std::min(x0, w0 - nw), sy = std::min(y0, h0 - nh);
  if (w->capture.rotation > 3) {
    const int32_t rect[4] = {sx, sy, sx + nw, sy + nh};
    picture_crop_placement(rect, w0, h0, *aspect, &r.peg_placement, transform);
  }
  *aspect = capture_crop_aspect(w0, h0, *aspect, nw, nh);
  copy_rect_rows(frame + int64_t(sy) * w0 + sx, frame, nw, nh, w0, nw);
  *cw = nw;
  *ch = nh;
  return true;
}

// The accumulated frames blended into the capture.
void accumulation_blend(PictureWindow* w, uint32_t* frame, int32_t width, int32_t height) {
  CaptureState& c = w->capture;
  // Accumulated frames of another size are left out. They are compared with the uncropped frame,
  // so this has to run before the crop.
  if (c.average_count != 0 && c.average.buffer && c.average_width == width && c.average_height == height)
    blend_copy(frame, c.average.buffer, 255 - c.blend_weight, int64_t(width) * height);
}

// A written capture used the accumulation and the eye frames up.
void accumulation_consume(PictureWindow* w) {
  // Called only once the item is written, so a failed write leaves the accumulation for another
  // try.
  CaptureState& c = w->capture;
  c.average_count = 0;
  c.blend_weight = 128;
  record_accumulation_gadgets(w);
  for (EyeCapture& e : w->live.eyes) {
    e.count = 0;
    e.level = 128;
  }
}

// Whether the name can take a picture item: not empty, and not naming a folder.
bool target_usable(PictureWindow* w, const char* name) {
  LevelWindow* l = w->level;
  if (!l->scene || !name[0] || std::strcmp(name, "//") == 0) return false;
  // Besides testing the name, this sets the container in the state that is later passed to
  // picture_target_prepare.
  w->state.container_id = int32_t(l->shown_container);
  ObjectSlot* slot = level_name_object(l, name);
  // A name that no object bears yet is usable, and so is that of an existing object other than a
  // folder.
  return !slot || object_head(slot)->tag != 'D';
}

}  // namespace

ObjectSlot* level_name_object(LevelWindow* l, const char* name) {
  if (!l->scene || !name[0]) return nullptr;
  PathContext context = path_context_root(l->scene);
  // The top bit of container_id marks a container that names are relative to, and it is removed to
  // get the object's id. Without the bit, or when the container is gone, the name is looked up
  // from the root.
  if (int32_t(l->container_id) < 0) {
    if (ObjectSlot* container = object_slot_find(l->scene, ObjectId(l->container_id) & ~0x80000000u))
      path_context_enter(container, &context);
  }
  uint32_t code = 0;
  // The parser gets a private copy; zero filling keeps it terminated even when strncpy fills all
  // the counted bytes.
  char copy[kNameBytes] = {};
  std::strncpy(copy, name, kNameBytes - 1);
  return object_path_parse(&context, copy, nullptr, &code, nullptr);
}

// Answers 0 both for a name without an object and for an object that is no picture, so callers
// need a single test.
uint32_t name_field_picture_id(LevelWindow* l) {
  ObjectSlot* slot = level_name_object(l, l->item_name);
  return slot && object_head(slot)->tag == 'P' ? object_id_of(slot) : 0;
}

// The right and bottom edges lie one past the content: a single marked pixel at column 5, row 7
// gives 5, 7, 6, 8. A mask without marks gives four zeros.
ContentBounds capture_content_bounds(const uint8_t* mask, int32_t w, int32_t h) {
  ContentBounds b{0, 0, 0, 0};
  int32_t first_row = -1, last_row = -1, x0 = w, x1 = 0;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = mask + int64_t(y) * w;
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < w; ++x) {
      if (row[x] & 0x40) {
        if (first < 0) first = x;
        last = x;
      }
    }
    if (first < 0) continue;
    if (first_row < 0) first_row = y;
    last_row = y;
    x0 = std::min(x0, first);
    x1 = std::max(x1, last + 1);
  }
  if (first_row < 0) return b;
  return ContentBounds{x0, first_row, x1, last_row + 1};
}

// Finds the aspect code for a cut so that its pixels keep the shape they had in the whole frame.
// Sizes below 1 or an aspect of 0 or less return the given code.
int32_t capture_crop_aspect(int32_t w, int32_t h, int32_t a, int32_t cw, int32_t ch) {
  if (cw < 1 || ch < 1 || w < 1 || h < 1 || a <= 0) return a;
  // Square pixels are answered directly from the cut's own size, free of the rounding below.
  if (a == natural(w, h)) return int32_t(natural(cw, ch));
  int64_t c = cw, W = w;
  // Both widths are doubled together, which keeps their ratio and leaves the integer divisions
  // more digits.
  while (c <= 16382 && W <= 16382) {
    c *= 2;
    W *= 2;
  }
  // This is the cut's shown height in the units of c. For a 720 x 576 frame coded 37449 (4 : 3)
  // and a cut of 360 x 576, W is 23040, c is 11520 and m becomes 17280; the result is 26214, the
  // code of 2 : 3.
  int64_t m = (65536 - int64_t(a)) * W / a * ch / h;
  while (m > 32767) {
    m = (m + 1) >> 1;
    c = (c + 1) >> 1;
  }
  if (c + m <= 0) return a;
  return int32_t((c * 65537 + m - 1) / (c + m) - 1);
}

CaptureCrop capture_crop_fit(ContentBounds b, int32_t w, int32_t h, int32_t aspect, int32_t border, bool keep_ratio) {
  int32_t cw = b.x1 - b.x0, ch = b.y1 - b.y0;
  // Without content the answer is a single pixel at the origin, so callers can still divide by the
  // size.
  if (cw < 1 || ch < 1) return CaptureCrop{0, 0, 1, 1, aspect};
  // The border is a percentage of the content but at least 4 pixels per percent, both sides
  // together. With a border of 5, a width of 200 grows by 20 and one of 1000 by 50.
  cw += std::max(int32_t(int64_t(cw) * border / 100), 4 * border);
  ch += std::max(int32_t(int64_t(ch) * border / 100), 4 * border);
  // Neither side may be less than about 1/256 of the other. This comes before the cut to the frame
  // size, which has the last word.
  ch = std::max(ch, cw >> 8);
  cw = std::max(cw, ch >> 8);
  cw = std::min(cw, w);
  ch = std::min(ch, h);
  int32_t a = aspect;
  // The side that is too short for the frame's proportions is lengthened: 200 x 100 in an 800 x
  // 600 frame becomes 200 x 150. The aspect code then stays valid; otherwise it is worked out for
  // the new shape.
  if (keep_ratio) {
    if (int64_t(cw) * h <= int64_t(ch) * w) cw = std::max(cw, int32_t(int64_t(ch) * w / h));
    else ch = int32_t(int64_t(cw) * h / w);
  } else {
    a = capture_crop_aspect(w, h, aspect, cw, ch);
  }
  // The added size is shared between both sides, then the rectangle is pushed back into the frame.
  // Content at column 5 widened from 200 to 220 would start at -5 and starts at 0, so the right
  // side gets the rest of the border.
  int32_t x0 = b.x0 - (cw - (b.x1 - b.x0)) / 2, y0 = b.y0 - (ch - (b.y1 - b.y0)) / 2;
  x0 = clamp(x0, 0, w - cw);
  y0 = clamp(y0, 0, h - ch);
  return CaptureCrop{x0, y0, cw, ch, a};
}

Status peg_entry_store(SceneRecord* scene, uint8_t subtag, uint16_t key, uint16_t ratio, const Pegbar& p) {
  uint8_t entry[kPegEntryBytes];
  be16_write(entry, key);
  be16_write(entry + 2, ratio);
  // The order of the eight values is the stored layout, and peg_entry_find reads them back in the
  // same order; change both together.
  const double values[8] = {p.x0, p.y0, p.x1, p.y1, p.placement.tx, p.placement.ty, p.placement.b, p.placement.a};
  // The values are fixed point with 17 fraction bits, rounded to the nearest step and written
  // big-endian: 0.25 is stored as 32768.
  for (int32_t i = 0; i < 8; ++i) be32_write(entry + 4 + 4 * i, uint32_t(int32_t(std::floor(values[i] * 131072 + 0.5))));
  uint8_t kept[kPegEntriesMax * kPegEntryBytes];
  int32_t count = 0;
  auto* old = static_cast<uint8_t*>(attribute_find_simple(scene->attributes, 'A', subtag, nullptr));
  // A longer stored list is read only up to the maximum, so the fixed buffer cannot be overrun.
  if (old) count = std::min<int32_t>(int32_t(attribute_header(old)->size / kPegEntryBytes), kPegEntriesMax);
  const int32_t n = entries_merge(old, count, entry, kept);
  if (n < 0) {
    std::memcpy(old, kept, size_t(-n) * kPegEntryBytes);
  } else {
    // The longer list is added before the old one is removed, so a failed allocation leaves the
    // old entries in place.
    auto* fresh = static_cast<uint8_t*>(scene_attribute_add(scene, uint32_t(n * kPegEntryBytes), 'A', subtag));
    if (!fresh) return STATUS_NO_MEMORY;
    std::memcpy(fresh, kept, size_t(n) * kPegEntryBytes);
    if (old) {
      // The new list stands first in the chain; the old one is found after it.
      AttributeRecord* head = attribute_header(fresh);
      AttributeRecord* before = head;
      if (void* again = attribute_find_simple(head->next, 'A', subtag, &before))
        attribute_remove(&scene->attributes, attribute_header(again), before);
    }
  }
  scene_notify(scene, 1, scene, 'A', subtag);
  return STATUS_OK;
}

bool peg_entry_find(SceneRecord* scene, uint8_t subtag, int32_t aspect, uint16_t* ratio, Pegbar* pegs) {
  auto* data = static_cast<uint8_t*>(attribute_find_simple(scene->attributes, 'A', subtag, nullptr));
  if (!data) return false;
  const int32_t count = int32_t(attribute_header(data)->size / kPegEntryBytes);
  // Starting at 5 accepts keys at most 4 away. For aspect 1000, entries with 1003 and 998 give the
  // second; at equal distance the earlier entry stays. Without a match the outputs are not
  // written.
  int32_t best = -1, distance = 5;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t d = std::abs(int32_t(be16_read(data + i * kPegEntryBytes)) - aspect);
    if (d < distance) {
      distance = d;
      best = i;
    }
  }
  if (best < 0) return false;
  const uint8_t* e = data + best * kPegEntryBytes;
  *ratio = be16_read(e + 2);
  double v[8];
  for (int32_t i = 0; i < 8; ++i) v[i] = int32_t(be32_read(e + 4 + 4 * i)) / 131072.0;
  *pegs = Pegbar{v[0], v[1], v[2], v[3], Similarity{v[4], v[5], v[6], v[7]}};
  return true;
}

Status capture_into_level(PictureWindow* w) {
  PictureWindowState* s = &w->state;
  LevelWindow* l = w->level;
  RecordPanel& r = w->record;
  // 1. The capture buffer.
  if (s->canvas_map.requested > s->compose_map.requested) s->compose_map.requested = s->canvas_map.requested;
  const int32_t w0 = s->picture_width, h0 = s->picture_height;
  // The compose buffer must hold the whole uncropped picture, even when the canvas map asks for
  // less.
  if (s->compose_map.requested < int64_t(w0) * h0) s->compose_map.requested = int64_t(w0) * h0;
  uint32_t* frame = pixmap_reserve(&s->compose_map);
  if (!frame) return STATUS_NO_MEMORY;
  // 2-3. Batch preparation and the shutter.
  const bool item_source = s->flags & kDisplayItemSource;
  // In a batch from the level only the last item triggers the shutter; by then the buttons look
  // active again and the progress window is closed.
  bool skip_shutter = false;
  if (item_source && l->pending_list) {
    if (more_pending(l)) skip_shutter = true;
    else {
      r.capture.gadget.flags &= ~GADGET_INACTIVE_LOOK;
      r.next.gadget.flags &= ~GADGET_INACTIVE_LOOK;
      if (w->progress_window) message_window_close(w->progress_window, 0);
      w->progress_window = nullptr;
    }
  }
  if (!skip_shutter) shutter(w);
  // 4. Size.
  if (w0 <= 0 || h0 <= 0) {
    pixmap_release(&s->compose_map);
    return 14;
  }
  // 5-9. Copy, adjust, accumulated frames, transparent words.
  const int64_t n = int64_t(w0) * h0;
  // Without a canvas buffer the capture is an opaque white sheet.
  if (s->canvas_map.buffer) std::memcpy(frame, s->canvas_map.buffer, size_t(n) * 4);
  else std::fill(frame, frame + n, 0xFFFFFFFFu);
  const Rect whole{0, 0, w0, h0};
  capture_frame_process(s, frame, &whole, 0, kCaptureFrame);
  // The target is looked at first: a name of a folder or of nothing writes no item, and the
  // capture stops with the accumulation, the eye frames and the name kept.
  char target[kNameBytes];
  // The decorated name is used for this write only; the name field keeps the plain one, which is
  // what gets stepped later.
  name_decorate(w, l->item_name, target);
  if (!target_usable(w, target)) {
    pixmap_release(&s->compose_map);
    record_notice_id(w, kTextNameUnusable);
    return STATUS_OK;
  }
  accumulation_blend(w, frame, w0, h0);
  raw_clear_invisible(frame, n);
  // 10. Crop.
  int32_t cw = w0, ch = h0;
  // The picture keeps the field aspect the frame is shown with (the canvas view's), not that of a
  // picture loaded into the canvas before, which a level without pictures never had.
  int32_t aspect = int32_t(w->canvas_view.device.aspect & 0xFFFF);
  // A copy, so that cropping can change the placement for the item while the panel keeps the
  // uncropped one.
  Pegbar transform = r.peg_placement;
  if (s->flags & kDisplayCropping) {
    Status result = STATUS_OK;
    // False means that the whole capture ends here, either on a failure or because an Enclose pass
    // has done its part.
    if (!crop_step(w, frame, w0, h0, &cw, &ch, &aspect, &transform, &result)) {
      if (result != STATUS_NO_MEMORY) pixmap_release(&s->compose_map);
      return result;
    }
  }
  // 12. Naming state: 0 nothing moves, 3 the number steps; a source item's name otherwise.
  int32_t naming = 0;
  const char* source = nullptr;
  char source_name[kNameBytes] = {};
  if (!item_source) {
    if (VdigiClient* client = s->capture_client; client && (client->flags & kClientStepName)) {
      // The request counts for one capture and is cleared as soon as it is seen.
      client->flags &= ~kClientStepName;
      naming = 3;
    }
  } else if (const uint32_t fed = item_feedback_source(l); l->scene && fed) {
    if (ObjectSlot* slot = object_slot_find(l->scene, fed); slot && slot->node.name) {
      std::strncpy(source_name, slot->node.name, kNameBytes - 1);
      source = source_name;
    }
    if (source && !l->item_name[0]) {
      std::strncpy(l->item_name, source, kNameBytes - 1);
      name_field_changed(l);
    }
    // This already moves the pending cursor to the next item, and the name steps only if there was
    // one.
    naming = level_window_next_pending_item(l) == STATUS_OK ? 1 : 0;
  }
  // 13. Transforms.
  const Pegbar* a = nullptr;
  const Pegbar* b = nullptr;
  // The first transform is the placement as cropped, the second the uncropped one. Rotations 4 to
  // 7 hand over both, 8 only the first, and above 8 it depends on whether the pegs were
  // recognised.
  const int32_t rotate = w->capture.rotation;
  if (rotate <= 3) b = &r.peg_placement;
  else if (rotate <= 7) a = &transform, b = &r.peg_placement;
  else if (rotate == 8) a = &transform;
  else if (s->flags & kRecPegsRecognised) a = &transform;
  else b = &r.peg_placement;
  Pegbar fallback;
  // The item needs a first transform, so rotations without one get the default pegbar, at the top
  // for setting 2 and at the bottom otherwise.
  if (!a) {
    const uint32_t setting = pegbar_setting();
    if (setting == 2) pegbar_init_top(&fallback);
    else pegbar_init_bottom(&fallback);
    a = &fallback;
  }
  // 14-15. The sublayer pictures and the flags byte.
  const int32_t role = captured_role(w);
  const bool right_on = r.right_value.choice & 1, left_on = r.left_value.choice & 1;
  const TimelapsePanel* panel = script_panel(w);
  const bool no_neutral = panel && (panel->script_flags & kScriptNoPicture);
  // Indexed by role: 0 neutral, 1 left, 2 right. The new frame fills the slot of its own role, and
  // stored eye frames of matching size fill the others.
  uint32_t* slots[3] = {};
  slots[2] = role == 2 ? frame : right_on ? eye_frame(w, 2, cw, ch) : nullptr;
  slots[1] = role == 1 ? frame : left_on ? eye_frame(w, 1, cw, ch) : nullptr;
  if (role == 0) {
    const bool lit = w->live.left_lit || w->live.right_lit;
    // The neutral picture is left out only when the script asks for it, no side is lit and an eye
    // picture exists, so at least one slot is filled.
    slots[0] = (no_neutral && !lit && (slots[1] || slots[2])) ? nullptr : frame;
  } else if (!no_neutral) {
    slots[0] = eye_frame(w, 0, cw, ch);
  }
  int32_t top = 2;
  while (top > 0 && !slots[top]) --top;
  // The item's layer is that of the topmost picture. With sublayer 0 and a right eye picture it is
  // 2, and the right, left and neutral pictures are passed in that order; a gap stays null.
  const int32_t layer = std::min(w->capture.sublayer + top, 7);
  uint32_t* pictures[3] = {slots[top], top >= 1 ? slots[top - 1] : nullptr, top >= 2 ? slots[top - 2] : nullptr};
  // The layer sits from bit 3 upwards and bit 0 marks a linear display mode: layer 2 in a linear
  // mode gives 17. The cap at 7 keeps the layer within three bits.
  const uint8_t flags = uint8_t((layer << 3) | (display_mode_linear(w->view_mode) ? 1 : 0));
  // 16-17. The target and the write.
  bool folder = false, was_picture = false;
  AttributeRecord* head = picture_target_prepare(s, target, 0, &folder, &was_picture);
  uint32_t written = 0;
  const Status wrote = head ? picture_item_write(head, pictures[0], pictures[1], pictures[2], l->scene, cw, ch,
                                                 aspect, flags, a, b, nullptr, 0, &written)
                            : Status(14);
  if (wrote != STATUS_OK) {
    pixmap_release(&s->compose_map);
    record_notice_id(w, kTextWriteFailed);
    return STATUS_OK;
  }
  // From here on the item exists, so what went into it may be reset; the failure paths above
  // return before this.
  accumulation_consume(w);
  // 18. After the write.
  if (s->flags & kRecPictureChanged) {
    if ((w->top.sheet_mode_value.choice & 1) && !(s->flags & kRecNoSheetReport) && l->xsheet_callback)
      sheet_pane_item_select(l, written);
    // Cleared whether or not the sheet was told, so one change is reported at most once.
    s->flags &= ~kRecPictureChanged;
  }
  // The slots point into these buffers, so they may be freed only after the write.
  eye_captures_free(&w->live);
  w->live.left_lit = w->live.right_lit = false;
  r.get_left.button_flags &= ~BUTTON_ON;
  r.get_right.button_flags &= ~BUTTON_ON;
  if (r.get_left.gadget.window) button_update(&r.get_left);
  if (r.get_right.gadget.window) button_update(&r.get_right);
  pixmap_release(&s->compose_map);
  if (item_source) l->flags |= kLevelFollowAnchor;
  if (rotate == 6 || rotate == 7) {
    // Two separate lists are kept, chosen by a display flag; a lookup has to use the same subtag
    // to find the entry. The status is not used, since the picture is already filed.
    const uint8_t sub = display_flag_access(2, -1) ? kPegEntriesLocked : kPegEntriesFree;
    peg_entry_store(l->scene, sub, uint16_t(s->picture_aspect), uint16_t(w->capture.parameters.values[kCapFieldAspect] + 100),
                    r.peg_placement);
  }
  if (r.running_value.choice == 2) record_running_set(w, 1);
  // 19. The name moves on, except after a capture into the current item; a running time-lapse
  // goes on after either.
  if (naming == 0) {
    if (!l->item_name[0]) name_field_changed(l);
  } else {
    // The progress window was closed above when the last item began, so that item is not counted
    // here.
    if (l->pending_list && w->progress_window) ++w->batch_counter;
    // The batch goes on with the pending item taken above (the last one too).
    if (item_source && l->pending_list) next_step(w);
    // A requested number step, or a source item without a name, moves the number by the signed
    // advance value. Otherwise the next name follows from how the present one relates to the
    // source item's name.
    if (naming == 3 || !source) {
      const int32_t step = r.advance_value.negative ? -int32_t(r.advance_value.magnitude) : int32_t(r.advance_value.magnitude);
      text_number_step(l->item_name, step, kNameBytes, 0, 0, 0);
    } else {
      int64_t number = 0;
      const BatchNameClass kind = batch_name_classify(l->item_name, source, &number);
      batch_name_step(l->item_name, kNameBytes, kind, source, number, "");
    }
    name_field_changed(l);
  }
  // 20. Timelapse, after every filed capture whatever the naming: a stand script goes on with
  // its next step; a recording without one waits for the next trigger or counts down again.
  if (TimelapsePanel* t = w->state.timelapse; t && t->built) {
    // A stand script at a valid position takes precedence over the plain recording: its operation
    // is reset and its window polled, while the countdown is restarted only without a script.
    if (t->script_pos >= 0) {
      t->script_op = 0;
      window_add_polled(&t->window);
    } else if (t->tl_flags & kTimelapseRunning) {
      timelapse_control(t, t->delay, 0);
    }
  }
  return STATUS_OK;
}

// The lip-sync strip gadget: layout, drawing and the pointer handed to its owner.
#include "windows/camera/sound/lipsync_strip.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "display/theme_fonts.h"
#include "files/message_texts.h"
#include "foundation/byte_order.h"
#include "foundation/text_string.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/rect_ops.h"
#include "gui/theme.h"
#include "gui/widget_support.h"
#include "sound/sound_item.h"
#include "sound/sound_markers.h"
#include "sound/sound_mix.h"
#include "windows/camera/sound/lipsync_breakdown.h"

namespace {

constexpr uint32_t kStripLook = 0x3a0 | 0x10;
constexpr uint32_t kFlagLook = 0x4c0 | 0x10;
constexpr uint32_t kLabelFont = 0x3a2 | 0x10;
constexpr uint32_t kRoleForeground = 1, kRoleText = 2, kRoleHilight = 3, kSelectPlane = 0x8;
constexpr uint32_t kLabelBytes = 64;
constexpr uint32_t kLabelsMaxView = 999999;
constexpr uint32_t kTextPhonemes = 10793, kTextWords = 10795;
constexpr uint32_t kTextCursor = 2;  // the pointer shape over text

int32_t text_height() {
  draw_set_font(kLabelFont);
  Rect extent{};
  text_extent(" ", 1, &extent);
  return std::max(extent.y2 - extent.y1, 8);
}

// Draws the text from x, or, with `left` set, centred on x and kept between left and right;
// a text that does not fit before right is not drawn.
void text_at(const GadgetDrawFrame& p, const char* text, int32_t x, int32_t top, int32_t right,
             const int32_t* left = nullptr) {
  char shown[kLabelBytes + 1];
  text_unescape(text, shown, sizeof shown, nullptr);
  const uint32_t length = uint32_t(std::strlen(shown));
  if (!length) return;
  Rect extent{};
  text_extent(shown, length, &extent);
  const int32_t width = extent.x2 - extent.x1;
  if (left) x = std::max(std::min(x - width / 2, right - width), *left);
  if (x + width > right) return;
  draw_text(shown, length, x - p.ox, top - extent.y1 - p.oy);
}

// The peak per column of the samples in view. One mix takes at most kMixMaxSpan samples, so a
// longer view (a sound of several minutes shown whole) is mixed a run of columns at a time, each
// run the columns whose samples fit in one mix.
void wave_mix(LipsyncStrip* s, AttributeRecord* item) {
  const int32_t width = s->inner.x2 - s->inner.x1;
  s->wave->assign(size_t(std::max(width, 0)), 0);
  s->wave_stale = false;
  const LipsyncView& view = s->state->view;
  if (!item || width <= 0 || !view.view_samples) return;
  std::vector<int64_t> right(size_t(width), 0);
  SoundCursor cursor{};
  const uint64_t samples = view.view_samples;
  const int32_t run = int32_t(std::clamp<uint64_t>((kMixMaxSpan - 1) * uint64_t(width) / samples, 1, uint64_t(width)));
  for (int32_t x = 0; x < width; x += run) {
    const int32_t end = std::min(width, x + run);
    const uint64_t from = samples * uint64_t(x) / uint64_t(width), to = samples * uint64_t(end) / uint64_t(width);
    if (to == from) continue;
    sound_mix_span(s->wave->data() + x, right.data() + x, item, 0, view.frame_rate, uint32_t(end - x), 0,
                   uint32_t(view.view_start + from), uint32_t(to - from), kMixInSamples | kMixEnvelope | kMixMono,
                   &cursor, s->gain, s->gain, s->gain, s->gain);
  }
}

// The ruler band: a two-pixel tick at every multiple of the step, labelled with the time in
// seconds (or in minutes for steps of a minute and more) where the label ends before the next.
void ruler_draw(LipsyncStrip* s, const GadgetDrawFrame& p, int32_t top) {
  const LipsyncView& view = s->state->view;
  const uint32_t step = lipsync_ruler_step(&view);
  if (!step || s->ruler_height <= 0) return;
  const Rect& in = s->inner;
  const uint64_t per_tick = uint64_t(step) * view.sample_rate;
  const uint64_t end = uint64_t(view.view_start) + view.view_samples;
  draw_set_colour(kStripLook | kRoleText);
  draw_set_font(kLabelFont);
  for (uint64_t k = (view.view_start + per_tick - 1) / per_tick; k * per_tick < end; ++k) {
    const int32_t x = in.x1 + int32_t(lipsync_strip_sample_to_x(&view, uint32_t(k * per_tick), true));
    widget_fill(&p, Rect{x, in.y1, x + 2, top}, kStripLook | kRoleText);
    const uint64_t next = (k + 1) * per_tick;
    const int32_t next_x =
        next < end ? in.x1 + int32_t(lipsync_strip_sample_to_x(&view, uint32_t(next), true)) : in.x2;
    char label[24];
    if (step < 60) std::snprintf(label, sizeof label, "%llu", static_cast<unsigned long long>(k * step));
    else std::snprintf(label, sizeof label, "%llu'", static_cast<unsigned long long>(k * step / 60));
    text_at(p, label, x + 4, in.y1, next_x);
  }
}

// Frame boundaries through the waveform area, in the plain look inside the block and the
// alternate one outside, each frame numbered on the ruler's last line between its ticks.
void frame_ticks_draw(LipsyncStrip* s, const GadgetDrawFrame& p, int32_t top, int32_t bottom) {
  const LipsyncView& view = s->state->view;
  LipsyncFrameTicks ticks;
  lipsync_frame_ticks(&view, &ticks);
  const Rect& in = s->inner;
  draw_set_font(kLabelFont);
  const int32_t line = text_height();
  for (uint32_t i = 0; i < ticks.count; ++i) {
    const int32_t x = ticks.x[i];
    const bool inside = x >= view.block_first_x && x < view.block_end_x;
    draw_set_colour(kStripLook | (inside ? kRoleForeground : kRoleHilight));
    draw_line(in.x1 + x - p.ox, top - p.oy, in.x1 + x - p.ox, bottom - 1 - p.oy);
    const int32_t next = i + 1 < ticks.count ? ticks.x[i + 1] : in.x2 - in.x1;
    char number[16];
    std::snprintf(number, sizeof number, "%u", ticks.number[i]);
    Rect extent{};
    text_extent(number, uint32_t(std::strlen(number)), &extent);
    const int32_t width = extent.x2 - extent.x1;
    if (width + 2 > next - x || line > s->ruler_height) continue;
    draw_set_colour(kStripLook | kRoleText);
    text_at(p, number, in.x1 + (x + next - width) / 2, top - line, in.x1 + next);
  }
}

// Everything inside the inner area but the play cursor.
void inner_draw(LipsyncStrip* s, const GadgetDrawFrame& p) {
  const Rect& in = s->inner;
  // The lit phase of the completion flash shows the whole strip in the selection look.
  widget_fill(&p, in, kStripLook | (s->flash && s->flash_phase ? kSelectPlane : 0));
  const LipsyncView& view = s->state->view;
  AttributeRecord* item = sound_shown_item(s->state);
  // The block.
  if (view.block_first_x < view.block_end_x) {
    widget_fill(&p, Rect{in.x1 + view.block_first_x, in.y1, in.x1 + view.block_end_x, in.y2},
                kStripLook | kSelectPlane);
  }
  // The waveform between the ruler and the label band.
  const int32_t top = in.y1 + s->ruler_height, bottom = in.y2 - s->band_height;
  const int32_t centre = (top + bottom) / 2, half = std::max((bottom - top) / 2, 1);
  ruler_draw(s, p, top);
  frame_ticks_draw(s, p, top, bottom);
  // The amplitude grid: the centre line, half and full amplitude, the label band's upper edge.
  draw_set_colour(kStripLook | kRoleForeground);
  const int32_t full = half - half / 8;
  for (const int32_t y : {centre, centre - full / 2, centre + full / 2, centre - full, centre + full, bottom})
    draw_line(in.x1 - p.ox, y - p.oy, in.x2 - 1 - p.ox, y - p.oy);
  if (s->wave_stale) wave_mix(s, item);
  for (size_t i = 0; i < s->wave->size(); ++i) {
    const int64_t v = std::min<int64_t>(std::abs((*s->wave)[i]), 32768);
    const int32_t h = int32_t(v * (half - half / 8) / 32768);
    const int32_t x = in.x1 + int32_t(i) - p.ox;
    if (h) draw_line(x, centre - h - p.oy, x, centre + h - p.oy);
  }
  // Markers in the label band: phonemes on its first line, coded ones in the middle, words last.
  s->labels_hidden = s->band_small || view.view_samples > kLabelsMaxView ||
                     uint64_t(view.view_samples) >= uint64_t(256) * uint64_t(std::max(in.x2 - in.x1, 1));
  if (!s->labels_hidden && item) {
    draw_set_colour(kStripLook | kRoleText);
    draw_set_font(kLabelFont);
    const int32_t line = text_height();
    const int32_t lines[3] = {bottom + 1, bottom + (s->band_height - line) / 2, in.y2 - line};
    text_at(p, message_text_or_empty(kTextPhonemes), in.x1 + 2, lines[0], in.x2);
    text_at(p, message_text_or_empty(kTextWords), in.x1 + 2, lines[2], in.x2);
    for (AttributeRecord* m = attribute_record(item->next); m; m = attribute_record(m->next)) {
      if (m->tag == kSoundChainedBlockTag || m->tag == kSoundXorBlockTag) break;
      if (m->tag != kSoundMarkerTag) continue;
      const uint32_t at = sound_marker_position(m);
      if (at < view.view_start || uint64_t(at) >= uint64_t(view.view_start) + view.view_samples) continue;
      const int32_t x = in.x1 + int32_t(lipsync_strip_sample_to_x(&view, at, true));
      draw_line(x - p.ox, bottom - p.oy, x - p.ox, in.y2 - 1 - p.oy);
      const char* text = sound_marker_text_of(m);
      int32_t row = 0;
      if (m->subtag & kMarkerLine) row = 2;
      else if (m->subtag & kMarkerNoText) {
        row = 1;
        text = phoneme_code_name(m->subtag & 0x3F);
        if (!text) continue;
      }
      text_at(p, text, x, lines[row], in.x2, &in.x1);
    }
  }
  // Base flags across the whole height, their names at the top.
  lipsync_strip_base_positions(&view, item, s->flag_x);
  if (item) {
    for (AttributeRecord* b = attribute_record(item->next); b; b = attribute_record(b->next)) {
      if (b->tag == kSoundChainedBlockTag || b->tag == kSoundXorBlockTag) break;
      if (b->tag != kSoundSectionTag || s->flag_x[b->subtag] < 0) continue;
      const int32_t x = in.x1 + s->flag_x[b->subtag];
      if (x + s->flag_width > in.x2) continue;
      const bool selected = int32_t(b->subtag) == s->selected_base;
      const bool hovered = int32_t(b->subtag) == s->hovered_base;
      widget_fill(&p, Rect{x, in.y1, x + s->flag_width, in.y2},
                  kFlagLook | (selected ? kSelectPlane : 0) | (hovered ? kRoleHilight : kRoleForeground));
      draw_set_colour(kStripLook | kRoleText);
      text_at(p, sound_base_name(b), x + s->flag_width + 2, in.y1, in.x2);
    }
  }
}

// The waveform band's top and bottom in window coordinates.
void wave_band(const LipsyncStrip* s, int32_t* top, int32_t* bottom) {
  *top = s->inner.y1 + s->ruler_height;
  *bottom = s->inner.y2 - s->band_height;
}

void strip_draw(LipsyncStrip* s, const Rect* clip) {
  GadgetDrawFrame p;
  if (!widget_draw_begin(&s->gadget, clip, &p)) return;
  // Only the part being drawn is filled: a draw straight into the window (an area too large for
  // the backing store) would otherwise wipe the rest of the strip, which only the copy inside
  // the area paints again.
  Rect filled = s->gadget.box.rect;
  if (rect_intersect(&p.area, &filled) == STATUS_OK) widget_fill(&p, filled, kStripLook);
  const Rect& in = s->inner;
  if (s->pixmap_present) {
    // A waveform to mix again means the copy is out of date too.
    if (s->full_redraw || s->wave_stale) {
      DrawStackEntry entry;
      draw_push(&entry, &s->pixmap);
      GadgetDrawFrame off = p;
      off.ox = in.x1;
      off.oy = in.y1;
      inner_draw(s, off);
      draw_pop();
      s->full_redraw = false;
    }
    Rect area = p.area;
    area.x1 = std::max(area.x1, in.x1);
    area.y1 = std::max(area.y1, in.y1);
    area.x2 = std::min(area.x2, in.x2);
    area.y2 = std::min(area.y2, in.y2);
    if (!rect_empty(area)) {
      const Rect to = widget_shift(&p, area);
      draw_copy_from(&s->pixmap, area.x1 - in.x1, area.y1 - in.y1, &to);
    }
  } else {
    inner_draw(s, p);
  }
  int32_t top = 0, bottom = 0;
  wave_band(s, &top, &bottom);
  if (s->cursor_x >= 0 && s->cursor_x < in.x2 - in.x1) {
    draw_set_colour(kStripLook | kRoleHilight);
    const int32_t x = in.x1 + int32_t(s->cursor_x) - p.ox;
    draw_line(x, top - p.oy, x, bottom - p.oy);
    draw_line(x + 1, top - p.oy, x + 1, bottom - p.oy);
  }
  gadget_draw_end(&p);
  // The label editor lies over the strip: it is drawn again over what was drawn.
  if (s->editor && (s->editor->flags & GADGET_ACTIVE)) gadget_draw(s->editor);
}

// The base under the pointer is drawn highlighted; leaving the strip clears it.
void hover_follow(LipsyncStrip* s, const MessageRecord* m) {
  const bool leaving = m->code == MSG_HOVER && (m->flags & (MF_OFF | MESSAGE_RELEASE));
  const bool inside = (s->gadget.flags & GADGET_HOVER) && !leaving;
  const int32_t base = inside ? lipsync_strip_flag_at(s, m->x - s->inner.x1) : -1;
  if (base == s->hovered_base) return;
  const int32_t old = s->hovered_base;
  s->hovered_base = base;
  lipsync_strip_base_redraw(s, old);
  lipsync_strip_base_redraw(s, base);
}

// The off-screen copy of the inner area: at theme complexity above 0 and more than 7 pixels
// each way; a present one large enough is kept.
void pixmap_fit(LipsyncStrip* s) {
  const int32_t width = s->inner.x2 - s->inner.x1, height = s->inner.y2 - s->inner.y1;
  const bool wanted = width > 7 && height > 7 && theme_complexity(kStripLook) > 0 && s->gadget.window;
  if (s->pixmap_present && wanted && s->pixmap.width >= width && s->pixmap.height >= height) return;
  if (s->pixmap_present) pixmap_target_destroy(&s->pixmap);
  s->pixmap_present = false;
  if (wanted) s->pixmap_present = pixmap_target_create(width, height, &s->pixmap, s->gadget.window) == STATUS_OK;
}

}  // namespace

void lipsync_strip_create(LipsyncStrip* s, uint32_t value, WindowRecord* window,
                          SoundModeState* state) {
  std::vector<int64_t>* wave = s->wave ? s->wave : new std::vector<int64_t>;
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  s->wave = wave;
  s->value = GadgetValue{value, 0, VALUE_PLAIN, nullptr};
  widget_init(&s->gadget, &s->value, window,
              GADGET_TAKES_MESSAGES | GADGET_VISIBLE | GADGET_RELEASE_ENDS_GRAB | GADGET_ASKS_CURSOR,
              lipsync_strip_handler, kStripLook);
  s->gadget.owner = s;
  s->state = state;
  s->hovered_base = s->selected_base = -1;
  s->cursor_x = -1;
  s->gain = 1024;
  s->wave_stale = true;
  std::fill(s->flag_x, s->flag_x + 256, -1);
}

void lipsync_strip_layout(LipsyncStrip* s) {
  const Rect& r = s->gadget.box.rect;
  widget_hit_whole(&s->gadget);
  const int32_t frame = theme_frame(kStripLook);
  const int32_t inset = frame ? 3 * frame : 3;
  s->inner = Rect{r.x1 + inset, r.y1 + inset, std::max(r.x2 - inset, r.x1 + inset),
                  std::max(r.y2 - inset, r.y1 + inset)};
  const int32_t height = s->inner.y2 - s->inner.y1;
  const int32_t t = 3 * text_height() + 8, o = height * 2 / 5;
  s->band_small = o < t;
  s->band_height = o < t ? o : std::max(t, o / 4);
  s->ruler_height = std::min(text_height() + 4, height / 6);
  s->flag_width = 2 * std::max(theme_frame(kFlagLook), 0) + 4;
  s->state->view.inner_width = s->inner.x2 - s->inner.x1;
  s->wave_stale = true;
  pixmap_fit(s);
  s->full_redraw = true;
}

void lipsync_strip_redraw(LipsyncStrip* s) {
  s->full_redraw = true;
  if (s->gadget.window) gadget_draw(&s->gadget);
}

void lipsync_strip_base_redraw(LipsyncStrip* s, int32_t index) {
  if (index < 0 || index > 255 || s->flag_x[index] < 0) return;
  // The flag and its name box, which reaches right of it.
  const Rect area{s->inner.x1 + s->flag_x[index], s->inner.y1, s->inner.x2, s->inner.y2};
  s->full_redraw = true;
  strip_draw(s, &area);
}

void lipsync_strip_hide(LipsyncStrip* s) { s->gadget.flags &= ~GADGET_ACTIVE; }

void lipsync_strip_show(LipsyncStrip* s) {
  if (s->gadget.window) gadget_draw(&s->gadget);
}

void lipsync_strip_flash(LipsyncStrip* s) {
  timer_stop(&s->flash_timer);
  s->flash = s->flash_phase = true;
  timer_init(&s->flash_timer, nullptr, &s->gadget, 2048);
  timer_start(&s->flash_timer);
  lipsync_strip_redraw(s);
}

void lipsync_strip_flash_stop(LipsyncStrip* s) {
  if (!s->flash) return;
  timer_stop(&s->flash_timer);
  s->flash = s->flash_phase = false;
  lipsync_strip_redraw(s);
}

void lipsync_strip_release(LipsyncStrip* s) {
  timer_stop(&s->flash_timer);
  s->flash = s->flash_phase = false;
  if (s->pixmap_present) pixmap_target_destroy(&s->pixmap);
  s->pixmap_present = false;
  gadget_forget(&s->gadget);
  delete s->wave;
  s->wave = nullptr;
}

int32_t lipsync_strip_flag_at(const LipsyncStrip* s, int32_t x) {
  AttributeRecord* item = sound_shown_item(s->state);
  int32_t found = -1;
  if (!item) return found;
  for (AttributeRecord* b = attribute_record(item->next); b; b = attribute_record(b->next)) {
    if (b->tag == kSoundChainedBlockTag || b->tag == kSoundXorBlockTag) break;
    if (b->tag != kSoundSectionTag) continue;
    const int32_t x0 = s->flag_x[b->subtag];
    if (x0 >= 0 && x >= x0 && x < x0 + s->flag_width) found = b->subtag;
  }
  return found;
}

int32_t lipsync_strip_band_row(const LipsyncStrip* s, int32_t y) {
  if (s->labels_hidden) return -1;
  const int32_t top = s->inner.y2 - s->band_height;
  if (y < top || y >= s->inner.y2) return -1;
  return y >= top + s->band_height / 2 ? 1 : 0;
}

int lipsync_strip_handler(MessageRecord* m, GadgetRecord* g) {
  auto* s = static_cast<LipsyncStrip*>(g->owner);
  switch (m->code) {
    case MSG_DRAW: {
      Rect clip;
      std::memcpy(&clip, m->payload, sizeof clip);
      strip_draw(s, &clip);
      return 0;
    }
    case MSG_ACTIVATE:
      s->full_redraw = true;
      strip_draw(s, nullptr);
      return 0;
    case MSG_TIMER_STEP:
    case MSG_TIMER_END:
      if (payload_pointer(m, 8) != &s->flash_timer) return 0;
      // The first tick ends the lit phase, the next one the flash.
      if (s->flash_phase) {
        s->flash_phase = false;
      } else {
        s->flash = false;
        timer_stop(&s->flash_timer);
      }
      m->code = 0;
      s->full_redraw = true;
      strip_draw(s, nullptr);
      return 0;
    case MSG_GRAB:
      if (s->owner) {
        s->owner(s, (g->flags & GADGET_GRAB) ? kStripPress : kStripRelease, m->x - s->inner.x1,
                 m->y, m->flags);
      }
      m->flags |= MF_NO_WINDOW;
      return 1;
    case MSG_MOTION:
      if ((g->flags & GADGET_GRAB) && s->owner) s->owner(s, kStripDrag, m->x - s->inner.x1, m->y, m->flags);
      hover_follow(s, m);
      return 0;
    case MSG_HOVER:
    case MSG_CURSOR:
      hover_follow(s, m);
      // Over the label band the pointer takes the text shape, over a flag the plain one.
      if (m->code == MSG_CURSOR && s->drag_cursor) payload_put_u32(m, uint32_t(s->drag_cursor));
      else if (m->code == MSG_CURSOR && (g->flags & GADGET_HOVER))
        payload_put_u32(m, s->hovered_base < 0 && lipsync_strip_band_row(s, m->y) >= 0 ? kTextCursor : 0);
      return 0;
    default:
      return 0;
  }
}

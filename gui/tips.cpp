// Tips: the delay timer, laying a tip out as a window overlay, and painting it.
#include <algorithm>
#include <cstring>

#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "foundation/charmap.h"
#include "foundation/clock.h"
#include "foundation/handle_memory.h"
#include "foundation/shortcut_names.h"
#include "foundation/text_sets.h"
#include "gui/gadget.h"
#include "gui/gadget_measure.h"
#include "gui/graf_settings.h"
#include "gui/input_task.h"
#include "gui/message_codes.h"
#include "gui/styled_frame.h"
#include "gui/theme.h"
#include "gui/window_paint.h"

namespace {

// Shows a short help text as a window overlay after the pointer has rested on a gadget.
// tip_timer_start notes place, text and actions in an input record and starts the shared tip
// timer; when it fires, tip_timer_fired looks the text up by id or asks the gadget for it. Both
// ways are meant to end in tip_layout, which measures the lines, places the rectangle and installs
// a painter. tip_paint later draws from the overlay data kept in the window, so layout and
// painting must agree on encoding, frames and line spacing.
int g_tips_option = 1;

// The help code of a window, or the error code while its tip shows an error.
uint32_t tip_code(const WindowRecord* w, bool for_paint) {
  uint32_t dialog = w->style & THEME_LOOK_DIALOG;
  if (for_paint && (w->flags & WINDOW_TIP_ERROR)) return THEME_ERROR | dialog;
  return THEME_HELP | dialog;
}

// Days are converted to seconds so that midnight does not matter: second 86399 of one day and
// second 0 of the next are 1 apart. A clock turned back gives a negative difference and counts as
// not recent.
bool recent_tip() {
  DateStamp now;
  date_now(&now);
  const DateStamp& last = drag_record()->last_tip_time;
  int64_t seconds = (int64_t(now.day) - last.day) * 86400 + (int64_t(now.second) - last.second);
  return seconds >= 0 && seconds <= 1;
}

void line_extent(const char* text, int32_t* w, int32_t* h, Rect* extent) {
  *extent = Rect{0, 0, 0, 0};
  if (!text || !*text) {
    *w = *h = 0;
    return;
  }
  text_extent(text, uint32_t(std::strlen(text)), extent);
  *w = extent->x2 - extent->x1;
  *h = extent->y2 - extent->y1;
}

// The keys of an action, in the contexts its code names; with a second action, the keys of both
// in one list, the first action's first.
ShortcutList key_hint(uint32_t action, uint32_t more) {
  ShortcutList keys = shortcut_lookup(action, action & ~0xFFu);
  if (more) keys = shortcut_list_merge(keys, shortcut_lookup(more, more & ~0xFFu));
  return keys;
}

// Lays the tip out for the window's overlay and shows it. The first line is drawn by the
// painter from the overlay data; the second is the given text, else the keys of the actions.
void tip_layout(WindowRecord* w, const char* first, int raw, const char* second, uint32_t action,
                uint32_t more, int32_t x, int32_t y) {
  uint32_t h = tip_code(w, false);
  DrawStackEntry entry{};
  draw_push(&entry, &w->target);
  w->flags &= ~WINDOW_OVERLAY_SELF;
  draw_set_font(h);
  // The window keeps the pointer, not a copy, so the first line's text must live as long as the
  // overlay. The second line is copied into overlay_text below.
  w->overlay_data = const_cast<char*>(first);
  w->overlay_painter = raw ? tip_paint_text : tip_paint_formatted;
  int32_t f = theme_frame(h), s = theme_frame_scaled(h);
  const char* shown = first;
  char* scratch = static_cast<char*>(scratch_buffer());
  // Measures the encoded form, because tip_paint encodes the text again before drawing. If
  // encoding fails, both use the text as it stands.
  if (!raw && first && text_encode_into(first, scratch, kScratchBufferSize, nullptr) == STATUS_OK)
    shown = scratch;
  int32_t width, height;
  Rect extent;
  line_extent(shown, &width, &height, &extent);
  // An empty first line still gets a small size, so the rectangle is built from more than the
  // frame alone.
  if (!shown || !*shown) {
    width = f;
    height = 2 * s;
  }
  int32_t first_height = height;
  if (second) {
    std::strncpy(w->overlay_text, second, sizeof w->overlay_text - 1);
    // strncpy leaves no terminator when the text fills the buffer.
    w->overlay_text[sizeof w->overlay_text - 1] = 0;
  } else if (action || more) {
    key_combo_name(key_hint(action, more), w->overlay_text, sizeof w->overlay_text, 0);
  } else {
    w->overlay_text[0] = 0;
  }
  if (w->overlay_text[0]) {
    int32_t w2, h2;
    Rect e2;
    line_extent(w->overlay_text, &w2, &h2, &e2);
    width = std::max(width, w2);
    // The gap of one scaled frame between the lines is the one tip_paint adds after the first
    // line.
    height = first_height + s + h2;
  }
  if ((theme_style(h) & STYLE_BASE_MASK) == STYLE_ROUNDCAP) {
    width += 2 * f;
    height += 2 * s;
  } else {
    width += 4 * f;
    height += 4 * s;
  }
  int32_t dw = w->target.width, dh = w->target.height;
  int32_t left = x;
  // The right edge is fitted first and the left edge last, so a tip wider than the window shows
  // its beginning. With a window of 300 and x 250, a width of 100 starts at 200 and a width of 400
  // at 0.
  if (left + width > dw) left = dw - width;
  if (left < 0) left = 0;
  int32_t top;
  if (y + first_height + height + 4 <= dh) top = y + first_height + 4;
  else if (y - height - 4 >= 0) top = y - height - 4;
  else top = std::max(0, dh - height);
  Rect rect = {left, top, left + width, top + height};
  window_overlay_set(w, &rect);
  tip_shown_set(1);
  draw_pop();
}

void tip_by_id(WindowRecord* w, uint32_t id, uint32_t action, uint32_t more, int32_t x, int32_t y) {
  // A tip never replaces an overlay that is already up, be it a popup or another tip.
  if (id == 0 || !w || (w->flags & WINDOW_OVERLAY)) return;
  if (theme_complexity(tip_code(w, false)) < 2) return;
  // A help text (bit 0x10000000) lives in the help set, every other tip in the base set.
  const char* text = (id & TEXT_ID_HELP) ? gui_text_by_id(id, nullptr) : text_by_id(nullptr, id, nullptr);
  if (!text) return;
  // Bit 0 of the id marks a text that is drawn as it is, without encoding.
  tip_layout(w, text, id & 1, nullptr, action, more, x, y);
}

int tip_paint(WindowRecord* w, bool formatted) {
  uint32_t h = tip_code(w, true);
  DrawStackEntry entry{};
  draw_push(&entry, &w->target);
  int32_t f = theme_frame(h), s = theme_frame_scaled(h);
  Rect outer = w->overlay_rect;
  Rect inner = {outer.x1 + f, outer.y1 + s, outer.x2 - f, outer.y2 - s};
  box_fill_framed(&outer, &inner, h, theme_style(h) + 0x20, h);
  draw_set_font(h);
  const char* text = static_cast<const char*>(w->overlay_data);
  if (formatted && text) {
    char* scratch = static_cast<char*>(scratch_buffer());
    if (text_encode_into(text, scratch, kScratchBufferSize, nullptr) == STATUS_OK) text = scratch;
  }
  int32_t line_y = inner.y1;
  if (text && *text) {
    Rect extent;
    text_extent(text, uint32_t(std::strlen(text)), &extent);
    draw_set_colour(theme_role(h, THEME_ROLE_TEXT));
    // The extent may not begin at 0, so its corner is subtracted: with extent.y1 at -12 the text
    // is drawn 12 below line_y and its top edge meets the line.
    draw_text(text, uint32_t(std::strlen(text)), inner.x1 - extent.x1, line_y - extent.y1);
    line_y += extent.y2 - extent.y1 + s;
  }
  if (w->overlay_text[0]) {
    Rect extent;
    uint32_t length = uint32_t(std::strlen(w->overlay_text));
    text_extent(w->overlay_text, length, &extent);
    draw_set_colour(theme_role(h, THEME_ROLE_TEXT) | THEME_PLANE_SELECT);
    draw_text(w->overlay_text, length, inner.x1 - extent.x1, line_y - extent.y1);
  }
  draw_pop();
  return 0;
}

}  // namespace

int tip_paint_text(WindowRecord* window) { return tip_paint(window, false); }
int tip_paint_formatted(WindowRecord* window) { return tip_paint(window, true); }

void gui_tips_option_set(int on) { g_tips_option = on; }
int gui_tips_option() { return g_tips_option; }

// The window's own refusal is tested before the global option, and the two answers differ so that
// a caller can tell them apart.
Status window_tips_allowed(WindowRecord* window) {
  if (window->flags & WINDOW_NO_TIPS) return STATUS_REFUSED;
  return g_tips_option ? STATUS_OK : STATUS_DENIED;
}

void tip_timer_start(InputRecord* record, GadgetRecord* gadget, int32_t x, int32_t y,
                     int32_t delay) {
  InputRecord& r = record ? *record : *drag_record();
  TimerRecord& timer = g_input.tip_timer;
  // timer_init clears the link, so a tip timer still in the list has to be taken out first.
  timer_stop(&timer);
  int64_t rate;
  if ((r.flags & IR_TIP_SHOWN) && recent_tip()) rate = 1024;
  else rate = 256 / std::clamp(delay, 1, 10);
  timer_init(&timer, gadget->window, gadget, rate);
  // Set after timer_init, which zeroes the flags; this flag makes the timer task stop the timer
  // and call tip_timer_fired instead of sending a notice.
  timer.flags = TIMER_TIP;
  timer_start(&timer);
  r.tip_x = x;
  r.tip_y = y;
  r.tip_text = gadget->tip_text;
  r.tip_action = gadget->action;
  r.tip_action_more = gadget->action_more;
}

void tip_timer_fired(TimerRecord* timer) {
  WindowRecord* w = timer->window;
  GadgetRecord* g = timer->gadgets;
  if (!w || !g || window_tips_allowed(w) != STATUS_OK) return;
  InputRecord& r = *drag_record();
  // The two highest values are no text ids: they mean that the gadget supplies its own tip on
  // MSG_TIP_REQUEST.
  if (r.tip_text < 0xFFFFFFFEu) {
    tip_by_id(w, r.tip_text, r.tip_action, r.tip_action_more, r.tip_x, r.tip_y);
    return;
  }
  // The request does not pass through tip_by_id, so its tests are made here before the gadget is
  // asked.
  if ((w->flags & WINDOW_OVERLAY) || theme_complexity(tip_code(w, false)) < 2) return;
  MessageRecord m{};
  m.target = w;
  m.code = MSG_TIP_REQUEST;
  m.flags = MF_NOTICE | MF_POSITION;
  m.x = r.tip_x;
  m.y = r.tip_y;
  g->handler(&m, g);
}

void show_tip_by_id(WindowRecord* w, uint32_t id, uint32_t action, int32_t x, int32_t y) {
  tip_by_id(w, id, action, 0, x, y);
}

// Raw text wins over text, and a second line wins over the action's keys. Neither the complexity
// nor an open overlay is tested here, unlike in tip_by_id.
void show_tip(WindowRecord* w, const char* text, const char* raw_text, const char* second_line,
              uint32_t action, int32_t x, int32_t y) {
  if (!w) return;
  tip_layout(w, raw_text ? raw_text : text, raw_text != nullptr, second_line, action, 0, x, y);
}

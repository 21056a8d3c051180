// Message windows: building, layout, the handler, closing, progress and remembered answers.
#include "windows/message/message_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "display/display_state.h"
#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "display/top_window.h"
#include "files/file_module.h"
#include "files/message_format.h"
#include "files/message_hooks.h"
#include "files/message_texts.h"
#include "files/progress_estimate.h"
#include "files/remembered_answers.h"
#include "foundation/charmap.h"
#include "foundation/clock.h"
#include "foundation/key_map.h"
#include "foundation/log.h"
#include "foundation/text_string.h"
#include "gui/engine_module.h"
#include "gui/gadget_draw_frame.h"
#include "gui/gadget_measure.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"

namespace {

// Builds message windows, lays them out and turns keys and buttons into answers. Outside calls
// enter through the hooks filled at the end: a request is made inside its window record, opening
// formats the text, sizes the window, builds the gadgets and places them, and closing hands the
// answer to the completion before freeing both. A rebuild runs through the same opening but keeps
// the window, its opening time and its toggle state. Layout, title and progress share the record's
// fraction, estimate and wrapped text, so gadgets must be built before anything is placed.
constexpr uint32_t kProgressKinds = MESSAGE_PROGRESS | MESSAGE_PROCESSING;
constexpr uint32_t kTextFont = 0x20;  // the text lines: label text 0x22 with the dialog bit
constexpr Status kPaused = 10;
constexpr uint32_t kButtonLook = 0x6E0 | THEME_LOOK_DIALOG;  // the exit button's face
constexpr uint32_t kActionOk = 1, kActionCancel = 2, kActionOption1 = 33, kActionOption9 = 41;

// Valid only while the window record stands at the very start of MessageWindow.
MessageWindow* window_of(WindowRecord* window) { return reinterpret_cast<MessageWindow*>(window); }

bool is_progress(uint32_t flags) { return (flags & MESSAGE_PROGRESS) != 0; }
uint32_t icon_kind(uint32_t flags) { return (flags & MESSAGE_ICON_MASK) >> 20; }
uint32_t dialog_bit(const MessageWindow* w) { return w->window.style & THEME_LOOK_DIALOG; }

// Seconds since the window opened.
uint32_t elapsed_seconds(const MessageWindow* w) {
  DateStamp now;
  date_now(&now);
  // Days and seconds are combined so that midnight does no harm: opened on day 10 at 86390 and
  // read on day 11 at 20 gives 30. A clock set back yields 0 below.
  int64_t seconds = (int64_t(now.day) - w->opened.day) * 86400 + int64_t(now.second) -
                    int64_t(w->opened.second);
  return seconds > 0 ? uint32_t(seconds) : 0;
}

// The source kind of a numbered text: odd numbers are stored in the display's encoding.
uint8_t source_kind_of(uint32_t id) {
  return message_text_is_raw(id) ? VALUE_TEXT_RAW : VALUE_TEXT;
}

// The line height of the text font: the extent of "Wg".
int32_t text_line_height() {
  Rect r;
  text_extent("Wg", 2, &r);
  int32_t h = r.y2 - r.y1;
  // A font that reports no extent still gets a usable height, since margins, icon and window sizes
  // are multiples of it.
  return h > 0 ? h : 12;
}

// A target that only measures text (the display's context and fonts) for a window that is not
// open yet: making a pixmap target of no size fills everything but the drawable.
DrawTarget measuring_target(WindowRecord* window) {
  DrawTarget target{};
  pixmap_target_create(0, 0, &target, window);
  return target;
}

int32_t extent_width(const char* text, uint32_t length) {
  Rect r;
  text_extent(text, length, &r);
  return r.x2 - r.x1;
}

// Texts may hold a real newline or the two characters backslash and n; callers must skip one or
// two bytes accordingly.
bool is_break(const char* at) { return *at == '\n' || (at[0] == '\\' && at[1] == 'n'); }

// The width the buttons (all as wide as the widest) and a progress window's parts need.
int32_t parts_width(MessageWindow* w, int32_t screen_width) {
  const MessageRequest& q = w->request;
  MessageButtonPlan plan = message_button_plan(q.flags, q.button_ids);
  int32_t widest = 0, margin = std::max(w->line_height / 2, 4);
  draw_set_font(kButtonLook);
  for (int32_t i = 0; i < plan.count; ++i) {
    const char* label = message_text_or_empty(plan.labels[i]);
    char shown[256];
    // Labels not yet in the display's encoding are converted first, so the measured bytes are the
    // ones to be drawn.
    if (source_kind_of(plan.labels[i]) == VALUE_TEXT) {
      text_encode_into(label, shown, sizeof shown, nullptr);
      label = shown;
    }
    Rect r;
    text_extent(label, uint32_t(std::strlen(label)), &r);
    r.x1 = 0;
    theme_rect_outset(kButtonLook, &r);
    widest = std::max(widest, r.x2 - r.x1 + 4 + 2 * margin);
  }
  // The button font was set for the labels; the time line has to be measured in the text font.
  draw_set_font(kTextFont | THEME_LOOK_DIALOG);
  // With three buttons, a widest label of 80 and a margin of 8 this is 3 * 88 + 24 = 288.
  int32_t width = plan.count * (widest + margin) + 3 * margin;
  if (q.flags & kProgressKinds) {
    char sample[kMessageTimeSize];
    progress_time_text(1, 0, 0, sample, sizeof sample, 1);
    width = std::max(width, extent_width(sample, uint32_t(std::strlen(sample))) + 4 * margin);
    width = std::max(width, screen_width / 4);
  }
  return width;
}

// Step 4 of the build: the window's size from the text, the kind and the parts it holds.
void message_size(MessageWindow* w, int32_t* width_out, int32_t* height_out) {
  uint32_t flags = w->request.flags;
  // The estimate is a divisor below, so it must not be 0.
  int32_t lines = message_line_estimate(w->text);
  int32_t width = 80, height = 30;
  const char* segment = w->text;
  for (const char* at = w->text;; ++at) {
    bool end = *at == 0;
    if (end || is_break(at)) {
      if (at > segment) {
        Rect r;
        text_extent(segment, uint32_t(at - segment), &r);
        // Each stretch between breaks adds its share of a line plus three eighths. One stretch 800
        // wide on 4 estimated lines adds 800 * 11 / 32 = 275 to the starting 80.
        width += (r.x2 - r.x1) * 11 / (8 * lines);
        // Assigned, not added: the last stretch with text decides. A height of 16 with 4 lines
        // gives 10 + 16 * 6 * 16 / 11 = 149.
        height = 10 + (r.y2 - r.y1) * (lines + 2) * 16 / 11;
      }
      if (end) break;
      // Steps onto the n of a two-character break, so the next segment starts behind it.
      if (*at == '\\') ++at;
      segment = at + 1;
    }
  }
  DisplayGeometry geometry{};
  display_geometry_get(&geometry);
  int32_t h = w->line_height;
  if (width <= geometry.width / 16 + 99) width += 2 * h;
  // The row of buttons and the remaining-time line must fit whatever the text.
  width = std::max(width, parts_width(w, geometry.width));
  if (flags & kProgressKinds) {
    height += 2 * h;
    if (flags & MESSAGE_PREVIEW) height += height / 2;
  }
  if (w->request.remember_id) height += 2 * h;
  if (icon_kind(flags)) {
    // The same icon size and gap as in message_layout; a change in one needs the other, or the
    // text gets less width than planned.
    int32_t icon = 5 * h;
    width += icon + icon / 8;
    height = std::max(height, 13 * h / 2);
  }
  *width_out = std::min(width, std::max(geometry.width - 40, 200));
  *height_out = std::min(height, std::max(geometry.height - 60, 100));
}

// A null text gives an empty title, and a long one is cut to the buffer. The window points into
// this record, so the title lives as long as the window.
void title_text_set(MessageWindow* w, const char* text) {
  std::snprintf(w->title, sizeof w->title, "%s", text ? text : "");
  w->window.title = w->title;
}

// The icon's polygons in 1/256 of the box: a disc-like octagon for information and question,
// a triangle for warning and attention, a square for a fault, with a mark inside each.
struct IconShape {
  DrawPoint outline[8];
  int32_t outline_count;
};

// Indexed by the icon kind less one, in step with kIconMarks. Kinds 2 and 3 share the triangle.
const IconShape kIconShapes[5] = {
    {{{80, 0}, {176, 0}, {256, 80}, {256, 176}, {176, 256}, {80, 256}, {0, 176}, {0, 80}}, 8},
    {{{128, 0}, {256, 240}, {0, 240}}, 3},
    {{{128, 0}, {256, 240}, {0, 240}}, 3},
    {{{80, 0}, {176, 0}, {256, 80}, {256, 176}, {176, 256}, {80, 256}, {0, 176}, {0, 80}}, 8},
    {{{16, 16}, {240, 16}, {240, 240}, {16, 240}}, 4},
};
// The inner mark above a dot: the stem of an "i" for information, of a "!" for warnings and
// faults, and the hook of a "?" for questions.
struct IconMark {
  DrawPoint points[10];
  int32_t count;
};
const IconMark kIconMarks[5] = {
    {{{112, 104}, {144, 104}, {144, 208}, {112, 208}}, 4},
    {{{116, 72}, {140, 72}, {136, 168}, {120, 168}}, 4},
    {{{116, 72}, {140, 72}, {136, 168}, {120, 168}}, 4},
    {{{72, 80}, {128, 40}, {184, 80}, {184, 112}, {144, 136}, {144, 168}, {112, 168},
      {112, 120}, {152, 96}, {104, 80}},
     10},
    {{{112, 48}, {144, 48}, {140, 160}, {116, 160}}, 4},
};

}  // namespace

int message_icon_draw(MessageRecord* message, GadgetRecord* gadget) {
  if (message->code != MSG_DRAW) return 0;
  message->code = 0;
  auto* w = window_of(gadget->window);
  uint32_t kind = icon_kind(w->request.flags);
  Rect box = gadget->box.rect;
  int32_t bw = box.x2 - box.x1, bh = box.y2 - box.y1;
  // Kinds outside 1 to 5 have no entry in the shape tables, so this test must stay ahead of the
  // lookups.
  if (kind < 1 || kind > 5 || bw < 8 || bh < 8) return 0;
  Rect clip;
  std::memcpy(&clip, message->payload, sizeof clip);
  GadgetDrawFrame frame;
  if (!gadget_draw_begin(gadget, &box, &clip, &frame)) return 0;
  uint32_t colour = (kind == 1 || kind == 4) ? 0x10B : 0x5C3;
  colour |= dialog_bit(w);
  // Replaces the whole colour, the dialog bit included.
  if (first_run_get()) colour = 2;
  // Scales from 256ths to the box and shifts by the frame's origin: x 128 in a box 50 wide lies 25
  // from its left edge.
  auto to_box = [&](const DrawPoint& p) {
    return DrawPoint{box.x1 - frame.ox + p.x * bw / 256, box.y1 - frame.oy + p.y * bh / 256};
  };
  const IconShape& shape = kIconShapes[kind - 1];
  // Sized like the outline array in IconShape, as the mark array is like that in IconMark; longer
  // shapes need both enlarged.
  DrawPoint points[8];
  for (int32_t i = 0; i < shape.outline_count; ++i) points[i] = to_box(shape.outline[i]);
  draw_set_colour(colour);
  draw_fill_polygon(points, shape.outline_count);
  const IconMark& shape_mark = kIconMarks[kind - 1];
  DrawPoint mark[10];
  for (int32_t i = 0; i < shape_mark.count; ++i) mark[i] = to_box(shape_mark.points[i]);
  draw_set_colour(dialog_bit(w));
  draw_fill_polygon(mark, shape_mark.count);
  DrawPoint dot[4] = {to_box({112, 184}), to_box({144, 184}), to_box({144, 216}),
                      to_box({112, 216})};
  // The stem of the "i" starts at 104, so its dot moves from below the mark to the band from 48 to
  // 80 above it.
  if (kind == 1) {
    dot[0] = to_box({112, 48}), dot[1] = to_box({144, 48}), dot[2] = to_box({144, 80}),
    dot[3] = to_box({112, 80});
  }
  draw_fill_polygon(dot, 4);
  gadget_draw_end(&frame);
  return 0;
}

namespace {

constexpr int64_t kPreviewDefaultAspect = 37449;

bool has_preview(uint32_t flags) { return is_progress(flags) && (flags & MESSAGE_PREVIEW); }

void gadgets_release(MessageWindow* w) {
  // Makes a second call, or one before the first build, do nothing.
  if (!w->built) return;
  for (int32_t i = 0; i < kMessageMaxLines; ++i) label_release(&w->lines[i]);
  control_release(&w->remember_box);
  // The request's flags are asked again here, so the progress and preview bits must be the same as
  // when the gadgets were built.
  if (has_preview(w->request.flags)) {
    view_close(&w->preview_view);
    gadget_forget(&w->preview_view.gadget);
  }
  label_release(&w->time_line);
  gauge_release(&w->gauge);
  for (int32_t i = 0; i < w->button_count; ++i) button_release(&w->buttons[i]);
  gadget_forget(&w->icon_box);
  // The window must not keep pointers to gadgets that have just been released.
  w->window.gadgets = nullptr;
  w->window.focus_gadget = nullptr;
  w->built = false;
}

void attach(MessageWindow* w, GadgetRecord* g) {
  g->next = nullptr;
  g->flags |= GADGET_ACTIVE;
  gadgets_attach(g, &w->window);
}

// Steps 7 to 9 of the build: gauge, time line, remember box, buttons and text lines.
void gadgets_build(MessageWindow* w) {
  MessageRequest& q = w->request;
  WindowRecord* window = &w->window;
  gadget_init(&w->icon_box);
  w->icon_box.handler = message_icon_draw;
  w->icon_box.flags |= GADGET_TAKES_MESSAGES | GADGET_VISIBLE;
  w->icon_box.owner = w;
  attach(w, &w->icon_box);
  if (is_progress(q.flags)) {
    w->gauge_value = RangeValue{0, q.flags & MESSAGE_FRACTION, 255, 0};
    gauge_init(&w->gauge, &w->gauge_value, window);
    attach(w, &w->gauge.gadget);
    // Sized with the longest line it shows.
    progress_time_text(1, 0, 0, w->time_text, sizeof w->time_text, 1);
    // The value refers to time_text without copying it here, so progress updates rewrite that
    // buffer and then update the label.
    w->time_value = GadgetValue{0, 0, VALUE_TEXT_EXTERNAL, w->time_text};
    label_init(&w->time_line, &w->time_value, window);
    w->time_line.align = LABEL_HCENTRE | LABEL_VCENTRE;
    attach(w, &w->time_line.gadget);
    w->time_text[0] = 0;
  }
  if (has_preview(q.flags)) {
    view_init(&w->preview_view, nullptr, window);
    if (w->preview_view.device.aspect <= 0) w->preview_view.device.aspect = kPreviewDefaultAspect;
    attach(w, &w->preview_view.gadget);
  }
  if (q.remember_id) {
    w->remember_value = GadgetValue{kMessageRememberId, (q.flags & MESSAGE_REMEMBER_TICKED) ? 1u : 0u,
                                    source_kind_of(q.remember_id),
                                    message_text_or_empty(q.remember_id)};
    control_init(&w->remember_box, &w->remember_value, window);
    attach(w, &w->remember_box.gadget);
  }
  MessageButtonPlan plan = message_button_plan(q.flags, q.button_ids);
  w->button_count = plan.count;
  for (int32_t i = 0; i < plan.count; ++i) {
    // The code is the button's number counted from 1, which comes back in the change message and
    // serves as the answer.
    w->button_values[i] = GadgetValue{uint32_t(i + 1), 0, source_kind_of(plan.labels[i]),
                                      message_text_or_empty(plan.labels[i])};
    ButtonGadget* b = plan.cancel_look[i]
                          ? button_cancel_init(&w->buttons[i], &w->button_values[i], window)
                          : button_exit_init(&w->buttons[i], &w->button_values[i], window);
    // The last button takes the cancel action, even when it is the only one. With three buttons
    // the middle one gets 34, which key_answer turns back into answer 2.
    b->gadget.action = i == plan.count - 1 ? kActionCancel
                       : i == 0               ? kActionOk
                                              : uint32_t(32 + i + 1);
    // After a rebuild the toggle button comes back pressed if it was pressed before.
    if (i + 1 == w->toggle_button) {
      b->button_flags |= BUTTON_STATE;
      if (w->toggle_pressed) b->button_flags |= BUTTON_ON;
    }
    attach(w, &b->gadget);
  }
  // All line labels are made at once, empty; the layout fills as many as the wrapped text needs
  // and switches the others off.
  for (int32_t i = 0; i < kMessageMaxLines; ++i) {
    w->line_values[i] = GadgetValue{0, 0, VALUE_TEXT_EXTERNAL, ""};
    label_init(&w->lines[i], &w->line_values[i], window);
    w->lines[i].align = LABEL_LEFT | LABEL_VCENTRE;
    attach(w, &w->lines[i].gadget);
  }
  w->built = true;
}

// Appends a line to the wrapped copy, growing it as needed; answers its start.
char* wrapped_add(MessageWindow* w, uint32_t* used, const char* text, uint32_t length) {
  // The extra 1 is for the terminating zero. From an empty buffer a line of 40 bytes asks for 296,
  // so short texts rarely grow it again.
  if (*used + length + 1 > w->wrapped_size) {
    uint32_t size = std::max(w->wrapped_size * 2, *used + length + 256);
    // Kept apart from w->wrapped, so a failed call leaves the earlier lines and their buffer in
    // place.
    char* grown = static_cast<char*>(std::realloc(w->wrapped, size));
    if (!grown) return nullptr;
    w->wrapped = grown;
    w->wrapped_size = size;
  }
  char* line = w->wrapped + *used;
  std::memcpy(line, text, length);
  line[length] = 0;
  *used += length + 1;
  return line;
}

// A word ends after a blank or control character, or after the ideographic full stop and
// comma, the closing corner bracket and the full-width exclamation and question marks.
uint32_t word_end(const char* text, uint32_t at) {
  static const char* const kEnders[] = {"\xE3\x80\x82", "\xE3\x80\x81", "\xE3\x80\x8D",
                                        "\xEF\xBC\x81", "\xEF\xBC\x9F"};
  while (text[at]) {
    uint8_t c = uint8_t(text[at]);
    // Standing on a blank or break, this answers the same place; text_wrap has to move on by
    // itself.
    if (c <= ' ' || is_break(text + at)) return at;
    for (const char* ender : kEnders)
      if (std::strncmp(text + at, ender, 3) == 0) return at + 3;
    // Moves by whole characters, so a word is not split within a multi-byte one.
    at = text_next_char(text, at);
  }
  return at;
}

// Wraps the text into lines no wider than the width; answers the number of lines (at most 20),
// their starts in the wrapped copy.
int32_t text_wrap(MessageWindow* w, int32_t width, char** starts) {
  const char* text = w->text;
  uint32_t used = 0;
  int32_t count = 0;
  uint32_t at = 0;
  while (text[at] && count < kMessageMaxLines) {
    // fit is the end of what is known to fit. When "one two three" has room for "one two", it
    // reaches 8, the start of "three", and stops there; the kept line ends at 7, without the
    // blank.
    uint32_t line_start = at, fit = at;
    for (;;) {
      uint32_t end = word_end(text, fit);
      // A control character such as a tab ends a word at once; taking it as a word of its own
      // keeps the loop moving.
      if (end == fit && text[fit] && !is_break(text + fit)) end = text_next_char(text, fit);
      // Measures from the line's start, not the sum of its words, so the blanks between them count
      // too.
      bool fits = extent_width(text + line_start, end - line_start) <= width;
      if (!fits) {
        if (fit == line_start) {
          // A word wider than the area is cut at the last character that fits.
          uint32_t cut = line_start;
          for (uint32_t next = text_next_char(text, cut);
               next <= end && extent_width(text + line_start, next - line_start) <= width;
               next = text_next_char(text, cut))
            cut = next;
          // Takes at least one character even when none fits; otherwise a very narrow window would
          // loop on the same place.
          fit = cut > line_start ? cut : text_next_char(text, line_start);
        }
        break;
      }
      fit = end;
      if (!text[fit] || is_break(text + fit)) break;
      // Take the blanks after the word along.
      while (text[fit] == ' ') ++fit;
    }
    // Blanks taken along after the last word are dropped, so they add nothing to the width that
    // centring uses.
    uint32_t line_end = fit;
    while (line_end > line_start && text[line_end - 1] == ' ') --line_end;
    char* line = wrapped_add(w, &used, text + line_start, line_end - line_start);
    // Without memory the lines wrapped so far are still shown.
    if (!line) break;
    // An offset for now: a later line may move the wrapped copy.
    starts[count++] = reinterpret_cast<char*>(line - w->wrapped);
    at = fit;
    // Only one break is taken per line, so two in a row leave an empty line between.
    if (is_break(text + at)) at += text[at] == '\\' ? 2 : 1;
    while (text[at] == ' ') ++at;
  }
  // The buffer no longer moves now, so the offsets can become pointers. They hold until the next
  // wrap, which may move it again.
  for (int32_t i = 0; i < count; ++i)
    starts[i] = w->wrapped + reinterpret_cast<uintptr_t>(starts[i]);
  return count;
}

}  // namespace

void message_layout(MessageWindow* w) {
  if (!w->built) return;
  MessageRequest& q = w->request;
  WindowRecord* window = &w->window;
  DrawStackEntry entry;
  // Text can only be measured with a target set. The matching draw_pop comes after the last gadget
  // is placed, so no return may be added between them.
  draw_push(&entry, &window->target);
  draw_set_font(kTextFont | dialog_bit(w));
  int32_t h = w->line_height = text_line_height();
  int32_t m = std::max(h / 2, 4);
  int32_t W = window->width, H = window->height;
  int32_t left = m;
  if (icon_kind(q.flags)) {
    int32_t icon = 5 * h;
    w->icon_box.box.rect = {m, m, m + icon, m + icon};
    left = m + icon + icon / 8;
  } else {
    w->icon_box.box.rect = {0, 0, 0, 0};
  }
  // The row of buttons at the bottom, all as wide as the widest.
  int32_t bw = 0, bh = 0;
  for (int32_t i = 0; i < w->button_count; ++i) {
    bw = std::max(bw, w->buttons[i].gadget.box.min_width + 4);
    bh = std::max(bh, w->buttons[i].gadget.box.min_height + 4);
  }
  int32_t bottom = H - m;
  if (w->button_count) {
    int32_t row = w->button_count * bw + (w->button_count - 1) * m;
    // Two buttons of 90 with a margin of 8 take 188; in a width of 400 the row starts at 106. A
    // row too wide starts at the margin.
    int32_t x = std::max(m, (W - row) / 2);
    for (int32_t i = 0; i < w->button_count; ++i) {
      w->buttons[i].gadget.box.rect = {x, bottom - bh, x + bw, bottom};
      button_update(&w->buttons[i]);
      x += bw + m;
    }
    // The layout works upward from here: each part takes its height off bottom, and the text gets
    // what is left.
    bottom -= bh + m;
  }
  if (q.remember_id) {
    int32_t rh = w->remember_box.gadget.box.min_height;
    w->remember_box.gadget.box.rect = {left, bottom - rh, W - m, bottom};
    control_update(&w->remember_box);
    bottom -= rh + m / 2;
  }
  int32_t gauge_top = bottom;
  int32_t gh = 0, th = 0;
  if (is_progress(q.flags)) {
    gh = std::max(w->gauge.gadget.box.min_height, h);
    th = w->time_line.gadget.box.min_height;
    // Room for the gauge, half a margin and the time line below it.
    gauge_top = bottom - th - gh - m / 2;
  }
  // The text between the top and the progress parts.
  int32_t area_top = m, area_bottom = gauge_top - m / 2;
  char* starts[kMessageMaxLines];
  int32_t count = text_wrap(w, W - left - m, starts);
  int32_t lh = w->lines[0].gadget.box.min_height;
  lh = std::max(lh, h);
  // Every line box holds the letters of the tallest line whole with the label's margins: a line
  // drawn below would paint over what reached into its box (the underscores of a file name).
  for (int32_t i = 0; i < count; ++i) {
    Rect r;
    text_extent(starts[i], uint32_t(std::strlen(starts[i])), &r);
    lh = std::max(lh, r.y2 - r.y1 + 2 * w->lines[0].vmargin);
  }
  int32_t block = count * lh;
  int32_t free_room = std::max(0, area_bottom - area_top - block);
  // A quarter of the spare height goes above the text: 120 high with three lines of 16 leaves 72,
  // so the text starts 18 down.
  int32_t text_top = area_top + free_room / 4;
  int32_t progress_shift = 0;
  if (is_progress(q.flags)) progress_shift = free_room / 4;
  if (is_progress(q.flags) && (q.flags & MESSAGE_PREVIEW)) text_top = area_top;
  int32_t block_width = 0;
  for (int32_t i = 0; i < count; ++i)
    block_width = std::max(block_width, extent_width(starts[i], uint32_t(std::strlen(starts[i]))));
  // The lines are centred as one block with a common left edge. Taking off the label's margin
  // centres the letters, not the boxes around them.
  int32_t block_left = left + std::max(0, (W - left - m - block_width) / 2) -
                       w->lines[0].hmargin;
  for (int32_t i = 0; i < kMessageMaxLines; ++i) {
    LabelGadget& line = w->lines[i];
    if (i < count) {
      // Set again on every layout, because the wrapped copy these pointers lead into may have
      // moved.
      w->line_values[i].source = starts[i];
      Rect r;
      bool right_to_left =
          text_extent(starts[i], uint32_t(std::strlen(starts[i])), &r) == 1;
      line.align = (right_to_left ? LABEL_RIGHT : LABEL_LEFT) | LABEL_VCENTRE;
      int32_t y = text_top + i * lh;
      line.gadget.box.rect = {block_left, y, block_left + block_width + 2 * line.hmargin, y + lh};
      line.gadget.flags |= GADGET_ACTIVE;
      label_update(&line);
    } else {
      w->line_values[i].source = "";
      line.gadget.box.rect = {0, 0, 0, 0};
      // Labels left over from a longer wrap have to be switched off, or their old places would
      // remain in use.
      line.gadget.flags &= ~GADGET_ACTIVE;
    }
  }
  if (has_preview(q.flags)) {
    // The free height below the text goes to the preview.
    const int32_t top = text_top + block + m / 2, bottom_edge = gauge_top - progress_shift - m / 2;
    FramebufferView& v = w->preview_view;
    // With less than 8 pixels left the preview is hidden instead of squeezed.
    if (bottom_edge - top >= 8) {
      v.gadget.box.rect = {left, top, W - m, bottom_edge};
      v.gadget.flags |= kViewShown;
    } else {
      v.gadget.box.rect = {0, 0, 0, 0};
      v.gadget.flags &= ~kViewShown;
    }
    if (window->flags & WINDOW_OPEN) view_framebuffer(&v);
  }
  if (is_progress(q.flags)) {
    int32_t y = gauge_top - progress_shift;
    w->gauge.gadget.box.rect = {left, y, W - m, y + gh};
    gauge_place(&w->gauge);
    w->time_line.gadget.box.rect = {left, y + gh + m / 2, W - m, y + gh + m / 2 + th};
    label_update(&w->time_line);
  }
  draw_pop();
  if (window->flags & WINDOW_OPEN) {
    Rect all{0, 0, W, H};
    window_redraw_rect(window, &all);
    if (q.flags & MESSAGE_DRAW_HOOK) draw_end_hook();
  }
}

void message_title_update(MessageWindow* w) {
  MessageRequest& q = w->request;
  // The percentage appears only once there is an estimate; before that a progress window has its
  // own or the standard title. A fraction of 128 shows as 128 * 100 / 255 = 50.
  if (is_progress(q.flags) && w->estimate && !(q.flags & MESSAGE_KEEP_TITLE)) {
    FormatItem item = format_int(int32_t(w->fraction * 100 / 255), true);
    char title[84];
    text_format(message_text_or_empty(53252), &item, title, 81, 0);
    text_encode_into(title, w->title, 81, nullptr);
    w->window.title = w->title;
  } else if (q.title_id) {
    // Looked up once and then kept; a releasing rebuild clears the pointer so that it is looked up
    // anew.
    if (!q.title_text) q.title_text = message_text_by_id(q.title_id);
    title_text_set(w, q.title_text);
  } else {
    uint32_t id = (q.flags & MESSAGE_HELP)       ? 53263
                  : !(q.flags & kProgressKinds) ? 53249
                                                 : 53251;
    title_text_set(w, message_text_by_id(id));
  }
  if (w->window.flags & WINDOW_OPEN) x11_window_title_set(&w->window);
}

namespace {

MessageRequest* window_request_new() {
  // Zeroed memory is relied on: built, the wrapped copy, the toggle button and the estimate all
  // start as none.
  auto* w = static_cast<MessageWindow*>(std::calloc(1, sizeof(MessageWindow)));
  if (!w) return nullptr;
  window_init(&w->window);
  w->window.style = THEME_LOOK_DIALOG;
  w->window.handler = message_window_handler;
  // The request lies inside the window record, so both are freed together and the request has no
  // life of its own.
  w->request.window = w;
  w->request.completion = message_no_reply;
  return &w->request;
}


Status window_open(MessageRequest* request, int rebuild) {
  MessageWindow* w = request ? request->window : nullptr;
  if (!w) return STATUS_DENIED;
  // Message windows need the display connection; without one the message goes to the log, so
  // that a station running without a screen still leaves word of it.
  if (!g_display.main.display) {
    message_log(request);
    return STATUS_DENIED;
  }
  // The caller is told before the text is formatted, so what it sets in the request now still gets
  // into the text.
  if (request->flags & MESSAGE_TELL_BUILD) request->completion(request, kMessageBuilt);
  message_format(request, w->text, sizeof w->text);
  WindowRecord* window = &w->window;
  if (!rebuild || !(window->flags & WINDOW_OPEN)) {
    // The size has to be known before the window exists, so a measuring target stands in for the
    // window's own.
    DrawTarget measure = measuring_target(window);
    DrawStackEntry entry;
    draw_push(&entry, &measure);
    draw_set_font(kTextFont | THEME_LOOK_DIALOG);
    w->line_height = text_line_height();
    int32_t width, height;
    message_size(w, &width, &height);
    draw_pop();
    DisplayGeometry geometry{};
    display_geometry_get(&geometry);
    window->width = width;
    window->height = height;
    window->x = (geometry.width - width) / 2;
    window->y = (geometry.height - height) / 2;
    window->owner = request->parent;
    // A help window takes the help look.
    window->style = (request->flags & MESSAGE_HELP) ? THEME_HELP | THEME_LOOK_DIALOG
                                                    : THEME_LOOK_DIALOG;
    window->flags |= WINDOW_SIZE_MESSAGES;
    w->estimate = 0;
    w->answer = 0;
    message_title_update(w);
    // Entered in the list before it is opened, and taken out again if opening fails.
    window_add(window);
    if (window_open(window) != STATUS_OK) {
      window_remove(window);
      return STATUS_DENIED;
    }
    // Stamped only at the first opening, so a rebuild does not restart the elapsed time behind the
    // estimate.
    date_now(&w->opened);
  } else {
    message_title_update(w);
  }
  // A rebuild still has its old gadgets here; they go before new ones are set up in the same
  // records.
  gadgets_release(w);
  gadgets_build(w);
  message_layout(w);
  return STATUS_OK;
}


void window_close(MessageRequest* request, int keep) {
  MessageWindow* w = request ? request->window : nullptr;
  if (!w) return;
  gadgets_release(w);
  // For a rebuild only the gadgets go; window, request and texts stay, and no completion is
  // called.
  if (keep) return;
  timer_stop(&w->countdown);
  window_remove(&w->window);
  std::free(w->wrapped);
  w->wrapped = nullptr;
  view_picture_free(&w->preview_picture);
  request->window = nullptr;
  message_list_unlink(request);
  // A kept-open window has reported its answers one by one already, so its closing counts as 0.
  int32_t answer = (request->flags & MESSAGE_KEEP_OPEN) ? 0 : w->answer;
  // Called after the request is unlinked but before the memory is freed, because the request is
  // part of it. Nothing may use either afterwards.
  request->completion(request, answer);
  std::free(w);
}


// Flips the toggle button and tells the caller.
void toggle_flip(MessageWindow* w) {
  w->toggle_pressed = !w->toggle_pressed;
  ButtonGadget& b = w->buttons[w->toggle_button - 1];
  if (w->toggle_pressed) {
    b.button_flags |= BUTTON_ON;
    // Remembers when the pause began, counted from the opening; the release below subtracts it.
    w->paused_elapsed = elapsed_seconds(w);
  } else {
    b.button_flags &= ~BUTTON_ON;
    // The pause does not count as time spent.
    uint32_t paused = elapsed_seconds(w) - w->paused_elapsed;
    // Moves the opening time forward by the pause. A pause of 30 with the opening at 86390 gives
    // 86420, which becomes second 20 of the next day.
    w->opened.second += paused;
    w->opened.day += w->opened.second / 86400;
    w->opened.second %= 86400;
  }
  button_face_draw(&b, nullptr);
  w->request.completion(&w->request, w->toggle_pressed ? kMessagePausePressed
                                                       : kMessagePauseReleased);
  if (w->request.window) progress_update(&w->request, 0);
}

// An answer from a key or a button: kept-open windows tell their caller and stay.
int answer_take(MessageWindow* w, int32_t answer) {
  MessageRequest* q = &w->request;
  // The toggle button changes its state and stays; it does not answer the message.
  if (answer != 0 && answer == w->toggle_button) {
    toggle_flip(w);
    return 0;
  }
  w->answer = answer;
  // Button answers other than the last are reported and the window stays. The last button and 0
  // fall through and close it.
  if ((q->flags & MESSAGE_KEEP_OPEN) && answer != 0 && answer != w->button_count) {
    w->answer = 0;
    q->completion(q, answer);
    return 0;
  }
  message_window_close(q, 0);
  return 0;
}

// "ok" gives the first button, the question's own answer: "Save" in the questions about unsaved
// work, whose buttons between it and "Cancel" give the work up ("Close", "Don't save", "Quit"),
// so that Return never throws work away. "cancel" gives 0, the last button.
int32_t key_answer(MessageWindow* w, MessageRecord* m) {
  KeyPayload* k = key_payload(m);
  KeyInput input{k->key_code, k->character, k->count, m->flags};
  uint32_t action = keymap_lookup(input, 0);
  // With a single button that button is also the cancelling one, so "ok" answers 0 like "cancel".
  if (action == kActionOk) return w->button_count >= 2 ? 1 : 0;
  if (action == kActionCancel) return 0;
  if (action >= kActionOption1 && action <= kActionOption9) {
    int32_t n = int32_t(action - kActionOption1 + 1);
    // The last button is left to "cancel": action 34 gives 2 with three buttons, but no answer
    // with two.
    if (n < w->button_count) return n;
  }
  return -1;
}

bool plain_message(const MessageWindow* w) {
  uint32_t flags = w->request.flags;
  uint32_t kind = icon_kind(flags);
  return !(flags & 0xEC800000u) && w->button_count <= 1 && kind != 4 && kind != 5;
}

}  // namespace

int message_window_handler(MessageRecord* m) {
  MessageWindow* w = window_of(m->target);
  MessageRequest* q = &w->request;
  switch (m->code) {
    case MSG_KEY: {
      // A key arms the window when it goes down and answers when it comes up, so the release of a
      // key pressed before the window had the keys does not answer it.
      if (!(m->flags & MF_OFF)) {
        w->armed = true;
        return 0;
      }
      if (!w->armed) return 0;
      w->armed = false;
      int32_t answer = key_answer(w, m);
      if (answer >= 0) return answer_take(w, answer);
      return 0;
    }
    case MSG_CHANGED: {
      uint32_t id;
      std::memcpy(&id, m->payload, sizeof id);
      if (id == kMessageSliderId) {
        window_add_polled(&w->window);
      } else if (id == kMessageRememberId) {
        if (w->remember_value.choice)
          q->flags |= MESSAGE_REMEMBER_TICKED;
        else
          q->flags &= ~MESSAGE_REMEMBER_TICKED;
      } else if (id >= 1 && int32_t(id) <= w->button_count) {
        return answer_take(w, int32_t(id));
      }
      return 0;
    }
    case MESSAGE_RESIZED:
      message_layout(w);
      return 0;
    case MSG_ACTIVATION:
      if ((m->flags & MF_OFF) && plain_message(w) && !first_run_get()) {
        w->window.flags |= WINDOW_POPUP;
        w->answer = 0;
      }
      return 0;
    case MSG_IDLE:
      window_add(&w->window);
      // The caller draws the preview from here, after a moved slider or a new last frame has asked
      // for polling, and not within those calls.
      if (q->flags & MESSAGE_PREVIEW) q->completion(q, kMessageDrawPreview);
      return 0;
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      message_window_close(q, 0);
      return 0;
    case MSG_REBUILD:
      if (m->flags & REBUILD_RELEASE) {
        // Dropped so that reopening looks the texts up again and does not use pointers from before
        // the rebuild.
        q->message_text = nullptr;
        q->title_text = nullptr;
        if (q->flags & MESSAGE_TELL_BUILD) q->completion(q, kMessageBuilt);
        message_window_close(q, 1);
      } else {
        message_open(q, 1);
      }
      return 0;
    default:
      return 0;
  }
}

namespace {

void window_progress_update(MessageRequest* request, int relayout) {
  MessageWindow* w = request ? request->window : nullptr;
  if (!w) return;
  // A request that shows no progress only has its title refreshed, with no estimate to show in it.
  if (!is_progress(request->flags)) {
    w->estimate = 0;
    message_title_update(w);
    return;
  }
  w->fraction = request->flags & MESSAGE_FRACTION;
  // While the toggle button is pressed the estimate stands still, since the paused time would
  // spoil it.
  if (!w->toggle_pressed)
    w->estimate = progress_estimate_next(w->estimate, elapsed_seconds(w), w->fraction);
  message_title_update(w);
  if (w->estimate) {
    progress_time_text(w->estimate, 0, 0, w->time_text, sizeof w->time_text, w->toggle_pressed);
  } else if (w->toggle_pressed) {
    text_encode_into(message_text_or_empty(53262), w->time_text, sizeof w->time_text, nullptr);
  } else {
    w->time_text[0] = 0;
  }
  // Before the gadgets exist only the stored fraction, estimate and texts are brought up to date;
  // the build picks up the fraction from the request.
  if (!w->built) return;
  w->gauge_value.position = w->fraction;
  if (relayout) {
    message_layout(w);
    return;
  }
  gauge_update(&w->gauge);
  label_update(&w->time_line);
  if (w->window.flags & WINDOW_OPEN) {
    Rect r = w->time_line.gadget.box.rect;
    window_redraw_rect(&w->window, &r);
  }
}


int32_t window_preview_position(MessageRequest* request, int32_t value, int32_t mode) {
  MessageWindow* w = request ? request->window : nullptr;
  if (!w || !(request->flags & MESSAGE_PREVIEW)) return 0;
  // Mode 0 only reads, mode 2 takes the value as the new number of frames, and other modes take it
  // as the position.
  if (mode == 0) return w->preview_position;
  if (mode == 2) {
    // Compared with the old count, before it is replaced. At frame 4 of 5 a count of 6 moves on to
    // 5, while a user looking at frame 2 stays there.
    bool on_last = w->preview_position >= w->preview_frames - 1;
    w->preview_frames = value;
    if (on_last && value > 0) {
      w->preview_position = value - 1;
      window_add_polled(&w->window);
    }
  } else {
    w->preview_position = value;
  }
  return w->preview_position;
}


// The preview's picture at the view's size, its framebuffer remade for a new frame aspect.
void* window_preview_pixmap(MessageRequest* request, uint32_t aspect) {
  MessageWindow* w = request ? request->window : nullptr;
  if (!w || !w->built || !has_preview(request->flags)) return nullptr;
  FramebufferView& v = w->preview_view;
  // An aspect of 0 or outside the range keeps the present one, and an equal one avoids remaking
  // the framebuffer.
  if (aspect != 0 && aspect < 65536 && int64_t(aspect) != v.device.aspect) {
    v.device.aspect = aspect;
    if (view_framebuffer(&v) != STATUS_OK) return nullptr;
  }
  // Has to succeed before window_preview_show can draw, which returns while the picture has no
  // pixels.
  if (!view_picture_at_size(&v, &w->preview_picture)) return nullptr;
  view_picture_attach(&v, &w->preview_picture);
  return &v.device.head;
}

void window_preview_show(MessageRequest* request) {
  MessageWindow* w = request ? request->window : nullptr;
  if (!w || !w->built || !has_preview(request->flags) || !w->preview_picture.pixels) return;
  view_picture_render(&w->preview_view);
}

void window_toggle_button_set(MessageRequest* request, int32_t index) {
  MessageWindow* w = request ? request->window : nullptr;
  if (!w || index < 0 || index >= kMessageMaxButtons) return;
  // Stored counted from 1, like the answers, so that 0 can mean no toggle button.
  w->toggle_button = index + 1;
  w->toggle_pressed = false;
  // Set before the window is built, the index is enough: gadgets_build gives the button its state.
  if (w->built && index < w->button_count) {
    ButtonGadget& b = w->buttons[index];
    b.button_flags = (b.button_flags | BUTTON_STATE) & ~BUTTON_ON;
    button_face_draw(&b, nullptr);
  }
}


Status window_paused(MessageRequest* request) {
  MessageWindow* w = request ? request->window : nullptr;
  return w && w->toggle_button && w->toggle_pressed ? kPaused : STATUS_OK;
}

}  // namespace

Status message_remembered_answer(MessageRequest* request, uint32_t slot, int32_t mode) {
  if (slot > 3) return STATUS_NONE;
  FileModuleState* state = file_state();
  if (!state) return STATUS_NONE;
  // Mode 0 asks whether an answer is kept, a negative mode also gives it and closes the window,
  // and a positive mode is itself the answer to keep.
  if (mode <= 0) {
    if (!request || !request->window) return STATUS_DENIED;
    int32_t answer = remembered_answer_get(state->answers, slot);
    if (answer == 0) return STATUS_NONE;
    if (mode < 0) {
      // The answer is passed on as if the user had given it with the box ticked.
      request->flags |= MESSAGE_REMEMBER_TICKED;
      request->window->answer = answer;
      // Runs the completion and frees the request along with its window, so the caller must not
      // use the request after a negative mode that returns STATUS_OK.
      message_window_close(request, 0);
    }
    return STATUS_OK;
  }
  // Without the tick nothing is stored, yet the call still succeeds.
  if (request && (request->flags & MESSAGE_REMEMBER_TICKED))
    state->answers = remembered_answer_set(state->answers, slot, mode);
  return STATUS_OK;
}

void message_windows_install() {
  // Fills the shared table in place, so requests made after this call get real windows; the
  // countdown entry comes from its own module.
  MessageHooks* hooks = message_hooks();
  hooks->request_new = window_request_new;
  hooks->open = window_open;
  hooks->close = window_close;
  hooks->progress_update = window_progress_update;
  hooks->progress_preview_position = window_preview_position;
  hooks->progress_preview_pixmap = window_preview_pixmap;
  hooks->progress_preview_show = window_preview_show;
  hooks->progress_toggle_button_set = window_toggle_button_set;
  hooks->progress_paused = window_paused;
  hooks->countdown_start = message_countdown_start;
}

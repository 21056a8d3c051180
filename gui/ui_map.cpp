// The window map for observers (see ui_map.h): walks the two window lists and each open window's
// gadgets and popup, and replaces the map file when the text changed.
#include "gui/ui_map.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/display_state.h"
#include "display/ui_ping.h"
#include "foundation/charmap.h"
#include "foundation/replace_file.h"
#include "gui/button.h"
#include "gui/centred_slider.h"
#include "gui/check_box.h"
#include "gui/column_header.h"
#include "gui/engine_state.h"
#include "gui/framebuffer_view.h"
#include "gui/gauge.h"
#include "gui/input_task.h"
#include "gui/label.h"
#include "gui/list_view.h"
#include "gui/scroller.h"
#include "gui/separator.h"
#include "gui/size_check.h"
#include "gui/sizer.h"
#include "gui/text_input.h"
#include "gui/twin_lamp.h"

namespace {

// Writes a text description of the open windows, their gadgets, list rows and popups to the file
// named by an environment variable, for a reader in another process. ui_map_idle builds the body
// through map_body, compares it with the one kept here and replaces the file only if it differs.
// ui_map_polled limits how often that happens while windows are polled. The ping number is part of
// the body, so a new ping leads to a new map even when the windows look the same.
struct MapState {
  std::string path;   // the file the last map went to
  std::string body;   // the last map written there, from its ping line on
  uint32_t ping;      // the ping it shows
  uint32_t idle;      // writes so far
  int64_t looked_ns;  // when the map was last compared while windows were polled
};

constexpr int64_t kPolledLookNs = 100000000;  // a tenth of a second

// The monotonic clock does not jump when the system time is set, so the polling interval stays
// right.
int64_t monotonic_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

MapState g_map;

struct KindName {
  int (*handler)(MessageRecord*, GadgetRecord*);
  const char* name;
};

// A gadget is recognised by the address of its handler. A kind missing from this table appears as
// plain "gadget", and gadget_line uses the same handlers to decide which structure it may cast to.
const KindName kKinds[] = {
    {button_handler, "button"},       {label_handler, "label"},
    {control_handler, "check"},       {input_handler, "input"},
    {list_handler, "list"},           {scroller_handler, "scroller"},
    {header_handler, "header"},       {gauge_handler, "gauge"},
    {sizer_handler, "sizer"},         {view_gadget_handler, "view"},
    {centred_slider_handler, "slider"}, {separator_handler, "separator"},
    {size_check_handler, "size"},     {twin_lamp_handler, "lamp"},
};

const char* kind_name(const GadgetRecord* g) {
  for (const KindName& kind : kKinds)
    if (g->handler == kind.handler) return kind.name;
  return "gadget";
}

// Fields carry their separating space in front, so a line can end after any of them.
void add_number(std::string& out, long long n) {
  out += ' ';
  out += std::to_string(n);
}

void add_rect(std::string& out, const Rect& r) {
  add_number(out, r.x1);
  add_number(out, r.y1);
  add_number(out, r.x2);
  add_number(out, r.y2);
}

// A null text still writes an empty pair of quotes, which keeps the field in its place. Control
// bytes become escapes, a newline for example \x0A, so a text cannot break its line; bytes from
// 0x80 up pass unchanged. The length is explicit because list rows supply their own.
void add_text(std::string& out, const char* text, size_t length) {
  out += " \"";
  for (size_t i = 0; text && i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    } else {
      out += char(c);
    }
  }
  out += '"';
}

void add_text(std::string& out, const char* text) {
  add_text(out, text, text ? std::char_traits<char>::length(text) : 0);
}

void add_flag(std::string& out, bool set, const char* name) {
  if (!set) return;
  out += ' ';
  out += name;
}

void button_details(std::string& out, const ButtonGadget* b) {
  auto* value = static_cast<const GadgetValue*>(b->gadget.value);
  bool menu_list = b->button_flags & BUTTON_MENU_LIST;
  const char* text = nullptr;
  if (value && !(b->button_flags & BUTTON_PAD))
    text = value_text(value, menu_list ? 0 : value->choice);
  add_text(out, text);
  add_flag(out, (b->button_flags & BUTTON_STATE) && (b->button_flags & BUTTON_ON), "on");
  add_flag(out, menu_list || (b->button_flags & BUTTON_CHOICE), "menu");
  if (value && (b->button_flags & BUTTON_CHOICE) && !menu_list) {
    out += " choice=";
    out += std::to_string(value->choice);
  }
}

// The field's text as shown: the number, the mask of a password, or the text in display form.
void input_details(std::string& out, const InputGadget* in) {
  char buffer[1024];
  buffer[0] = 0;
  bool password = in->input_flags & INPUT_PASSWORD;
  // The numeric flag also tells the type behind the value pointer, so it is tested before either
  // cast.
  if (in->input_flags & INPUT_NUMERIC) {
    auto* v = static_cast<const NumberValue*>(in->gadget.value);
    // A field with the blank flag shows nothing for zero, and so does the map.
    if (v && !((in->input_flags & INPUT_BLANK) && v->magnitude == 0))
      std::snprintf(buffer, sizeof buffer, "%s%u", v->negative ? "-" : "", v->magnitude);
  } else if (auto* v = static_cast<const TextValue*>(in->gadget.value); v && v->text) {
    if (password)
      password_text(v->text, buffer, sizeof buffer, nullptr);
    else
      text_encode_into(v->text, buffer, sizeof buffer, nullptr);
  }
  add_text(out, buffer);
  add_flag(out, password, "password");
  add_flag(out, in->input_flags & INPUT_EDITING, "editing");
}

// The list's entry cache as it stands, put back after the rows were fetched for the map.
struct ListCache {
  const void* entry;
  uint32_t index;
  const char* text;
  uint32_t length;
  uint64_t marked;
};

// Ends the gadget's own line and then writes one line for each row in view, so gadget_line must
// not add a newline after it.
void list_rows(std::string& out, ListGadget* l) {
  uint32_t n = list_row_count(l);
  out += " rows=" + std::to_string(n) + " current=" + std::to_string(l->current_row) + "\n";
  // With a row height of 0 the top would never reach the lower edge of the view, and every row
  // would be listed.
  if (l->row_height <= 0 || (l->gadget.flags & GADGET_TOO_SMALL)) return;
  // list_entry_fetch works through the list's cache and its marked bit. Both are saved here and
  // put back after the loop, so writing a map leaves the list as it was.
  const ListCache kept{l->cached_entry, l->cached_index, l->cached_text, l->cached_length,
                       l->list_flags & LIST_ROW_MARKED};
  const Rect& view = l->view;
  for (uint32_t row = l->top_row; row < n; ++row) {
    // The first row may be scrolled partly out: with view.y1 100, row height 20 and offset 5 the
    // rows start at 95, 115 and so on. Such a row is listed with its whole rectangle, which can
    // reach outside the view.
    int64_t top = int64_t(view.y1) + int64_t(row - l->top_row) * l->row_height - l->top_offset;
    if (top >= view.y2) break;
    if (top + l->row_height <= view.y1) continue;
    list_entry_fetch(l, row);
    out += "row";
    add_rect(out, Rect{view.x1, int32_t(top), view.x2, int32_t(top + l->row_height)});
    add_text(out, l->cached_text, l->cached_length);
    add_flag(out, row == l->current_row, "current");
    add_flag(out, l->list_flags & LIST_ROW_MARKED, "marked");
    out += '\n';
  }
  l->cached_entry = kept.entry;
  l->cached_index = kept.index;
  l->cached_text = kept.text;
  l->cached_length = kept.length;
  // The bit is cleared before the kept one is put in, else a mark from the last fetched row would
  // remain.
  l->list_flags = (l->list_flags & ~LIST_ROW_MARKED) | kept.marked;
}

void gadget_line(std::string& out, GadgetRecord* g) {
  out += "gadget ";
  out += kind_name(g);
  add_rect(out, g->box.rect);
  auto* value = static_cast<const GadgetValue*>(g->value);
  if (g->handler == button_handler) {
    // The casts rely on the GadgetRecord standing at the start of each kind's structure.
    button_details(out, reinterpret_cast<ButtonGadget*>(g));
  } else if (g->handler == label_handler) {
    add_text(out, value ? value_text(value, value->choice) : nullptr);
  } else if (g->handler == control_handler) {
    add_text(out, value ? value_text(value, 0) : nullptr);
    add_flag(out, value && value->choice == 1, "on");
    add_flag(out, value && value->choice == 2, "half");
  } else if (g->handler == input_handler) {
    input_details(out, reinterpret_cast<InputGadget*>(g));
  } else if (g->handler == gauge_handler) {
    add_text(out, nullptr);
    auto* range = static_cast<const RangeValue*>(g->value);
    // Without the test on total, a gauge at 0 of 0 would be reported as full.
    add_flag(out, range && range->total > 0 && range->position >= range->total, "full");
  } else {
    add_text(out, nullptr);
  }
  add_flag(out, g->flags & GADGET_INACTIVE_LOOK, "disabled");
  add_flag(out, g->window && g->window->focus_gadget == g, "focus");
  add_flag(out, g->handler == button_handler && (g->flags & GADGET_GRAB), "pressed");
  if (g->handler == list_handler) {
    list_rows(out, reinterpret_cast<ListGadget*>(g));
    return;
  }
  out += '\n';
}

// The window's open popup: its own popup menu or one of its buttons'.
const ButtonGadget* open_popup(const WindowRecord* w) {
  // The overlay can also be a tip, whose overlay_data is its text. Comparing the pointer with the
  // gadget makes sure that the overlay shown is this popup.
  if (popup_is_open(w->popup_menu) && w->overlay_data == w->popup_menu)
    return reinterpret_cast<const ButtonGadget*>(w->popup_menu);
  for (const GadgetRecord* g = w->gadgets; g; g = g->next)
    if (popup_is_open(g) && w->overlay_data == g) return reinterpret_cast<const ButtonGadget*>(g);
  return nullptr;
}

// Entries come in index order, each with its own cell, after the rectangle of the whole popup.
void popup_lines(std::string& out, const ButtonGadget* b) {
  out += "popup";
  add_rect(out, popup_rect(b));
  out += '\n';
  for (int32_t i = 0; i < b->popup_entries; ++i) {
    PopupEntryView view = popup_entry_view(b, i);
    out += "entry";
    add_rect(out, view.cell);
    add_text(out, view.text);
    add_flag(out, view.current, "current");
    add_flag(out, view.disabled, "disabled");
    out += '\n';
  }
}

void window_lines(std::string& out, WindowRecord* w) {
  char id[24];
  std::snprintf(id, sizeof id, "window 0x%lx", static_cast<unsigned long>(w->platform.x_window));
  out += id;
  add_number(out, w->x);
  add_number(out, w->y);
  add_number(out, w->width);
  add_number(out, w->height);
  add_text(out, w->title);
  add_flag(out, w->flags & WINDOW_ACTIVE, "active");
  add_flag(out, w->list_kind == 2, "polled");
  out += '\n';
  for (GadgetRecord* g = w->gadgets; g; g = g->next) {
    const Rect& r = g->box.rect;
    // Inactive gadgets and those with an empty rectangle are left out, since neither offers
    // anything to point at.
    if ((g->flags & GADGET_ACTIVE) && r.x2 > r.x1 && r.y2 > r.y1) gadget_line(out, g);
  }
  if (const ButtonGadget* popup = open_popup(w)) popup_lines(out, popup);
}

// Holds only what should cause a new file when it changes. The process id and the write count are
// added by ui_map_idle after the comparison; a count in here would make every body differ from the
// last. The closing line marks the end of the map.
std::string map_body() {
  std::string out = "ping " + std::to_string(ui_ping_last()) + "\n";
  if (input_held()) out += "held\n";
  for (WindowRecord* head : g_engine.lists)
    for (WindowRecord* w = head; w; w = w->next)
      if ((w->flags & WINDOW_OPEN) && w->platform.x_window) window_lines(out, w);
  return out + "end\n";
}

}  // namespace

void ui_map_idle(bool handled) {
  const char* path = std::getenv("TAMLO_UI_MAP");
  if (!path || !*path) return;
  MapState& s = g_map;
  if (s.path != path) {
    s.path = path;
    // An empty body never equals a built one, so a new path gets its file at once.
    s.body.clear();
  }
  ui_ping_listen(g_display.main.display);
  // With nothing handled, a map already written and no new ping, the body need not even be built.
  if (!handled && !s.body.empty() && ui_ping_last() == s.ping) return;
  std::string body = map_body();
  if (body == s.body) return;
  s.body = body;
  // Taken only when a map is written. An equal body contains the same ping, so the early return
  // above leaves this number right.
  s.ping = ui_ping_last();
  // Counts the maps written, not the calls, so a reader sees from it that the map has changed.
  ++s.idle;
  std::string text = "tamlo-ui-map 1\npid " + std::to_string(getpid()) + "\nidle " +
                     std::to_string(s.idle) + "\n" + body;
  // A reader in another process sees the old map or the new one, never half a file.
  BytesContent content{text.data(), text.size(), false};
  file_replace(s.path.c_str(), bytes_content_write, &content);
}

void ui_map_polled() {
  const char* path = std::getenv("TAMLO_UI_MAP");
  if (!path || !*path) return;
  MapState& s = g_map;
  ui_ping_listen(g_display.main.display);
  const int64_t now = monotonic_ns();
  // A changed path, a missing map or a new ping is answered at once; otherwise the windows are
  // looked at no more than once in a tenth of a second, as building the body on each polling pass
  // would be costly.
  const bool pinged = s.path != path || s.body.empty() || ui_ping_last() != s.ping;
  if (!pinged && now - s.looked_ns < kPolledLookNs) return;
  s.looked_ns = now;
  // Passing true skips the test for handled messages, because polled windows can change without
  // one.
  ui_map_idle(true);
}

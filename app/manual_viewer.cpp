// The manual viewer: the topic table with its filter, topic number texts, the help mapping, the
// history ring, the laid-out text pane, the window with its handler, and the module with its
// settings chunk.
#include "app/manual_viewer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/manual_html.h"
#include "display/display_state.h"
#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "files/file_module.h"
#include "files/file_requests.h"
#include "files/message_texts.h"
#include "files/rights_file.h"
#include "files/user_config.h"
#include "foundation/byte_order.h"
#include "foundation/charmap.h"
#include "foundation/class_registry.h"
#include "foundation/handle_memory.h"
#include "foundation/help_manual.h"
#include "foundation/key_map.h"
#include "foundation/log.h"
#include "foundation/text_format.h"
#include "gui/butt_module.h"
#include "gui/gadget_draw_frame.h"
#include "gui/gadget_services.h"
#include "gui/input_task.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/theme.h"
#include "gui/widget_support.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "windows/dialog_parts.h"
#include "windows/selector/file_selector_window.h"

namespace {

// A topic number packs sub into bits 0 to 3, section into bits 4 to 7 and the chapter from bit 8
// up, so T(7, 2, 3) is the base with 0x723. Section and sub must stay below 16 or they spill into
// the next field, and manual_topic_text reads just six bits of chapter, which makes 63 the
// highest.
constexpr uint32_t T(uint32_t chapter, uint32_t section = 0, uint32_t sub = 0) {
  return kManualTopicBase | (chapter << 8) | (section << 4) | sub;
}
constexpr uint32_t kNever = 0x80000000;  // a platform class no platform has

constexpr uint32_t kTextTitle = 61440, kTextPrevious = 61443, kTextNext = 61445,
                   kTextHistory = 61448, kTextSaveHtml = 61449, kTextMissing = 61456,
                   kTextChapterMissing = 61458, kTextChapterOlder = 61460,
                   kTextChapterNewer = 61462, kTextCloseId = 1;
constexpr int32_t kMargin = 4;
constexpr int32_t kIndent = 8;

struct HelpRow {
  uint32_t help, topic;
};
// Rows are found by a linear search in manual_help_topic, so their order is free and several help
// numbers may share one topic. Each help number has bits 20 to 27 clear, which is how that
// function tells it from a topic number.
const HelpRow kHelpRows[26] = {
    {0x10080000, T(6)},       {0x10080002, T(8)},       {0x10080004, T(7, 1)},
    {0x10080006, T(7, 2)},    {0x10080008, T(7, 3)},    {0x1008000A, T(7, 4)},
    {0x1008000C, T(6, 7, 3)}, {0x1008000E, T(6, 2, 3)}, {0x10080010, T(6, 3)},
    {0x10080012, T(6, 7, 5)}, {0x10080014, T(6, 7)},    {0x10080016, T(4)},
    {0x10080018, T(5)},       {0x1008001A, T(9)},       {0x1008001C, T(3, 1, 3)},
    {0x1008001E, T(3, 1, 4)}, {0x10080030, T(3, 1, 5)}, {0x10080020, T(5, 4)},
    {0x10080022, T(5, 5)},    {0x10080024, T(5, 5, 2)}, {0x10080026, T(9, 1)},
    {0x10080028, T(3, 1, 3)}, {0x1008002A, T(3, 1, 4)}, {0x1008002C, T(3, 1, 4)},
    {0x1008002E, T(3, 1, 4)}, {0x10080032, T(4, 3)},
};
// Here the help field holds a topic number too: a topic that may be absent from the list, followed
// by the one manual_topic_index shows in its place.
const HelpRow kReplacements[2] = {{T(5, 5, 2), T(5, 5)}, {T(7, 2, 3), T(7, 2)}};

struct ModuleState {
  int32_t starts;
  ManualWindow* window;
  int32_t x, y, width, height;  // width -1: none remembered
  int32_t list_width;           // -1: not set
  ClassRecord record;
};
// The placement and list width outlive the window: manual_close stores them, the next open_manual
// starts from them, and manual_settings_chunk saves and restores them.
ModuleState g_man{0, nullptr, 0, 0, -1, 0, -1, {}};
const uint32_t kDescriptor = 0;

// A set bit takes something away, such as a topic or the save button. Rights not read yet count as
// 0, so nothing is hidden then.
uint32_t rights_word() {
  FileModuleState* s = file_state();
  return s && s->rights != kRightsNotRead ? s->rights : 0;
}

GadgetValue text_value(uint32_t value, uint32_t id) { return dialog_text_value(value, id); }

void attach(ManualWindow* w, GadgetRecord* g) { dialog_attach(&w->window, g); }

// The measure answers 1 for a right-to-left font: the extent is good all the same.
int32_t text_width(const char* text, uint32_t length) {
  Rect r{};
  if (length == 0) return 0;
  text_extent(text, length, &r);
  return r.x2 - r.x1;
}

// The array starts at 64 runs and doubles. Growing may move it, so a run is remembered by index,
// as hover_link does, and not by address across a layout. When memory runs out the old array and
// its count stay valid.
bool run_add(ManualWindow* w, const ManualRun& run) {
  if (w->run_count == w->run_capacity) {
    int32_t grown = std::max(64, w->run_capacity * 2);
    auto* more = static_cast<ManualRun*>(std::realloc(w->runs, sizeof(ManualRun) * size_t(grown)));
    if (!more) return false;
    w->runs = more;
    w->run_capacity = grown;
  }
  w->runs[w->run_count++] = run;
  return true;
}

// Lays the shown topic out into runs on lines, breaking text runs at blanks; texts are measured
// in the window's target (laid out by layout_topic).
void layout_topic_runs(ManualWindow* w) {
  w->run_count = 0;
  w->line_count = 0;
  const Rect& pane = w->pane.gadget.box.rect;
  // Text breaks 64 pixels short of the pane's width, so a pane of 500 gives lines of 436. The
  // floor of 1 keeps the width positive while the pane is tiny or has no rectangle yet.
  int32_t width = std::max(1, pane.x2 - pane.x1 - 8 * kIndent);
  draw_set_font(0x20 | (w->window.style & 0x10));
  Rect probe{};
  // The pane's font draws right to left in right-to-left languages.
  bool right_to_left = text_extent("Ag", 2, &probe) == 1;
  // The probe text gives the glyph height for this font; four pixels of spacing are added, and 12
  // is the least, so later divisions and hit tests have a usable line height.
  w->line_height = std::max(12, probe.y2 - probe.y1 + 4);
  uint32_t topic = w->topics[w->selected];
  MemHandle next = 0;
  const ManualPiece* start = manual_topic_start(topic, &next);
  int32_t line = 0, x = 0, indent = 0;
  auto new_line = [&]() {
    ++line;
    x = 0;
  };
  if (!start) {
    const char* missing = message_text_or_empty(kTextChapterMissing);
    run_add(w, ManualRun{missing, uint32_t(std::strlen(missing)), 0, 0,
                         text_width(missing, uint32_t(std::strlen(missing))), 0, 0});
    w->line_count = 1;
    if (right_to_left) manual_runs_mirror(w->runs, w->run_count, pane.x2 - pane.x1 - 2 * kMargin);
    return;
  }
  // Places a text on the lines, breaking it at blanks where the line is full.
  auto place = [&](const char* text, uint32_t length, uint32_t kind, uint32_t target) {
    // Each pass emits one run: end moves on word by word, with the blanks before each word, and
    // fitted keeps the last end that fitted. With a room of 100, and "one" 30 wide, "one two" 62
    // and "one two three" 110, the run is "one two"; the rest goes to the next line without its
    // leading blank.
    uint32_t at = 0;
    while (at < length) {
      // The words that still fit on this line.
      uint32_t end = at, fitted = at;
      int32_t room = width - indent - x;
      while (end < length) {
        uint32_t word_end = end;
        while (word_end < length && text[word_end] == ' ') ++word_end;
        while (word_end < length && text[word_end] != ' ') ++word_end;
        // The stretch is measured whole from the run's start, not summed word by word. Bold text
        // is drawn twice, one pixel apart, and so needs one pixel more.
        int32_t wide = text_width(text + at, word_end - at) + ((kind & kRunBold) ? 1 : 0);
        if (wide > room) break;
        fitted = word_end;
        end = word_end;
      }
      // Nothing fitted. On a line already in use the word is retried on a new one; there x is 0,
      // so the second try takes the word at any width. This is what makes the loop end in a very
      // narrow pane.
      if (fitted == at) {
        if (x > 0) {
          new_line();
          if (text[at] == ' ') ++at;
          continue;
        }
        // An empty line takes the word even when it is wider than the pane.
        while (fitted < length && text[fitted] == ' ') ++fitted;
        while (fitted < length && text[fitted] != ' ') ++fitted;
      }
      int32_t wide = text_width(text + at, fitted - at) + ((kind & kRunBold) ? 1 : 0);
      run_add(w, ManualRun{text + at, fitted - at, indent + x, line, wide, kind, target});
      x += wide;
      at = fitted;
      if (at < length) {
        new_line();
        if (text[at] == ' ') ++at;
      }
    }
  };
  // A chapter written for another version of the program is flagged above its title.
  if (uint32_t warning = manual_version_warning(topic, start)) {
    const char* text = message_text_or_empty(warning);
    place(text, uint32_t(std::strlen(text)), kRunBold, 0);
    // The first call ends the warning's line, the second leaves a blank line above the title.
    new_line();
    new_line();
  }
  char number[16];
  manual_topic_text(topic, number);
  // The topic's number text is kept in the title block so the run can point at it.
  static char number_store[16];
  // Runs hold pointers and not copies, so a local buffer would be gone by the time the pane is
  // drawn. The store holds one topic's number, and each layout overwrites it.
  std::memcpy(number_store, number, sizeof number);
  if (number_store[0]) {
    int32_t nw = text_width(number_store, uint32_t(std::strlen(number_store))) + 1;
    run_add(w, ManualRun{number_store, uint32_t(std::strlen(number_store)), 0, line, nw,
                         kRunNumber | kRunBold | kRunCentred, 0});
    // The title follows on the same line, 16 pixels after the number. Both runs are marked
    // centred, so manual_runs_centre later moves them together.
    x = nw + 2 * kIndent;
  }
  for (const ManualPiece* p = start; p; p = manual_piece_at(p->next)) {
    // Pieces of all topics hang in one chain; the next piece that starts a topic ends this one.
    if (p != start && (p->flags & kPieceTopicStart)) break;
    uint32_t length = 0;
    const char* text = manual_piece_shown_text(p, &length);
    if (p != start && (p->flags & kPieceParagraph)) {
      new_line();
      new_line();
    } else if (p != start && (p->flags & kPieceNewLine)) {
      new_line();
    }
    // kPieceTitle is both the mask of the placement bits and one of their values: all of its bits
    // set means a title, while the two indent values are read from the same bits. An indented
    // piece starts 36 pixels in, on its first line and on those it wraps to.
    uint32_t indent_flags = p->flags & kPieceTitle;
    indent = indent_flags == kPieceIndent1 || indent_flags == kPieceIndent2 ? 4 * kIndent + 4 : 0;
    uint32_t kind = (p->flags & (kPieceEmphasis | kPieceTopicStart)) ? kRunBold : 0;
    if (p->flags & kPieceLink) kind |= kRunLink;
    if (indent_flags == kPieceTitle) kind |= kRunCentred;
    uint32_t target = (p->flags & kPieceLink) ? p->topic : 0;
    place(text, length, kind, target);
  }
  w->line_count = line + 1;
  // Centring and mirroring work on the pane less its two margins, wider than the breaking width,
  // because pane_draw and link_at add the left margin to each run's x.
  manual_runs_centre(w->runs, w->run_count, pane.x2 - pane.x1 - 2 * kMargin);
  if (right_to_left) manual_runs_mirror(w->runs, w->run_count, pane.x2 - pane.x1 - 2 * kMargin);
}

void layout_topic(ManualWindow* w) {
  DrawStackEntry entry;
  draw_push(&entry, &w->window.target);
  layout_topic_runs(w);
  draw_pop();
}

// The link run under a window point, or null.
const ManualRun* link_at(const ManualWindow* w, int32_t x, int32_t y) {
  const Rect& r = w->pane.gadget.box.rect;
  for (int32_t i = 0; i < w->run_count; ++i) {
    const ManualRun& run = w->runs[i];
    if (!(run.kind & kRunLink)) continue;
    int32_t top = r.y1 + kMargin + (run.line - w->scroll) * w->line_height;
    int32_t left = r.x1 + kMargin + run.x;
    if (x >= left && x < left + run.width && y >= top && y < top + w->line_height) return &run;
  }
  return nullptr;
}

void pane_draw(ManualWindow* w, const Rect* clip) {
  GadgetRecord& g = w->pane.gadget;
  GadgetDrawFrame frame;
  if (!gadget_draw_begin(&g, &g.box.rect, clip, &frame)) return;
  Rect area = g.box.rect;
  // The pane's rectangle is in window coordinates; the frame's offsets turn it into those of the
  // target being drawn on.
  area.x1 -= frame.ox;
  area.x2 -= frame.ox;
  area.y1 -= frame.oy;
  area.y2 -= frame.oy;
  draw_set_colour(0x2A0 | (w->window.style & 0x10));
  draw_fill_rect(&area);
  draw_set_font(0x20 | (w->window.style & 0x10));
  Rect probe{};
  text_extent("Ag", 2, &probe);
  for (int32_t i = 0; i < w->run_count; ++i) {
    const ManualRun& r = w->runs[i];
    int32_t line = r.line - w->scroll;
    if (line < 0) continue;
    int32_t top = area.y1 + kMargin + line * w->line_height;
    // A line that does not fit whole is not drawn. Runs are stored in line order, so all later
    // ones lie at or below this line and the loop can stop.
    if (top + w->line_height > area.y2) break;
    // The probe's y1 is where glyph tops lie relative to the drawing position; taking it off puts
    // them at the top of the line.
    int32_t x = area.x1 + kMargin + r.x, y = top - probe.y1;
    uint32_t colour = (r.kind & kRunLink) ? 1216u : (0x2A2 | (w->window.style & 0x10));
    if (i == w->hover_link) {
      // The link under the pointer is filled in the list's selection colours.
      uint32_t selected = theme_code_on(w->contents.list_code);
      Rect box{x, top, x + r.width, top + w->line_height};
      draw_set_colour(selected);
      draw_fill_rect(&box);
      colour = theme_role(selected, 2);
    }
    draw_set_colour(colour);
    draw_text(r.text, r.length, x, y);
    if (r.kind & kRunBold) draw_text(r.text, r.length, x + 1, y);
    if (r.kind & kRunLink) draw_line(x, top + w->line_height - 2, x + r.width, top + w->line_height - 2);
  }
  gadget_draw_end(&frame);
}

// The window is reached from the gadget through its owner, the pane, and the pane's own owner;
// gadgets_build sets both links. Pressing on a link rewrites the message in place as a change
// message with the pane's link id and the target topic, the two words manual_handler reads from
// the payload.
int pane_handler(MessageRecord* m, GadgetRecord* g) {
  auto* pane = static_cast<ManualPane*>(g->owner);
  ManualWindow* w = pane->owner;
  if (m->code == MSG_DRAW) {
    Rect clip;
    std::memcpy(&clip, m->payload, sizeof clip);
    pane_draw(w, &clip);
  } else if (m->code == MSG_GRAB && !(m->flags & MF_OFF)) {
    if (const ManualRun* run = link_at(w, m->x, m->y)) {
      m->code = MSG_CHANGED;
      payload_put_u32(m, kManualPaneLink);
      payload_put_u32(m, run->target, 4);
    }
  } else if (m->code == MSG_CURSOR || (m->code == MSG_HOVER && (m->flags & MF_OFF))) {
    const ManualRun* run = m->code == MSG_CURSOR ? link_at(w, m->x, m->y) : nullptr;
    // The index is kept because the run array may move. Any other place in the pane, or the
    // pointer leaving it, gives -1, and the pane is redrawn when the value changes and not at each
    // pointer move.
    int32_t link = run ? int32_t(run - w->runs) : -1;
    if (link != w->hover_link) {
      w->hover_link = link;
      gadget_draw(g);
    }
  } else if (m->code == MSG_TIP_REQUEST) {
    // A link's tip is the title of the topic it leads to.
    if (const ManualRun* run = link_at(w, m->x, m->y)) {
      // The lookup falls back to index 0 for an unlisted topic, so the title read here exists in
      // each case.
      int32_t i = manual_topic_index(w->topics, w->count, run->target);
      show_tip(&w->window, nullptr, w->titles[i], nullptr, 0, m->x, m->y);
    }
  }
  return 0;
}

void buttons_state(ManualWindow* w) {
  auto set = [](ButtonGadget* b, bool on) {
    if (on) b->gadget.flags |= GADGET_ACTIVE;
    else button_disable(b);
  };
  set(&w->previous, w->selected > 0);
  set(&w->next, w->selected + 1 < w->count);
}

// The history menu's caption in the display's form, like the topics' titles the menu lists
// after it.
const char* history_caption(ManualWindow* w) {
  text_display_encode(message_text_or_empty(kTextHistory), w->history_caption,
                      sizeof w->history_caption);
  return w->history_caption;
}

// Item 0 is the caption, and the visits follow with k falling to 1; k 0 is the topic on show and
// is left out. After visits A, B, C and D the menu reads caption, A, B, C. The items point at the
// titles, so the menu must be refilled after topics_build replaces those.
void history_texts_fill(ManualWindow* w) {
  int32_t n = 0;
  w->history_texts[n++] = history_caption(w);
  // The visits before the present one: at most 8, oldest first.
  int32_t available = std::min(w->history.count - 1, 8);
  for (int32_t k = available; k >= 1; --k) {
    uint32_t topic = 0;
    int32_t scroll = 0;
    manual_history_at(&w->history, k, &topic, &scroll);
    int32_t index = manual_topic_index(w->topics, w->count, topic);
    w->history_texts[n++] = w->titles[index];
  }
  w->history_texts[n] = nullptr;
  w->history_value.choice = 0;
}

// Selects a topic index and asks the idle poll to show it.
void select_index(ManualWindow* w, int32_t index, int32_t scroll) {
  w->selected = std::clamp(index, 0, std::max(w->count - 1, 0));
  w->scroll = scroll;
  // No topic has index -1, so topic_show lays the text out again even when the same topic is
  // chosen. Several selections before the next idle message cost one layout.
  w->shown = -1;
  w->contents_value.choice = uint32_t(w->selected);
  if (w->built) {
    w->contents.current_row = uint32_t(w->selected);
    list_update(&w->contents);
  }
  window_add_polled(&w->window);
}

// Runs from the idle message, after select_index or layout has set shown to -1. Pushing the topic
// already newest in the history just renews its scroll position, so a resize adds no visit.
void topic_show(ManualWindow* w) {
  if (w->shown == w->selected) return;
  manual_history_push(&w->history, w->topics[w->selected], w->scroll);
  w->shown = w->selected;
  // The old index refers to the runs of the previous topic and would highlight an unrelated one
  // after the new layout.
  w->hover_link = -1;
  layout_topic(w);
  w->pane_scroll_value.total = uint32_t(std::max(w->line_count, 1));
  // Counts the whole lines in the pane, at least one: a pane 300 high with lines of 16 shows 18.
  // It depends on line_height, so the layout has to come first.
  w->pane_scroll_value.visible = uint32_t(std::max(1, (w->pane.gadget.box.rect.y2 -
                                                       w->pane.gadget.box.rect.y1) / std::max(w->line_height, 1)));
  w->pane_scroll_value.position = uint32_t(std::max(w->scroll, 0));
  buttons_state(w);
  history_texts_fill(w);
  if (w->built) {
    // The contents list brings the topic's row into view: context help and "Next +" reach
    // topics below the rows it shows.
    list_select_row(&w->contents, uint32_t(w->selected));
    scroller_update(&w->pane_scroll);
    button_update(&w->previous);
    button_update(&w->next);
    button_update(&w->history_button);
  }
  dialog_redraw(&w->window);
}

void layout(ManualWindow* w) {
  // Until gadgets_build has run there are no gadgets to measure or place.
  if (!w->built) return;
  const int32_t W = w->window.width, H = w->window.height, m = kMargin;
  int32_t rh = std::max(w->close_button.gadget.box.min_height, 12);
  int32_t bottom = H - m - rh;
  int32_t x = m;
  for (ButtonGadget* b : {&w->previous, &w->next, &w->history_button}) {
    int32_t bw = b->gadget.box.min_width + 4 * m;
    b->gadget.box.rect = {x, bottom, x + bw, H - m};
    x += bw + m;
  }
  int32_t cw = w->close_button.gadget.box.min_width + 4 * m;
  w->close_button.gadget.box.rect = {W - m - cw, bottom, W - m, H - m};
  if (w->full && !(rights_word() & kRightWriteToFile)) {
    int32_t sw = w->save_html.gadget.box.min_width + 4 * m;
    w->save_html.gadget.box.rect = {W - 2 * m - cw - sw, bottom, W - 2 * m - cw, H - m};
  }
  // An unset width starts at a quarter of the window and is then held between 0 and half: a window
  // 640 wide gives a list of 160, from x 4 to 164, and the pane starts at 168. Since the clamped
  // value is stored, narrowing the window also narrows the remembered list.
  if (w->list_width < 0) w->list_width = W / 4;
  w->list_width = std::clamp(w->list_width, 0, W / 2);
  w->contents.gadget.box.rect = {m, m, m + w->list_width, bottom - m};
  int32_t sw = std::max(w->pane_scroll.pref_width, 12);
  w->pane.gadget.box.rect = {2 * m + w->list_width, m, W - m - sw, bottom - m};
  w->pane_scroll.gadget.box.rect = {W - m - sw, m, W - m, bottom - m};
  widget_hit_whole(&w->pane.gadget);  // the whole pane answers the pointer
  list_update(&w->contents);
  scroller_update(&w->pane_scroll);
  for (ButtonGadget* b : {&w->previous, &w->next, &w->history_button, &w->close_button}) button_update(b);
  if (w->full) button_update(&w->save_html);
  // The pane's width decides where lines break, so the text has to be laid out again at the next
  // idle message.
  w->shown = -1;
  window_add_polled(&w->window);
  dialog_redraw(&w->window);
}

// The row index of a contents row's text (the rows are 160-byte slots of one block).
int32_t contents_row_of(const ManualWindow* w, const char* text) {
  // The row is recovered from the address alone: a text 330 bytes into the block belongs to row 2.
  // Null, or a pointer before or past the rows in use, gives -1.
  if (!text || !w->row_texts || text < w->row_texts) return -1;
  int32_t i = int32_t((text - w->row_texts) / 160);
  return i < w->count ? i : -1;
}

// A contents row drawn by the window: the number text, two list margins on the title; chapters
// and topic 0 bold (drawn twice, one pixel apart), sections indented once, subsections twice.
// A tip request over a row shows that row's title.
int32_t contents_row_paint(ListRowDrawer* d) {
  auto* w = static_cast<ManualWindow*>(d->owner);
  int32_t i = contents_row_of(w, d->text);
  if (d->mode & 32) {
    if (i >= 0) show_tip(&w->window, nullptr, w->titles[i], nullptr, 0, d->x, d->y);
    return i;
  }
  if ((d->mode & 16) || i < 0) return i;
  uint32_t topic = w->topics[i];
  char number[16];
  manual_topic_text(topic, number);
  int32_t depth = (topic & 0xF) ? 2 : (topic & 0xF0) ? 1 : 0;
  bool bold = depth == 0;
  DrawStackEntry entry;
  draw_push(&entry, d->target);
  draw_set_font(d->text_code);
  draw_set_colour(d->foreground);
  Rect probe{};
  text_extent("Ag", 2, &probe);
  const ListGadget& l = w->contents;
  // The list's text position is relative to the window, so the row's own left edge is replaced by
  // the drawer's x before the indent is added.
  int32_t x = d->x + l.row_text_x - d->row.x1 + depth * kIndent;
  // Centres the glyphs in the row. With a row of 20 and a probe from -11 to 3, the position is 3 +
  // 11 = 14, which puts the glyph tops at 3.
  int32_t y = d->y + (d->row.y2 - (probe.y2 - probe.y1)) / 2 - probe.y1;
  auto text = [&](const char* t, int32_t at) {
    uint32_t n = uint32_t(std::strlen(t));
    draw_text(t, n, at, y);
    if (bold) draw_text(t, n, at + 1, y);
    Rect r{};
    text_extent(t, n, &r);
    return r.x2 - r.x1 + (bold ? 1 : 0);
  };
  if (number[0]) x += text(number, x) + 2 * l.hmargin;
  text(w->titles[i], x);
  draw_pop();
  return i;
}

int32_t contents_row_measure(ListRowDrawer* d) {
  auto* w = static_cast<ManualWindow*>(d->owner);
  int32_t i = contents_row_of(w, d->text);
  d->height = d->row.y2;
  if (i < 0) return 0;
  DrawStackEntry entry;
  draw_push(&entry, d->target);
  draw_set_font(d->text_code);
  Rect r{};
  text_extent(d->text, uint32_t(std::strlen(d->text)), &r);
  draw_pop();
  // Measures the full row text and adds the deepest indent, two margins and the extra bold pixel
  // for each row, whatever its depth, so an indented or bold row is not cut short.
  return w->contents.row_text_x + 2 * kIndent + 2 * w->contents.hmargin + (r.x2 - r.x1) + 1;
}

// Needs topics_build first, because the contents value points at its rows. The ids given to the
// values here are those manual_handler switches on when a gadget reports a change.
void gadgets_build(ManualWindow* w) {
  WindowRecord* window = &w->window;
  w->contents_value = GadgetValue{kManualContents, uint32_t(w->selected), VALUE_ARRAY_RAW, w->rows};
  list_init(&w->contents, &w->contents_value, window);
  // On simpler themes the list draws the row texts itself, which is why those texts contain the
  // number as well as the title.
  if (theme_complexity(w->contents.list_code) > 1) {
    w->contents_rows = ListRowDrawer{};
    w->contents_rows.measure = contents_row_measure;
    w->contents_rows.paint = contents_row_paint;
    w->contents_rows.owner = w;
    w->contents.row_drawer = &w->contents_rows;
  }
  w->contents.gadget.tip_text = 0xFFFFFFFFu;  // asks the rows for their tips
  dialog_list_attach(window, &w->contents);
  gadget_init(&w->pane.gadget);
  w->pane.owner = w;
  w->pane.gadget.window = window;
  w->pane.gadget.owner = &w->pane;
  w->pane.gadget.handler = pane_handler;
  w->pane.gadget.box.theme_code = 0x2A0 | (window->style & 0x10);
  w->pane.gadget.flags |= GADGET_TAKES_MESSAGES | GADGET_VISIBLE | GADGET_ASKS_CURSOR;
  w->hover_link = -1;
  w->pane.gadget.tip_text = 0xFFFFFFFFu;  // a link's tip names its topic
  attach(w, &w->pane.gadget);
  // A range of one line is a placeholder until topic_show knows the topic's length.
  w->pane_scroll_value = RangeValue{kManualPaneScroll, 0, 1, 1};
  scrollbar_init(&w->pane_scroll, &w->pane_scroll_value, window);
  attach(w, &w->pane_scroll.gadget);
  w->previous_value = text_value(kManualPrevious, kTextPrevious);
  button_init(&w->previous, &w->previous_value, window);
  attach(w, &w->previous.gadget);
  w->next_value = text_value(kManualNext, kTextNext);
  button_init(&w->next, &w->next_value, window);
  attach(w, &w->next.gadget);
  w->history_texts[0] = history_caption(w);
  w->history_texts[1] = nullptr;
  w->history_value = GadgetValue{kManualHistoryChoice, 0, VALUE_ARRAY_RAW, w->history_texts};
  button_menu_init(&w->history_button, &w->history_value, window);
  attach(w, &w->history_button.gadget);
  // Placing and releasing the save button repeat this test, so a change to it has to be made there
  // too.
  if (w->full && !(rights_word() & kRightWriteToFile)) {
    w->save_value = text_value(kManualSaveHtml, kTextSaveHtml);
    button_file_init(&w->save_html, &w->save_value, window);
    attach(w, &w->save_html.gadget);
  }
  w->close_value = text_value(kManualClose, kTextCloseId);
  button_exit_init(&w->close_button, &w->close_value, window);
  attach(w, &w->close_button.gadget);
  w->built = true;
}

// Lets the user choose the HTML file; save_html_page writes it once the choice is confirmed.
void save_request_open(ManualWindow* w) {
  // Static because the request keeps pointers to these arrays after this function has returned.
  static const char* const kFormatNames[] = {"HTML", nullptr};
  static const char* const kExtensions[] = {"html/htm", nullptr};
  FileRequest* r = &w->save_request;
  // One selector at a time: a second press while it is open leaves the running request untouched.
  if (r->selector) return;
  // The selector opens in the folder of the last save.
  char folder[sizeof r->folder];
  // The folder is carried around file_request_init, which sets the request up afresh. On the first
  // save it is empty, as the window's memory starts zeroed.
  std::memcpy(folder, r->folder, sizeof folder);
  file_request_init(r);
  std::memcpy(r->folder, folder, sizeof folder);
  r->flags |= kRequestSave;
  r->format_names = kFormatNames;
  r->extension_lists = kExtensions;
  r->chosen_format = 0;
  r->parent = &w->window;
  r->data = w;
  r->done = save_html_page;
  file_select(r, 0);
}

// The built flag makes a second call harmless, which a rebuild relies on: its first message
// releases the gadgets, and open_manual then calls this again before building new ones.
void gadgets_release(ManualWindow* w) {
  if (!w->built) return;
  list_release(&w->contents);
  gadget_forget(&w->pane.gadget);
  scroller_release(&w->pane_scroll);
  button_release(&w->previous);
  button_release(&w->next);
  button_release(&w->history_button);
  if (w->full && !(rights_word() & kRightWriteToFile)) button_release(&w->save_html);
  button_release(&w->close_button);
  w->window.gadgets = nullptr;
  w->window.focus_gadget = nullptr;
  w->built = false;
}

// The topic list with titles and row texts; false without memory.
bool topics_build(ManualWindow* w) {
  w->count = manual_topics_listed(rights_word(), w->full, w->topics);
  // Titles and rows point into this block, so gadgets that use them must be released before it is
  // replaced; open_manual does so.
  std::free(w->row_texts);
  w->row_texts = static_cast<char*>(std::malloc(size_t(w->count) * 160));
  if (!w->row_texts) return false;
  const char* missing = message_text_or_empty(kTextMissing);
  for (int32_t i = 0; i < w->count; ++i) {
    const ManualPiece* p = manual_topic_start(w->topics[i], nullptr);
    char* row = w->row_texts + size_t(i) * 160;
    char number[16];
    manual_topic_text(w->topics[i], number);
    if (p) {
      // Keeps the row inside its 160 bytes: "5.5.2." takes 6 and leaves 144 for the title, which
      // with the blank and the end mark makes 152.
      uint32_t n = std::min<uint32_t>(p->length, 150 - uint32_t(std::strlen(number)));
      std::snprintf(row, 160, "%s%s%.*s", number, number[0] ? " " : "", int(n), manual_piece_text(p));
      // The title is the tail of the same row, past the number and its blank, so one buffer serves
      // the list, the tips and the history menu.
      w->titles[i] = row + std::strlen(number) + (number[0] ? 1 : 0);
    } else {
      std::snprintf(row, 160, "%s%s%s", number, number[0] ? " " : "", missing);
      w->titles[i] = missing;
    }
    w->rows[i] = row;
  }
  // The list is given no count; the null ends it.
  w->rows[w->count] = nullptr;
  return true;
}

int manual_handler(MessageRecord* m) {
  // The cast holds as long as the window record is the first member of ManualWindow.
  auto* w = reinterpret_cast<ManualWindow*>(m->target);
  switch (m->code) {
    case MSG_KEY: {
      KeyPayload* k = key_payload(m);
      KeyInput input{k->key_code, k->ascii, 0, m->flags};
      uint32_t action = keymap_lookup(input, 0x20000400);
      if (action == 1034 || action == action_by_name("close")) {
        // The press arms and the release closes, so a release whose press went to another window
        // does not close this one.
        if (!(m->flags & MF_OFF)) w->close_armed = true;
        else if (w->close_armed) manual_close(w);
        return 0;
      }
      if (m->flags & MF_OFF) return 0;
      if (action == 0x20000000 && w->selected > 0) select_index(w, w->selected - 1, 0);
      else if (action == 0x20000001 && w->selected + 1 < w->count) select_index(w, w->selected + 1, 0);
      else if (action == 15 || action == 17) {
        // Action 17 moves down a line and 15 up, from the first line to the last. The runs keep
        // their places, so a redraw is enough and no layout is needed.
        w->scroll = std::clamp(w->scroll + (action == 17 ? 1 : -1), 0, std::max(w->line_count - 1, 0));
        dialog_redraw(&w->window);
      }
      return 0;
    }
    case MESSAGE_RESIZED:
      layout(w);
      return 0;
    case MSG_IDLE:
      topic_show(w);
      window_add(&w->window);
      return 0;
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      manual_close(w);
      return 0;
    case MSG_REBUILD:
      // A rebuild comes as two messages: the one with the off flag drops the gadgets, the other
      // reopens this same window at the topic it was showing.
      if (m->flags & MF_OFF) gadgets_release(w);
      else open_manual(w, w->window.owner, w->topics[w->selected], w->full, 1);
      return 0;
    case MSG_CHANGED: {
      uint32_t id, word = 0;
      std::memcpy(&id, m->payload, sizeof id);
      std::memcpy(&word, m->payload + 4, sizeof word);
      switch (id) {
        case kManualContents:
          // Choosing the row already shown is ignored, as it would send the reader back to the
          // top.
          if (int32_t(w->contents_value.choice) != w->selected)
            select_index(w, int32_t(w->contents_value.choice), 0);
          return 0;
        case kManualPrevious:
          if (w->selected > 0) select_index(w, w->selected - 1, 0);
          return 0;
        case kManualNext:
          if (w->selected + 1 < w->count) select_index(w, w->selected + 1, 0);
          return 0;
        case kManualHistoryChoice: {
          // The entry count turns a menu choice back into an age. With caption, A, B and C there
          // are 4 entries, so choice 1 is k 3, which is A when D is on show. Choice 0 is the
          // caption and leads nowhere.
          int32_t items = 0;
          while (w->history_texts[items]) ++items;
          int32_t k = items - int32_t(w->history_value.choice);
          uint32_t topic = 0;
          int32_t scroll = 0;
          if (w->history_value.choice == 0 || !manual_history_at(&w->history, k, &topic, &scroll))
            return 0;
          // The chosen visit is dropped along with the newer ones because topic_show pushes it
          // again; otherwise it would stay in the history twice.
          manual_history_drop(&w->history, k + 1);
          select_index(w, manual_topic_index(w->topics, w->count, topic), scroll);
          return 0;
        }
        case kManualPaneLink:
          select_index(w, manual_topic_index(w->topics, w->count, word), 0);
          return 0;
        case kManualPaneScroll:
          w->scroll = int32_t(w->pane_scroll_value.position);
          dialog_redraw(&w->window);
          return 0;
        case kManualSaveHtml:
          save_request_open(w);
          return 0;
        case kManualClose:
          manual_close(w);
          return 0;
        default:
          return 0;
      }
    }
    default:
      return window_default_handler(m);
  }
}

void placement_default(ManualWindow* w) {
  DisplayGeometry g{};
  display_geometry_get(&g);
  const int32_t percent = 70;
  // The width is the smallest of the display's width, 1.6 times its height and 70 percent of its
  // width; the height follows the same pattern. A display of 1920 by 1080 gives 1344 by 756 at
  // 288, 162, and one of 1080 by 1920 gives 756 by 675.
  int32_t width = std::max(20, std::min({g.width, g.height * 16 / 10, g.width * percent / 100}));
  int32_t height = std::max(20, std::min({g.height * percent / 100, g.height, g.width * 10 / 16}));
  w->window.width = width;
  w->window.height = height;
  w->window.x = (g.width - width) / 2;
  w->window.y = (g.height - height) / 2;
}

// Positions are stored as sign and magnitude, not two's complement: 0x8005 is -5. sm16_write is
// the inverse and limits the magnitude to 32767.
int16_t sm16_read(const uint8_t* p) {
  uint16_t v = be16_read(p);
  int16_t magnitude = int16_t(v & 0x7FFF);
  return (v & 0x8000) ? int16_t(-magnitude) : magnitude;
}
void sm16_write(uint8_t* p, int32_t value) {
  uint16_t magnitude = uint16_t(std::min(std::abs(value), 0x7FFF));
  be16_write(p, uint16_t(magnitude | (value < 0 ? 0x8000 : 0)));
}

}  // namespace

// The contents list and the previous and next buttons follow this order, and the first entry is
// listed whatever the rights. The middle value names rights bits of which any one hides the topic;
// the last names platform bits that must all be in kManualPlatform.
const ManualTopic kManualTopics[kManualTopicCount] = {
    {T(0), 0, 0}, {T(0, 1), 0, 0}, {T(0, 2), 0, 0},
    {T(1), 0, 0}, {T(1, 1), 0, 0},
    {T(2), 0, 0}, {T(2, 1), 0, 0}, {T(2, 1, 1), 0, 0}, {T(2, 1, 2), 0, kNever},
    {T(2, 1, 3), 0, 0x2}, {T(2, 1, 4), 0, 0x3}, {T(2, 2), 0, 0}, {T(2, 2, 1), 0, 0},
    {T(2, 2, 2), 0, 0x200}, {T(2, 2, 3), 0, 0x400}, {T(2, 2, 4), 0, 0x800},
    {T(3), 0, 0}, {T(3, 1), 0, 0}, {T(3, 1, 1), 0, 0}, {T(3, 1, 2), 0, 0},
    {T(3, 1, 3), 0x20, 0}, {T(3, 1, 4), 0x10, 0}, {T(3, 1, 5), 0x20, 0}, {T(3, 2), 0, 0},
    {T(3, 3), 0, 0}, {T(3, 3, 1), 0, 0}, {T(3, 3, 2), 0, 0}, {T(3, 3, 3), 0, 0},
    {T(4), 0, 0}, {T(4, 1), 0, 0}, {T(4, 2), 0, 0}, {T(4, 2, 1), 0, 0}, {T(4, 2, 2), 0, 0},
    {T(4, 3), 0, 0},
    {T(5), 0, 0}, {T(5, 1), 0, 0}, {T(5, 2), 0, 0}, {T(5, 3), 0, 0}, {T(5, 4), 0, 0},
    {T(5, 5), 0, 0}, {T(5, 5, 1), 0, 0}, {T(5, 5, 2), 0, 0},
    {T(6), 0, 0}, {T(6, 1), 0, 0}, {T(6, 2), 0, 0}, {T(6, 2, 1), 0, 0}, {T(6, 2, 2), 0, 0},
    {T(6, 2, 3), 0, 0}, {T(6, 2, 4), 0, 0}, {T(6, 3), 0, 0}, {T(6, 4), 0, 0}, {T(6, 5), 0, 0},
    {T(6, 5, 1), 0, 0}, {T(6, 5, 2), 0, 0}, {T(6, 5, 3), 0, 0}, {T(6, 6), 0, 0},
    {T(6, 7), 0, 0}, {T(6, 7, 1), 0, 0}, {T(6, 7, 2), 0, 0}, {T(6, 7, 3), 0, 0},
    {T(6, 7, 4), 0, 0}, {T(6, 7, 5), 0, 0}, {T(6, 8), 0, 0},
    {T(7), 0, 0}, {T(7, 1), 0x100, 0}, {T(7, 1, 1), 0x100, 0}, {T(7, 1, 2), 0x100, 0},
    {T(7, 1, 3), 0x100, 0}, {T(7, 1, 4), 0x100, 0}, {T(7, 1, 5), 0x100, 0},
    {T(7, 2), 0x200, 0}, {T(7, 2, 1), 0x200, 0}, {T(7, 2, 2), 0x200, 0},
    {T(7, 2, 3), 0x200 | 0x800, 0}, {T(7, 3), 0x2000, 0}, {T(7, 4), 0x10000, 0},
    {T(7, 4, 1), 0x10000, 0}, {T(7, 4, 2), 0x10000, 0}, {T(7, 4, 3), 0x10000, 0},
    {T(7, 4, 4), 0x10000, 0}, {T(7, 4, 5), 0x10000, 0}, {T(7, 4, 6), 0x10000, 0},
    {T(8), 0x1000000, 0}, {T(8, 1), 0x1000000, 0}, {T(9), 0x2000000, 0},
    {T(9, 1), 0x2000000 | 0x10, 0},
    {T(10), 0, 0}, {T(10, 1), 0, 0}, {T(10, 1, 1), 0, 0}, {T(10, 2), 0, 0}, {T(10, 3), 0, 0},
    {T(10, 3, 1), 0, 0x200}, {T(10, 3, 2), 0, 0x400}, {T(10, 3, 3), 0, 0x800},
    {T(10, 4), 0, 0}, {T(10, 5), 0, 0}, {T(10, 6), 0, 0}, {T(10, 7), 0, 0},
    {T(63), 0, 0}, {T(63, 10), 0, 0}, {T(63, 10, 1), 0, 0}, {T(63, 10, 2), 0x100, 0},
    {T(63, 10, 3), 0x200, 0}, {T(63, 10, 4), 0x2000, 0}, {T(63, 10, 5), 0x10000, 0},
    {T(63, 10, 6), 0, 0}, {T(63, 11), 0, 0}, {T(63, 12), 0, 0}, {T(63, 13), 0, 0},
    {T(63, 13, 1), 0, 0x200}, {T(63, 13, 2), 0, 0x400}, {T(63, 13, 3), 0, 0x800},
};

// Bits 20 to 27 of a topic hold the version wanted, compared with the one in the chapter's first
// piece. A missing start gives no warning, since the layout shows its own message for that.
uint32_t manual_version_warning(uint32_t topic, const ManualPiece* start) {
  if (!start) return 0;
  uint32_t chapter = start->flags & kPieceTopicNumber, wanted = (topic >> 20) & 0xFF;
  if (chapter == wanted) return 0;
  return chapter < wanted ? kTextChapterOlder : kTextChapterNewer;
}

// Section and sub are single hexadecimal digits: T(5, 5, 2) gives "5.5.2.", and T(63, 10, 1) gives
// "A.1." because chapter 63 leaves its number out. T(0) and T(63) give an empty text, which
// callers test for. The longest result, such as "62.F.F.", needs 8 bytes with its end mark.
void manual_topic_text(uint32_t topic, char* out) {
  static const char kHex[] = "0123456789ABCDEF";
  uint32_t chapter = (topic >> 8) & 0x3F, section = (topic >> 4) & 15, sub = topic & 15;
  int n = 0;
  if (chapter != 63 && (chapter || section || sub)) n = std::snprintf(out, 8, "%u.", chapter);
  if (section) {
    out[n++] = kHex[section];
    out[n++] = '.';
  }
  if (sub) {
    out[n++] = kHex[sub];
    out[n++] = '.';
  }
  out[n] = 0;
}

// Reflects each run as a block, so its right edge lands where its left edge was counted from: in a
// width of 300, a run at 10 that is 50 wide moves to 240.
void manual_runs_mirror(ManualRun* runs, int32_t count, int32_t width) {
  for (int32_t i = 0; i < count; ++i) runs[i].x = width - runs[i].x - runs[i].width;
}

// Relies on the runs of a line being adjacent. A line moves as one block, and just when all of its
// runs are marked centred: in a width of 400, a number at 0 and a title from 46 to 146 shift by
// 127. A line wider than the space starts at 0.
void manual_runs_centre(ManualRun* runs, int32_t count, int32_t width) {
  for (int32_t first = 0, end; first < count; first = end) {
    bool centred = true;
    int32_t left = runs[first].x, right = runs[first].x + runs[first].width;
    for (end = first; end < count && runs[end].line == runs[first].line; ++end) {
      centred = centred && (runs[end].kind & kRunCentred);
      left = std::min(left, runs[end].x);
      right = std::max(right, runs[end].x + runs[end].width);
    }
    if (!centred) continue;
    const int32_t shift = std::max(0, (width - (right - left)) / 2) - left;
    for (int32_t i = first; i < end; ++i) runs[i].x += shift;
  }
}

// The output needs room for kManualTopicCount numbers. Topic 0 goes in untested, so the list has
// at least one entry, on which the fallback to index 0 elsewhere depends.
int32_t manual_topics_listed(uint32_t rights, bool full, uint32_t* out) {
  int32_t n = 0;
  out[n++] = kManualTopics[0].number;
  for (int32_t i = 1; i < kManualTopicCount; ++i) {
    const ManualTopic& t = kManualTopics[i];
    bool listed = full || (!(rights & t.rights_mask) && (t.platform & ~kManualPlatform) == 0);
    if (listed) out[n++] = t.number;
  }
  return n;
}

// A number with any of bits 20 to 27 set is a topic already and passes through. An unknown help
// number gives 0, which open_manual turns into a failure.
uint32_t manual_help_topic(uint32_t number) {
  if (number & 0x0FF00000) return number;
  for (const HelpRow& row : kHelpRows)
    if (row.help == number) return row.topic;
  return 0;
}

// Compares the low 20 bits, so links written for another version still match. After the exact
// topic come its replacement and then its parents: 7.4.2 tries 7.4 and then 7, clearing the sub
// first and the section next. The final answer is 0, the topic listed in each case.
int32_t manual_topic_index(const uint32_t* topics, int32_t count, uint32_t topic) {
  auto find = [&](uint32_t t) {
    for (int32_t i = 0; i < count; ++i)
      if ((topics[i] & 0xFFFFF) == (t & 0xFFFFF)) return i;
    return -1;
  };
  int32_t i = find(topic);
  if (i >= 0) return i;
  for (const HelpRow& r : kReplacements)
    if ((r.help & 0xFFFFF) == (topic & 0xFFFFF) && (i = find(r.topic)) >= 0) return i;
  uint32_t t = topic;
  while (t & 0xFF) {
    t = (t & 0xF) ? (t & ~0xFu) : (t & ~0xFFu);
    if ((i = find(t)) >= 0) return i;
  }
  return 0;
}

// The head is the next slot to write. Once the ring is full, a new visit overwrites the oldest and
// the count stays at its limit.
void manual_history_push(ManualHistory* h, uint32_t topic, int32_t scroll) {
  if (h->count > 0) {
    int32_t last = (h->head + kManualHistorySize - 1) % kManualHistorySize;
    if (h->topics[last] == topic) {
      h->scroll[last] = scroll;
      return;
    }
  }
  h->topics[h->head] = topic;
  h->scroll[h->head] = scroll;
  h->head = (h->head + 1) % kManualHistorySize;
  h->count = std::min(h->count + 1, kManualHistorySize);
}

bool manual_history_at(const ManualHistory* h, int32_t k, uint32_t* topic, int32_t* scroll) {
  if (k < 0 || k >= h->count) return false;
  // k counts back from the newest visit, which is 0. Adding twice the size keeps the sum positive
  // before the remainder: with the head at 0, k 0 gives the last slot.
  int32_t slot = (h->head + 2 * kManualHistorySize - 1 - k) % kManualHistorySize;
  *topic = h->topics[slot];
  *scroll = h->scroll[slot];
  return true;
}

// Takes back the k newest visits by moving the head; asking for more than there are empties the
// history.
void manual_history_drop(ManualHistory* h, int32_t k) {
  k = std::min(k, h->count);
  h->head = (h->head + kManualHistorySize - k) % kManualHistorySize;
  h->count -= k;
}

ManualWindow* manual_window() { return g_man.window; }

// Opens the window, or turns the one already open to the topic. The manual is loaded before
// topics_build reads its titles, and a rebuild without a window is refused.
Status open_manual(ManualWindow* existing, WindowRecord* owner, uint32_t number, int full,
                   int rebuild) {
  uint32_t topic = manual_help_topic(number);
  if (!topic) return STATUS_FAILED;
  ManualWindow* w = existing ? existing : g_man.window;
  if (rebuild && !w) return STATUS_DENIED;
  Tag language = 0;
  if (!manual_load(kManualTopicTable, &language)) return STATUS_FAILED;
  bool fresh = !w;
  if (fresh) {
    w = static_cast<ManualWindow*>(std::calloc(1, sizeof(ManualWindow)));
    if (!w) return STATUS_NO_MEMORY;
    w->shown = -1;
    w->list_width = g_man.list_width;
  } else {
    gadgets_release(w);
  }
  // A full window stays full: a later call without the flag does not shorten its list.
  if (full) w->full = true;
  if (!topics_build(w)) {
    if (fresh) std::free(w);
    return STATUS_NO_MEMORY;
  }
  char name[64] = "";
  char letters[5];
  language_name(language, letters, name, sizeof name, nullptr);
  FormatItem item = format_text(name, true);
  // The title's text is in the texts' own form: its escapes become the display's characters.
  char formatted[sizeof w->title];
  text_format(message_text_or_empty(kTextTitle), &item, formatted, 101, 0);
  text_display_encode(formatted, w->title, 101);
  w->window.title = w->title;
  if (fresh) {
    window_init(&w->window);
    w->window.style = THEME_LOOK_DIALOG;
    w->window.owner = owner;
    w->window.handler = manual_handler;
    w->window.flags |= WINDOW_SIZE_MESSAGES;
    w->window.title = w->title;
    if (g_man.width >= 0) {
      w->window.x = g_man.x;
      w->window.y = g_man.y;
      w->window.width = g_man.width;
      w->window.height = g_man.height;
    } else {
      placement_default(w);
    }
    // The window joins the list before it is opened, so a failed opening has to take it out again
    // before its memory goes. g_man learns of it after success, and so does not point at a freed
    // window.
    window_add(&w->window);
    if (window_open(&w->window) != STATUS_OK) {
      window_remove(&w->window);
      std::free(w->row_texts);
      std::free(w);
      return STATUS_DENIED;
    }
    g_man.window = w;
  }
  gadgets_build(w);
  // The index is looked up in the new list, since rights or the full flag may have moved the
  // topic. Layout then gives the pane its size, and select_index brings the list's choice up to
  // date and asks for the text.
  w->selected = manual_topic_index(w->topics, w->count, topic);
  layout(w);
  select_index(w, w->selected, 0);
  return STATUS_OK;
}

void manual_close(ManualWindow* w) {
  if (!w) return;
  // The request lies inside the window's memory and its completion gets the window as data, so the
  // selector must be gone before the window is freed.
  if (w->save_request.selector) file_request_close(&w->save_request, 0);
  gadgets_release(w);
  g_man.x = w->window.x;
  g_man.y = w->window.y;
  g_man.width = w->window.width;
  g_man.height = w->window.height;
  g_man.list_width = w->list_width;
  std::free(w->runs);
  std::free(w->row_texts);
  window_remove(&w->window);
  if (g_man.window == w) g_man.window = nullptr;
  std::free(w);
}

void manual_texts_refresh() {
  // The runs of an open window point at text handed out by the manual, so the manual is given up
  // just when no window is open.
  if (!g_man.window) manual_free();
}

// Null asks for the settings, which are written to the scratch buffer; otherwise they are read
// from the chunk. Byte 4 holds 9, then come x and y as sign and magnitude, width, height and list
// width, two bytes each. 0xFF in the high byte of a width means none is remembered.
uint8_t* manual_settings_chunk(uint8_t* chunk, int32_t horizontal, int32_t vertical) {
  if (!chunk) {
    auto* out = static_cast<uint8_t*>(scratch_buffer());
    std::memset(out, 0, 16);
    out[4] = 9;
    if (g_man.width < 0) {
      out[9] = 0xFF;
    } else {
      sm16_write(out + 5, g_man.x);
      sm16_write(out + 7, g_man.y);
      be16_write(out + 9, uint16_t(g_man.width));
      be16_write(out + 11, uint16_t(g_man.height));
    }
    if (g_man.list_width < 0) out[13] = 0xFF;
    else be16_write(out + 13, uint16_t(g_man.list_width));
    return out;
  }
  if (chunk[4] <= 8) return chunk;
  // Factors are in eighths: 8 keeps a value, and 12 turns 200 into 300.
  auto scaled = [](int32_t factor, int32_t value) { return (factor * value) >> 3; };
  if (chunk[9] != 0xFF) {
    g_man.x = scaled(horizontal, sm16_read(chunk + 5));
    g_man.y = scaled(vertical, sm16_read(chunk + 7));
    g_man.width = scaled(horizontal, be16_read(chunk + 9));
    g_man.height = scaled(vertical, be16_read(chunk + 11));
  }
  if (chunk[13] != 0xFF) g_man.list_width = scaled(horizontal, be16_read(chunk + 13));
  return chunk;
}

// Starts are counted, and just the first does the work. The button module comes up first and is
// shut down again if the class cannot be registered.
Status init_man() {
  if (g_man.starts > 0) {
    ++g_man.starts;
    return STATUS_OK;
  }
  log_remark("init_man");
  Status status = init_butt();
  if (status != STATUS_OK) return status;
  g_man.record = ClassRecord{};
  g_man.record.tag = make_tag("MANU");
  g_man.record.base = make_tag("BASE");
  g_man.record.handler = reinterpret_cast<ClassHandler>(manual_settings_chunk);
  g_man.record.descriptor = &kDescriptor;
  status = class_register(nullptr, &g_man.record);
  if (status != STATUS_OK) {
    exit_butt();
    return status;
  }
  // Closing the window during an earlier shutdown left its placement here; a new start forgets it.
  g_man.width = -1;
  g_man.list_width = -1;
  g_man.starts = 1;
  log_remark("init_man ended.");
  return STATUS_OK;
}

// The last exit undoes the start in reverse, closing an open window while the class and the button
// module still exist. An exit without a start changes nothing.
void exit_man() {
  if (g_man.starts == 0 || --g_man.starts > 0) return;
  manual_close(g_man.window);
  class_unregister(&g_man.record);
  exit_butt();
}

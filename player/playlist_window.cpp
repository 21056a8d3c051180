// The playlist window: its gadgets, layout and handler, the edits of the entry list and of an
// entry's options, the selection, the playlist files and closing.
#include "player/playlist_window_ops.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "compositor/fx_module.h"
#include "display/display_state.h"
#include "display/draw_target.h"
#include "display/top_window.h"
#include "files/file_requests.h"
#include "files/message_request.h"
#include "files/message_texts.h"
#include "foundation/charmap.h"
#include "foundation/key_map.h"
#include "foundation/service_hooks.h"
#include "foundation/text_format.h"
#include "foundation/text_string.h"
#include "gui/gadget.h"
#include "gui/gadget_measure.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "player/player_services.h"
#include "player/playlist_entry.h"
#include "player/playlist_files.h"
#include "player/playlist_play.h"
#include "player/playlist_render.h"
#include "player/playlist_row_draw.h"
#include "player/playlist_rows.h"
#include "player/playlist_services.h"
#include "player/playlist_window.h"
#include "scene/movie_contents.h"
#include "scene/movie_list.h"
#include "scene/movie_record.h"
#include "scene/scene_record.h"

namespace {

// Runs the playlist window from opening to closing. Messages enter through
// playlist_window_handler, which passes gadget changes and keys on to the edit functions; these
// change the entry chain, the selection or an entry's options, then rebuild the rows and texts,
// refresh the gadgets and let a running playback follow. The gadgets read value records kept in
// the window, so values are set before a gadget is updated. Opening loads the list, builds the
// gadgets and then lays them out; closing stops playback and pending jobs before the entries are
// written and freed. Cascade slots, placement and the last file name are shared by the windows of
// a run.
constexpr uint32_t kTitleText = 40960;
// Entry i is the text of the button whose id is kPlaylistAdd + i, so this order must follow the
// ids. The clear button takes kClearTexts instead of its entry here.
constexpr uint32_t kEditTexts[kPlaylistEditButtons] = {40963, 40965, 40967, 40975,
                                                        40977, 40979, 40981, 40983};
// The position of a text is the choice handed to playlist_clear_by: 2 empties the whole list, 3
// drops the selection and keeps the entries.
constexpr uint32_t kClearTexts[4] = {40967, 40969, 40971, 40973};
constexpr uint32_t kLabelTexts[kPlaylistLabels] = {40989, 40991, 40993};
// Entry i belongs to the button with id kPlaylistPlay + i.
constexpr uint32_t kBottomTexts[kPlaylistBottomButtons] = {40999, 41001, 3, 1};
constexpr uint32_t kLinearText = 40995, kEaseText = 40997;
// The texts of a menu are two numbers apart: kind 2 is 41217 + 4 = 41221.
constexpr uint32_t kKindTexts = 41217, kEndTexts = 41233;
// In the order of the cases in popup_chosen: open the x-sheet, clear, select all.
constexpr uint32_t kPopupTexts[3] = {16427, 40969, 6155};
constexpr uint32_t kLoadTitle = 40985, kSaveTitle = 40987;
constexpr uint32_t kCloseQuestion = 0x20006C;
constexpr uint32_t kThumbnailsTip = 16433;
// The thumbnail control: off, rows following the list's width, and the fixed heights in turn.
const char* const kThumbFaces[3] = {"-", "#", "="};
constexpr int32_t kThumbnailSetting = 0;  // the display option flag holding the thumbnail mode
constexpr uint32_t kHelpTopic = 0x1008001A;
// Limits the number fields three times over: as the input's maximum, when an entry's value is
// shown and when a typed value is taken.
constexpr uint32_t kNumberMost = 9999;
constexpr int32_t kMargin = 6;
constexpr uint32_t kContextMultiselect = 0x4000, kActionMultiselect = 0x4000,
                   kActionSelectRange = 0x4001;
constexpr uint32_t kOpenFlag = 0x40000;
constexpr uint64_t kLoadFlagsKept = 0xFFF9F820, kSaveFlagsKept = 0x1790022;
constexpr uint32_t kCloseButtons[] = {1, 9, 0};

// One bit for each cascade slot in use; placement sets it and cascade_free clears it.
uint32_t g_cascade = 0;
// Where the last closed window stood. Once set, new windows open there and take no cascade slot.
struct Placement {
  bool set;
  int32_t x, y, width, height;
};
Placement g_placement{};
char g_folder[kPathSize];
char g_name[kPathSize];

PlaylistWindow* window_of(MessageRecord* m) { return reinterpret_cast<PlaylistWindow*>(m->target); }

bool is_open(const PlaylistWindow* w) { return (w->window.flags & WINDOW_OPEN) != 0; }

// The last row is the end marker, so 4 rows mean 3 entries. Before rows are built the count is 0,
// not a wrapped value.
uint32_t entry_count(const PlaylistWindow* w) { return w->row_count ? w->row_count - 1 : 0; }

// Gives null for the end marker and for rows beyond it, so callers can pass current_row unchecked
// and test the result.
uint8_t* entry_of_row(PlaylistWindow* w, uint32_t row) {
  return row < entry_count(w) ? playlist_entry_at(w->entries, row) : nullptr;
}

PlaylistRow* row_at(PlaylistWindow* w, uint32_t index) {
  for (PlaylistRow* r = w->rows; r; r = r->next)
    if (r->index == index) return r;
  return nullptr;
}

// The end may lie past the last entry, as after selecting all, which sets it to row_count; code
// that walks the range has to cut it to the entry count.
bool selection_range(const PlaylistWindow* w) {
  return w->select_first < w->select_end && w->select_first < entry_count(w);
}

// The list's texts: the scene name and the x-sheet name of each row; the end marker is empty.
void row_texts_build(PlaylistWindow* w) {
  std::free(w->row_texts);
  w->row_texts = nullptr;
  // One block holds the pointer array with its closing null and then the texts, so a single free
  // releases both. A row needs its two names, two bytes for mark and space, three for the dash and
  // one for the terminator; the 8 added below covers these 6.
  size_t bytes = (size_t(w->row_count) + 1) * sizeof(char*);
  for (PlaylistRow* r = w->rows; r; r = r->next) {
    const char* scene = r->scene && r->scene->catalogue ? r->scene->catalogue : "";
    bytes += std::strlen(scene) + std::strlen(r->xsheet_name) + 8;
  }
  auto* block = static_cast<char*>(std::malloc(bytes));
  // row_texts is already null here, so a failed allocation leaves the window without texts rather
  // than with a freed block.
  if (!block) return;
  auto* texts = reinterpret_cast<const char**>(block);
  char* text = block + (size_t(w->row_count) + 1) * sizeof(char*);
  uint32_t n = 0;
  for (PlaylistRow* r = w->rows; r; r = r->next) {
    texts[n++] = text;
    if (r->flags & kPlaylistRowEnd) {
      *text++ = 0;
      continue;
    }
    const char* scene = r->scene && r->scene->catalogue ? r->scene->catalogue : "";
    // The mark shows the row's transitions: a comma for one going out, an apostrophe for one
    // coming in, a bar for both, a space for none.
    const char mark = r->flags & kPlaylistRowFromPrevious ? (r->flags & kPlaylistRowIntoNext ? '|' : '\'')
                      : r->flags & kPlaylistRowIntoNext ? ',' : ' ';
    text[0] = mark;
    text[1] = ' ';
    text += 2;
    const size_t s = std::strlen(scene), x = std::strlen(r->xsheet_name);
    std::memcpy(text, scene, s);
    text += s;
    std::memcpy(text, " - ", 3);
    text += 3;
    // The extra byte copies the terminator of the x-sheet name, which ends the whole row text.
    std::memcpy(text, r->xsheet_name, x + 1);
    text += x + 1;
  }
  texts[n] = nullptr;
  w->row_texts = texts;
}

// row_texts_build frees the block that list_value.source still points at, so the new address is
// stored before the list is updated. The list's known count is dropped too, because the new texts
// may differ in number.
void list_show(PlaylistWindow* w) {
  row_texts_build(w);
  w->list_value.source = w->row_texts;
  w->list_value.choice = w->current_row;
  if (!w->built) return;
  w->list.list_flags &= ~LIST_COUNT_KNOWN;
  w->list.current_row = w->current_row;
  list_update(&w->list);
}

void title_make(PlaylistWindow* w) {
  w->title[0] = 0;
  if (w->movie) {
    const char* name = w->movie->name && w->movie->name[0] ? w->movie->name : "?";
    FormatItem item = format_text(name, true);
    char formatted[kPlaylistTitleBytes];
    text_format(message_text_or_empty(kTitleText), &item, formatted, sizeof formatted, 0);
    // The platform title is UTF-8: the quotes' escapes become typographic quotes.
    text_encode_into(formatted, w->title, sizeof w->title, nullptr);
  }
  // The window keeps a pointer to this buffer, so the title has to stay in the PlaylistWindow and
  // can't be a local array.
  w->window.title = w->title;
  if (is_open(w)) x11_window_title_set(&w->window);
}

// The gadget's old link is cleared first: each layout empties the window's chain and attaches the
// gadgets anew, possibly with other neighbours.
void attach(PlaylistWindow* w, GadgetRecord* g) {
  g->next = nullptr;
  gadgets_attach(g, &w->window);
}

// A disabled gadget stays in the window's drawing, greyed, and takes no pointer input (input:
// the kind's message flag, none for a label).
void gadget_enable(GadgetRecord* g, bool on, bool quiet, int (*update)(void*), void* gadget, uint64_t input) {
  // The greyed look itself records the present state, so asking for the state a gadget already has
  // changes nothing and draws nothing.
  const bool was = !(g->flags & GADGET_INACTIVE_LOOK);
  if (was == on) return;
  if (on)
    g->flags = (g->flags | input) & ~GADGET_INACTIVE_LOOK;
  else
    g->flags = (g->flags & ~input) | GADGET_INACTIVE_LOOK;
  if (!quiet) update(gadget);
}

// The lambda captures nothing and so converts to the plain function pointer gadget_enable takes;
// the gadget travels beside it as an untyped pointer and is cast back inside.
void button_enable(ButtonGadget* b, bool on, bool quiet) {
  gadget_enable(&b->gadget, on, quiet, [](void* g) { return button_update(static_cast<ButtonGadget*>(g)); }, b,
                GADGET_TAKES_MESSAGES);
}
void input_enable(InputGadget* i, bool on, bool quiet) {
  gadget_enable(&i->gadget, on, quiet, [](void* g) { return input_update(static_cast<InputGadget*>(g)); }, i,
                GADGET_TAKES_MESSAGES);
}
void box_enable(CheckBoxGadget* c, bool on, bool quiet) {
  gadget_enable(&c->gadget, on, quiet, [](void* g) { return control_update(static_cast<CheckBoxGadget*>(g)); }, c,
                GADGET_TAKES_MESSAGES);
}
void label_enable(LabelGadget* l, bool on, bool quiet) {
  gadget_enable(&l->gadget, on, quiet, [](void* g) { return label_update(static_cast<LabelGadget*>(g)); }, l, 0);
}

// The thumbnail control's buttons show the present mode pressed.
void thumbs_show(PlaylistWindow* w) {
  if (!w->thumbs_present) return;
  const uint32_t mode = w->thumbnail_mode;
  // An even mode presses the first button, mode 1 the second, and the odd modes 3, 5 and 7 share
  // the third.
  const bool on[3] = {(mode & 1) == 0, mode == 1, (mode & 1) != 0 && mode != 1};
  for (int i = 0; i < 3; ++i) {
    ButtonGadget& b = w->thumbs[i];
    b.button_flags = on[i] ? b.button_flags | BUTTON_ON : b.button_flags & ~BUTTON_ON;
    if (w->built) button_update(&b);
  }
}

// Fills the value records and binds each gadget to its own; places and the window's gadget chain
// come later from playlist_layout. It also runs on a rebuild, and therefore carries over the
// numbers and choices already held in the records.
void gadgets_build(PlaylistWindow* w) {
  WindowRecord* win = &w->window;
  w->list_value = GadgetValue{kPlaylistList, w->current_row, VALUE_ARRAY_RAW, w->row_texts};
  list_objects_init(&w->list, &w->list_value, win);
  w->list.list_flags |= LIST_CONTEXT_REPORTS;
  // The list's own height for one line of text, taken before playlist_row_style_set replaces
  // row_height by a multiple of it. As built is still false at this point, the call below sets the
  // drawer and the flag and leaves the height to the layout.
  w->text_row_height = w->list.row_height;
  playlist_row_style_set(w);
  // Under a simpler theme the three buttons aren't initialised at all, so every use of them
  // elsewhere must test thumbs_present.
  w->thumbs_present = theme_complexity(widget_look(&w->list.gadget)) >= 2;
  if (w->thumbs_present) {
    for (int i = 0; i < 3; ++i) {
      w->thumb_values[i] = GadgetValue{kPlaylistThumbs, 0, VALUE_TEXT_RAW, kThumbFaces[i]};
      button_init(&w->thumbs[i], &w->thumb_values[i], win);
      w->thumbs[i].button_flags |= BUTTON_STATE;
      w->thumbs[i].gadget.tip_text = kThumbnailsTip;
      w->thumbs[i].gadget.flags |= GADGET_ACTIVE;
    }
    thumbs_show(w);
  }
  for (int i = 0; i < 4; ++i) w->clear_texts[i] = message_text_or_empty(kClearTexts[i]);
  w->clear_texts[4] = nullptr;
  for (int i = 0; i < kPlaylistEditButtons; ++i) {
    const uint32_t id = kPlaylistAdd + uint32_t(i);
    ButtonGadget* b = &w->edit_buttons[i];
    // Clear offers several actions and so takes the null-ended text array, where its neighbours
    // take a single text.
    if (id == kPlaylistClear) {
      w->edit_values[i] = GadgetValue{id, 0, VALUE_ARRAY, w->clear_texts};
      button_choice_init(b, &w->edit_values[i], win);
      continue;
    }
    w->edit_values[i] = GadgetValue{id, 0, VALUE_TEXT, message_text_or_empty(kEditTexts[i])};
    if (id == kPlaylistAdd || id == kPlaylistReplace)
      button_edit_init(b, &w->edit_values[i], win);
    else if (id == kPlaylistSelectAll)
      button_danger_init(b, &w->edit_values[i], win);
    else if (id == kPlaylistLoad || id == kPlaylistSave)
      button_file_init(b, &w->edit_values[i], win);
    else
      button_init(b, &w->edit_values[i], win);
  }
  for (int i = 0; i < kPlaylistLabels; ++i) {
    w->label_values[i] = GadgetValue{0, 0, VALUE_TEXT, message_text_or_empty(kLabelTexts[i])};
    label_init(&w->labels[i], &w->label_values[i], win);
  }
  InputGadget* inputs[3] = {&w->skip_input, &w->end_input, &w->transition_input};
  NumberValue* numbers[3] = {&w->skip_value, &w->end_value, &w->transition_value};
  const uint32_t ids[3] = {kPlaylistSkip, kPlaylistEndValue, kPlaylistTransition};
  for (int i = 0; i < 3; ++i) {
    *numbers[i] = NumberValue{ids[i], numbers[i]->magnitude, kNumberMost, 0};
    input_init(inputs[i], numbers[i], win);
    inputs[i]->input_flags |= INPUT_NUMERIC;
  }
  for (int i = 0; i < 3; ++i) w->end_texts[i] = message_text_or_empty(kEndTexts + 2 * uint32_t(i));
  w->end_texts[3] = nullptr;
  for (int i = 0; i < 5; ++i) w->kind_texts[i] = message_text_or_empty(kKindTexts + 2 * uint32_t(i));
  w->kind_texts[5] = nullptr;
  // The present choice is read from the record while the new one is built, so the menu keeps its
  // setting through a rebuild. The kind menu and both boxes below do the same.
  w->end_menu_value = GadgetValue{kPlaylistEndMode, w->end_menu_value.choice, VALUE_ARRAY, w->end_texts};
  button_menu_init(&w->end_menu, &w->end_menu_value, win);
  w->kind_menu_value = GadgetValue{kPlaylistKind, w->kind_menu_value.choice, VALUE_ARRAY, w->kind_texts};
  button_menu_init(&w->kind_menu, &w->kind_menu_value, win);
  w->linear_value = GadgetValue{kPlaylistLinearBox, w->linear_value.choice, VALUE_TEXT, message_text_or_empty(kLinearText)};
  control_init(&w->linear_box, &w->linear_value, win);
  w->ease_value = GadgetValue{kPlaylistEaseBox, w->ease_value.choice, VALUE_TEXT, message_text_or_empty(kEaseText)};
  control_init(&w->ease_box, &w->ease_value, win);
  for (int i = 0; i < kPlaylistBottomButtons; ++i) {
    const uint32_t id = kPlaylistPlay + uint32_t(i);
    w->bottom_values[i] = GadgetValue{id, 0, VALUE_TEXT, message_text_or_empty(kBottomTexts[i])};
    if (id == kPlaylistPlay)
      button_edit_init(&w->bottom_buttons[i], &w->bottom_values[i], win);
    else if (id == kPlaylistRender)
      button_file_init(&w->bottom_buttons[i], &w->bottom_values[i], win);
    else if (id == kPlaylistHelp)
      button_help_init(&w->bottom_buttons[i], &w->bottom_values[i], win);
    else
      button_exit_init(&w->bottom_buttons[i], &w->bottom_values[i], win);
  }
  for (int i = 0; i < 3; ++i) w->popup_texts[i] = message_text_or_empty(kPopupTexts[i]);
  w->popup_texts[3] = nullptr;
  // 99 lies outside the three entries, so popup_chosen does nothing while no entry has been
  // picked. popup_open puts it back before each opening.
  w->popup_value = GadgetValue{0, 99, VALUE_ARRAY, w->popup_texts};
  button_init(&w->popup, &w->popup_value, win);
  w->popup.button_flags |= BUTTON_CHOICE;
  popup_menu_bind(&w->popup, &w->popup_value, win);
  // Every gadget starts enabled; the enabled states then follow the list.
  GadgetRecord* all[] = {&w->list.gadget, &w->skip_input.gadget, &w->end_input.gadget,
                         &w->transition_input.gadget, &w->end_menu.gadget, &w->kind_menu.gadget,
                         &w->linear_box.gadget, &w->ease_box.gadget};
  for (GadgetRecord* g : all) g->flags |= GADGET_ACTIVE;
  for (ButtonGadget& b : w->edit_buttons) b.gadget.flags |= GADGET_ACTIVE;
  for (ButtonGadget& b : w->bottom_buttons) b.gadget.flags |= GADGET_ACTIVE;
  for (LabelGadget& l : w->labels) l.gadget.flags |= GADGET_ACTIVE;
  w->built = true;
}

// Clearing built first makes a second call harmless and stops the update functions from touching
// gadgets on their way out. The window's pointers to gadgets are cleared at the end, since the
// released ones must not be reached by drawing or input.
void gadgets_release(PlaylistWindow* w) {
  if (!w->built) return;
  w->built = false;
  list_release(&w->list);
  if (w->thumbs_present)
    for (ButtonGadget& b : w->thumbs) button_release(&b);
  for (ButtonGadget& b : w->edit_buttons) button_release(&b);
  for (LabelGadget& l : w->labels) label_release(&l);
  input_release(&w->skip_input);
  input_release(&w->end_input);
  input_release(&w->transition_input);
  button_release(&w->end_menu);
  button_release(&w->kind_menu);
  control_release(&w->linear_box);
  control_release(&w->ease_box);
  for (ButtonGadget& b : w->bottom_buttons) button_release(&b);
  button_release(&w->popup);
  // The popup pointer is cleared only if it is this window's popup gadget, not some other one set
  // meanwhile.
  if (w->window.popup_menu == &w->popup.gadget) w->window.popup_menu = nullptr;
  w->window.gadgets = nullptr;
  w->window.focus_gadget = nullptr;
}

// The window's first size: from the widest of the option texts, 24 rows high.
void size_measure(PlaylistWindow* w, int32_t screen_w, int32_t screen_h, int32_t* width, int32_t* height) {
  Display* d = g_display.main.display;
  if (!d) {
    *width = screen_w * 12 / 160;
    *height = screen_h * 12 / 100;
  } else {
    DrawStackEntry entry;
    draw_push(&entry, &w->window.target);
    // The extents depend on the window's draw target and the dialog font, so both are set for the
    // measuring and taken back by draw_pop.
    draw_set_font(THEME_LOOK_DIALOG);
    Rect narrow{};
    text_id_extent(kLabelTexts[1], &narrow);
    text_id_extent(kLabelTexts[2], &narrow);
    for (uint32_t k = 0; k < 5; ++k) text_id_extent(kKindTexts + 2 * k, &narrow);
    for (uint32_t k = 0; k < 3; ++k) text_id_extent(kEndTexts + 2 * k, &narrow);
    Rect all = narrow;
    text_id_extent(kLinearText, &all);
    draw_pop();
    theme_rect_outset(THEME_LOOK_DIALOG, &narrow);
    // a leaves room for two of the widest option texts, b for the linear text. With a at 160 and b
    // at 150 the width becomes 160 * 9 / 4 = 360.
    const int32_t a = 2 * (narrow.x2 - narrow.x1), b = all.x2 - all.x1;
    *width = std::max(a, b) * 9 / 4;
    *height = 24 * std::max<int32_t>(all.y2 - all.y1, 12);
  }
  *width = std::clamp(*width, 20, std::max(20, screen_w));
  *height = std::clamp(*height, 20, std::max(20, screen_h));
}

void placement(PlaylistWindow* w) {
  Display* d = g_display.main.display;
  const int32_t sw = d ? DisplayWidth(d, g_display.main.screen) : 1280;
  const int32_t sh = d ? DisplayHeight(d, g_display.main.screen) : 1024;
  w->cascade_slot = -1;
  // With a remembered place the slot stays at -1, and cascade_free later has no bit to clear.
  if (g_placement.set) {
    w->window.x = g_placement.x;
    w->window.y = g_placement.y;
    w->window.width = g_placement.width;
    w->window.height = g_placement.height;
    return;
  }
  int32_t s = 0;
  while (s < kPlaylistCascadeSlots && (g_cascade & (1u << s))) ++s;
  if (s == kPlaylistCascadeSlots) s = 0;
  else g_cascade |= 1u << s;
  w->cascade_slot = s;
  size_measure(w, sw, sh, &w->window.width, &w->window.height);
  const int32_t width = w->window.width, height = w->window.height;
  // Bit 0 of the slot chooses the left or right side, bit 1 top or bottom, and each further group
  // of four moves right by 1/64 of the screen. On a screen 1920 wide, slot 5 stands at the top
  // left with x = 60 + 30 = 90.
  w->window.x = (s & 1) ? sw / 32 : sw - sw / 16 - width;
  w->window.y = (s & 2) ? sh - sh / 16 - height : sh / 32;
  w->window.x += (s / 4) * (sw / 64);
}

// A first size too narrow for the buttons, four to a row, grows until each shows its whole
// text, as far as the screen allows.
void size_fit(PlaylistWindow* w) {
  Display* d = g_display.main.display;
  if (!d) return;
  int32_t widest = 0;
  for (const ButtonGadget& b : w->edit_buttons) widest = std::max(widest, b.gadget.box.min_width);
  for (const ButtonGadget& b : w->bottom_buttons) widest = std::max(widest, b.gadget.box.min_width);
  // The same sum as the bottom row in playlist_layout: four buttons and five margins. A widest
  // button of 90 needs 4 * 90 + 5 * 6 = 390. The minimum widths must be known by now, so this runs
  // after gadgets_build.
  const int32_t needed = std::min(4 * widest + 5 * kMargin, int32_t(DisplayWidth(d, g_display.main.screen)));
  if (needed <= w->window.width) return;
  w->window.width = needed;
  x11_window_size_set(&w->window);
}

// Setting the slot to -1 means a second call can't clear a bit that another window has taken
// since.
void cascade_free(PlaylistWindow* w) {
  if (w->cascade_slot >= 0 && w->cascade_slot < kPlaylistCascadeSlots) g_cascade &= ~(1u << w->cascade_slot);
  w->cascade_slot = -1;
}

// The common end of each selection edit. The play items are brought in line with the new selection
// before the player is sent to the current row.
void selection_changed(PlaylistWindow* w) {
  w->flags |= kPlaylistRowsChanged;
  if (w->built) list_update(&w->list);
  playlist_buttons_update(w, false);
  if (playlist_playing(w)) {
    playlist_items_follow_edit(w, true);
    playlist_player_goto(w, w->current_row);
  }
}

// The current row is kept in the window, in the list's value record and in the list gadget;
// setting one alone would let them drift apart.
void current_set(PlaylistWindow* w, uint32_t row) {
  w->current_row = row;
  w->list_value.choice = row;
  if (w->built) list_select_row(&w->list, row);
}

void request_close(PlaylistWindow* w) {
  if (w->file_request.selector) file_request_close(&w->file_request, 0);
}

// The file request of the playlist files, at the folder and name last used in this run.
FileRequest* files_request(PlaylistWindow* w, FileRequestDone done, int32_t title) {
  FileRequest* r = &w->file_request;
  // The window has one request record for loading and saving, so a selector still open on it is
  // closed before the record is set up again.
  request_close(w);
  // file_request_init resets the record; the flags are saved across it so that the user's earlier
  // settings reach the masks in files_load and files_save.
  const uint64_t flags = r->flags;
  file_request_init(r);
  r->data = w;
  r->done = done;
  r->title = title;
  r->parent = &w->window;
  r->kind = 3;
  r->flags = flags;
  if (g_folder[0]) text_copy_chars(g_folder, r->folder, kPathSize);
  if (g_name[0]) text_copy_chars(g_name, r->name, kPathSize);
  return r;
}

void files_remember(FileRequest* r) {
  text_copy_chars(r->folder, g_folder, kPathSize);
  text_copy_chars(r->name, g_name, kPathSize);
  recent_paths_add(r);
}

// The path a file request chose: its folder joined with its name.
bool chosen_path(FileRequest* r, char* path) {
  // A result list takes precedence over the folder and name fields. An empty path answers false,
  // and the callers then neither load nor save.
  if (r->result && r->result[0]) {
    text_copy_chars(r->result[0], path, kPathSize);
    return path[0] != 0;
  }
  if (!r->name[0] || request_full_path(r, r->name, path, kPathSize) != STATUS_OK) return false;
  return true;
}

void files_load(PlaylistWindow* w) {
  PlaylistServices* s = playlist_services();
  if (!s->file_select) return;
  FileRequest* r = files_request(w, playlist_load_done, int32_t(kLoadTitle));
  r->flags &= kLoadFlagsKept;
  s->file_select(r, 0);
}

void files_save(PlaylistWindow* w) {
  PlaylistServices* s = playlist_services();
  // An empty list isn't saved; the Save button is disabled in that state as well.
  if (!s->file_select || entry_count(w) == 0) return;
  FileRequest* r = files_request(w, playlist_save_done, int32_t(kSaveTitle));
  // The save flag is added after the mask, so it is set whatever the last use of the request left
  // behind.
  r->flags = (r->flags & kSaveFlagsKept) | kRequestSave;
  s->file_select(r, 0);
}

void help(PlaylistWindow*) { hook_help_show(kHelpTopic); }

// Closing gives up every render job, so it asks first while there are any. If the question can't
// be made or opened, the window closes without an answer instead of refusing to close.
void close_asked(PlaylistWindow* w) {
  if (!w->jobs) {
    playlist_window_close(w, 0);
    return;
  }
  if (w->close_question) message_window_close(w->close_question, 0);
  MessageRequest* q = message_request_new();
  if (!q) {
    playlist_window_close(w, 0);
    return;
  }
  q->completion = playlist_close_answer;
  q->data = w;
  q->flags = MESSAGE_ICON_QUESTION;
  q->text_id = kCloseQuestion;
  q->button_ids = kCloseButtons;
  q->parent = &w->window;
  w->close_question = q;
  display_bell();
  if (message_open(q, 0) != STATUS_OK) {
    // Forgotten before it is closed, because playlist_window_close below would otherwise close the
    // same question a second time.
    w->close_question = nullptr;
    message_window_close(q, 0);
    playlist_window_close(w, 0);
  }
}

// Codes of the named key actions, with mask joining the context bits, those above the low byte, of
// the keyboard actions. As an example of the split, 0x4001 has the context 0x4000 and the action 1
// within it.
struct ActionCodes {
  uint32_t close, help, transfer, play, del, clear, save, select_all, skip_up, scroll_up,
      skip_down, scroll_down, alt_menu1;
  uint32_t mask;
};

const ActionCodes& actions() {
  // Filled at the first call and kept for the run, so the names are looked up once. alt_menu1
  // stays out of the mask: alt_button tests it against the pointer buttons.
  static const ActionCodes codes = [] {
    ActionCodes c{action_by_name("close"),     action_by_name("help"),     action_by_name("transfer"),
                  action_by_name("play"),      action_by_name("delete"),   action_by_name("clear"),
                  action_by_name("save"),      action_by_name("select_all"), action_by_name("skip_up"),
                  action_by_name("scroll_up"), action_by_name("skip_down"), action_by_name("scroll_down"),
                  action_by_name("alt_menu1"), 0};
    for (uint32_t a : {c.close, c.help, c.transfer, c.play, c.del, c.clear, c.save, c.select_all,
                       c.skip_up, c.scroll_up, c.skip_down, c.scroll_down})
      c.mask |= a & ~0xFFu;
    return c;
  }();
  return codes;
}

bool alt_button(uint32_t flags) {
  const uint32_t alt = actions().alt_menu1;
  return alt && keymap_lookup_buttons(flags, alt & ~0xFFu) == alt;
}

void key(PlaylistWindow* w, MessageRecord* m) {
  KeyPayload* k = key_payload(m);
  const KeyInput input{k->key_code, k->character, k->count, m->flags};
  const ActionCodes& a = actions();
  const uint32_t action = keymap_lookup(input, a.mask);
  const bool release = m->flags & MESSAGE_RELEASE;
  // Close and help act on the key's release. The press just notes the action, and a release counts
  // only if it belongs to the action noted, so a release whose press went elsewhere does nothing.
  if (action && (action == a.close || action == a.help)) {
    if (!release) {
      w->deferred_action = action;
    } else if (w->deferred_action == action) {
      w->deferred_action = 0;
      if (action == a.close) close_asked(w);
      else help(w);
    }
    return;
  }
  // A key without an action goes to the list on press and on release; the release of a key with
  // one of the other actions is swallowed.
  if (release || !action) {
    if (w->built && !action) list_key_filter(&w->list, m);
    return;
  }
  // action isn't 0 here, so a code that came back as 0 matches nothing. Note that the save action
  // opens the render request and not the playlist file's, and that clear drops the selection while
  // delete removes entries.
  if (action == a.transfer) playlist_add(w, false);
  else if (action == a.play) playlist_play(w);
  else if (action == a.del) playlist_clear_by(w, 1);
  else if (action == a.clear) playlist_clear_by(w, 3);
  else if (action == a.save) playlist_render_request(w, false);
  else if (action == a.select_all) playlist_select(w, 0, w->row_count);
  else if (action == a.skip_up || action == a.scroll_up) playlist_step(w, -1);
  else if (action == a.skip_down || action == a.scroll_down) playlist_step(w, 1);
  else if (w->built) list_key_filter(&w->list, m);
}

// The list's context gesture: the pointed row becomes current and the popup opens at the pointer.
void popup_open(PlaylistWindow* w, MessageRecord* m) {
  uint32_t row = w->list.current_row;
  // Over the end marker the menu applies to the last entry.
  if (row >= entry_count(w) && entry_count(w)) row = entry_count(w) - 1;
  current_set(w, row);
  // A row outside the selection drops it, so that the popup's clear acts on the pointed row and
  // not on entries selected elsewhere.
  if (row < w->select_first || row >= w->select_end) w->select_first = w->select_end = 0;
  playlist_options_show(w, nullptr, false);
  w->popup_value.choice = 99;
  if (choice_button_reinit(&w->popup, m->x, m->y) != STATUS_OK) return;
  w->list.list_flags = (w->list.list_flags & ~LIST_MENU_REQUESTED) | LIST_MENU_SERVED | LIST_MENU_RESET;
}

void popup_chosen(PlaylistWindow* w) {
  // The served marks are taken off even if nothing was picked, so the list doesn't stay in its
  // menu state.
  w->list.list_flags &= ~(LIST_MENU_SERVED | LIST_MENU_RESET);
  switch (w->popup_value.choice) {
    case 0:
      playlist_row_chosen(w, w->current_row, kPlaylistChooseOpen);
      break;
    case 1:
      // Uses the clear button's present choice, so the popup does what the button would do.
      playlist_clear_by(w, w->edit_values[kPlaylistClear - kPlaylistAdd].choice);
      break;
    case 2:
      playlist_select(w, 0, w->row_count);
      break;
    default:
      break;
  }
}

void gadget_changed(PlaylistWindow* w, MessageRecord* m) {
  // The payload carries the address of the value record that changed, and the comparisons below
  // identify the gadget by it.
  const void* record = payload_pointer(m, 8);
  if (record == &w->popup_value) {
    popup_chosen(w);
    return;
  }
  // Menu buttons put their entry into the value word: the gadget is known by its value record.
  uint32_t id = payload_u32(m);
  for (int i = 0; i < kPlaylistEditButtons; ++i)
    if (record == &w->edit_values[i]) id = kPlaylistAdd + uint32_t(i);
  for (int i = 0; i < kPlaylistBottomButtons; ++i)
    if (record == &w->bottom_values[i]) id = kPlaylistPlay + uint32_t(i);
  if (record == &w->end_menu_value) id = kPlaylistEndMode;
  if (record == &w->kind_menu_value) id = kPlaylistKind;
  if (record == &w->linear_value) id = kPlaylistLinearBox;
  if (record == &w->ease_value) id = kPlaylistEaseBox;
  if (record == &w->list_value) id = kPlaylistList;
  // The three thumbnail buttons share one id, so the record tells which of them was pressed.
  for (int i = 0; i < 3; ++i)
    if (record == &w->thumb_values[i]) {
      playlist_thumbnails_choose(w, uint32_t(i));
      return;
    }
  if (record == &w->skip_value) id = kPlaylistSkip;
  if (record == &w->end_value) id = kPlaylistEndValue;
  if (record == &w->transition_value) id = kPlaylistTransition;
  switch (id) {
    case kPlaylistList: {
      // A context gesture arrives as a change of the list too; it has to be caught before it is
      // taken for an ordinary choice of a row.
      if (w->list.list_flags & LIST_MENU_REQUESTED) {
        popup_open(w, m);
        return;
      }
      // The button and its modifiers are translated through the key map, so the gestures for a
      // range and for the anchor follow the user's settings.
      const uint32_t button = keymap_lookup_buttons(m->flags, kContextMultiselect);
      uint32_t how = 0;
      if (button == kActionSelectRange) how |= kPlaylistChooseRange;
      if (button == kActionMultiselect) how |= kPlaylistChooseAnchor;
      if (m->flags & kOpenFlag) how |= kPlaylistChooseOpen;
      playlist_row_chosen(w, w->list.current_row, how);
      return;
    }
    case kPlaylistAdd:
      playlist_add(w, false);
      return;
    case kPlaylistReplace:
      playlist_add(w, true);
      return;
    case kPlaylistClear: {
      GadgetValue& v = w->edit_values[kPlaylistClear - kPlaylistAdd];
      // With the plain choice 0, the alternative button turns clearing the selection into clearing
      // everything. Another choice is taken as it stands.
      playlist_clear_by(w, v.choice == 0 && alt_button(m->flags) ? 2 : v.choice);
      return;
    }
    case kPlaylistSelectAll:
      playlist_select(w, 0, w->row_count);
      return;
    case kPlaylistSetStart:
      playlist_set_start(w);
      return;
    case kPlaylistSetEnd:
      playlist_set_end(w);
      return;
    case kPlaylistLoad:
      files_load(w);
      return;
    case kPlaylistSave:
      files_save(w);
      return;
    case kPlaylistPlay:
      playlist_play(w);
      return;
    case kPlaylistRender:
      playlist_render_request(w, !alt_button(m->flags));
      return;
    case kPlaylistHelp:
      help(w);
      return;
    case kPlaylistClose:
      close_asked(w);
      return;
    default:
      // Relies on the ids of the option gadgets lying together from kPlaylistSkip to
      // kPlaylistTransition; an id outside that range is ignored.
      if (id >= kPlaylistSkip && id <= kPlaylistTransition) playlist_option_changed(w, id);
      return;
  }
}

// Inserting the x-sheets the scene list dialog hands over.
struct Insertion {
  PlaylistWindow* window;
  bool replace;
  // The entry being replaced, handed to playlist_entry_new together with the new scene and
  // x-sheet; null when nothing is replaced.
  const uint8_t* older;
  uint32_t at;  // the position the next entry goes to
  // Lets playlist_add remove the replaced entry only when something has taken its place.
  uint32_t count;
};

// Called by the dialog for each x-sheet. The position grows with each entry made, so several keep
// the order they were handed over in; if an entry can't be made, position, count and selection
// stay as they were.
void insert_one(void* data, SceneEntry* scene, const char* xsheet_name) {
  auto* in = static_cast<Insertion*>(data);
  PlaylistWindow* w = in->window;
  MemHandle* slot = &w->entries;
  if (in->at > 0) {
    uint8_t* before = playlist_entry_at(w->entries, in->at - 1);
    if (!before) return;
    slot = playlist_entry_next(before);
  }
  const uint8_t* older = in->replace ? in->older : nullptr;
  if (!playlist_entry_new(scene, xsheet_name, older, slot, kPlaylistNewOptions)) return;
  if (in->replace && in->older) {
    // The replaced entry moved one further behind the new one.
    in->older = playlist_entry_at(w->entries, in->at + 1);
  }
  const uint32_t at = in->at;
  // With an empty selection at 2 and two insertions there, the end goes to 3 and then 4 while the
  // start stays, so the new entries end up selected. A selection starting behind the position
  // moves along whole.
  if (w->select_first > at) w->select_first++;
  if (w->select_end >= at) w->select_end++;
  in->at++;
  in->count++;
  // The current row ends up behind the inserted entries, so the next addition follows them.
  w->current_row = in->at;
}

}  // namespace

bool playlist_window_is_open(const PlaylistWindow* w) { return is_open(w); }

uint32_t playlist_cascade_slots() { return g_cascade; }

void playlist_list_rebuild(PlaylistWindow* w) {
  playlist_rows_rebuild(w);
  // The last row allowed is the end marker, which is a valid current row: additions then go to the
  // end of the list.
  if (w->current_row >= w->row_count) w->current_row = w->row_count ? w->row_count - 1 : 0;
  list_show(w);
}

void playlist_buttons_update(PlaylistWindow* w, bool quiet) {
  if (!w->built) return;
  const uint32_t n = entry_count(w);
  // E: there are entries. C: the current row is an entry and not the end marker. S: there is
  // something to act on, a selection or the current entry. T: the current entry has a transition,
  // without which its kind and boxes mean nothing.
  const bool E = n > 0;
  const bool C = w->current_row < n;
  const bool S = selection_range(w) ? true : C;
  const uint8_t* entry = entry_of_row(w, w->current_row);
  const bool T = C && entry && playlist_entry_options(entry).transition != 0;
  auto button = [&](uint32_t id, bool on) { button_enable(&w->edit_buttons[id - kPlaylistAdd], on, quiet); };
  button(kPlaylistReplace, E);
  button(kPlaylistSelectAll, E);
  button(kPlaylistSetStart, E);
  button(kPlaylistSetEnd, E);
  button(kPlaylistSave, E);
  button(kPlaylistClear, S);
  button_enable(&w->bottom_buttons[0], S, quiet);
  button_enable(&w->bottom_buttons[1], S, quiet);
  for (LabelGadget& l : w->labels) label_enable(&l, C, quiet);
  input_enable(&w->skip_input, C, quiet);
  input_enable(&w->end_input, C, quiet);
  input_enable(&w->transition_input, C, quiet);
  button_enable(&w->end_menu, C, quiet);
  button_enable(&w->kind_menu, T, quiet);
  box_enable(&w->linear_box, T, quiet);
  box_enable(&w->ease_box, T, quiet);
  // "Deselect all" is offered only with a selection range.
  w->edit_buttons[kPlaylistClear - kPlaylistAdd].disabled_entries = selection_range(w) ? 0 : 1u << 3;
}

// Shows the options held in tail, or those of the current row's entry when tail is null, or zeros
// when there is neither. tail is 13 bytes: three numbers with the high byte first, then the option
// byte; 0, 0, 1, 4 reads as 260.
void playlist_options_show(PlaylistWindow* w, const uint8_t* tail, bool quiet) {
  PlaylistOptions o{};
  if (tail) {
    o.skip = uint32_t(tail[0]) << 24 | uint32_t(tail[1]) << 16 | uint32_t(tail[2]) << 8 | tail[3];
    o.end_value = uint32_t(tail[4]) << 24 | uint32_t(tail[5]) << 16 | uint32_t(tail[6]) << 8 | tail[7];
    o.transition = uint32_t(tail[8]) << 24 | uint32_t(tail[9]) << 16 | uint32_t(tail[10]) << 8 | tail[11];
    o.options = tail[12];
  } else if (const uint8_t* entry = entry_of_row(w, w->current_row)) {
    o = playlist_entry_options(entry);
  }
  const uint8_t end = o.options & kPlaylistEndMask;
  // Menu position 1 is the end on a frame, 2 a length, and 0 a cut from the end.
  // playlist_option_changed maps them back and must agree with this.
  const uint32_t end_position = end == kPlaylistEndOnFrame ? 1 : end == kPlaylistEndLength ? 2 : 0;
  const uint32_t kind = std::min<uint32_t>(o.options & kPlaylistKindMask, 4);
  auto number = [&](NumberValue* v, InputGadget* g, uint32_t value) {
    // A larger value is shown as 9999 while the entry keeps its own; it is overwritten only when
    // that field is edited.
    const uint32_t shown = std::min(value, kNumberMost);
    if (v->magnitude == shown && !v->negative) return;
    v->magnitude = shown;
    v->negative = 0;
    if (w->built && !quiet) input_update(g);
  };
  number(&w->skip_value, &w->skip_input, o.skip);
  number(&w->end_value, &w->end_input, o.end_value);
  number(&w->transition_value, &w->transition_input, o.transition);
  auto choice = [&](GadgetValue* v, uint32_t value, auto* gadget, auto update) {
    if (v->choice == value) return;
    v->choice = value;
    if (w->built && !quiet) update(gadget);
  };
  choice(&w->end_menu_value, end_position, &w->end_menu, button_update);
  choice(&w->kind_menu_value, kind, &w->kind_menu, button_update);
  choice(&w->ease_value, (o.options & kPlaylistEase) ? 1u : 0u, &w->ease_box, control_update);
  choice(&w->linear_value, (o.options & kPlaylistLinear) ? 1u : 0u, &w->linear_box, control_update);
  // Notes which selection was last shown. playlist_row_chosen compares against it to see whether
  // the selection has changed since.
  w->shown_first = w->select_first;
  w->shown_end = w->select_end;
  playlist_buttons_update(w, quiet);
}

// Takes the changed gadget's value into the current entry. A number field changes its own number
// alone; the menus and boxes share one option byte, so a change in any of them gathers all four.
void playlist_option_changed(PlaylistWindow* w, uint32_t id) {
  uint8_t* entry = entry_of_row(w, w->current_row);
  if (!entry) return;
  PlaylistOptions o = playlist_entry_options(entry);
  const PlaylistOptions before = o;
  auto typed = [](const NumberValue& v) { return v.negative ? 0u : std::min(v.magnitude, kNumberMost); };
  switch (id) {
    case kPlaylistSkip:
      o.skip = typed(w->skip_value);
      break;
    case kPlaylistEndValue:
      o.end_value = typed(w->end_value);
      break;
    case kPlaylistTransition:
      o.transition = typed(w->transition_value);
      break;
    default: {
      const uint32_t end = w->end_menu_value.choice;
      o.options = uint8_t(std::min<uint32_t>(w->kind_menu_value.choice, 4) |
                          (w->ease_value.choice ? kPlaylistEase : 0) |
                          (w->linear_value.choice ? kPlaylistLinear : 0) |
                          (end == 1 ? kPlaylistEndOnFrame : end == 2 ? kPlaylistEndLength : 0));
      break;
    }
  }
  // An unchanged value ends here, so confirming a field doesn't mark the list as changed or
  // disturb playback.
  if (o.skip == before.skip && o.end_value == before.end_value && o.transition == before.transition &&
      o.options == before.options)
    return;
  playlist_entry_options_set(entry, o);
  w->flags |= kPlaylistChanged;
  // Only a step between no transition and some transition alters the rows. The two neighbouring
  // flags are then flipped in place, which spares a rebuild, and the texts are made again because
  // their marks show the flags.
  if ((o.transition != 0) != (before.transition != 0)) {
    if (PlaylistRow* r = row_at(w, w->current_row)) {
      r->flags ^= kPlaylistRowIntoNext;
      if (r->next) r->next->flags ^= kPlaylistRowFromPrevious;
    }
    list_show(w);
  }
  if (playlist_playing(w)) playlist_items_follow_edit(w, false);
  // The kind menu and the boxes are enabled by the entry having a transition, so they may change
  // with this number.
  if (id == kPlaylistTransition) playlist_buttons_update(w, false);
}

// The bounds are stored as given. Selecting all passes row_count, one more than the entries, and
// the readers of the selection cut it.
void playlist_select(PlaylistWindow* w, uint32_t first, uint32_t end) {
  if (!w->movie) return;
  w->select_first = first;
  w->select_end = end;
  selection_changed(w);
}

void playlist_row_chosen(PlaylistWindow* w, uint32_t row, uint32_t how) {
  const uint32_t n = entry_count(w);
  if (row >= w->row_count) row = w->row_count ? w->row_count - 1 : 0;
  // A plain choice of the end marker falls back to the last entry: with 3 entries, row 3 becomes
  // 2. The anchor and open gestures may stay on the marker.
  if (row >= n && n && !(how & (kPlaylistChooseAnchor | kPlaylistChooseOpen))) row = n - 1;
  // Must be worked out before playlist_options_show, which makes the present selection the one
  // shown.
  const bool selection_before = w->select_first != w->shown_first || w->select_end != w->shown_end;
  w->current_row = row;
  w->list_value.choice = row;
  if (how & kPlaylistChooseRange) {
    // Both ends are included whichever way the range was drawn: anchor 5 and row 2 select 2 to 6,
    // end exclusive. The anchor stays, so a further range starts from the same row.
    w->select_first = std::min(w->select_anchor, row);
    w->select_end = std::max(w->select_anchor, row) + 1;
    playlist_options_show(w, nullptr, false);
    selection_changed(w);
    return;
  }
  w->select_anchor = row;
  playlist_options_show(w, nullptr, false);
  if (how & kPlaylistChooseAnchor) {
    if (playlist_playing(w) && selection_before) playlist_items_follow_edit(w, true);
  }
  if (how & kPlaylistChooseOpen) {
    PlaylistRow* r = row_at(w, row);
    PlaylistServices* s = playlist_services();
    if (r && r->scene && s->xsheet_edit) s->xsheet_edit(w->movie, r->scene, r->xsheet_name, w->scene_dialog, &w->window);
  }
  if (w->built) list_update(&w->list);
  if (playlist_playing(w)) playlist_player_goto(w, row);
}

void playlist_set_start(PlaylistWindow* w) {
  if (entry_count(w) == 0) return;
  w->select_first = w->current_row;
  // An end at or before the new start would leave nothing selected: from 0 to 2, a start at row 4
  // gives 4 to 5. An end further on is kept.
  if (w->select_end <= w->current_row && w->current_row < entry_count(w)) w->select_end = w->current_row + 1;
  selection_changed(w);
}

void playlist_set_end(PlaylistWindow* w) {
  if (entry_count(w) == 0) return;
  w->select_end = w->current_row + 1;
  // An end before the start pulls the start along: from 3 to 5, setting the end on row 1 gives 1
  // to 2.
  if (w->select_first > w->current_row) w->select_first = w->current_row;
  selection_changed(w);
}

void playlist_step(PlaylistWindow* w, int32_t direction) {
  const uint32_t old = w->current_row;
  if (direction < 0 && old == 0) return;
  // A step down may reach the end marker but goes no further.
  if (direction > 0 && old + 1 >= w->row_count) return;
  const uint32_t now = direction < 0 ? old - 1 : old + 1;
  // When the current row is at an edge of a selection of two or more rows, that edge moves with
  // it. From 2 to 5 with row 4 current, a step down gives 2 to 6 and a step up 2 to 4. Otherwise
  // the old and the new row become the selection.
  if (w->select_end >= w->select_first + 2 && w->select_end == old + 1) {
    w->select_end = now + 1;
  } else if (w->select_end >= w->select_first + 2 && w->select_first == old) {
    w->select_first = now;
  } else {
    w->select_first = std::min(old, now);
    w->select_end = std::max(old, now) + 1;
  }
  if (w->select_first > w->select_end) std::swap(w->select_first, w->select_end);
  current_set(w, now);
  playlist_options_show(w, nullptr, false);
  selection_changed(w);
}

void playlist_add(PlaylistWindow* w, bool replace) {
  if (!w->movie) return;
  PlaylistServices* s = playlist_services();
  if (!s->dialog_is_open || !s->dialog_take) return;
  // With the dialog closed this call just opens it; adding takes another call once scenes can be
  // chosen there.
  if (!s->dialog_is_open(w->scene_dialog)) {
    if (s->dialog_open) s->dialog_open(w->scene_dialog, w->movie);
    return;
  }
  if (s->dialog_movie && !s->dialog_movie(w->scene_dialog)) return;
  const uint32_t n = entry_count(w);
  const uint32_t replaced = w->current_row;
  const bool replacing = replace && replaced < n;
  // New entries go before the current row, or to the end of the list when the marker is current.
  Insertion in{w, replace, replacing ? entry_of_row(w, replaced) : nullptr, std::min(w->current_row, n), 0};
  // An empty selection is set to the insertion point so that insert_one can widen it over the new
  // entries.
  if (!selection_range(w)) w->select_first = w->select_end = in.at;
  s->dialog_take(w->scene_dialog, insert_one, &in);
  if (replacing && in.count > 0) {
    // The replaced entry stands behind the inserted ones.
    MemHandle* slot = &w->entries;
    // Replacing entry 2 by two others puts them at 2 and 3 and leaves in.at at 4, where the
    // replaced entry now stands.
    for (uint32_t i = 0; i < in.at && *slot; ++i) slot = playlist_entry_next(playlist_entry(*slot));
    if (const MemHandle gone = *slot) {
      *slot = *playlist_entry_next(playlist_entry(gone));
      mem4_free(gone);
      if (w->select_first > in.at) w->select_first--;
      if (w->select_end > in.at) w->select_end--;
    }
  }
  if (s->dialog_refresh) s->dialog_refresh(w->scene_dialog);
  w->flags |= kPlaylistChanged | kPlaylistRowsChanged;
  // The rows are rebuilt before the current row is limited below, as the limit depends on the new
  // row count.
  playlist_list_rebuild(w);
  current_set(w, std::min(w->current_row, w->row_count ? w->row_count - 1 : 0));
  playlist_options_show(w, nullptr, false);
  if (playlist_playing(w)) playlist_items_follow_edit(w, true);
}

void playlist_clear_by(PlaylistWindow* w, uint32_t choice) {
  const uint32_t n = entry_count(w);
  if (!w->movie) return;
  // Drops the selection and leaves the entries alone.
  if (choice == 3) {
    w->select_first = w->select_end = 0;
    selection_changed(w);
    return;
  }
  uint32_t first, end;
  if (choice == 2) {
    first = 0;
    end = n;
  } else if (selection_range(w)) {
    first = w->select_first;
    end = std::min(w->select_end, n);
  } else {
    first = w->current_row;
    end = first + 1;
  }
  // Nothing is deleted when the end marker is current and no selection exists, or when the list is
  // empty.
  if (first >= n || end <= first) return;
  MemHandle* slot = &w->entries;
  for (uint32_t i = 0; i < first && *slot; ++i) slot = playlist_entry_next(playlist_entry(*slot));
  uint32_t deleted = 0;
  while (*slot && first + deleted < end) {
    // slot stays where it is while entries are unlinked from it, so each following entry moves
    // into the deleted place and first + deleted counts in the old positions.
    const MemHandle gone = *slot;
    *slot = *playlist_entry_next(playlist_entry(gone));
    mem4_free(gone);
    ++deleted;
  }
  // With row 6 current and entries 2 to 4 deleted, it becomes 3 and still names the same entry. A
  // current row among the deleted ones goes to first.
  if (w->current_row > first) w->current_row = std::max(first, w->current_row - std::min(w->current_row, deleted));
  w->flags |= kPlaylistChanged | kPlaylistRowsChanged;
  w->select_first = w->select_end = 0;
  playlist_list_rebuild(w);
  current_set(w, w->current_row);
  playlist_options_show(w, nullptr, false);
  if (playlist_playing(w)) {
    playlist_items_follow_edit(w, true);
    playlist_player_goto(w, w->current_row);
  }
}

void playlist_thumbnails_choose(PlaylistWindow* w, uint32_t button) {
  const uint32_t mode = w->thumbnail_mode;
  // Clearing bit 0 alone turns 3, 5 or 7 into 2, 4 or 6. The fixed heights go round as 3, 5, 7 and
  // back to 3, and are entered at 3 from any other mode.
  if (button == 0) w->thumbnail_mode = mode & ~1u;
  else if (button == 1) w->thumbnail_mode = 1;
  else w->thumbnail_mode = mode == 3 ? 5 : mode == 5 ? 7 : 3;
  thumbs_show(w);
  if (!w->built) return;
  playlist_row_style_set(w);
  list_update(&w->list);
}

// Places the gadgets from the bottom edge upward and gives the list what is left. A group is
// placed only if the one before it fitted, so a shrinking window loses the skip line first, then
// the end, the transition, the edit buttons and the thumbnail buttons; the bottom row stays.
void playlist_layout(PlaylistWindow* w) {
  if (!w->built) return;
  const int32_t W = w->window.width, H = w->window.height, m = kMargin;
  int32_t h = 12;
  for (const ButtonGadget& b : w->bottom_buttons) h = std::max(h, b.gadget.box.min_height);
  h = std::max(h, w->skip_input.gadget.box.min_height);
  w->window.gadgets = nullptr;
  int32_t y = H - m - h;
  // The bottom row.
  const int32_t quarter = std::max(1, (W - 5 * m) / 4);
  for (int i = 0; i < kPlaylistBottomButtons; ++i) {
    const int32_t x = m + i * (quarter + m);
    w->bottom_buttons[i].gadget.box.rect = {x, y, x + quarter, y + h};
  }
  const int32_t list_least = 3 * h;
  // Tests whether the list keeps three gadget heights after that many more rows. With y = 274, h =
  // 20 and m = 6, two rows leave 274 - 52 - 12 = 210, well over 60.
  auto fits = [&](int32_t rows) { return y - rows * (h + m) - m - m >= list_least; };
  bool thumbs = false, edit = false, transition = false, end = false, skip = false;
  if (w->thumbs_present && fits(1)) {
    thumbs = true;
    y -= h + m;
    for (int i = 0; i < 3; ++i) {
      const int32_t x = m + i * (h + m / 2);
      w->thumbs[i].gadget.box.rect = {x, y, x + h, y + h};
    }
  }
  // Without thumbnail buttons in this theme, the edit buttons depend on the height alone.
  if ((thumbs || !w->thumbs_present) && fits(2)) {
    edit = true;
    y -= 2 * (h + m);
    for (int i = 0; i < kPlaylistEditButtons; ++i) {
      const int32_t x = m + (i % 4) * (quarter + m), top = y + (i / 4) * (h + m);
      w->edit_buttons[i].gadget.box.rect = {x, top, x + quarter, top + h};
    }
  }
  const int32_t label_w = std::max({w->labels[0].gadget.box.min_width, w->labels[1].gadget.box.min_width,
                                    w->labels[2].gadget.box.min_width});
  const int32_t field_w = std::max(40, w->skip_input.gadget.box.min_width);
  const int32_t menu_w = std::max(1, W - 4 * m - label_w - field_w);
  if (edit && fits(2)) {
    transition = true;
    y -= 2 * (h + m);
    w->labels[2].gadget.box.rect = {m, y, m + label_w, y + h};
    w->kind_menu.gadget.box.rect = {2 * m + label_w, y, 2 * m + label_w + menu_w, y + h};
    w->transition_input.gadget.box.rect = {W - m - field_w, y, W - m, y + h};
    const int32_t half = std::max(1, (W - 3 * m) / 2);
    w->linear_box.gadget.box.rect = {m, y + h + m, m + half, y + 2 * h + m};
    w->ease_box.gadget.box.rect = {2 * m + half, y + h + m, 2 * m + 2 * half, y + 2 * h + m};
  }
  if (transition && fits(1)) {
    end = true;
    y -= h + m;
    w->labels[1].gadget.box.rect = {m, y, m + label_w, y + h};
    w->end_menu.gadget.box.rect = {2 * m + label_w, y, 2 * m + label_w + menu_w, y + h};
    w->end_input.gadget.box.rect = {W - m - field_w, y, W - m, y + h};
  }
  if (end && fits(1)) {
    skip = true;
    y -= h + m;
    w->labels[0].gadget.box.rect = {m, y, m + label_w, y + h};
    w->skip_input.gadget.box.rect = {W - m - field_w, y, W - m, y + h};
  }
  w->list.gadget.box.rect = {m, m, W - m, std::max(m + 1, y - m)};
  // Comes after the list has its rectangle, because mode 1 derives the row height from the list's
  // width.
  playlist_row_style_set(w);
  list_gadgets_attach(&w->list, &w->window);
  // Groups that didn't fit aren't attached; the window's chain was emptied above, so they drop out
  // of it.
  if (thumbs)
    for (ButtonGadget& b : w->thumbs) attach(w, &b.gadget);
  if (skip) {
    attach(w, &w->labels[0].gadget);
    attach(w, &w->skip_input.gadget);
  }
  if (end) {
    attach(w, &w->labels[1].gadget);
    attach(w, &w->end_menu.gadget);
    attach(w, &w->end_input.gadget);
  }
  if (transition) {
    attach(w, &w->labels[2].gadget);
    attach(w, &w->kind_menu.gadget);
    attach(w, &w->transition_input.gadget);
    attach(w, &w->linear_box.gadget);
    attach(w, &w->ease_box.gadget);
  }
  if (edit)
    for (ButtonGadget& b : w->edit_buttons) attach(w, &b.gadget);
  for (ButtonGadget& b : w->bottom_buttons) attach(w, &b.gadget);
  list_update(&w->list);
  for (ButtonGadget& b : w->edit_buttons) button_update(&b);
  for (LabelGadget& l : w->labels) label_update(&l);
  input_update(&w->skip_input);
  input_update(&w->end_input);
  input_update(&w->transition_input);
  button_update(&w->end_menu);
  button_update(&w->kind_menu);
  control_update(&w->linear_box);
  control_update(&w->ease_box);
  for (ButtonGadget& b : w->bottom_buttons) button_update(&b);
  if (thumbs)
    for (ButtonGadget& b : w->thumbs) button_update(&b);
  if (is_open(w)) {
    const Rect all{0, 0, W, H};
    window_redraw_rect(&w->window, &all);
  }
}

// Mode -1 makes the gadgets of an open window again and keeps its list and selection; it is the
// counterpart of closing with mode 1. Any other mode opens the window from the start.
Status playlist_window_draw(PlaylistWindow* w, MovieRecord* movie, void* scene_dialog, int32_t mode) {
  if (mode == -1) {
    if (!is_open(w)) return STATUS_OK;
    title_make(w);
    gadgets_build(w);
    list_show(w);
    playlist_options_show(w, nullptr, true);
    playlist_layout(w);
    return STATUS_OK;
  }
  window_init(&w->window);
  w->window.style = THEME_LOOK_DIALOG;
  w->window.flags |= WINDOW_SIZE_MESSAGES;
  w->window.handler = playlist_window_handler;
  if (movie) movie_load(movie, 1);
  w->movie = movie;
  w->movie_id = movie ? movie->id : 0;
  w->scene_dialog = scene_dialog;
  // A negative stored setting counts as 0, thumbnails off.
  w->thumbnail_mode = uint32_t(std::max(0, display_flag_access(kThumbnailSetting, -1)));
  placement(w);
  title_make(w);
  w->select_first = w->select_end = w->select_anchor = 0;
  w->current_row = 0;
  w->play_items = nullptr;
  w->jobs = nullptr;
  w->close_question = nullptr;
  w->row_texts = nullptr;
  w->deferred_action = 0;
  file_request_init(&w->file_request);
  playlist_load_database(w);
  movie_watcher_init(&w->movie_watch);
  w->movie_watch.callback = playlist_movie_changed;
  w->movie_watch.word = reinterpret_cast<uintptr_t>(w);
  window_add(&w->window);
  // The watcher and the colour listener are registered after this point, so a failed opening has
  // neither of them to take back.
  if (window_open(&w->window) != STATUS_OK) {
    window_remove(&w->window);
    cascade_free(w);
    return STATUS_DENIED;
  }
  movie_watcher_add(&w->movie_watch);
  view_colour_tables(nullptr, kColourTablesRebuild, movie);
  colour_listener_init(&w->colour_listen);
  w->colour_listen.callback = playlist_list_refresh;
  w->colour_listen.user_data = w;
  w->colour_listen.mask = 1;
  // Loading the stored list may have made the rows already; they are built here if it has not.
  if (!w->rows) playlist_rows_rebuild(w);
  // The texts come before gadgets_build, which puts their address into the list's value record.
  row_texts_build(w);
  gadgets_build(w);
  // Needs the minimum widths from gadgets_build, and has to settle the width before the layout
  // divides it.
  size_fit(w);
  list_show(w);
  playlist_options_show(w, nullptr, true);
  playlist_layout(w);
  return STATUS_OK;
}

// Mode 1 releases the gadgets and leaves the window open for a rebuild. Otherwise the window
// closes, and a second call finds it no longer open and returns.
void playlist_window_close(PlaylistWindow* w, int32_t mode) {
  if (mode == 1) {
    gadgets_release(w);
    return;
  }
  if (!is_open(w)) return;
  // The player is stopped before its play items are released further down.
  player_stop(&w->player);
  request_close(w);
  if (w->close_question) {
    MessageRequest* q = w->close_question;
    w->close_question = nullptr;
    // With data cleared, playlist_close_answer finds no window and leaves the closing to this
    // function.
    q->data = nullptr;
    message_window_close(q, 0);
  }
  while (w->jobs) playlist_render_give_up(w->jobs);
  playlist_items_release(&w->play_items, w, 0);
  gadgets_release(w);
  display_flag_access(kThumbnailSetting, int32_t(w->thumbnail_mode));
  cascade_free(w);
  // The position is asked for while the window still exists. A window without width or height
  // isn't remembered, so the next one goes through the cascade or an earlier placement.
  x11_window_position_get(&w->window);
  if (w->window.width && w->window.height)
    g_placement = Placement{true, w->window.x, w->window.y, w->window.width, w->window.height};
  // Unhooked before the list is torn down, so no change of the movie or the colours calls into a
  // window with freed rows.
  movie_watcher_remove(&w->movie_watch);
  colour_listener_unlink(&w->colour_listen);
  // The list is written while its entries still exist; they are freed two steps later.
  playlist_database_write(w);
  playlist_rows_free(w);
  mem4_chain_free(&w->entries);
  std::free(w->row_texts);
  w->row_texts = nullptr;
  // Other flags fall away here; playlist_row_style_set brings the thumbnails flag back from the
  // mode at the next opening.
  w->flags = kPlaylistChanged | kPlaylistRowsChanged;
  window_close_if_open(&w->window);
  window_remove(&w->window);
}

void playlist_movie_refind(PlaylistWindow* w) {
  // Looks the movie up by its id, because the record behind the old pointer may be gone.
  w->movie = movie_find(w->movie_id);
  if (!w->movie) w->movie_id = 0;
  title_make(w);
  playlist_list_rebuild(w);
}

void playlist_movie_set(PlaylistWindow* w, MovieRecord* movie) {
  if (!is_open(w) || w->movie == movie) return;
  // The old movie's list is written before movie and movie_id change, since the loading or
  // clearing below replaces the entries.
  playlist_database_write(w);
  w->movie = movie;
  w->movie_id = movie ? movie->id : 0;
  if (movie) {
    movie_load(movie, 1);
    playlist_load_database(w);
  } else {
    playlist_clear(w);
  }
  if (!w->rows) playlist_rows_rebuild(w);
  title_make(w);
  list_show(w);
  playlist_options_show(w, nullptr, false);
  request_close(w);
  // The play items were made from the old list, so they are either made again for running playback
  // or released.
  if (playlist_playing(w))
    playlist_items_follow_edit(w, true);
  else
    playlist_items_release(&w->play_items, w, 0);
}

// MSG_CLOSE_REQUEST closes at once, while MSG_CLOSE asks first if render jobs exist. A rebuild
// comes in two messages: with MF_OFF the gadgets are released, without it they are made again.
int playlist_window_handler(MessageRecord* m) {
  PlaylistWindow* w = window_of(m);
  switch (m->code) {
    case MSG_CHANGED:
      gadget_changed(w, m);
      return 0;
    case MSG_KEY:
      key(w, m);
      return 0;
    case MSG_CLOSE_REQUEST:
      playlist_window_close(w, 0);
      return 0;
    case MSG_CLOSE:
      close_asked(w);
      return 0;
    case MESSAGE_RESIZED:
      playlist_layout(w);
      return 0;
    case MSG_REBUILD:
      if (m->flags & MF_OFF)
        playlist_window_close(w, 1);
      else
        playlist_window_draw(w, w->movie, w->scene_dialog, -1);
      return 0;
    default:
      return window_default_handler(m);
  }
}

void playlist_movie_changed(MovieWatcher* watcher, MovieRecord* movie, int32_t code) {
  auto* w = reinterpret_cast<PlaylistWindow*>(watcher->word);
  if (code >= 5 && code <= 7) return;
  request_close(w);
  // Notices are ignored while the list itself is loading, when the window has no movie, and when
  // they name another movie. A notice without a movie concerns every window.
  if ((w->flags & kPlaylistLoading) || !w->movie || (movie && movie != w->movie)) return;
  w->movie = movie_find(w->movie_id);
  if (!w->movie) w->movie_id = 0;
  title_make(w);
  const uint32_t rows_before = w->row_count;
  // Cleared so that after the rebuild the flag tells whether this very change dropped or remade an
  // entry. Playback follows the edit only then or when the row count differs.
  w->flags &= ~kPlaylistRowsChanged;
  playlist_list_rebuild(w);
  playlist_options_show(w, nullptr, false);
  if (playlist_playing(w) && ((w->flags & kPlaylistRowsChanged) || rows_before != w->row_count))
    playlist_items_follow_edit(w, true);
}

void playlist_list_refresh(ColourListener* listener, MovieRecord* movie) {
  auto* w = static_cast<PlaylistWindow*>(listener->user_data);
  // Without thumbnails the rows show nothing this listener reports. A null movie stands for a
  // change that concerns any of them.
  if (!(w->flags & kPlaylistThumbnails) || (movie && movie != w->movie)) return;
  if (w->built) list_update(&w->list);
}

void playlist_save_done(FileRequest* r, int32_t result) {
  auto* w = static_cast<PlaylistWindow*>(r->data);
  // A result other than 0 ends the request without saving, and the remembered folder and name stay
  // as they were.
  if (result != 0 || !w) return;
  files_remember(r);
  char path[kPathSize];
  if (!chosen_path(r, path)) return;
  playlist_write(w, path);
}

void playlist_load_done(FileRequest* r, int32_t result) {
  auto* w = static_cast<PlaylistWindow*>(r->data);
  if (result != 0 || !w) return;
  files_remember(r);
  char path[kPathSize];
  if (!chosen_path(r, path)) return;
  playlist_load(w, path);
  // Covers a load that left the window without rows; list_show needs at least the end marker to
  // show an empty list.
  if (!w->rows) playlist_rows_rebuild(w);
  list_show(w);
  playlist_options_show(w, nullptr, false);
  if (playlist_playing(w))
    playlist_items_follow_edit(w, true);
  else
    playlist_items_release(&w->play_items, w, 0);
}

void playlist_close_answer(MessageRequest* q, int32_t answer) {
  auto* w = static_cast<PlaylistWindow*>(q->data);
  // data is null when playlist_window_close itself closed the question.
  if (!w) return;
  // Compared first, so the answer to an older question doesn't make the window forget a newer one.
  if (w->close_question == q) w->close_question = nullptr;
  if (answer == 1) playlist_window_close(w, 0);
}

// The scene list dialog: opening, placement, gadgets, layout, following the movie database and
// the colour settings, and closing.
#include "windows/level/scene_list_dialog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "compositor/display_views.h"
#include "compositor/fx_module.h"
#include "compositor/list_rows.h"
#include "display/display_state.h"
#include "display/draw_target.h"
#include "display/top_window.h"
#include "files/message_request.h"
#include "files/file_requests.h"
#include "files/message_texts.h"
#include "foundation/charmap.h"
#include "foundation/key_map.h"
#include "foundation/text_string.h"
#include "gui/gadget_measure.h"
#include "gui/gadget_services.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "scene/movie_contents.h"
#include "scene/movie_list.h"
#include "scene/scene_record.h"
#include "windows/dialog_parts.h"
#include "windows/level/scene_list_rows.h"

namespace {

constexpr uint32_t kTextName = 15, kTextHelp = 3, kTextClose = 1;
constexpr uint32_t kTextHeadline = 16384, kTextScenes = 16387, kTextXsheets = 16389;
constexpr uint32_t kTextNewScene = 16391, kTextRename = 16393, kTextDuplicate = 16395;
constexpr uint32_t kTextDelete = 16397, kTextMarkers = 16401, kTextProperties = 16403;
constexpr uint32_t kTextLoadFile = 16405, kTextSaveFile = 16407, kTextNewXsheet = 16415;
constexpr uint32_t kTextDeleteXsheet = 16417, kTextLoadXsheet = 16419, kTextSaveXsheet = 16421;
constexpr uint32_t kTextEditScene = 16427, kTextMarkedOnly = 16431, kTextThumbnails = 16433;
constexpr uint32_t kTextNext = 16435, kTextOverride = 16458, kTextMarkInfo = 16460;
constexpr uint32_t kTextUnknown = 34;
constexpr uint32_t kTextFirstMarker = 16465, kTextFirstTag = 16478;
constexpr uint32_t kNameHelp = 0x100040F1, kXsheetRenameHelp = 0x100040F3;
constexpr uint32_t kXsheetDuplicateHelp = 0x100040F5, kToolsHelp = 0x100021E5;
constexpr uint32_t kButtonLook = 0x90;
// Column edges in 255ths of the list width. On a list 510 wide, scene_list_layout puts them at
// 240, 340 and 440.
constexpr uint8_t kDefaultFractions[3] = {120, 170, 220};
// The bits that settings_store leaves clear in the sort byte, which uses bits 0 and 1 for the
// column and bit 6 (0x40) for the direction. A stored byte with one of these bits set is taken as
// damaged.
constexpr uint8_t kSortWordBad = 0xBC;
constexpr int32_t kSlots = 14;
// The pane boundary lies at (split + 4352) / 20480 of the inner width, so split 0 leaves the scene
// pane 17/80 of it and split 8192 about 61 percent.
constexpr int32_t kSplitOffset = 4352, kSplitScale = 20480;
// A split above 14080 puts the boundary past 90 percent of the inner width. xsheet_pane_rule then
// may bring it back to 8192.
constexpr int32_t kSplitReopened = 8192, kSplitReopenAbove = 14080;
constexpr int32_t kMinimumSize = 20;

// Latest movie first. An entry whose movie_key is 0 is empty, and row_matches passes over it.
RecentMoviePosition g_recent[kRecentMovies];
// One bit for each default window position in use. placement sets it, and closing or a failed
// opening clears it.
uint32_t g_slots = 0;

const char* text(uint32_t id) { return message_text_or_empty(id); }

bool is_open(const SceneListDialog* d) { return (d->window.flags & WINDOW_OPEN) != 0; }

void attach(SceneListDialog* d, GadgetRecord* g) { dialog_attach(&d->window, g); }

// The caption and the help are separate ids because the x-sheet Rename and Duplicate buttons share
// their captions with the scene buttons but have help of their own. The value is filled before the
// constructor gets its address, and both belong to the dialog, so they last as long as the gadget.
void button_make(SceneListDialog* d, ButtonConstructor make, ButtonGadget* button,
                 GadgetValue* value, uint32_t command, uint32_t text_id, const char* action,
                 uint32_t help) {
  *value = GadgetValue{command, 0, dialog_text_kind(text_id), text(text_id)};
  make(button, value, &d->window);
  if (action) button->gadget.action = action_by_name(action);
  button->gadget.tip_text = help;
  attach(d, &button->gadget);
}

void label_make(SceneListDialog* d, LabelGadget* label, GadgetValue* value, uint32_t text_id) {
  *value = GadgetValue{0, 0, dialog_text_kind(text_id), text(text_id)};
  label_init(label, value, &d->window);
  attach(d, &label->gadget);
}

// The low 8 bits are left out of the comparison, so ids 0x1203 and 0x1207 count as the same movie.
// The test for 0 keeps an empty entry from matching a movie whose id is below 0x100.
bool row_matches(const RecentMoviePosition& r, uint32_t movie_id) {
  return r.movie_key != 0 && (r.movie_key & ~0xFFu) == (movie_id & ~0xFFu);
}

// Keeps the current row and the scroll of the shown movie at the front of the recent table.
void position_remember(SceneListDialog* d) {
  if (!d->movie_id) return;
  // Without a current row, as in an empty list, the table stays as it was and an older position of
  // the movie survives.
  const SceneRow* row = scene_row_at(d, int32_t(d->scene_list_value.choice));
  if (!row) return;
  RecentMoviePosition entry{row->entry->key, row->entry->scene_id, d->scene_list.top_row,
                            uint32_t(d->scene_list.top_offset)};
  // A movie that is not in the table yet takes the place of the last entry, the one used longest
  // ago.
  int found = kRecentMovies - 1;
  for (int i = 0; i < kRecentMovies; ++i) {
    if (row_matches(g_recent[i], d->movie_id)) {
      found = i;
      break;
    }
  }
  // Entries before the found one move back by one and those after it stay. With the movie found at
  // 2, entries 0 and 1 go to 1 and 2, and the new one lands at 0, so a movie never has two
  // entries.
  for (int i = found; i > 0; --i) g_recent[i] = g_recent[i - 1];
  g_recent[0] = entry;
}

// The current row from the recent table: its remembered scene, else row 0.
void position_restore(SceneListDialog* d) {
  // These zeros stand when the movie is not in the table or its remembered scene is gone, so the
  // list then starts at the top.
  uint32_t row = 0, top = 0, offset = 0;
  for (const RecentMoviePosition& r : g_recent) {
    if (!row_matches(r, d->movie_id)) continue;
    uint32_t i = 0;
    for (const SceneRow* s = d->scene_rows; s; s = s->next, ++i) {
      // Here the whole key must agree, low bits included, because it has to name the very scene
      // and not just the movie.
      if (s->entry->key == r.movie_key && s->entry->scene_id == r.scene_id) {
        row = i;
        top = r.top_row;
        offset = r.top_offset;
        break;
      }
    }
    break;
  }
  d->scene_list_value.choice = row;
  // The row is held both in the list value and in current_row, and current_entry follows from it.
  // The three must change together. The scene rows have to be built before this runs, or the
  // lookup gives no entry.
  d->current_row = int32_t(row);
  d->scene_list.top_row = top;
  d->scene_list.top_offset = int32_t(offset);
  const SceneRow* current = scene_row_at(d, int32_t(row));
  d->current_entry = current ? current->entry : nullptr;
}

// Selection is kept twice: as a flag in the movie's scene entries and as an order number in the
// rows, where 0 means not selected. Both are cleared along with the count, so that they keep
// agreeing.
void selection_clear(SceneListDialog* d) {
  if (d->movie) {
    for (SceneEntry* e = d->movie->scenes; e; e = e->next) e->flags &= ~kEntrySelected;
  }
  for (SceneRow* r = d->scene_rows; r; r = r->next) r->selection = 0;
  d->selected_count = 0;
}

void title_make(SceneListDialog* d) {
  d->title[0] = 0;
  if (d->movie) {
    // A movie with a null or empty name shows as "?". Without a movie the title stays empty.
    const char* name = d->movie->name && d->movie->name[0] ? d->movie->name : "?";
    FormatItem item = format_text(name, true);
    char formatted[sizeof d->title];
    text_format(text(kTextHeadline), &item, formatted, sizeof formatted, 0);
    // The platform title is in the display's encoding: the movie name's escapes (quotes and
    // accented letters alike) become their characters.
    text_display_encode(formatted, d->title, sizeof d->title);
  }
  // The window holds a pointer to the dialog's own buffer, so the buffer must outlive the window.
  // Before the window is open just the pointer is set.
  d->window.title = d->title;
  if (is_open(d)) x11_window_title_set(&d->window);
}

// The lists show their new rows.
void lists_reload(SceneListDialog* d) {
  d->scene_list_value.source = d->scene_rows;
  d->xsheet_list_value.source = d->xsheet_rows;
  // Before the gadgets exist it is enough to set the sources, since gadgets_build starts the lists
  // from the same row chains.
  if (!d->built) return;
  // The known count and the cached entry belong to the earlier row chain. If they were kept, the
  // list could go on using the wrong length or a row that is no longer in the chain. The current
  // row is copied from the value for the same reason.
  for (ListGadget* list : {&d->scene_list, &d->xsheet_list}) {
    list->list_flags &= ~LIST_COUNT_KNOWN;
    list->cached_entry = nullptr;
    list->current_row = static_cast<GadgetValue*>(list->gadget.value)->choice;
  }
  list_update(&d->scene_list);
  list_update(&d->xsheet_list);
}

// The x-sheet pane comes back (at split 8192) for a scene with none or several x-sheets; the
// layout waits for the next idle pass.
void xsheet_pane_rule(SceneListDialog* d) {
  if (!d->current_entry || d->split <= kSplitReopenAbove) return;
  // A scene with exactly one x-sheet leaves the pane as narrow as it is, since there is nothing to
  // choose from.
  if (xsheet_row_count(d) == 1) return;
  d->split = kSplitReopened;
  d->layout_pending = true;
  if (is_open(d)) window_add_polled(&d->window);
}

void xsheet_rows_refresh(SceneListDialog* d) {
  xsheet_rows_build(&d->xsheet_rows, d->current_entry, &d->current_movie_key,
                    &d->current_scene_id, &d->xsheet_row_blocks);
  // With no current scene the remembered key and id are zeroed, so that scene_list_movie_changed
  // does not search for a scene that was current earlier.
  if (!d->current_entry) d->current_movie_key = d->current_scene_id = 0;
  d->xsheet_list_value.choice = 0;
}

void name_take(SceneListDialog* d) {
  d->name_buffer[0] = 0;
  // Records whose name the field holds. scene_list_movie_changed compares these with the current
  // scene to decide whether the field may be overwritten or holds text the user is still typing.
  d->named_movie_key = d->current_entry ? d->current_entry->key : 0;
  d->named_scene_id = d->current_entry ? d->current_entry->scene_id : 0;
  if (d->current_entry && d->current_entry->catalogue) {
    text_copy_chars(d->current_entry->catalogue, d->name_buffer, kSceneNameBytes);
  }
  // The buffer was emptied first, so a missing scene or a scene without a name clears the field
  // instead of leaving the last name in it.
  if (d->built) input_update(&d->name_field);
}

// The remembered sort and column edges; damaged ones give the defaults.
void columns_load(SceneListDialog* d) {
  uint8_t f[3];
  // The setting's index goes in the second byte. Code 32 reads it and code 33, in settings_store,
  // writes the low byte.
  for (uint32_t i = 0; i < 3; ++i) f[i] = uint8_t(fx_setting_access(i << 8, 32));
  const uint8_t sort = uint8_t(fx_setting_access(3u << 8, 32));
  // Edges must not run backwards: 120, 100, 220 fails because 100 < 120. One bad value throws away
  // all four, as the rest cannot be relied on to fit the defaults.
  if ((sort & kSortWordBad) || f[1] < f[0] || f[2] < f[1]) {
    std::memcpy(f, kDefaultFractions, 3);
    d->header_value.choice = 0;
    d->header.header_flags &= ~HEADER_REVERSED;
  } else {
    // A stored 0x42 sorts by column 2 in reverse. The choice and the flag are put in the header
    // before header_init runs, and gadgets_build carries them over.
    d->header_value.choice = sort & 3;
    if (sort & 0x40) d->header.header_flags |= HEADER_REVERSED;
    else d->header.header_flags &= ~HEADER_REVERSED;
  }
  std::memcpy(d->column_fractions, f, 3);
}

void settings_store(SceneListDialog* d) {
  if (d->thumbnails_exist) {
    // The split loses its low 8 bits to make room for the view mode in bits 0 to 2. Split 8192
    // with mode 1 is stored as 32 * 8 + 1 = 257.
    display_flag_access(1, int32_t(((uint32_t(d->split) >> 8) << 3) | (d->view_mode & 7)));
  }
  // The fractions are stored as they stand, so drags must have been taken in by fractions_take
  // first. On closing, gadgets_release does that.
  for (uint32_t i = 0; i < 3; ++i) fx_setting_access((i << 8) | d->column_fractions[i], 33);
  const uint32_t sort = (d->header_value.choice & 3) |
                        ((d->header.header_flags & HEADER_REVERSED) ? 0x40 : 0);
  fx_setting_access((3u << 8) | sort, 33);
}

// The header's edges the user dragged, as fractions of the list width (rounded, so that an
// edge left where it was keeps its fraction).
void fractions_take(SceneListDialog* d) {
  // columns_width is 0 until the first layout. Taking edges before then would replace the loaded
  // fractions with meaningless ones.
  if (!d->built || d->columns_width <= 0) return;
  int32_t previous = 0;
  for (int i = 0; i < 3; ++i) {
    // An edge cannot pass the one before it or leave the list. Since previous was itself clamped
    // to the width, the lower limit never exceeds the upper one.
    const int32_t edge = std::clamp(d->header_edges[i], previous, d->columns_width);
    // Only an edge that differs from where the layout put it is converted, so repeated layouts do
    // not make the columns creep. On a list 500 wide, an edge dragged to 200 gives (51000 + 250) /
    // 500 = 102, which the layout turns back into 200.
    if (d->header_edges[i] != d->column_x[i]) {
      d->column_fractions[i] =
          uint8_t(std::clamp((edge * 255 + d->columns_width / 2) / d->columns_width, 0, 255));
    }
    previous = edge;
  }
  // A converted edge may now lie beyond a later one that kept its fraction. Raising the later one
  // keeps the order that columns_load demands of stored values.
  for (int i = 1; i < 3; ++i) {
    d->column_fractions[i] = std::max(d->column_fractions[i], d->column_fractions[i - 1]);
  }
}

// Ends the life of the gadgets but leaves the window, the rows and the settings alone. It does
// nothing when they are already released.
void gadgets_release(SceneListDialog* d) {
  if (!d->built) return;
  // Has to come while built is still set, since fractions_take returns at once without it and the
  // last column drag would be lost.
  fractions_take(d);
  label_release(&d->name_label);
  input_release(&d->name_field);
  button_release(&d->help);
  button_release(&d->close);
  control_release(&d->marked_only);
  label_release(&d->scenes_label);
  header_release(&d->header);
  list_release(&d->scene_list);
  if (d->thumbnails_exist) {
    control_release(&d->thumbnails);
    for (ButtonGadget& b : d->size_buttons) button_release(&b);
  }
  for (ButtonGadget& b : d->scene_buttons) button_release(&b);
  sizer_release(&d->pane_sizer);
  label_release(&d->xsheets_label);
  list_release(&d->xsheet_list);
  for (ButtonGadget& b : d->xsheet_buttons) button_release(&b);
  button_release(&d->tools_toggle);
  button_release(&d->edit_scene);
  button_release(&d->popup_menu);
  // The window still points at the released gadgets here, so the menu, the chain and the focus are
  // dropped together. Clearing built then makes layout, reload and button updates return early
  // until the next gadgets_build.
  d->window.popup_menu = nullptr;
  d->window.gadgets = nullptr;
  d->window.focus_gadget = nullptr;
  d->built = false;
}

// Creates the gadgets from the dialog's present state. With first set it also reads the stored
// split and view mode and hides the x-sheet buttons; a rebuild keeps the user's current choices
// for these. Existing gadgets should have been released before.
void gadgets_build(SceneListDialog* d, bool first) {
  WindowRecord* window = &d->window;
  d->margin = theme_frame(THEME_LOOK_DIALOG) + 2;
  d->gap = std::max(gui_scale(d->margin), 1);
  d->popup_texts[0] = nullptr;
  d->popup_value = GadgetValue{0, 0, VALUE_ARRAY_RAW, d->popup_texts};
  button_init(&d->popup_menu, &d->popup_value, window);
  d->popup_menu.button_flags |= BUTTON_CHOICE;
  popup_menu_bind(&d->popup_menu, &d->popup_value, window);
  label_make(d, &d->name_label, &d->name_label_value, kTextName);
  d->name_value = TextValue{kSceneListName, 0, d->name_buffer, kSceneNameBytes, kSceneNameBytes - 1};
  input_init(&d->name_field, &d->name_value, window);
  d->name_field.gadget.tip_text = kNameHelp;
  // The field's menu: the editing entries, then "New scene" with the typed name.
  edit_menu_texts(d->name_menu);
  d->name_menu[kNameMenuNewScene] = text(kTextNewScene);
  d->name_menu[kNameMenuNewScene + 1] = nullptr;
  d->name_field.menu_texts = d->name_menu;
  attach(d, &d->name_field.gadget);
  button_make(d, button_help_init, &d->help, &d->help_value, kSceneListHelp, kTextHelp, "help",
              kTextHelp);
  button_make(d, button_exit_init, &d->close, &d->close_value, kSceneListClose, kTextClose,
              "close", kTextClose);
  d->marked_only_value = GadgetValue{kSceneListMarkedOnly, scene_list_marked_only() ? 1u : 0u,
                                     dialog_text_kind(kTextMarkedOnly), text(kTextMarkedOnly)};
  control_init(&d->marked_only, &d->marked_only_value, window);
  d->marked_only.gadget.tip_text = kTextMarkedOnly;
  attach(d, &d->marked_only.gadget);
  label_make(d, &d->scenes_label, &d->scenes_label_value, kTextScenes);
  for (int i = 0; i < 4; ++i) {
    // The title ids go up in steps of 2: 16497, 16499, 16501 and 16503. A null pointer after the
    // fourth ends the array.
    d->column_text_ids[i] = 16497 + 2 * uint32_t(i);
    d->column_titles[i] = text(d->column_text_ids[i]);
  }
  d->column_titles[4] = nullptr;
  // The direction flag is saved before header_init and put back after it, so the sort direction
  // holds whatever the init does to the flags.
  const uint32_t reversed = d->header.header_flags & HEADER_REVERSED;
  d->header_value = GadgetValue{kSceneListHeader, d->header_value.choice & 3, VALUE_ARRAY,
                                d->column_titles};
  header_init(&d->header, &d->header_value, window);
  d->header.header_flags |= reversed;
  // The header and the dialog share this array: layout writes the edges into it, and
  // fractions_take later finds the user's drags there.
  d->header.edges = d->header_edges;
  d->header.mark_points = d->header_mark;
  attach(d, &d->header.gadget);
  d->scene_list_value = GadgetValue{kSceneListScenes, d->scene_list_value.choice, VALUE_ENTRIES,
                                    d->scene_rows};
  list_objects_init(&d->scene_list, &d->scene_list_value, window);
  // A row moved by key is the user's choice of a scene as a click on it is. The buttons are read
  // in the selection context first, so that Control and Shift clicks choose scenes instead of
  // starting a drag scroll and opening the scene as a double click.
  d->scene_list.list_flags |= LIST_CONTEXT_REPORTS | LIST_NOTIFY_MOVES | LIST_BUTTONS_5800;
  dialog_list_attach(&d->window, &d->scene_list);
  // Asked after the list's init because the answer depends on the list's own look code. The size
  // buttons and the stored split and view mode exist only when this is true, which is why other
  // methods test it before touching them.
  d->thumbnails_exist = theme_complexity(d->scene_list.list_code) >= 2;
  if (d->thumbnails_exist) {
    if (first) {
      const int32_t stored = display_flag_access(1, -1);
      d->view_mode = uint32_t(stored) & 7;
      // The low 8 bits lost in storing come back as ones. Stored 257 gives 32 * 256 + 255 = 8447,
      // and storing that again gives 257, so the split does not wander from session to session.
      d->split = std::min(((stored >> 3) << 8) | 255, kSplitCollapsed);
    }
    d->thumbnails_value = GadgetValue{kSceneListThumbnails, d->view_mode & 1,
                                      dialog_text_kind(kTextThumbnails), text(kTextThumbnails)};
    control_init(&d->thumbnails, &d->thumbnails_value, window);
    d->thumbnails.gadget.tip_text = kTextThumbnails;
    attach(d, &d->thumbnails.gadget);
    static const char* const kSizes[3] = {"1", "2", "3"};
    for (uint32_t i = 0; i < 3; ++i) {
      // All three buttons send the Thumbnails command with the size in the bits from 8 up: button
      // "2" adds 0x200.
      d->size_values[i] = GadgetValue{kSceneListThumbnails | ((i + 1) << 8), 0, VALUE_TEXT_RAW,
                                      kSizes[i]};
      button_init(&d->size_buttons[i], &d->size_values[i], window);
      d->size_buttons[i].gadget.tip_text = kTextThumbnails;
      attach(d, &d->size_buttons[i].gadget);
    }
  }
  // The order must match the kButton indexes, since the loop below fills scene_buttons by position
  // and later code picks New scene, Markers and the others by those names.
  const struct {
    ButtonConstructor make;
    uint32_t command, text_id;
    const char* action;
  } scene_buttons[kSceneButtons] = {
      {button_help_init, kSceneListProperties, kTextProperties, nullptr},
      {button_choice_init, kSceneListNewScene, kTextNewScene, nullptr},
      {button_init, kSceneListRename, kTextRename, nullptr},
      {button_init, kSceneListDuplicate, kTextDuplicate, nullptr},
      {button_danger_init, kSceneListDelete, kTextDelete, "f_delete"},
      {button_choice_init, kSceneListMarkers, kTextMarkers, nullptr},
      {button_file_init, kSceneListLoadFile, kTextLoadFile, "open"},
      {button_file_init, kSceneListSaveFile, kTextSaveFile, "save"},
  };
  // Entry 0 is the button's title and the menu proper starts at 1, so "New scene" appears twice on
  // purpose.
  d->new_scene_texts[0] = text(kTextNewScene);
  d->new_scene_texts[1] = text(kTextNewScene);
  d->new_scene_texts[2] = text(kTextNext);
  d->new_scene_texts[3] = nullptr;
  d->markers_texts[0] = text(kTextMarkers);
  for (uint32_t i = 0; i < 14; ++i) d->markers_texts[i + 1] = text(kTextFirstMarker + 2 * i);
  d->markers_texts[15] = nullptr;
  for (int i = 0; i < kSceneButtons; ++i) {
    const auto& b = scene_buttons[i];
    button_make(d, b.make, &d->scene_buttons[i], &d->scene_button_values[i], b.command, b.text_id,
                b.action, b.text_id);
  }
  // button_make has just written a single-text value, so the switch to a menu array must come
  // after the loop.
  d->scene_button_values[kButtonNewScene].source_kind = VALUE_ARRAY;
  d->scene_button_values[kButtonNewScene].source = d->new_scene_texts;
  d->scene_button_values[kButtonMarkers].source_kind = VALUE_ARRAY;
  d->scene_button_values[kButtonMarkers].source = d->markers_texts;
  ButtonGadget& markers = d->scene_buttons[kButtonMarkers];
  // A theme with a simpler face keeps the plain text menu. The drawer is a member of the dialog
  // because the button keeps a pointer to it.
  if (theme_complexity(markers.face_code) > 1) {
    d->markers_drawer = FaceDrawer{};
    d->markers_drawer.measure = markers_entry_layout;
    d->markers_drawer.paint = markers_entry_draw;
    markers.face_drawer = &d->markers_drawer;
  }
  d->pane_sizer_value = SizerValue{kSceneListSplit, 0, 2, 0};
  sizer_init(&d->pane_sizer, &d->pane_sizer_value, window);
  attach(d, &d->pane_sizer.gadget);
  label_make(d, &d->xsheets_label, &d->xsheets_label_value, kTextXsheets);
  d->xsheet_list_value = GadgetValue{kSceneListXsheets, d->xsheet_list_value.choice, VALUE_ENTRIES,
                                     d->xsheet_rows};
  list_init(&d->xsheet_list, &d->xsheet_list_value, window);
  dialog_list_attach(&d->window, &d->xsheet_list);
  const struct {
    ButtonConstructor make;
    uint32_t command, text_id, help;
  } xsheet_buttons[kXsheetButtons] = {
      {button_edit_init, kSceneListNewXsheet, kTextNewXsheet, kTextNewXsheet},
      {button_init, kSceneListXsheetRename, kTextRename, kXsheetRenameHelp},
      {button_init, kSceneListXsheetDuplicate, kTextDuplicate, kXsheetDuplicateHelp},
      {button_danger_init, kSceneListXsheetDelete, kTextDeleteXsheet, kTextDeleteXsheet},
      {button_file_init, kSceneListLoadXsheet, kTextLoadXsheet, kTextLoadXsheet},
      {button_file_init, kSceneListSaveXsheet, kTextSaveXsheet, kTextSaveXsheet},
  };
  for (int i = 0; i < kXsheetButtons; ++i) {
    const auto& b = xsheet_buttons[i];
    button_make(d, b.make, &d->xsheet_buttons[i], &d->xsheet_button_values[i], b.command,
                b.text_id, nullptr, b.help);
  }
  // A non-zero choice means that the x-sheet buttons are hidden, which is how the dialog first
  // opens.
  const uint32_t hidden = first ? 1u : d->tools_value.choice;
  d->tools_value = GadgetValue{kSceneListTools, hidden, VALUE_PLAIN, nullptr};
  button_toggle_init(&d->tools_toggle, &d->tools_value, window);
  button_grip_look(&d->tools_toggle);
  d->tools_toggle.gadget.tip_text = kToolsHelp;
  attach(d, &d->tools_toggle.gadget);
  button_make(d, button_edit_init, &d->edit_scene, &d->edit_value, kSceneListEdit, kTextEditScene,
              "ok", kTextEditScene);
  // Indexes 0 to 7 match the 3-bit tag in a scene entry's flags. Tag 0 has an empty name and tags
  // 1 to 7 take every second text id.
  for (uint32_t i = 0; i < 7; ++i) d->tag_names[i + 1] = text(kTextFirstTag + 2 * i);
  d->tag_names[0] = "";
  d->override_text = text(kTextOverride);
  d->mark_info_text = text(kTextMarkInfo);
  d->built = true;
}

void placement(SceneListDialog* d) {
  // Four pointers to x, y, width and height kept outside the dialog. A width below 0 means that
  // the remembered place is not available, and a numbered slot is used instead. Taking the place
  // sets the width to -1, so a second dialog does not open exactly on top of the first.
  int32_t** g = d->remembered_geometry;
  if (g[2] && *g[2] >= 0) {
    d->window.x = *g[0];
    d->window.y = *g[1];
    d->window.width = *g[2];
    d->window.height = *g[3];
    d->placement_slot = kPlacementRemembered;
    *g[2] = -1;
    return;
  }
  // Slots 0 to 12 are tried in turn. When all are taken, slot 13 is used and may be shared, which
  // does no harm because its bit is never tested.
  int32_t n = kSlots - 1;
  for (int32_t i = 0; i < kSlots - 1; ++i) {
    if (!(g_slots & (1u << i))) {
      n = i;
      break;
    }
  }
  g_slots |= 1u << n;
  d->placement_slot = n;
  DisplayGeometry geometry{};
  display_geometry_get(&geometry);
  const int32_t W = geometry.width, H = geometry.height;
  Rect box{};
  DrawStackEntry entry;
  draw_push(&entry, &d->window.target);
  draw_set_font(kButtonLook);
  // The window size follows from the largest of these five captions in the button font, each with
  // its frame added, so it grows with the font and with longer translations.
  for (uint32_t id : {kTextNewScene, kTextRename, kTextDuplicate, kTextDelete, kTextMarkers}) {
    Rect e{};
    text_id_extent(id, &e);
    theme_rect_outset(kButtonLook, &e);
    box.x2 = std::max(box.x2, e.x2 - e.x1);
    box.y2 = std::max(box.y2, e.y2 - e.y1);
  }
  draw_pop();
  int32_t width = 8 * box.x2, height = 17 * box.y2 + H / 32;
  if (height > H) width = H;
  else width = std::min(width, W);
  width = std::max(width, kMinimumSize);
  height = std::max(height, kMinimumSize);
  // Bit 0 of the slot picks the right or left side, bit 1 the bottom or top, and each further
  // group of four moves 1/64 of the display. Slot 5 with a window 800 wide on 1920 by 1080 gives x
  // = 1000 + 30 = 1030 and y = 33 + 16 = 49.
  int32_t x = (n & 1) ? W - W / 16 - width : W / 32;
  int32_t y = (n & 2) ? H - H / 16 - height : H / 32;
  x += (n >> 2) * W / 64;
  y += (n >> 2) * H / 64;
  d->window.x = x;
  d->window.y = y;
  d->window.width = width;
  d->window.height = height;
}

// Places a row of buttons from x, each w wide; answers the y below the rows.
int32_t buttons_flow(ButtonGadget* buttons, int count, int32_t left, int32_t right, int32_t top,
                     int32_t w, int32_t h, int32_t gap) {
  // One gap is added to the width because the last button in a row needs none after it. With 330
  // to fill, buttons of 100 and gaps of 10, 340 / 110 gives 3. A pane narrower than one button
  // still gets one per row, cut off at the right edge.
  const int32_t per_row = std::max(1, (right - left + gap) / (w + gap));
  for (int i = 0; i < count; ++i) {
    const int32_t x = left + (i % per_row) * (w + gap);
    const int32_t y = top + (i / per_row) * (h + gap);
    buttons[i].gadget.box.rect = {x, y, std::min(x + w, right), y + h};
    button_update(&buttons[i]);
  }
  return top + ((count + per_row - 1) / per_row) * (h + gap);
}

int32_t buttons_rows_height(int count, int32_t left, int32_t right, int32_t w, int32_t h,
                            int32_t gap) {
  // Must stay the same sum as in buttons_flow, since the layout reserves this height before it
  // places the buttons. Eight buttons at 3 per row, 20 high with gaps of 4, need 3 * 24 = 72.
  const int32_t per_row = std::max(1, (right - left + gap) / (w + gap));
  return ((count + per_row - 1) / per_row) * (h + gap);
}

int32_t widest(ButtonGadget* buttons, int count) {
  int32_t w = 0;
  for (int i = 0; i < count; ++i) w = std::max(w, buttons[i].gadget.box.min_width);
  return w + 4;
}

// Empties each attached gadget's box, so whatever the layout then skips, such as a collapsed
// x-sheet pane or hidden buttons, keeps no old place.
void gadgets_hide(SceneListDialog* d) {
  for (GadgetRecord* g = d->window.gadgets; g; g = g->next) g->box.rect = Rect{0, 0, 0, 0};
}

int32_t xsheet_list_min_width(const SceneListDialog* d) {
  return std::max(d->xsheet_list.gadget.box.min_width, 4 * list_row_height(&d->xsheet_list));
}

}  // namespace

// Gives the live table, not a copy, so changes made through the pointer affect the next
// position_restore.
RecentMoviePosition* recent_movie_positions() { return g_recent; }

// Opens the dialog, or with rebuild set only makes new gadgets in a window that is already open,
// keeping rows, selection and current scene. The rebuild is the counterpart of scene_list_teardown
// with a non-zero flag, and does nothing when the dialog is closed.
Status scene_list_open(SceneListDialog* d, MovieRecord* movie, int32_t rebuild) {
  if (rebuild) {
    if (!is_open(d)) return STATUS_OK;
    d->window.gadgets = nullptr;
    title_make(d);
    gadgets_build(d, false);
    lists_reload(d);
    scene_list_buttons_update(d, 0);
    markers_menu_update(d);
    scene_list_layout(d);
    return STATUS_OK;
  }
  window_init(&d->window);
  if (movie) movie_load(movie, 1);
  d->window.style = THEME_LOOK_DIALOG;
  d->window.flags |= WINDOW_SIZE_MESSAGES;
  placement(d);
  d->window.handler = scene_list_handler;
  d->movie = movie;
  d->movie_id = movie ? movie->id : 0;
  title_make(d);
  d->pending_scene = nullptr;
  d->pending_question = nullptr;
  d->multi_list = nullptr;
  file_request_init(&d->file_request);
  d->movie_name_copy = nullptr;
  movie_watcher_init(&d->movie_watcher);
  d->movie_watcher.callback = scene_list_movie_changed;
  d->movie_watcher.word = reinterpret_cast<uintptr_t>(d);
  d->scene_row_blocks = nullptr;
  d->xsheet_row_blocks = nullptr;
  d->scene_rows = nullptr;
  d->xsheet_rows = nullptr;
  d->date_width = 0;
  d->unknown_text = text(kTextUnknown);
  window_add(&d->window);
  // On failure just the slot and the window have to be given back, because the watcher and the
  // colour listener are set up after this point.
  if (window_open(&d->window) != STATUS_OK) {
    if (d->placement_slot < kPlacementRemembered) g_slots &= ~(1u << d->placement_slot);
    window_remove(&d->window);
    return STATUS_DENIED;
  }
  movie_watcher_add(&d->movie_watcher);
  view_colour_tables(nullptr, kColourTablesRebuild, movie);
  colour_listener_init(&d->colour_listener);
  d->colour_listener.callback = scene_list_colours_changed;
  d->colour_listener.user_data = d;
  d->colour_listener.mask = 1;
  columns_load(d);
  // Keeps the first layout from reading header edges that have not been set yet and overwriting
  // the fractions just loaded.
  d->columns_width = 0;
  // This split serves when the list's look turns out to have no thumbnails. Otherwise
  // gadgets_build replaces it with the stored one.
  if (d->split == 0 && !d->thumbnails_exist) d->split = kSplitReopened;
  gadgets_build(d, true);
  d->anchor_row = -1;
  d->current_row = 0;
  // The order matters: the remembered scene is searched for in the rows, the x-sheet rows come
  // from the current scene that search finds, and the pane rule counts those x-sheets.
  scene_rows_build(d);
  position_restore(d);
  selection_clear(d);
  xsheet_rows_refresh(d);
  xsheet_pane_rule(d);
  name_take(d);
  lists_reload(d);
  // position_restore wrote the scroll straight into the list's fields. It is applied once more
  // here, now that lists_reload has given the list its rows.
  if (d->built) list_scroll_to(&d->scene_list, d->scene_list.top_row, d->scene_list.top_offset, 0);
  scene_list_buttons_update(d, 0);
  markers_menu_update(d);
  scene_list_layout(d);
  return STATUS_OK;
}

// Computes every box anew from the window size, the split and the column fractions, then redraws.
// The order inside counts: drags are taken in before the edges are overwritten, and all boxes are
// emptied before the new ones are set.
void scene_list_layout(SceneListDialog* d) {
  if (!d->built) return;
  d->layout_pending = false;
  fractions_take(d);
  gadgets_hide(d);
  const int32_t W = d->window.width, H = d->window.height;
  const int32_t m = d->margin, g = d->gap;
  auto height_of = [](const GadgetRecord& gadget) { return std::max(gadget.box.min_height, 12); };
  const int32_t rh = std::max(height_of(d->name_field.gadget), height_of(d->close.gadget));
  // The top band: name label, field, Help and Close; under it the marked-only box and the
  // Thumbnails control.
  int32_t y = g;
  const int32_t close_w = d->close.gadget.box.min_width + 2 * m;
  const int32_t help_w = d->help.gadget.box.min_width + 2 * m;
  const int32_t label_w = d->name_label.gadget.box.min_width;
  d->close.gadget.box.rect = {W - m - close_w, y, W - m, y + rh};
  d->help.gadget.box.rect = {W - 2 * m - close_w - help_w, y, W - 2 * m - close_w, y + rh};
  d->name_label.gadget.box.rect = {m, y, m + label_w, y + rh};
  d->name_field.gadget.box.rect = {2 * m + label_w, y, W - 3 * m - close_w - help_w, y + rh};
  y += rh + g;
  d->marked_only.gadget.box.rect = {m, y, m + d->marked_only.gadget.box.min_width, y + rh};
  if (d->thumbnails_exist) {
    int32_t x = W - m;
    // Placed from the right edge leftwards, so "3" comes first and the Thumbnails control ends up
    // to the left of "1".
    for (int i = 2; i >= 0; --i) {
      const int32_t bw = std::max(d->size_buttons[i].gadget.box.min_width, rh);
      d->size_buttons[i].gadget.box.rect = {x - bw, y, x, y + rh};
      x -= bw + 1;
    }
    d->thumbnails.gadget.box.rect = {x - m - d->thumbnails.gadget.box.min_width, y, x - m, y + rh};
  }
  y += rh + g;
  // In a window too low for the panes, they keep the empty boxes from gadgets_hide and just the
  // top band is shown.
  if (H >= 4 * d->gap) {
    // The boundary between the panes.
    const int32_t inner = W - 2 * m;
    // The product is formed in 64 bits so that a wide window cannot overflow it. With margin 10,
    // inner width 800 and split 8192 the boundary is 10 + 12544 * 800 / 20480 = 500.
    int32_t B = m + int32_t(int64_t(d->split + kSplitOffset) * inner / kSplitScale);
    // When the x-sheet list would be narrower than its minimum, the scene pane takes the whole
    // width. The split itself is not changed, so the pane returns once the window is wide enough.
    if (B > W - m - xsheet_list_min_width(d)) B = W - m;
    // The scene pane.
    const int32_t bw = widest(d->scene_buttons, kSceneButtons);
    const int32_t pane_right = B;
    const int32_t edit_w = std::max(bw, d->edit_scene.gadget.box.min_width * 5 / 4) * 3 / 2;
    d->edit_scene.gadget.box.rect = {std::max(m, pane_right - edit_w), y, pane_right, y + rh};
    d->scenes_label.gadget.box.rect = {m, y, std::max(m, pane_right - edit_w - m), y + rh};
    const int32_t top = y + rh + g;
    const int32_t buttons_h = buttons_rows_height(kSceneButtons, m, pane_right, bw, rh, g);
    // The list keeps at least two rows of height. In a low window the buttons are pushed past the
    // lower edge rather than squeezing the list away.
    const int32_t list_bottom = std::max(top + 2 * rh, H - g - buttons_h);
    const int32_t header_h = std::max(d->header.gadget.box.min_height, rh);
    d->header.gadget.box.rect = {m, top, pane_right, top + header_h};
    d->scene_list.gadget.box.rect = {m, top + header_h, pane_right, list_bottom};
    buttons_flow(d->scene_buttons, kSceneButtons, m, pane_right, list_bottom + g, bw, rh, g);
    const int32_t list_width = pane_right - m;
    // A very narrow pane keeps the earlier column positions, so that the fractions are not worked
    // out again from a width of a few pixels.
    if (list_width - 2 * g > 10) {
      d->columns_width = list_width;
      for (int i = 0; i < 3; ++i) d->column_x[i] = d->column_fractions[i] * list_width / 255;
    }
    // Copying the computed edges makes both arrays equal, so the next fractions_take sees a
    // difference only where the user dragged. The fourth edge is the end of the list.
    for (int i = 0; i < 3; ++i) d->header_edges[i] = d->column_x[i];
    d->header_edges[3] = d->columns_width;
    // The x-sheet pane.
    if (B < W - m) {
      const int32_t sizer_w = m + 2;
      d->pane_sizer.gadget.box.rect = {B, top, B + sizer_w, list_bottom};
      // 17/80 is the same share as 4352 / 20480, so the leftmost place of the bar is exactly split
      // 0. Equal y limits let it move sideways only.
      d->pane_sizer.min_x = m + 17 * inner / 80;
      d->pane_sizer.max_x = W - m - sizer_w;
      d->pane_sizer.min_y = d->pane_sizer.max_y = top;
      d->pane_sizer_value.x = B;
      d->pane_sizer_value.y = top;
      const int32_t left = B + sizer_w;
      const int32_t toggle_w = rh;
      d->xsheets_label.gadget.box.rect = {left, y, W - m - toggle_w - m, y + rh};
      d->tools_toggle.gadget.box.rect = {W - m - toggle_w, y, W - m, y + rh};
      int32_t xsheet_bottom = H - g;
      // With the buttons hidden, the x-sheet list runs down to the bottom gap instead.
      if (!d->tools_value.choice) {
        const int32_t xw = widest(d->xsheet_buttons, kXsheetButtons);
        const int32_t xh = buttons_rows_height(kXsheetButtons, left, W - m, xw, rh, g);
        xsheet_bottom = std::max(top + 2 * rh, H - g - xh);
        buttons_flow(d->xsheet_buttons, kXsheetButtons, left, W - m, xsheet_bottom + g, xw, rh, g);
      }
      d->xsheet_list.gadget.box.rect = {left, top, W - m, xsheet_bottom};
    }
  }
  scene_list_view_apply(d);
  for (GadgetRecord* gadget = d->window.gadgets; gadget; gadget = gadget->next) {
    gadget->flags |= GADGET_ACTIVE;
  }
  // The scene and x-sheet buttons are missing from these updates because buttons_flow has already
  // updated each one as it placed it.
  label_update(&d->name_label);
  input_update(&d->name_field);
  button_update(&d->help);
  button_update(&d->close);
  control_update(&d->marked_only);
  if (d->thumbnails_exist) {
    control_update(&d->thumbnails);
    for (ButtonGadget& b : d->size_buttons) button_update(&b);
  }
  label_update(&d->scenes_label);
  header_update(&d->header);
  list_update(&d->scene_list);
  sizer_update(&d->pane_sizer);
  label_update(&d->xsheets_label);
  list_update(&d->xsheet_list);
  button_update(&d->tools_toggle);
  button_update(&d->edit_scene);
  dialog_redraw(&d->window);
}

// Turns the bar's position back into a split, the reverse of the sum in scene_list_layout. With
// margin 10 and inner width 800, x = 500 gives 490 * 20480 / 800 - 4352 = 8192. The split, not the
// pixel position, is what is kept, so the panes keep their shares when the window is resized.
void scene_list_split_dragged(SceneListDialog* d) {
  const int32_t inner = d->window.width - 2 * d->margin;
  if (inner < xsheet_list_min_width(d)) {
    d->split = kSplitCollapsed;
  } else {
    const int32_t split =
        int32_t(int64_t(d->pane_sizer_value.x - d->margin) * kSplitScale / inner) - kSplitOffset;
    d->split = std::clamp(split, 0, kSplitCollapsed);
  }
  scene_list_layout(d);
}

// Expects the list value to hold the new row already and brings the name field, x-sheet rows, pane
// and buttons into line with it. A row without a scene leaves current_entry null, which the later
// steps accept.
void scene_list_current_changed(SceneListDialog* d) {
  const int32_t row = int32_t(d->scene_list_value.choice);
  const SceneRow* current = scene_row_at(d, row);
  d->current_row = row;
  d->current_entry = current ? current->entry : nullptr;
  if (d->current_entry && d->movie) {
    // The tag is in bits 2 to 4 of the flags. Flags of 0x0C mean tag 3, so the menu's choice
    // becomes 10.
    const uint32_t tag = (d->current_entry->flags >> 2) & 7;
    d->scene_button_values[kButtonMarkers].choice = tag + 7;
  }
  name_take(d);
  xsheet_rows_refresh(d);
  xsheet_pane_rule(d);
  lists_reload(d);
  scene_list_buttons_update(d, 1);
}

void scene_list_set_movie(SceneListDialog* d, MovieRecord* movie) {
  if (!movie) {
    // The position is saved before the movie id and the rows change, since position_remember reads
    // both.
    if (is_open(d)) position_remember(d);
    d->movie = nullptr;
    d->movie_id = 0;
    d->scene_rows = nullptr;
    d->xsheet_rows = nullptr;
    d->current_entry = nullptr;
    if (!is_open(d)) return;
    title_make(d);
  } else {
    // Setting the movie already shown changes nothing, so the selection and a half-typed name
    // survive.
    if (movie->id == d->movie_id && d->movie) return;
    if (is_open(d) && d->movie) position_remember(d);
    d->movie = movie;
    d->movie_id = movie->id;
    // A closed dialog just notes the movie; rows and gadgets come with the next opening.
    if (!is_open(d)) return;
    movie_load(movie, 0);
    scene_rows_build(d);
    position_restore(d);
    xsheet_rows_refresh(d);
    xsheet_pane_rule(d);
    title_make(d);
  }
  selection_clear(d);
  name_take(d);
  lists_reload(d);
  scene_list_buttons_update(d, 1);
  markers_menu_update(d);
}

void scene_list_movie_changed(MovieWatcher* watcher, MovieRecord* movie, int32_t code) {
  auto* d = reinterpret_cast<SceneListDialog*>(watcher->word);
  if (code == kMovieDeviceChanged || code == 6 || code == 7 || !d->movie_id) return;
  if (code == kMovieScenesChanged && movie) {
    // A change in the scenes of another movie is of no concern here. Ids are compared without
    // their low 8 bits, as in row_matches.
    if ((movie->id & ~0xFFu) != (d->movie_id & ~0xFFu)) return;
    scene_rows_build(d);
  } else {
    // The movie is looked up again by id because the old record may be gone. If it is not found
    // the list is emptied but movie_id stays, so a later change can find the movie again.
    d->movie = movie_find(d->movie_id);
    if (d->movie) {
      movie_load(d->movie, 1);
      scene_rows_build(d);
    } else {
      d->scene_rows = nullptr;
    }
    title_make(d);
  }
  // Bit 30 follows the rows still selected, renumbered in list order.
  if (d->movie) {
    for (SceneEntry* e = d->movie->scenes; e; e = e->next) e->flags &= ~kEntrySelected;
  }
  uint32_t n = 0;
  for (SceneRow* r = d->scene_rows; r; r = r->next) {
    if (!r->selection) continue;
    // Numbers close up when selected rows have vanished: rows numbered 1 and 3 become 1 and 2.
    r->selection = ++n;
    r->entry->flags |= kEntrySelected;
  }
  d->selected_count = n;
  int32_t index = 0;
  bool found = false;
  for (SceneRow* r = d->scene_rows; r; r = r->next, ++index) {
    // The current scene is found by movie key and scene id rather than by its old row number or
    // entry pointer, since either may have changed in the rebuild. This must happen before
    // xsheet_rows_refresh, which can reset both values.
    if (d->current_movie_key && r->entry->key == d->current_movie_key &&
        r->entry->scene_id == d->current_scene_id) {
      found = true;
      break;
    }
  }
  if (found) {
    d->scene_list_value.choice = uint32_t(index);
    d->current_row = index;
    d->current_entry = scene_row_at(d, index)->entry;
    // A scene just registered or renamed here becomes current with its name; the scene whose
    // name the field took keeps what the user typed there since.
    if (d->current_movie_key != d->named_movie_key || d->current_scene_id != d->named_scene_id) name_take(d);
  } else {
    // When the current scene is gone, the same row number is kept, so after a deletion the scene
    // that moved up becomes current. If the list is now shorter than that, the first row is taken,
    // or none.
    const SceneRow* r = scene_row_at(d, int32_t(d->scene_list_value.choice));
    if (!r) {
      d->scene_list_value.choice = 0;
      r = d->scene_rows;
    }
    d->current_entry = r ? r->entry : nullptr;
    d->target_xsheet = 0;
    name_take(d);
  }
  xsheet_rows_refresh(d);
  xsheet_pane_rule(d);
  lists_reload(d);
  // The current scene (a new one, or one a rename or a sort moved) is scrolled into view.
  if (found && d->built) list_select_row(&d->scene_list, d->scene_list_value.choice);
  scene_list_buttons_update(d, 1);
  markers_menu_update(d);
}

void scene_list_colours_changed(ColourListener* listener, MovieRecord* movie) {
  auto* d = static_cast<SceneListDialog*>(listener->user_data);
  if (!is_open(d) || !d->built) return;
  // A null movie stands for a change that concerns all movies, so the lists are drawn again then
  // too. The rows stay the same, so no reload is needed.
  if (movie && (movie->id & ~0xFFu) != (d->movie_id & ~0xFFu)) return;
  list_update(&d->scene_list);
  list_update(&d->xsheet_list);
}

void scene_list_buttons_update(SceneListDialog* d, int redraw) {
  if (!d->built) return;
  const bool no_scene = d->scene_rows == nullptr;
  const bool no_xsheet = d->xsheet_rows == nullptr;
  // A button is touched only when its state really changes, which avoids flicker and needless
  // drawing. Callers pass redraw as 0 when a full layout follows anyway.
  auto grey = [&](ButtonGadget& b, bool off) {
    const bool is_off = (b.gadget.flags & GADGET_INACTIVE_LOOK) != 0;
    if (is_off == off) return;
    b.gadget.flags ^= GADGET_INACTIVE_LOOK;
    if (redraw) button_update(&b);
  };
  // New scene and Load file are left out on purpose, as they are the ways to fill an empty list.
  for (int i : {kButtonRename, kButtonDuplicate, kButtonDelete, kButtonMarkers, kButtonProperties,
                kButtonSaveFile}) {
    grey(d->scene_buttons[i], no_scene);
  }
  // Making or loading an x-sheet needs just a scene to put it in, while the group below needs an
  // existing x-sheet.
  grey(d->xsheet_buttons[kButtonNewXsheet], no_scene);
  grey(d->xsheet_buttons[kButtonLoadXsheet], no_scene);
  grey(d->edit_scene, no_scene);
  for (int i : {kButtonXsheetRename, kButtonXsheetDuplicate, kButtonXsheetDelete,
                kButtonSaveXsheet}) {
    grey(d->xsheet_buttons[i], no_xsheet);
  }
}

void markers_menu_update(SceneListDialog* d) {
  // Bit n stands for entry n of markers_texts, with the title as 0. Entries 1 and 2 start
  // disabled, and a scene for which one of them makes sense enables it; a mixed selection enables
  // both.
  uint32_t mask = 0x6;
  if (d->scene_rows) {
    bool comment = false;
    auto concern = [&](const SceneEntry* e) {
      if (e->data_text[0]) comment = true;
      if (e->flags & kEntryNoMark) mask &= ~0x2u;
      else mask &= ~0x4u;
    };
    // Selected scenes go before the current one. The current scene counts only when nothing is
    // selected.
    if (d->selected_count) {
      for (const SceneRow* r = d->scene_rows; r; r = r->next) {
        if (r->selection) concern(r->entry);
      }
    } else if (d->current_entry) {
      concern(d->current_entry);
    }
    if (!comment) mask |= 0x40;
  }
  // The menu counts its entries after the title from 0.
  d->scene_buttons[kButtonMarkers].disabled_entries = mask >> 1;
}

void scene_list_name_reopen(SceneListDialog* d) {
  if (!d->built) return;
  // The focus is set before the update, so that the field is drawn as the one taking the keys.
  d->window.focus_gadget = &d->name_field.gadget;
  input_update(&d->name_field);
}

void scene_list_close_if_open(SceneListDialog* d, int32_t flag) {
  if (is_open(d)) scene_list_teardown(d, flag);
}

// A non-zero flag releases only the gadgets and keeps window, rows and watchers for a rebuild
// through scene_list_open. With 0 the dialog is closed for good: settings and position are stored,
// and everything registered at opening is taken back.
void scene_list_teardown(SceneListDialog* d, int32_t flag) {
  if (flag) {
    position_remember(d);
    gadgets_release(d);
    return;
  }
  // Must run while the rows and the list's scroll are still there, so it precedes both releases.
  position_remember(d);
  while (MessageRequest* r = d->message_windows) message_window_close(r, 0);
  if (d->pending_question) message_window_close(d->pending_question, 0);
  if (d->file_request.selector) file_request_close(&d->file_request, 0);
  std::free(d->movie_name_copy);
  d->movie_name_copy = nullptr;
  // Comes before the rows are freed, because the lists point into them, and before settings_store,
  // because it takes in the last column drags.
  gadgets_release(d);
  scene_row_blocks_free(d);
  settings_store(d);
  if (d->placement_slot < kPlacementRemembered) g_slots &= ~(1u << d->placement_slot);
  // Asks for the real position first, as the user may have moved the window since it was opened.
  x11_window_position_get(&d->window);
  int32_t** g = d->remembered_geometry;
  // Storing a real width replaces the -1 that placement left, so the next dialog can open here. A
  // window without a size, or a missing pointer, leaves the old values alone.
  if (d->window.width && d->window.height && g[0] && g[1] && g[2] && g[3]) {
    *g[0] = d->window.x;
    *g[1] = d->window.y;
    *g[2] = d->window.width;
    *g[3] = d->window.height;
  }
  // Both are unlinked before the window goes, so that no later movie or colour change calls back
  // into a closed dialog.
  movie_watcher_remove(&d->movie_watcher);
  colour_listener_unlink(&d->colour_listener);
  display_views_close();
  window_remove(&d->window);
}

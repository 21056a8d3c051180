// The palette page's gadgets and the entry list's context menu.
#include "windows/picture/palette_events.h"

#include <algorithm>
#include <cstdio>

#include "capture/canvas_load.h"
#include "capture/item_switch.h"
#include "capture/sublayers.h"
#include "files/file_requests.h"
#include "foundation/key_map.h"
#include "gui/button.h"
#include "gui/list_view.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "windows/level/level_window.h"
#include "windows/picture/drawing_state.h"
#include "windows/picture/painting_input.h"
#include "windows/picture/palette_attach.h"
#include "windows/picture/palette_colours.h"
#include "windows/picture/panel_events.h"
#include "windows/picture/panel_file_requests.h"
#include "windows/picture/picture_operations.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"
#include "windows/picture/value_popup.h"
#include "files/message_texts.h"
#include "windows/picture/picture_texts.h"

namespace {

// Turns messages from the palette page's gadgets into changes of the window state, the entry rows
// and the panel. palette_event dispatches on the gadget code; clicks in the entry list and answers
// from its context menu are then split by the kind of row, and codes it does not know go on to
// panel_file_gadget. Most handlers turn palette coupling off, record the row in palette_target and
// then start an attach, a file request or a picture operation, which take their arguments from the
// window. The row record's kind word is shared state: it holds the row's type, its two mark bits
// and its opacity or code. The changes helper brings the panel and the level window up to date
// afterwards.
constexpr uint32_t kHidden = 0x20, kLocked = 0x40;
constexpr uint32_t kPendingEntryName = 0x600000;
// Both bits are cleared together when a sublayer row is chosen or its opacity is set.
constexpr uint32_t kFillRects = kInputFillKept | kInputRepeatRect;
constexpr uint32_t kHalfOnMask = 0x4000, kHalfOn = 0x4002;
constexpr uint32_t kDoubleClickFlag = 0x40000;  // a list's release of a double click
constexpr uint32_t kSeedColoursSet = 0x2000000;

enum RowKind { kRowScope, kRowOfPalette, kRowOfSublayer };

// The palette bit is tested first, so a row that carries it counts as a palette whatever
// row_is_sublayer would say. Whatever is neither falls through to a scope row.
RowKind kind_of(const SublayerEntry* e) {
  if (e->kind & kRowPalette) return kRowOfPalette;
  return row_is_sublayer(e) ? kRowOfSublayer : kRowScope;
}
// The low four bits number the scope: 0 is the movie scope, and the handlers here accept values up
// to 4 for loading and making palettes.
uint32_t scope_of(const SublayerEntry* e) { return e->kind & 0xF; }

// The callers store the new value before calling this, so a gadget that is skipped because it is
// detached, invisible or inactive still holds the right value.
void redraw(PictureWindow* w, GadgetRecord* g) {
  if (w->panel.attached && (g->flags & GADGET_VISIBLE) && (g->flags & GADGET_ACTIVE)) notify_activate(g);
}

bool batch_runs(const PictureWindow* w) { return (w->state.flags & kPictureFlagBatch) != 0; }
bool model_sheet_shown(const PictureWindow* w) { return (w->panel.model_sheet.value.choice & 1) != 0; }

// The entry list's row made current again (its gadget follows), and its record.
SublayerEntry* reload_at(PictureWindow* w, int32_t row) {
  SublayerEntry* e = sublayer_row_at(&w->state, row);
  // A row number kept from an earlier click may no longer exist after the list was rebuilt. Null
  // is then returned with the selection unchanged, and callers must stop.
  if (!e) return nullptr;
  PanelList& list = w->panel.entry_list;
  if (list.value.choice != uint32_t(row)) {
    list.value.choice = uint32_t(row);
    if (w->panel.attached && (list.gadget.gadget.flags & GADGET_ACTIVE)) list_select_row(&list.gadget, uint32_t(row));
  }
  w->state.sublayer_list_row = row;
  return e;
}

// The colour section's page follows: 1 relayout, 2 the slots redrawn, 4 the colours to the
// level window.
void changes(PictureWindow* w, uint32_t bits) {
  // The bits combine: 5 sets the page again and then sends the colours, 4 sends the colours alone,
  // and 0 does nothing.
  if (bits & 1) picture_panel_page_set(w, w->panel_page);
  if (bits & 2) {
    for (PanelButton& pen : w->panel.pens) redraw(w, &pen.gadget.gadget);
    redraw(w, &w->panel.target.gadget.gadget);
  }
  if (bits & 4) level_window_colour_sync(w, 1);
}

void palette_colours_on(PictureWindow* w) {
  PanelCheck& c = w->panel.palette_colours;
  if (c.value.choice & 1) return;
  c.value.choice |= 1;
  redraw(w, &c.gadget.gadget);
}

void entry_name_set(PictureWindow* w, const char* name) {
  SidePanel* p = &w->panel;
  // A name longer than the field is cut to fit, and a null name empties it. The source must not be
  // entry_name_text itself, because snprintf does not allow overlapping buffers.
  std::snprintf(p->entry_name_text, sizeof p->entry_name_text, "%s", name ? name : "");
  redraw(w, &p->entry_name.gadget.gadget);
}

// The buttons act on the row the list last chose: a scope (0..4, or a sublayer for a load).
void target_set(PictureWindow* w, const SublayerEntry* e) {
  PaletteTarget& t = w->palette_target;
  t.target_flags = e->kind;
  // This is a pointer to the panel's text field and not a copy, so text typed later is what the
  // target shows. The code below keeps only its low eight bits.
  t.entry_name = w->panel.entry_name_text;
  t.code = uint8_t(w->panel.palette_code.value.magnitude);
}

void file_request_close_open(PictureWindow* w) {
  if (w->files.request.selector) file_request_close(&w->files.request, 0);
}

// 222 "New palette" and 223 "Load palette" (224 comes here after its own steps).
void palette_new_or_load(PictureWindow* w, bool load) {
  if (!w->state.sublayers) return;
  panel_coupling_off(w);
  // The row comes from palette_target, not from the list's current choice, so whoever leads here
  // must have stored the row first.
  SublayerEntry* e = reload_at(w, w->palette_target.row);
  if (!e || kind_of(e) == kRowOfPalette) return;
  const bool scope = kind_of(e) == kRowScope && scope_of(e) <= 4;
  // Only loading accepts a sublayer row, and only one with stored data; a new palette needs a
  // scope row numbered 0 to 4.
  const bool sublayer = load && kind_of(e) == kRowOfSublayer && e->stored_data;
  if (!scope && !sublayer) return;
  target_set(w, e);
  if (load) {
    panel_file_request_start(w, kPanelFileLoadPalette);
    return;
  }
  // An open file request is closed before the new palette is attached; the load path above has
  // already left by its own request.
  file_request_close_open(w);
  palette_attach(w, 0, kAttachNew);
}

void palette_load_for_row(PictureWindow* w, bool sublayer_row) {
  // While the model sheet is shown the page and its flags stay as they are, but the load below
  // still starts.
  if (!model_sheet_shown(w)) {
    palette_colours_on(w);
    entry_name_set(w, "");
    w->panel_page = kPagePalette;
    if (sublayer_row) {
      // A sublayer row sets both row flags, while a scope row sets the first and clears the
      // second. kPanelDelete later reads the second one to decide between deleting a sublayer and
      // deleting a palette.
      w->state.flags |= kDisplayScopeRow | kDisplaySublayerRow;
    } else {
      w->state.flags |= kDisplayScopeRow;
      w->state.flags &= ~kDisplaySublayerRow;
    }
    changes(w, 1);
  }
  palette_new_or_load(w, true);
}

// The current pen slot chosen again after its palette went, with its colours shown.
void slot_reselect(PictureWindow* w) {
  pen_slot_select(w, w->pen_page, 0);
  changes(w, 2);
}

void palette_delete(PictureWindow* w) {
  if (!w->palette.handle_ref) return;
  panel_coupling_off(w);
  palette_attach(w, 0, kAttachDelete);
  // The slot is chosen again only after the palette has been deleted, so that it is worked out
  // from what remains.
  slot_reselect(w);
}

void operation(PictureWindow* w, int32_t code) {
  // picture_operation_start receives only the window, so the code has to be stored before the
  // call.
  w->input.operation_code = code;
  picture_operation_start(w);
}

// A sublayer row's state changed: the masks, the layers' fill colours and the level window follow.
void sublayer_state_changed(PictureWindow* w, int32_t row) {
  panel_entry_list_redraw(w, row);
  sublayer_masks_update(&w->state);
  // The eight fill colours were found under the old masks, so they are reset and their flag is
  // cleared along with them.
  std::fill(w->state.seed_colours, w->state.seed_colours + 8, 0xFFFFu);
  w->state.flags &= ~kSeedColoursSet;
  level_window_colour_sync(w, 3);
}

void mark_toggle(PictureWindow* w, SublayerEntry* e, int32_t row, bool locked) {
  // The two marks exclude each other. With kLocked set (0x40), toggling kHidden gives 0x60 and
  // then 0x20 once the other bit is removed; toggling it again gives 0.
  const uint32_t bit = locked ? kLocked : kHidden, other = locked ? kHidden : kLocked;
  e->kind = (e->kind ^ bit) & ~other;
  sublayer_state_changed(w, row);
}

void sublayer_row(PictureWindow* w, MessageRecord* m, SublayerEntry* e, int32_t row, bool mark_column) {
  PictureWindowState* s = &w->state;
  SidePanel* p = &w->panel;
  sublayer_depth_warn(s, e);
  if (mark_column) {
    // A click in the mark column changes only the mark. It returns before the code below, so the
    // current sublayer row, the drawing sublayer and the page stay the same.
    mark_toggle(w, e, row, keymap_lookup_buttons(m->flags, kHalfOnMask) == kHalfOn);
    return;
  }
  if (m->flags & kDoubleClickFlag) {
    // The old row is kept so that both rows can be repainted after entry_row has moved: the old
    // one through sublayer_state_changed, the new one by the call after it.
    const int32_t old = w->entry_menu.entry_row;
    e->kind = (e->kind ^ kHidden) & ~kLocked;
    w->entry_menu.entry_row = row;
    sublayer_state_changed(w, old);
    panel_entry_list_redraw(w, row);
  } else if (row != w->entry_menu.entry_row) {
    const int32_t old = w->entry_menu.entry_row;
    w->entry_menu.entry_row = row;
    panel_entry_list_redraw(w, old);
    panel_entry_list_redraw(w, row);
  }
  if (!model_sheet_shown(w)) {
    palette_colours_on(w);
    s->flags |= kDisplayScopeRow | kDisplaySublayerRow;
    w->panel_page = kPagePalette;
  }
  // The delete button is updated after the page flags above are set, and flag 1 redraws it only if
  // its state changed.
  picture_panel_delete_button_update(w, e, 1);
  s->flags &= ~kFillRects;
  morph_button_look_set(w);
  const uint32_t opacity = row_opacity(e);
  // The slider is touched only when the value differs, which spares a redraw when rows of equal
  // opacity are clicked in turn.
  if (p->sublayer_opacity.value.position != opacity) {
    p->sublayer_opacity.value.position = opacity;
    s->sublayer_opacity = int32_t(opacity);
    if (p->attached && (p->sublayer_opacity.gadget.gadget.flags & GADGET_ACTIVE)) scroller_update(&p->sublayer_opacity.gadget);
  }
  // The shift binds first, then the mask, then the comparison: a two-bit mode of 1 gives 1, while
  // 0, 2 and 3 give 0.
  const uint32_t linear = (e->kind >> kSublayerModeShift & 3) == 1 ? 1 : 0;
  if (p->linear.value.choice != linear) {
    p->linear.value.choice = linear;
    s->linear_colour_space = uint8_t(linear);
    redraw(w, &p->linear.gadget.gadget);
    // The two range gadgets are redrawn with the colour space only once their ramps have been
    // built.
    if (p->ramps_built) {
      redraw(w, &p->range1.gadget.gadget);
      redraw(w, &p->range2.gadget.gadget);
    }
  }
  const int32_t layer = int32_t(row_layer(e));
  // The change and duplicate menus are preset to the sublayer after this one. Layer 2 gives value
  // 3 and bits 1 << 3 = 8, the same pairing of value and bit that palette_event stores for those
  // menus.
  s->change_to_value = s->duplicate_as_value = layer + 1;
  s->change_to_bits = s->duplicate_as_bits = 1u << (layer + 1);
  palette_select(w, nullptr, 0);
  // If the row's layer is already the drawing sublayer, only the colours and mask are sent.
  // Otherwise the layer and its menu are changed first, and flag 2 is added so that the strip's
  // thumbnails are redrawn too.
  if (layer == s->draw_layer) {
    level_window_colour_sync(w, 1);
  } else {
    draw_layer_select(s, layer);
    p->sublayer.value.choice = uint32_t(layer);
    redraw(w, &p->sublayer.gadget.gadget);
    level_window_colour_sync(w, 3);
  }
  changes(w, 1);
}

void palette_row(PictureWindow* w, SublayerEntry* e, int32_t row) {
  // The palette is made current before the model sheet test, so a click still changes the palette
  // while that sheet keeps the page.
  palette_select(w, e, row);
  level_window_colour_sync(w, 2);
  if (model_sheet_shown(w)) return;
  palette_colours_on(w);
  w->panel_page = kPagePalette;
  // The palette may have a handle but no record; the name field is then emptied instead of showing
  // a name from names[0].
  const AttributeRecord* r = w->palette.handle_ref ? attribute_record(*w->palette.handle_ref) : nullptr;
  entry_name_set(w, r ? w->palette.names[0] : "");
  // These eight bits hold the code of a palette row. In a sublayer row the same bits hold the
  // opacity, so the row's kind must be known before they are read or written.
  w->panel.palette_code.value.magnitude = e->kind >> kRowOpacityShift & 0xFF;
  redraw(w, &w->panel.palette_code.gadget.gadget);
  w->state.flags = (w->state.flags | kDisplayPaletteRow) & ~(kDisplayScopeRow | kDisplaySublayerRow);
  changes(w, 1);
}

void scope_row(PictureWindow* w, SublayerEntry* e) {
  const uint32_t kind = scope_of(e);
  if (kind == kRowOwnerPicture) {
    // An owner row acts only while the palette page is open. If colour_editor_mode reports a
    // change, 5 sets the page again and sends the colours; otherwise nothing follows.
    if (w->panel_page == kPagePalette) changes(w, colour_editor_mode(w, 0, 0, 0) ? 5 : 0);
    return;
  }
  // entry_list clears this flag before each choice, so it stays set only for the movie scope. It
  // is set ahead of the model sheet test and therefore holds there too.
  if (kind == 0) w->state.flags |= kDisplayMovieScope;
  if (model_sheet_shown(w)) return;
  palette_colours_on(w);
  w->panel_page = kPagePalette;
  target_set(w, e);
  entry_name_set(w, "");
  w->state.flags = (w->state.flags | kDisplayScopeRow) & ~kDisplaySublayerRow;
  changes(w, 1);
}

// Opens the context menu for the list's row; false when the row has none.
bool menu_open(PictureWindow* w, MessageRecord* m, SublayerEntry* e, int32_t row, bool mark_column) {
  EntryMenu& menu = w->entry_menu;
  SidePanel* p = &w->panel;
  // The order in which items are added is what menu_answer decodes by position, so the two must
  // change together. The longest menu has five items, which with the closing null fills the six
  // places of menu.items.
  int32_t n = 0, marked = -1;
  switch (kind_of(e)) {
    case kRowOfPalette:
      menu.items[n++] = message_text_shown(kTextPaintSetPalette);
      menu.items[n++] = message_text_shown(kTextPaintSavePalette);
      menu.items[n++] = message_text_shown(kTextPaintDeletePalette);
      break;
    case kRowOfSublayer:
      menu.items[n++] = message_text_shown(kTextOff);
      menu.items[n++] = message_text_shown(kTextOn);
      menu.items[n++] = message_text_shown(kTextPaintInactive);
      // The last two sublayer items need stored data, no running batch and a click outside the
      // mark column. They stand last, so leaving them out does not shift positions 0 to 2.
      if (e->stored_data && !batch_runs(w) && !mark_column) {
        menu.items[n++] = message_text_shown(kTextPaintLoadPalette);
        menu.items[n++] = message_text_shown(kTextPaintDeleteSub);
      }
      // The marked position mirrors menu_answer: kHidden is 1, kLocked is 2, and neither bit is 0.
      marked = (e->kind & kHidden) ? 1 : (e->kind & kLocked) ? 2 : 0;
      break;
    default:
      // False lets entry_list go on and treat the click as an ordinary choice of the row.
      if (scope_of(e) > 4) return false;
      menu.items[n++] = message_text_shown(kTextPaintLoadPalette);
      break;
  }
  menu.items[n] = nullptr;
  value_popup_bind(w, menu.items);
  // The value record points at menu.items in the window, so the array outlives this call while the
  // popup is up. A marked value of -1 becomes 0xFFFFFFFF, meaning no item is marked.
  w->popup_value = GadgetValue{kEntryMenuCode, marked < 0 ? 0xFFFFFFFFu : uint32_t(marked), VALUE_ARRAY_RAW, menu.items};
  menu.row = row;
  // If the popup cannot be opened the click still counts as used, but open and LIST_MENU_SERVED
  // are left unset, so no answer is awaited.
  if (choice_button_reinit(&w->popup, m->x, m->y) != STATUS_OK) return true;
  menu.open = true;
  p->entry_list.gadget.list_flags |= LIST_MENU_SERVED;
  return true;
}

void menu_answer(PictureWindow* w, uint32_t item) {
  EntryMenu& menu = w->entry_menu;
  // Both marks of an open menu are cleared before any test can return, or later menu requests
  // would be ignored.
  menu.open = false;
  w->panel.entry_list.gadget.list_flags &= ~LIST_MENU_SERVED;
  SublayerEntry* e = reload_at(w, menu.row);
  // An answer without a choice, such as 0xFFFFFFFF, is caught by the upper bound.
  if (!e || item >= 5) return;
  const int32_t row = menu.row;
  switch (kind_of(e)) {
    case kRowOfPalette:
      panel_coupling_off(w);
      w->palette_target.row = w->palette_target.row_saved = row;
      // The row's palette is made current first, because the set, save and delete steps act on
      // w->palette and not on the row. The calls back into palette_event pass a null message, so
      // they cannot be taken for another menu answer.
      palette_row(w, e, row);
      if (item == 0) palette_event(w, nullptr, kPanelSetPalette);
      else if (item == 1) palette_event(w, nullptr, kPanelSavePalette);
      else if (item == 2) palette_delete(w);
      return;
    case kRowOfSublayer: {
      if (item <= 2) {
        const uint32_t want = item == 1 ? kHidden : item == 2 ? kLocked : 0;
        // Choosing the state the row already has ends here, so the fill colours are not reset for
        // nothing.
        if ((e->kind & (kHidden | kLocked)) == want) return;
        e->kind = (e->kind & ~(kHidden | kLocked)) | want;
        sublayer_state_changed(w, row);
      } else if (item == 3) {
        w->state.flags &= ~kDisplayMovieScope;
        w->palette_target.row = w->palette_target.row_saved = row;
        palette_load_for_row(w, true);
      } else if (!batch_runs(w)) {
        // The batch is tested again at the answer, since one may have begun while the menu was
        // open.
        operation(w, kOpDeleteSublayer);
        slot_reselect(w);
      }
      return;
    }
    default:
      if (item != 0) return;
      panel_coupling_off(w);
      // Unlike a click, which clears the flag in entry_list, a menu answer has to set or clear it
      // here.
      if (scope_of(e) == 0) w->state.flags |= kDisplayMovieScope;
      else w->state.flags &= ~kDisplayMovieScope;
      w->palette_target.row = w->palette_target.row_saved = row;
      palette_load_for_row(w, false);
      return;
  }
}

void entry_list(PictureWindow* w, MessageRecord* m) {
  ListGadget& list = w->panel.entry_list.gadget;
  const int32_t row = int32_t(w->panel.entry_list.value.choice);
  SublayerEntry* e = sublayer_row_at(&w->state, row);
  const bool mark_column = (list.list_flags & LIST_CHECK_PRESS) != 0;
  if (list.list_flags & LIST_MENU_REQUESTED) {
    // The request is taken once. While a menu is already open a further request is dropped, and
    // the row is not chosen either.
    list.list_flags &= ~LIST_MENU_REQUESTED;
    if (w->entry_menu.open) return;
    if (e && m && menu_open(w, m, e, row, mark_column)) return;
  }
  if (!e) return;
  sublayer_list_row_choose(&w->state, row);
  if (mark_column) {
    if (kind_of(e) == kRowOfSublayer) {
      list.list_flags &= ~LIST_DOUBLE_CLICK;
      sublayer_row(w, m, e, row, true);
      return;
    }
    // Another row pressed at its start: a press bound to dragging drags the list, any other
    // press chooses the row at once (the list keeps its release to itself).
    if (m) list_drag_begin(&list, m);
    // Once the list is being dragged, the row under the pointer is not chosen.
    if (list.list_flags & LIST_DRAG_SCROLL) return;
  } else if (m && !(m->flags & MESSAGE_RELEASE)) {
    // Outside the mark column a press is ignored and the release makes the choice.
    return;
  }
  panel_coupling_off(w);
  w->state.flags &= ~kDisplayMovieScope;
  // The row is stored before the handlers run, because the New and Load buttons later read it from
  // here.
  w->palette_target.row = w->palette_target.row_saved = row;
  switch (kind_of(e)) {
    case kRowOfPalette: palette_row(w, e, row); break;
    case kRowOfSublayer: sublayer_row(w, m, e, row, false); break;
    default: scope_row(w, e); break;
  }
  picture_info_line(w);
}

void colour_list(PictureWindow* w, MessageRecord* m) {
  if (!w->palette.handle_ref) return;
  PictureWindowState* s = &w->state;
  SidePanel* p = &w->panel;
  const bool setup = (p->palette_setup.value.choice & 1) && !(s->flags & kDisplayMovieScope);
  // Coupling is off during the pick on both paths. In setup only the state flag is lifted, and it
  // is set again further down.
  if (setup) s->flags &= ~kDisplayCoupling;
  else panel_coupling_off(w);
  const int32_t row = int32_t(p->colour_list.value.choice);
  palette_entry_pick(w, row, 1);
  palette_colours_on(w);
  // The pick may follow a link into another palette and move the selection, so the choice is read
  // again instead of reusing row.
  const int32_t index = int32_t(p->colour_list.value.choice);
  // names[0] is the palette's own name, so colour 3 is found at names[4]. An index at or beyond
  // the count gives an empty field.
  entry_name_set(w, index < w->palette.count ? w->palette.names[index + 1] : "");
  int32_t page = kPagePalette;
  if (setup) {
    s->flags |= kDisplayCoupling;
    // Setup leaves coupling on, so the check box is brought into line with the flag if it was off.
    if (!(p->coupling.value.choice & 1)) {
      p->coupling.value.choice |= 1;
      redraw(w, &p->coupling.gadget.gadget);
    }
    if (p->setup_menu.value.choice == 1) page = kPageColour;
  } else if (!m || keymap_lookup_buttons(m->flags, 0) != action_by_name("alt_menu1")) {
    // A click outside setup applies the colour's usage, name options and drawing sublayer; the
    // alt_menu1 combination takes the colour without them.
    colour_entry_apply(w, 3);
  }
  picture_info_line(w);
  if (page != w->panel_page || (s->flags & kPendingEntryName)) {
    s->flags &= ~kPendingEntryName;
    if (model_sheet_shown(w)) {
      // pen_page is held to 0..4 before it is used as an index, so -1 would use slot 0.
      s->colour_slots[std::clamp(w->pen_page, 0, 4)] |= 0xFF0000;
      changes(w, 4);
    } else if (page == kPagePalette) {
      w->panel_page = kPagePalette;
      changes(w, 5);
    } else {
      changes(w, colour_editor_mode(w, 0, 0, 0) ? 5 : 4);
    }
  } else if (page == kPagePalette) {
    // The page is already right, so only the colours are sent and the panel is not laid out again.
    changes(w, 4);
  } else {
    changes(w, colour_editor_mode(w, 0, 0, 0) ? 5 : 4);
  }
}

}  // namespace

// True means the code belongs here, not that something was done: handlers also return true when a
// batch runs or no palette is current.
bool palette_event(PictureWindow* w, MessageRecord* m, uint32_t code) {
  PictureWindowState* s = &w->state;
  SidePanel* p = &w->panel;
  // The window's one popup also serves the colour slots' menu: only an answer to the entry
  // list's own menu is taken here.
  if (code == kEntryMenuCode && m && payload_pointer(m, 8) == &w->popup_value && w->entry_menu.open) {
    menu_answer(w, w->popup_value.choice);
    return true;
  }
  switch (code) {
    case kPanelNewPalette:
      palette_new_or_load(w, false);
      return true;
    case kPanelLoadPalette:
      palette_new_or_load(w, true);
      return true;
    case kPanelUnifyPalette: {
      if (batch_runs(w) || !s->sublayers) return true;
      panel_coupling_off(w);
      SublayerEntry* e = reload_at(w, int32_t(p->entry_list.value.choice));
      // Palette rows and rows whose low four bits are 0, the movie scope among them, cannot be
      // unified.
      if (!e || (e->kind & kRowPalette) || (e->kind & 0xF) == 0) return true;
      const bool alternate = m && keymap_lookup_buttons(m->flags, 0) == action_by_name("alt_menu1");
      // This is read before the operation starts, which may itself change it. The handle list is
      // freed only if no batch was pending beforehand.
      const bool pending = picture_batch_pending(w);
      operation(w, alternate ? kOpUnifyAlt : kOpUnify);
      if (!pending) picture_handle_list_free(s);
      return true;
    }
    case kPanelRename:
      if (!w->palette.handle_ref) return true;
      panel_coupling_off(w);
      // Only the name and code are filled in; target_flags keeps its earlier value, unlike in
      // target_set.
      w->palette_target.entry_name = p->entry_name_text;
      w->palette_target.code = uint8_t(p->palette_code.value.magnitude);
      palette_attach(w, 0, kAttachRename);
      return true;
    case kPanelDelete:
      // The button follows the kind of row last shown: a sublayer row deletes the sublayer, any
      // other deletes the current palette.
      if (s->flags & kDisplaySublayerRow) {
        if (!batch_runs(w)) operation(w, kOpDeleteSublayer);
      } else {
        palette_delete(w);
      }
      return true;
    case kPanelSavePalette:
      if (w->palette.handle_ref) panel_file_request_start(w, kPanelFileSavePalette);
      return true;
    case kPanelSetPalette:
      if (!w->palette.handle_ref) return true;
      panel_coupling_off(w);
      file_request_close_open(w);
      panel_file_request_start(w, kPanelFileReplacePalette);
      return true;
    case kPanelSublayerOpacity: {
      // The slider acts on the remembered sublayer row, which need not be the list's selection.
      // With none (0), the value is kept in the state and no row changes.
      const int32_t row = w->entry_menu.entry_row;
      s->sublayer_opacity = int32_t(p->sublayer_opacity.value.position);
      if (!row) return true;
      SublayerEntry* e = reload_at(w, row);
      if (!e || !row_is_sublayer(e)) return true;
      // Only the eight opacity bits are replaced; the row's type, marks and mode in the same word
      // are kept.
      e->kind = (e->kind & ~(0xFFu << kRowOpacityShift)) | (p->sublayer_opacity.value.position & 0xFF) << kRowOpacityShift;
      sublayer_masks_update(s);
      level_window_colour_sync(w, 1);
      s->flags &= ~kFillRects;
      return true;
    }
    case kPanelSubChange:
    case kPanelSubDuplicate: {
      if (batch_runs(w)) return true;
      const bool change = code == kPanelSubChange;
      const int32_t value = int32_t((change ? p->sub_change : p->sub_duplicate).value.choice);
      // A value of 0 keeps the target stored earlier. A value of 3 stores bits 1 << 3 = 8.
      if (value > 0) {
        (change ? s->change_to_value : s->duplicate_as_value) = value;
        (change ? s->change_to_bits : s->duplicate_as_bits) = 1u << value;
      }
      // With a batch pending, the variants that step to the next sublayer are started instead of
      // those that use the stored target.
      if (picture_batch_pending(w)) operation(w, change ? kOpChangeToNext : kOpDuplicateAsNext);
      else operation(w, change ? kOpChangeTo : kOpDuplicateAs);
      return true;
    }
    case kPanelCoupling:
      if (p->coupling.value.choice & 1) s->flags |= kDisplayCoupling;
      else s->flags &= ~kDisplayCoupling;
      return true;
    case kPanelShortList:
      s->sublayer_short_list = p->short_list.value.choice ? 1 : 0;
      // The list must be rebuilt before the palette is chosen again, because the row numbers may
      // differ between the short and the full list.
      sublayer_list_build(s);
      sublayer_list_refresh(s, 0);
      palette_select(w, nullptr, 0);
      return true;
    case kPanelSublayer:
      draw_layer_select(s, int32_t(p->sublayer.value.choice));
      // With no current sublayer row, the opacity slider cannot alter the row chosen before.
      w->entry_menu.entry_row = 0;
      // Polling is stopped before the canvas is loaded, and flags 6 below redraw the strip without
      // starting it again.
      level_window_poll_stop(w->level);
      picture_load_to_canvas(s, 0);
      palette_select(w, nullptr, 0);
      level_window_colour_sync(w, 6);
      return true;
    case kPanelEntryList:
      entry_list(w, m);
      return true;
    case kPanelColourList:
      colour_list(w, m);
      picture_info_line(w);
      return true;
    default:
      return panel_file_gadget(w, code);
  }
}

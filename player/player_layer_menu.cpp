// The layer list's right-click menu of the player window.
#include "player/player_layer_menu.h"

#include "camera/column_layer.h"
#include "files/message_texts.h"
#include "gui/list_view.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "player/player_window.h"
#include "scene/exposure_column.h"
#include "scene/scene_record.h"

namespace {

// Builds the popup menu afresh for the row clicked and carries out the entry chosen. Change
// notices enter through player_layer_menu_message, which tells them apart by the address of the
// value they carry: the list's goes to menu_open, the menu's own to menu_chosen. The two share
// PlayerLayerMenu, where the texts and actions filled on opening are read back on choosing, and
// the row kept there ties the choice to its layer. Binding must come before the first notice.
constexpr uint32_t kPropertiesText = 4385, kUnhideText = 12465, kHideText = 12467,
                   kOriginalText = 12469, kCachedText = 12471, kRevealItemText = 4347,
                   kRevealEffectText = 4349;
enum MenuAction : uint8_t { kMenuProperties, kMenuHide, kMenuResolution, kMenuReveal };

// Whether the layer's cell names an item the owner can reveal: an object id, or a remap-form
// code whose entry in the column's table is one.
bool cell_reveals_item(const ColumnLayer* layer, uint32_t code) {
  if (code & 0x80000000u) return true;
  if (!cell_is_remap(code)) return false;
  const ExposureColumn* column = layer->level->column;
  // Read as signed, a table entry is negative exactly when its bit 31 is set, the same mark that
  // is tested on a direct code above.
  return column && column->remap && int32_t(column->remap[cell_remap_index(code)]) < 0;
}

// Answers null for a row out of range, a row without a layer and a layer without a level, so
// callers may use layer->level unchecked. The negative test comes before the cast, which would
// turn -1 into a huge row number.
ColumnLayer* row_layer(const PlayerWindow* p, int32_t row) {
  if (row < 0 || uint32_t(row) >= p->row_count || !p->rows) return nullptr;
  ColumnLayer* layer = p->rows[row].layer;
  return layer && layer->level ? layer : nullptr;
}

// A text and its action share one index, which is also the choice the menu reports. menu_open adds
// four entries at most, since the two reveal texts exclude each other; a fifth would overrun
// actions and take the place of the closing null.
void menu_add(PlayerLayerMenu* menu, uint32_t text, MenuAction action) {
  menu->texts[menu->count] = message_text_or_empty(text);
  menu->actions[menu->count++] = action;
}

void menu_open(PlayerWindow* p, const MessageRecord* m) {
  PlayerLayerMenu* menu = &p->layer_menu;
  const int32_t row = int32_t(p->list_value.choice);
  const ColumnLayer* layer = row_layer(p, row);
  if ((p->play.flags & kPlayPlaying) || !layer) return;
  const uint32_t marks = layer->level->flags;
  menu->count = 0;
  if (p->pick_callback && p->pick_callback->call) menu_add(menu, kPropertiesText, kMenuProperties);
  menu_add(menu, (marks & kLevelPlayerHidden) ? kUnhideText : kHideText, kMenuHide);
  if (p->options.original) {
    const bool own = layer->keep_picture & 1;  // the layer's own mark, from its level's
    // The original option is on here, so the text depends on the layer's mark alone: a marked
    // layer gets kOriginalText and choosing it clears the level's mark, an unmarked one gets
    // kCachedText and choosing it sets the mark.
    menu_add(menu, own != p->options.original ? kCachedText : kOriginalText, kMenuResolution);
  }
  if (p->frame_callback && p->frame_callback->call) {
    if (cell_reveals_item(layer, layer->cell_code))
      menu_add(menu, kRevealItemText, kMenuReveal);
    else if (layer->cell_code & 0x40000000u)
      menu_add(menu, kRevealEffectText, kMenuReveal);
  }
  menu->texts[menu->count] = nullptr;
  // 99 lies above any possible count, so a notice that comes without a choice fails the range test
  // in menu_chosen.
  menu->value.choice = 99;
  menu->popup.disabled_entries = 0;
  menu->row = row;
  ListGadget& list = p->layer_list;
  if (choice_button_reinit(&menu->popup, m->x, m->y) != STATUS_OK) {
    // With no menu on screen the row is forgotten, so that a stray notice finds no layer to act
    // on.
    menu->row = -1;
    return;
  }
  // The list passes the rest of the click to the menu; closed without a choice it reports the
  // row again, which shows the frame with it.
  list.list_flags = (list.list_flags & ~LIST_MENU_REQUESTED) | LIST_MENU_SERVED | LIST_MENU_RESET;
}

void menu_chosen(PlayerWindow* p) {
  PlayerLayerMenu* menu = &p->layer_menu;
  const int32_t row = menu->row;
  const uint32_t choice = menu->value.choice;
  // The row is taken and forgotten before anything can return, so one opening serves one choice at
  // most. The list's menu flags are dropped here too, even when nothing was chosen.
  menu->row = -1;
  p->layer_list.list_flags &= ~(LIST_MENU_SERVED | LIST_MENU_RESET);
  ColumnLayer* layer = row_layer(p, row);
  if (!layer || choice >= uint32_t(menu->count)) return;
  // A reference into the level itself: the assignments below change its flag word directly, not a
  // copy.
  uint32_t& marks = layer->level->flags;
  switch (menu->actions[choice]) {
    case kMenuProperties:
      if (PlayerPickCallback* callback = p->pick_callback) {
        const Rect& list = p->layer_list.gadget.box.rect;
        if (callback->call) callback->call(callback, layer->item, p, list.x1, list.y1, 0);
      }
      // The marks are unchanged, so the change path at the end is skipped and the frame cache
      // stays.
      return;
    case kMenuHide:
      if (marks & kLevelPlayerHidden)
        marks = (marks & ~kLevelPlayerHidden) | kLevelPlayerOriginal;
      else
        marks = (marks | kLevelPlayerHidden) & ~kLevelPlayerOriginal;
      break;
    case kMenuResolution:
      marks = (layer->keep_picture & 1) ? marks & ~kLevelPlayerOriginal : marks | kLevelPlayerOriginal;
      break;
    case kMenuReveal:
      p->frame_callback->call(p->frame_callback, p, -1);
      return;
  }
  // The player's own change path: the cache goes, the layers are built again at the next idle
  // pass and the frame is shown again.
  if (p->context.change_callback) p->context.change_callback(&p->context);
}

}  // namespace

void player_layer_menu_bind(PlayerWindow* p) {
  PlayerLayerMenu* menu = &p->layer_menu;
  menu->texts[0] = nullptr;
  menu->count = 0;
  menu->row = -1;
  // The value points at the texts array inside the player, so menu_open can refill the entries in
  // place without binding again; the player must not move in memory while bound.
  menu->value = GadgetValue{0, 99, VALUE_ARRAY_RAW, menu->texts};
  button_init(&menu->popup, &menu->value, &p->window);
  menu->popup.button_flags |= BUTTON_CHOICE;
  popup_menu_bind(&menu->popup, &menu->value, &p->window);
  p->layer_list.list_flags |= LIST_CONTEXT_REPORTS;
}

void player_layer_menu_release(PlayerWindow* p) {
  button_release(&p->layer_menu.popup);
  // Only the window's link to this very popup is cut; another menu bound since then stays.
  if (p->window.popup_menu == &p->layer_menu.popup.gadget) p->window.popup_menu = nullptr;
  p->layer_menu.row = -1;
}

bool player_layer_menu_message(PlayerWindow* p, MessageRecord* m) {
  if (m->code != MSG_CHANGED || !p->built) return false;
  const void* record = payload_pointer(m, 8);
  if (record == &p->layer_menu.value) {
    menu_chosen(p);
    return true;
  }
  // An ordinary change of the list's choice lacks the request flag and is left to the caller's
  // usual handling.
  if (record != &p->list_value || !(p->layer_list.list_flags & LIST_MENU_REQUESTED)) return false;
  menu_open(p, m);
  return true;
}

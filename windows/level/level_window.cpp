// The level window's frame: opening and rebuilding it, the content modes and the switch between
// contents, showing an item from the owning x-sheet window, idle polling, closing, and the
// window's message handler.
#include "windows/level/level_window.h"
#include "windows/level/level_sheet_pane.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "files/message_request.h"
#include "foundation/key_map.h"
#include "foundation/service_hooks.h"
#include "foundation/text_string.h"
#include "gui/gadget_measure.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "paint/picture_window_state.h"
#include "scene/attribute_chain.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/picture_swap.h"
#include "vector/vx_services.h"
#include "windows/dialog_parts.h"
#include "windows/level/item_list_rows.h"
#include "windows/level/level_texts.h"
#include "windows/level/thumbnail_compose.h"

namespace {

// One table for the whole program, shared by every level window. An entry left null is allowed:
// content_create then answers STATUS_OK and the window opens with its frame but without that
// content.
LevelContentOpeners g_openers{};
LevelPlacementHooks g_placement{};

constexpr uint32_t kHelpCapture = 0x10080004, kHelpPaint = 0x10080006, kHelpSound = 0x10080008,
                   kHelpMover = 0x1008000A;

bool is_open(const LevelWindow* l) { return (l->window.flags & WINDOW_OPEN) != 0; }

void attach(LevelWindow* l, GadgetRecord* g) { dialog_attach(&l->window, g); }

// The old choice is carried into the new value, so a rebuild keeps the state of a toggled or menu
// button; the command and the text are set afresh. The value has to stay in the window's record,
// because notices are told apart by its address as well as by its command.
void button_make(LevelWindow* l, ButtonConstructor make, ButtonGadget* b, GadgetValue* v,
                 uint32_t command, uint32_t text_id) {
  *v = GadgetValue{command, v->choice, dialog_text_kind(text_id), level_text(text_id)};
  make(b, v, &l->window);
  attach(l, &b->gadget);
}

// Labels get command 0, as they have nothing to report.
void label_make(LevelWindow* l, LabelGadget* label, GadgetValue* v, uint32_t text_id) {
  *v = GadgetValue{0, 0, dialog_text_kind(text_id), level_text(text_id)};
  label_init(label, v, &l->window);
  attach(l, &label->gadget);
}

// Expects a stored mode, where paint and capture are already folded into the picture mode. Any
// other value, also "choose" and "none", falls through to the movers tab.
ButtonGadget* tab_of(LevelWindow* l, int32_t mode) {
  if (mode == kLevelModePicture) return &l->tab_pictures;
  if (mode == kLevelModeSound) return &l->tab_sounds;
  return &l->tab_movers;
}

void tab_mark(LevelWindow* l, int32_t mode, bool on) {
  ButtonGadget* tab = tab_of(l, mode);
  if (on) tab->button_flags |= BUTTON_ON;
  else tab->button_flags &= ~BUTTON_ON;
  button_update(tab);
}

// The gadgets of the frame in record order, each linked after the one before.
void gadgets_build(LevelWindow* l) {
  WindowRecord* w = &l->window;
  // The chain is started afresh. The content's horizontal scrollbar has to be the first gadget
  // attached: frame_chain_restore takes it for the tail of the frame's own chain and hangs the
  // pane's gadgets on it.
  l->window.gadgets = nullptr;
  // The scroll position survives a rebuild, while the range restarts at 1 of 1 until the real
  // extent of the content is set.
  l->hscroll_value = RangeValue{kLevelHScroll, l->hscroll_value.position, 1, 1};
  scrollbar_init(&l->content_hscroll, &l->hscroll_value, w);
  l->content_hscroll.scroll_flags |= SCROLL_HORIZONTAL;
  attach(l, &l->content_hscroll.gadget);
  l->vscroll_value = RangeValue{kLevelVScroll, l->vscroll_value.position, 1, 1};
  scrollbar_init(&l->content_vscroll, &l->vscroll_value, w);
  attach(l, &l->content_vscroll.gadget);
  l->corner_value = SizerValue{kLevelSizer, 0, 0, 0};
  sizer_init(&l->corner_sizer, &l->corner_value, w);
  l->corner_sizer.moved_fn = level_corner_sizer_dragged;
  attach(l, &l->corner_sizer.gadget);
  l->pane_value = SizerValue{kLevelSizer, 0, 2, 0};
  sizer_init(&l->pane_sizer, &l->pane_value, w);
  l->pane_sizer.moved_fn = level_pane_sizer_dragged;
  attach(l, &l->pane_sizer.gadget);
  l->save_entries[0] = level_text(kLwTextSaveScene);
  l->save_entries[1] = level_text(kLwTextSave);
  l->save_entries[2] = level_text(kLwTextSaveAs);
  l->save_entries[3] = nullptr;
  // The entries after the first answer with their index, so choice 2 is "Save as"; the null entry
  // ends the array.
  l->save_value = GadgetValue{kLevelSave, l->save_value.choice, VALUE_ARRAY, l->save_entries};
  button_file_choice_init(&l->save_button, &l->save_value, w);
  l->save_button.gadget.action = action_by_name("save");
  attach(l, &l->save_button.gadget);
  button_make(l, button_help_init, &l->help_button, &l->help_value, kLevelHelp, kLwTextHelp);
  button_make(l, button_exit_init, &l->close_button, &l->close_value, kLevelClose, kLwTextClose);
  l->strip_value = SizerValue{kLevelSizer, 0, 2, 0};
  sizer_init(&l->strip_sizer, &l->strip_value, w);
  l->strip_sizer.moved_fn = level_strip_sizer_dragged;
  attach(l, &l->strip_sizer.gadget);
  l->separator_value = GadgetValue{0, 0, VALUE_TEXT_RAW, ""};
  label_init(&l->panel_separator, &l->separator_value, w);
  attach(l, &l->panel_separator.gadget);
  const uint32_t tab_texts[3] = {kLwTextPictures, kLwTextSounds, kLwTextMovers};
  ButtonGadget* tabs[3] = {&l->tab_pictures, &l->tab_sounds, &l->tab_movers};
  for (uint32_t i = 0; i < 3; ++i) {
    // The tab commands are consecutive, in the order of the three modes. The command handler turns
    // them back into a mode by subtraction, so tabs, commands and modes have to keep the same
    // order.
    button_make(l, button_tab_init, tabs[i], &l->tab_values[i], kLevelTabPictures + i,
                tab_texts[i]);
  }
  l->strip_list_value = GadgetValue{kLevelStrip, l->strip_list_value.choice, VALUE_ENTRIES,
                                    l->strip_head};
  list_objects_init(&l->item_strip, &l->strip_list_value, w);
  // Every move of the current row, by key or pointer, is the user's choice of an item.
  l->item_strip.list_flags |= LIST_NOTIFY_MOVES | LIST_CONTEXT_REPORTS;
  level_strip_rows_install(l);
  dialog_list_attach(w, &l->item_strip);
  // Thumbnails are offered only from theme complexity 2 on. Below that the control gets command 0
  // and is not attached, but it is still initialised, since the strip width is measured from it
  // and gadgets_release releases it in either case.
  l->thumbnails_exist = theme_complexity(l->item_strip.list_code) >= 2;
  if (l->thumbnails_exist) {
    l->thumbnails_value = GadgetValue{kLevelThumbnailsCommand, l->thumbnails_value.choice,
                                      dialog_text_kind(kLwTextThumbnails),
                                      level_text(kLwTextThumbnails)};
  } else {
    l->thumbnails_value = GadgetValue{0, 0, dialog_text_kind(kLwTextThumbnails),
                                      level_text(kLwTextThumbnails)};
  }
  control_init(&l->thumbnails_control, &l->thumbnails_value, w);
  if (l->thumbnails_exist) attach(l, &l->thumbnails_control.gadget);
  l->enlarge_value = GadgetValue{kLevelEnlarge, 0, VALUE_PLAIN, nullptr};
  // The pressed state lives in the button's flags and not in its value, so it is read before the
  // initialisation and put back after it; otherwise a rebuild would drop the enlarged view.
  const uint64_t pressed = l->enlarge_button.button_flags & BUTTON_ON;
  button_toggle_init(&l->enlarge_button, &l->enlarge_value, w);
  button_grip_look(&l->enlarge_button);
  l->enlarge_button.button_flags |= pressed;
  attach(l, &l->enlarge_button.gadget);
  label_make(l, &l->path_label, &l->path_label_value, kLwTextPath);
  // The longest text is one byte shorter than the buffer, which leaves room for the terminating
  // zero.
  l->path_value = TextValue{kLevelPath, 0, l->path_text, kLevelTextBytes, kLevelTextBytes - 1};
  input_init(&l->path_input, &l->path_value, w);
  attach(l, &l->path_input.gadget);
  label_make(l, &l->item_label, &l->item_label_value, kLwTextItem);
  l->item_value = TextValue{kLevelItem, 0, l->item_name, kLevelTextBytes, kLevelTextBytes - 1};
  input_init(&l->item_input, &l->item_value, w);
  attach(l, &l->item_input.gadget);
  label_make(l, &l->shutter_label, &l->shutter_label_value, kLwTextShutter);
  // The text numbers go up in steps of 2: 16915 none, 16917 flash, 16919 beep, 16921 both. The
  // index of an entry can therefore be read as two bits, 1 for flash and 2 for beep.
  for (uint32_t i = 0; i < 4; ++i) l->shutter_entries[i] = level_text(kLwTextShutterNone + 2 * i);
  l->shutter_entries[4] = nullptr;
  l->shutter_value = GadgetValue{kLevelShutter, l->shutter_value.choice & 3, VALUE_ARRAY,
                                 l->shutter_entries};
  // A menu button: every entry, "None" too, is a choice of its popup, and its value word stays
  // its command.
  button_menu_init(&l->shutter_menu, &l->shutter_value, w);
  attach(l, &l->shutter_menu.gadget);
  // The head of the frame's own chain is remembered before the pane or a content adds gadgets, so
  // that frame_chain_restore can cut back to it.
  l->frame_gadgets = l->window.gadgets;
}

// The window's list becomes the frame's own gadgets followed by the pane's: a content that is
// gone leaves nothing of its own in it, whether or not it took its gadgets out itself.
void frame_chain_restore(LevelWindow* l) {
  // The remembered head drops what was put in front of the frame's gadgets, and the tail's link
  // drops what was put behind them. Without a pane the tail's next is null and the chain ends
  // there.
  l->window.gadgets = l->frame_gadgets;
  l->content_hscroll.gadget.next = l->sheet_pane_gadgets;
}

void gadgets_release(LevelWindow* l) {
  input_release(&l->item_input);
  input_release(&l->path_input);
  button_release(&l->enlarge_button);
  button_release(&l->shutter_menu);
  label_release(&l->shutter_label);
  label_release(&l->item_label);
  label_release(&l->path_label);
  control_release(&l->thumbnails_control);
  list_release(&l->item_strip);
  button_release(&l->tab_movers);
  button_release(&l->tab_sounds);
  button_release(&l->tab_pictures);
  label_release(&l->panel_separator);
  sizer_release(&l->strip_sizer);
  button_release(&l->close_button);
  button_release(&l->help_button);
  button_release(&l->save_button);
  sizer_release(&l->pane_sizer);
  sizer_release(&l->corner_sizer);
  scroller_release(&l->content_vscroll);
  scroller_release(&l->content_hscroll);
  // The strip's menu is released only while it is the window's present popup, and the window's
  // pointer is cleared with it so that it does not outlive the button.
  if (l->window.popup_menu == &l->strip_menu.gadget) {
    button_release(&l->strip_menu);
    l->window.popup_menu = nullptr;
  }
  l->window.gadgets = nullptr;
}

// Creates the content of a mode and, for pictures, records the variant: 0 plain, 1 capture, 2
// paint. Sound and mover contents leave the variant as it was, so the variant has a meaning only
// while the stored mode is the picture mode. "Choose", "none" and a mode without an opener create
// nothing and count as success.
Status content_create(LevelWindow* l, int32_t mode, int32_t rebuild) {
  switch (mode) {
    case kLevelModePicture:
      l->variant = 0;
      return g_openers.picture ? g_openers.picture(l, 0, rebuild) : STATUS_OK;
    case kLevelModePaint:
      l->variant = 2;
      return g_openers.picture ? g_openers.picture(l, 2, rebuild) : STATUS_OK;
    case kLevelModeCapture:
      l->variant = 1;
      return g_openers.picture ? g_openers.picture(l, 1, rebuild) : STATUS_OK;
    case kLevelModeSound:
      return g_openers.sound ? g_openers.sound(l, rebuild) : STATUS_OK;
    case kLevelModeMover:
      return g_openers.mover ? g_openers.mover(l, rebuild) : STATUS_OK;
    default:
      return STATUS_OK;
  }
}

void content_end(LevelWindow* l, int32_t code) {
  if (l->content_callback) l->content_callback(l, code);
}

// An owner's close still asked about gives way to what is asked now: the owner hears "Cancel".
void leave_done_retire(LevelWindow* l) {
  // Both fields are copied and cleared before the call, so an owner that asks again from inside
  // its callback finds no question pending and is not answered twice.
  const LevelLeaveDone done = l->leave_done;
  void* data = l->leave_data;
  l->leave_done = nullptr;
  l->leave_data = nullptr;
  if (done) done(data, false);
}

// The user's close (the Close button, the window manager's close, mode -1) or change of content
// (a tab): the content may ask first.
Status user_leave(LevelWindow* l, int32_t mode) {
  if (!is_open(l)) return STATUS_OK;
  leave_done_retire(l);
  // The target is stored before the content is asked, because level_window_leave_answered reads it
  // when the user's answer comes later. The item is cleared so that an item left from an earlier
  // request is not shown after this change.
  l->leave_mode = mode;
  l->leave_item = 0;
  // STATUS_CONTINUE means that the content has put up its question and the change waits for the
  // answer; with any other status the window leaves at once.
  if (l->content_callback && l->content_callback(l, kContentLeaveAsked) == STATUS_CONTINUE) return STATUS_OK;
  if (mode < 0) {
    level_window_close(l, 0);
    return STATUS_OK;
  }
  return level_window_set_mode(l, mode);
}

// The mode that an item's kind letter asks for.
int32_t mode_of_kind(uint8_t kind) {
  switch (kind) {
    case 'P': return kLevelModePaint;
    case 'S': return kLevelModeSound;
    case 'M': return kLevelModeMover;
    case 0:
    case 'D': return kLevelModeChoose;
    default: return kLevelModeNone;
  }
}


void help(LevelWindow* l) {
  // The paint topic is the fallback: it serves the plain and paint variants and also a window
  // without content. The capture test needs the mode as well as the variant, since the variant
  // keeps its last value under sounds and movers.
  uint32_t topic = kHelpPaint;
  if (l->mode == kLevelModePicture && l->variant == 1) topic = kHelpCapture;
  else if (l->mode == kLevelModeSound) topic = kHelpSound;
  else if (l->mode == kLevelModeMover) topic = kHelpMover;
  hook_help_show(topic);
}

// Bit 0 of the control's choice is the wanted state. If it is off and the flag is off already,
// nothing is done; otherwise the strip goes back to its top, the binding gets its view mode and
// the rows are reloaded, in that order. The reload also settles a redraw still waiting for the
// idle message.
void thumbnails_set(LevelWindow* l) {
  const uint32_t value = l->thumbnails_value.choice;
  if (value & 1) {
    l->flags |= kLevelThumbnails;
  } else if (l->flags & kLevelThumbnails) {
    l->flags &= ~kLevelThumbnails;
  } else {
    return;
  }
  l->item_strip.top_row = 0;
  l->item_strip.top_offset = 0;
  item_list_view_mode(&l->strip_binding, level_strip_view_mode(l));
  level_strip_reload(l);
  l->flags &= ~kLevelStripRedraw;
}

int command(LevelWindow* l, MessageRecord* m);

// The keys that move in a list move the item strip's row, wherever the focus is.
int strip_key(LevelWindow* l, MessageRecord* m) {
  // The list handler answers in place, turning the key message into a change notice. That notice
  // would otherwise end here, so it is passed on to command by hand; the value's address at
  // payload offset 8 shows that it is the strip's own.
  GadgetRecord* strip = &l->item_strip.gadget;
  if ((strip->flags & GADGET_ACTIVE) && list_key_filter(&l->item_strip, m) == STATUS_OK) {
    const int answer = strip->handler(m, strip);
    // The list answered the key with its new row: the strip takes it as a keyboard move.
    if (m->code == MSG_CHANGED && payload_pointer(m, 8) == &l->strip_list_value) return command(l, m);
    return answer;
  }
  return window_default_handler(m);
}

int key_message(LevelWindow* l, MessageRecord* m) {
  if (m->flags & MF_OFF) return 0;
  KeyPayload* k = key_payload(m);
  // The key map decides first. Keys without an action, and actions that this window does not know,
  // go on to the item strip and from there to the window's default handling.
  const KeyInput input{k->key_code, k->ascii, 0, m->flags};
  const uint32_t action = keymap_lookup(input, 0x500);
  if (!action) return strip_key(l, m);
  if (action == action_by_name("full_window")) {
    l->window.flags ^= kLevelFullWindow;
    level_window_layout(l);
  } else if (action == action_by_name("save")) {
    level_window_save_scene(l, (m->flags & MESSAGE_SHIFT) ? 1 : 0);
  } else if (action == action_by_name("find")) {
    level_window_select_item(l, 0, 0);
  } else if (action == action_by_name("transfer")) {
    if (l->xsheet_callback) {
      // Request code 0 asks the x-sheet link for its object. The ids are compared without their
      // modifier bits, so an item that is already open is not selected again merely because a
      // modifier differs.
      const ObjectId id = ObjectId(l->xsheet_callback(l, 0, 0));
      if ((id & ~kIdModifierMask) != (l->open_item & ~kIdModifierMask)) {
        level_window_select_item(l, 1, id);
      }
    }
  } else {
    return strip_key(l, m);
  }
  return 0;
}

// The "Save scene" menu's notice carries the chosen entry in its value word (0 for a click on the
// button itself): the entry becomes the choice, and the value word and the message's command the
// button's command again, before the pane, the content or the frame read the command.
void save_menu_notice_take(LevelWindow* l, MessageRecord* m) {
  if (m->code != MSG_CHANGED || payload_pointer(m, 8) != &l->save_value) return;
  // Choosing "Save as" arrives with 2 in the command word: 2 becomes the choice, kLevelSave goes
  // back into the value and the message, and command then reads choice 2 as a save under a new
  // name.
  l->save_value.choice = payload_u32(m, 0);
  l->save_value.value = kLevelSave;
  payload_put_u32(m, kLevelSave, 0);
}

int command(LevelWindow* l, MessageRecord* m) {
  // The strip's popup is recognised by the address of its value and is handled before the switch,
  // so its choices cannot be mistaken for a frame command.
  if (payload_pointer(m, 8) == &l->strip_menu_value) {
    level_strip_menu_answer(l, l->strip_menu_value.choice);
    return 0;
  }
  const uint32_t id = payload_u32(m, 0);
  switch (id) {
    case kLevelSave: {
      int32_t save_as = l->save_value.choice == 2;
      // Choice 0 is a click on the button itself, where the mouse button and modifier keys decide
      // between a plain save and "Save as".
      if (l->save_value.choice == 0) {
        save_as = keymap_lookup_buttons(m->flags, 0x500) == action_by_name("alt_menu1");
      }
      // Reset before saving, or the next plain click would repeat the menu entry chosen last.
      l->save_value.choice = 0;
      level_window_save_scene(l, save_as);
      return 0;
    }
    case kLevelHelp:
      help(l);
      return 0;
    case kLevelClose:
      user_leave(l, -1);
      return 0;
    case kLevelTabPictures:
    case kLevelTabSounds:
    case kLevelTabMovers: {
      // The first tab gives mode 1, the second 2, the third 3. A click on the present tab goes
      // straight to level_window_set_mode, which returns at once, so the content is not asked
      // about leaving; another tab goes through user_leave.
      const int32_t mode = int32_t(id - kLevelTabPictures + 1);
      return mode == l->mode ? level_window_set_mode(l, mode) : user_leave(l, mode);
    }
    case kLevelStrip:
      return level_strip_activated(l, m);
    case 57:
    case 58:
      return level_strip_step(l, m, id);
    case kLevelLoadRow:
      level_strip_row_taken(l, kLevelItemChanged);
      return 0;
    case kLevelPath:
      // Notices during typing are ignored. The ended flag is cleared here so that a later notice
      // is not taken for the end of another edit.
      if (!(l->path_input.input_flags & INPUT_ENDED)) return 0;
      l->path_input.input_flags &= ~INPUT_ENDED;
      level_window_path_refresh(l);
      return 0;
    case kLevelItem: {
      // Return in the focused field takes the name as typed (47), with Shift or Control it asks
      // for the next name (55); an edit ended by the field losing the focus, or a change outside
      // an edit, only makes the name the current one (54).
      InputGadget& field = l->item_input;
      uint32_t entered = kLevelNameEntered;
      if (field.input_flags & INPUT_ENDED) {
        if (l->window.focus_gadget == &field.gadget)
          entered = (field.input_flags & INPUT_MODIFIED_RETURN) ? kLevelNameConfirmed : kLevelItemOpened;
        field.input_flags &= ~(INPUT_ENDED | INPUT_MODIFIED_RETURN);
      } else if (field.input_flags & INPUT_EDITING) {
        return 0;
      }
      if (text_trim_trailing_blanks(l->item_name) != STATUS_OK) input_update(&field);
      return level_window_hook_command(l, entered);
    }
    case kLevelThumbnailsCommand:
      thumbnails_set(l);
      return 0;
    case kLevelEnlarge:
      level_window_layout(l);
      return 0;
    case kLevelShutter:
      // The choice is read as two bits: 0 clears both signals, 1 sets flash, 2 sets beep and 3
      // sets both.
      l->flags &= ~(kLevelShutterFlash | kLevelShutterBeep);
      if (l->shutter_value.choice & 1) l->flags |= kLevelShutterFlash;
      if (l->shutter_value.choice & 2) l->flags |= kLevelShutterBeep;
      return 0;
    default:
      return 0;
  }
}

// Adapter for the paint code, which knows its level window only as an untyped pointer; a picture
// window outside a level window has null there and is passed over.
void poll_from_picture(PictureWindowState* state) {
  if (state->level_window) level_window_poll_start(static_cast<LevelWindow*>(state->level_window));
}

}  // namespace

// Null removes every opener. Otherwise only the entries that are set replace the present ones, so
// each kind of content can install its own opener without clearing the others.
void level_content_openers_install(const LevelContentOpeners* openers) {
  if (!openers) {
    g_openers = LevelContentOpeners{};
    return;
  }
  if (openers->picture) g_openers.picture = openers->picture;
  if (openers->sound) g_openers.sound = openers->sound;
  if (openers->mover) g_openers.mover = openers->mover;
}

// Unlike the openers, the placement hooks are replaced as a whole: an entry left null in the new
// set is null afterwards.
void level_placement_hooks_install(const LevelPlacementHooks* hooks) {
  g_placement = hooks ? *hooks : LevelPlacementHooks{};
}

const LevelPlacementHooks* level_placement_hooks() { return &g_placement; }

// Type 0 is used while a window is being opened, before its size is needed, and type 1 at its
// close, while the window still exists.
void level_placement_geometry(LevelWindow* l, int32_t type) {
  if (g_placement.geometry && l) g_placement.geometry(l, type);
}

void level_window_services_install() { vx_services()->level_window_poll_start = poll_from_picture; }

// Speaks to the content as if a gadget had sent a change notice: the command in the first payload
// word, the strip's current row in the second, and the rest zero, so there is no value address at
// offset 8. Returns the content's answer, or 0 when no content listens.
int level_window_hook_command(LevelWindow* l, uint32_t value) {
  if (!l->command_hook) return 0;
  MessageRecord m{};
  m.target = &l->window;
  m.code = MSG_CHANGED;
  std::memcpy(m.payload, &value, 4);
  std::memcpy(m.payload + 4, &l->strip_list_value.choice, 4);
  return l->command_hook(&m);
}

Status level_window_open(LevelWindow* l, XsheetWindow* owner, ColumnEntry* column,
                         XsheetRecord* xsheet, SceneRecord* scene, ObjectId item, int32_t mode,
                         int32_t advance, int32_t rebuild) {
  // The rebuild path reads only what the record already holds and ignores the other arguments. It
  // drops the gadget chain without releasing anything, so the gadgets must have been released
  // before by level_window_close with a nonzero mode.
  if (rebuild) {
    if (!is_open(l)) return STATUS_OK;
    l->window.gadgets = nullptr;
    level_window_title_make(l);
    gadgets_build(l);
    tab_mark(l, l->mode, true);
    l->flags &= ~kLevelPathCurrent;
    l->container_id = 0;
    const Status status =
        content_create(l, l->mode == kLevelModePicture && l->variant == 2 ? kLevelModePaint : l->mode, 1);
    if (status != STATUS_OK) return status;
    if (l->mode == kLevelModePicture) level_sheet_pane_create(l, 1);
    level_window_layout(l);
    return STATUS_OK;
  }
  window_init(&l->window);
  l->window.owner = nullptr;
  // With the choice left open, the item decides: an item of kind 'S', for example, opens the sound
  // content.
  if (mode == kLevelModeChoose && item && scene) mode = mode_of_kind(object_kind_of(scene, item));
  // The stored mode folds paint and capture into pictures, but content_create needs the mode as
  // asked to pick the variant, so both are kept.
  const int32_t asked = mode;
  l->mode = (mode == kLevelModePaint || mode == kLevelModeCapture) ? kLevelModePicture : mode;
  l->window.flags |= WINDOW_SIZE_MESSAGES;
  l->window.style = THEME_LOOK_DIALOG;
  l->window.handler = level_window_handler;
  if (g_placement.geometry) g_placement.geometry(l, 0);
  // Only when the placement gave no usable width does the window start at 800 by 600.
  if (l->window.width <= 0) {
    l->window.width = 800;
    l->window.height = 600;
  }
  l->owner = owner;
  l->column = column;
  l->xsheet = xsheet;
  l->scene = scene ? scene : (xsheet ? xsheet->scene : nullptr);
  // Everything that ties the window to an earlier owner or content is cleared. A caller therefore
  // has to set its x-sheet link after the opening, as a link set before would be lost here.
  l->binding_flags = 0;
  l->pending_list = nullptr;
  l->pending_cursor = nullptr;
  l->xsheet_callback = nullptr;
  l->link = LevelLink{};
  l->owner_save_callback = nullptr;
  l->level_action = nullptr;
  l->content_callback = nullptr;
  l->command_hook = nullptr;
  l->content_state = nullptr;
  // Of the flags of an earlier opening only the view options survive.
  l->flags &= kLevelViewOptions;
  level_window_title_make(l);
  // An advance of 0 would mean no step at all, so it becomes 1.
  l->advance = advance ? advance : 1;
  window_add(&l->window);
  if (window_open(&l->window) != STATUS_OK) {
    window_remove(&l->window);
    return STATUS_DENIED;
  }
  const int32_t frame = theme_frame(l->window.style);
  // A theme without a frame still leaves space: frame 0 gives a gap of 2 and a triple frame of 3,
  // frame 2 gives 4 and 6. The scaled figures are kept at 1 or more.
  l->gap = frame + 2;
  l->gap_scaled = std::max(gui_scale(l->gap), 1);
  l->frame3 = frame ? 3 * frame : 3;
  l->frame3_scaled = std::max(gui_scale(l->frame3), 1);
  // Done before gadgets_build, which carries the old choices into the new values; the strip would
  // otherwise start on the row of the last opening.
  l->save_value.choice = 0;
  l->strip_list_value.choice = 0;
  l->strip_head = nullptr;
  gadgets_build(l);
  l->item_strip.top_row = 0;
  l->item_strip.top_offset = 0;
  l->anchor_row = 0;
  l->key_row = -1;
  l->selection_first = l->selection_end = 0;
  if (l->thumbnails_value.choice & 1) l->flags |= kLevelThumbnails;
  l->path_text[0] = 0;
  l->container_id = l->shown_container = 0;
  l->held_picture = 0;
  l->current_item = l->anchor_item = l->open_item = item;
  l->item_name[0] = 0;
  // A scene without any objects gets "a1" proposed as the name of its first item.
  if (l->scene && !l->scene->root_objects) text_copy_chars("a1", l->item_name, kLevelTextBytes);
  // A negative height means that none has been set. The default is nine and a half times a
  // button's height plus gap, so the gadgets must exist first: gap 4 and button height 20 give 19
  // * 24 / 2 = 228. The pane then gets at most half the window, 300 of 600.
  if (l->pane_height < 0) {
    l->pane_height = 19 * (l->gap + l->close_button.gadget.box.min_height) / 2;
  }
  l->pane_height = std::min(l->pane_height, l->window.height / 2);
  // A negative width asks for a default that fits the widest of the three groups: the top buttons,
  // the tabs, or the thumbnails control. With a widest group of 200 and a control 20 high it is
  // 200 + 50 + 40 + 8 = 298.
  if (l->strip_width < 0) {
    const int32_t check = l->thumbnails_control.gadget.box.min_height / 2;
    int32_t top = l->help_button.gadget.box.min_width + l->close_button.gadget.box.min_width +
                  l->save_button.gadget.box.min_width;
    top += top / 8;
    const int32_t tabs = l->tab_pictures.gadget.box.min_width + l->tab_sounds.gadget.box.min_width +
                         l->tab_movers.gadget.box.min_width + 12;
    const int32_t b = std::max({top, tabs, l->thumbnails_control.gadget.box.min_width});
    l->strip_width = b + b / 4 + 4 * check + 8;
  }
  // The strip gets at most a quarter of the window, so 298 becomes 200 in a window 800 wide. The
  // minimum of 20 is applied last and wins in a very narrow window.
  l->strip_width = std::max(std::min(l->strip_width, l->window.width / 4), 20);
  if (l->shutter_value.choice & 1) l->flags |= kLevelShutterFlash;
  if (l->shutter_value.choice & 2) l->flags |= kLevelShutterBeep;
  tab_mark(l, l->mode, true);
  // An item's id has its top bit set and so reads as negative. The flag stands while the content
  // is created and laid out, and is cleared after the layout.
  if (int32_t(l->current_item) < 0) l->flags |= kLevelOpeningOnItem;
  l->sheet_pane_gadgets = nullptr;
  // A mode left to choose that the placement chose (the last window's, else pictures) opens
  // that content; the paint and capture variants asked for keep their variant.
  const Status status = content_create(l, asked == kLevelModeChoose ? l->mode : asked, 0);
  if (status != STATUS_OK) return status;
  if (l->mode == kLevelModePicture) level_sheet_pane_create(l, 0);
  l->watching = nullptr;
  level_window_layout(l);
  l->flags &= ~kLevelOpeningOnItem;
  // The pane starts on the level and row of the owner's cursor.
  level_sheet_pane_control(l, 0, kLevelPaneFollow);
  return STATUS_OK;
}

// Replaces the content of the open window without asking; the question belongs to the callers.
// Asking for plain pictures while the paint or capture variant is shown changes nothing, but a
// change between paint and capture closes the content and opens it again.
Status level_window_set_mode(LevelWindow* l, int32_t mode) {
  const int32_t stored = (mode == kLevelModePaint || mode == kLevelModeCapture) ? kLevelModePicture : mode;
  if (stored == l->mode && mode != kLevelModePaint && mode != kLevelModeCapture) return STATUS_OK;
  if (stored == l->mode && l->mode == kLevelModePicture &&
      l->variant == (mode == kLevelModePaint ? 2 : 1)) {
    return STATUS_OK;
  }
  tab_mark(l, l->mode, false);
  // The old content closes while the mode and the chain are still its own. Its callbacks and state
  // are dropped right after, so nothing reaches it while the next content is being made.
  content_end(l, kContentClose);
  l->content_callback = nullptr;
  l->command_hook = nullptr;
  l->content_state = nullptr;
  frame_chain_restore(l);
  const bool had_pane = l->mode == kLevelModePicture;
  // The exposure-sheet pane belongs to the picture mode and not to one variant: it stays through a
  // change from paint to capture, and is released or created only when the picture mode is left or
  // entered.
  if (had_pane && stored != kLevelModePicture) level_sheet_pane_release(l, 0);
  l->mode = stored;
  tab_mark(l, l->mode, true);
  // Takes the window off the polled list, since polling was the wish of the content that has gone.
  window_add(&l->window);
  l->flags &= ~(kLevelStripSelects | kLevelFollowAnchor | kLevelStripRedraw | kLevelLeavePolled);
  level_window_pending_clear(l);
  // The mode as asked is passed, not the stored one, because the variant is read from it.
  const Status status = content_create(l, mode, 0);
  if (status != STATUS_OK) {
    // Gadgets that a failed content had already linked are cut off again, and the window stays
    // open with its frame.
    frame_chain_restore(l);
    return status;
  }
  if (!had_pane && l->mode == kLevelModePicture) level_sheet_pane_create(l, 0);
  const Status laid = level_window_layout(l);
  if (!had_pane && l->mode == kLevelModePicture) level_sheet_pane_control(l, 0, kLevelPaneFollow);
  return laid;
}

namespace {

// The item becomes the current one of the content now shown.
void item_shown(LevelWindow* l, ObjectId item) {
  // Selecting is skipped for an item that is current already, apart from modifier bits; the
  // content is told about the row in both cases.
  if ((item & ~kIdModifierMask) != (l->current_item & ~kIdModifierMask)) level_window_select_item(l, 1, item);
  level_strip_row_taken(l, kLevelItemChanged);
}

}  // namespace

void level_window_show_item(LevelWindow* l, ObjectId item, int32_t force) {
  // Only ids with the top bit set are items; anything else is ignored, as is a window that is not
  // open.
  if (!l || int32_t(item) >= 0 || !is_open(l)) return;
  const uint8_t kind = l->scene ? object_kind_of(l->scene, item) : 0;
  const int32_t wanted = l->scene ? mode_of_kind(kind) : kLevelModeChoose;
  bool do_switch = false;
  if (l->mode == kLevelModePicture) {
    // The plain picture variant does not follow items, and a capture at work is not disturbed.
    if (l->variant == 0) return;
    if (l->variant == 1 && l->content_busy) return;
    if (kind == 'P') do_switch = l->variant == 1;
    else do_switch = force != 0;
  } else {
    const int32_t current = l->mode;
    // The stored mode never holds paint, so the wanted mode is folded the same way before the two
    // are compared. An item that needs another content is ignored unless the change is forced.
    const int32_t plain = (wanted == kLevelModePaint) ? kLevelModePicture : wanted;
    if (plain == current) do_switch = false;
    else if (!force) return;
    else do_switch = true;
  }
  if (do_switch) {
    // The content may hold work that the change of content loses (a camera move not captured):
    // it asks first, and the item is shown once the user lets the work go.
    leave_done_retire(l);
    l->leave_mode = wanted;
    l->leave_item = item;
    if (l->content_callback && l->content_callback(l, kContentLeaveAsked) == STATUS_CONTINUE) return;
    // No question was put up, so the remembered item is dropped and shown directly below; left in
    // place, it could turn up after a later answer.
    l->leave_item = 0;
    level_window_set_mode(l, wanted);
  }
  item_shown(l, item);
}

void level_window_poll_start(LevelWindow* l) {
  window_add_polled(&l->window);
  l->flags &= ~kLevelLeavePolled;
}

// With sheet or strip work still waiting, the window stays on the polled list and only notes the
// wish to leave. The next idle message does the work and then takes the window off.
void level_window_poll_stop(LevelWindow* l) {
  if (l->window.list_kind != 2) return;
  if (l->flags & (kLevelSheetWork | kLevelStripRedraw)) {
    l->flags |= kLevelLeavePolled;
    return;
  }
  window_add(&l->window);
  l->flags &= ~kLevelLeavePolled;
}

// Mode 0 ends the window; any other mode releases only the gadgets, so that level_window_open can
// rebuild them. The content hears of it first, while the frame's gadgets still exist.
void level_window_close(LevelWindow* l, int32_t mode) {
  if (mode == 0) {
    content_end(l, kContentClose);
    l->content_callback = nullptr;
    l->command_hook = nullptr;
    l->content_state = nullptr;
    // The held picture can be given back only through the scene, and it is kept during a rebuild.
    if (l->held_picture && l->scene) picture_release(l->scene, l->held_picture, 0);
    l->held_picture = 0;
  } else {
    content_end(l, kContentRebuild);
  }
  gadgets_release(l);
  level_sheet_pane_release(l, mode);
  if (mode) return;
  while (MessageRequest* q = l->questions) message_window_close(q, 0);
  // The placement is called before the window goes, while its size can still be read.
  if (g_placement.geometry) g_placement.geometry(l, 1);
  level_window_unwatch(l);
  item_list_palettes_drop(&l->strip_binding);
  std::free(l->pending_list);
  l->pending_list = l->pending_cursor = nullptr;
  window_close_if_open(&l->window);
  window_remove(&l->window);
}

void level_window_close_if_open(LevelWindow* l, int32_t mode) {
  if (is_open(l)) level_window_close(l, mode);
}

void level_window_leave_answered(LevelWindow* l, bool go_on) {
  // The pending request is taken out of the record before anything acts on it, since the close or
  // the change of content below may start another one.
  const LevelLeaveDone done = l->leave_done;
  void* data = l->leave_data;
  const ObjectId item = l->leave_item;
  l->leave_done = nullptr;
  l->leave_data = nullptr;
  l->leave_item = 0;
  if (go_on && is_open(l)) {
    // An owner waiting for the answer always means a close, whatever mode was noted; without one,
    // a negative mode is the user's close and any other mode a change of content.
    if (done || l->leave_mode < 0) {
      level_window_close(l, 0);
    } else {
      level_window_set_mode(l, l->leave_mode);
      // The new content may have failed or closed the window, so the window is tested again before
      // the item is shown.
      if (item && is_open(l)) item_shown(l, item);
    }
  }
  // Last: the owner's close may free this record.
  if (done) done(data, go_on);
}

// STATUS_OK means that the owner may go on at once, and `done` is then not called. STATUS_CONTINUE
// means that a question is open and `done` will bring the answer: true to go on, false for
// "Cancel" or when a newer request takes its place.
Status level_window_leave_ask(LevelWindow* l, int32_t next_mode, LevelLeaveDone done, void* data) {
  if (!l || !is_open(l) || !l->content_callback) return STATUS_OK;
  leave_done_retire(l);
  l->leave_mode = next_mode;
  l->leave_item = 0;
  l->leave_done = done;
  l->leave_data = data;
  if (l->content_callback(l, kContentLeaveAsked) == STATUS_CONTINUE) return STATUS_CONTINUE;
  l->leave_done = nullptr;
  l->leave_data = nullptr;
  return STATUS_OK;
}

int level_window_handler(MessageRecord* m) {
  // The cast relies on the window record being the first member of LevelWindow.
  auto* l = reinterpret_cast<LevelWindow*>(m->target);
  // A row chosen in the exposure-sheet pane moves the owner's cursor at the next message.
  if (l->sheet_pane_gadgets) level_sheet_pane_control(l, 0, kLevelPanePushRow);
  if (m->code == MSG_IDLE) {
    // Pane work asked for: the pane follows the owner's cursor, then is redrawn by the owner.
    if (l->flags & kLevelSheetWork) {
      if (l->sheet_pane_gadgets && (l->flags & kLevelPaneShown)) level_sheet_pane_control(l, 0, kLevelPaneFollow);
      if ((l->flags & kLevelSheetRefresh) && l->xsheet_callback) l->xsheet_callback(l, 0, kLinkPaneRefresh);
    }
    // Both flags are cleared even when there is no pane or link to serve them, or the window could
    // never leave the polled list.
    l->flags &= ~(kLevelSheetWork | kLevelSheetRefresh);
    if (l->flags & kLevelStripRedraw) {
      level_strip_reload(l);
      l->flags &= ~kLevelStripRedraw;
    }
    // Completes a level_window_poll_stop that had to wait. The content does not see this idle
    // message, as it has already asked for polling to end.
    if (l->flags & kLevelLeavePolled) {
      window_add(&l->window);
      l->flags &= ~kLevelLeavePolled;
      return 0;
    }
  }
  save_menu_notice_take(l, m);
  // The pane's table hands its commands (1 to 29) to its window: they are the x-sheet window's.
  if (m->code == MSG_CHANGED && l->sheet_pane_gadgets && (l->flags & kLevelPaneShown)) {
    const uint32_t id = payload_u32(m, 0);
    // While the pane is shown, change notices numbered 1 to 29 end here, even without a link. A
    // frame or content command with such a number would not arrive, so their numbers have to lie
    // outside this range.
    if (id >= 1 && id <= 29) {
      if (l->xsheet_callback) l->xsheet_callback(l, id, kLinkPaneForward);
      return 0;
    }
  }
  if (l->command_hook) {
    // The content sees every remaining message before the frame; a nonzero answer ends the
    // handling, and 0 lets the frame act as well.
    if (const int answer = l->command_hook(m)) return answer;
  }
  switch (m->code) {
    case MSG_KEY:
      return key_message(l, m);
    case MESSAGE_RESIZED:
      if (l->window.width != l->last_width || l->window.height != l->last_height) level_window_layout(l);
      return 0;
    case MSG_CLOSE_REQUEST:
      // The program's own close (the quit closes every window): no question.
      if (is_open(l)) level_window_close(l, 0);
      return 0;
    case MSG_CLOSE:
      user_leave(l, -1);
      return 0;
    case MSG_CHANGED:
      return command(l, m);
    case MSG_REBUILD:
      // A rebuild comes as a pair of messages: the one with MF_OFF releases the gadgets, the one
      // without it builds them again in the open window.
      if (m->flags & MF_OFF) {
        if (is_open(l)) level_window_close(l, -1);
      } else {
        level_window_open(l, l->owner, l->column, l->xsheet, l->scene, 0, l->mode, l->advance, -1);
      }
      return 0;
    case MSG_IDLE:
      return 0;
    default:
      return window_default_handler(m);
  }
}

Status level_window_link_request(LevelWindow* l, uint32_t value, uint8_t code) {
  if (!l->link.hook) return STATUS_NONE;
  // The hook takes two numbers, and the code decides which one carries the value. With bit 7 set
  // and bits 6 and 4 clear it is the second and the first becomes -1: code 0x82 sends {-1, value},
  // while 0x92 and 0xC2 send {value, 0}.
  int32_t values[2] = {int32_t(value), 0};
  if ((code & 0xC0) == 0x80 && (code & 0x90) != 0x90) {
    values[0] = -1;
    values[1] = int32_t(value);
  }
  // The hook gets the address of a copy, so the tests below still see the code as it was asked.
  uint8_t flags = code;
  const Status status = l->link.hook(l, nullptr, nullptr, values, &flags);
  // For code 0 the answer is the number that the hook left in the first place, not its status; a
  // failed request gives 0.
  if (code == 0) return status == STATUS_OK ? Status(values[0]) : 0;
  // The mask ignores bits 3, 5 and 6, so 0x98 counts as 0x90. These requests answer with the
  // pane's width, whatever status the hook returned.
  const uint8_t pane = code & 0x97;
  if (pane == 0x90 || pane == kLinkPaneWidth || pane == kLinkPaneWidthAlways) return l->sheet_pane_width;
  return status;
}

void level_window_link_set(LevelWindow* l, const LevelLink* link) {
  // A link without a hook counts as none. The callback is set exactly when there is a hook, so
  // testing the callback is enough elsewhere in the window.
  l->link = link && link->hook ? *link : LevelLink{};
  l->xsheet_callback = l->link.hook ? level_window_link_request : nullptr;
}

// Without a level, without the attribute, or with fewer than 7 bytes in it the paper is opaque
// white. Otherwise bytes 4, 5 and 6 are red, green and blue under a full alpha: 0x10, 0x20, 0x30
// give 0xFF102030.
uint32_t level_paper_colour(ColumnEntry* level) {
  auto* data = level ? static_cast<uint8_t*>(level_attribute_find(level, 'P', 100)) : nullptr;
  if (!data || attribute_header(data)->size < 7) return 0xFFFFFFFF;
  return 0xFF000000u | uint32_t(data[4]) << 16 | uint32_t(data[5]) << 8 | data[6];
}

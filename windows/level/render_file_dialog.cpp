// The render-file dialog: building, layout, the handler and closing with the export.
#include "windows/level/render_file_dialog.h"

#include <algorithm>
#include <cstring>

#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "files/message_texts.h"
#include "files/window_placement.h"
#include "foundation/key_map.h"
#include "foundation/text_string.h"
#include "formats/quick_export.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "windows/dialog_parts.h"

namespace {

// Asks for a folder, a file type and whether to include the soundtrack, then exports the x-sheet's
// frames. Opening places the window, builds the gadgets from the remembered choices and lays them
// out; the handler turns keys, gadget changes and close requests into a save or a cancel. Both end
// in the same finishing function, which tells them apart by the export_pending flag. The choices
// of the last save live in file-level variables shared by all dialogs of this kind.
constexpr uint32_t kTextTitle = 60011, kTextFolder = 60013, kTextFileType = 60015, kTextWithSound = 60017,
                   kTextSave = 60019, kTextCancel = 9;
constexpr uint32_t kTextTypes[3] = {21003, 21009, 21021};
constexpr uint32_t kActionOk = 1, kActionCancel = 2;
// Serves both as the "no type" value and as the mask for the type bits, so an unset type reads as
// 127 and fails the range tests in gadgets_build.
constexpr uint8_t kTypeNone = 0x7F;
constexpr int32_t kMinimumSize = 20;

// The remembered choices: the type byte (low 7 bits the type, 0x7F none; bit 7 without
// soundtrack) and the folder.
uint8_t g_type = kTypeNone | kRenderNoSound;
char g_folder[kRenderFolderBytes];

uint32_t key_action(MessageRecord* m) {
  KeyPayload* k = key_payload(m);
  const KeyInput input{k->key_code, k->ascii, 0, m->flags};
  return keymap_lookup(input, 0);
}

void attach(RenderFileDialog* d, GadgetRecord* g) { dialog_attach(&d->window, g); }

// A first build starts from the remembered choices. A later one keeps the folder text, type and
// sound state still held in the record, which releasing the gadgets leaves alone. It does not test
// built, so the old gadgets must be released beforehand.
void gadgets_build(RenderFileDialog* d, bool first) {
  WindowRecord* w = &d->window;
  d->folder_label_value = dialog_text_value(0, kTextFolder);
  label_init(&d->folder_label, &d->folder_label_value, w);
  d->folder_label.align = LABEL_LEFT | LABEL_VCENTRE;
  attach(d, &d->folder_label.gadget);
  if (first) {
    d->folder[0] = 0;
    if ((g_type & kTypeNone) < 4) text_copy_chars(g_folder, d->folder, sizeof d->folder);
  }
  d->folder_value = TextValue{kRenderFolder, 0, d->folder, kRenderFolderBytes, kRenderFolderBytes - 1};
  input_init(&d->folder_input, &d->folder_value, w);
  attach(d, &d->folder_input.gadget);
  d->type_label_value = dialog_text_value(0, kTextFileType);
  label_init(&d->type_label, &d->type_label_value, w);
  d->type_label.align = LABEL_LEFT | LABEL_VCENTRE;
  attach(d, &d->type_label.gadget);
  for (int i = 0; i < 3; ++i) d->type_texts[i] = message_text_or_empty(kTextTypes[i]);
  d->type_texts[3] = nullptr;
  // The initial byte has type bits 127, which is out of range and selects entry 0; a remembered
  // 0x82 selects entry 2.
  const uint32_t type = first ? ((g_type & kTypeNone) < 3 ? uint32_t(g_type & kTypeNone) : 0u) : d->type_value.choice;
  d->type_value = GadgetValue{kRenderType, type, VALUE_ARRAY_RAW, d->type_texts};
  button_menu_init(&d->type_choice, &d->type_value, w);
  attach(d, &d->type_choice.gadget);
  // The stored bit means "without", the box means "with", hence the inversion. The old state is
  // read before the next line overwrites the whole value, and is put back after it.
  const uint32_t sound = first ? ((g_type & kRenderNoSound) ? 0u : 1u) : d->sound_value.choice;
  d->sound_value = dialog_text_value(kRenderSound, kTextWithSound);
  d->sound_value.choice = sound;
  control_init(&d->sound_box, &d->sound_value, w);
  attach(d, &d->sound_box.gadget);
  d->save_value = dialog_text_value(kRenderSave, kTextSave);
  button_exit_init(&d->save_button, &d->save_value, w);
  attach(d, &d->save_button.gadget);
  d->cancel_value = dialog_text_value(kRenderCancel, kTextCancel);
  button_cancel_init(&d->cancel_button, &d->cancel_value, w);
  attach(d, &d->cancel_button.gadget);
  d->built = true;
}

// The built flag makes a second call harmless. The window's gadget list and focus are cleared so
// that neither still points to a released gadget.
void gadgets_release(RenderFileDialog* d) {
  if (!d->built) return;
  button_release(&d->cancel_button);
  button_release(&d->save_button);
  control_release(&d->sound_box);
  button_release(&d->type_choice);
  label_release(&d->type_label);
  input_release(&d->folder_input);
  label_release(&d->folder_label);
  d->window.gadgets = nullptr;
  d->window.focus_gadget = nullptr;
  d->built = false;
}

// The smallest size: from the extent of a sample text in the dialog's font.
void minimum_size(RenderFileDialog* d, int32_t* width, int32_t* height) {
  // Stands in when there is no open owner, the sample is empty or measuring fails. It gives a
  // width of max(20, 3 * 8) = 24 and a height of max(20, 9 * 12) = 108.
  Rect e{0, 0, 8, 12};
  WindowRecord* owner = d->window.owner;
  if (owner && (owner->flags & WINDOW_OPEN)) {
    DrawStackEntry entry;
    // The dialog's own window is not open yet, so the text is measured on the owner's draw target,
    // which is popped again whatever the measurement returns.
    draw_push(&entry, &owner->target);
    const char* sample = message_text_or_empty(kTextTypes[2]);
    Rect m{};
    if (*sample && text_extent(sample, uint32_t(std::strlen(sample)), &m) == STATUS_OK) e = m;
    draw_pop();
  }
  *width = std::max(kMinimumSize, 3 * (e.x2 - e.x1));
  *height = std::max(kMinimumSize, 9 * (e.y2 - e.y1));
}

// With an empty folder nothing happens and the dialog stays open. Otherwise the flag tells
// render_file_finish to export after closing.
void save_pressed(RenderFileDialog* d) {
  if (!d->folder[0]) return;
  d->export_pending = true;
  render_file_finish(d, 0);
}

}  // namespace

// Entry 2 with the sound box off gives 2 | 0x80 = 0x82.
uint8_t render_file_type_byte(const RenderFileDialog* d) {
  return uint8_t((d->type_value.choice & 0x7F) | (d->sound_value.choice ? 0 : kRenderNoSound));
}

// The dialog holds a pointer to the owner's x-sheet pointer, so the x-sheet is looked up only now;
// if it has become null, nothing is exported.
void render_file_export(const RenderFileDialog* d, uint8_t type_byte) {
  if (!d->xsheet || !*d->xsheet || !d->export_frames) return;
  d->export_frames(*d->xsheet, d->folder, type_byte, d->value1, d->value2);
}

uint8_t render_file_remembered_type() { return g_type; }
const char* render_file_remembered_folder() { return g_folder; }
void render_file_memory_reset() {
  g_type = kTypeNone | kRenderNoSound;
  g_folder[0] = 0;
}

// A non-zero rebuild renews only the title, the gadgets and the layout, ignoring the other
// arguments. If the window fails to open it is taken off the list again and no gadgets are built.
Status render_file_open(RenderFileDialog* d, XsheetRecord** xsheet, WindowRecord* owner, uint32_t value1,
                        uint32_t value2, int32_t rebuild) {
  if (!rebuild) {
    window_init(&d->window);
    d->window.style = THEME_LOOK_DIALOG;
    d->window.owner = owner;
    d->window.flags |= WINDOW_SIZE_MESSAGES;
    d->placement = dialog_place(&d->window, 0);
    int32_t width, height;
    minimum_size(d, &width, &height);
    d->window.width = std::max(d->window.width, width);
    d->window.height = std::max(d->window.height, height);
    // Only a window without a remembered or other position is placed here: centred across the
    // owner, with a quarter of the spare height above it. An 800 by 600 owner at 0, 0 puts a 300
    // by 200 dialog at 250, 100.
    if (owner && d->placement != kPlaceRemembered && d->window.x == 0 && d->window.y == 0) {
      d->window.x = owner->x + (owner->width - d->window.width) / 2;
      d->window.y = owner->y + (owner->height - d->window.height) / 4;
    }
    d->window.handler = render_file_handler;
    d->xsheet = xsheet;
    d->value1 = value1;
    d->value2 = value2;
    d->export_pending = false;
    d->key_armed = false;
    d->built = false;
    // A function set by the caller is kept, so this field must be null or valid before the first
    // opening.
    if (!d->export_frames) d->export_frames = xsheet_export_frames;
    d->window.title = message_text_or_empty(kTextTitle);
    d->frame = std::max(theme_frame(THEME_LOOK_DIALOG), 0);
    // A frame of 3 gives a gap of 6; a frame of 0, or a negative one raised to 0, gives 4.
    d->gap = std::max(4, 2 * d->frame);
    window_add(&d->window);
    if (window_open(&d->window) != STATUS_OK) {
      window_remove(&d->window);
      return STATUS_DENIED;
    }
  } else {
    d->window.title = message_text_or_empty(kTextTitle);
  }
  gadgets_build(d, !rebuild);
  render_file_layout(d);
  return STATUS_OK;
}

// Labels share a left column as wide as the wider one, and the fields take the rest. With W = 300,
// a gap of 4 and labels 60 wide, the fields run from 68 to 296. Until the gadgets are built it
// does nothing, so an early size message is harmless.
void render_file_layout(RenderFileDialog* d) {
  if (!d->built) return;
  const int32_t W = d->window.width, H = d->window.height, m = d->gap;
  const int32_t label_w = std::max(d->folder_label.gadget.box.min_width, d->type_label.gadget.box.min_width);
  const int32_t row = std::max({d->folder_input.gadget.box.min_height, d->type_choice.gadget.box.min_height,
                                d->folder_label.gadget.box.min_height, 12});
  const int32_t x = m + label_w + m;
  int32_t y = m;
  d->folder_label.gadget.box.rect = {m, y, m + label_w, y + row};
  d->folder_input.gadget.box.rect = {x, y, std::max(x + 8, W - m), y + row};
  y += row + m;
  d->type_label.gadget.box.rect = {m, y, m + label_w, y + row};
  d->type_choice.gadget.box.rect = {x, y, std::max(x + 8, W - m), y + row};
  y += row + m;
  const int32_t box_h = std::max(d->sound_box.gadget.box.min_height, 12);
  d->sound_box.gadget.box.rect = {x, y, std::max(x + 8, W - m), y + box_h};
  const int32_t bh = std::max({d->save_button.gadget.box.min_height, d->cancel_button.gadget.box.min_height, 12});
  // Two equal buttons and three gaps fill the width: (300 - 12) / 2 = 144, so Save spans 4 to 148
  // and Cancel 152 to 296.
  const int32_t bw = std::max((W - 3 * m) / 2, 8);
  d->save_button.gadget.box.rect = {m, H - m - bh, m + bw, H - m};
  d->cancel_button.gadget.box.rect = {W - m - bw, H - m - bh, W - m, H - m};
  label_update(&d->folder_label);
  input_update(&d->folder_input);
  label_update(&d->type_label);
  button_update(&d->type_choice);
  control_update(&d->sound_box);
  button_update(&d->save_button);
  button_update(&d->cancel_button);
  if (d->window.flags & WINDOW_OPEN) {
    window_clear(&d->window, nullptr);
    dialog_redraw(&d->window);
  }
}

int render_file_handler(MessageRecord* m) {
  auto* d = reinterpret_cast<RenderFileDialog*>(m->target);
  if (!d) return 0;
  switch (m->code) {
    case MSG_KEY: {
      const uint32_t action = key_action(m);
      if (action != kActionOk && action != kActionCancel) return window_default_handler(m);
      // Pressing the key only arms the dialog; its release acts. A release whose press went
      // elsewhere, such as a Return already held down when the dialog opened, is ignored.
      if (!(m->flags & MF_OFF)) {
        d->key_armed = true;
        d->window.flags |= WINDOW_KEY_MARK;
        return 0;
      }
      if (!d->key_armed) return 0;
      d->key_armed = false;
      d->window.flags &= ~WINDOW_KEY_MARK;
      if (action == kActionOk) save_pressed(d);
      else render_file_finish(d, 0);
      return 0;
    }
    case MSG_CHANGED:
      switch (payload_u32(m, 0)) {
        case kRenderSave:
          save_pressed(d);
          break;
        case kRenderCancel:
          render_file_finish(d, 0);
          break;
        case kRenderFolder: {
          // Only Return hands the folder in; an edit that ended because a click went to another
          // gadget (Cancel, the type menu, the soundtrack box) is no Save.
          const bool handed_in = (d->folder_input.input_flags & INPUT_ENDED) && input_handed_in(&d->folder_input);
          // The flag is read first and cleared before saving, since a save releases the input
          // gadget.
          d->folder_input.input_flags &= ~INPUT_ENDED;
          if (handed_in) save_pressed(d);
          break;
        }
        default:
          break;
      }
      return 0;
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      render_file_finish(d, 0);
      return 0;
    case MSG_REBUILD:
      // A rebuild comes in two halves: with MF_OFF the gadgets are released and the window stays,
      // without it they are built again.
      if (m->flags & MF_OFF) render_file_finish(d, 1);
      else render_file_open(d, d->xsheet, d->window.owner, d->value1, d->value2, 1);
      return 0;
    case MESSAGE_RESIZED:
      render_file_layout(d);
      return 0;
    default:
      return window_default_handler(m);
  }
}

void render_file_close(RenderFileDialog* d, int32_t keep) {
  if (d->window.flags & WINDOW_OPEN) render_file_finish(d, keep);
}

// With keep set, only the gadgets go. Otherwise the choices are remembered if a save is pending,
// so a cancel leaves the earlier ones, and the window is removed before the export starts.
void render_file_finish(RenderFileDialog* d, int32_t keep) {
  const uint8_t type_byte = render_file_type_byte(d);
  gadgets_release(d);
  if (keep) return;
  if (d->export_pending) {
    g_type = type_byte;
    text_copy_chars(d->folder, g_folder, sizeof g_folder);
  }
  // Hands back the placement result from opening, plus one, while the window is still listed.
  dialog_place(&d->window, d->placement + 1);
  window_remove(&d->window);
  if (d->export_pending) {
    // Cleared before the export runs, so that finishing again cannot export twice.
    d->export_pending = false;
    render_file_export(d, type_byte);
  }
}

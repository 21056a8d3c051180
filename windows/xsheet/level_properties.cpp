// The level properties dialog: building, layout, the handler, the changes with their scope and
// the redirect question.
#include "windows/xsheet/level_properties.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "files/message_request.h"
#include "files/message_texts.h"
#include "foundation/text_string.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "scene/change_history.h"
#include "scene/scene_change.h"
#include "scene/scene_life.h"
#include "scene/scene_notify.h"
#include "scene/xsheet_ops.h"
#include "windows/dialog_parts.h"
#include "windows/xsheet/window_question.h"
#include "windows/xsheet/xsheet_window.h"

const LevelType kLevelTypes[kLevelTypeCount] = {
    {29184, 0, 0},    {29186, 4, '_'},  {29188, 7, 'A'},  {29190, 8, 'S'},  {29192, 16, 'M'},
    {29194, 21, 'Y'}, {29196, 22, 'O'}, {29198, 24, 'C'}, {29200, 20, 'D'}, {29202, 1, '+'},
    {29204, 2, '-'},  {29206, 25, '/'}, {29208, 5, 'U'},  {29210, 12, 'N'}, {29212, 13, 'E'},
    {29214, 14, 'W'}, {29216, 6, 'X'},  {29218, 3, 'F'},  {29220, 23, '='}, {29222, 10, '#'},
    {29224, 11, 'R'}, {29226, 17, 'V'}, {29228, 9, 'T'},  {29230, 15, 'P'}, {29232, 18, '%'},
    {29234, 19, 'Z'},
};

int level_type_of_key(char key) {
  for (int i = 0; i < kLevelTypeCount; ++i)
    if (kLevelTypes[i].key && kLevelTypes[i].key == key) return i;
  return -1;
}

int level_type_index(uint8_t mode) {
  for (int i = 0; i < kLevelTypeCount; ++i)
    if (kLevelTypes[i].mode == mode) return i;
  return 0;
}

namespace {

constexpr uint32_t kTextTitle = 28673, kTextOwnName = 28675, kTextRedirect = 28677, kTextType = 28717,
                   kTextClose = 1, kTextRedirectQuestion = 2097230, kTextRedirectButton = 28737,
                   kTextCancel = 9, kTextUnshare = 28713, kTextDelete = 28715;
constexpr uint32_t kScopeTexts[3] = {28731, 28733, 28735};
constexpr int kModeByte = 6;
constexpr uint32_t kLevelPropertiesChanged = 0x4, kLevelFlagString = 0x100000, kLevelRepaint = 0x8;

struct ValueSlot {
  uint32_t code, text;
  int byte;
};
constexpr ValueSlot kValues[kLevelValueCount] = {
    {kLpFade, 28679, 0},      {kLpFocus, 28681, 1},     {kLpRed, 28683, 2},
    {kLpGreen, 28685, 3},     {kLpBlue, 28687, 4},      {kLpAlpha, 28689, 11},
    {kLpLeftAudio, 28693, 8}, {kLpRightAudio, 28695, 9},
};

const uint32_t kRedirectButtons[] = {kTextRedirectButton, kTextCancel, 0};

void attach(LevelPropertiesDialog* d, GadgetRecord* g) { dialog_attach(&d->window, g); }

void redirect_entries(LevelPropertiesDialog* d) {
  SceneRecord* scene = d->level && d->level->xsheet ? d->level->xsheet->scene : nullptr;
  int n = 0;
  d->redirect_present = 0;
  for (ExposureColumn* e = scene ? scene->columns : nullptr; e && n < kRedirectEntries; e = e->next) {
    // Each exposure is named by the first level of the x-sheet that shows it.
    const char* name = nullptr;
    for (ColumnEntry* l = d->level->xsheet->levels; l && !name; l = l->next)
      if (l->column == e) name = l->name && l->name[0] ? l->name : e->content_name;
    std::snprintf(d->redirect_names[n], sizeof d->redirect_names[n], "%s", name && name[0] ? name : e->content_name);
    if (!d->redirect_names[n][0]) std::snprintf(d->redirect_names[n], sizeof d->redirect_names[n], "#%d", n + 1);
    d->redirect_columns[n] = e;
    d->redirect_texts[n] = d->redirect_names[n];
    if (e == d->level->column) d->redirect_present = uint32_t(n);
    ++n;
  }
  d->redirect_texts[n] = nullptr;
}

// Unshare is inactive while no other level shows the level's exposure.
void unshare_state(LevelPropertiesDialog* d) {
  const bool shared = d->level && d->level->column && d->level->column->reference_count > 1;
  if (shared) d->unshare_button.gadget.flags &= ~GADGET_INACTIVE_LOOK;
  else d->unshare_button.gadget.flags |= GADGET_INACTIVE_LOOK;
}

void gadgets_build(LevelPropertiesDialog* d) {
  WindowRecord* w = &d->window;
  ColumnEntry* level = d->level;
  d->name_label_value = dialog_text_value(0, kTextOwnName);
  label_init(&d->name_label, &d->name_label_value, w);
  d->name_label.align = LABEL_LEFT | LABEL_VCENTRE;
  attach(d, &d->name_label.gadget);
  text_copy_chars(level->name ? level->name : "", d->name, sizeof d->name);
  d->name_value = TextValue{kLpName, 0, d->name, sizeof d->name, sizeof d->name - 1};
  input_init(&d->name_input, &d->name_value, w);
  attach(d, &d->name_input.gadget);
  d->redirect_label_value = dialog_text_value(0, kTextRedirect);
  label_init(&d->redirect_label, &d->redirect_label_value, w);
  d->redirect_label.align = LABEL_LEFT | LABEL_VCENTRE;
  attach(d, &d->redirect_label.gadget);
  redirect_entries(d);
  d->redirect_value = GadgetValue{kLpRedirect, d->redirect_present, VALUE_ARRAY_RAW, d->redirect_texts};
  button_menu_init(&d->redirect_choice, &d->redirect_value, w);
  attach(d, &d->redirect_choice.gadget);
  for (int i = 0; i < kLevelValueCount; ++i) {
    d->value_label_values[i] = dialog_text_value(0, kValues[i].text);
    label_init(&d->value_labels[i], &d->value_label_values[i], w);
    d->value_labels[i].align = LABEL_LEFT | LABEL_VCENTRE;
    attach(d, &d->value_labels[i].gadget);
    d->values[i] = NumberValue{kValues[i].code, level->settings[kValues[i].byte], 255, 0};
    input_init(&d->value_inputs[i], &d->values[i], w);
    d->value_inputs[i].input_flags |= INPUT_NUMERIC;
    attach(d, &d->value_inputs[i].gadget);
  }
  d->type_label_value = dialog_text_value(0, kTextType);
  label_init(&d->type_label, &d->type_label_value, w);
  d->type_label.align = LABEL_LEFT | LABEL_VCENTRE;
  attach(d, &d->type_label.gadget);
  for (int i = 0; i < kLevelTypeCount; ++i) d->type_texts[i] = message_text_or_empty(kLevelTypes[i].text);
  d->type_texts[kLevelTypeCount] = nullptr;
  d->type_value = GadgetValue{kLpType, uint32_t(level_type_index(level->settings[kModeByte])), VALUE_ARRAY_RAW,
                              d->type_texts};
  button_menu_init(&d->type_choice, &d->type_value, w);
  attach(d, &d->type_choice.gadget);
  d->unshare_value = dialog_text_value(kLpUnshare, kTextUnshare);
  button_init(&d->unshare_button, &d->unshare_value, w);
  attach(d, &d->unshare_button.gadget);
  unshare_state(d);
  d->delete_value = dialog_text_value(kLpDelete, kTextDelete);
  button_danger_init(&d->delete_button, &d->delete_value, w);
  attach(d, &d->delete_button.gadget);
  for (int i = 0; i < 3; ++i) d->scope_texts[i] = message_text_or_empty(kScopeTexts[i]);
  d->scope_texts[3] = nullptr;
  d->scope_value = GadgetValue{kLpScope, d->scope, VALUE_ARRAY_RAW, d->scope_texts};
  button_menu_init(&d->scope_choice, &d->scope_value, w);
  attach(d, &d->scope_choice.gadget);
  d->close_value = dialog_text_value(kLpClose, kTextClose);
  button_exit_init(&d->close_button, &d->close_value, w);
  attach(d, &d->close_button.gadget);
  d->built = true;
}

void gadgets_release(LevelPropertiesDialog* d) {
  if (!d->built) return;
  button_release(&d->close_button);
  button_release(&d->scope_choice);
  button_release(&d->delete_button);
  button_release(&d->unshare_button);
  button_release(&d->type_choice);
  label_release(&d->type_label);
  for (int i = kLevelValueCount - 1; i >= 0; --i) {
    input_release(&d->value_inputs[i]);
    label_release(&d->value_labels[i]);
  }
  button_release(&d->redirect_choice);
  label_release(&d->redirect_label);
  input_release(&d->name_input);
  label_release(&d->name_label);
  d->window.gadgets = nullptr;
  d->window.focus_gadget = nullptr;
  d->built = false;
}

// Rows top to bottom: a label and its gadget side by side; the scope and Close at the bottom.
void layout(LevelPropertiesDialog* d) {
  if (!d->built) return;
  const int32_t W = d->window.width, H = d->window.height;
  const int32_t m = std::max(4, 2 * std::max(theme_frame(THEME_LOOK_DIALOG), 0));
  int32_t label_w = std::max({d->name_label.gadget.box.min_width, d->redirect_label.gadget.box.min_width,
                              d->type_label.gadget.box.min_width});
  int32_t row = std::max({d->name_input.gadget.box.min_height, d->type_choice.gadget.box.min_height, 12});
  for (const LabelGadget& l : d->value_labels) {
    label_w = std::max(label_w, l.gadget.box.min_width);
    row = std::max(row, l.gadget.box.min_height);
  }
  const int32_t x = m + label_w + m, right = std::max(x + 8, W - m);
  int32_t y = m;
  auto place = [&](GadgetRecord* label, GadgetRecord* gadget) {
    label->box.rect = {m, y, m + label_w, y + row};
    gadget->box.rect = {x, y, right, y + row};
    y += row + m / 2;
  };
  place(&d->name_label.gadget, &d->name_input.gadget);
  place(&d->redirect_label.gadget, &d->redirect_choice.gadget);
  for (int i = 0; i < kLevelValueCount; ++i) place(&d->value_labels[i].gadget, &d->value_inputs[i].gadget);
  place(&d->type_label.gadget, &d->type_choice.gadget);
  const int32_t bh = std::max(d->close_button.gadget.box.min_height, 12);
  const int32_t half = std::max((W - 3 * m) / 2, 8);
  d->unshare_button.gadget.box.rect = {m, H - 2 * m - 2 * bh, m + half, H - 2 * m - bh};
  d->delete_button.gadget.box.rect = {W - m - half, H - 2 * m - 2 * bh, W - m, H - 2 * m - bh};
  d->scope_choice.gadget.box.rect = {m, H - m - bh, std::max(m + 8, W - 2 * m - W / 4), H - m};
  d->close_button.gadget.box.rect = {W - m - W / 4, H - m - bh, W - m, H - m};
  label_update(&d->name_label);
  input_update(&d->name_input);
  label_update(&d->redirect_label);
  button_update(&d->redirect_choice);
  for (int i = 0; i < kLevelValueCount; ++i) {
    label_update(&d->value_labels[i]);
    input_update(&d->value_inputs[i]);
  }
  label_update(&d->type_label);
  button_update(&d->type_choice);
  button_update(&d->unshare_button);
  button_update(&d->delete_button);
  button_update(&d->scope_choice);
  button_update(&d->close_button);
  if (d->window.flags & WINDOW_OPEN) {
    window_clear(&d->window, nullptr);
    dialog_redraw(&d->window);
  }
}

void level_gone(LevelWatcher* watcher) {
  auto* d = *reinterpret_cast<LevelPropertiesDialog**>(watcher->data);
  d->watcher = nullptr;
  level_properties_close_if_open(d);
}

// The levels a change applies to in the dialog's scope: the level itself, or every level of the
// x-sheet that is enabled or shares the level's group.
bool in_scope(const LevelPropertiesDialog* d, const ColumnEntry* other) {
  if (other == d->level) return true;
  if (d->scope == kScopeEnabled) return (other->groups[0] & 1) != 0;
  if (d->scope == kScopeGroup) {
    const uint32_t g = d->level->settings[kLevelOwnGroupByte] & 0x7F;
    return (other->groups[g >> 5] >> (g & 31)) & 1;
  }
  return false;
}

void commit(ColumnEntry* level) {
  SceneRecord* scene = level->xsheet ? level->xsheet->scene : nullptr;
  if (!scene) return;
  scene_set_modified(scene, 1);
  scene_commit_pending(scene);
}

void question_answered(MessageRequest* q, int32_t answer) {
  auto* d = static_cast<LevelPropertiesDialog*>(q->data);
  q->data = nullptr;
  if (!d) return;
  if (d->question == q) d->question = nullptr;
  const uint32_t chosen = uint32_t(q->values[0]);
  if (answer == 1 && chosen < kRedirectEntries && d->redirect_columns[chosen]) {
    level_properties_redirect(d, d->redirect_columns[chosen]);
  } else {
    d->redirect_value.choice = d->redirect_present;
    button_update(&d->redirect_choice);
    dialog_redraw(&d->window);
  }
}

void redirect_ask(LevelPropertiesDialog* d, uint32_t chosen) {
  if (chosen == d->redirect_present || chosen >= kRedirectEntries || !d->redirect_columns[chosen]) return;
  if (d->question) message_window_close(d->question, 0);
  d->question = nullptr;
  MessageRequest* q = window_question_open(&d->window, kTextRedirectQuestion, kRedirectButtons,
                                           MESSAGE_ICON_WARNING, nullptr, d, question_answered, nullptr);
  if (!q) return;
  q->values[0] = int32_t(chosen);
  display_bell();
  d->question = q;
}

}  // namespace

void level_properties_change(LevelPropertiesDialog* d, uint32_t code, uint32_t value) {
  ColumnEntry* level = d->level;
  if (!level || !level->xsheet) return;
  int byte = -1;
  uint32_t flags = kLevelPropertiesChanged;
  if (code == kLpType) {
    if (value >= kLevelTypeCount) return;
    byte = kModeByte;
    value = kLevelTypes[value].mode;
    flags |= kLevelFlagString | kLevelRepaint;
  } else {
    for (const ValueSlot& v : kValues)
      if (v.code == code) byte = v.byte;
    value = std::min(value, 255u);
  }
  if (byte < 0 || level->settings[byte] == value) return;
  for (ColumnEntry* l = level->xsheet->levels; l; l = l->next) {
    if (!in_scope(d, l) || l->settings[byte] == value) continue;
    l->settings[byte] = uint8_t(value);
    l->flags |= flags;
    level_notify_watchers(l);
  }
  commit(level);
}

void level_properties_redirect(LevelPropertiesDialog* d, ExposureColumn* column) {
  ColumnEntry* level = d->level;
  if (!level || column == level->column) return;
  ExposureColumn* old = level->column;
  column->reference_count += 1;
  level->column = column;
  if (old) {
    if (old->reference_count <= 1) exposure_column_free(old, old->owner);
    else old->reference_count -= 1;
  }
  level->flags |= kLevelRepaint;
  level_notify_watchers(level);
  if (level->xsheet) xsheet_notify_flags(level->xsheet, 1);
  commit(level);
  redirect_entries(d);
  d->redirect_value.choice = d->redirect_present;
  if (d->built) {
    unshare_state(d);
    button_update(&d->redirect_choice);
    dialog_redraw(&d->window);
  }
}

void level_properties_unshare(LevelPropertiesDialog* d) {
  ColumnEntry* level = d->level;
  if (!level || !level->xsheet || !level->column || level->column->reference_count < 2) return;
  xsheet_add_levels(level->xsheet, level, level, nullptr, nullptr, 0, 1, kAddPrivateColumn);
  level->flags |= kLevelRepaint;
  level_notify_watchers(level);
  commit(level);
  redirect_entries(d);
  d->redirect_value.choice = d->redirect_present;
  if (d->built) {
    unshare_state(d);
    button_update(&d->redirect_choice);
    dialog_redraw(&d->window);
  }
}

Status level_properties_dialog(LevelPropertiesDialog* d, ColumnEntry* level, XsheetWindow* owner, int32_t x,
                               int32_t y) {
  level_properties_close_if_open(d);
  window_init(&d->window);
  d->window.style = THEME_LOOK_DIALOG;
  d->window.owner = owner ? &owner->window : nullptr;
  d->window.flags |= WINDOW_SIZE_MESSAGES;
  d->window.handler = level_properties_handler;
  d->owner = owner;
  d->level = level;
  d->question = nullptr;
  d->watcher = level_watcher_new(level);
  if (!d->watcher) return STATUS_NO_MEMORY;
  *reinterpret_cast<LevelPropertiesDialog**>(d->watcher->data) = d;
  d->watcher->destroy = level_gone;
  d->window.width = 380;
  d->window.height = 460;
  d->window.x = std::max(0, x - d->window.width / 2);
  d->window.y = std::max(0, y);
  d->window.title = message_text_or_empty(kTextTitle);
  window_add(&d->window);
  if (window_open(&d->window) != STATUS_OK) {
    level_watcher_free(d->watcher);
    d->watcher = nullptr;
    window_remove(&d->window);
    return STATUS_DENIED;
  }
  gadgets_build(d);
  layout(d);
  return STATUS_OK;
}

void level_properties_close_if_open(LevelPropertiesDialog* d) {
  if (!(d->window.flags & WINDOW_OPEN) && !d->built) return;
  gadgets_release(d);
  if (d->question) {
    d->question->data = nullptr;
    message_window_close(d->question, 0);
    d->question = nullptr;
  }
  if (d->watcher) level_watcher_free(d->watcher);
  d->watcher = nullptr;
  d->level = nullptr;
  window_close_if_open(&d->window);
  window_remove(&d->window);
}

int level_properties_handler(MessageRecord* m) {
  auto* d = reinterpret_cast<LevelPropertiesDialog*>(m->target);
  if (!d) return 0;
  switch (m->code) {
    case MSG_CHANGED: {
      const uint32_t code = payload_u32(m, 0);
      if (code == kLpClose) {
        level_properties_close_if_open(d);
      } else if (code == kLpName) {
        if (d->name_input.input_flags & INPUT_ENDED) {
          d->name_input.input_flags &= ~INPUT_ENDED;
          if (d->level) {
            level_set_name(d->level, d->name);
            commit(d->level);
          }
        }
      } else if (code == kLpRedirect) {
        redirect_ask(d, d->redirect_value.choice);
      } else if (code == kLpType) {
        level_properties_change(d, code, d->type_value.choice);
      } else if (code == kLpUnshare) {
        if (!(d->unshare_button.gadget.flags & GADGET_INACTIVE_LOOK)) level_properties_unshare(d);
      } else if (code == kLpDelete) {
        // The level's watcher closes the dialog as the level goes.
        if (ColumnEntry* level = d->level) {
          SceneRecord* scene = level->xsheet ? level->xsheet->scene : nullptr;
          level_free(level);
          if (scene) scene_commit_pending(scene);
        }
      } else if (code == kLpScope) {
        d->scope = d->scope_value.choice;
      } else {
        for (int i = 0; i < kLevelValueCount; ++i)
          if (kValues[i].code == code) level_properties_change(d, code, d->values[i].magnitude);
      }
      return 0;
    }
    case MSG_KEY: {
      // A typed key letter with a modifier picks the level type of that letter.
      const KeyPayload* k = key_payload(m);
      const char c = char(std::toupper(k->character ? k->character : k->ascii));
      const int type = (m->flags & MF_OFF) || !(m->flags & 0x5) || !c ? -1 : level_type_of_key(c);
      if (type < 0) return window_default_handler(m);
      d->type_value.choice = uint32_t(type);
      if (d->built) button_update(&d->type_choice);
      level_properties_change(d, kLpType, uint32_t(type));
      return 0;
    }
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      level_properties_close_if_open(d);
      return 0;
    case MESSAGE_RESIZED:
      layout(d);
      return 0;
    default:
      return window_default_handler(m);
  }
}

void xsheet_level_action(void*, ColumnEntry* level, void* data, int32_t x, int32_t y, int32_t kind) {
  if (!level) return;
  XsheetWindow* w = xsheet_windows_first();
  while (w && w->xsheet != level->xsheet) w = w->next;
  if (!w) return;
  LevelPropertiesDialog* d = w->level_properties;
  const bool open = d && (d->window.flags & WINDOW_OPEN) && d->level;
  switch (kind) {
    case kLevelActionOpen:
      if (!w->level_properties) w->level_properties = new LevelPropertiesDialog{};
    {
      // The point is in the window that asked (the sender), else in the x-sheet window.
      const WindowRecord* base = data ? static_cast<const WindowRecord*>(data) : &w->window;
      level_properties_dialog(w->level_properties, level, w, base->x + x, base->y + y);
    }
      return;
    case kLevelActionHeadQuery:
      // A level showing another exposure than the dialog's level can be redirected to.
      if (open && data && level->column != d->level->column) *static_cast<uint8_t*>(data) |= kHeadRedirectTarget;
      return;
    case kLevelActionHeadRedirect: {
      if (!open) return;
      uint32_t row = 0;
      while (row < kRedirectEntries && (!d->redirect_columns[row] || d->redirect_columns[row] != level->column)) ++row;
      if (row >= kRedirectEntries || row == d->redirect_present) return;
      d->redirect_value.choice = row;
      button_update(&d->redirect_choice);
      redirect_ask(d, row);
      return;
    }
    default:
      return;
  }
}

// Reading a camera's configuration into settings entries and writing chosen values back.
#include "capture/camera_settings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture/camera_settings_dialog.h"
#include "capture/still_camera.h"
#include "display/display_options.h"
#include "display/draw_target.h"
#include "foundation/charmap.h"
#include "foundation/text_string.h"
#include "gui/input_task.h"

namespace {

constexpr const char* kNoneText = "None";

// The display form of a raw text in at most 50 bytes.
uint32_t display_form(const char* raw, char* out) {
  char plain[kSettingsTextMax];
  text_unescape(raw ? raw : "", plain, sizeof plain, nullptr);
  uint32_t written = 0;
  text_encode_into(plain, out, kSettingsTextMax, &written);
  return uint32_t(std::strlen(out)) + 1;
}

bool name_taken(const CameraSettingsEntry* first, const char* name) {
  for (const CameraSettingsEntry* e = first; e; e = e->next)
    if (std::strcmp(e->short_name, name) == 0) return true;
  return false;
}

// Takes up to 9 bytes of the widget name and adds a two-digit number, so out needs 12 bytes. Three
// widgets called iso become iso01, iso02 and iso03. The numbers follow the order of the entries,
// and reference_of relies on getting the same names after a re-read. Numbering ends at 90, which
// is taken without another test so that the loop stops.
void short_name_make(const CameraSettingsEntry* first, const char* widget_name, char* out) {
  if (!widget_name) {
    out[0] = 0;
    return;
  }
  size_t n = 0;
  while (n < 9 && widget_name[n]) ++n;
  std::memcpy(out, widget_name, n);
  out[n] = '0';
  out[n + 1] = '1';
  out[n + 2] = 0;
  while (name_taken(first, out)) {
    if (out[n + 1] < '9') {
      ++out[n + 1];
    } else if (out[n] == '8') {
      out[n] = '9';
      out[n + 1] = '0';
      break;
    } else {
      ++out[n];
      out[n + 1] = '0';
    }
  }
}

// The entry of one writable widget, or null when something cannot be read.
CameraSettingsEntry* entry_make(const Gphoto2Entries* gp, GpWidget* widget, int type,
                                const CameraSettingsEntry* first) {
  int32_t value = 0;
  uint32_t count = 0;
  float minimum = 0, maximum = 0, step = 0;
  const char* text_value = nullptr;
  int choice_count = 0;
  if (type == kGpWidgetRadio || type == kGpWidgetMenu) {
    if (gp->widget_get_value(widget, &text_value) < 0) return nullptr;
    choice_count = gp->widget_count_choices(widget);
    if (choice_count < 2) return nullptr;
    count = uint32_t(choice_count);
  } else if (type == kGpWidgetRange) {
    float current = 0;
    if (gp->widget_get_value(widget, &current) < 0 ||
        gp->widget_get_range(widget, &minimum, &maximum, &step) < 0)
      return nullptr;
    // A step the camera gives as 0, negative or not a number spreads 256 steps over the range.
    if (!(step > 0) || !std::isfinite(step)) {
      step = (maximum - minimum) / 255;
      count = 256;
    } else {
      // From 0 to 10 in steps of 0.5 this gives 21 positions, and a current value of 3.2 lands on
      // position 6, which is 3.0. The count is never below 4, so the last positions of a short
      // range may lie beyond the maximum; entry_apply cuts them off.
      double steps = std::floor((double(maximum) - minimum) / step + 0.5) + 1;
      count = steps < 4 ? 4 : steps > 0x7FFFFFFF ? 0x7FFFFFFF : uint32_t(steps);
    }
    // A range whose ends are equal has step 0 and must not be divided by; the negated test below
    // also sends NaN to position 0.
    double position = step > 0 && std::isfinite(step) ? std::floor((current - minimum) / step + 0.5) : 0;
    if (!(position >= 0)) position = 0;
    if (position > count - 1) position = count - 1;
    value = int32_t(position);
  } else {
    int toggle = 0;
    if (gp->widget_get_value(widget, &toggle) < 0) return nullptr;
    value = toggle;
    count = 3;
  }
  const char* label = nullptr;
  if (gp->widget_get_label(widget, &label) < 0) return nullptr;
  // Measure the texts, then build the entry with room for the pointers and the texts.
  char buffer[kSettingsTextMax];
  size_t room = 0;
  for (int i = 0; i < choice_count; ++i) {
    const char* choice = nullptr;
    room += gp->widget_get_choice(widget, i, &choice) < 0 ? 0 : display_form(choice, buffer);
  }
  // Entry, pointer table and texts share one block, so a single free releases them all. The table
  // comes before the texts because pointers need the alignment that the end of the struct
  // provides. The extra pointer ends the list.
  const size_t pointers = size_t(choice_count + 1) * sizeof(const char*);
  auto* e = static_cast<CameraSettingsEntry*>(
      std::calloc(1, sizeof(CameraSettingsEntry) + pointers + room));
  if (!e) return nullptr;
  e->self = e;
  e->widget = widget;
  e->type = type;
  e->value = value;
  e->count = count;
  e->minimum = minimum;
  e->maximum = maximum;
  e->step = step;
  display_form(label, e->label);
  e->choices = reinterpret_cast<const char**>(e + 1);
  char* texts = reinterpret_cast<char*>(e->choices) + pointers;
  size_t used = 0;
  for (int i = 0; i < choice_count; ++i) {
    const char* choice = nullptr;
    // An unreadable choice keeps its place in the table, because the index is the value handed
    // back to the widget.
    if (gp->widget_get_choice(widget, i, &choice) < 0 || !choice) {
      e->choices[i] = kNoneText;
      continue;
    }
    uint32_t n = display_form(choice, buffer);
    // The texts are fetched a second time here; one that no longer fits the measured room is
    // replaced instead of written past the block.
    if (used + n > room) {
      e->choices[i] = kNoneText;
      continue;
    }
    std::memcpy(texts + used, buffer, n);
    e->choices[i] = texts + used;
    used += n;
    // Compared in raw form, before escaping and shortening. If no choice matches, the value stays
    // 0.
    if (text_value && std::strcmp(choice, text_value) == 0) e->value = i;
  }
  e->choices[choice_count] = nullptr;
  const char* name = nullptr;
  short_name_make(first, gp->widget_get_name(widget, &name) < 0 ? nullptr : name, e->short_name);
  return e;
}

// link holds the address of the pointer that leads to this entry, either the list head or the
// previous entry's next. Appending at the end keeps the order of the widget tree, and the dialog's
// row numbers count in that order.
void entry_append(StillCamera* camera, CameraSettingsEntry* e) {
  CameraSettingsEntry** link = &camera->entries;
  CameraSettingsEntry* previous = nullptr;
  while (*link) {
    previous = *link;
    link = &(*link)->next;
  }
  e->previous = previous;
  e->link = link;
  *link = e;
}

// Applies value v to the entry's widget.
void entry_apply(const Gphoto2Entries* gp, CameraSettingsEntry* e, int32_t v) {
  if (e->type == kGpWidgetRadio || e->type == kGpWidgetMenu) {
    const char* choice = nullptr;
    // The library takes a choice as the string itself, but a range or toggle as the address of its
    // value.
    if (v >= 0 && v < gp->widget_count_choices(e->widget) &&
        gp->widget_get_choice(e->widget, v, &choice) >= 0 && choice)
      gp->widget_set_value(e->widget, choice);
  } else if (e->type == kGpWidgetRange) {
    float value = float(v) * e->step + e->minimum;
    // With minimum 0, maximum 1 and step 1 the count is raised to 4, so position 3 would give 3
    // and is held at 1.
    if (value > e->maximum) value = e->maximum;
    gp->widget_set_value(e->widget, &value);
  } else if (v <= 2) {
    int toggle = v;
    gp->widget_set_value(e->widget, &toggle);
  }
}

const CameraReference* reference_of(const StillCamera* camera, const CameraSettingsEntry* e) {
  if (!camera->references) return nullptr;
  for (const CameraReference* r = camera->references; r->value != -1; ++r)
    if (std::strcmp(r->name, e->short_name) == 0) return r;
  return nullptr;
}

// Writes the tree to the camera and reads the configuration back.
void config_send(const Gphoto2Entries* gp, CameraSettingsDialog* dialog) {
  StillCamera* camera = dialog->camera;
  if (camera->config) gp->camera_set_config(camera->camera, camera->config, gphoto2_context());
  if (dialog->window.flags & WINDOW_OPEN) window_cursor_set(&dialog->window, 1);
  gphoto2_config_read(camera);
  dialog->entries = camera->entries;
  grab_end_request();
}

}  // namespace

CameraSettingsEntry* camera_settings_entry_at(CameraSettingsEntry* first, int32_t row) {
  if (row < 0) return nullptr;
  CameraSettingsEntry* e = first;
  for (int32_t i = 0; e && i < row; ++i) e = e->next;
  return e;
}

// The entries point at widgets of the tree, so both are dropped together. The list is empty
// afterwards and a second call does nothing.
void camera_settings_free(StillCamera* camera) {
  while (CameraSettingsEntry* e = camera->entries) {
    camera->entries = e->next;
    std::free(e->self);
  }
  const Gphoto2Entries* gp = gphoto2_entries();
  if (camera->config && gp) gp->widget_free(camera->config);
  camera->config = nullptr;
}

// Walks the widget tree depth first with its own stack, each level remembering its next child, and
// makes an entry of each writable range, toggle, radio or menu. The old entries go first, so any
// early return leaves an empty list.
void gphoto2_config_read(StillCamera* camera) {
  camera_settings_free(camera);
  const Gphoto2Entries* gp = gphoto2_entries();
  if (!gp || !camera->camera) return;
  if (g_display_options.capture_flags & CAPTURE_GPHOTO2_RESET) {
    gp->camera_exit(camera->camera, gphoto2_context());
    if (gp->camera_init(camera->camera, gphoto2_context()) < 0) return;
  }
  GpWidget* root = nullptr;
  if (gp->camera_get_config(camera->camera, &root, gphoto2_context()) < 0 || !root) return;
  camera->config = root;
  if (gp->widget_count_children(root) <= 0) return;
  struct Level {
    GpWidget* widget;
    int next_child;
  };
  Level stack[kSettingsSectionDepth];
  int depth = 0;
  stack[depth++] = Level{root, 0};
  while (depth > 0) {
    Level& top = stack[depth - 1];
    if (top.next_child >= gp->widget_count_children(top.widget)) {
      --depth;
      continue;
    }
    GpWidget* child = nullptr;
    int type = -1;
    // Advanced before the child is read, so that a child that fails is passed over and not tried
    // again forever.
    const int index = top.next_child++;
    if (gp->widget_get_child(top.widget, index, &child) < 0 || !child ||
        gp->widget_get_type(child, &type) < 0)
      continue;
    if (type == kGpWidgetSection) {
      // Sections nested deeper than the stack are left out with all they contain.
      if (depth < kSettingsSectionDepth) stack[depth++] = Level{child, 0};
      continue;
    }
    if (type != kGpWidgetRange && type != kGpWidgetToggle && type != kGpWidgetRadio &&
        type != kGpWidgetMenu)
      continue;
    int readonly = 1;
    if (gp->widget_get_readonly(child, &readonly) < 0 || readonly != 0) continue;
    if (CameraSettingsEntry* e = entry_make(gp, child, type, camera->entries))
      entry_append(camera, e);
  }
}

// Remembers the values of the first successful call as the reference for resetting; later calls
// leave the table alone. Without entries the table holds just its end mark.
int32_t camera_references_fill(StillCamera* camera) {
  if (camera->references) return 0;
  size_t n = 0;
  for (CameraSettingsEntry* e = camera->entries; e; e = e->next) ++n;
  auto* table = static_cast<CameraReference*>(std::calloc(n + 1, sizeof(CameraReference)));
  if (!table) return 1000;
  size_t i = 0;
  for (CameraSettingsEntry* e = camera->entries; e; e = e->next, ++i) {
    // The cleared sign bit keeps a real value from being -1, which ends the table.
    table[i].value = e->value & 0x7FFFFFFF;
    std::memcpy(table[i].name, e->short_name, sizeof table[i].name);
  }
  table[n].value = -1;
  camera->references = table;
  return 0;
}

// Handles the dialog's events, and does so only for the dialog the camera currently belongs to.
// Events that change values edit the widget tree first and then send it once through config_send.
void gphoto2_config_write(CameraSettingsDialog* dialog, int32_t row, int32_t value,
                          int32_t event) {
  if (!dialog || event < 0 || event > kSettingsReference) return;
  StillCamera* camera = dialog->camera;
  if (!camera || camera->dialog != dialog) return;
  const Gphoto2Entries* gp = gphoto2_entries();
  switch (event) {
    case kSettingsBuilt:
    case kSettingsRebuilt:
      if (dialog->window.flags & WINDOW_OPEN) window_cursor_set(&dialog->window, 1);
      gphoto2_config_read(camera);
      dialog->entries = camera->entries;
      grab_end_request();
      return;
    // The dialog is freed here, so the caller must not touch it after this event.
    case kSettingsClosed:
      camera->dialog = nullptr;
      std::free(dialog);
      return;
    case kSettingsReleased:
      return;
    case kSettingsTip: {
      CameraSettingsEntry* e = camera_settings_entry_at(camera->entries, row);
      if (!e) return;
      char name[16];
      text_unescape(e->short_name, name, sizeof name, nullptr);
      std::snprintf(dialog->tip, sizeof dialog->tip, "%s (%d)", name, int(e->value));
      show_tip(&dialog->window, dialog->tip, nullptr, nullptr, 0, dialog->pointer_x,
               dialog->pointer_y);
      return;
    }
    case kSettingsReference: {
      CameraSettingsEntry* e = camera_settings_entry_at(camera->entries, row);
      if (!e || !camera->references) return;
      const CameraReference* r = reference_of(camera, e);
      // A setting without a reference answers with its present value.
      dialog->answer = r ? r->value : e->value;
      return;
    }
    default:
      break;
  }
  if (!gp || !camera->camera) return;
  // With no entries to change, the remaining events only send the configuration and try to read it
  // again.
  if (!camera->entries) {
    config_send(gp, dialog);
    return;
  }
  if (event == kSettingsSet || event == kSettingsReset) {
    CameraSettingsEntry* e = camera_settings_entry_at(camera->entries, row);
    if (!e) return;
    if (event == kSettingsSet) {
      // An unchanged value avoids the slow round trip to the camera.
      if (value == e->value) return;
      entry_apply(gp, e, value);
    } else {
      if (!camera->references) return;
      const CameraReference* r = reference_of(camera, e);
      if (r && r->value != e->value) entry_apply(gp, e, r->value);
    }
    config_send(gp, dialog);
    return;
  }
  if (event == kSettingsResetAll && !camera->references) return;
  // Applying all sets each widget to its entry's present value; otherwise only entries that differ
  // from their reference are changed. The sending waits until after the loop because it frees the
  // very list being walked.
  for (CameraSettingsEntry* e = camera->entries; e; e = e->next) {
    if (event == kSettingsApplyAll) {
      entry_apply(gp, e, e->value);
    } else {
      const CameraReference* r = reference_of(camera, e);
      if (r && r->value != e->value) entry_apply(gp, e, r->value);
    }
  }
  config_send(gp, dialog);
}

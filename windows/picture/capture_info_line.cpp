// The Record variant's info line: what the capture takes (the picture size, the field in the peg
// modes, the field shape's name), the flipped item while flipping through the level, or the
// custom line a camera-stand script shows in the time-lapse window; the info label widens and
// the panel is laid out again when the line outgrows it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "capture/capture_parameters.h"
#include "capture/field_aspect_name.h"
#include "display/draw_target.h"
#include "files/message_texts.h"
#include "foundation/text_format.h"
#include "foundation/text_sets.h"
#include "foundation/text_string.h"
#include "gui/gadget_value.h"
#include "scene/object_store.h"
#include "windows/level/level_window.h"
#include "windows/level/timelapse_panel.h"
#include "windows/picture/picture_layout.h"
#include "windows/picture/picture_texts.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/record_panel.h"

namespace {

constexpr uint32_t kFormatBytes = 256;  // a length byte allows 255 characters
constexpr int32_t kMaxCodes = 6;
constexpr TextId kFlipFormat = 9884;  // "Flip: %d " and the item's name in quotes

void append(char* out, uint32_t size, uint32_t* at, const char* text) {
  for (; *text && *at + 1 < size; ++text) out[(*at)++] = *text;
  out[*at] = 0;
}

// "Flip: n" and the flipped item's name ("?" once it is gone), the name cut at a whole character
// so that the line fits.
void flip_text(PictureWindow* w, char* out, uint32_t size) {
  const char* name = "?";
  if (SceneRecord* scene = w->level->scene)
    if (const ObjectSlot* slot = object_slot_find(scene, uint32_t(w->flip_item)); slot && slot->node.name)
      name = slot->node.name;
  char fitted[kFormatBytes];
  text_copy_chars(name, fitted, std::min<uint32_t>(sizeof fitted, size > 24 ? size - 24 : 1));
  const char* format = text_by_id(nullptr, kFlipFormat, nullptr);
  const FormatItem items[2] = {format_int(w->capture.flip_distance), format_text(fitted, true)};
  text_format(format ? format : "Flip: %d %s", items, out, size, 0);
}

// The custom line of the stand script running in the open time-lapse window, or none.
const uint8_t* custom_format(PictureWindow* w) {
  const TimelapsePanel* t = w->state.timelapse;
  if (!t || !t->built || !(t->window.flags & WINDOW_OPEN)) return nullptr;
  if (!(t->script_flags & kScriptInfoShown) || !t->script_info || !t->script_info[0]) return nullptr;
  return t->script_info;
}

int32_t text_width(LabelGadget* label) {
  DrawStackEntry entry;
  draw_push(&entry, &label->gadget.window->target);
  draw_set_font(label->font_code);
  Rect r{};
  value_texts_extent(static_cast<GadgetValue*>(label->gadget.value), &r);
  draw_pop();
  return r.x2 - r.x1;
}

}  // namespace

void capture_info_format(const char* format, uint32_t length, int32_t width, int32_t height,
                         const char* aspect, char* out, uint32_t size) {
  if (!size) return;
  out[0] = 0;
  // The format is copied first with its length held to what a length byte allows.
  char work[kFormatBytes];
  const uint32_t n = std::min<uint32_t>(length, kFormatBytes - 1);
  uint32_t copied = 0;
  while (copied < n && format[copied]) {
    work[copied] = format[copied];
    ++copied;
  }
  work[copied] = 0;
  uint32_t at = 0;
  int32_t codes = 0;
  char number[16];
  for (uint32_t i = 0; i < copied; ++i) {
    const char c = work[i];
    if (c != '%') {
      const char one[2] = {c, 0};
      append(out, size, &at, one);
      continue;
    }
    if (i + 1 >= copied) break;  // a % at the very end is dropped
    const char code = work[++i];
    const char lower = char(code | 0x20);
    if (codes < kMaxCodes && (lower == 'w' || lower == 'h' || lower == 'r')) {
      ++codes;
      if (lower == 'r') {
        append(out, size, &at, aspect ? aspect : "");
      } else {
        std::snprintf(number, sizeof number, "%d", lower == 'w' ? width : height);
        append(out, size, &at, number);
      }
    } else if (code == '%') {
      append(out, size, &at, "%");
    } else {
      const char pair[3] = {'%', code, 0};
      append(out, size, &at, pair);
    }
  }
}

void capture_info_refresh(PictureWindow* w, bool relayout) {
  LevelWindow* l = w->level;
  const int32_t rotate = w->capture.rotation;
  const bool live = !(w->state.flags & kDisplayItemSource);
  const uint32_t aspect = (rotate == 8 || rotate == 9) && live
                              ? uint32_t(w->canvas_view.device.aspect)
                              : uint32_t(w->capture.parameters.values[kCapFieldAspect] + 100);
  char name_room[kAspectNameSize];
  const char* name = field_aspect_name(aspect, name_room, nullptr);
  // The configured pegs decide the captured size in these modes: the field is shown too.
  const bool pegs = rotate == 4 || rotate == 5;
  const FbSize field = w->record.field_size;
  const int32_t width = pegs ? field.width : w->state.picture_width;
  const int32_t height = pegs ? field.height : w->state.picture_height;
  char* out = w->status_text;
  const uint32_t size = sizeof w->status_text;
  if (w->flip_item) {
    flip_text(w, out, size);
  } else if (const uint8_t* custom = custom_format(w)) {
    capture_info_format(reinterpret_cast<const char*>(custom + 1), custom[0], width, height, name, out, size);
  } else if (pegs) {
    const FormatItem items[] = {format_int(w->state.picture_width), format_int(w->state.picture_height),
                                format_int(field.width), format_int(field.height), format_text(name, true)};
    text_format(message_text_or_empty(kTextVdigiInfoField), items, out, size, 0);
  } else {
    const FormatItem items[] = {format_int(width), format_int(height), format_text(name, true)};
    text_format(message_text_or_empty(kTextVdigiInfo), items, out, size, 0);
  }
  RecordPanel& r = w->record;
  LabelGadget& label = r.info;
  GadgetRecord& g = label.gadget;
  if (!r.built || !g.window) return;
  const bool placed = (g.flags & GADGET_ACTIVE) && g.box.rect.x2 > g.box.rect.x1;
  const int32_t needed = text_width(&label) + 2 * label.hmargin;
  if (needed > g.box.min_width) {
    g.box.min_width = needed;
    // A label placed too narrow for the line: the panel is laid out again around it.
    if (placed && relayout && g.box.rect.x2 - g.box.rect.x1 < needed) {
      level_window_layout(l);
      return;
    }
  }
  if (placed) label_update(&label);
}

void capture_info_update(LevelWindow* l) {
  if (PictureWindow* w = picture_window_of(l)) capture_info_refresh(w, true);
}

// Parsing a position field's text into a value: the unit scale of the shown format, an object
// path to another mover, the key or level selector, the axis letter and the expression after it.
#include "windows/camera/mover_value_reference.h"

#include <cctype>
#include <cstring>

#include "camera/mover_edit.h"
#include "camera/mover_records.h"
#include "foundation/number_text.h"
#include "scene/number_texts.h"
#include "scene/object_paths.h"
#include "scene/scene_record.h"
#include "scene/xsheet_format.h"

namespace {

constexpr uint32_t kModeKeyList = 9, kModePath = 10;

// The unit scale of a component, and the unit flag it needs.
int32_t unit_scale(CameraWindowState* s, uint32_t component, uint32_t* flags) {
  if (component == kFieldRotation) return 256;
  *flags |= kNumberPixels;
  FrameFormat format{};
  if (s->level && s->level->xsheet) xsheet_format_get(s->level->xsheet, &format);
  const int64_t w = format.width ? format.width : 768, h = format.height ? format.height : 576;
  const int64_t a = format.aspect ? format.aspect : s->frame_aspect;
  if (component != kFieldX) return int32_t(h * 128);
  if ((h + w * 65537 - 1) / (w + h) - 1 == a || a <= 0 || a >= 65536) return int32_t(h * 128);
  const int64_t height_units = h * a / (65536 - a);
  return height_units > 0 ? int32_t(w * h * 128 / height_units) : int32_t(h * 128);
}

// The mover item the longest leading path of the text names: the text is cut at its end and
// then backwards at each '*', '+' or '-'. Answers the item's slot and the length of the path.
ObjectSlot* leading_mover(CameraWindowState* s, const char* text, size_t* length) {
  SceneRecord* scene = s->level ? s->level->scene : nullptr;
  if (!scene) return nullptr;
  const size_t n = std::strlen(text);
  if (n == 0 || n >= kPathTextSize) return nullptr;
  char candidate[kPathTextSize];
  for (size_t cut = n; cut > 0; --cut) {
    if (cut != n && text[cut] != '*' && text[cut] != '+' && text[cut] != '-') continue;
    std::memcpy(candidate, text, cut);
    candidate[cut] = 0;
    PathContext context = path_context_root(scene);
    if (s->level->container_id) {
      if (ObjectSlot* folder = object_slot_find(scene, s->level->container_id)) {
        path_context_enter(folder, &context);
      }
    }
    ObjectSlot* slot = object_path_parse(&context, candidate, nullptr, nullptr, nullptr);
    if (!slot) continue;
    if (object_head(slot)->tag != 'M') return nullptr;
    *length = cut;
    return slot;
  }
  return nullptr;
}

uint32_t axis_component(char c) {
  switch (std::toupper(static_cast<unsigned char>(c))) {
    case 'R': return kFieldRotation;
    case 'S': return kFieldScale;
    case 'X': return kFieldX;
    case 'Y': return kFieldY;
    default: return 0;
  }
}

}  // namespace

Status mover_value_reference(CameraWindowState* s, const char* text, int32_t* value,
                             uint32_t flags, uint32_t field) {
  const uint32_t own = field >= kShakeFieldFirst ? field - kShakeFieldFirst + kFieldX : field;
  const bool editing = (s->panel_mode == kModeKeyList || s->panel_mode == kModePath) &&
                       mover_state_head(&s->mover_state) != nullptr;
  const int32_t scale = editing ? unit_scale(s, own, &flags) : 256;
  auto plain = [&] { return number_text_parse(text, value, nullptr, nullptr, scale, flags); };
  if (!editing) return plain();
  size_t at = 0;
  ObjectSlot* item = leading_mover(s, text, &at);
  // The selector: a key number, a level letter, or the current key.
  uint32_t index = 0, by = 0;
  const char c = text[at];
  if (c == '#') {
    uint32_t n = 0;
    if (text_to_uint(text + at + 1, &n) != STATUS_OK || n == 0) return plain();
    index = n - 1;
    ++at;
    while (std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
  } else if ((c >= 'A' && c <= 'P') || (c >= 'a' && c <= 'p')) {
    index = uint32_t(std::toupper(static_cast<unsigned char>(c)) - 'A');
    by = kPropertyByKey;
    ++at;
  } else if (!item && !axis_component(c)) {
    return plain();
  } else {
    index = mover_form(mover_state_head(&s->mover_state)) == kMoverPath ? s->current_point : s->current_key;
  }
  uint32_t component = axis_component(text[at]);
  if (component) ++at;
  else component = own;
  MoverState other{};
  other.item = item;
  MoverState* mover = item ? &other : &s->mover_state;
  int32_t found = 0;
  if (mover_get_property(mover, &found, index, component | by) != STATUS_OK) return plain();
  if (text[at] == 0) {
    *value = found;
    return STATUS_OK;
  }
  int32_t result = found;
  const Status status = number_text_parse(text + at, &result, nullptr, nullptr, scale,
                                          flags | kNumberRelative);
  if (status == STATUS_OK) *value = result;
  return status;
}

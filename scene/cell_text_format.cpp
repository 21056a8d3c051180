// The text forms of cell codes: the x-sheet table's display form and the path forms.
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/text_string.h"
#include "scene/cell_texts.h"
#include "scene/effect_words.h"
#include "scene/object_paths.h"
#include "scene/scene_record.h"

namespace {
constexpr uint32_t kTextCapacity = 500;
char g_text[kTextCapacity];
// "<???>", written with an escape so that it is not read as a trigraph.
constexpr const char* kInvalidText = "<?\?\?>";

const char* const kModes[8] = {"", "+B", "+C", "+D", "N", "-B", "-C", "-D"};

void put(std::string& text, const std::string& addition) {
  if (text.size() + addition.size() <= kTextCapacity - 1) text += addition;
}

std::string hex(uint32_t value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
  return buffer;
}

std::string group_name(SceneRecord* scene, uint32_t group) {
  char text[kTextCapacity] = "";
  layer_letter_name(scene, group, text);
  return text;
}

const char* finish(const std::string& text) {
  std::memcpy(g_text, text.c_str(), text.size() + 1);
  return g_text;
}

// The in-between mode as digits: mode v is the digit v/2 + 1, and v/2 + 2 after it when odd.
std::string inbetween_digits(uint32_t mode) {
  std::string digits(1, char('1' + mode / 2));
  if (mode & 1) digits += char('2' + mode / 2);
  return digits;
}

std::string mover_modifiers(SceneRecord* scene, uint32_t code, bool display) {
  const uint8_t pair = cell_key_pair(code);
  const uint32_t first = pair >> 4;
  const uint32_t second = pair & 15;
  std::string text(1, char('A' + first));
  if (second != first) text += char('A' + second);
  const uint32_t mode = (code & 0x80000000u) ? ((code & 0x80) ? 2 : 0) : (code >> 7) & 7;
  if (mode != 0 && !(display && first == second)) {
    if (!display) text += '/';
    text += inbetween_digits(mode);
  }
  if (code & 0x7F) text += " " + group_name(scene, code & 0x7F);
  return text;
}

std::string picture_modifiers(SceneRecord* scene, uint32_t code, uint8_t kind, bool display) {
  std::string text = kModes[(code >> 8) & 7];
  if (code & 0x800) text += 'R';
  if (kind == 'X') {
    if (!(code & 0xFF)) return text;
    // "A" (no mode) keeps a group name that begins with a mode letter from being read as one.
    if (text.empty() && !display) text = "A";
    return text + (text.empty() ? "" : " ") + group_name(scene, code & 0xFF);
  }
  if (!display && (code & 0xF8)) {
    if (!text.empty()) text += ' ';
    for (int mark = 0; mark < 5; ++mark) {
      if (code & (8u << mark)) text += char('1' + mark);
    }
  }
  if (code & 7) text += (display ? " " : "//") + hex(code & 7, 1);
  return text;
}

// A sub-item: its name, or without one the value in hexadecimal after " " or "//".
std::string sub_item_text(ObjectSlot* slot, uint32_t value, int digits, bool display,
                          bool separated) {
  if (const char* name = object_sub_item_name(slot, value)) {
    return separated ? std::string(display ? " " : "/") + name : name;
  }
  return (display ? " " : "//") + hex(value, digits);
}

std::string sound_modifiers(ObjectSlot* slot, uint32_t code, bool display) {
  const bool remap = !(code & 0x80000000u);
  uint32_t start = 0;
  uint32_t sub_item = 0;
  if (remap) {
    start = (code >> 8) & 0xFFFF;
    sub_item = code & 0xFF;
  } else if ((code & 0xFFF) >= 256) {
    start = (code & 0xFFF) - 255;
  } else {
    sub_item = code & 0xFFF;
  }
  std::string text;
  if (start) text = std::to_string(start) + "#";
  if (sub_item) {
    if (text.empty()) return sub_item_text(slot, sub_item, 2, display, false);
    text += sub_item_text(slot, sub_item, 2, display, true);
  }
  return text;
}

// Modifier text of an object cell (without its separator); empty when none is shown.
std::string object_modifiers(SceneRecord* scene, ObjectSlot* slot, uint32_t code, bool display) {
  const uint8_t kind = object_head(slot)->tag;
  const uint32_t bits = (code & 0x80000000u) ? code & 0xFFF : code & 0xFFFFFF;
  if (kind == 'M') return mover_modifiers(scene, code, display);
  if (bits == 0) return "";
  switch (kind) {
    case 'P':
      if (display && !(bits & 0xF07)) return "";
      return picture_modifiers(scene, bits, kind, display);
    case 'X':
      return picture_modifiers(scene, bits, kind, display);
    case 'S':
      return sound_modifiers(slot, code, display);
    default:
      return sub_item_text(slot, bits, 3, display, false);
  }
}

std::string object_text(PathContext* context, ObjectSlot* slot, int type) {
  if (type == kCellTextDisplay || type == kCellTextName) return slot->node.name;
  char path[kPathTextSize];
  if (type == kCellTextRooted) {
    PathContext root = path_context_root(context->scene);
    if (object_path_build(&root, slot, path) != STATUS_OK) return "";
    return std::string("/") + path;
  }
  if (object_path_build(context, slot, path) != STATUS_OK) return "";
  return path;
}
}  // namespace

const char* cell_text_format(PathContext* context, uint32_t code, int type, const uint32_t* remap,
                             uint8_t* kind_pair_out) {
  uint8_t pair[2] = {'E', 0};
  auto answer = [&](const char* text) {
    if (kind_pair_out) {
      kind_pair_out[0] = pair[0];
      kind_pair_out[1] = pair[1];
    }
    return text;
  };
  const bool shows_invalid = type == kCellTextDisplay || type == kCellTextName || type == kCellTextWord;
  if (code == 0) {
    pair[0] = 0;
    return answer("");
  }
  SceneRecord* scene = context ? context->scene : nullptr;
  if (cell_is_effect(code)) {
    g_text[0] = 0;
    if (!effect_text_append(scene, code, type, g_text)) return answer(nullptr);
    return answer(g_text);
  }
  uint32_t id = code & ~0xFFFu;
  if (cell_is_remap(code)) {
    const uint32_t entry = remap ? remap[cell_remap_index(code)] : 0;
    if (!(entry & 0x80000000u)) return answer(shows_invalid || remap ? kInvalidText : "");
    id = entry & ~0xFFFu;
  } else if (!cell_is_id(code)) {
    return answer(shows_invalid ? kInvalidText : "");
  }
  ObjectSlot* slot = scene ? object_slot_find(scene, id) : nullptr;
  if (!slot) {
    pair[0] = '?';
    return answer(kInvalidText);
  }
  AttributeRecord* head = object_head(slot);
  pair[0] = head->tag;
  pair[1] = object_mark_get(head);
  std::string text = object_text(context, slot, type);
  if (object_is_container(slot) || head->tag == 'D') {
    if (!text.empty() && text.back() == '/') text.pop_back();
    return answer(finish(text));
  }
  const bool display = type == kCellTextDisplay;
  std::string modifiers = object_modifiers(scene, slot, code, display);
  if (!modifiers.empty()) {
    bool joined = modifiers.rfind("//", 0) == 0 || (display && modifiers[0] == ' ');
    put(text, (joined ? "" : (display ? " " : "/")) + modifiers);
  }
  return answer(finish(text));
}

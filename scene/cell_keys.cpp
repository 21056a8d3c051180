// Key pairs of mover cells, level group names and the names of objects' sub-items.
#include <algorithm>
#include <cstring>

#include "foundation/name_collation.h"
#include "foundation/number_text.h"
#include "foundation/text_string.h"
#include "scene/cell_texts.h"
#include "scene/scene_record.h"

namespace {
// Key pair byte (first key high nibble) of each short code of the mover id form.
constexpr uint8_t kShortPairs[16] = {0x01, 0x10, 0x00, 0x11, 0x02, 0x20, 0x12, 0x22,
                                     0x03, 0x30, 0x21, 0x33, 0x13, 0x31, 0x23, 0x32};
// Short code of each pair of keys A-D, indexed by first * 4 + second.
constexpr uint8_t kShortCodes[16] = {2, 0, 4, 8, 1, 3, 6, 12, 5, 10, 7, 14, 9, 13, 15, 11};
// The buffer passed to layer_letter_name must have room for this many bytes, the ending zero
// included.
constexpr uint32_t kTextCapacity = 500;

// The zero-terminated text of a '*' record's data from the offset on, or null.
const char* record_text(MemHandle chain, uint8_t subtag, uint32_t offset, bool first_any) {
  for (AttributeRecord* record = attribute_record(chain); record;
       record = attribute_record(record->next)) {
    // With first_any the subtag is ignored and the first '*' record decides.
    if (record->tag != '*' || (!first_any && record->subtag != subtag)) continue;
    if (record->size <= offset) return nullptr;
    const char* text = reinterpret_cast<const char*>(attribute_data(record)) + offset;
    // The search ends at the first matching record, even if its text is unusable. The zero must
    // lie inside the record, or callers would read past it.
    return std::memchr(text, 0, record->size - offset) ? text : nullptr;
  }
  return nullptr;
}

bool hex_value(const char* word, uint32_t* value) {
  uint32_t n = 0;
  int digits = 0;
  for (; *word; ++word, ++digits) {
    char c = *word;
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
          : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    // A third digit is refused, so "1F" gives 31 and "100" fails.
    if (v < 0 || digits >= 2) return false;
    n = n * 16 + uint32_t(v);
  }
  *value = n;
  return digits > 0;
}
}  // namespace

uint8_t cell_key_pair(uint32_t code) {
  if (code & 0x80000000u) return kShortPairs[(code >> 8) & 15];
  return uint8_t(code >> 10);
}

uint32_t cell_key_pair_encode(uint8_t pair, uint32_t mode, int force_remap) {
  // The short form needs both keys in 0 to 3. Pair 0x12 has index 1 * 4 + 2 = 6 and code 6, giving
  // 0x80000600, or 0x80000680 in mode 2.
  if (!force_remap && (pair & 0xCC) == 0 && (mode == 0 || mode == 2)) {
    uint32_t code = kShortCodes[((pair >> 4) & 3) * 4 + (pair & 3)];
    return 0x80000000u | (code << 8) | (mode == 2 ? 0x80u : 0u);
  }
  // Capping the mode at 7 keeps it within bits 7 to 9, below the pair that starts at bit 10.
  return (uint32_t(pair) << 10) | (std::min<uint32_t>(mode, 7) << 7);
}

Status cell_key_is_single(uint32_t code) {
  if (code & 0x80000000u) {
    uint32_t s = (code >> 8) & 15;
    // These four codes are the pairs 0x00, 0x11, 0x22 and 0x33 in kShortPairs.
    return (s == 2 || s == 3 || s == 7 || s == 11) ? STATUS_OK : STATUS_NONE;
  }
  uint8_t pair = cell_key_pair(code);
  return (pair >> 4) == (pair & 15) ? STATUS_OK : STATUS_NONE;
}

void layer_letter_name(SceneRecord* scene, uint32_t group, char* text) {
  char name[kTextCapacity];
  const char* shown = nullptr;
  if (group == 0) {
    shown = "All";
  } else if (scene && (shown = record_text(scene->attributes, uint8_t(group), 8, false))) {
  } else {
    uint_to_hex(group & 0xFF, name, 2);
    shown = name;
  }
  uint32_t length = text_length(text);
  bool blank = length > 0 && text[length - 1] != ' ';
  // The name is appended whole or not at all; text stays unchanged when it would not fit.
  if (length + (blank ? 1 : 0) + text_length(shown) > kTextCapacity - 1) return;
  if (blank) text[length++] = ' ';
  std::memcpy(text + length, shown, text_length(shown) + 1);
}

uint32_t layer_letter_parse(SceneRecord* scene, const char* word) {
  if (!word || !word[0]) return 0;
  if (scene) {
    // Names set in the scene come first, so a group named "All" or "1F" wins over the built-in
    // readings.
    uint8_t group = group_number_by_name(scene->attributes, word);
    if (group) return group & 0x7F;
  }
  if (name_compare(word, "All", kNameNatural) == kNameEqual) return 0;
  uint32_t value = 0;
  // Unreadable words and values above 127 give 0, the same answer as "All".
  return hex_value(word, &value) && value <= 0x7F ? value : 0;
}

const char* object_sub_item_name(ObjectSlot* slot, uint32_t sub_item) {
  AttributeRecord* head = object_head(slot);
  if (!head || sub_item > 0xFF) return nullptr;
  // Sub-item 0 takes the first '*' record whatever its subtag. The search starts behind the head,
  // whose tag is the object kind.
  return record_text(head->next, uint8_t(sub_item), 0, sub_item == 0);
}

int32_t object_sub_item_find(ObjectSlot* slot, const char* name) {
  AttributeRecord* head = object_head(slot);
  if (!head || !name[0]) return -1;
  for (AttributeRecord* record = attribute_record(head->next); record;
       record = attribute_record(record->next)) {
    if (record->tag != '*' || record->size == 0) continue;
    const char* text = reinterpret_cast<const char*>(attribute_data(record));
    // Text with no ending zero inside its record is skipped before the comparison can run past it.
    if (std::memchr(text, 0, record->size) &&
        name_compare(text, name, kNameNatural) == kNameEqual) {
      return record->subtag;
    }
  }
  return -1;
}

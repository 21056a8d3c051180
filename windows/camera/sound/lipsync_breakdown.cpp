// Base points, markers, the block and the undo steps of a sound item's lip-sync breakdown.
#include "windows/camera/sound/lipsync_breakdown.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/message_request.h"
#include "foundation/byte_order.h"
#include "foundation/log.h"
#include "foundation/name_collation.h"
#include "foundation/text_sets.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/undo_journal.h"
#include "sound/attribute_splice.h"
#include "sound/sound_item.h"
#include "sound/sound_markers.h"
#include "windows/camera/sound/lipsync_view.h"
#include "windows/camera/sound/sound_capture.h"

namespace {

// sound_undo compares an item's head tag with this letter to recognise an item that has become a
// folder.
constexpr uint8_t kFolderLetter = 'D';

// Handed to name_compare when marker_set_with_undo decides whether a marker's text is unchanged;
// an unchanged marker gets no undo step.
constexpr uint32_t kSameTextFlags = 5;
// The flag bits that tell apart markers standing on the same sample. Undoing an added marker
// matches both bits, so a marker of another class at that position stays.
constexpr uint8_t kClassBits = kMarkerLine | kMarkerNoText;

// Records with either tag end the part of the chain that holds base points and markers; the walks
// in this file stop at the first one.
bool is_block_record(const AttributeRecord* r) {
  return r->tag == kSoundChainedBlockTag || r->tag == kSoundXorBlockTag;
}

// Undo steps are filed under the id without its modifier bits, so recording and undoing must both
// go through this to meet on the same key.
uint32_t item_key(ObjectId id) { return id & ~kIdModifierMask; }

// A base record's data starts with its position as a big-endian 32-bit number; a record too short
// to hold one counts as sample 0.
uint32_t base_position_of(AttributeRecord* base) {
  return base->size >= 4 ? be32_read(attribute_data(base)) : 0;
}

// Samples per frame as the fraction rate x 256 / frame rate.
uint64_t frame_to_sample(const SoundModeState* s, uint64_t frame) {
  // The frame rate is in 1/256 frames per second. With 48000 samples and a rate of 6144 (24 x
  // 256), frame 3 gives 3 x 48000 x 256 / 6144 = sample 6000. The 64-bit product keeps large frame
  // numbers from wrapping, and the division rounds down.
  return frame * uint64_t(s->view.sample_rate) * 256 / s->view.frame_rate;
}
// Rounds down to the frame containing the sample: at 2000 samples per frame, 5999 gives frame 2
// and 6000 gives frame 3.
uint64_t sample_to_frame(const SoundModeState* s, uint64_t samples) {
  return samples * s->view.frame_rate / (uint64_t(s->view.sample_rate) * 256);
}

// Each rate is the divisor of one of the two conversions above, so both must be non-zero before
// either is called.
bool frames_usable(const SoundModeState* s) { return s->view.sample_rate && s->view.frame_rate; }

// An empty block comes out as 0, 0, which sound_block_align reads as empty because first is not
// below end.
void block_pixels(SoundModeState* s, int32_t* first, int32_t* end) {
  if (s->block_start >= s->block_end) {
    *first = *end = 0;
    return;
  }
  *first = int32_t(lipsync_strip_sample_to_x(&s->view, s->block_start, true));
  *end = int32_t(lipsync_strip_sample_to_x(&s->view, s->block_end, true));
}

// Turns the typed start and length into samples. Frames count from the selected base point,
// seconds from the start of the sound. With the base at 1000 and 2000 samples per frame, start 3
// and length 2 give the block 7000 to 11000.
void block_from_fields(SoundModeState* s) {
  const uint32_t b = s->view.base_position;
  uint64_t start = s->typed_start, length = s->typed_length;
  if (s->align_mode == kAlignFrames && frames_usable(s)) {
    start = b + frame_to_sample(s, start);
    length = frame_to_sample(s, length);
  } else if (s->align_mode == kAlignSeconds) {
    start *= s->view.sample_rate;
    length *= s->view.sample_rate;
  }
  // A zero length empties the block and also drops the typed flag, so the next alignment does not
  // read the fields again.
  if (length == 0) {
    s->block_start = s->block_end = 0;
    s->flags &= ~kSoundBlockTyped;
    return;
  }
  // Capping the start first keeps start + length within 64 bits; the sum is then capped to what
  // the 32-bit block end can hold.
  start = std::min<uint64_t>(start, UINT32_MAX);
  s->block_start = uint32_t(start);
  s->block_end = uint32_t(std::min<uint64_t>(start + length, UINT32_MAX));
}

// Snaps a block made by pointer to whole units, with both ends rounded down but at least one unit
// kept. Needs a non-zero sample rate, which sound_block_align checks, since the seconds branch
// divides by it.
void block_to_unit(SoundModeState* s) {
  const uint64_t n = s->length, rate = s->view.sample_rate;
  uint64_t start = s->block_start, end = s->block_end;
  if (s->align_mode == kAlignFrames && frames_usable(s)) {
    const uint64_t b = s->view.base_position;
    const uint64_t count = sample_to_frame(s, n);
    // The + 1 undoes the rounding in frame_to_sample. At 1837.5 samples per frame, frame 1 starts
    // at sample 1837, which alone converts back to frame 0; 1838 converts to frame 1, so an
    // aligned block stays where it is when aligned again.
    uint64_t first = start >= b ? sample_to_frame(s, start - b + 1) : 0;
    uint64_t last = end >= b ? sample_to_frame(s, end - b + 1) : 0;
    first = std::min(first, count);
    last = std::clamp(last, first + 1, count + 1);
    start = b + frame_to_sample(s, first);
    end = b + frame_to_sample(s, last);
  } else if (s->align_mode == kAlignSeconds) {
    // Seconds begun, counting a partial last one. With 100000 samples at 48000, begun is 3; a
    // block of 50000 to 60000 has first and last both 1, last is raised to 2, and the block
    // becomes 48000 to 96000.
    const uint64_t begun = (n + rate - 1) / rate;
    uint64_t first = (start + 1) / rate, last = (end + 1) / rate;
    first = std::min(first, begun ? begun - 1 : 0);
    last = std::clamp(last, first + 1, std::max(begun, first + 1));
    start = first * rate;
    end = last * rate;
  } else {
    // In samples the block is just held inside the sound and kept at least one sample long, even
    // when the sound is empty.
    start = std::min(start, n ? n - 1 : 0);
    end = std::clamp(end, start + 1, std::max(n, start + 1));
  }
  s->block_start = uint32_t(std::min<uint64_t>(start, UINT32_MAX));
  s->block_end = uint32_t(std::min<uint64_t>(end, UINT32_MAX));
}

// The next base point after link's record, with its link.
AttributeRecord* next_base(MemHandle** link) {
  // Walks by link rather than by record: on return *link is the field that refers to the found
  // record, so a caller can hand it to attribute_unlink. To go on, the caller sets its link to the
  // record's next field; otherwise the same base is found again.
  while (AttributeRecord* r = attribute_record(**link)) {
    if (is_block_record(r)) return nullptr;
    if (r->tag == kSoundSectionTag) return r;
    *link = &r->next;
  }
  return nullptr;
}

// Runs when undo_record gives no room for a step. sound_step_record reports nothing to its
// callers, so the edit itself still goes ahead.
void record_failed(SoundModeState* s, uint32_t key) {
  log_error("sound: undo history dropped, no memory");
  undo_select_key(s->scene, key);
}

// A marker's own copy of position, flags and text, independent of the chain records that are about
// to be changed or deleted.
struct SavedMarker {
  uint32_t position;
  uint8_t flags;
  std::string text;
};

// Gathers the markers in chain order; from is included and to is not. A mask and value of 0 accept
// markers of every class.
void markers_collect(AttributeRecord* item, uint32_t from, uint32_t to, uint8_t mask,
                     uint8_t value, std::vector<SavedMarker>* out) {
  for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next)) {
    if (is_block_record(r)) break;
    if (r->tag != kSoundMarkerTag || (r->subtag & mask) != value) continue;
    const uint32_t at = sound_marker_position(r);
    if (at >= from && at < to) out->push_back({at, r->subtag, sound_marker_text_of(r)});
  }
}

// Packs several markers into one step. The first one's position and flags go into the step's
// values with the count of further markers; the data holds the further positions, the first text,
// then flags and text of each further marker. Texts "a", "oh" and "y" take 8 + 2 + 4 + 3 = 17
// bytes. markers_restore reads this layout, so the two must change together.
void markers_step(SoundModeState* s, const std::vector<SavedMarker>& markers) {
  if (markers.empty()) return;
  std::vector<uint8_t> data;
  for (size_t i = 1; i < markers.size(); ++i) {
    uint8_t word[4];
    be32_write(word, markers[i].position);
    data.insert(data.end(), word, word + 4);
  }
  data.insert(data.end(), markers[0].text.begin(), markers[0].text.end());
  data.push_back(0);
  for (size_t i = 1; i < markers.size(); ++i) {
    data.push_back(markers[i].flags);
    data.insert(data.end(), markers[i].text.begin(), markers[i].text.end());
    data.push_back(0);
  }
  sound_step_record(s, kSoundStepMarkersChanged, markers[0].position, markers[0].flags,
                    uint32_t(markers.size() - 1), data.data(), uint32_t(data.size()));
}

// The zero-ended text at data[*at], bounded by length; advances past it.
std::string text_at(const uint8_t* data, uint32_t length, uint32_t* at) {
  std::string text;
  while (*at < length && data[*at]) text.push_back(char(data[(*at)++]));
  if (*at < length) ++*at;
  return text;
}

Status markers_restore(AttributeRecord* item, const UndoRecord* record, const uint8_t* data,
                       uint32_t length) {
  const uint32_t further = record->values[2];
  // Widened to 64 bits so that a huge count cannot wrap and pass the check; after it, every
  // further position lies inside the data.
  if (uint64_t(further) * 4 > length) return STATUS_DAMAGED;
  uint32_t at = further * 4;
  std::string text = text_at(data, length, &at);
  if (!sound_marker_set(item, nullptr, nullptr, record->values[0], text.c_str(),
                        uint8_t(record->values[1])))
    return STATUS_NO_MEMORY;
  // The positions and the flag-and-text entries are read in step: entry i belongs to the position
  // at byte 4 x i. Reading ends early when the data runs out.
  for (uint32_t i = 0; i < further && at < length; ++i) {
    const uint8_t flags = data[at++];
    text = text_at(data, length, &at);
    if (!sound_marker_set(item, nullptr, nullptr, be32_read(data + 4 * i), text.c_str(), flags))
      return STATUS_NO_MEMORY;
  }
  return STATUS_OK;
}

// Serves both a moved and a removed base point, since both are recorded as kSoundStepBaseChanged.
// A base still in the chain gets its old position and second number back; a missing one is created
// first.
void base_restore(AttributeRecord* item, const UndoRecord* record, const uint8_t* data,
                  uint32_t length) {
  const uint32_t index = record->values[0];
  // The index is stored in the record's one-byte subtag, and 0 stands for no base, so other values
  // are ignored.
  if (index < 1 || index > 255) return;
  AttributeRecord* base = sound_base_find(item, index);
  if (!base) {
    // A removed base point comes back with the name its step kept.
    std::string name(reinterpret_cast<const char*>(data), length);
    // Cuts the name at its first zero byte, as the step stores the terminator along with the text.
    name.resize(std::strlen(name.c_str()));
    if (sound_section_set(item, record->values[1], name.c_str(), uint8_t(index)) != STATUS_OK)
      return;
    base = sound_base_find(item, index);
  }
  if (!base || base->size < 8) return;
  be32_write(attribute_data(base), record->values[1]);
  be32_write(attribute_data(base) + 4, record->values[2]);
}

// Turns a journal handle into its record; a zero handle gives none, which ends the search in
// sound_undo.
UndoRecord* journal_record(MemHandle handle) {
  HandleTable* table = nullptr;
  mem4_root(&table);
  if (!handle || !table) return nullptr;
  return static_cast<UndoRecord*>(mem4_block(table, handle));
}

}  // namespace

// Prefers the text from the program's base texts, two ids apart per code, and falls back to the
// built-in name. Code 3 looks up 10918 and otherwise answers "a"; codes above 8 give none.
const char* phoneme_code_name(uint32_t code) {
  static const char* const kNames[9] = {"ah", "i", "eh", "a", "e", "o", "er", "u", "y"};
  if (code > 8) return nullptr;
  const char* text = base_text_by_id(10912 + 2 * code);
  return text && *text ? text : kNames[code];
}

// The lookup is done afresh on each call, so an item that is gone or is no longer a sound gives
// none.
AttributeRecord* sound_shown_item(SoundModeState* s) {
  if (!s->scene || !s->item_id) return nullptr;
  ObjectSlot* slot = object_slot_find(s->scene, s->item_id);
  AttributeRecord* head = slot ? object_head(slot) : nullptr;
  return head && head->tag == kSoundKind ? head : nullptr;
}

// Accepts a null item, so callers can pass the result of sound_shown_item straight in.
AttributeRecord* sound_base_find(AttributeRecord* item, uint32_t index) {
  if (!item) return nullptr;
  MemHandle* link = &item->next;
  while (AttributeRecord* r = next_base(&link)) {
    if (r->subtag == index) return r;
    link = &r->next;
  }
  return nullptr;
}

// The name follows 8 bytes of numbers in the record. Without a terminator inside the record the
// answer is the empty string, so callers can use strlen on it without reading past the record.
const char* sound_base_name(AttributeRecord* base) {
  if (base->size <= 8) return "";
  const char* text = reinterpret_cast<const char*>(attribute_data(base)) + 8;
  return std::memchr(text, 0, base->size - 8) ? text : "";
}

uint32_t sound_base_free_index(AttributeRecord* item) {
  bool used[256] = {};
  MemHandle* link = &item->next;
  while (AttributeRecord* r = next_base(&link)) {
    used[r->subtag] = true;
    link = &r->next;
  }
  for (uint32_t i = 1; i < 256; ++i)
    if (!used[i]) return i;
  return 0;
}

// Typed fields win over a pointer-made block. The fields are then rewritten from the resulting
// block, and the pixels are computed last so that they match it.
Status sound_block_align(SoundModeState* s, Rect* changed) {
  const int32_t old_first = s->view.block_first_x, old_end = s->view.block_end_x;
  if (s->flags & kSoundBlockTyped) {
    block_from_fields(s);
  } else if (s->view.sample_rate && (s->flags & kSoundBlockChanged) && s->block_start < s->block_end) {
    block_to_unit(s);
  }
  s->flags &= ~kSoundBlockChanged;
  sound_block_fields(s, &s->typed_start, &s->typed_length);
  int32_t first = 0, end = 0;
  block_pixels(s, &first, &end);
  s->view.block_first_x = first;
  s->view.block_end_x = end;
  if (changed) {
    // An empty block adds nothing to the rectangle. Old pixels 100 to 200 and new 150 to 260 give
    // 100 to 260; with the old block empty, just 150 to 260.
    const bool old_empty = old_first >= old_end, now_empty = first >= end;
    int32_t x1 = std::min(old_empty ? first : old_first, now_empty ? old_first : first);
    int32_t x2 = std::max(old_empty ? end : old_end, now_empty ? old_end : end);
    *changed = Rect{x1, 0, x2, 1};
  }
  return first == old_first && end == old_end ? STATUS_NONE : STATUS_OK;
}

// The reverse of block_from_fields, rounded down: with the base at 1000 and 2000 samples per
// frame, the block 7000 to 11000 shows start 3 and length 2. A block starting before the base
// shows frame 0.
void sound_block_fields(const SoundModeState* s, uint32_t* start, uint32_t* length) {
  if (s->block_start >= s->block_end) {
    *start = *length = 0;
    return;
  }
  uint64_t a = s->block_start, n = s->block_end - s->block_start;
  if (s->align_mode == kAlignFrames && frames_usable(s)) {
    const uint32_t b = s->view.base_position;
    a = a >= b ? sample_to_frame(s, a - b) : 0;
    n = sample_to_frame(s, n);
  } else if (s->align_mode == kAlignSeconds && s->view.sample_rate) {
    a /= s->view.sample_rate;
    n /= s->view.sample_rate;
  }
  *start = uint32_t(std::min<uint64_t>(a, UINT32_MAX));
  *length = uint32_t(std::min<uint64_t>(n, UINT32_MAX));
}

// Pressing in the first or last eighth of the block grabs that edge and anchors the opposite one;
// elsewhere the old block is dropped. In the block 1000 to 1800, a press at 1050 moves the start
// with the anchor at 1799, one at 1750 moves the end with the anchor at 1000, and one at 1400
// empties it.
void sound_block_press(SoundModeState* s, uint32_t sample) {
  s->flags = (s->flags & ~kSoundBlockTyped) | kSoundBlockChanged;
  const uint32_t start = s->block_start, end = s->block_end;
  if (start >= end) {
    s->block_start = sample;
    s->block_end = sample + 1;
    s->anchor = sample;
    return;
  }
  // Blocks shorter than 8 samples have an eighth of 0, so neither edge can be grabbed and a press
  // starts afresh.
  const uint32_t eighth = (end - start) / 8;
  if (sample >= start && sample < end && sample - start < eighth) {
    s->block_start = sample;
    s->anchor = end - 1;
  } else if (sample >= start && sample < end && end - sample <= eighth) {
    s->anchor = start;
    s->block_end = sample + 1;
  } else {
    s->block_start = s->block_end = 0;
    s->anchor = sample;
  }
}

// Both the anchor and the pointed sample belong to the block, hence the + 1. With the anchor at
// 1799, dragging to 1200 gives 1200 to 1800, and crossing over to 1900 gives 1799 to 1901.
void sound_block_drag(SoundModeState* s, uint32_t sample) {
  s->flags = (s->flags & ~kSoundBlockTyped) | kSoundBlockChanged;
  s->block_start = std::min(sample, s->anchor);
  s->block_end = std::max(sample, s->anchor) + 1;
}

void sound_block_range(const SoundModeState* s, uint32_t* from, uint32_t* to) {
  if (s->block_start < s->block_end) {
    *from = s->block_start;
    *to = s->block_end;
  } else {
    *from = 0;
    *to = s->length;
  }
}

// Call it before the edit: the step holds the old state, and data may point into a record that the
// edit removes.
void sound_step_record(SoundModeState* s, uint32_t step, uint32_t v1, uint32_t v2, uint32_t v3,
                       const void* data, uint32_t length) {
  const uint32_t key = item_key(s->item_id);
  if (!s->scene || !key) return;
  uint32_t cap = 0;
  int64_t limit = -1;
  undo_picture_cap(&cap, &limit);
  uint32_t swap = 0;
  void* area = undo_record(s->scene, key, v1, v2, v3, 0, 0, step, length, cap, limit, &swap);
  if (!area) {
    record_failed(s, key);
    return;
  }
  if (length) std::memcpy(area, data, length);
  // The step's data can go to the swap instead of staying in memory; when that write fails, the
  // step is discarded.
  if (undo_swap_write(area, swap) != STATUS_OK) undo_swap_discard(area);
}

// The notice goes to the item's parent, with the modifier bits stripped from its id.
void sound_item_changed(SoundModeState* s) {
  ObjectSlot* slot = s->scene && s->item_id ? object_slot_find(s->scene, s->item_id) : nullptr;
  if (!slot) return;
  scene_notify_contents(s->scene, slot->parent & ~kIdModifierMask);
}

Status sound_base_new(SoundModeState* s, bool right) {
  AttributeRecord* item = sound_shown_item(s);
  if (!item || s->block_start >= s->block_end) return STATUS_FAILED;
  const uint32_t index = sound_base_free_index(item);
  if (!index) {
    message_show(kTextTooManyBases);
    return STATUS_REFUSED;
  }
  const char* name = s->base_name[0] ? s->base_name : base_text_by_id(kTextUnnamed);
  const uint32_t position = right ? s->block_end : s->block_start;
  // The index is enough for this step, since undoing it just unlinks the base with that index.
  sound_step_record(s, kSoundStepBaseCreated, index, 0, 0, nullptr, 0);
  const Status status = sound_section_set(item, position, name ? name : "Unnamed", uint8_t(index));
  if (status != STATUS_OK) return status;
  // The new base becomes the selected one, so frames are counted from it from here on.
  s->selected_base = int32_t(index);
  s->view.base_position = position;
  sound_item_changed(s);
  return STATUS_OK;
}

// Passes the base's own position and index back with the text from the name field; an empty field
// gives the standard unnamed text.
Status sound_base_rename(SoundModeState* s) {
  AttributeRecord* item = sound_shown_item(s);
  AttributeRecord* base = s->selected_base > 0 ? sound_base_find(item, uint32_t(s->selected_base)) : nullptr;
  if (!base) return STATUS_FAILED;
  const char* name = s->base_name[0] ? s->base_name : base_text_by_id(kTextUnnamed);
  const Status status = sound_section_set(item, base_position_of(base), name ? name : "Unnamed",
                                          uint8_t(s->selected_base));
  if (status == STATUS_OK) sound_item_changed(s);
  return status;
}

Status sound_base_remove(SoundModeState* s) {
  AttributeRecord* item = sound_shown_item(s);
  if (!item || s->selected_base <= 0) return STATUS_FAILED;
  MemHandle* link = &item->next;
  while (AttributeRecord* r = next_base(&link)) {
    if (r->subtag == uint32_t(s->selected_base)) {
      // The name points into the record, so the step must copy it before attribute_unlink takes
      // the record out of the chain.
      const char* name = sound_base_name(r);
      const uint32_t reserved = r->size >= 8 ? be32_read(attribute_data(r) + 4) : 0;
      sound_step_record(s, kSoundStepBaseChanged, r->subtag, base_position_of(r), reserved, name,
                        uint32_t(std::strlen(name)) + 1);
      attribute_unlink(link);
      s->selected_base = -1;
      s->view.base_position = 0;
      s->base_name[0] = 0;
      sound_item_changed(s);
      return STATUS_OK;
    }
    link = &r->next;
  }
  return STATUS_FAILED;
}

// An index with no base clears the selection, the name field and the frame origin together, so the
// three stay in agreement.
void sound_base_select(SoundModeState* s, int32_t index) {
  AttributeRecord* base = index > 0 ? sound_base_find(sound_shown_item(s), uint32_t(index)) : nullptr;
  if (!base) {
    s->selected_base = -1;
    s->base_name[0] = 0;
    s->view.base_position = 0;
    return;
  }
  s->selected_base = index;
  const char* name = sound_base_name(base);
  // Longer names are cut to 64 bytes for the field; the terminator after them means base_name must
  // hold 65.
  const size_t n = std::min<size_t>(std::strlen(name), kBaseNameBytes);
  std::memcpy(s->base_name, name, n);
  s->base_name[n] = 0;
  s->view.base_position = base_position_of(base);
}

// Takes the nearest base at or before the block's start and the nearest at or after its end, with
// the sound's own ends as fallback. Bases at 1000, 5000 and 9000 turn the block 4000 to 6000 into
// 1000 to 9000; the base inside the block is passed over.
Status sound_block_fit(SoundModeState* s) {
  AttributeRecord* item = sound_shown_item(s);
  if (!item || s->block_start >= s->block_end) return STATUS_NONE;
  uint32_t start = 0, end = s->length;
  MemHandle* link = &item->next;
  while (AttributeRecord* r = next_base(&link)) {
    const uint32_t at = base_position_of(r);
    if (at <= s->block_start) start = std::max(start, at);
    if (at >= s->block_end) end = std::min(end, at);
    link = &r->next;
  }
  if (start == s->block_start && end == s->block_end) return STATUS_NONE;
  s->block_start = start;
  s->block_end = end;
  return STATUS_OK;
}

void base_move(SoundModeState* s, uint32_t index, uint32_t position) {
  AttributeRecord* base = sound_base_find(sound_shown_item(s), index);
  if (!base || base->size < 8) return;
  // While the flag stays set, further moves record nothing, so one undo brings the base back to
  // where the drag began. No name is stored, because the base remains in the chain.
  if (!(s->flags & kSoundBaseDragStarted)) {
    sound_step_record(s, kSoundStepBaseChanged, index, base_position_of(base),
                      be32_read(attribute_data(base) + 4), nullptr, 0);
    s->flags |= kSoundBaseDragStarted;
  }
  be32_write(attribute_data(base), position);
  if (int32_t(index) == s->selected_base) s->view.base_position = position;
  sound_item_changed(s);
}

// Snaps down to a grid counted from sample 0, not from the selected base. At 2000 samples per
// frame, 5300 lands on 4000; in seconds at 48000, 100000 lands on 96000. The result is held to the
// last sample of a non-empty sound.
uint32_t sound_base_drag_target(const SoundModeState* s, uint32_t c) {
  uint64_t at = c;
  if (s->align_mode == kAlignFrames && frames_usable(s)) at = frame_to_sample(s, sample_to_frame(s, c));
  else if (s->align_mode == kAlignSeconds && s->view.sample_rate)
    at = c / s->view.sample_rate * uint64_t(s->view.sample_rate);
  if (s->length) at = std::min<uint64_t>(at, s->length - 1);
  return uint32_t(at);
}

AttributeRecord* marker_set_with_undo(SoundModeState* s, AttributeRecord* item,
                                      AttributeRecord* hint, AttributeRecord* predecessor,
                                      uint32_t position, const char* text, uint8_t flags,
                                      bool* changed) {
  if (changed) *changed = false;
  if (!text) text = "";
  AttributeRecord* found = nullptr;
  for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next)) {
    if (is_block_record(r)) break;
    if (r->tag != kSoundMarkerTag || sound_marker_position(r) != position) continue;
    // The line bit alone decides here: a marker that differs just in kMarkerNoText is replaced
    // rather than joined by a second one.
    if (((r->subtag ^ flags) & kMarkerLine) == 0) {
      found = r;
      break;
    }
  }
  if (found) {
    const char* old = sound_marker_text_of(found);
    if (found->subtag == flags && name_compare(old, text, kSameTextFlags) == 0) return nullptr;
    // The old position, flags and text are copied into the step before sound_marker_set changes
    // the marker.
    markers_step(s, {{position, found->subtag, old}});
  } else {
    // Empty text on a marker that needs text means deletion, and with no marker at the position
    // there is nothing to delete or record.
    if (!(flags & kMarkerNoText) && !*text) return nullptr;
    sound_step_record(s, kSoundStepMarkerAdded, position, flags, 0, nullptr, 0);
  }
  AttributeRecord* result = sound_marker_set(item, hint, predecessor, position, text, flags);
  if (changed) *changed = result != nullptr;
  return result;
}

void marker_undo_record(SoundModeState* s, AttributeRecord* item, uint32_t from, uint32_t to,
                        uint8_t mask, uint8_t value) {
  std::vector<SavedMarker> markers;
  markers_collect(item, from, to, mask, value, &markers);
  markers_step(s, markers);
}

// Builds a mask and value that both the undo step and the deletion use, so the step holds what is
// deleted. Entries 0 and 1 leave the line bit free, 2 requires it clear and 3 requires it set; alt
// also requires kMarkerNoText.
Status sound_lipsync_clear(SoundModeState* s, uint32_t entry, bool alt) {
  AttributeRecord* item = sound_shown_item(s);
  if (!item) return STATUS_OK;
  uint32_t from = 0, to = 0;
  sound_block_range(s, &from, &to);
  uint8_t value = alt ? kMarkerNoText : 0;
  uint8_t mask = value;
  if (entry > 1) mask |= kMarkerLine;
  if (entry > 2) value |= kMarkerLine;
  marker_undo_record(s, item, from, to, mask, value);
  const Status status = sound_markers_delete(item, from, to, mask, value);
  // STATUS_NONE is the answer that means markers were deleted, so the scene is told in that case.
  if (status == STATUS_NONE) sound_item_changed(s);
  return status;
}

// Takes the first journal record with the item's key, reverts it according to its step number and
// removes it once that is done. A step refused before that point remains for a later call, except
// where undo_select_key is called for the key.
Status sound_undo(SoundModeState* s) {
  const uint32_t key = item_key(s->item_id);
  if (!s->scene || !key || key == s->scene->undo.marked_key) return STATUS_FAILED;
  MemHandle* link = &s->scene->undo.first;
  UndoRecord* record = nullptr;
  while (UndoRecord* r = journal_record(*link)) {
    if (r->key == key) {
      record = r;
      break;
    }
    link = &r->next;
  }
  // The breakdown's own steps pass this test: 513 to 516 are 0x201 to 0x204, and none of them, nor
  // step 1, shares a bit with 0x500.
  if (!record || (record->step & 0x500)) return STATUS_FAILED;
  ObjectSlot* slot = object_slot_find(s->scene, s->item_id);
  AttributeRecord* item = slot ? object_head(slot) : nullptr;
  if (!item) return STATUS_FAILED;
  // An item that became a folder keeps none of its sound steps.
  if (item->tag == kFolderLetter) {
    undo_select_key(s->scene, key);
    return STATUS_FAILED;
  }
  // A chain copy of something other than a sound waits, with no sound shown, for the window of
  // its own kind; every other step needs the sound.
  if (item->tag != kSoundKind &&
      (record->step != kSoundStepChain || uint8_t(record->values[0]) != kSoundKind))
    return STATUS_FAILED;
  // Swapped data comes as a separate buffer with four bytes ahead of the content, and must be
  // freed on every way out below. Otherwise data points into the journal record itself.
  uint8_t* swapped = record->swap_number ? undo_swap_read(record) : nullptr;
  const uint8_t* data = swapped ? swapped + 4 : undo_record_data(record);
  const uint32_t length = record->size > kUndoHeadSize ? record->size - kUndoHeadSize : 0;
  if (record->swap_number && !swapped) {
    undo_select_key(s->scene, key);
    return STATUS_FAILED;
  }
  switch (record->step) {
    case kSoundStepBaseChanged:
      base_restore(item, record, data, length);
      break;
    case kSoundStepBaseCreated: {
      const uint32_t index = record->values[0];
      MemHandle* base_link = &item->next;
      while (AttributeRecord* r = next_base(&base_link)) {
        if (r->subtag == index) {
          attribute_unlink(base_link);
          break;
        }
        base_link = &r->next;
      }
      // The selection must not keep naming a base that has just been unlinked.
      if (int32_t(index) == s->selected_base) sound_base_select(s, -1);
      break;
    }
    case kSoundStepMarkersChanged:
      if (markers_restore(item, record, data, length) == STATUS_DAMAGED) {
        std::free(swapped);
        undo_select_key(s->scene, key);
        return STATUS_FAILED;
      }
      break;
    case kSoundStepMarkerAdded:
      // The range covers one sample, and the class bits pick out the added marker among others on
      // it.
      sound_markers_delete(item, record->values[0], record->values[0] + 1, kClassBits,
                           uint8_t(record->values[1]) & kClassBits);
      break;
    case kSoundStepChain:
      if (sound_chain_restore(item, record->values, data, length) != STATUS_OK) {
        std::free(swapped);
        undo_select_key(s->scene, key);
        return STATUS_FAILED;
      }
      break;
    default:
      std::free(swapped);
      return STATUS_FAILED;
  }
  std::free(swapped);
  // Must follow the switch, because unswapped data lies inside this record.
  undo_record_remove(s->scene, link);
  // Selecting the same index again reloads the name and the frame origin, which the undo may have
  // changed, or clears the selection when the base is gone.
  if (s->selected_base > 0) sound_base_select(s, s->selected_base);
  sound_item_changed(s);
  return STATUS_OK;
}

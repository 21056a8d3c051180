// Reading, changing and rebuilding the frame notes attribute of an exposure column.
#include "scene/frame_notes.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "scene/attribute_chain.h"
#include "scene/exposure_column.h"
#include "scene/scene_notify.h"

namespace {
// Keeps a column's notes as one packed attribute record and edits them by unpacking, changing and
// repacking the whole list. notes_read checks and unpacks the bytes, notes_write packs them, and
// notes_data_put swaps the record and notifies the owner. Setting a note and shifting notes after
// frame edits both take this path, while the raw byte functions skip the unpacking. Lookups return
// pointers into the record, so use those only until the notes change next.
constexpr uint8_t kTag = 'A';
constexpr uint8_t kSubtag = 2;

struct Note {
  uint32_t frame;
  std::string text;
};

// The notes of the attribute; false when its data is damaged (counts or texts that do not fit
// its size, frames out of order).
bool notes_read(const AttributeRecord* record, std::vector<Note>* notes) {
  const uint8_t* data = reinterpret_cast<const uint8_t*>(record) + kAttributeHeaderSize;
  const uint64_t size = record->size;
  if (size < 4) return false;
  const uint64_t n = be32_read(data);
  // n is 64-bit, so 4 * n cannot wrap for a huge stored count and pass this test by mistake.
  if (4 + 4 * n > size) return false;
  uint64_t at = 4 + 4 * n;
  for (uint64_t i = 0; i < n; ++i) {
    // The search stops at the end of the record, so a last text without its zero counts as damage.
    const void* end = std::memchr(data + at, 0, size - at);
    if (!end) return false;
    uint32_t frame = be32_read(data + 4 + 4 * i);
    // Frames must rise strictly; the searches below and frame_notes_follow rely on that order.
    if (i > 0 && frame <= notes->back().frame) return false;
    auto length = uint64_t(static_cast<const uint8_t*>(end) - (data + at));
    notes->push_back({frame, std::string(reinterpret_cast<const char*>(data + at), length)});
    at += length + 1;
  }
  return true;
}

AttributeRecord* notes_record(ExposureColumn* column, AttributeRecord** predecessor) {
  *predecessor = nullptr;
  void* data = attribute_find_simple(column->attributes, kTag, kSubtag, predecessor);
  return data ? attribute_header(data) : nullptr;
}

void notify(ExposureColumn* column, int32_t number) {
  if (column->owner) scene_notify(column->owner, number, column, kTag, kSubtag);
}

// Puts an attribute of these data bytes in place of the column's notes (none: the notes go);
// the old record stays when the new one cannot be allocated.
void notes_data_put(ExposureColumn* column, const uint8_t* bytes, uint64_t size) {
  AttributeRecord* predecessor = nullptr;
  AttributeRecord* old = notes_record(column, &predecessor);
  if (size == 0) {
    if (!old) return;
    attribute_remove(&column->attributes, old, predecessor);
    notify(column, kNotifyColumnAttribute + kNotifyRemoved);
    return;
  }
  if (size > 0xFFFFFFF0u) return;
  MemHandle chain = 0;
  // The new record is built in a chain of its own, so a failed allocation leaves the column
  // untouched and predecessor still fits the old record.
  AttributeRecord* record = attribute_add(&chain, uint32_t(size));
  if (!record) return;
  record->owner = '3';
  record->tag = kTag;
  record->subtag = kSubtag;
  std::memcpy(attribute_data(record), bytes, size);
  if (old) attribute_remove(&column->attributes, old, predecessor);
  // The head is read only after the removal, which may have changed it if the old record came
  // first.
  record->next = column->attributes;
  column->attributes = chain;
  notify(column, kNotifyColumnAttribute);
}

// Replaces the attribute with one that holds the notes (none when the list is empty).
void notes_write(ExposureColumn* column, const std::vector<Note>& notes) {
  std::vector<uint8_t> bytes;
  if (!notes.empty()) {
    // The size is the count word, one word per frame and each text with its zero: notes "ab" and
    // "c" take 4 + 8 + 3 + 2 = 17 bytes.
    uint64_t size = 4 + 4 * uint64_t(notes.size());
    for (const Note& note : notes) size += note.text.size() + 1;
    if (size > 0xFFFFFFF0u) return;
    bytes.resize(size);
    be32_write(bytes.data(), uint32_t(notes.size()));
    uint8_t* text = bytes.data() + 4 + 4 * notes.size();
    for (size_t i = 0; i < notes.size(); ++i) {
      be32_write(bytes.data() + 4 + 4 * i, notes[i].frame);
      std::memcpy(text, notes[i].text.c_str(), notes[i].text.size() + 1);
      text += notes[i].text.size() + 1;
    }
  }
  notes_data_put(column, bytes.data(), bytes.size());
}

std::vector<Note> notes_of(ExposureColumn* column, bool* present) {
  std::vector<Note> notes;
  AttributeRecord* predecessor = nullptr;
  AttributeRecord* record = notes_record(column, &predecessor);
  *present = record != nullptr;
  // A damaged attribute reads as no notes, but present stays true, so a caller can tell it from a
  // missing one.
  if (record && !notes_read(record, &notes)) notes.clear();
  return notes;
}
}  // namespace

void level_frame_note_set(ExposureColumn* column, const char* text, uint32_t frame) {
  const bool empty = !text || !text[0];
  bool present = false;
  std::vector<Note> notes = notes_of(column, &present);
  if (!present && empty) return;
  size_t i = 0;
  while (i < notes.size() && notes[i].frame < frame) ++i;
  const bool on_frame = i < notes.size() && notes[i].frame == frame;
  if (empty) {
    // When an existing attribute yields no notes, the code goes on and notes_write removes the
    // attribute.
    if (!on_frame && !notes.empty()) return;
    if (on_frame) notes.erase(notes.begin() + long(i));
  } else if (on_frame) {
    notes[i].text = text;
  } else {
    notes.insert(notes.begin() + long(i), Note{frame, text});
  }
  notes_write(column, notes);
}

bool frame_notes_follow(ExposureColumn* column) {
  bool present = false;
  std::vector<Note> notes = notes_of(column, &present);
  const uint32_t s = column->window.start;
  // Only the net change counts: 5 frames inserted and 5 deleted move nothing.
  const int64_t k = int64_t(column->window.inserted) - int64_t(column->window.deleted);
  size_t i = 0;
  while (i < notes.size() && notes[i].frame < s) ++i;
  if (i == notes.size() || k == 0) return false;
  if (k > 0) {
    for (size_t j = i; j < notes.size(); ++j) {
      // The sum is 64-bit, so a late frame stops at 0xFFFFFFFF instead of wrapping to the start.
      notes[j].frame = uint32_t(std::min<int64_t>(notes[j].frame + k, 0xFFFFFFFFu));
    }
  } else {
    // Notes from s up to and including e collapse onto s. With s 10 and 3 frames removed, e is 13:
    // notes on 11 and 13 become one on 10, joined by a comma, and a note on 14 moves to 11.
    const int64_t e = int64_t(s) - k;
    std::vector<Note> moved(notes.begin(), notes.begin() + long(i));
    size_t j = i;
    if (notes[j].frame <= e) {
      Note joined{s, notes[j++].text};
      while (j < notes.size() && notes[j].frame <= e) joined.text += "," + notes[j++].text;
      moved.push_back(joined);
    }
    for (; j < notes.size(); ++j) moved.push_back({uint32_t(notes[j].frame + k), notes[j].text});
    notes.swap(moved);
  }
  notes_write(column, notes);
  return true;
}

std::vector<uint8_t> frame_notes_data(ExposureColumn* column) {
  AttributeRecord* predecessor = nullptr;
  AttributeRecord* record = notes_record(column, &predecessor);
  if (!record) return {};
  const uint8_t* data = attribute_data(record);
  return std::vector<uint8_t>(data, data + record->size);
}

void frame_notes_data_put(ExposureColumn* column, const std::vector<uint8_t>& data) {
  notes_data_put(column, data.data(), data.size());
}

const char* level_frame_note(ExposureColumn* column, uint32_t frame) {
  AttributeRecord* predecessor = nullptr;
  AttributeRecord* record = notes_record(column, &predecessor);
  if (!record) return nullptr;
  std::vector<Note> notes;
  if (!notes_read(record, &notes)) return nullptr;
  // The texts follow the count and the frames; walking them beside the unpacked notes gives an
  // address inside the record rather than in the temporary list.
  const char* text = reinterpret_cast<const char*>(attribute_data(record)) + 4 + 4 * notes.size();
  for (const Note& note : notes) {
    if (note.frame == frame) return text;
    text += note.text.size() + 1;
  }
  return nullptr;
}

std::vector<std::pair<int64_t, const char*>> frame_notes_within(ExposureColumn* column, int64_t first,
                                                                int64_t count) {
  std::vector<std::pair<int64_t, const char*>> within;
  AttributeRecord* predecessor = nullptr;
  AttributeRecord* record = notes_record(column, &predecessor);
  std::vector<Note> notes;
  if (!record || !notes_read(record, &notes)) return within;
  const char* text = reinterpret_cast<const char*>(attribute_data(record)) + 4 + 4 * notes.size();
  for (const Note& note : notes) {
    // The comparison runs in 64 bits, so first may be negative and the range may pass the last
    // 32-bit frame.
    if (note.frame >= first && note.frame < first + count) within.emplace_back(note.frame, text);
    text += note.text.size() + 1;
  }
  return within;
}

// Setting, deleting and gathering the markers of a sound item.
#include "sound/sound_markers.h"

#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/text_chars.h"
#include "foundation/text_string.h"
#include "sound/attribute_splice.h"
#include "sound/sound_item.h"

namespace {

// The record must already have its size: 4 bytes for a position alone, or length + 5 for position,
// text and terminating zero. With 4 bytes the text is not touched and may be null.
void marker_fill(AttributeRecord* record, uint8_t flags, uint32_t position, const char* text,
                 uint32_t length) {
  record->tag = kSoundMarkerTag;
  record->subtag = flags;
  uint8_t* data = attribute_data(record);
  be32_write(data, position);
  if (record->size > 4) {
    std::memcpy(data + 4, text, length);
    data[4 + length] = 0;
  }
}

// The link (previous record's next field) that names the record, searched from the item.
MemHandle* link_of(AttributeRecord* item, AttributeRecord* target) {
  MemHandle* link = &item->next;
  while (AttributeRecord* r = attribute_record(*link)) {
    if (r == target) return link;
    link = &r->next;
  }
  return nullptr;
}

}  // namespace

// The position of a marker; markers too short to hold one count as position 0.
uint32_t sound_marker_position(AttributeRecord* record) {
  return record->size >= 4 ? be32_read(attribute_data(record)) : 0;
}

// The marker's text, or an empty one when it holds none.
const char* sound_marker_text_of(AttributeRecord* record) {
  if ((record->subtag & kMarkerNoText) || record->size <= 4) return "";
  const char* text = reinterpret_cast<const char*>(attribute_data(record)) + 4;
  return std::memchr(text, 0, record->size - 4) ? text : "";
}

AttributeRecord* sound_marker_set(AttributeRecord* item, AttributeRecord* hint,
                                  AttributeRecord* start, uint32_t position, const char* text,
                                  uint8_t flags) {
  // The search begins behind from, so from itself is never replaced. A hint therefore counts only
  // when it lies strictly before the position, and only without a start; start is taken without a
  // look at its position, so it must lie before the place wanted.
  AttributeRecord* from = start ? start : item;
  if (hint && hint->tag == kSoundMarkerTag && sound_marker_position(hint) < position && !start) from = hint;
  if (from != item && !link_of(item, from)) from = item;  // a hint of another chain
  const uint32_t length = text ? uint32_t(std::strlen(text)) : 0;
  const bool plain = (flags & kMarkerNoText) != 0;
  const uint32_t size = plain ? 4 : length + 5;

  MemHandle* link = &from->next;
  while (AttributeRecord* r = attribute_record(*link)) {
    // Markers stay in front of the sample data, where the breakdown's readers stop.
    if (r->tag == kSoundChainedBlockTag || r->tag == kSoundXorBlockTag) break;
    if (r->tag == kSoundMarkerTag) {
      const uint32_t at = sound_marker_position(r);
      if (at > position) break;
      // Only the line bit decides the class: flags 0x80 replace a marker of 0xC0 at the same
      // position, while one of 0x00 there stays beside it.
      if (at == position && ((r->subtag ^ flags) & kMarkerLine) == 0) {
        if (!plain && length == 0) {
          attribute_unlink(link);
          return item;
        }
        if (r->size != size) {
          r = attribute_replace(link, size);
          if (!r) return nullptr;
        }
        marker_fill(r, flags, position, text, length);
        return r;
      }
    }
    link = &r->next;
  }
  // Here link names the place that keeps the order: before the first later marker or data block,
  // or at the chain's end. An empty text that found nothing to delete adds no marker.
  if (!plain && length == 0) return nullptr;
  AttributeRecord* record = attribute_add(link, size);
  if (!record) return nullptr;
  marker_fill(record, flags, position, text, length);
  return record;
}

Status sound_markers_delete(AttributeRecord* item, uint32_t from, uint32_t to, uint8_t mask,
                            uint8_t value) {
  Status answer = STATUS_OK;
  MemHandle* link = &item->next;
  while (AttributeRecord* r = attribute_record(*link)) {
    const uint32_t at = sound_marker_position(r);
    if (r->tag == kSoundMarkerTag && (r->subtag & mask) == value && at >= from && at < to) {
      // The loop relies on link naming the following record after an unlink; advancing it as well
      // would skip that one.
      attribute_unlink(link);
      answer = STATUS_NONE;
      continue;
    }
    link = &r->next;
  }
  return answer;
}

namespace {

enum class Hyphen { none, lower, upper };

inline bool is_lower(uint8_t c) { return c >= 'a' && c <= 'z'; }
inline bool is_upper(uint8_t c) { return c >= 'A' && c <= 'Z'; }

// The word's first character, looked at behind a leading backslash escape.
uint8_t first_character(const char* word) {
  const auto* p = reinterpret_cast<const uint8_t*>(word);
  if (p[0] == '\\' && p[1]) {
    const bool takes_base = (char_class(p[1]) & kCharTakesBase) != 0;
    p += 2;
    // A word that ends with its escape gives 0, which counts as no letter.
    if (takes_base && *p) ++p;
  }
  return *p;
}

// "syl-" gives lower and "SYL-" upper; a lone hyphen or one after a digit gives none, so the next
// word is set off by a space.
Hyphen hyphen_state(const char* word, uint32_t length) {
  if (length < 2) return Hyphen::none;
  uint32_t last = text_prev_char(word, length);
  if (word[last] != '-' || last == 0) return Hyphen::none;
  const auto before = uint8_t(word[text_prev_char(word, last)]);
  if (is_lower(before)) return Hyphen::lower;
  if (is_upper(before)) return Hyphen::upper;
  return Hyphen::none;
}

}  // namespace

// A word normally goes in behind a space, the first one included. After a word whose final hyphen
// follows a letter, a word of the same case overwrites the hyphen with the joiner, one of the
// other case follows the hyphen directly, and one that starts with no letter gets the space. With
// joiner "=", "syl-" and "la" become " syl=la".
AttributeRecord* sound_marker_text(AttributeRecord* first, char* buffer, uint32_t up_to,
                                   uint32_t capacity, const char* joiner, const char* overflow) {
  if (capacity == 0) return first;
  uint32_t room = capacity - 1;
  const uint32_t joiner_length = joiner ? uint32_t(std::strlen(joiner)) : 0;
  const uint32_t a = joiner_length < room ? joiner_length : 0;
  uint32_t overflow_length = overflow ? uint32_t(std::strlen(overflow)) : 0;
  // Room for the overflow text is set aside from the start, so it fits behind the last whole word
  // wherever the gathering stops; one too long for the buffer is left out whole.
  if (overflow_length < room) room -= overflow_length;
  else overflow_length = 0;
  uint32_t used = 0;
  buffer[0] = 0;
  Hyphen state = Hyphen::none;
  for (AttributeRecord* r = first; r; r = attribute_record(r->next)) {
    if (r->tag != kSoundMarkerTag || !(r->subtag & kMarkerLine)) continue;
    if (up_to != 0 && sound_marker_position(r) >= up_to) return r;
    const char* word = sound_marker_text_of(r);
    const uint32_t length = uint32_t(std::strlen(word));
    // Skipping an empty word leaves state alone, so a hyphen still joins across it.
    if (length == 0) continue;
    const uint8_t c = first_character(word);
    const bool joins = (state == Hyphen::lower && is_lower(c)) || (state == Hyphen::upper && is_upper(c));
    const bool letter = is_lower(c) || is_upper(c);
    uint32_t at = used;
    uint32_t need = length;
    if (state == Hyphen::none || !letter) {
      need = length + 1;
    } else if (joins) {
      at = used - 1;  // over the hyphen
      need = length + a - 1;
    }
    if (used + need > room) {
      if (overflow_length) std::memcpy(buffer + used, overflow, overflow_length + 1);
      else buffer[used] = 0;
      return r;
    }
    if (state == Hyphen::none || !letter) buffer[at++] = ' ';
    else if (joins && a) {
      std::memcpy(buffer + at, joiner, a);
      at += a;
    }
    std::memcpy(buffer + at, word, length + 1);
    used = at + length;
    state = hyphen_state(word, length);
  }
  return nullptr;
}

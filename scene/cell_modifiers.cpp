// Reading cell texts back into cell codes: the modifier part after an object's name, and the
// whole text of a cell (an effect, or an object path with modifiers).
#include <cstring>
#include <string>

#include "scene/cell_texts.h"
#include "scene/exposure_column.h"
#include "scene/object_paths.h"
#include "scene/scene_record.h"

namespace {
// The largest start that the id form can hold: starts are stored as start + 255 in the twelve low
// bits, and 3840 + 255 is 0xFFF. Values 1 to 255 stay free for sub-items.
constexpr uint32_t kSoundIdStartMax = 3840;
constexpr uint32_t kSoundStartMax = 65535;
constexpr uint32_t kMalformed = kCellNotFound;

// A cursor over the text from p up to end. At the end peek answers 0, so tests for a letter or
// digit fail there without reading on.
struct Reader {
  const char* p;
  const char* end;
  bool done() const { return p >= end; }
  char peek() const { return p < end ? *p : 0; }
  void blanks() {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
  }
  bool take(char c) {
    if (peek() != c) return false;
    ++p;
    return true;
  }
  // Drops trailing blanks but does not advance p; callers that use up the text set p to end
  // themselves.
  std::string rest() const {
    const char* stop = end;
    while (stop > p && (stop[-1] == ' ' || stop[-1] == '\t')) --stop;
    return std::string(p, size_t(stop - p));
  }
};

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
  if (is_digit(c)) return c - '0';
  c = upper(c);
  return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// The remap-form code of an object with the given modifier bits, or the plain id when the
// column has no room or none is given.
uint32_t remap_code(ExposureColumn* column, uint32_t id, uint32_t bits) {
  uint32_t index = column ? column_remap_entry(column, id) : 0;
  return index ? index | (bits & 0xFFFFFF) : id;
}

// Picture and 'X' modes: an optional sign and a letter, then an optional "R".
bool picture_mode_read(Reader& in, uint32_t* bits) {
  in.blanks();
  char sign = in.peek();
  if (sign == '+' || sign == '-') ++in.p;
  char letter = upper(in.peek());
  const char* letters = "ABCDNR";
  // strchr would also find the terminating zero of the list, so the end of the text is excluded
  // first.
  const char* at = letter ? std::strchr(letters, letter) : nullptr;
  // Text without a mode letter is left for the caller to read as marks or a group; a sign with no
  // mode letter after it is refused.
  if (!at) return sign != '+' && sign != '-';
  ++in.p;
  static const uint32_t kBits[6] = {0, 0x100, 0x200, 0x300, 0x400, 0x800};
  uint32_t mode = kBits[at - letters];
  // "-B" becomes 0x100 + 0x400 = 0x500. Before A, N or R a sign is accepted but changes nothing.
  if (sign == '-' && letter >= 'B' && letter <= 'D') mode += 0x400;
  if (letter != 'R' && upper(in.peek()) == 'R') {
    ++in.p;
    mode |= 0x800;
  }
  *bits |= mode;
  in.blanks();
  return true;
}

uint32_t picture_parse(Reader& in, SceneRecord* scene, uint32_t id, uint8_t kind, uint8_t* marks) {
  uint32_t bits = 0;
  if (!picture_mode_read(in, &bits)) return kMalformed;
  if (kind == 'X') {
    // Whatever follows the mode is the group name, so "Dog" reads as mode D and group "og", while
    // "A Dog" keeps the name whole.
    bits |= layer_letter_parse(scene, in.rest().c_str());
    in.p = in.end;
    return id | bits;
  }
  // A separate marks byte has room for eight marks; in the code only bits 3 to 7 lie below the
  // mode bits, which leaves five.
  const char last_mark = marks ? '8' : '5';
  while (in.peek() >= '1' && in.peek() <= last_mark) {
    int mark = *in.p++ - '1';
    if (marks) {
      *marks |= uint8_t(1u << mark);
    } else {
      bits |= 8u << mark;
    }
  }
  in.blanks();
  return in.done() ? id | bits : kMalformed;
}

uint32_t mover_parse(Reader& in, SceneRecord* scene, ExposureColumn* column, uint32_t id) {
  in.blanks();
  // Without letters the pair is A and B; a single letter is used for both keys. "A-C" and "AC"
  // both give keys 0 and 2, the pair byte 0x02.
  uint32_t keys[2] = {0, 1};
  int letters = 0;
  while (letters < 2) {
    char c = upper(in.peek());
    if (c < 'A' || c > 'P') break;
    keys[letters++] = uint32_t(c - 'A');
    ++in.p;
    if (letters == 1 && in.peek() == '-') ++in.p;
  }
  if (letters == 1) keys[1] = keys[0];
  uint32_t mode = 0;
  const char* before = in.p;
  in.take('/');
  if (is_digit(in.peek())) {
    char digit = *in.p++;
    if (digit < '1' || digit > '4') return kMalformed;
    mode = uint32_t(digit - '1') * 2;
    // A second digit counts only when it is one higher than the first: "2" is mode 2, "23" is mode
    // 3.
    if (in.peek() == digit + 1) {
      ++in.p;
      mode += 1;
    }
  } else {
    // A slash without a digit after it is given back and becomes part of the group name.
    in.p = before;
  }
  if (letters == 0 && in.p == before && !in.done()) return kMalformed;
  in.blanks();
  const uint32_t group = layer_letter_parse(scene, in.rest().c_str());
  in.p = in.end;
  const uint32_t bits = cell_key_pair_encode(uint8_t(keys[0] << 4 | keys[1]), mode, 0);
  // With bit 31 set the encoded pair fits the id form, and its low twelve bits go under this
  // object's id. Otherwise the pair needs a remap entry of the column.
  if (bits & 0x80000000u) return id | (bits & 0xFFF) | group;
  return remap_code(column, id, bits | group);
}

uint32_t sound_parse(Reader& in, ObjectSlot* slot, ExposureColumn* column, uint32_t id) {
  // The whole text is tried as a sub-item name first, so a sub-item named "12" wins over start 12.
  int32_t named = object_sub_item_find(slot, in.rest().c_str());
  if (named > 0) {
    in.p = in.end;
    return id | uint32_t(named);
  }
  in.blanks();
  uint32_t start = 0;
  while (is_digit(in.peek())) {
    start = start * 10 + uint32_t(*in.p++ - '0');
    // Checking after each digit keeps start from overflowing on long numbers.
    if (start > kSoundStartMax) return kMalformed;
  }
  in.take('#');
  uint32_t sub_item = 0;
  if (in.take('/')) {
    named = object_sub_item_find(slot, in.rest().c_str());
    if (named < 0) return kMalformed;
    sub_item = uint32_t(named);
    in.p = in.end;
  }
  in.blanks();
  if (!in.done()) return kMalformed;
  if (start == 0) return id | sub_item;
  // Start 10 alone becomes id | 265. With sub-item 2 it needs the remap form, as 10 << 8 | 2 =
  // 0xA02.
  if (start <= kSoundIdStartMax && sub_item == 0) return id | (start + 255);
  return remap_code(column, id, start << 8 | sub_item);
}

uint32_t other_parse(Reader& in, ObjectSlot* slot, uint32_t id) {
  std::string name = in.rest();
  in.p = in.end;
  if (name.empty()) return id;
  int32_t named = object_sub_item_find(slot, name.c_str());
  // Unlike for sounds, sub-item number 0 is accepted here as a match.
  return named >= 0 ? id | uint32_t(named) : kMalformed;
}

// "//" and hexadecimal digits after the modifiers add to the low bits; "///" first puts an id
// form code into the remap form.
uint32_t low_bits_read(const char* text, uint32_t code, ExposureColumn* column) {
  text += 2;
  if (*text == '/') {
    ++text;
    if (cell_is_id(code)) {
      uint32_t index = column ? column_remap_entry(column, code) : 0;
      if (!index) return code;
      code = index | (code & 0xFFF);
    }
  }
  uint32_t value = 0;
  int digits = 0;
  for (; *text; ++text, ++digits) {
    int v = hex_digit(*text);
    // Six digits fill the 24 low bits of the remap form, so value cannot overflow.
    if (v < 0 || digits >= 6) return kMalformed;
    value = value * 16 + uint32_t(v);
  }
  if (digits == 0) return kMalformed;
  const uint32_t mask = cell_is_id(code) ? 0xFFFu : 0xFFFFFFu;
  if (value > mask) return kMalformed;
  // The digits are ORed in and clear nothing: "B//5" on a picture gives 0x100 | 5 = 0x105.
  return code | value;
}
}  // namespace

uint32_t cell_modifiers_parse(SceneRecord* scene, ObjectSlot* slot, const char* text,
                              ExposureColumn* column, uint8_t* marks_out) {
  const uint32_t id = object_id_of(slot);
  const uint8_t kind = object_head(slot)->tag;
  const char* low = std::strstr(text, "//");
  // The reader ends at the first "//", so the parsers for each kind never see the hexadecimal
  // part.
  Reader in{text, low ? low : text + std::strlen(text)};
  uint32_t code;
  switch (kind) {
    case 'P':
    case 'X':
      code = picture_parse(in, scene, id, kind, marks_out);
      break;
    case 'M':
      code = mover_parse(in, scene, column, id);
      break;
    case 'S':
      code = sound_parse(in, slot, column, id);
      break;
    case 'D':
      code = id;
      break;
    default:
      code = other_parse(in, slot, id);
      break;
  }
  // A refusal must return before the low bits are added, which would turn it into another value.
  if (code == kMalformed || !low) return code;
  return low_bits_read(low, code, column);
}

uint32_t cell_text_parse(PathContext* context, const char* text, ExposureColumn* column) {
  if (!text || !text[0]) return 0;
  // Effects are recognised before any path lookup, by the leading "//" that elsewhere introduces
  // low bits.
  if (std::strncmp(text, "//", 2) == 0) return effect_word_parse(context, text);
  uint32_t code = 0;
  ObjectSlot* slot = object_path_resolve(context, text, column, &code);
  if (!slot) return kCellNotFound;
  if (object_is_container(slot)) return kCellNotEffect;
  return code;
}

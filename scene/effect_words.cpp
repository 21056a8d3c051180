// Effect words: the table, the text of an effect code and the parser of effect texts.
#include "scene/effect_words.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/name_collation.h"
#include "foundation/text_string.h"
#include "scene/cell_texts.h"
#include "scene/object_store.h"

namespace {
struct EffectWord {
  uint32_t number;  // effect number, or 0x5F00 + member for the family 0x5F
  const char* word;
  // The abbreviations must be lower case, as only the typed word is folded before comparing; null
  // means that there is none.
  const char* one;
  const char* two;
};

constexpr uint32_t kMember = 0x5F00;

const EffectWord kWords[] = {
    {0x40, "Fade", "f", "fa"},          {0x41, "Focus", nullptr, "fo"},
    {0x42, "Red", "r", nullptr},        {0x43, "Green", "g", nullptr},
    {0x44, "Blue", "b", nullptr},       {0x45, "Bright", nullptr, "br"},
    {0x46, "Alpha", "a", "al"},         {0x47, "Cross", "c", "cf"},
    {0x48, "Volume", "v", "vo"},        {0x49, "Left", nullptr, "lt"},
    {0x4A, "Right", nullptr, "rt"},     {0x4B, "Saturation", "s", "sa"},
    {0x4C, "Darkred", nullptr, "dr"},   {0x4D, "Darkgreen", nullptr, "dg"},
    {0x4E, "Darkblue", nullptr, "db"},  {0x4F, "Dark", "d", "da"},
    {0x50, "Threshold", "t", "tr"},     {0x51, "Thres_pad", nullptr, "tp"},
    {0x52, "Hard", nullptr, "ha"},      {0x53, "Ease", "e", "ea"},
    {0x54, "Fraction", nullptr, "fc"},  {0x55, "Multi", "m", "mu"},
    {0x56, "Amplify", nullptr, "am"},   {0x57, "Ampalpha", nullptr, "aa"},
    {0x58, "Hue", "h", nullptr},        {0x59, "Hue_cut", nullptr, "hc"},
    {kMember + 1, "Quickfocus", "q", "qf"},   {kMember + 2, "Invert", "i", "in"},
    {kMember + 3, "From", nullptr, "fr"},     {kMember + 4, "Comp", nullptr, "co"},
    {kMember + 5, "Finefocus", nullptr, "ff"}, {kMember + 6, "Linearfocus", "l", "lf"},
    {kMember + 7, "Peelfocus", "p", "pf"},    {kMember + 8, "Repeat", nullptr, "re"},
    {kMember + 9, "File", nullptr, "fi"},
};

// The code the bare word of a family member makes.
constexpr uint32_t kMemberCodes[10] = {0,          0x5F000001, 0x5F000702, 0x5F000803, 0x5F000004,
                                       0x5F000005, 0x5F000006, 0x5F000007, 0x5F000008, 0x5F000009};

const EffectWord* word_of(uint32_t code) {
  uint32_t number = (code >> 24) & 0x7F;
  // Family members share the effect number 0x5F and are told apart by the low byte: 0x5F000702
  // gives the key 0x5F02, Invert. An unknown member or number has no entry.
  uint32_t key = number == kEffectFamily ? kMember + (code & 0xFF) : number;
  for (const EffectWord& entry : kWords) {
    if (entry.number == key) return &entry;
  }
  return nullptr;
}

void put(char* text, const char* addition) {
  uint32_t length = text_length(text);
  uint32_t more = text_length(addition);
  // The text buffer must hold 500 bytes. An addition that does not fit with its terminator is left
  // out whole, not cut.
  if (length + more > 499) return;
  std::memcpy(text + length, addition, more + 1);
}

// The options of a family member as shown after its word.
std::string member_options(uint32_t code) {
  const uint32_t options = (code >> 8) & 0xFF;
  auto letters = [options](const char* names) {
    std::string out = " ";
    for (int i = 0; i < 4; ++i) {
      // Bit 8 stands for the first letter and bit 1 for the last, so options 5 with ARGB shows
      // "RB".
      if (options & (8u >> i)) out += names[i];
    }
    return out;
  };
  switch (code & 0xFF) {
    case 2:
      // All three colours without alpha is what the bare word Invert produces, so nothing is added
      // for it.
      return options == 7 ? "" : letters("ARGB");
    case 3:
      return letters("YRGB");
    case 4:
      // Bit 2 says that a sign was given and bit 1 makes it a minus, matching the 0x200 and 0x300
      // that option_read stores.
      return (options & 2) ? ((options & 1) ? " -" : " +") : "";
    case 5:
      return options == 1 ? " /4" : (options == 2 || options == 3) ? " /8" : "";
    case 9:
      return (options & 8) ? " /A" : "";
    default:
      return "";
  }
}

std::string effect_values(uint32_t code) {
  const uint32_t start = code & 0xFF;
  const uint32_t end = (code >> 8) & 0xFF;
  // The start value is in the low byte and the end value above it: 0x8040 reads "64-128". A full
  // ramp from 255 to 0 is written as Out and from 0 to 255 as In; equal values show as one number.
  if ((code & 0xFFFF) == 0x00FF) return "Out";
  if ((code & 0xFFFF) == 0xFF00) return "In";
  if (start == end) return std::to_string(start);
  return std::to_string(start) + "-" + std::to_string(end);
}
}  // namespace

bool effect_text_append(SceneRecord* scene, uint32_t code, int type, char* text) {
  const EffectWord* entry = word_of(code);
  const bool family = ((code >> 24) & 0x7F) == kEffectFamily;
  if (type == kCellTextOneLetter || type == kCellTextTwoLetters) {
    const char* abbreviation = entry ? (type == kCellTextOneLetter ? entry->one : entry->two) : nullptr;
    // Returns before anything is appended, so the text is unchanged when the effect has no
    // abbreviation of the asked length.
    if (!abbreviation) return false;
    put(text, "//");
    put(text, abbreviation);
    return true;
  }
  if (type != kCellTextDisplay) put(text, "//");
  char hex[16];
  if (entry) {
    put(text, entry->word);
  } else if (family) {
    // An unnamed family member is written as its low 16 bits in hexadecimal; first_word reads this
    // form back.
    std::snprintf(hex, sizeof hex, "!%04X", code & 0xFFFF);
    put(text, hex);
  } else {
    std::snprintf(hex, sizeof hex, "%02X", (code >> 24) & 0x7F);
    put(text, hex);
  }
  if (type == kCellTextWord) return true;
  if (family) {
    if (entry) put(text, member_options(code).c_str());
  } else if (type == kCellTextDisplay) {
    const uint32_t low = code & 0xFFFF;
    if (low == 0x00FF) put(text, " O");
    if (low == 0xFF00) put(text, " I");
    const bool equal = (code & 0xFF) == ((code >> 8) & 0xFF);
    // The display form leaves out the numbers and shows the 0x800000 mark only when start and end
    // differ.
    if ((code & 0x800000) && !(equal && low != 0x00FF && low != 0xFF00)) put(text, "2");
  } else {
    put(text, " ");
    put(text, effect_values(code).c_str());
    if (code & 0x800000) put(text, "/2");
  }
  const uint32_t group = (code >> 16) & 0x7F;
  // Group 0 means no group and adds nothing.
  if (group != 0 && type != kCellTextNoGroup) layer_letter_name(scene, group, text);
  return true;
}

namespace {
// The state says what the next word may be. In kGroup the values or options are settled, and what
// follows is a level group or, outside the family, a mark.
enum State { kWord = 0, kValues = 1, kInvert = 2, kFrom = 3, kComp = 4, kFine = 5, kFile = 6, kGroup = 10 };

bool lower_equal(const std::string& word, const char* abbreviation) {
  if (!abbreviation || word.size() != std::strlen(abbreviation)) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = word[i] >= 'A' && word[i] <= 'Z' ? char(word[i] + 32) : word[i];
    if (c != abbreviation[i]) return false;
  }
  return true;
}

bool is_hex(const std::string& word) {
  if (word.empty() || word.size() > 8) return false;
  for (char c : word) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

const EffectWord* word_lookup(const std::string& word) {
  for (const EffectWord& entry : kWords) {
    // Abbreviations are tried over the whole table before any full word, and only for words of one
    // or two letters.
    if (word.size() == 1 ? lower_equal(word, entry.one) : word.size() == 2 && lower_equal(word, entry.two)) {
      return &entry;
    }
  }
  for (const EffectWord& entry : kWords) {
    if (name_compare(word.c_str(), entry.word, kNameNatural) == kNameEqual) return &entry;
  }
  return nullptr;
}

// A value byte: decimal 0-255, or a percentage up to 100 with "%". False when it is not one.
bool value_read(const std::string& text, uint32_t* value) {
  if (text.empty() || text.size() > 4) return false;
  std::string digits = text;
  const bool percent = digits.back() == '%';
  if (percent) digits.pop_back();
  // At most three digits keep n below 1000, so the range test below sees the true number. A
  // percentage is scaled to 255 and rounded down: "50%" gives 127.
  if (digits.empty() || digits.size() > 3) return false;
  uint32_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + uint32_t(c - '0');
  }
  if (n > 255 || (percent && n > 100)) return false;
  *value = percent ? n * 255 / 100 : n;
  return true;
}

bool letters_read(const std::string& word, const char* names, uint32_t* set) {
  uint32_t bits = 0;
  for (char c : word) {
    char upper = c >= 'a' && c <= 'z' ? char(c - 32) : c;
    const char* at = std::strchr(names, upper);
    // strchr also finds the terminator, so a zero character is refused separately.
    if (!at || !upper) return false;
    // The first name gets bit 8 and the last bit 1, moved to the options byte: "RB" among ARGB
    // gives 0x500. Order and repeats do not matter.
    bits |= 8u >> (at - names);
  }
  *set = bits << 8;
  return !word.empty();
}

// The parse position p only moves forward to end, while code is built up from the defaults of the
// first word.
struct Parse {
  SceneRecord* scene;
  const char* p;
  const char* end;
  uint32_t code = 0;
  State state = kWord;
  bool family = false;

  void blanks() {
    while (p < end && uint8_t(*p) <= 32) ++p;
  }
  // A word up to a blank or "/" (a leading "/" belongs to it).
  std::string word() {
    const char* start = p;
    // A leading "/" is taken along so that a mark such as "/2" arrives whole, while in "128/2" the
    // word ends before the slash.
    if (p < end && *p == '/') ++p;
    while (p < end && uint8_t(*p) > 32 && *p != '/') ++p;
    return std::string(start, size_t(p - start));
  }
  // The rest of the text from the given place on is a level group (blanks at its end do not
  // count); the parse ends with it.
  void group_from(const char* from) {
    const char* stop = end;
    while (stop > from && uint8_t(stop[-1]) <= 32) --stop;
    std::string name(from, size_t(stop - from));
    // The group takes bits 16 to 22, and the 0x800000 mark just above them is kept.
    code = (code & ~0x7F0000u) | (layer_letter_parse(scene, name.c_str()) << 16);
    state = kGroup;
    p = end;
  }
};

// "/2" or "/1" after an effect word or its values; false for any other "/" sequence.
bool mark_read(Parse& parse) {
  std::string mark = parse.word();
  if (mark == "/2") {
    parse.code |= 0x800000;
    return true;
  }
  // "/1" is accepted but changes nothing: it does not take back an earlier "/2".
  return mark == "/1";
}

bool first_word(Parse& parse) {
  std::string word = parse.word();
  // Up to four hexadecimal digits after "!" give the low 16 bits directly, options included, so
  // only a group can follow: "!0702" makes 0x5F000702.
  if (word.size() > 1 && word[0] == '!' && is_hex(word.substr(1)) && word.size() <= 5) {
    parse.code = 0x5F000000u | (std::stoul(word.substr(1), nullptr, 16) & 0xFFFF);
    parse.family = true;
    parse.state = kGroup;
    return true;
  }
  // Words are looked up before hexadecimal numbers, so "fa" is Fade and not the number 0xFA.
  if (const EffectWord* entry = word_lookup(word)) {
    if (entry->number < kMember) {
      // Without values an effect runs from 0 to 255, the same as In.
      parse.code = (entry->number << 24) | 0xFF00;
      parse.state = kValues;
      return true;
    }
    uint32_t member = entry->number - kMember;
    parse.code = kMemberCodes[member];
    parse.family = true;
    // Indexed by member: those that take options go to their own state, the others straight to the
    // group.
    static const State kNext[10] = {kGroup, kGroup, kInvert, kFrom, kComp,
                                    kFine,  kGroup, kGroup,  kGroup, kFile};
    parse.state = kNext[member];
    return true;
  }
  // An effect number without a word, in hexadecimal; numbers below the effect range are not
  // effects.
  if (is_hex(word)) {
    // The top bit is dropped before the range test, so "C5" and "45" both name effect 0x45.
    uint32_t number = uint32_t(std::stoul(word, nullptr, 16)) & 0x7F;
    if (number < 0x40) return false;
    parse.code = (number << 24) | 0xFF00;
    parse.state = kValues;
    return true;
  }
  return false;
}

void values_read(Parse& parse, const std::string& word, const char* word_start) {
  if (name_compare(word.c_str(), "In", kNameNatural) == kNameEqual) {
    parse.code = (parse.code & ~0xFFFFu) | 0xFF00;
    parse.state = kGroup;
    return;
  }
  if (name_compare(word.c_str(), "Out", kNameNatural) == kNameEqual) {
    parse.code = (parse.code & ~0xFFFFu) | 0x00FF;
    parse.state = kGroup;
    return;
  }
  // The search starts at the second character, so a leading "-" is not taken for the separator.
  // "64-128" splits into start 64 and end 128 and is stored as 0x8040.
  size_t dash = word.find('-', 1);
  uint32_t start = 0;
  if (!value_read(word.substr(0, dash), &start)) {
    parse.code = (parse.code & ~0xFFFFu) | 0xFF00;
    // A word that is no value begins the level group, which is read from the start of that word
    // and may contain blanks. The effect then keeps the full ramp.
    parse.group_from(word_start);
    return;
  }
  uint32_t end = start;
  if (dash != std::string::npos && !value_read(word.substr(dash + 1), &end)) {
    parse.code = (parse.code & ~0xFFFFu) | 0xFF00u | start;
    parse.group_from(word_start);
    return;
  }
  parse.code = (parse.code & ~0xFFFFu) | (end << 8) | start;
  parse.state = kGroup;
}

// A word in one of the option states of the family members.
void option_read(Parse& parse, const std::string& word, const char* word_start) {
  uint32_t set = 0;
  // All ones means that no option was recognised. No real option can equal it, as they lie within
  // 0xFF00.
  uint32_t options = 0xFFFFFFFFu;
  switch (parse.state) {
    case kInvert:
      if (letters_read(word, "ARGB", &set)) options = set;
      break;
    case kFrom:
      if (letters_read(word, "YRGB", &set)) options = set;
      break;
    case kComp:
      if (word == "+") options = 0x200;
      if (word == "-") options = 0x300;
      break;
    case kFine:
      if (word == "/2") options = 0;
      if (word == "/4") options = 0x100;
      if (word == "/8") options = 0x200;
      break;
    case kFile:
      if (word == "/A" || word == "/a") options = 0x800;
      break;
    default:
      break;
  }
  if (options == 0xFFFFFFFFu) {
    // A word that is no option begins the group, and the options stay as the bare word set them.
    parse.group_from(word_start);
    return;
  }
  parse.code = (parse.code & ~0xFF00u) | options;
  parse.state = kGroup;
}
}  // namespace

uint32_t effect_word_parse(PathContext* context, const char* text) {
  // Three things make a text no effect: a missing "//", a first word that names none, and a "/"
  // sequence other than "/1" or "/2" where a mark is expected.
  if (!text || std::strncmp(text, "//", 2) != 0) return kCellNotEffect;
  Parse parse{context ? context->scene : nullptr, text + 2, text + std::strlen(text)};
  parse.blanks();
  if (!first_word(parse)) return kCellNotEffect;
  // Each pass takes one piece. "//fa 64-128/2 A" starts as 0x4000FF00, becomes 0x40008040 with the
  // values and 0x40808040 with the mark; the rest, "A", is the group and ends the loop.
  for (;;) {
    parse.blanks();
    if (parse.p >= parse.end) break;
    const bool slash = *parse.p == '/';
    // Marks apply only outside the family. The state is left alone, so a mark may stand before the
    // values as well as after them.
    if (slash && !parse.family && (parse.state == kValues || parse.state == kGroup)) {
      if (!mark_read(parse)) return kCellNotEffect;
      continue;
    }
    if (parse.state == kGroup) {
      // A slash in front of a family member's group is only a separator and is not part of the
      // name.
      parse.group_from(slash ? parse.p + 1 : parse.p);
      break;
    }
    // The options of kFine and kFile begin with a slash themselves and must keep it. For the other
    // members it only separates: "//Invert/RB" reads the word "RB" and gives 0x5F000502.
    if (slash && parse.family && parse.state != kFine && parse.state != kFile) ++parse.p;
    const char* word_start = parse.p;
    std::string word = parse.word();
    if (parse.state == kValues) {
      values_read(parse, word, word_start);
    } else {
      option_read(parse, word, word_start);
    }
  }
  return parse.code;
}

// Name collation, sorted name lists and file-name-safe text.
#include "foundation/name_collation.h"

#include <algorithm>
#include <cstring>

#include "foundation/charmap.h"
#include "foundation/text_chars.h"

namespace {
inline bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// One character of a name for comparison: escapes compare as their base (three bytes) or
// their letter (two bytes); a backslash at the end ends the name.
struct NameReader {
  const uint8_t* p;
  uint8_t c = 0;
  bool plain = true;  // not from an escape: only plain digits start a number

  explicit NameReader(const char* text) : p(reinterpret_cast<const uint8_t*>(text ? text : "")) {}
  bool next() {
    plain = true;
    c = *p;
    if (c == 0) return false;
    ++p;
    if (c != '\\') return true;
    uint8_t letter = *p;
    if (letter == 0) return false;
    ++p;
    plain = false;
    if (char_class(letter) & kCharTakesBase) {
      if (*p == 0) return false;
      c = *p++;
    } else {
      c = letter;
    }
    return true;
  }
};

inline int rank(const uint8_t* table, uint8_t c) { return c < 0x80 ? table[c] : c; }

int compare_ranks(const uint8_t* table, uint8_t a, uint8_t b) {
  int ra = rank(table, a), rb = rank(table, b);
  if (ra == rb) return kNameEqual;
  return rb < ra ? kNameAfter : kNameBefore;
}

int compare_raw(const uint8_t* table, const char* first, const char* second) {
  const uint8_t* a = reinterpret_cast<const uint8_t*>(first ? first : "");
  const uint8_t* b = reinterpret_cast<const uint8_t*>(second ? second : "");
  for (;; ++a, ++b) {
    if (*a == 0) return *b ? kNameBefore : kNameEqual;
    if (*b == 0) return kNameAfter;
    int r = compare_ranks(table, *a, *b);
    if (r != kNameEqual) return r;
  }
}

// The runs of digits in natural order; the readers stand on the first digit of each.
// Answers a decided result, or kNameEqual to go on after both runs.
int compare_digit_runs(NameReader& a, NameReader& b, int* zero_difference) {
  int zeros_a = 0, zeros_b = 0;
  bool more_a = true, more_b = true;
  while (more_a && a.plain && a.c == '0') {
    ++zeros_a;
    more_a = a.next();
  }
  while (more_b && b.plain && b.c == '0') {
    ++zeros_b;
    more_b = b.next();
  }
  if (*zero_difference == 0) *zero_difference = zeros_a - zeros_b;
  int difference = kNameEqual;
  for (;;) {
    bool digit_a = more_a && a.plain && is_digit(a.c);
    bool digit_b = more_b && b.plain && is_digit(b.c);
    if (!digit_a && !digit_b) break;
    if (!digit_a) return kNameBefore;
    if (!digit_b) return kNameAfter;
    if (difference == kNameEqual && a.c != b.c) difference = a.c < b.c ? kNameBefore : kNameAfter;
    more_a = a.next();
    more_b = b.next();
  }
  if (difference != kNameEqual) return difference;
  // Both readers now hold the characters after the runs (or have ended).
  if (!more_a) a.c = 0;
  if (!more_b) b.c = 0;
  return kNameEqual;
}

int compare_text(const uint8_t* table, const char* first, const char* second, bool natural) {
  NameReader a(first), b(second);
  int zero_difference = 0;
  bool more_a = a.next(), more_b = b.next();
  for (;;) {
    if (!more_a) {
      if (more_b) return kNameBefore;
      if (zero_difference == 0) return kNameEqual;
      return zero_difference > 0 ? kNameAfter : kNameBefore;
    }
    if (!more_b) return kNameAfter;
    if (natural && a.plain && is_digit(a.c)) {
      if (!(b.plain && is_digit(b.c))) return b.c == '.' ? kNameAfter : kNameBefore;
      int r = compare_digit_runs(a, b, &zero_difference);
      if (r != kNameEqual) return r;
      more_a = a.c != 0;
      more_b = b.c != 0;
      continue;
    }
    int r = compare_ranks(table, a.c, b.c);
    if (r != kNameEqual) return r;
    more_a = a.next();
    more_b = b.next();
  }
}

// Characters replaced by '_' in a file name: all of them without the label flag (control
// bytes included, which no file name should hold), the shell's special characters with it.
bool replaced(uint8_t c, bool label) {
  if (c < 0x20 || c == 0x7F) return !label;
  switch (c) {
    case '"': case '#': case '$': case '%': case '&': case '\'': case '<': case '>': case '?':
    case '\\': case '|': case '~':
      return true;
    case ' ': case '*': case '+': case ',': case '.': case '/': case ':': case ';': case '=':
      return !label;
    default:
      return false;
  }
}

// Shortens the name in place to at most limit bytes so that its first run of digits survives.
void shorten_keeping_number(char* name, uint32_t limit) {
  uint32_t length = uint32_t(std::strlen(name));
  if (length <= limit) return;
  uint32_t start = 0;
  while (start < length && !is_digit(uint8_t(name[start]))) ++start;
  uint32_t end = start;
  while (end < length && is_digit(uint8_t(name[end]))) ++end;
  if (start == length || end <= limit - (end < length ? 1 : 0)) {
    // No number, or the number (and the character after it) lies before the cut.
    name[limit] = 0;
    return;
  }
  uint32_t run = end - start;
  if (run >= limit) {
    std::memmove(name, name + start, length - start + 1);
    name[limit] = 0;
    return;
  }
  // Keep the run, and the one character after it when text follows, ending at the limit.
  uint32_t tail = end == length ? run : run + 1;
  uint32_t keep_before = limit - tail;
  std::memmove(name + keep_before, name + start, tail);
  name[limit] = 0;
}
}  // namespace

// The key's bytes: the end of the characters, then the counts of leading zeros of the numbers
// (more zeros sort after); '.', a number (its length without leading zeros, then its digits);
// every other character by its rank, which lies above both.
constexpr uint8_t kKeyEnd = 0, kKeyDot = 2, kKeyNumber = 3, kKeyLowestRank = 4;
constexpr uint32_t kKeyZeroCounts = 128;

int name_compare(const char* first, const char* second, uint32_t flags) {
  const Charmap* map = charmap_main();
  const uint8_t* table = (flags & kNameCaseSensitive) ? map->order : map->folded_order;
  if ((flags & (kNameNatural | kNameRaw)) == kNameRaw) return compare_raw(table, first, second);
  return compare_text(table, first, second, (flags & kNameNatural) != 0);
}

bool name_sort_keys_exist(uint32_t flags) {
  const Charmap* map = charmap_main();
  const uint8_t* table = (flags & kNameCaseSensitive) ? map->order : map->folded_order;
  int lowest_digit = 255, highest_digit = 0;
  for (uint8_t c = '0'; c <= '9'; ++c) {
    lowest_digit = std::min(lowest_digit, rank(table, c));
    highest_digit = std::max(highest_digit, rank(table, c));
  }
  if (rank(table, '.') >= lowest_digit || highest_digit >= 0x80) return false;
  for (int c = 1; c < 0x80; ++c) {
    if (c == '.' || is_digit(uint8_t(c))) continue;
    const int r = rank(table, uint8_t(c));
    if (r <= highest_digit || r < kKeyLowestRank) return false;
  }
  return true;
}

uint32_t name_sort_key(const char* name, uint32_t flags, uint8_t* key, uint32_t capacity) {
  const Charmap* map = charmap_main();
  const uint8_t* table = (flags & kNameCaseSensitive) ? map->order : map->folded_order;
  uint8_t zeros[kKeyZeroCounts];
  uint32_t numbers = 0, length = 0;
  auto put = [&](uint8_t byte) {
    if (length < capacity) key[length] = byte;
    ++length;
  };
  NameReader r(name);
  bool more = r.next();
  while (more) {
    if (!r.plain && is_digit(r.c)) return 0;
    if (!is_digit(r.c)) {
      put(r.c == '.' ? kKeyDot : uint8_t(rank(table, r.c)));
      more = r.next();
      continue;
    }
    // A number: its leading zeros counted, its length and digits in the key.
    uint32_t zero_count = 0;
    while (more && r.plain && r.c == '0') {
      ++zero_count;
      more = r.next();
    }
    uint8_t digits[256];
    uint32_t count = 0;
    while (more && r.plain && is_digit(r.c)) {
      if (count == sizeof digits) return 0;
      digits[count++] = r.c;
      more = r.next();
    }
    if (more && !r.plain && is_digit(r.c)) return 0;
    if (zero_count > 255 || numbers == kKeyZeroCounts) return 0;
    zeros[numbers++] = uint8_t(zero_count);
    put(kKeyNumber);
    put(uint8_t(count));
    for (uint32_t i = 0; i < count; ++i) put(digits[i]);
  }
  put(kKeyEnd);
  for (uint32_t i = 0; i < numbers; ++i) put(zeros[i]);
  return length <= capacity ? length : 0;
}

NameNode* name_list_find(NameSearch* search) {
  NameNode* node = search->start ? search->start : *search->head;
  search->insertion = nullptr;
  if (!node) return nullptr;
  int r = name_compare(search->name, node->name, search->flags);
  if (r == kNameBefore) {
    for (;;) {
      NameNode* previous = node->previous;
      if (!previous) return nullptr;  // before the first node
      r = name_compare(search->name, previous->name, search->flags);
      if (r == kNameEqual) {
        search->insertion = previous->previous;
        return previous;
      }
      if (r == kNameAfter) {
        search->insertion = previous;
        return nullptr;
      }
      node = previous;
    }
  }
  if (r == kNameEqual) {
    search->insertion = node->previous;
    return node;
  }
  for (;;) {
    NameNode* next = node->next;
    if (!next) {
      search->insertion = node;
      return nullptr;
    }
    r = name_compare(search->name, next->name, search->flags);
    if (r == kNameEqual) {
      search->insertion = node;
      return next;
    }
    if (r == kNameBefore) {
      search->insertion = node;
      return nullptr;
    }
    node = next;
  }
}

Status name_list_insert(NameNode* node, NameNode** head, NameNode** hint, uint32_t flags) {
  NameSearch search{head, hint ? *hint : nullptr, nullptr, node->name, flags};
  if (name_list_find(&search) && !(flags & kNameRaw)) return STATUS_NAME_PRESENT;
  NameNode* after = search.insertion;
  NameNode** link = after ? &after->next : head;
  node->next = *link;
  if (node->next) {
    node->next->previous = node;
    node->next->link = &node->next;
  }
  *link = node;
  node->link = link;
  node->previous = after;
  if (hint) *hint = node;
  return STATUS_OK;
}

void name_list_remove(NameNode* node) {
  if (!node->link) return;
  *node->link = node->next;
  if (node->next) {
    node->next->previous = node->previous;
    node->next->link = node->link;
  }
  node->next = nullptr;
  node->previous = nullptr;
  node->link = nullptr;
}

void name_list_reverse(NameNode** head) {
  NameNode* node = *head;
  NameNode* last = nullptr;
  while (node) {
    NameNode* next = node->next;
    node->next = node->previous;
    node->previous = next;
    last = node;
    node = next;
  }
  *head = last;
  for (NameNode* n = last; n; n = n->next) n->link = n->previous ? &n->previous->next : head;
}

uint32_t text_to_file_name(char* name, char* destination, uint32_t capacity, uint32_t flags) {
  if (capacity == 0) return 0;
  if (!name) {
    destination[0] = 0;
    return 0;
  }
  if (flags & kFileNameShorten) shorten_keeping_number(name, capacity - 1);
  text_encode(name, destination, capacity);
  bool label = (flags & kFileNameLabel) != 0;
  uint32_t n = 0;
  for (; destination[n]; ++n) {
    if (replaced(uint8_t(destination[n]), label)) destination[n] = '_';
  }
  return n;
}

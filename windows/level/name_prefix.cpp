// The shared prefix test of "Select same prefixes".
#include "windows/level/name_prefix.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "foundation/name_collation.h"
#include "foundation/number_text.h"
#include "foundation/text_string.h"

// Cuts the reference before its first number, or takes it whole when no number starts past index
// 0, and accepts a name whose equally long head compares equal and is followed by a digit, '-' or
// the end: "walk01" accepts "walk-b" but not "walker".
bool name_prefix_matches(const char* name, const char* reference) {
  constexpr int32_t kBytes = 500;
  NumberField field{};
  text_number_find_first(reference, &field);
  const int32_t n = std::min(field.start > 0 ? field.start : int32_t(std::strlen(reference)),
                             kBytes - 1);
  if (std::strlen(name) < size_t(n)) return false;
  char prefix[kBytes], head[kBytes];
  text_copy_chars(reference, prefix, uint32_t(n + 1));
  text_copy_chars(name, head, uint32_t(n + 1));
  if (name_compare(head, prefix, kNameNatural) != kNameEqual) return false;
  const char after = name[n];
  return after == 0 || after == '-' || std::isdigit(uint8_t(after));
}

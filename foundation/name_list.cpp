// The case-folding name comparison of sorted name lists.
#include "foundation/name_list.h"

#include "foundation/text_chars.h"

int name_compare(const char* a, const char* b, int flags) {
  const uint8_t* x = reinterpret_cast<const uint8_t*>(a);
  const uint8_t* y = reinterpret_cast<const uint8_t*>(b);
  for (;;) {
    uint8_t cx = kUpperCaseTable[*x];
    uint8_t cy = kUpperCaseTable[*y];
    if ((flags & 2) && (*x == '\\' || *y == '\\') && cx == cy && *x) {
      // An escape compares as one unit: both sides hold the same backslash, compare what follows.
      x += 1;
      y += 1;
      cx = *x;
      cy = *y;
    }
    if (cx != cy) return int(cx) - int(cy);
    if (cx == 0) return 0;
    x += 1;
    y += 1;
  }
}

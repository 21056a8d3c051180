// Line estimate and button plan of message windows.
#include "files/message_plan.h"

#include <algorithm>
#include <cstring>

// Derives a line count and a button list from the inputs alone, with no state kept between calls.
int32_t message_line_estimate(const char* text) {
  int32_t n = int32_t(std::strlen(text));
  // For 100 bytes this gives 100 / (12 + 25) + 1 = 3. The cap applies before the breaks are added,
  // so they can take the result past it.
  int32_t lines = std::min(n / (n / 8 + 25) + 1, kMessageMaxLines);
  for (const char* at = text; *at; ++at) {
    if (*at == '\n') {
      ++lines;
    } else if (at[0] == '\\' && at[1] == 'n') {
      ++lines;
      ++at;
    }
  }
  return lines;
}

MessageButtonPlan message_button_plan(uint32_t flags, const uint32_t* ids) {
  MessageButtonPlan plan{};
  int read = 0;
  if (ids)
    for (; read < 10 && ids[read] != 0; ++read)
      if (plan.count < kMessageMaxButtons) plan.labels[plan.count++] = ids[read];
  if (plan.count == 0 && !(flags & MESSAGE_NO_DEFAULT_BUTTON)) {
    uint32_t label = 7;
    if (flags & MESSAGE_CANCEL_DEFAULT)
      label = (flags & (MESSAGE_PROGRESS | MESSAGE_PROCESSING)) ? 11 : 9;
    plan.labels[plan.count++] = label;
  }
  // Of seven ids six are kept, and the sixth is not the list's last, so it gets no cancel look.
  if (plan.count > 0 && read <= kMessageMaxButtons) plan.cancel_look[plan.count - 1] = true;
  return plan;
}

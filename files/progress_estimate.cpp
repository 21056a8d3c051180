// Remaining-time estimate and remaining-time line of progress windows.
#include "files/progress_estimate.h"

#include <cstdio>
#include <cstring>

#include "files/message_texts.h"
#include "foundation/charmap.h"
#include "foundation/text_format.h"

// Turns elapsed time and a fraction done into a damped count of seconds, and turns such a count
// into the line shown. The two functions share no state: the caller keeps the estimate and passes
// it back as the old one.
uint32_t progress_estimate_next(uint32_t old_estimate, uint32_t elapsed_seconds,
                                uint32_t fraction) {
  if (fraction == 0 || elapsed_seconds <= 2) return old_estimate;
  uint64_t total = uint64_t(elapsed_seconds) * 255 / fraction;
  // With 10 seconds elapsed at fraction 51 the total is 50, giving 42; at fraction 255 the result
  // is still 2.
  uint64_t fresh = total - elapsed_seconds + 2;
  // An old estimate of 40 holds against 41 to 51 and yields to 52.
  if (fresh > old_estimate && fresh <= uint64_t(old_estimate) + old_estimate / 4 + 1)
    return old_estimate;
  return fresh > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(fresh);
}

Status progress_time_text(uint32_t seconds, uint32_t bytes_done, uint32_t bytes_total,
                          char* destination, uint32_t capacity, int paused) {
  char line[256];
  FormatItem count[1];
  const char* format;
  // Each larger unit starts at a count of 2: 119 stays in seconds, 120 becomes 2 minutes.
  if (seconds < 120) {
    format = message_text_or_empty(53254);
    count[0] = format_int(int32_t(seconds), true);
  } else if (seconds < 7200) {
    format = message_text_or_empty(53256);
    count[0] = format_int(int32_t(seconds / 60), true);
  } else {
    format = message_text_or_empty(53258);
    count[0] = format_int(int32_t(seconds / 3600), true);
  }
  text_format(format, count, line, sizeof line, 0);
  size_t length = std::strlen(line);
  if (bytes_total != 0 && length <= 89) {
    uint32_t done = bytes_done, total = bytes_total;
    const char* unit;
    if (bytes_total > 16777215) {
      done /= 1048576;
      total /= 1048576;
      unit = message_text_or_empty(84);
    } else if (bytes_done > 2047) {
      done /= 1024;
      total /= 1024;
      unit = message_text_or_empty(82);
    } else {
      unit = message_text_or_empty(80);
    }
    FormatItem items[3] = {format_int(int32_t(done)), format_int(int32_t(total)),
                           format_text(unit, true)};
    // The space replaces the terminator, and the next text supplies a new one.
    line[length++] = ' ';
    text_format(message_text_or_empty(53260), items, line + length,
                uint32_t(sizeof line - length), 0);
    length = std::strlen(line);
  }
  if (paused && length <= 89) {
    line[length++] = ' ';
    std::snprintf(line + length, sizeof line - length, "%s", message_text_or_empty(53262));
  }
  return text_encode_into(line, destination, capacity, nullptr);
}

// The playback speed text.
#include "player/speed_text.h"

#include "files/message_texts.h"
#include "foundation/charmap.h"
#include "foundation/number_text.h"
#include "foundation/text_format.h"
#include "player/playback.h"

namespace {
// Turns a speed and a rate into one line of text, formatted from a message template and then
// encoded into the caller's fixed-size buffer.
constexpr uint32_t kSpeedTextId = 12448;
}

uint32_t playback_speed_text(uint32_t speed, uint32_t rate, char* text) {
  const uint32_t k = playback_speed_factor(speed);
  char number[24];
  fixed_to_text(rate, 8, number);
  // The factor counts in 256ths: 256 gives 100 percent, 128 gives 50.
  const FormatItem items[] = {format_text(number), format_int(int32_t((k * 100) >> 8), true)};
  char formatted[kSpeedTextBytes * 2];
  text_format(message_text_or_empty(kSpeedTextId), items, formatted, sizeof formatted, 0);
  uint32_t written = 0;
  text_encode_into(formatted, text, kSpeedTextBytes, &written);
  return written;
}

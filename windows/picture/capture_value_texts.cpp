// Capture parameter value texts.
#include "windows/picture/capture_value_texts.h"

#include <cstdio>

#include "capture/capture_parameters.h"
#include "capture/field_aspect_name.h"
#include "files/message_texts.h"
#include "windows/picture/picture_texts.h"

// Turns a stored parameter value into the text a row shows, trying the input name, the field shape
// name and "Off" before falling back to a number moved to the user's scale. An input index outside
// the list, or one without a name, ends up as its plain number. A stored brightness of 256 reads
// "0", a quantize of 0 reads "1".
const char* capture_value_text(int32_t p, int32_t x, const char* const* inputs, int32_t count, char* out) {
  static_assert(kCaptureValueTextSize >= kAspectNameSize);
  if (p == kCapInput && inputs && x >= 0 && x < count && inputs[x]) return inputs[x];
  if (p == kCapFieldAspect) return field_aspect_name(uint32_t(x + 100), out, nullptr);
  if (x == 0 && (p == kCapFilter || p == kCapNoise || p == kCapFieldWidth || p == kCapFieldHeight))
    return message_text_shown(kTextOff);
  int32_t shown = x;
  switch (p) {
    case kCapBrightness:
    case kCapContrast:
    case kCapSaturation: shown = x - 256; break;
    case kCapQuantize: shown = x + 1; break;
    case kCapGamma: shown = x - 64; break;
    case kCapHorizontal:
    case kCapVertical: shown = x - 128; break;
    case kCapStretch: shown = x - 127; break;
    default: break;
  }
  std::snprintf(out, kCaptureValueTextSize, "%d", shown);
  return out;
}

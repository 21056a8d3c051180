// The 'FBFX' settings chunk: the picture-display settings written into the window-layout file and
// read back from it. Reading takes each group only as far as the chunk's length byte reaches and
// never looks past the chunk's own bytes, so a short or damaged chunk leaves the values it does
// not carry as they were; values out of range are clamped or fall back to their defaults.
#include <cstring>

#include "compositor/fx_module.h"
#include "foundation/byte_order.h"
#include "foundation/handle_memory.h"
#include "foundation/text_string.h"

namespace {

constexpr int kTextsAt = 55;  // the trigger texts start here
constexpr int kTailSize = 32;  // kind entries 1-3 and the two row sets, after the texts

void signed_write(uint8_t* at, int32_t v) {
  uint32_t magnitude = uint32_t(v < 0 ? -int64_t(v) : v);
  if (magnitude > 0x7FFF) magnitude = 0x7FFF;
  at[0] = uint8_t((magnitude >> 8) | (v < 0 ? 0x80 : 0));
  at[1] = uint8_t(magnitude);
}

int32_t signed_read(const uint8_t* at) {
  int32_t magnitude = ((at[0] & 0x7F) << 8) | at[1];
  return (at[0] & 0x80) ? -magnitude : magnitude;
}

void plain_write(uint8_t* at, int32_t v) { be16_write(at, uint16_t(v < 0 ? 0 : v > 0x7FFF ? 0x7FFF : v)); }

// A pair of 16-bit values whose first byte 0xFF marks the pair absent.
void pair_write(uint8_t* at, int32_t first, int32_t second) {
  if (first < 0) {
    at[0] = 0xFF;
    return;
  }
  plain_write(at, first);
  plain_write(at + 2, second);
}

int32_t scaled(uint32_t stored, int32_t ratio) { return int32_t((int64_t(stored) * ratio) >> 3); }

int32_t clamp_crop(uint32_t v, int32_t floor) {
  int32_t c = int32_t(v > uint32_t(kCropFull) ? kCropFull : v);
  return c < floor ? floor : c;
}

// Reads a text from the chunk's bytes [at, end): up to its terminator, or to the end when it has
// none. The text is kept cut to whole characters within 50 bytes. Answers the bytes it used
// (terminator included), or -1 when it ran to the end.
int32_t text_take(const uint8_t* at, int32_t available, char* field) {
  char text[256];
  int32_t n = 0;
  while (n < available && at[n] != 0) ++n;
  int32_t taken = n < int32_t(sizeof text) ? n : int32_t(sizeof text) - 1;
  std::memcpy(text, at, size_t(taken));
  text[taken] = 0;
  text_copy_chars(text, field, kTriggerTextMax);
  return n < available ? n + 1 : -1;
}

uint8_t* chunk_build(const FxSettings& s, const char* address) {
  const char* host = address;
  const char* port = host + text_length(host) + 1;
  const int32_t host_size = int32_t(text_length(host)) + 1;
  const int32_t port_size = int32_t(text_length(port)) + 1;
  const int32_t S = host_size + port_size;
  auto* c = static_cast<uint8_t*>(scratch_buffer());
  std::memset(c, 0, size_t(88 + S));
  c[4] = uint8_t(S + 82);
  be16_write(c + 5, uint16_t(s.player_split < 0 ? 0 : s.player_split > 0xFFFF ? 0xFFFF : s.player_split));
  for (int i = 0; i < 4; ++i) c[7 + i] = uint8_t(s.player_options >> (8 * i));
  if (s.player_panel_width < 0) {
    c[15] = 0xFF;
  } else {
    signed_write(c + 11, s.player_panel_x);
    signed_write(c + 13, s.player_panel_y);
    plain_write(c + 15, s.player_panel_width);
    plain_write(c + 17, s.player_panel_height);
  }
  pair_write(c + 19, s.crop_window_x, s.crop_window_y);
  be16_write(c + 23, uint16_t(s.display_options));
  be16_write(c + 25, uint16_t(s.crop_left));
  be16_write(c + 27, uint16_t(s.crop_top));
  be16_write(c + 29, uint16_t(s.crop_right));
  c[31] = uint8_t(s.crop_bottom >> 8);
  c[32] = s.stereo_mode;
  c[33] = s.player_render_mode;
  pair_write(c + 34, s.capture_width, s.capture_height);
  c[38] = s.capture_option_a;
  c[39] = s.capture_option_b;
  c[40] = s.window_flags;
  pair_write(c + 41, s.colour_width, s.colour_height);
  std::memcpy(c + 45, s.kind_settings[0], 8);
  c[53] = s.display_byte_a;
  c[54] = s.display_byte_b;
  std::memcpy(c + kTextsAt, host, size_t(host_size));
  std::memcpy(c + kTextsAt + host_size, port, size_t(port_size));
  uint8_t* tail = c + kTextsAt + S;
  std::memcpy(tail, s.kind_settings[1], 24);
  std::memcpy(tail + 24, s.scene_list_rows, 4);
  std::memcpy(tail + 28, s.file_selector_rows, 4);
  return c;
}

// The trigger texts and what follows them: bytes 55 to L + 4 hold the content.
void texts_read(FxSettings& s, char* address, const uint8_t* c, int32_t L) {
  if (L < 50) return;
  char host[kTriggerTextMax] = {}, port[kTriggerTextMax] = {};
  const int32_t available = L - 50;
  int32_t host_used = text_take(c + kTextsAt, available, host);
  int32_t port_used = -1;
  if (host_used > 0) port_used = text_take(c + kTextsAt + host_used, available - host_used, port);
  if (address) {
    uint32_t h = text_length(host);
    std::memcpy(address, host, h + 1);
    std::memcpy(address + h + 1, port, text_length(port) + 1);
  }
  if (host_used < 0 || port_used < 0) return;
  const int32_t S = host_used + port_used;
  const int32_t R = available - S;
  const uint8_t* tail = c + kTextsAt + S;
  if (R >= 24) std::memcpy(s.kind_settings[1], tail, 24);
  if (R >= kTailSize) {
    std::memcpy(s.scene_list_rows, tail + 24, 4);
    std::memcpy(s.file_selector_rows, tail + 28, 4);
  }
}

void chunk_read(FxSettings& s, char* address, const uint8_t* c, int32_t h, int32_t v) {
  const int32_t L = c[4];
  // The chunk holds bytes 0 to L + 5; a field is taken only when it lies wholly within them.
  auto within = [L](int32_t offset, int32_t size) { return offset + size - 1 <= L + 5; };
  if (L < 2) return;
  s.player_split = scaled(be16_read(c + 5), h);
  s.player_options = (s.player_options & ~0xFFu) | c[7];
  if (L < 13) return;
  s.player_options = uint32_t(c[7]) | uint32_t(c[8]) << 8 | uint32_t(c[9]) << 16 | uint32_t(c[10]) << 24;
  if (s.player_options & kPlayerOptionRenderMode) s.player_render_mode = 1;
  if (c[15] != 0xFF) {
    s.player_panel_x = signed_read(c + 11) * h / 8;
    s.player_panel_y = signed_read(c + 13) * v / 8;
    s.player_panel_width = scaled(be16_read(c + 15), h);
    s.player_panel_height = scaled(be16_read(c + 17), v);
  }
  if (L < 27) return;
  if (c[19] != 0xFF) {
    s.crop_window_x = scaled(be16_read(c + 19), h);
    s.crop_window_y = scaled(be16_read(c + 21), v);
  }
  s.display_options = be16_read(c + 23);
  s.crop_left = clamp_crop(be16_read(c + 25), 0);
  s.crop_top = clamp_crop(be16_read(c + 27), 0);
  s.crop_right = clamp_crop(be16_read(c + 29), s.crop_left);
  s.crop_bottom = clamp_crop(L == 27 ? be16_read(c + 31) : uint32_t(c[31]) << 8, s.crop_top);
  if (L < 28) return;
  s.stereo_mode = c[32] > kStereoModeLast ? 0 : c[32];
  if (L < 34) return;
  s.player_render_mode = c[33] > kPlayerRenderModeLast ? 0 : c[33];
  if (c[34] != 0xFF) {
    s.capture_width = be16_read(c + 34);
    s.capture_height = be16_read(c + 36);
  }
  s.capture_option_a = c[38];
  s.capture_option_b = c[39];
  if (within(40, 1)) s.window_flags = c[40];
  if (within(41, 4) && c[41] != 0xFF) {
    s.colour_width = be16_read(c + 41);
    s.colour_height = be16_read(c + 43);
  }
  if (within(45, 8)) std::memcpy(s.kind_settings[0], c + 45, 8);
  if (within(53, 1)) s.display_byte_a = c[53];
  if (within(54, 1)) s.display_byte_b = c[54];
  texts_read(s, address, c, L);
}

}  // namespace

uint8_t* fx_settings_chunk(uint8_t* chunk, int32_t horizontal, int32_t vertical) {
  FxState* state = fx_state();
  if (!chunk) return state ? chunk_build(*fx_settings(), state->trigger_address) : nullptr;
  chunk_read(*fx_settings(), state ? state->trigger_address : nullptr, chunk, horizontal, vertical);
  return chunk;
}

// The 'PINT' settings chunk and the remembered picture-window settings behind it.
#include "capture/picture_settings_chunk.h"

#include <algorithm>
#include <cstring>

#include "capture/capture_services.h"
#include "capture/capture_state.h"
#include "capture/picture_panel.h"
#include "capture/vdigi_active_tag.h"
#include "compositor/fx_module.h"
#include "files/window_placement.h"
#include "foundation/byte_order.h"
#include "foundation/handle_memory.h"
#include "gui/graf_settings.h"
#include "paint/picture_window_state.h"

namespace {

// Keeps one record of picture-window settings and moves it between a byte chunk, a window's
// capture state and a window's side panel. The functions here get the record through
// picture_settings(), which fills in defaults on first use. Reading a chunk overwrites the fields
// it carries and leaves later ones alone, so shorter chunks work too; building one lays the fields
// out again in a scratch buffer. The restore functions copy the record into a window and the
// remember functions copy it back, while a few panel values go through the view and GUI settings
// instead.
PictureSettings g_settings;
bool g_settings_ready = false;

// Offsets of the chunk.
constexpr int32_t kFirstSet = 29;   // parameter set 1
// The set functions step through two banks of kCaptureRememberedCount values, so the offsets hold
// only while that count is 17.
constexpr int32_t kSetBytes = 68;   // 34 16-bit values
constexpr int32_t kTagAndSet = 72;  // a further set with its tag

// Positions keep 15 bits of magnitude; sizes and values stay below 0xFF00, whose high byte 255
// marks a value that is not stored.
uint16_t to_sign_magnitude(int32_t v) {
  // The clamp keeps the magnitude out of the sign bit. -300 becomes 0x812C and reads back as -300.
  v = std::clamp(v, -0x7FFF, 0x7FFF);
  return v < 0 ? uint16_t(0x8000 | -v) : uint16_t(v);
}
uint16_t stored_size(int32_t v) { return uint16_t(std::clamp(v, 0, 0xFEFF)); }
int32_t from_sign_magnitude(const uint8_t* at) {
  const uint16_t v = be16_read(at);
  return v & 0x8000 ? -int32_t(v & 0x7FFF) : int32_t(v);
}
// Ratios count in eighths and the division drops the fraction: 101 at ratio 4 gives 404 / 8 = 50.
int32_t scaled(int32_t value, int32_t ratio) { return value * ratio / 8; }

void set_write(uint8_t* at, const CaptureParameterSet& set) {
  for (int32_t bank = 0; bank < 2; ++bank)
    for (int32_t i = 0; i < kCaptureRememberedCount; ++i, at += 2) be16_write(at, uint16_t(set.banks[bank][i]));
}

void set_read(const uint8_t* at, CaptureParameterSet* set, bool noise_off) {
  for (int32_t bank = 0; bank < 2; ++bank)
    for (int32_t i = 0; i < kCaptureRememberedCount; ++i, at += 2) set->banks[bank][i] = be16_read(at);
  if (noise_off) set->banks[0][kCapNoise] = set->banks[1][kCapNoise] = 0;
}

uint8_t* chunk_build() {
  const PictureSettings& s = *picture_settings();
  auto* out = static_cast<uint8_t*>(scratch_buffer());
  // The length byte reaches at most 255 and six bytes come on top, so this covers the longest
  // chunk. It also zeroes the tag and the fields skipped below.
  std::memset(out, 0, 256 + 6);
  int32_t length = kPictureChunkLength;
  // Only the high byte of the width is marked. stored_size stops at 0xFEFF, so a real width never
  // has 255 there.
  if (s.level_width < 0) {
    out[9] = 255;
  } else {
    be16_write(out + 5, to_sign_magnitude(s.level_x));
    be16_write(out + 7, to_sign_magnitude(s.level_y));
    be16_write(out + 9, stored_size(s.level_width));
    be16_write(out + 11, stored_size(s.level_height));
  }
  be16_write(out + 13, s.level_layout);
  be16_write(out + 15, s.pane_width);
  be16_write(out + 17, s.resolution);
  be16_write(out + 19, s.field_aspect);
  const Tag first = s.memory.tags[0] ? s.memory.tags[0] : vdigi_active_tag();
  be32_write(out + 21, first);
  // Bit 7 tells chunk_read to keep the noise values; without it they are read as 0.
  out[25] = uint8_t(s.level_mode | 0x80);
  out[26] = s.options_a;
  out[27] = s.options_b;
  out[28] = s.options_c;
  set_write(out + kFirstSet, s.memory.sets[0]);
  uint8_t* at = out + kFirstSet + kSetBytes;
  for (int32_t k = 1; k < 3; ++k) {
    // Sets without a tag leave no gap. If the second has none but the third does, the third is
    // written right after the first and reads back as the second.
    if (!s.memory.tags[k]) continue;
    be32_write(at, s.memory.tags[k]);
    set_write(at + 4, s.memory.sets[k]);
    at += kTagAndSet;
    length += kPictureChunkSetLength;
  }
  be16_write(at, s.field_width);
  be16_write(at + 2, s.field_height);
  at[4] = s.transparency;
  if (s.dialog_value1 < 0) at[5] = 255;
  else be16_write(at + 5, stored_size(s.dialog_value1));
  std::memcpy(at + 7, s.panel, sizeof s.panel);
  if (s.dialog_value2 < 0) at[14] = 255;
  else be16_write(at + 14, stored_size(s.dialog_value2));
  if (s.new_picture_width < 0) {
    at[16] = 255;
  } else {
    be16_write(at + 16, stored_size(s.new_picture_width));
    be16_write(at + 18, stored_size(s.new_picture_height));
  }
  // One set gives 111 + 1 = 112 and two give 184, but three already reach 255, the most the length
  // byte can hold, so the onion strength is left out.
  if (length + kPictureChunkOnionLength <= kPictureChunkLengthMax) {
    at[20] = uint8_t(s.onion_strength);
    length += kPictureChunkOnionLength;
  }
  out[4] = uint8_t(length);
  return out;
}

void chunk_read(const uint8_t* chunk, int32_t x_ratio, int32_t y_ratio) {
  PictureSettings& s = *picture_settings();
  const int32_t length = chunk[4];
  // A length of 91 means 97 bytes, exactly the 29 fixed bytes plus the first set. With less, the
  // reads below would run past the chunk.
  if (length <= 90) return;
  if (chunk[9] != 255) {
    s.level_x = scaled(from_sign_magnitude(chunk + 5), x_ratio);
    s.level_y = scaled(from_sign_magnitude(chunk + 7), y_ratio);
    s.level_width = scaled(be16_read(chunk + 9), x_ratio);
    s.level_height = scaled(be16_read(chunk + 11), y_ratio);
    // Offers the newly read rectangle to a level window again.
    s.placement_used = 0;
  }
  s.level_layout = be16_read(chunk + 13);
  s.pane_width = be16_read(chunk + 15);
  s.resolution = be16_read(chunk + 17);
  s.field_aspect = be16_read(chunk + 19);
  s.level_mode = chunk[25] & 0x7F;
  s.options_a = chunk[26];
  s.options_b = chunk[27];
  s.options_c = chunk[28];
  const bool noise_off = !(chunk[25] & 0x80);
  // The chunk holds 91 bytes of length up to the end of set 1; each further set adds 72 and the
  // tail of at most 20 bytes follows the last set.
  const int32_t sets = 1 + std::min(2, (length - 91) / kTagAndSet);
  s.memory.tags[0] = be32_read(chunk + 21);
  set_read(chunk + kFirstSet, &s.memory.sets[0], noise_off);
  const uint8_t* at = chunk + kFirstSet + kSetBytes;
  for (int32_t k = 1; k < 3; ++k) {
    if (k < sets) {
      s.memory.tags[k] = be32_read(at);
      set_read(at + 4, &s.memory.sets[k], noise_off);
      at += kTagAndSet;
    } else {
      // The old values stay behind, but without a tag chunk_build passes over them.
      s.memory.tags[k] = 0;
    }
  }
  // The bytes left after the last set. A length of 112 leaves 118 - 97 = 21, one more than the
  // fixed tail, so the onion strength is present; 255 leaves 261 - 241 = 20 and it is not. Each
  // test below asks for the bytes its fields need, and fields beyond the end keep their values.
  const int32_t tail = length + 6 - int32_t(at - chunk);
  if (tail > 4) {
    s.field_width = be16_read(at);
    s.field_height = be16_read(at + 2);
    s.transparency = at[4];
  }
  if (tail > 13) {
    if (at[5] != 255) s.dialog_value1 = be16_read(at + 5);
    std::memcpy(s.panel, at + 7, sizeof s.panel);
  }
  if (tail > 15 && at[14] != 255) s.dialog_value2 = scaled(be16_read(at + 14), y_ratio);
  if (tail > 19 && at[16] != 255) {
    s.new_picture_width = scaled(be16_read(at + 16), x_ratio);
    s.new_picture_height = scaled(be16_read(at + 18), y_ratio);
  }
  // The cast brings back the sign that the unsigned byte lost: 0xF6 is -10.
  if (tail > 20) s.onion_strength = int8_t(at[20]);
}

void bit_set(uint8_t* byte, uint8_t bit, bool on) { *byte = uint8_t(on ? *byte | bit : *byte & ~bit); }

}  // namespace

PictureSettings* picture_settings() {
  // The reset works on g_settings directly. Calling this function from there would recurse,
  // because the ready flag is set last.
  if (!g_settings_ready) picture_settings_reset();
  return &g_settings;
}

void picture_settings_reset() {
  g_settings = PictureSettings{};
  // Negative values mean not set; chunk_build turns them into the 255 marks.
  g_settings.level_width = g_settings.level_height = -1;
  g_settings.dialog_value1 = g_settings.dialog_value2 = -1;
  g_settings.new_picture_width = g_settings.new_picture_height = -1;
  CaptureParameters defaults;
  capture_parameters_default(&defaults);
  g_settings.resolution = uint16_t(defaults.values[kCapResolution]);
  // A parameter of -20 is kept as 80, which the unsigned field can hold.
  g_settings.field_aspect = uint16_t(defaults.values[kCapFieldAspect] + 100);
  g_settings.field_width = uint16_t(defaults.values[kCapFieldWidth]);
  g_settings.field_height = uint16_t(defaults.values[kCapFieldHeight]);
  g_settings.transparency = uint8_t(defaults.values[kCapTransparency]);
  // The capture options kept as bits start at their parameters' defaults too: drawings on white
  // paper, so that a first capture takes the ink and not the sheet.
  bit_set(&g_settings.options_c, kOptionsCWhitePaper, defaults.values[kCapWhitePaper]);
  bit_set(&g_settings.options_c, kOptionsCColour, defaults.values[kCapColourMode]);
  capture_memory_init(&g_settings.memory);
  std::memset(g_settings.drawing_states, 255, sizeof g_settings.drawing_states);
  for (int32_t& slot : g_settings.slots) slot = -1;
  g_settings_ready = true;
}

uint8_t* picture_settings_chunk(uint8_t* chunk, int32_t x_ratio, int32_t y_ratio) {
  // The built chunk lives in the scratch buffer, so it must be used before that buffer is filled
  // again. The ratios matter only for reading.
  if (!chunk) return chunk_build();
  chunk_read(chunk, x_ratio, y_ratio);
  return chunk;
}

void picture_settings_capture_restore(PictureWindowState* state) {
  const PictureSettings& s = *picture_settings();
  CaptureState* c = state->capture;
  int32_t* v = c->parameters.values;
  v[kCapResolution] = s.resolution;
  v[kCapFieldAspect] = int32_t(s.field_aspect) - 100;
  // The capture state holds the aspect twice, as a parameter without the offset of 100 and here
  // with it.
  c->stored_field_aspect = s.field_aspect;
  v[kCapFieldWidth] = s.field_width;
  v[kCapFieldHeight] = s.field_height;
  v[kCapTransparency] = s.transparency;
  v[kCapAverage] = (s.options_a & kOptionsAAverage) != 0;
  v[kCapMirrorY] = (s.options_a & kOptionsAMirrorY) != 0;
  v[kCapShadowMask] = (s.options_b & kOptionsBShadowMask) != 0;
  v[kCapWhitePaper] = (s.options_c & kOptionsCWhitePaper) != 0;
  v[kCapColourMode] = (s.options_c & kOptionsCColour) != 0;
  v[kCapNegative] = (s.options_c & kOptionsCNegative) != 0;
  v[kCapMirrorX] = (s.options_c & kOptionsCMirrorX) != 0;
  // Bit 6 adds 8 to the low three bits: 0x41 gives 1 | 8 = 9. The byte can express values up to
  // 15, hence the cap.
  c->rotation = (s.options_b & 7) | (s.options_b & kOptionsBRotationHigh ? 8 : 0);
  if (c->rotation > kRotationOriginal) c->rotation = kRotationOriginal;
  c->sublayer = (s.options_b >> 3) & 7;
  c->memory = s.memory;
}

// Counterpart of the restore; state->capture must be set. Options kept as bits lose their size, so
// any nonzero parameter comes back as 1.
void picture_settings_capture_remember(const PictureWindowState* state) {
  PictureSettings& s = *picture_settings();
  const CaptureState* c = state->capture;
  const int32_t* v = c->parameters.values;
  s.resolution = uint16_t(v[kCapResolution]);
  s.field_aspect = uint16_t(v[kCapFieldAspect] + 100);
  s.field_width = uint16_t(v[kCapFieldWidth]);
  s.field_height = uint16_t(v[kCapFieldHeight]);
  s.transparency = uint8_t(v[kCapTransparency]);
  bit_set(&s.options_a, kOptionsAAverage, v[kCapAverage]);
  bit_set(&s.options_a, kOptionsAMirrorY, v[kCapMirrorY]);
  const int32_t rotation = c->rotation;
  // All eight bits are covered here, so the byte is built anew; options_a and options_c change bit
  // by bit to keep their other bits. Rotation 9, sublayer 2 and the shadow mask give 0x01 | 0x40 |
  // 0x10 | 0x80 = 0xD1.
  s.options_b = uint8_t((rotation & 7) | (rotation >= 8 ? kOptionsBRotationHigh : 0) | (c->sublayer & 7) << 3 |
                        (v[kCapShadowMask] ? kOptionsBShadowMask : 0));
  bit_set(&s.options_c, kOptionsCWhitePaper, v[kCapWhitePaper]);
  bit_set(&s.options_c, kOptionsCColour, v[kCapColourMode]);
  bit_set(&s.options_c, kOptionsCNegative, v[kCapNegative]);
  bit_set(&s.options_c, kOptionsCMirrorX, v[kCapMirrorX]);
  s.memory = c->memory;
}

namespace {

// Chunk tail byte 11 (the panel's fifth byte) keeps the guide lines in bit 3.
constexpr int32_t kPanelGuideByte = 4;
constexpr uint8_t kPanelGuideBit = 0x08;

// The view-window settings codes that get (even) and store (odd) the panel's four view values.
constexpr int32_t kViewGetCodes[4] = {2, 4, 6, 8};
// Entry i stores what entry i of kViewGetCodes fetched, so both tables must keep the same order.
constexpr int32_t kViewStoreCodes[4] = {3, 5, 7, 9};

}  // namespace

void picture_settings_restore(PictureWindowState* state, int32_t rebuild) {
  const PictureSettings& s = *picture_settings();
  PicturePanel* panel = state->capture ? state->capture->panel : nullptr;
  // On a rebuild the panel keeps its current values; copying the record over them would discard
  // choices made since the window opened.
  if (!rebuild && panel) {
    std::memcpy(panel->drawing_states, s.drawing_states, sizeof panel->drawing_states);
    std::memcpy(panel->slots, s.slots, sizeof panel->slots);
    std::memcpy(panel->side_panel, s.panel, sizeof panel->side_panel);
    panel->panel_value = uint8_t((s.options_a & kOptionsAPanelMask) >> 3);
    panel->dialog_values[0] = s.dialog_value1;
    panel->dialog_values[1] = s.dialog_value2;
    for (int32_t i = 0; i < 4; ++i) view_window_prefs(nullptr, &panel->view_values[i], kViewGetCodes[i]);
    panel->view_values[3] &= 7;
    panel->display_flag = display_flag_access(kPanelDisplayFlagSelector, -1) != 0;
    panel->gui_bits = gui_options()[kPanelGuiOptionByte] & kPanelGuiOptionBits;
  }
  state->flags &= ~kPictureFlagPointerPressed;
  state->stroke_prev_width = -1;
  state->stroke_distance = 0;
  state->dirty_rect = Rect{0, 0, 0, 0};
  // Runs last, once the panel values and the cleared tool state are in place.
  capture_services()->picture_window_setup(state, rebuild);
}

void picture_settings_remember(PictureWindowState* state) {
  PictureSettings& s = *picture_settings();
  PicturePanel* panel = state->capture ? state->capture->panel : nullptr;
  if (panel) {
    // The current drawing state must reach its slot before the copy below, or the record would get
    // the slot's older contents. Slot numbers outside the six states store nothing.
    if (panel->drawing_slot >= 0 && panel->drawing_slot < 6)
      capture_services()->drawing_state_store(state, panel->drawing_states[panel->drawing_slot]);
    std::memcpy(s.drawing_states, panel->drawing_states, sizeof s.drawing_states);
    // A slot of -1 leaves the remembered number standing.
    for (int32_t i = 0; i < 8; ++i)
      if (panel->slots[i] >= 0) s.slots[i] = panel->slots[i];
    s.dialog_value1 = panel->dialog_values[0];
    s.dialog_value2 = panel->dialog_values[1];
    // The panel copy overwrites all seven bytes, so the remembered guide bit is saved first and
    // put back: 0x08 remembered and 0x01 in the panel give 0x09.
    const uint8_t guide = s.panel[kPanelGuideByte] & kPanelGuideBit;
    std::memcpy(s.panel, panel->side_panel, sizeof s.panel);
    s.panel[kPanelGuideByte] = uint8_t((s.panel[kPanelGuideByte] & ~kPanelGuideBit) | guide);
    // Replaces bits 3-6 only, leaving averaging and mirroring as they were. A panel value of 5
    // goes in as 0x28.
    s.options_a = uint8_t((s.options_a & ~kOptionsAPanelMask) | (panel->panel_value & 15) << 3);
    for (int32_t i = 0; i < 4; ++i) view_window_prefs(nullptr, &panel->view_values[i], kViewStoreCodes[i]);
    display_flag_access(kPanelDisplayFlagSelector, panel->display_flag);
    uint8_t& gui = gui_options()[kPanelGuiOptionByte];
    gui = uint8_t((gui & ~kPanelGuiOptionBits) | (panel->gui_bits & kPanelGuiOptionBits));
  }
  // Runs for windows without a panel too, and only after the panel's values have been read.
  capture_services()->picture_window_release(state, 0);
}

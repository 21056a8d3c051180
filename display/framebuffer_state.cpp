// The framebuffer module's state and its settings chunk.
#include "display/framebuffer_state.h"

#include <cstdlib>
#include <cstring>

#include "foundation/band_loop.h"
#include "foundation/class_registry.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "foundation/tag.h"
#include "image/image_descriptor.h"
#include "image/picture_data.h"
#include "image/pixel_map.h"
#include "image/preferred_devices.h"
#include "raster/square_root_table.h"

namespace {

// Holds the framebuffer module's one state block, the view geometry and a window byte, and packs
// them into a big-endian settings chunk or unpacks them from it. fb_state_create allocates the
// zeroed block; fb_state_register then writes through it, so creation must have succeeded first,
// and registers fb_settings_record as the class handler. That handler chooses settings_write or
// settings_read by whether it is given a chunk. Both work on the same globals and byte offsets, so
// a change to one needs the other.
FbState* g_state = nullptr;
ClassRecord g_class{};
ViewGeometry g_geometry = {0, 0, -1, 0};
int8_t g_picture_window_byte = 0;
void (*g_capture_reprobe)(int32_t dialog_flag) = nullptr;

// Offsets of the settings chunk.
constexpr uint32_t kLengthByte = 4;
constexpr uint32_t kGeometryEnd = 13;      // view x, y, width, height in bytes 5-12
constexpr uint32_t kCurvesEnd = 35;        // flags, curve sets 1 and 2, picture window byte
constexpr uint32_t kCurveCount = 35;
constexpr uint32_t kMoreCurvesEnd = 56;    // curve sets 3 and 4
constexpr uint32_t kFixedLength = 52;

// Stores sign and magnitude, not two's complement: bit 15 is the sign and the low 15 bits the
// size, so -5 becomes 0x80 0x05. The negation runs in 64 bits so that the lowest int32_t does not
// overflow; sizes above 32767 lose their upper bits.
void put_signed(uint8_t* p, int32_t v) {
  uint32_t magnitude = uint32_t(v < 0 ? -int64_t(v) : v) & 0x7FFF;
  uint32_t word = (v < 0 ? 0x8000 : 0) | magnitude;
  p[0] = uint8_t(word >> 8);
  p[1] = uint8_t(word);
}

int32_t get_signed(const uint8_t* p) {
  int32_t magnitude = int32_t((p[0] & 0x7F) << 8 | p[1]);
  return p[0] & 0x80 ? -magnitude : magnitude;
}

uint32_t get_u16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// A name of at most kFbNameMax bytes that ends inside the chunk, else null.
const char* bounded_name(const uint8_t* p, const uint8_t* end) {
  if (p >= end) return nullptr;
  size_t room = size_t(end - p);
  // The search covers at most kFbNameMax + 1 bytes, the longest name and its zero, and stops
  // earlier at the chunk's end.
  const void* zero = std::memchr(p, 0, room < kFbNameMax + 1 ? room : kFbNameMax + 1);
  return zero ? reinterpret_cast<const char*>(p) : nullptr;
}

// Needs a name that bounded_name has accepted, since strlen runs to the zero without a limit.
const uint8_t* name_end(const char* name) {
  return reinterpret_cast<const uint8_t*>(name) + std::strlen(name) + 1;
}

void settings_read(const uint8_t* chunk, int32_t scale_x, int32_t scale_y) {
  const uint32_t length = chunk[kLengthByte];
  const uint32_t size = length + 6;  // bytes the chunk takes
  const uint8_t* end = chunk + size;
  // A length of 7 gives a size of 13, just enough for the geometry.
  if (length <= 6) return;
  // A high width byte of 0xFF is the mark settings_write leaves for no geometry; the present
  // values then stay. A scale of 8 keeps a number as it is, and 4 turns 100 into 50.
  if (size >= kGeometryEnd && chunk[9] != 0xFF) {
    g_geometry.x = get_signed(chunk + 5) * scale_x / 8;
    g_geometry.y = get_signed(chunk + 7) * scale_y / 8;
    g_geometry.width = int32_t(get_u16(chunk + 9)) * scale_x / 8;
    g_geometry.height = int32_t(get_u16(chunk + 11)) * scale_y / 8;
  }
  if (size < kCurvesEnd || !g_state) return;
  GammaRecord& gamma = g_state->display_gamma;
  // The chunk carries the low 8 flag bits; the higher ones keep their present value.
  gamma.flags = (gamma.flags & ~0xFFu) | chunk[13];
  std::memcpy(gamma.curves[0], chunk + 14, 20);
  g_picture_window_byte = int8_t(chunk[34]);
  if (size <= kCurveCount) return;
  const uint32_t c = chunk[kCurveCount];
  if (c >= 20 && size >= kMoreCurvesEnd) std::memcpy(gamma.curves[2], chunk + 36, 20);
  // The names follow the c counted bytes, so with c at 20 the display name begins at offset 56.
  const char* display = bounded_name(chunk + 36 + c, end);
  if (!display) return;
  if (*display && !preferred_display_device(nullptr)) preferred_display_device(display);
  const char* capture = bounded_name(name_end(display), end);
  if (!capture || !*capture || preferred_capture_device(nullptr, 0)) return;
  if (preferred_capture_device(capture, 0)) {
    vdigi_default_clear();
    if (g_capture_reprobe) g_capture_reprobe(0);
  }
}

// A name cut to kFbNameMax bytes so that the length byte cannot wrap.
uint32_t put_name(uint8_t* p, const char* name) {
  uint32_t n = name ? uint32_t(std::strlen(name)) : 0;
  if (n > kFbNameMax) n = kFbNameMax;
  if (n) std::memcpy(p, name, n);
  p[n] = 0;
  return n;
}

uint8_t* settings_write() {
  auto* chunk = static_cast<uint8_t*>(scratch_buffer());
  std::memset(chunk, 0, kMoreCurvesEnd);
  if (g_geometry.width < 0) {
    chunk[9] = 0xFF;
  } else {
    put_signed(chunk + 5, g_geometry.x);
    put_signed(chunk + 7, g_geometry.y);
    chunk[9] = uint8_t(g_geometry.width >> 8);
    chunk[10] = uint8_t(g_geometry.width);
    chunk[11] = uint8_t(g_geometry.height >> 8);
    chunk[12] = uint8_t(g_geometry.height);
  }
  if (g_state) {
    const GammaRecord& gamma = g_state->display_gamma;
    chunk[13] = uint8_t(gamma.flags);
    std::memcpy(chunk + 14, gamma.curves[0], 20);
    std::memcpy(chunk + 36, gamma.curves[2], 20);
  }
  chunk[34] = uint8_t(g_picture_window_byte);
  chunk[kCurveCount] = 20;
  uint32_t display = put_name(chunk + kMoreCurvesEnd, preferred_display_device(nullptr));
  uint32_t capture =
      put_name(chunk + kMoreCurvesEnd + display + 1, preferred_capture_device(nullptr, 0));
  // With names of 5 and 3 bytes the length is 60, from which settings_read gets a size of 66: 56
  // fixed bytes, the names and their two zeros. Two names of 100 bytes give 252, which still fits
  // the byte.
  chunk[kLengthByte] = uint8_t(kFixedLength + display + capture);
  return chunk;
}

void state_free() {
  // The block hangs off the state, so it goes first. Clearing g_state afterwards makes a second
  // call do nothing.
  if (g_state) std::free(g_state->display_gamma.block);
  std::free(g_state);
  g_state = nullptr;
}

}  // namespace

Status fb_state_create() {
  // Zeroed memory leaves display_gamma.block null, so a discard before registration has nothing to
  // free there.
  g_state = static_cast<FbState*>(std::calloc(1, sizeof(FbState)));
  if (!g_state) return STATUS_NO_MEMORY;
  sqrt_table();
  return STATUS_OK;
}

Status fb_state_register() {
  g_geometry = {0, 0, -1, 0};
  gamma_record_init(&g_state->display_gamma);
  g_class = ClassRecord{};
  g_class.tag = make_tag("FBUF");
  g_class.base = make_tag("BASE");
  g_class.handler = reinterpret_cast<ClassHandler>(&fb_settings_record);
  g_class.descriptor = g_state;
  return class_register(nullptr, &g_class);
}

void fb_state_discard() { state_free(); }

void fb_state_release() {
  band_records_free();
  pixel_pool_free_all();
  picture_codec_buffers_free();
  state_free();
  class_unregister(&g_class);
}

FbState* fb_state() { return g_state; }
ViewGeometry* fb_view_geometry() { return &g_geometry; }
int8_t* fb_picture_window_byte() { return &g_picture_window_byte; }
void fb_capture_reprobe_set(void (*reprobe)(int32_t dialog_flag)) { g_capture_reprobe = reprobe; }

uint8_t* fb_settings_record(uint8_t* chunk, int32_t scale_x, int32_t scale_y) {
  if (!chunk) return settings_write();
  settings_read(chunk, scale_x, scale_y);
  return chunk;
}

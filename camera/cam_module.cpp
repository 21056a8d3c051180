// Start and end of the camera module, its settings chunk and its shared state.
#include "camera/cam_module.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "camera/camera_move_file.h"
#include "camera/morph_file.h"
#include "foundation/byte_order.h"
#include "foundation/class_registry.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "foundation/text_sets.h"
#include "gui/butt_module.h"

namespace {
// Keeps one zeroed camera state alive from the first init_cam to the matching last exit_cam,
// counting the starts between them. While it is up, a settings chunk can be built from that state
// or read back into it, with window sizes rescaled on the way in, and two file handlers stand
// registered under fetched names. The exit path takes down what the start path put up. A failed
// start leaves the count at zero, so it can be tried again.
int g_starts = 0;
CameraState* g_state = nullptr;
ClassRecord g_class;
const uint32_t kDescriptor = 0;
uint8_t g_spare_slot[4];
const char* g_handler_names[2];
constexpr uint32_t kHandlerNameTexts[2] = {21505, 21761};
// A text part of at most 240 bytes keeps the length byte, which is 15 plus that part, within 255.
constexpr uint32_t kNamesLimit = 240;
constexpr int kNamesOffset = 21;

uint32_t bounded_length(const char* text, uint32_t limit) {
  uint32_t n = 0;
  while (n < limit && text[n]) ++n;
  return n;
}

// The source may lack a terminator: the scan stops after `available` bytes and the copy gets its
// own zero.
void text_take(char* field, const uint8_t* source, uint32_t available) {
  uint32_t n = bounded_length(reinterpret_cast<const char*>(source), available);
  if (n > kCameraPathSize - 1) n = kCameraPathSize - 1;
  std::memcpy(field, source, n);
  field[n] = 0;
}

// The factor is in eighths and the shift rounds down: 12 and 101 give 1212 >> 3 = 151, while 12
// and -101 give -152. A result past 16 bits is held at the limit, so 16 and 20000 give 32767
// instead of wrapping negative.
int16_t scaled(int32_t factor, int16_t value) {
  int32_t v = (factor * int32_t(value)) >> 3;
  if (v > INT16_MAX) return INT16_MAX;
  if (v < INT16_MIN) return INT16_MIN;
  return int16_t(v);
}

uint8_t* chunk_build(CameraState* state) {
  auto* out = static_cast<uint8_t*>(scratch_buffer());
  std::memset(out, 0, kNamesOffset);
  const char* general = state->data_files.directory;
  const char* capture = state->capture_settings.directory;
  uint32_t a = bounded_length(general, kCameraPathSize - 1);
  uint32_t b = bounded_length(capture, kCameraPathSize - 1);
  uint8_t* names = out + kNamesOffset;
  uint32_t part = 0;
  // Both names go in only when they fit with their zeros: lengths 5 and 3 make a part of 10 and a
  // length byte of 25. Otherwise the first goes alone if it fits, and failing that the part stays
  // 0.
  if (a + b + 2 <= kNamesLimit) {
    std::memcpy(names, general, a);
    names[a] = 0;
    std::memcpy(names + a + 1, capture, b);
    names[a + 1 + b] = 0;
    part = a + b + 2;
  } else if (a > 0 && a + 1 <= kNamesLimit) {
    std::memcpy(names, general, a);
    names[a] = 0;
    part = a + 1;
  }
  out[4] = uint8_t(15 + part);
  if (state->window_width < 0) {
    // This cannot be mistaken for a stored width, since the high byte of a width of 0 or more is
    // at most 127.
    out[5] = 255;
  } else {
    be16_write(out + 5, uint16_t(state->window_width));
    be16_write(out + 7, uint16_t(state->window_height));
    be32_write(out + 9, state->print_word);
    be32_write(out + 13, state->print_value2);
  }
  return out;
}

void chunk_read(CameraState* state, const uint8_t* chunk, int32_t horizontal, int32_t vertical) {
  uint32_t length = chunk[4];
  if (length <= 14) return;
  if (chunk[5] != 255) {
    state->window_width = scaled(horizontal, int16_t(be16_read(chunk + 5)));
    state->window_height = scaled(vertical, int16_t(be16_read(chunk + 7)));
    state->print_word = be32_read(chunk + 9);
    state->print_value2 = be32_read(chunk + 13);
  }
  // A length of exactly 15 carries no names, and both directories keep what they hold.
  if (length <= 15) return;
  uint32_t part = length - 15;
  const uint8_t* names = chunk + kNamesOffset;
  text_take(state->data_files.directory, names, part);
  uint32_t g = bounded_length(reinterpret_cast<const char*>(names), part);
  // With a part of 10 and a first name of 5 letters, the second starts at byte 6 and may use 4
  // bytes. When nothing follows the first name, both directories get it.
  if (g + 1 < part) {
    text_take(state->capture_settings.directory, names + g + 1, part - g - 1);
  } else {
    std::memcpy(state->capture_settings.directory, state->data_files.directory, kCameraPathSize);
  }
}

ClassRecord g_handler_records[2];
// Remembered for each handler, so that the refresh and the exit touch only records that were
// registered.
bool g_handler_registered[2];
const FileHandler* const kHandlers[2] = {&kCameraFileHandler, &kMorphFileHandler};

// Registers the camera-move and morph file handlers on 'FHND' under their display names; the
// module starts whether or not they could be registered.
void file_handlers_register() {
  for (int i = 0; i < 2; ++i) {
    g_handler_names[i] = text_by_id(nullptr, kHandlerNameTexts[i], nullptr);
    g_handler_records[i] = ClassRecord{};
    g_handler_registered[i] =
        file_handler_register(&g_handler_records[i], kHandlers[i], g_handler_names[i]) == STATUS_OK;
    if (!g_handler_registered[i]) log_remark("Camera: file handler not registered");
  }
}

void file_handlers_unregister() {
  for (int i = 1; i >= 0; --i) {
    if (g_handler_registered[i]) class_unregister(&g_handler_records[i]);
    g_handler_registered[i] = false;
  }
}

void work_blocks_free(CameraState* state) {
  while (void* block = state->free_blocks) {
    // The next address sits inside the block, so it has to reach the chain head before the block
    // is freed.
    std::memcpy(&state->free_blocks, block, sizeof(void*));
    std::free(block);
  }
}
}  // namespace

Status init_cam() {
  if (g_starts > 0) {
    ++g_starts;
    return STATUS_OK;
  }
  log_remark("init_cam");
  Status status = init_butt();
  if (status != STATUS_OK) return status;
  g_state = static_cast<CameraState*>(std::calloc(1, sizeof(CameraState)));
  if (!g_state) {
    exit_butt();
    return STATUS_NO_MEMORY;
  }
  g_class = ClassRecord{};
  g_class.tag = make_tag("CAME");
  g_class.base = make_tag("BASE");
  g_class.handler = reinterpret_cast<ClassHandler>(camera_settings_chunk);
  g_class.descriptor = &kDescriptor;
  status = class_register(nullptr, &g_class);
  if (status != STATUS_OK) {
    std::free(g_state);
    g_state = nullptr;
    exit_butt();
    return status;
  }
  file_handlers_register();
  log_remark("init_cam ended.");
  g_starts = 1;
  return STATUS_OK;
}

void exit_cam() {
  if (g_starts == 0 || --g_starts > 0) return;
  work_blocks_free(g_state);
  std::free(g_state);
  // From here on camera_settings_chunk hands its argument back untouched, even while the class is
  // still registered.
  g_state = nullptr;
  file_handlers_unregister();
  class_unregister(&g_class);
  exit_butt();
}

CameraState* camera_state() { return g_state; }

uint8_t* cam_result_slot() { return g_state ? g_state->result_slot : g_spare_slot; }

void cam_texts_refresh() {
  for (int i = 0; i < 2; ++i) {
    g_handler_names[i] = text_by_id(nullptr, kHandlerNameTexts[i], nullptr);
    if (g_handler_registered[i]) {
      // In these records the handler field carries the display name, so a newly fetched text has
      // to be put there too.
      g_handler_records[i].handler =
          reinterpret_cast<ClassHandler>(reinterpret_cast<uintptr_t>(g_handler_names[i]));
    }
  }
}

const char* cam_handler_name(int which) { return which == 0 || which == 1 ? g_handler_names[which] : nullptr; }

uint8_t* camera_settings_chunk(uint8_t* chunk, int32_t horizontal, int32_t vertical) {
  if (!g_state) return chunk;
  if (!chunk) return chunk_build(g_state);
  chunk_read(g_state, chunk, horizontal, vertical);
  return chunk;
}

void object_warning_free(WarningRequest* request) {
  std::free(request->data);
  request->data = nullptr;
}

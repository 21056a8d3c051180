// The JPEG decoder's state and its byte input: from the caller's memory, or from a file through
// an 8192-byte buffer. A read error counts as the end of the data, never as data.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "codecs/jpeg_state.h"

// Feeds the decoder through one cursor and avail pair, whichever source is in use:
// jpeg_input_memory points it at the caller's bytes, refill at the state's own buffer.
// jpeg_state_reset has to run before jpeg_input_memory, because it empties the cursor and sets
// memory_length to -1. Inside a scan, jpeg_next_scan_byte parks a marker in pending_marker and
// yields nothing more until that marker is taken. The table maps stored order to natural order:
// the coefficient stored at position 2 belongs at 8, the start of the second row.
const uint8_t kJpegZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

namespace {
// Shared by all decoder states in the process. The comparison in read_frame is strict, so 16384 x
// 8192, exactly 2^27 pixels, still passes.
int64_t pixel_limit = int64_t(1) << 27;

// Overwrites the buffer, so avail must be used up first. The end is sticky: after an empty or
// failed read, input_ended prevents further reads until a reset.
bool refill(JpegState* state) {
  if (state->fd < 0 || state->input_ended) return false;
  for (;;) {
    ssize_t got = read(state->fd, state->buffer, kJpegBufferSize);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      state->input_ended = true;
      return false;
    }
    state->cursor = state->buffer;
    state->avail = got;
    return true;
  }
}
}  // namespace

int64_t jpeg_pixel_limit() { return pixel_limit; }
void jpeg_pixel_limit_set(int64_t pixels) { pixel_limit = pixels; }

JpegState* jpeg_state_new(int32_t fd) {
  // Zeroed memory gives null buffers and zero capacities, which jpeg_state_reset does not set and
  // reserve_buffers needs for its first allocation.
  auto* state = static_cast<JpegState*>(std::calloc(1, sizeof(JpegState)));
  if (!state) return nullptr;
  state->segment = static_cast<uint8_t*>(std::malloc(65536));
  if (!state->segment) {
    std::free(state);
    return nullptr;
  }
  pixmap_init(&state->pixmap);
  jpeg_state_reset(state, fd);
  return state;
}

void jpeg_state_free(JpegState* state) {
  if (!state) return;
  pixmap_release(&state->pixmap);
  std::free(state->planes);
  std::free(state->coef_store);
  std::free(state->segment);
  std::free(state);
}

// Readies the state for another picture but keeps planes, coef_store, their capacities and
// coef_zero, so a later picture that fits reuses the memory.
void jpeg_state_reset(JpegState* state, int32_t fd) {
  state->fd = fd;
  state->phase = kJpegPhaseHeaders;
  state->cursor = state->buffer;
  state->avail = 0;
  state->memory_length = -1;
  state->input_ended = false;
  state->width = state->height = 0;
  state->frame_width = state->frame_height = 0;
  state->density_x = state->density_y = 1;
  state->aspect = 0;
  state->colour_kind = 0;
  state->frame_type = 0;
  state->refused_text = 0;
  state->planes_only = false;
  state->component_count = 0;
  std::memset(state->quant, 0, sizeof(state->quant));
  for (int i = 0; i < 4; ++i) {
    state->dc_tables[i].table_state = 0x80;
    state->ac_tables[i].table_state = 0x80;
  }
  std::memset(state->components, 0, sizeof(state->components));
  std::memset(state->scan_components, 0, sizeof(state->scan_components));
  state->scan_count = 0;
  state->ss = 0;
  state->se = 63;
  state->ah = state->al = 0;
  state->eob_run = 0;
  state->restart_interval = 0;
  state->scan_active = false;
  state->scan_cut = false;
  state->bit_acc = 0;
  state->bit_count = 0;
  state->fake_bits = 0;
  state->pending_marker = -1;
  state->work_total = state->work_done = 0;
  state->pixels = nullptr;
  state->mem_target = nullptr;
  state->mem_width = state->mem_height = state->mem_x = state->mem_y = 0;
}

// Keeps the pointer and makes no copy, so data must outlive the decode. The negative fd makes
// refill fail once avail runs out.
void jpeg_input_memory(JpegState* state, const uint8_t* data, int64_t length) {
  state->fd = -1;
  state->cursor = data;
  state->avail = length;
  state->memory_length = length;
}

// Gives the size of the whole source, not of what is left to read; -1 means unknown, as for a
// pipe.
int64_t jpeg_input_size(const JpegState* state) {
  if (state->fd < 0) return state->memory_length;
  struct stat st;
  if (fstat(state->fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return int64_t(st.st_size);
}

bool jpeg_next_byte(JpegState* state, uint8_t* byte) {
  if (state->avail <= 0 && !refill(state)) return false;
  *byte = *state->cursor++;
  --state->avail;
  return true;
}

bool jpeg_next_scan_byte(JpegState* state, uint8_t* byte) {
  if (state->pending_marker >= 0) return false;
  if (!jpeg_next_byte(state, byte)) {
    state->input_ended = true;
    return false;
  }
  // FF 00 is a stuffed data byte and yields 0xFF, while FF FF D9 skips the fill byte and parks D9.
  // On false, *byte may already have been changed.
  if (*byte != 0xFF) return true;
  uint8_t next;
  do {
    if (!jpeg_next_byte(state, &next)) {
      state->input_ended = true;
      return false;
    }
  } while (next == 0xFF);
  if (next == 0) return true;
  state->pending_marker = next;
  return false;
}

Status jpeg_read_bytes(JpegState* state, uint8_t* destination, int64_t n) {
  while (n > 0) {
    if (state->avail <= 0 && !refill(state)) return STATUS_IO;
    int64_t take = n < state->avail ? n : state->avail;
    std::memcpy(destination, state->cursor, size_t(take));
    state->cursor += take;
    state->avail -= take;
    destination += take;
    n -= take;
  }
  return STATUS_OK;
}

Status jpeg_skip_bytes(JpegState* state, int64_t n) {
  int64_t take = n < state->avail ? n : state->avail;
  state->cursor += take;
  state->avail -= take;
  n -= take;
  if (n == 0) return STATUS_OK;
  if (state->fd < 0) return STATUS_IO;
  // The buffer is empty by now, so the descriptor stands exactly at the next unread byte. With 100
  // bytes buffered and n = 300, the seek covers 200. Sources that cannot seek are read through
  // instead.
  if (lseek(state->fd, off_t(n), SEEK_CUR) < 0) {
    uint8_t byte;
    while (n-- > 0)
      if (!jpeg_next_byte(state, &byte)) return STATUS_IO;
  }
  return STATUS_OK;
}

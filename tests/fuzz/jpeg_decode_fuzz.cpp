// Fuzzes the JPEG decoder with hostile bytes, from memory and from a file descriptor: it must
// answer a status without reading or writing outside its buffers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "codecs/jpeg_memory.h"
#include "foundation/log.h"

namespace {

struct Start {
  int fd;
  Start() {
    log_setup(0, nullptr);
    // Keeps declared picture sizes small enough for the fuzzer's memory limit.
    jpeg_pixel_limit_set(int64_t(1) << 22);
    fd = memfd_create("jpeg_fuzz", 0);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Start start;
  // The data in a block of exactly its size, so that any overread is caught.
  uint8_t* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  std::memcpy(copy, data, size);
  JpegState* state = nullptr;
  uint32_t target[16 * 12];
  Status status = jpeg_decode_memory(copy, int64_t(size), (size & 1) ? target : nullptr, 16, 12,
                                     int32_t(size % 7) - 3, int32_t(size % 5) - 2, &state);
  if (status == STATUS_OK) {
    uint32_t* words;
    int32_t w, h;
    if (jpeg_memory_result(&words, &w, &h, state) != STATUS_OK) std::abort();
    uint32_t sum = 0;
    for (int64_t i = 0; i < int64_t(w) * h; ++i) sum += words[i];
    static volatile uint32_t seen;
    seen = sum;
  }
  jpeg_decode_memory(nullptr, 0, nullptr, 0, 0, 0, 0, &state);
  std::free(copy);

  // The same bytes through the file input, which reads in buffered slices.
  if (start.fd >= 0 && ftruncate(start.fd, 0) == 0 && pwrite(start.fd, data, size, 0) == ssize_t(size) &&
      lseek(start.fd, 0, SEEK_SET) == 0) {
    JpegState* file_state = jpeg_state_new(start.fd);
    if (file_state) {
      Status s;
      do s = jpeg_decode(file_state);
      while (s == STATUS_CONTINUE);
      if (s == STATUS_IO && file_state->phase == kJpegPhaseScan && file_state->work_done > 0) {
        jpeg_finish_picture(file_state);
      }
      jpeg_state_free(file_state);
    }
  }
  return 0;
}

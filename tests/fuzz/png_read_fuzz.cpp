// Fuzzes the PNG reader with hostile files: every header and row step must answer a status and
// leave nothing behind after the release step, whatever libpng makes of the bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "display/png_glue.h"
#include "foundation/log.h"

namespace {

struct Start {
  Start() {
    log_setup(0, nullptr);
    png_library_load();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Start start;
  // Most inputs would stop at the signature: give them a valid one and fuzz the rest.
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> file(kSignature, kSignature + 8);
  file.insert(file.end(), data, data + size);
  int fd = memfd_create("png", 0);
  if (fd < 0) return 0;
  if (write(fd, file.data(), file.size()) != ssize_t(file.size())) {
    close(fd);
    return 0;
  }
  uint8_t head[12] = {};
  std::memcpy(head, file.data(), file.size() < 12 ? file.size() : 12);
  lseek(fd, file.size() < 12 ? off_t(file.size()) : 12, SEEK_SET);
  PngState state{};
  HandlerImage image{};
  std::vector<uint32_t> pixels;
  if (png_read_file(&state, &image, head, fd, 0) == STATUS_CONTINUE &&
      image.pixel_count <= (int64_t(1) << 22)) {
    pixels.resize(size_t(image.pixel_count));
    image.destination = pixels.data();
    while (png_read_file(&state, &image, head, fd, 1) == STATUS_CONTINUE) {
    }
  }
  png_read_file(&state, &image, head, fd, 2);
  close(fd);
  return 0;
}

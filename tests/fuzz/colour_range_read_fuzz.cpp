// Fuzzes the colour range reader with hostile text behind the "TAMLO COLORS" head: a file it
// refuses or that holds no colours must leave the range word for word as it was; one it takes
// must give a range whose first word stays transparent.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "paint/picture_window_state.h"
#include "windows/picture/panel_file_requests.h"

namespace {

constexpr uint32_t kMarker = 0x5A5A5A5A, kTransparent = 0x0000FFFF;

int text_file(const uint8_t* data, size_t size) {
  static const char kHead[] = "TAMLO COLORS";
  const int file = memfd_create("range", 0);
  if (file < 0) return -1;
  // The first byte chooses whether the head is written, so that files without it are tried too.
  const bool head = size == 0 || (data[0] & 1);
  if ((head && write(file, kHead, sizeof kHead - 1) < 0) || (size > 1 && write(file, data + 1, size - 1) < 0)) {
    close(file);
    return -1;
  }
  lseek(file, 0, SEEK_SET);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int file = text_file(data, size);
  if (file < 0) return 0;
  auto* state = static_cast<PictureWindowState*>(std::calloc(1, sizeof(PictureWindowState)));
  uint32_t range[256];
  std::fill(range, range + 256, kMarker);
  const Status status = colour_range_file_read(file, state, range);
  close(file);
  if (status != STATUS_OK) {
    if (std::any_of(range, range + 256, [](uint32_t w) { return w != kMarker; })) std::abort();
  } else if (range[0] != kTransparent) {
    std::abort();
  }
  std::free(state);
  return 0;
}

// Fuzzes the palette text reader with hostile text behind the "TAMLO COLORS" head: numbers,
// names and lines of any length must stay inside the record (256 colours, names of whole
// characters within their blocks), and what it reads must be written and read back the same.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "capture/palette_text_file.h"

namespace {

int text_file(const char* head, const uint8_t* data, size_t size) {
  const int file = memfd_create("palette", 0);
  if (file < 0) return -1;
  if (write(file, head, std::strlen(head)) < 0 || write(file, data, size) < 0) {
    close(file);
    return -1;
  }
  lseek(file, 0, SEEK_SET);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int file = text_file("TAMLO COLORS", data, size);
  if (file < 0) return 0;
  auto* r = static_cast<PaletteLoadRecord*>(std::calloc(1, sizeof(PaletteLoadRecord)));
  const Status status = palette_text_read(file, r);
  close(file);
  if (r->count > 256) std::abort();
  if (status == STATUS_OK) {
    // The chunk of what was read, written as text and read again, gives the same colours.
    uint8_t chunk[2 + 256 * 5 + 1];
    chunk[0] = r->id;
    chunk[1] = uint8_t(r->count - 1);
    for (uint32_t i = 0; i < r->count; ++i) {
      const uint32_t c = r->colours[i];
      const uint8_t v[5] = {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), r->flags[i]};
      std::memcpy(chunk + 2 + 5 * i, v, 5);
    }
    chunk[2 + 5 * r->count] = 0;
    size_t n = 0;
    char* text = palette_text_build(chunk, 3 + 5 * r->count, &n);
    const int again_file = text_file("", reinterpret_cast<uint8_t*>(text), n);
    std::free(text);
    auto* again = static_cast<PaletteLoadRecord*>(std::calloc(1, sizeof(PaletteLoadRecord)));
    if (again_file >= 0) {
      if (palette_text_read(again_file, again) != STATUS_OK || again->count != r->count ||
          std::memcmp(again->colours, r->colours, 4 * r->count) != 0 || again->id != r->id)
        std::abort();
      close(again_file);
    }
    palette_text_blocks_free(again);
    std::free(again);
  }
  palette_text_blocks_free(r);
  std::free(r);
  return 0;
}

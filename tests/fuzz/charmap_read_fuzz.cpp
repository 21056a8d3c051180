// Fuzzes the charmap reader with hostile charmap files from other studios: any file reads into
// a charmap (or an empty one) without reaching outside its pages, and texts then convert
// through it both ways within their buffers, whole escapes and UTF-8 letters included.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/charmap.h"
#include "foundation/handle_memory.h"
#include "tests/fuzz/memory_file.h"

namespace {

// Internal texts with plain letters, escapes of every kind, UTF-8 and broken sequences.
const char* const kTexts[] = {
    "Zur\\:uck \\^\"x\\'\" \\_C \\EA \\/O \\,c",
    "tab\\tline\\nquote\\\" back\\\\ \\0 end\\",
    "\xC3\x9C\xE2\x80\x9C\xF0\x9F\x98\x80 \xC3 \xFF\x80",
    "",
};

// A conversion into a capacity stays inside it and ends the text there.
template <typename Convert>
void within(uint32_t capacity, Convert convert) {
  char out[512];
  std::memset(out, 0x55, sizeof out);
  uint32_t written = 0;
  if (convert(out, capacity, &written) == STATUS_OK && written >= capacity) std::abort();
  if (!std::memchr(out, 0, capacity)) std::abort();
  for (uint32_t i = capacity; i < sizeof out; ++i)
    if (out[i] != 0x55) std::abort();
}

void convert_both_ways(const Charmap* map, const std::string& external) {
  for (uint32_t capacity : {500u, 5u}) {
    for (const char* text : kTexts)
      within(capacity, [&](char* out, uint32_t n, uint32_t* written) {
        return charmap_encode_with(map, text, out, n, written);
      });
    for (bool fallback : {false, true})
      within(capacity, [&](char* out, uint32_t n, uint32_t* written) {
        return charmap_decode_with(map, external.c_str(), out, n, written, fallback);
      });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = init_mem() == STATUS_OK;
  if (!started) std::abort();
  const int file = fuzz_memory_file("charmap", data, size);
  if (file < 0) return 0;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", file);
  // The file as the main charmap and as the UTF-8 one, which the UTF-8 conversion of texts
  // read from language files uses.
  charmap_clear(charmap_main());
  charmap_clear(charmap_utf8());
  charmap_read_file(charmap_main(), path);
  charmap_read_file(charmap_utf8(), path);
  close(file);
  const std::string external(reinterpret_cast<const char*>(data), size);
  convert_both_ways(charmap_main(), external);
  char utf8[] = "a\xC3\x9C" "b\xE2\x80\x9C" "c\xF0\x9F\x98\x80";
  for (uint32_t at : {1u, 4u, 8u}) text_utf8_char_convert(utf8, at);
  charmap_clear(charmap_main());
  charmap_clear(charmap_utf8());
  return 0;
}

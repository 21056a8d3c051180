// Fuzzes the movie settings reader with hostile files behind a valid "ZEMB" "MOVS" head: the
// first up to 8,187 bytes come as the buffer and the rest is read on from a descriptor, as the
// load does. Gamma counts, lists and record sizes must stay inside what the file holds; every
// record read must have its CRC-16, and a record's size never exceeds the file.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/crc16.h"
#include "foundation/handle_memory.h"
#include "scene/attribute_chain.h"
#include "windows/level/movie_settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = init_mem() == STATUS_OK;
  if (!started) return 0;
  // The header's magic is given, the fuzzer chooses the rest.
  std::vector<uint8_t> file(8 + size);
  std::memcpy(file.data(), "ZEMBMOVS", 8);
  if (size) std::memcpy(file.data() + 8, data, size);
  const int descriptor = memfd_create("movs", 0);
  if (descriptor < 0) return 0;
  if (write(descriptor, file.data(), file.size()) != ssize_t(file.size())) {
    close(descriptor);
    return 0;
  }
  const uint32_t count = uint32_t(std::min<size_t>(file.size(), kMovieSettingsReadMax));
  lseek(descriptor, count, SEEK_SET);
  auto* values = static_cast<MovieSettingsValues*>(std::malloc(sizeof(MovieSettingsValues)));
  const Status status = movie_settings_parse(file.data(), count, descriptor, file.size(), values);
  close(descriptor);
  if (status == STATUS_OK) {
    if (values->gamma_count > 5) std::abort();
    uint64_t total = 0;
    uint32_t n = 0;
    for (AttributeRecord* r = attribute_record(values->records); r; r = attribute_record(r->next), ++n) {
      total += r->size;
      if (r->owner != '0') std::abort();
      if (total > file.size()) std::abort();
      (void)crc16_buffer(attribute_data(r), r->size);
    }
    if (n != values->record_count) std::abort();
    for (int k = 0; k < 3; ++k) {
      if (std::strlen(values->lists[k]) >= kMovieSettingsListMax) std::abort();
    }
  }
  chain_free(&values->records, 0);
  std::free(values);
  return 0;
}

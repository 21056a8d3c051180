// Fuzzes the playlist database reader: any bytes, with lengths that lie, names without their
// zero and entries cut by the end of the file, make only entries that stay inside their blocks.
#include <cstdint>

#include "player/playlist_files.h"
#include "tests/fuzz/playlist_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int file = playlist_fuzz_file(data, size);
  if (file < 0) return 0;
  PlaylistWindow window{};
  window.movie = playlist_fuzz_movie();
  playlist_database_read(&window, file);
  close(file);
  playlist_fuzz_check(&window);
  return 0;
}

// Fuzzes the playlist text reader behind its head: scene and x-sheet lines of any length,
// numbers past 32 bits, marks in any order and names cut by the end of the file make only
// well-formed entries of the movie's scenes.
#include <cstdint>

#include "player/playlist_files.h"
#include "tests/fuzz/playlist_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int file = playlist_fuzz_file(data, size);
  if (file < 0) return 0;
  PlaylistWindow window{};
  window.movie = playlist_fuzz_movie();
  playlist_text_read(&window, file);
  close(file);
  playlist_fuzz_check(&window);
  return 0;
}

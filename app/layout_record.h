// The main window's layout record at the head of the window-layout file: the placements of the
// main window, the Movies dialog, the scene list dialog and the playlist window, the movie
// selected in the Movies dialog, the render format last chosen, and the scene-transfer and
// playlist folders. The values are program-wide; the record is read after the modules started
// and written at shut-down.
#pragma once
#include <cstdint>

#include "foundation/path_buffer.h"

// A placement whose width is negative is not remembered.
struct WindowPlace {
  int32_t x, y, width, height;
};

struct LayoutValues {
  WindowPlace main_window, movies, scenes, playlist;
  uint32_t movie_id;
  uint32_t render_tag;
  char scene_folder[kPathSize];
  char playlist_folder[kPathSize];
};

constexpr int32_t kLayoutBare = 39;       // L without folder texts
constexpr int32_t kLayoutTextRoom = 216;  // bytes for the two folder texts
// Room for the file head, the record and its texts.
constexpr int32_t kLayoutBufferSize = 8 + kLayoutBare + 2 + kLayoutTextRoom;

LayoutValues& layout_values();
// Every placement forgotten, the ids 0 and both folders empty (the state before any record).
void layout_values_reset();
// Takes a record (length byte first), scaling positions by sx/8 and sy/8. A record whose
// length byte is 38 or less is ignored; texts never run past the record's bytes.
void layout_record_apply(const uint8_t* record, int32_t sx, int32_t sy);
// Writes the record at out (length byte first); answers the record's size in bytes (L + 2).
int32_t layout_record_build(uint8_t* out);
// Builds the record and hands it to the window-layout file writer.
void layout_record_save();

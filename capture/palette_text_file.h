// The palette text file: "TAMLO COLORS", an empty line, "ID=" with the palette identifier,
// optionally "NAME=" with the palette name and an empty line, then one line per colour (alpha,
// red, green, blue in decimal, the flag when it is not 0, and " =" with the colour's name when
// it has one). The save request writes a palette chunk's data as such a file; the load request
// reads one file or each of several selected files and hands every palette to the caller.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/file_request.h"
#include "foundation/status.h"

constexpr uint32_t kPaletteNameMax = 500;    // bytes of the palette name, then a zero
constexpr uint32_t kColourNameMax = 499;     // bytes of one colour name, then a zero
constexpr uint32_t kPaletteTextBlock = 2048;  // bytes of one block of colour names

struct PaletteTextBlock {
  PaletteTextBlock* next;
  uint32_t used;
  char text[kPaletteTextBlock];
};

// What a load hands to its caller (the request's result points at it while the caller runs).
struct PaletteLoadRecord {
  FileRequestDone done;  // the caller's completion and data, put back before it is called
  void* data;
  uint32_t count;
  uint32_t colours[256];  // 0xAARRGGBB
  uint8_t flags[256];
  PaletteTextBlock* blocks;
  const char* names[256];  // null for a colour without a name
  uint8_t id;
  char name[kPaletteNameMax + 1];
};

// The text of a palette chunk's data (identifier, count less one, five bytes per colour,
// palette name, colour names; texts missing at the end count as empty) into a heap block of
// *size bytes; null without memory.
char* palette_text_build(const uint8_t* chunk, size_t chunk_size, size_t* size);
// Reads one palette text from an open file into the record (its identifier and name as
// defaults): 0, 1004 when it is no palette file or a colour line is bad or no colour is there,
// 1008 on a read error, 1000 without memory. The name blocks stay the record's.
Status palette_text_read(int file, PaletteLoadRecord* record);
void palette_text_blocks_free(PaletteLoadRecord* record);

// Copies the chunk's data as the request's data and opens the selector for a save; 0, or 1000
// (with the no-memory message).
Status palette_save_request(const uint8_t* chunk, size_t chunk_size, FileRequest* request);
// Opens the selector for loading palettes; the default name may be null. 0, or 1000.
Status palette_load_request(FileRequest* request, const char* default_name, uint8_t default_id);
void palette_save(FileRequest* request, int32_t cancelled);
void palette_load(FileRequest* request, int32_t status);

// The morph file ("mrf", handler 'MORF'): a morph item's map as plain entries. The head
// "TMORF", a flags byte (bit 0 four-byte entries with a strength byte, bit 1 a peg line
// follows, bit 2 entries of the second kind), width, height and display width (16 bits each,
// big-endian), the optional peg line (four Fixed17), then width x height entries row by row.
#pragma once
#include <cstdint>

#include "files/file_handler.h"
#include "foundation/status.h"
#include "scene/attribute_chain.h"

extern const FileHandler kMorphFileHandler;

int32_t morph_file_identify(FileTransfer* transfer);
Status morph_file_create(FileTransfer* transfer);
Status morph_file_destroy(FileTransfer* transfer);
Status morph_file_load_save(FileTransfer* transfer);

constexpr uint8_t kMorphStrength = 0x01;
constexpr uint8_t kMorphPegLine = 0x02;
constexpr uint8_t kMorphSecondKind = 0x04;

// Flag bits of a picture-data record that mark it damaged and checked.
constexpr uint8_t kPictureDataDamaged = 0x08;
constexpr uint8_t kPictureDataChecked = 0x80;

struct MorphFileState {
  int32_t file;
  int32_t state;  // 0 read the peg line, 1 read entries, 2 prepare and write the head, 3 write
  int32_t width, height;
  int32_t aspect;
  AttributeRecord* item;
  uint32_t* cursor;
  uint32_t* map;
  uint64_t count, done;
  uint32_t peg_line[4];
  uint8_t flags;
};

// The file-format handler 'OVDT' of the native picture data file ("tkd"): the records of one
// item's attribute chain (a picture, sound, mover, morph or other item) behind a 16-byte head
// that names the item's kind. A load links the records into an existing item object; a save
// writes the item's chain. Records have the layout of the scene document's object records;
// every record length is checked against the bytes left in the file.
#pragma once
#include <cstdint>

#include "files/file_handler.h"
#include "foundation/status.h"

struct AttributeRecord;

constexpr uint32_t kTkdCapabilities = 0x047C13E0;
constexpr uint32_t kTkdTextName = 20741;
constexpr uint32_t kTkdItemKinds = 0x3E0;  // level item, picture, sound, mover, morph
constexpr uint32_t kTkdHeadSize = 16;
constexpr uint32_t kTkdEntrySize = 16;

struct TkdHandlerState {
  int file;
  AttributeRecord* item;       // the item's head record
  AttributeRecord* chain_end;  // the record after which the next record read is linked
  uint64_t remaining;          // load: file bytes not read yet
  uint32_t progress_count, progress_total;
  uint8_t version;
  uint8_t work[12 + 4 + 64 * 16];
};

const FileHandler* tkd_file_handler();

int32_t tkd_probe(FileTransfer* transfer);
Status tkd_handler_create(FileTransfer* transfer);
Status tkd_handler_destroy(FileTransfer* transfer);
Status tkd_handler_run(FileTransfer* transfer);

// Palette changes of the Paint side panel: a colour stored into the current palette (appended
// or replaced), the current palette renamed or deleted, a new palette made at a scope of the
// entry list, and the palette unification's workspace read from and written to a scope. Every
// change rebuilds the palette attribute whole and tells the owner's watchers.
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"

struct PaletteImage;
struct PictureWindow;

enum PaletteAttachType : int32_t {
  kAttachSlotWord = -1,  // the slot's colour word into entry n
  kAttachEntry = 0,      // the slot's direct colour, the entry name and the usage into entry n
  kAttachRename = 1,
  kAttachNew = 2,
  kAttachDelete = 3,
  kAttachWriteWorkspace = 5,
  kAttachReadWorkspace = 6,
};

// What the palette page's operations act on beside the current palette.
struct PaletteTarget {
  uint32_t target_flags;  // the flag word of the entry current when the operation was prepared
  int32_t row, row_saved;  // the entry list row the buttons act on, and its copy from the last click
  uint8_t code;            // the "Code:" value
  const char* entry_name;  // the entry name field
  PaletteImage* workspace;
};

// n is the entry of types 0 and -1 (256 or past the count appends).
void palette_attach(PictureWindow* window, int32_t n, int32_t type);
// Links a palette record (its handle) into the scope (0 movie ... 4 level, 5 the picture: after
// the sublayer of row) and tells the scope's owner; false when there is no such scope or row.
bool palette_record_attach(PictureWindow* window, MemHandle handle, uint32_t scope, int32_t row);
// Replaces the colours of the current palette (count, with their flags and names) while it keeps
// its own name and number, and tells its owner; without memory the user is told and nothing
// changes.
void palette_current_replace(PictureWindow* window, const uint32_t* colours, const uint8_t* flags,
                             const char* const* names, int32_t count);

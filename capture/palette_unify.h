// Palette unification: every palette reference of the chosen sublayers moved onto one palette
// page, the target chosen in the sublayer list. Each colour taken from another page gets an
// entry in the target palette, at its own index when that entry is free, else at the next free
// one; then the pictures are rewritten with references to the target page.
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"
#include "foundation/status.h"

struct PictureWindowState;

// A palette as the palette panel exchanges it.
struct PaletteImage {
  int32_t count;
  uint32_t colours[256];
  uint8_t flags[256];
  const char* names[256];  // null: no name
  int32_t page;
};

// Entry states of the target palette during a run.
constexpr uint8_t kUnifyBeyond = 0, kUnifyFree = 1, kUnifyUsed = 2, kUnifyAssigned = 3;

// Kept by the window and reused by every run.
struct PaletteUnifyRecord {
  int32_t blocks;          // page tables allocated so far
  uint8_t* tables[256];    // per source page: 256 "mapped" bytes, then 256 new indices
  MemHandle handles[256];  // the page tables' blocks, reused by later runs
  const uint8_t* palettes[256];  // the 'P' 101 data that defines each source page, or null
  PaletteImage image;
  uint8_t states[256];
  uint32_t references[256];  // what an assigned entry stands for: page << 8 | index
};

// 0 when at least one picture was rewritten; 14 when there is nothing to do (no current item or
// row, no participating sublayer, an empty canvas, a full palette, no picture changed); 1000
// when memory runs out.
Status palette_unify(PictureWindowState* window);
// Frees the record and its page tables (with the window).
void palette_unify_free(PictureWindowState* window);

// The Paint side panel's files: palettes loaded as new palettes, saved, or poured into the current
// palette; the model sheet picture; the pattern's deformation map; and the colour range, loaded
// from and saved as a palette text file. One file request of the window serves them all: each
// start fills it and hands it to the file services, which open the file selector, read or write
// the file and call the completion here with what they read.
#pragma once
#include <cstdint>

#include "foundation/file_request.h"
#include "foundation/handle_memory.h"
#include "foundation/status.h"

struct PaletteLoadRecord;
struct PictureWindow;
struct PictureWindowState;

enum PanelFileKind : int32_t {
  kPanelFileLoadPalette,     // a palette text file becomes a new palette of the chosen scope
  kPanelFileSavePalette,     // the current palette as a palette text file
  kPanelFileReplacePalette,  // a file's colours into the current palette (its name and number stay)
  kPanelFileModelSheet,      // a picture file as the model sheet
  kPanelFileLoadMorph,       // a deformation map file as the fill pattern's map
  kPanelFileSaveMorph,       // the pattern's deformation map to a file
  kPanelFileLoadRange,       // a palette text file's colours spread over the active colour range
  kPanelFileSaveRange,       // the active colour range as a palette text file
};

// The panel's one request, the model sheet chain a file gave (0 none) and its owner.
struct PanelFiles {
  FileRequest request;
};

// Opens the file selector for the kind. 0 when it opened; 8 when there is nothing to save or the
// kind needs a palette and none is current; 1000 without memory (the user is told).
Status panel_file_request_start(PictureWindow* window, int32_t kind);
// The side panel's gadgets that start a file request: "From file", "Load range", "Save range";
// false for other codes.
bool panel_file_gadget(PictureWindow* window, uint32_t code);
// Lets the deformation store save its map through the panel's request.
void panel_file_hooks_install();
// Closes a request still open and frees the model sheet chain (with the window).
void panel_files_release(PictureWindow* window);

// Takes a palette file's colours into a colour range: with n colours, n at most 255 are spread
// over the range from the first, more start from the second. A file without colours leaves the
// range as it was and answers 41487; else 0.
Status colour_range_take(PictureWindowState* state, uint32_t* range, const PaletteLoadRecord* file);
// Reads a palette text file from an open descriptor into the range: 0, 41487 when it holds no
// colours (the range unchanged), or the reader's refusal (1004 not a palette file, 1008, 1000),
// the range unchanged.
Status colour_range_file_read(int file, PictureWindowState* state, uint32_t* range);

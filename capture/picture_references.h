// The picture window's named references turned into pictures: the "Over:" and "Under:"
// references, the current item's name field, and the onion-skin neighbours of the current
// picture (from the exposure sheet or from the item's siblings), each kept swapped in while it
// is shown; and the picture window following the exposure sheet's current frame.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct PictureWindowState;

// Request bits of picture_references_resolve.
constexpr uint32_t kResolveOver = 0x01;
constexpr uint32_t kResolveUnder = 0x02;
constexpr uint32_t kResolveRelative = 0x04;  // the references named "//..." and the onion skin when on
constexpr uint32_t kResolveOnion = 0x08;
constexpr uint32_t kResolveItemName = 0x10;
constexpr uint32_t kResolveNamesOnly = 0x20;  // only refresh the two references' names

// A new window's references (nothing referenced) and onion skin (empty); no frame handled yet.
void picture_references_init(PictureWindowState* window);

// 41487 when a referenced id, a sublayer byte or an onion-skin neighbour changed, else 0.
Status picture_references_resolve(PictureWindowState* window, uint32_t request);
// What a picture name names, by the rules of the reference names ("//" relative to the current
// item, "////" through the exposure-sheet link): an object id (0 none) and a sublayer byte.
void picture_name_lookup(PictureWindowState* window, const char* name, uint32_t* id, uint8_t* sublayer);
// 41487 when it switched the window to the picture of the exposure sheet's current frame.
Status picture_follow_frame(PictureWindowState* window);
// Gives back the pictures the references and the onion skin hold (with the window).
void picture_references_release(PictureWindowState* window);

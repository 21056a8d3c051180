// The animated side of the GIF writer: a scene, an x-sheet or an entry list (a playlist) stepped through an embedded frame
// compositor, one GIF image per composed picture with its delay, in one pass with a local table
// per image, or in two passes (colours counted first, then one global table, unchanged pixels
// coded transparent).
#pragma once
#include "files/file_handler.h"

struct GifCodec;

// Request flags of an animation save.
constexpr uint32_t kGifRequestFrameByFrame = 0x2000000;
constexpr uint32_t kGifRequestKeepTransparency = 0x4000000;
constexpr uint32_t kGifRequestClappers = 0x20000000;
constexpr uint32_t kGifRequestDither = 0x40000000;
constexpr uint32_t kGifRequestGlobalPalette = 0x80000000;

// Create for a scene, x-sheet or entry-list save: checks the scene and marks it in use. 0, 9,
// 14 or 1000.
Status gif_animation_create(FileTransfer* transfer, GifCodec* codec);
// Releases the compositor block and the scene's marks; nothing without an animation.
void gif_animation_destroy(FileTransfer* transfer, GifCodec* codec);
// Phase 5: the compositor set up; goes on with the first step.
Status gif_animation_set_up(FileTransfer* transfer, GifCodec* codec);
// Phase 6: one compositor step.
Status gif_animation_run(FileTransfer* transfer, GifCodec* codec);

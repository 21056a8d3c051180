// A scene's stored preview pictures drawn in list rows (the scene list and the playlist): the
// record of an x-sheet fitted into a rectangle less the look's frame, rendered at twice the size
// and halved light-correctly when it is shown smaller than it is stored, shown through the shared
// display views and framed in the look's style.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "foundation/status.h"

struct EntrySettingsBlock;
struct MovieRecord;
struct SceneEntry;
struct WindowRecord;

// The stored size of a record's picture; false for a record without one (no picture mark, or
// the mark alone: the x-sheet showed nothing).
bool preview_record_size(const EntrySettingsBlock* record, int32_t* width, int32_t* height);
// The size a stored w x h picture is shown at inside a room of room_w x room_h (each at least 2):
// the largest size of the picture's shape that fits.
void preview_thumbnail_fit(int32_t w, int32_t h, int32_t room_w, int32_t room_h, int32_t* width,
                           int32_t* height);
// The record's picture as width x height raw pixels into out: decoded (damaged data leaves what
// can be read over opaque red), resized, and when smaller than stored resized to twice the size
// and halved light-correctly. 1004 for a record without a picture, 1000 out of memory.
Status preview_thumbnail_pixels(const EntrySettingsBlock* record, int32_t width, int32_t height,
                                uint32_t* out);
// Draws the index-th preview of the entry in the window, fitted into the rectangle less the
// frame of the look code; nothing for a record without a picture.
void preview_thumbnail_draw(WindowRecord* window, const SceneEntry* entry, MovieRecord* movie,
                            uint32_t index, const Rect& rect, uint32_t code);

// The player window's layout: where the layer list, the controls, the view and the render-ahead
// gauge go for the window's size, and the picture's place in the view. player_layout,
// player_view_layout and player_split_moved (player_window.h) are built on these.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "foundation/status.h"

struct PlayerWindow;

constexpr int32_t kPlayerMargin = 8;
constexpr int32_t kPlayerButtonHeight = 26;

// Places every gadget for the window's size; the view's area and the frames' size follow.
void player_gadgets_place(PlayerWindow* player);
// The view takes the area: the frames are composed at the largest size of their aspect that fits
// it, centred in it. A new size drops the cache and has the entries measured again.
void player_view_area_set(PlayerWindow* player, const Rect& area);
// The picture of that size centred in the view's area; the view's place is the picture's.
void player_picture_place(PlayerWindow* player, int32_t width, int32_t height);
// The parity of the picture's top left corner on the screen: bit 0 odd x, bit 1 odd y.
uint32_t player_picture_parity(const PlayerWindow* player);
// The frames are measured again for a new composing size: the cache is dropped, the entries'
// sizes and the context's format aspect forgotten.
void player_frames_remeasure(PlayerWindow* player);
// The render-ahead gauge, "Rendering frames..." and the remaining time centred in the view's area
// while rendering; out of sight otherwise.
void player_gauge_place(PlayerWindow* player);

// Drawing the window after a layout (player_window.cpp): every gadget at its place with its
// value, and the whole window cleared and drawn again with the picture.
void player_gadgets_update(PlayerWindow* player);
void player_window_redraw(PlayerWindow* player);
// The full-screen output window, opened again when it was lost: 0, or the failure.
Status player_full_output_open(PlayerWindow* player);

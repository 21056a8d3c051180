// Drawing the picture items of the level into pixel maps (the current picture, its onion-skin
// neighbours, the references and captured frames on pegs): unplaced at the map's size, or placed
// by a similarity map that puts the item's pegs on target pegs, with an optional peg shift,
// mirror and extra rotation and translation. And flipping through the level's neighbouring
// pictures without changing the current one.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct PegFrame;
struct PictureWindowState;
struct PixelMap;
struct ResampleRequest;

// Render options carried in the low bits of the item id: bits 8-10 the peg shift (0 none; 1, 2,
// 3 forward; 5, 6 back by one, two; 4 and 7 back by three), bit 11 mirror horizontally.
constexpr uint32_t kRenderPegShiftMask = 0x700;
constexpr uint32_t kRenderMirror = 0x800;

// (x, y) -> (c x - s y + tx, s x + c y + ty); (0, 0, 0, 1) counts as none.
struct PictureTransform {
  double tx, ty, c, s;
};

// The peg shift of an id's option bits, in peg distances.
int32_t render_peg_shift(uint32_t id);
// An item's peg line {x0, y0, x1, y1} from its 'H' data of size bytes (null: none): the stored
// line when the header holds one, else the bottom pegbar's line.
void picture_item_pegs(const uint8_t* header, uint32_t size, double pegs[4]);

// The three points that steer the resampling of a placed item (request's x0..y2: where its
// top-left, top-right and bottom-left corners land in a width x height output of the aspect
// fraction, 0 or the natural fraction for square pixels). pegs are the item's p1, p2 (shift
// applied); the item is item_width x item_height with its aspect fraction. False when nothing is
// placed: the targets coincide, the frame's V is zero, or the pegs already sit on the targets
// without a mirror.
bool picture_render_corners(const double pegs[4], int32_t item_width, int32_t item_height, int32_t item_aspect,
                            int32_t width, int32_t height, int32_t aspect, const PegFrame* placement,
                            const PictureTransform* transform, bool mirror, ResampleRequest* corners);

// Renders the item id (with its option bits) into the map, grown to width x height first: fill
// 0x0000FFFF transparent, else the paper colour; layer_options and mask are those of the picture
// conversion. Placed when a placement is given or a transform other than none (the default peg
// frame standing in for a missing placement). 0; 8 when the id names no object; 9 when it is no
// picture or the map cannot be sized.
Status picture_item_render(PictureWindowState* state, PixelMap* map, uint32_t id, uint32_t fill, int32_t width,
                           int32_t height, int32_t aspect, const PegFrame* placement,
                           const PictureTransform* transform, uint32_t layer_options, uint8_t mask);

// Direction of picture_flip_step that steps backward; any other steps forward.
constexpr int32_t kFlipBackward = 18;

// Steps the flip one item back or forward among the current item's siblings: 0 on a new
// picture (or when the flip ends on the current item), 41487 when it did not move, 9 when
// there is no item to go to or it is no picture.
Status picture_flip_step(PictureWindowState* state, int32_t direction);
// Ends the flip: the flipped picture's use is released and the capture shows again.
void picture_flip_end(PictureWindowState* state);

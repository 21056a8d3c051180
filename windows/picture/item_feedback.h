// "Feedback from items": the level's own picture at the item strip's cursor stands in for the
// digitizer's frame. It is drawn on the paper colour at its stored size and deinterlaced like a
// live frame; without the pegs "Zoom", "Horizontal", "Vertical" and "Stretch" choose the part of
// it in the field's shape that is kept. The "Rotate:" choice then turns it into the canvas;
// "Recognize pegs" and "By pegs" map it through the pegs with the picture resampler that keeps
// its edges smooth.
#pragma once
#include <cstdint>

struct LevelWindow;
struct PictureWindow;

// The item that feeds the capture: during a batch over the strip's selection the pending item
// the level window handed out last, else the strip's cursor item.
uint32_t item_feedback_source(const LevelWindow* level);

// Draws the cursor item into the canvas and the view; false when there is no picture item to
// draw (the canvas keeps what it showed).
bool item_frame_poll(PictureWindow* window);
// Lets the item picture's buffer go.
void item_frame_release(PictureWindow* window);

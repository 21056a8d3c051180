// The drawing frame every gadget kind draws in: only active gadgets draw, only inside the
// message's rect; a too-small gadget is plain background; otherwise the kind draws into an
// off-screen buffer of the area (when one can be had) that is then copied into the window
// outside its overlay. Also the engraved text of the inactive look.
#pragma once
#include <cstdint>

#include "display/draw_target.h"
#include "gui/gadget.h"

struct GadgetDrawFrame {
  DrawStackEntry entry;
  DrawTarget* window_target;  // the window's target when drawing goes through a buffer
  WindowRecord* window;
  Rect area;                  // window coordinates
  int32_t ox, oy;             // subtract from window coordinates to draw
};

// area: the gadget's rect or a grown one; clip: the message's rect or none. Answers false when
// there is nothing more to draw (inactive, empty, or the too-small background was drawn).
bool gadget_draw_begin(GadgetRecord* gadget, const Rect* area, const Rect* clip,
                       GadgetDrawFrame* frame);
void gadget_draw_end(GadgetDrawFrame* frame);
// Calls draw for each of the four strips between the gadget's rectangle and an inner rectangle
// that meets the clip, each in a frame of its own through an off-screen buffer: a kind that
// paints its inside piece by piece draws its frame so, around a tip the window shows.
void gadget_ring_draw(GadgetRecord* gadget, const Rect& inner, const Rect* clip,
                      void (*draw)(const GadgetDrawFrame* frame, void* data), void* data);
// The same frame drawing straight into the window, with no background filled: for a kind that
// draws its frame there and its pieces each through a buffer of their own (the buffers are
// shared, so only one buffered frame may be open at a time).
bool gadget_draw_begin_direct(GadgetRecord* gadget, const Rect* area, const Rect* clip,
                              GadgetDrawFrame* frame);

// The text in its colour, or engraved for the inactive look when the complexity of the text code
// is below 4 (with background the gadget's background code).
void text_draw_engraved(const char* text, int32_t x, int32_t y, uint32_t text_code,
                        uint32_t background);

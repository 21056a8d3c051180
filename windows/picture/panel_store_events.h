// The Paint variant's side panel gadgets that store the canvas into the level ("Capture" and the
// capture and next keys), the model sheet row, the outline "Whole" and "Shader" choices, the
// two colour ranges, the spline page, the vector graphics buttons, "Tracker" and the sublayer
// choices "Change to..." and "Duplicate as...".
#pragma once
#include <cstdint>

struct MessageRecord;
struct PictureWindow;

// A gadget message of these (code: the value code, or the entry a choice button chose); false
// for other messages.
bool panel_store_event(PictureWindow* window, MessageRecord* message, uint32_t code);
// The keys paint_capture, paint_next, paint_capture_clear and paint_next_clear, and the tool
// page keys; true when the key was one of them (it is used up).
bool panel_store_key(PictureWindow* window, MessageRecord* message);
// paint_whole in the draw, line and outline tools: with Shift the pen transition dialog opens
// anew over a strip selection of two or more items (nothing with a smaller one); else the
// outline runs over the whole picture.
void outline_whole_key(PictureWindow* window, uint32_t flags);

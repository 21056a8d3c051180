// The load of a big picture into the canvas, decoded in steps: when the picture window takes an
// item whose sublayers hold big pictures, the file engine decodes them a part a step under a
// progress window, which alone takes input meanwhile, and the canvas is then loaded from those
// decodes, which are the decodes the load makes itself: it shows the pixels a load in one go
// shows. Input is held until the canvas shows the item. The item is only read. A Stop leaves the window without an item (its canvas blank, as
// for no item), the window closing meanwhile ends the steps with it, and an item changed under
// the steps or a failure leaves the load to be made in one go.
#pragma once
#include <cstdint>

struct AttributeRecord;
struct PictureWindow;
struct PictureWindowState;

// Before the canvas is loaded for an item it did not show: true when big sublayers are being
// decoded, the load waiting for them.
bool canvas_load_steps_begin(PictureWindow* window);
// True while the decodes run: the canvas is left alone until they end.
bool canvas_load_steps_running(const PictureWindow* window);
// Right before the load that takes the decodes: the first sublayer's decode becomes the canvas
// map, to be decoded in place.
void canvas_load_steps_place(PictureWindow* window);
// After the load that took the decodes: they go.
void canvas_load_steps_taken(PictureWindow* window);
// The window closes or leaves its variant: the steps end and the decodes go.
void canvas_load_steps_drop(PictureWindow* window);
// The canvas load's chunk_supply hook: a chunk's decode made ahead.
bool canvas_load_steps_supply(PictureWindowState* state, const AttributeRecord* chunk, uint32_t* words, int32_t width,
                              int32_t height);

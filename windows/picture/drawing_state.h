// The side panel's drawing states: the tool and pen settings packed into the 24 bytes at the
// head of a drawing-state slot, brought back into the panel on a slot switch or a load, and the
// slot each tablet device keeps, so that turning the stylus over or taking another pen changes
// the whole drawing state.
#pragma once
#include <cstdint>

struct PictureWindow;

constexpr int32_t kPackedStateBytes = 24;
constexpr int32_t kTabletDevices = 8;

// The settings a packed drawing state holds, as plain numbers.
struct DrawingStateFields {
  int32_t tool, pen_page, gradient_on, patching, tolerance, pen_size, pen_mode, pen_shape, fill_inside;
  int32_t shape, to_edges, draw_layer, action, gradient_kind, pressure, opacity, thickness, trace;
  int32_t unfocus, underflow, recolor, step_palette, closure, use_range, range2, pattern, pen_pressure;
  int32_t shadow, clone_pattern, healer, healer_mode;
  uint32_t hidden_sublayers, sublayer_mask2;
};

void drawing_state_encode(const DrawingStateFields& fields, uint8_t record[kPackedStateBytes]);
// Reads a record back: a pen shape past 29 reads as 29, a shape of 7 as 6, healer mode 3 as 0,
// a check at its half state as 2.
void drawing_state_decode(const uint8_t record[kPackedStateBytes], DrawingStateFields* fields);

// The panel's present settings into a record.
void drawing_state_pack(PictureWindow* window, uint8_t record[kPackedStateBytes]);
// Brings a record into the panel: full 1 the whole record, full 0 a slot switch that touches
// only what differs.
void drawing_state_apply(PictureWindow* window, const uint8_t* record, int32_t full);
// Gives tablet device 0..7 its slot (slot -1: a free one) and switches to it.
void tablet_slot_select(PictureWindow* window, int32_t slot, int32_t device);
// Makes pen slot 0..4 current; true when it changed. quiet leaves the gadgets and the colour's
// settings alone.
bool pen_slot_select(PictureWindow* window, int32_t slot, int32_t quiet);
// The pen size, pressure and shape the panel shows become the next stroke's.
void pen_from_panel(PictureWindow* window);
// The alternate marking of the "Pressure:" (251..254) and "Unfocus:" (1, 2) sliders.
void pressure_slider_look(PictureWindow* window, int32_t notify);
void unfocus_slider_look(PictureWindow* window, int32_t notify);
bool pressure_look_marked(int32_t value);
bool unfocus_look_marked(int32_t value);
// The present settings into drawing-state slot 0..5.
void drawing_state_slot_pack(PictureWindow* window, int32_t slot);
// A loaded slot brought into the panel whole (the drawing-state files' apply).
struct DrawingStatesOwner;
void drawing_states_slot_apply(DrawingStatesOwner* owner, int32_t slot);

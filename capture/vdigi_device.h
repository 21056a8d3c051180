// What every video digitizer shares: the six client slots of a device, attaching and detaching
// clients, taking turns between them, the viewing window each client cuts out of the device's
// frame (its view bytes and its layout on a frame), the one output buffer all clients of a device
// share, and copying the window into it in colour or grey.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "image/image_descriptor.h"

constexpr int32_t kVdigiSlotCount = 6;
constexpr Status STATUS_SLOTS_FULL = 1001;  // six clients attached already

// Device flag bits: the layout was made for the slot served last (bit 0) and its companion.
constexpr uint32_t kVdigiLayoutValid = 0x1;
constexpr uint32_t kVdigiLayoutBits = 0x3;

struct VdigiDeviceState;

struct VdigiSlot {
  // Horizontal size, vertical size, horizontal position, vertical position.
  uint8_t view[4];
  int32_t index;  // 0 to 5, fixed
  uint32_t skip;  // grabs still to pass before this slot is served again
  VdigiDeviceState* device;
  VdigiClient* client;  // null while free
};

struct VdigiDeviceState {
  uint32_t flags;
  VdigiSlot slots[kVdigiSlotCount];
  int32_t client_count;
  int32_t last_slot;  // -1 none
  FbSize frame_size;  // offered to newly attached clients
  // The last layout: the frame size it was made for, the window's origin in the frame (whole
  // pixels, possibly outside it), and the frame pixels from one window row's end to the next.
  FbSize layout_size;
  int32_t window_x, window_y;
  int64_t row_skip;
  uint32_t* output;  // shared by every client of the device
  int64_t capacity;  // pixels
};

// How a grey output pixel gets its value: from the colour (still cameras) or from the frame
// pixel's fourth byte, where a capture card's conversion left the luma.
enum class VdigiGrey { kFromColour, kFourthByte };

// Clears the state: no clients, slots numbered 0 to 5, no output buffer, the frame size kept.
void vdigi_device_reset(VdigiDeviceState* device);
// Takes the lowest free slot for the client and sets the client up (Status 1001 when six are
// attached); the device's own fields (inputs) are the caller's.
Status vdigi_device_attach(VdigiDeviceState* device, VdigiClient* client, VdigiMessage message);
// Frees the client's slot; answers the clients still attached (-1 when the client had none).
int32_t vdigi_device_detach(VdigiDeviceState* device, VdigiClient* client);
// Frees the shared output buffer.
void vdigi_output_free(VdigiDeviceState* device);

// Recomputes a slot's view bytes from its client's picture size, frame size, pixel aspect and
// zoom (with client flag 0x800 it first derives the picture size from the frame size).
void vdigi_slot_aspect(VdigiSlot* slot);
// Turn taking: false (and one turn less to wait) while the slot waits, else true and the slot
// waits the number of attached clients.
bool vdigi_slot_take_turn(VdigiSlot* slot);
// Lays the slot's window out on a frame of width x height pixels, sizes the shared output
// buffer and points the client at it; marks the layout valid for this slot. 0, or 1000 when the
// buffer cannot be had (its capacity is then 0).
Status vdigi_layout(VdigiDeviceState* device, VdigiSlot* slot, int32_t width, int32_t height);
// Copies the slot's window out of a frame (stride in pixels) into the output buffer, in the
// client's colour or grey format; window pixels outside the frame are black.
void vdigi_window_copy(const VdigiDeviceState* device, VdigiSlot* slot, const uint32_t* frame,
                       int64_t stride, VdigiGrey grey);
// The grey value of a colour pixel of a still camera's picture.
inline uint32_t vdigi_grey_of(uint32_t pixel) {
  uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  uint32_t grey = ((b + (b >> 1)) >> 4) + (r >> 2) + (g >> 1) + 16;
  return grey > 229 ? 229 : grey;
}

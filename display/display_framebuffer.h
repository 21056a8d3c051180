// The display framebuffer: the screen's framebuffer device. It takes a picture in the 32-bit
// pixel form and puts it on the X display in the display's own pixel format, through a
// shared-memory image (MIT-SHM) when the server offers one, else through XPutImage. A device
// draws into the window of its drawing target, or, for full-screen playback, into an output
// window of its own. The same operation entry packs converted frames for the player's cache and
// unpacks them straight into the image.
#pragma once
#include <cstdint>

#include "display/x11_types.h"
#include "image/frame_packer.h"
#include "image/image_descriptor.h"

// The device's X image state, owned by the device between open and close.
struct FramebufferImage {
  XImage* image;
  // The connection the image was made on: kept here because the window the device drew into
  // last may be gone by the time a shared device is closed.
  Display* display;
  XShmSegmentInfo segment;
  uint8_t* pack_buffer;        // the frame just converted for packing
  uint64_t pack_capacity;
  uint8_t* previous_buffer;    // the frame converted for the packing before
  uint64_t previous_capacity;
  int32_t bytes_per_pixel;     // chunky images: 1, 2, 3 or 4
  int32_t deltas_left;         // further frames that may be packed as differences
  int32_t packed_width, packed_height;
  int32_t current_frame_id;    // the stored frame the image shows, 0 none
  int32_t placement[6];        // source x, y, destination x, y, width, height (output window)
  int64_t plane_row_bytes;     // planar images: bytes per line of one plane
  uint32_t flags;              // FB_IMAGE_*
  int32_t planes;              // planar images: the depth
  int32_t unit_bits;           // planar images: the display's bitmap unit
  // Direct-colour layout taken from the visual: where the red, green and blue bits go, and the
  // byte order the image's pixels are stored in.
  uint32_t red_mask, green_mask, blue_mask;
  bool standard_layout;        // the masks and byte order the fast paths write
  // Work rows of the converters: an expanded source row, and the planar formats' pixel values.
  uint32_t* row_buffer;
  uint64_t row_capacity;       // words
  uint8_t* value_buffer;
  uint64_t value_capacity;     // bytes
};

constexpr uint32_t FB_IMAGE_SHARED = 0x1;
constexpr uint32_t FB_IMAGE_MSB_BYTES = 0x2;
constexpr uint32_t FB_IMAGE_MSB_BITS = 0x4;
constexpr uint32_t FB_IMAGE_OWNS_OUTPUT = 0x8;
constexpr uint32_t FB_IMAGE_PACKING = 0x10;
constexpr uint32_t FB_IMAGE_CONVERTED = 0x20;

// Flag of the device: the output window was made for it.
constexpr uint32_t kFbOutputWindowMade = 0x40;

// The device record's fields under the names the display framebuffer gives them.
inline FramebufferImage* fb_image(FramebufferDevice* device) {
  return static_cast<FramebufferImage*>(device->device_data);
}
inline uint8_t* fb_palette_table(FramebufferDevice* device) {
  return static_cast<uint8_t*>(device->spare_pointer);
}
// The exchange word of the frame packing operations.
inline int32_t& fb_exchange(FramebufferDevice* device) { return device->head.picture.length; }

Status display_fb_open(FramebufferDevice* device);
// The device's operation entry (target: the device).
Status display_fb_put(void* target, int32_t operation, int64_t value);
// Destroys the output window, if any.
void display_fb_close();
Status display_fb_init();
void display_fb_exit();

// The framebuffer devices that layers above the display provide (the printer device of the print
// formats, 'PRFB'): display_fb_init registers them and display_fb_exit withdraws them. The
// program's start fills the hooks before any module starts; until then there are no such
// devices, which the first display_fb_init logs once.
struct FramebufferDeviceHooks {
  void (*devices_register)();
  void (*devices_withdraw)();
};
FramebufferDeviceHooks* framebuffer_device_hooks();

// The size and placement of a device in the output window on a screen (exposed for the tests).
struct FbOutputPlacement {
  int32_t width, height, x, y;
};
FbOutputPlacement display_fb_output_size(int32_t screen_width, int32_t screen_height,
                                         int64_t aspect, uint32_t height_percent);

// The one frame packer all devices share.
extern FramePacker g_fb_packer;

// The frame packing operations 1002 to 1007 (the operation entry passes them on).
Status fb_packing_operation(FramebufferDevice* device, int32_t operation);
// Frees the packing buffers and the packer's work memory.
void fb_packing_free(FramebufferDevice* device);

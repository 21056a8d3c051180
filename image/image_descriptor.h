// The records pictures travel in. An ImageDescriptor is the head of an image source or sink:
// size, working buffer, a control operation through which its owner is told to do things, and
// the picture handed over. A FramebufferDevice extends it into an output device (screen window,
// full screen, printer page, external output). Field order and widths are shared with the
// display backend and the capture and format code: keep them.
#pragma once
#include <cstdint>

#include "foundation/class_registry.h"
#include "foundation/status.h"

struct FramebufferDevice;
struct MessageRecord;

// Control operation: (the record it acts on, control code, a further value) -> status.
using ImageControl = Status (*)(void* target, int32_t code, int64_t value);

// Control codes of devices.
constexpr int32_t kFbRender = 1;
constexpr int32_t kFbClose = 2;
constexpr int32_t kFbBeginUpdate = 1000;
constexpr int32_t kFbPut = 1001;
constexpr int32_t kFbCacheStart = 1002;
constexpr int32_t kFbCacheEncode = 1003;
constexpr int32_t kFbCacheLink = 1004;
constexpr int32_t kFbCacheDecode = 1005;
constexpr int32_t kFbCacheFree = 1006;
constexpr int32_t kFbCacheLargest = 1007;
constexpr int32_t kFbPrintText = 1008;
constexpr int32_t kFbPointerNormal = 1009;
constexpr int32_t kFbPointerBusy = 1010;

constexpr uint32_t kPictureRunCoded = 8;  // PictureSlot form: words are run-coded

// Device flags.
constexpr uint32_t kFbBeginEachPut = 0x1;
constexpr uint32_t kFbWindowed = 0x2;
constexpr uint32_t kFbOpen = 0x4;
constexpr uint32_t kFbSetAtOpen = 0x18;  // 0x8 and 0x10, set at every open
constexpr uint32_t kFbNotDrawn = 0x20;
constexpr uint32_t kFbFixedSize = 0x40;
constexpr uint32_t kFbDither = 0x80;
constexpr uint32_t kFbGrey = 0x100;
constexpr uint32_t kFbDirty = 0x200;
constexpr uint32_t kFbOpenedWindowed = 0x400;
constexpr uint32_t kFbMainDisplay = 0x800;
constexpr uint32_t kFbThemedFrame = 0x1000;
constexpr uint32_t kFbEmptyArea = 0x2000;
constexpr uint32_t kFbFillVariant = 0x4000;
constexpr uint32_t kFbRedrawAll = 0x8000;

constexpr int64_t kFrameAspectDefault = 37449;  // 4:3

struct PictureSlot {
  uint64_t spare;
  uint32_t* words;  // width x height pixel words, raw or run-coded
  uint32_t form;    // kPictureRunCoded; other bits belong to the producers
  int32_t length;   // words of data in `words`
};

struct ImageDescriptor {
  uint32_t* pixels;  // working buffer of the producer or consumer
  int32_t width;
  int32_t height;
  int32_t word_count;
  uint32_t spare_word1;
  ImageControl control;
  uint32_t spare_word2;
  void* target;  // the record the control operation acts on
  uint32_t producer_value;
  void* spare_pointer;
  uint32_t kind;  // 0 descriptor, 1 device
  PictureSlot picture;
};

struct FbRect {
  int32_t left, top, right, bottom;  // right and bottom exclusive
};

struct FbPoint {
  int32_t x, y;
};

struct FbSize {
  int32_t width, height;
};

using FbConvert = void (*)(FramebufferDevice* device);
using FbMessage = void (*)(FramebufferDevice* device, MessageRecord* message);

struct FramebufferDevice {
  ImageDescriptor head;
  void* draw_target;
  void* device_data;   // private state of the open device; null while closed
  int64_t row_stride;  // bytes between rows of `output`; negative when filled bottom-up
  int64_t aspect;      // frame aspect fraction of the output
  uint32_t flags;
  uint32_t size_percent;
  FbRect update_rect;
  FbPoint output_origin;
  FbSize fixed_size;
  void* output;  // output pixels in the device's format
  void* spare_pointer;
  FbConvert convert;
  FbMessage message;
  const char* text;  // printed by control code 1008
  const char* format_name;
};

// The info block of a framebuffer device class (registered on 'HWFB' or made the default
// device): open(device, info, 0) answers 0 when it opened the device.
struct FbDeviceInfo {
  Status (*open)(FramebufferDevice* device, const FbDeviceInfo* info, int32_t flags);
  const char* name;
};

struct VdigiClient;

// The info block of a video digitizer class (the class's descriptor): attach(client, info)
// answers 0 on success, 1001 when the device serves six clients already.
struct VdigiInfo {
  Status (*attach)(VdigiClient* client, const VdigiInfo* info);
  const char* name;          // the class name, compared with the preferred capture device
  uint64_t tag;              // the device's four-character tag
  void* device;              // the device's own record (a still camera), or null
  int32_t number;            // the device's number in detection order
  const char* display_name;  // at most 52 bytes
};

// The message callback a device installs at attach: message 1 grabs (0 a new picture stands in
// the output buffer, 102 nothing new, 1000 no memory), message 2 detaches.
using VdigiMessage = Status (*)(VdigiClient* client, int32_t message);
constexpr int32_t kVdigiGrab = 1;
constexpr int32_t kVdigiDetach = 2;

// Output formats and client flags.
constexpr uint32_t kVdigiFormatColour = 1;  // pixel words with alpha 255
constexpr uint32_t kVdigiFormatGrey = 4;    // the grey value in the two low bytes
constexpr uint32_t kVdigiTwoLevel = 0x10;
constexpr uint32_t kVdigiColour = 0x100;
constexpr uint32_t kVdigiRecompute = 0x200;
constexpr uint32_t kVdigiDeriveSize = 0x800;
constexpr uint32_t kVdigiFullPicture = 0x1000;
constexpr uint32_t kVdigiFollowLargest = 0x2000;

// A capture client: the descriptor through which a video digitizer delivers frames. The head's
// pixels, width, height and word count are the output buffer, its size and its pixel count.
struct VdigiClient {
  ImageDescriptor head;
  const VdigiInfo* device;
  VdigiMessage message;
  void* owner;
  // The picture size, the device frame size and its second copy.
  FbSize frame_sizes[3];
  uint32_t flags;
  uint32_t format;
  uint8_t input;          // the chosen input
  uint8_t highest_input;  // the number of inputs less one
  uint8_t zoom;
  uint8_t position_x, position_y;
  uint8_t pixel_aspect;
  const char* const* input_names;  // null-terminated, or null
  void* slot;                      // the device's slot serving this client, null when none
};

// The message callback of a client no device serves: answers 0.
Status vdigi_message_none(VdigiClient* client, int32_t message);

// The default handlers records start with: a control that answers 0 and a message receiver
// that does nothing.
Status fb_handler_none(void* target, int32_t code, int64_t value);
void fb_callback_none(FramebufferDevice* device, MessageRecord* message);

void image_desc_init(ImageDescriptor* descriptor);
void image_desc_clear(PictureSlot* picture);
void fb_device_init(FramebufferDevice* device);

// The shape of a width x height frame as ceil(65536 * W / (W + H)) - 1.
int64_t frame_aspect_fraction(int32_t width, int32_t height);

// Makes the class's info block the default framebuffer device: 9 when one is set already or
// the name does not fit the preferred display device; a null record answers 0.
Status fb_default_device_select(const ClassRecord* record);
const FbDeviceInfo* fb_default_device();
Status vdigi_default_select(const ClassRecord* record);
void vdigi_default_clear();
const VdigiInfo* vdigi_default();
// Initialises the client against the default digitizer; answers its info block, or null.
const VdigiInfo* vdigi_client_init(VdigiClient* client, void* owner);

// The printer framebuffer device, class 'PRFB' on 'HWFB' (display name "Printer"): a caller
// that prints a picture initialises a FramebufferDevice, sets its print request, aspect fraction
// (0: fill the page) and flags (0x1 append to the output file), opens it, prints a heading line
// (control code 1008 with the device's text), renders the picture at the device's width and
// height into the device's picture slot, then sends control code 1 (emit the picture) and 2
// (end the job). Each picture is a job of its own.
#pragma once
#include <cstdint>

#include "formats/printer_output.h"
#include "image/image_descriptor.h"

// Device flags the open reads.
constexpr uint32_t kPrinterFbAppend = 0x1;
constexpr uint32_t kPrinterFbWide = 0x800;

// The request the device opens the printer with (kept in the descriptor's spare pointer).
inline void printer_fb_request_set(FramebufferDevice* device, PrintRequest* request) {
  device->head.spare_pointer = request;
}
inline PrintRequest* printer_fb_request(const FramebufferDevice* device) {
  return static_cast<PrintRequest*>(device->head.spare_pointer);
}

// Opens the printer, begins the page and sets the device's width and height to the image size
// (and, for aspect 0, its aspect to the page's). 0, or 14 when the printer cannot be opened.
Status printer_fb_open(FramebufferDevice* device, const FbDeviceInfo* info, int32_t flags);
// The device's control: 1 emits the picture, 2 ends the job, 1008 prints the device's text.
Status printer_fb_callback(void* target, int32_t code, int64_t value);

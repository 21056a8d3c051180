// The printer framebuffer device, class 'PRFB' on 'HWFB' (display name "Printer"): a caller
// that prints a picture initialises a FramebufferDevice, sets its print request, aspect fraction
// (0: fill the page) and flags (0x1 append to the output file), opens it, prints a heading line
// (control code 1008 with the device's text), renders the picture at the device's width and
// height into the device's picture slot, then sends control code 1 (emit the picture) and 2
// (end the job, answering printer_close's status). Each picture is a job of its own.
#pragma once
#include <cstdint>

#include "files/printer_output.h"
#include "files/printer_requests.h"
#include "image/image_descriptor.h"

// The device flags and the request it opens with are in files/printer_requests.h.

// Opens the printer, begins the page and sets the device's width and height to the image size
// (and, for aspect 0, its aspect to the page's). 0, or 14 when the printer cannot be opened.
Status printer_fb_open(FramebufferDevice* device, const FbDeviceInfo* info, int32_t flags);
// The device's control: 1 emits the picture, 2 ends the job (1008 when it could not be written
// whole), 1008 prints the device's text.
Status printer_fb_callback(void* target, int32_t code, int64_t value);

// Lets the display framebuffer register the printer device with its start and withdraw it at its
// end (display/display_framebuffer.h): the registration also hands the printer output the print
// geometry correction and the printer device list of the display options. Also lets the windows
// that print open the printer settings dialog (files/printer_requests.h). Called by the
// program's start before any module starts.
void printer_device_hooks_install();

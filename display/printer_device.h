// The printer framebuffer device class 'PRFB': the display framebuffer registers it on 'HWFB' at
// start-up so that print dialogs find it. The printer page device itself is not part of the
// program yet: opening it answers "not available".
#pragma once
#include <cstdint>

#include "image/image_descriptor.h"

Status printer_fb_open(FramebufferDevice* device, const FbDeviceInfo* info, int32_t flags);
// The printer distortion percent of the configuration, kept for the printer device.
int32_t display_fb_printer_distortion();

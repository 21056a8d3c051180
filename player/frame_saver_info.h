// What the player asks of the frame saver device class 'SVFB' (registered on 'HWFB' by the
// x-sheet module): its device info, and the question for the file to write, which ends by
// calling back with 0 when the user confirmed (then the device opens for the frame) or another
// status when there is nothing to write.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "image/image_descriptor.h"

struct WindowRecord;

using FrameSaverAnswer = void (*)(void* data, int32_t result);

// What a frame answers when "By extension" found no format for the name: the saver has told the
// user already.
constexpr Status kFrameSaverNoFormat = 10;

struct FrameSaverInfo {
  FbDeviceInfo info;  // first: the class's descriptor is read as an FbDeviceInfo too
  // title: the text of the file selector's title, 0 for the saver's own
  Status (*ask)(FrameSaverAnswer answer, void* data, WindowRecord* parent, int32_t title);
  const char* (*file_name)();  // the name of the file the frame goes to
};

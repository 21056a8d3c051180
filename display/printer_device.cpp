// The printer framebuffer device (see printer_device.h).
#include "display/printer_device.h"

#include "foundation/log.h"

Status printer_fb_open(FramebufferDevice*, const FbDeviceInfo*, int32_t) {
  log_remark("printer device not available");
  return STATUS_FAILED;
}

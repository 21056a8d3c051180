// The printer framebuffer device: opening a picture page and emitting the rendered picture.
#include "formats/printer_device.h"

#include "display/display_framebuffer.h"
#include "display/display_options.h"
#include "display/display_state.h"
#include "files/printer_state.h"
#include "formats/printer_dialog.h"
#include "formats/ps_page.h"
#include "foundation/class_registry.h"
#include "foundation/tag.h"
#include "image/run_coded_image.h"

// Connects the display framebuffer's device interface to the page emitter, so that a rendered
// picture becomes a printed page. Opening packs the device's flags, aspect and request into one
// emit call, reads the image size back and only then installs the control callback. The callback
// later turns the picture slot's words into bytes and emits them, prints the heading text or
// closes the job. Registration and withdrawal run through hooks that the display framebuffer
// calls, and the same installer lends the settings dialog to the windows that print.
Status printer_fb_open(FramebufferDevice* device, const FbDeviceInfo*, int32_t) {
  device->head.target = device;
  device->output = nullptr;
  int32_t code = kPsImageOpen;
  // The two flags select one of four opening codes, base + 0 to base + 3. They are read here
  // because the next statement clears them from the device.
  if (device->flags & kPrinterFbAppend) code += 2;
  if (device->flags & kPrinterFbWide) code += 1;
  device->flags = (device->flags & ~(kPrinterFbAppend | kPrinterFbWide | 0x2u)) | kFbFixedSize;
  const int64_t f = device->aspect;
  // Half the aspect fraction and half of what it lacks to 65536: 49152 gives 24576 and 8192. An
  // aspect of 0 passes 0 for both.
  const int32_t p = f ? int32_t(f >> 1) : 0, n = f ? int32_t((65536 - f) >> 1) : 0;
  const int64_t values[2] = {printer_state()->distortion, device->size_percent};
  char* request = reinterpret_cast<char*>(printer_fb_request(device));
  // An answer above 1 is a failure; the device's size and control are then left as they were.
  if (ps_page_emit(request, code, p, n, values) > 1) return STATUS_DENIED;
  device->head.width = ps_page_emit(nullptr, kPsImageWidth, 0, 0, nullptr);
  device->head.height = ps_page_emit(nullptr, kPsImageHeight, 0, 0, nullptr);
  if (f == 0) device->aspect = ps_page_emit(nullptr, kPsImageFillAspect, 0, 0, nullptr);
  device->head.control = printer_fb_callback;
  return STATUS_OK;
}

Status printer_fb_callback(void* target, int32_t code, int64_t) {
  auto* device = static_cast<FramebufferDevice*>(target);
  switch (code) {
    case kFbRender: {
      PictureSlot& picture = device->head.picture;
      const int32_t w = device->head.width, h = device->head.height;
      if (!picture.words) return STATUS_OK;
      // The runs are expanded before the conversion, which needs one word for each pixel. Clearing
      // the bit records that the slot no longer holds runs.
      if (picture.form & kPictureRunCoded) {
        expand_runs(picture.words, w, h);
        picture.form &= ~kPictureRunCoded;
      }
      // 0xAARRGGBB words become R, G, B bytes at the front of the same buffer: each word is
      // read before the bytes written so far reach it.
      auto* bytes = reinterpret_cast<uint8_t*>(picture.words);
      const int64_t count = int64_t(w) * h;
      for (int64_t i = 0; i < count; ++i) {
        const uint32_t word = picture.words[i];
        bytes[3 * i] = uint8_t(word >> 16);
        bytes[3 * i + 1] = uint8_t(word >> 8);
        bytes[3 * i + 2] = uint8_t(word);
      }
      // The slot now holds packed bytes, three to a pixel, so another emit needs freshly rendered
      // words in it.
      ps_page_emit(reinterpret_cast<char*>(bytes), kPsImageEmit, w, h, nullptr);
      return STATUS_OK;
    }
    case kFbClose:
      return printer_close();
    case kFbPrintText:
      if (device->text) printer_text_line(device->text);
      return STATUS_OK;
    default:
      return STATUS_OK;
  }
}

namespace {
const FbDeviceInfo kPrinterInfo = {printer_fb_open, "Printer"};
ClassRecord g_printer_class;

void printer_device_register() {
  DisplayGeometry geometry{};
  display_geometry_get(&geometry);
  printer_distortion_set(geometry.printer_distortion);
  printer_devices_set(g_display_options.printer_devices);
  g_printer_class = ClassRecord{};
  g_printer_class.tag = make_tag("PRFB");
  g_printer_class.base = make_tag("HWFB");
  g_printer_class.descriptor = &kPrinterInfo;
  class_register(nullptr, &g_printer_class);
}

void printer_device_withdraw() {
  // A record without a link is left alone, so withdrawing a class that was never registered does
  // nothing.
  if (g_printer_class.link) class_unregister(&g_printer_class);
}
}  // namespace

void printer_device_hooks_install() {
  framebuffer_device_hooks()->devices_register = printer_device_register;
  framebuffer_device_hooks()->devices_withdraw = printer_device_withdraw;
  printer_dialog_hooks()->open = printer_dialog;
  printer_dialog_hooks()->close = printer_dialog_close;
}

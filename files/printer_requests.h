// What a window that prints needs of the printer settings dialog and the printer device without
// depending on them: the dialog's flags and results, the device flags and the request a printer
// device opens with. The dialog itself is a window of a higher layer; it fills the two hooks
// when the program starts. Until then opening a dialog reports kPrinterDialogFailed to the
// request's completion callback and closing one reports kPrinterDialogCancelled, as the dialog
// does when it cannot open or is not open.
#pragma once
#include <cstdint>

#include "files/printer_output.h"
#include "foundation/status.h"
#include "image/image_descriptor.h"

// Dialog flags.
constexpr uint32_t kPrinterDialogPicture = 0x1;   // no plain-text choice: always PostScript
constexpr uint32_t kPrinterDialogLarge = 0x2;     // "100 rows/page" ticked at the start
constexpr uint32_t kPrinterDialogRange = 0x4;     // offer the page range
constexpr uint32_t kPrinterDialogRebuild = 0x80;  // rebuild the open dialog in place

// Results given to the completion callback.
constexpr int32_t kPrinterDialogPrint = 0;
constexpr int32_t kPrinterDialogCancelled = 10;
constexpr int32_t kPrinterDialogFailed = 14;

// Printer device flags the device's open reads.
constexpr uint32_t kPrinterFbAppend = 0x1;
constexpr uint32_t kPrinterFbWide = 0x800;

// The request the printer device opens the printer with (kept in the descriptor's spare pointer).
inline void printer_fb_request_set(FramebufferDevice* device, PrintRequest* request) {
  device->head.spare_pointer = request;
}
inline PrintRequest* printer_fb_request(const FramebufferDevice* device) {
  return static_cast<PrintRequest*>(device->head.spare_pointer);
}

struct PrinterDialogHooks {
  Status (*open)(PrintRequest* request, uint32_t flags);
  void (*close)(PrintRequest* request);
};

PrinterDialogHooks* printer_dialog_hooks();

// Opens the printer settings dialog on the request (flags kPrinterDialog*).
Status printer_dialog_request(PrintRequest* request, uint32_t flags);
// Ends the request's open dialog as cancelled.
void printer_dialog_cancel(PrintRequest* request);

// Calls through the printer dialog hooks, with the dialog's own answers while none is installed.
#include "files/printer_requests.h"

#include "foundation/service_hooks.h"

namespace {
// Each hook is tested on its own at every call, so one filled in through printer_dialog_hooks
// takes effect at the next call, while an empty one leaves its fallback to answer through the
// completion callback.
PrinterDialogHooks g_hooks = {};

void not_available_once() {
  static bool logged = false;
  hook_missing(&logged, "printer dialog");
}
}  // namespace

PrinterDialogHooks* printer_dialog_hooks() { return &g_hooks; }

Status printer_dialog_request(PrintRequest* request, uint32_t flags) {
  if (g_hooks.open) return g_hooks.open(request, flags);
  not_available_once();
  // Returns before the completion call, so a failed rebuild does not end the request.
  if (flags & kPrinterDialogRebuild) return STATUS_OK;
  if (request && request->completion) request->completion(request, kPrinterDialogFailed);
  return STATUS_OK;
}

void printer_dialog_cancel(PrintRequest* request) {
  if (g_hooks.close) {
    g_hooks.close(request);
    return;
  }
  if (request && request->completion) request->completion(request, kPrinterDialogCancelled);
}

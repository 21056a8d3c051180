// The picture window's hooks with the do-nothing defaults.
#include "capture/capture_services.h"

namespace {

// Keeps the one table of hooks through which capture code calls the picture window.
// capture_services hands out the live table, so a hook is installed by writing its member, and
// bounds_none still fills its result so that callers read a defined rectangle.
void sample_none(PictureWindowState*, const uint32_t*, const Rect*, int32_t) {}
void average_none(PictureWindowState*, int32_t, int32_t) {}
void grid_none(PictureWindowState*, const FbPoint*, uint32_t, int32_t) {}
void polygon_none(PictureWindowState*, void*) {}
void overlay_none(PictureWindowState*, const Rect*, int32_t) {}
void bounds_none(PictureWindowState*, const FbPoint*, int32_t, Rect* out) { *out = Rect{0, 0, 0, 0}; }
void setup_none(PictureWindowState*, int32_t) {}
void release_none(PictureWindowState*, int32_t) {}
void store_none(PictureWindowState*, uint8_t*) {}

// The initialisers are positional and must follow the member order of CaptureServices.
constexpr CaptureServices kNone = {sample_none,  average_none, grid_none, polygon_none, overlay_none,
                                   bounds_none,  setup_none,   release_none, store_none};
CaptureServices g_services = kNone;

}  // namespace

CaptureServices* capture_services() { return &g_services; }

void capture_services_reset() { g_services = kNone; }

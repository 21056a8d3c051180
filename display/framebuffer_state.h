// The framebuffer module's state, shared by the image core and the raster operations (the
// display's colour curves, the pixel map pool, the band records, the square-root table), and the
// 'FBUF' settings chunk of the window-layout file that keeps the view geometry, the colour curves,
// one picture window byte and the preferred device names. The module's counted start and end,
// which start the engine and the sheet first, are scene/framebuffer_module.h.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "image/gamma_record.h"
#include "raster/square_table.h"


struct FbState {
  GammaRecord display_gamma;
};

struct ViewGeometry {
  int32_t x, y, width, height;  // width -1: none remembered
};

constexpr uint32_t kFbNameMax = 100;  // bytes of a device name kept in the settings chunk

// The module's start in two parts around the starts of the modules it needs: the state and the
// square-root table first (STATUS_NO_MEMORY without room), then the remembered geometry, the
// display's curves and the 'FBUF' class.
Status fb_state_create();
Status fb_state_register();
// Frees the state of an unfinished start.
void fb_state_discard();
// The end: the band records, the pixel pool, the picture codec buffers, the state and the class.
void fb_state_release();
// The module state while the module is up, else null.
FbState* fb_state();

// With a chunk: reads it (scales in eighths of the saved screen size) and answers it. With
// null: builds the module's chunk in the shared scratch buffer and answers that.
uint8_t* fb_settings_record(uint8_t* chunk, int32_t scale_x, int32_t scale_y);

// The remembered view geometry and the picture window byte, as saved in the settings chunk.
ViewGeometry* fb_view_geometry();
int8_t* fb_picture_window_byte();
// The capture devices' re-probe, run when the settings chunk names a preferred capture device
// that is taken (the io module sets it while it is up; null: nothing is probed).
void fb_capture_reprobe_set(void (*reprobe)(int32_t dialog_flag));

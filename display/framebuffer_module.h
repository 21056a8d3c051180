// The framebuffer module: the state shared by the image core and the raster operations (the
// display's colour curves, the pixel map pool, the band records, the square-root table), started
// and ended with reference counts, and the 'FBUF' settings chunk of the window-layout file that
// keeps the view geometry, the colour curves, one picture window byte and the preferred device
// names.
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

Status init_fb();
void exit_fb();
// The module state while the module is up, else null.
FbState* fb_state();

// With a chunk: reads it (scales in eighths of the saved screen size) and answers it. With
// null: builds the module's chunk in the shared scratch buffer and answers that.
uint8_t* fb_settings_record(uint8_t* chunk, int32_t scale_x, int32_t scale_y);

// The remembered view geometry and the picture window byte, as saved in the settings chunk.
ViewGeometry* fb_view_geometry();
int8_t* fb_picture_window_byte();
// The default video digitizer chosen by the capture device name (null for none).
void** fb_default_digitizer();

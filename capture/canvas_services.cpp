// The table of the picture window's services the canvas operations call.
#include "capture/canvas_services.h"

CanvasServices* canvas_services() {
  static CanvasServices services{};
  return &services;
}

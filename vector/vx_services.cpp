// Placeholders for the services the vector editor reaches through its hooks.
#include "vector/vx_services.h"

#include "foundation/log.h"

namespace {

uint8_t* undo_placeholder(PictureWindowState*, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, uint32_t,
                          uint32_t* swap) {
  static bool told;
  if (!told) log_remark("Vector undo store not available");
  told = true;
  *swap = 0;
  return nullptr;
}

VxServices g_services{undo_placeholder, nullptr, nullptr};

}  // namespace

VxServices* vx_services() { return &g_services; }

void vx_services_reset() { g_services = VxServices{undo_placeholder, nullptr, nullptr}; }

// The station's user number, display name and scene number counter.
#include "scene/station.h"

#include <cstring>


namespace {
constexpr uint32_t kDisplayNameSize = 64;
uint32_t g_user = 0;
char g_display[kDisplayNameSize] = "";
uint32_t g_scene_counter = 0;
}  // namespace

uint32_t station_user_number() { return g_user; }

const char* station_display_name() { return g_display; }

void station_user_set(uint32_t number, const char* display_name) {
  g_user = number & 0xFF;
  g_display[0] = 0;
  if (display_name) {
    std::strncpy(g_display, display_name, kDisplayNameSize - 1);
    g_display[kDisplayNameSize - 1] = 0;
  }
}

uint32_t user_lock_code(uint32_t user) {
  uint32_t n = user - 1;
  return (uint32_t('U') << 24) | (uint32_t('L') << 16) | ((uint32_t('A') + ((n >> 4) & 15)) << 8) |
         (uint32_t('A') + (n & 15));
}

uint32_t scene_number_counter() { return g_scene_counter; }

void scene_number_counter_raise(uint32_t scene_id) {
  if (scene_id > g_scene_counter) g_scene_counter = scene_id;
}

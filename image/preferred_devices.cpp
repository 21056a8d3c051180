// Preferred device names.
#include "image/preferred_devices.h"

#include <cstdlib>
#include <cstring>

namespace {
// Holds one process-wide heap copy of each device name. Callers get the stored pointer itself, not
// a copy, so it is valid only until a replace or preferred_devices_forget frees that name.
char* g_display = nullptr;
char* g_capture = nullptr;

const char* keep_first(char** stored, const char* name) {
  if (name && !*stored) *stored = strdup(name);
  return *stored;
}
}  // namespace

const char* preferred_display_device(const char* name) { return keep_first(&g_display, name); }

const char* preferred_capture_device(const char* name, int32_t replace) {
  if (replace) {
    std::free(g_capture);
    g_capture = nullptr;
  }
  return keep_first(&g_capture, name);
}

void preferred_devices_forget() {
  std::free(g_display);
  g_display = nullptr;
  std::free(g_capture);
  g_capture = nullptr;
}

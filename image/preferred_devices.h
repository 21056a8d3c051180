// The preferred output (framebuffer) and capture device names of the configuration.
#pragma once
#include <cstdint>

// With null: the stored name or null. With a name: stores a copy when none is stored yet (the
// first name given stays) and answers the stored name.
const char* preferred_display_device(const char* name);
// As preferred_display_device for the preferred video digitizer; with replace set the stored
// name is first forgotten, then the given one stored (null leaves none).
const char* preferred_capture_device(const char* name, int32_t replace);
// Forgets both names (graphics start and end).
void preferred_devices_forget();

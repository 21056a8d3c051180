// The io module: starts and ends the video digitizers (still cameras and the capture card) with
// the program, registers its class 'HWIO', and probes the devices again when the capture panel
// or the framebuffer module's settings ask for it. The start probes no device: the camera
// detection runs on a thread of its own once the program's windows are up
// (capture_devices_detect), and the devices are registered, in the order the start used to
// register them, when capture is first needed (capture_devices_ready).
#pragma once
#include <cstdint>

#include "foundation/status.h"

Status init_io();
void exit_io();
// The io module's part of a language change: nothing.
void io_texts_reload();
// Begins the camera detection the start asked for, on a thread of its own; the program calls it
// once its first windows are open, so that loading libgphoto2 does not slow their opening.
void capture_devices_detect();
// Registers the devices the start found, once: the still cameras (waiting for their detection
// when it still runs), then the capture card. Every reader of the digitizers calls it first.
void capture_devices_ready();
// Closes and re-opens every device; a non-zero dialog flag opens the still camera's settings
// dialog when a still camera becomes the active device. Nothing when hardware use is off.
void capture_devices_reprobe(int32_t dialog_flag);

// Whether the rights file withholds hardware use from the user.
bool capture_hardware_off();
// Whether devices are left alone: on the first run, or with hardware use off.
bool capture_hardware_skipped();

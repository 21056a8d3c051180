// The frame saver device 'SVFB' ("Saver"): a framebuffer device class through which rendered
// frames are written as picture files in a chosen picture format, each file written beside its
// target and renamed into place. Its file request (folder, name, format, size, options) is the
// module's remembered one.
#pragma once
#include <cstdint>

#include "foundation/file_request.h"
#include "foundation/status.h"
#include "image/image_descriptor.h"

// Registers and withdraws the class on 'HWFB' (the module's start and end).
Status frame_saver_register();
void frame_saver_withdraw();

// The request the file selector shows before rendering.
FileRequest* frame_saver_request();

// Phase 0: fills the request from the settings and the picture list and answers 41487 (the
// caller opens the file selector with it first). Phase 1 (the selector was confirmed): keeps
// the choices in the settings and prepares the device: its own target, fixed size from the
// request's size word, the frame written at each render.
Status frame_saver_setup(FramebufferDevice* device, int32_t phase);

// Writes one frame (a raw or run-coded picture of width x height words with the frame aspect)
// to the request's file: 0; 10 when "By extension" finds no picture format for the name (the
// user is told); 1000 without memory; 1008 when the file cannot be written; else the handler's.
Status frame_saver_write(const uint32_t* words, bool run_coded, int32_t width, int32_t height,
                         uint32_t aspect);

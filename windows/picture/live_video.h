// The Record variant's live video: the frame size a digitizer is asked for (zoom, resolution,
// the field shape, the quarter turns), the frame-rate measurement that drives the time-lapse
// counter, the four-frame averaging filter, and the grab that turns a new frame into the canvas
// picture on the level window's idle poll.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "image/image_descriptor.h"
#include "image/pixel_map.h"

struct PictureWindow;

// The requested frame size for a source of source_width x source_height: the sides (exchanged
// for the quarter turns 1 and 3) scaled by zoom / 255 and resolution / 4000, then cut to the
// field fraction unless it is the size's own; at least 2 each, given back unexchanged.
struct CaptureSizeInput {
  int32_t source_width, source_height;
  int32_t rotate;      // "Rotate:" 0 .. 9
  int32_t zoom;        // 0 .. 255
  int32_t resolution;  // 4000 keeps the size
  int64_t fraction;    // the field aspect fraction
};
FbSize capture_frame_size(const CaptureSizeInput& in);
// The natural fraction of a size: (w 65537 + h - 1) / (w + h) - 1.
int64_t natural_fraction(int64_t width, int64_t height);

// Frame-rate measurement and the time-lapse counter it drives.
struct FrameRate {
  int32_t fps;                 // 0 before the first frame
  int32_t frames_this_second;
  int64_t second_stamp;        // seconds
  int32_t timelapse_counter;   // negative: off
  int32_t timelapse_ticks;
};
// Counts one new frame at the time now (seconds): true when the time-lapse counter advanced.
bool frame_rate_count(FrameRate* rate, int64_t now);

// The averaging filter's memory: three earlier values of every channel.
struct AverageHistory {
  uint8_t* values;
  int64_t capacity;  // bytes
  int32_t width, height;
  uint32_t format;
};
// Averages a frame of raw words in place with the three frames before it: each channel value v
// becomes (v + the three kept values) / 4 and the kept values shift (oldest dropped, v added).
// Grey frames (format 4) average the G byte only; the luma form (format 5: luma in the G byte,
// colour differences in bytes 2 and 3) averages the luma so, and each difference c as the mean
// of the 8-bit sums luma + c less the averaged luma. A history of another size or format is
// built anew from the frame itself. False when there is no memory for it (the frame stays).
bool average_frame(AverageHistory* history, uint32_t* pixels, int32_t width, int32_t height, uint32_t format);
void average_history_free(AverageHistory* history);

// A saved capture state of one eye: its frame and its accumulation with their sizes, count and
// level. Slot 0 is the neutral capture, 1 the left eye, 2 the right eye.
struct EyeCapture {
  PixelMap frame;
  int32_t frame_width, frame_height;
  PixelMap accumulation;
  int32_t accumulation_width, accumulation_height;
  int32_t count;
  int32_t level;
};

// The live state of a picture window.
struct LiveVideo {
  FrameRate rate;
  AverageHistory history;
  int32_t last_source_width, last_source_height;
  bool running;             // "Running picture"
  int32_t deinterlace_mode;  // "Deinterlacing:" 0 off, 1 odd field, 2 even field, 3 both, 4 another interpolation
  EyeCapture eyes[3];
  bool left_lit, right_lit;  // "For the Left", "For the Right"
  // A pending capture waiting for the device's frame: since when (engine ticks of 4 ms).
  bool frame_waiting;
  int64_t frame_wait_start;
};

// Flag 1 of the refresh: the capture tables and the client's parameter bytes from the
// parameters; a change marks the client's parameters changed.
void live_parameters_apply(PictureWindow* window);
// Flag 2 of the refresh: the client's requested size from its source and the parameters.
void live_frame_size_update(PictureWindow* window);
// The canvas made cw x ch when it has another size (or none): opaque black, no capture pivot,
// the view following. False when there is no memory for it.
bool live_canvas_reserve(PictureWindow* window, int32_t cw, int32_t ch);
// A frame of fw x fh as the canvas: turned by "Rotate:" 1 to 3, resized to the canvas (the
// configured width and height when set), mirrored, and made display pixels (grey frames and
// frames of a client without colour become luma grey). A new size gets a new canvas.
void live_frame_to_canvas(PictureWindow* window, uint32_t* frame, int32_t fw, int32_t fh, uint32_t format);
// Makes the left eye (1), the right eye (2) or the neutral capture (0) live in the Record
// variant: the live picture, adjusted as captured, and its accumulation are saved in the slot of
// the eye that was live, and the new eye's saved accumulation becomes live. Eye 1 while only "For
// the Left" is lit, or eye 0 with neither lit, does nothing.
void eye_capture_switch(PictureWindow* window, int32_t eye);
// Frees the saved eye captures (with the window).
void eye_captures_free(LiveVideo* live);
// The poll's grab: 1 when a new frame was shown, else 0.
int32_t live_frame_poll(PictureWindow* window);

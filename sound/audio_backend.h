// The small audio-output layer the output device is written against: a backend has a default
// device, opens it at a rate and channel count (answering what it got, or a refusal), calls a
// render callback on its own thread for at most its slice of frames at a time, tells how much
// of what it rendered is still to be heard, and starts, stops and closes. The ALSA backend
// plays through libasound, opened at run time; the null backend consumes the sound at the
// real-time rate and plays it into nothing.
#pragma once
#include <cstdint>

#include "foundation/status.h"

// Fills `frames` floats of every buffer (one per channel); runs on the backend's thread and
// must neither allocate nor lock.
using AudioRenderFn = int (*)(void* context, uint32_t frames, float* const* buffers,
                              uint32_t buffer_count);

struct AudioFormat {
  uint32_t rate;
  uint32_t channels;
  uint32_t slice_frames;  // the most frames one render call asks for; 0 when not told
};

struct AudioBackend {
  const char* name;
  // Loads what the backend needs and opens its default device: 0 with the device's own rate
  // (0 when it does not tell), 8 when there is no default device, -1 on any other failure.
  Status (*default_device)(AudioBackend* backend, uint32_t* device_rate);
  // Configures the open device: 0 with the format it got, 9 when it refuses the format.
  Status (*open)(AudioBackend* backend, uint32_t rate, uint32_t channels, AudioFormat* got);
  Status (*set_render)(AudioBackend* backend, AudioRenderFn render, void* context);
  Status (*start)(AudioBackend* backend);
  Status (*stop)(AudioBackend* backend);
  // Frames the render callback has filled that are not heard yet (handed to the device and
  // still queued there); 0 while stopped.
  uint64_t (*queued)(AudioBackend* backend);
  // Closes the device and releases what default_device loaded.
  void (*close)(AudioBackend* backend);
  void* state;
};

// The ALSA backend on a PCM device name ("default" for playback; "null" plays into nothing).
AudioBackend* audio_backend_alsa(const char* device);
// The backend used when no device opens.
AudioBackend* audio_backend_null();

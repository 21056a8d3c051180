// The capture-card layer: the device iteration, video modes, input and frame-callback calls the
// capture card code is written against. The driver of a card is a frame source that sends
// frames of 8-bit YUV 4:2:2 (U Y0 V Y1) from its own thread. The layer lists a registered
// source first (the tests register one), then the system's Video4Linux2 capture devices
// (v4l2_device.h), then its own test device when the environment asks (card_test_device.h).
#pragma once
#include <cstdint>

#include "foundation/status.h"

constexpr uint32_t kCardProgressive = 0x70726F67;  // 'prog'
constexpr uint32_t kCardNoInputSource = 0x80000000u;  // frame flag: no signal

struct CardMode {
  uint32_t id;
  int32_t width, height;
  bool rate_known;
  int64_t frame_duration, time_scale;
  uint32_t field_dominance;  // kCardProgressive for a progressive mode
};

struct CardFrame {
  uint32_t flags;
  int32_t width, height;
  const uint8_t* bytes;
  int64_t row_bytes;
};

// The input callback a capture installs: the driver calls it on its own thread. Its reference
// count is the installer's (add_ref when installed, release when removed).
struct CardInputCallback {
  uint32_t (*add_ref)(CardInputCallback* callback);
  uint32_t (*release)(CardInputCallback* callback);
  Status (*format_changed)(CardInputCallback* callback);
  Status (*frame_arrived)(CardInputCallback* callback, const CardFrame* video, const void* audio);
};

// A card's driver: its model name (null when it gives none), its modes, and the streams of one
// mode, delivered through callback->frame_arrived from the source's own thread between start and
// stop; stop returns once no delivery runs any more. A device of the system names itself as the
// system does (display_name; null for a card named by its model), offers its modes of every
// size (all_sizes) and tells the user of its failures from check, which the main thread calls
// at every grab.
struct CardSource {
  const char* model_name;
  const CardMode* modes;
  int32_t mode_count;
  void (*start)(CardSource* source, const CardMode* mode, CardInputCallback* callback);
  void (*stop)(CardSource* source);
  void* data;
  const char* display_name;
  bool all_sizes;
  void (*check)(CardSource* source);
};

// Puts a card's driver in place (null removes it); it is listed before the system's devices.
void card_source_register(CardSource* source);
// Whether the layer's driver support is present (always on this platform).
bool card_layer_available();
// The cards in order: the next one after *position, or null at the end.
CardSource* card_next(int32_t* position);
// The card's input: the callback, the mode and its streams. Results of enable, start, stop and
// disable are the driver's concern and not reported.
void card_input_set_callback(CardSource* card, CardInputCallback* callback);
void card_input_enable(CardSource* card, uint32_t mode_id);
void card_input_start(CardSource* card);
void card_input_stop(CardSource* card);
void card_input_disable(CardSource* card);
// On the main thread at every grab: the card tells the user of a failure of its streams.
void card_input_check(CardSource* card);

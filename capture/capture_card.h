// A video capture card as the digitizer 'DLNK': the card's driver delivers frames of the chosen
// mode in 8-bit YUV 4:2:2 on its own thread; the capture delegate converts each frame into a
// full-size picture (blue, green, red and the luma in the fourth byte) and hands it to the main
// thread with a one-byte flag (stored with release order, read with acquire order); a grab cuts
// the client's window out of it. The card's modes wider than 800 pixels are its inputs.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "capture/card_layer.h"
#include "capture/vdigi_device.h"
#include "foundation/status.h"

constexpr uint32_t kCardRegistered = 0x4;
constexpr uint32_t kCardStreaming = 0x8;
constexpr int32_t kCardModeMax = 15;

// The capture delegate: the callback the card's input calls, with its reference count (guarded
// by the mutex) and the operations in the order of the callback interface.
struct CaptureDelegate {
  CardInputCallback callback;  // first: the driver hands it back
  Status (*query_interface)(CaptureDelegate* delegate, const void* id, void** out);
  uint32_t refs;
  std::mutex mutex;
};

struct CardModeEntry {
  uint32_t id;
  int32_t width, height;
  char name[16];
};

struct CaptureCard {
  bool loaded;
  CardSource* card;  // the card and its input, from the probe until closing
  char model[32];
  bool has_model;
  CardModeEntry modes[kCardModeMax];
  const char* names[kCardModeMax + 1];
  uint8_t mode_count;
  int32_t largest_width, largest_height;
  int64_t frame_buffer_size;
  uint32_t* frame;  // the converted frame
  int64_t frame_capacity;
  std::atomic<uint8_t> handshake;  // 0 free for the driver, 0xFF a frame waits
  // Frames the driver delivered, and the count when the waiting frame was converted: frames
  // that came while it waited were dropped, so a large difference marks a stale frame.
  std::atomic<uint32_t> arrivals;
  std::atomic<uint32_t> converted_at;
  bool stale_dropped;  // main thread: the grab before dropped a stale frame
  uint8_t running;
  int32_t running_width, running_height;
  CaptureDelegate* delegate;
  VdigiDeviceState device;
  uint8_t highest_input;
  ClassRecord record;
  char class_name[64];
  char display_name[52];
};

CaptureCard* capture_card();

void probe_decklink();
Status decklink_load();
void decklink_start();
void decklink_stop();
void decklink_close();
// Stops and closes the card and unregisters it, when it is registered (io module end, re-probe).
void capture_card_remove();

Status capture_attach(VdigiClient* client, const VdigiInfo* info);
Status decklink_client_message(VdigiClient* client, int32_t message);
Status decklink_layout(VdigiDeviceState* device, VdigiSlot* slot);

// The delegate's frame conversion (driver thread): rows of U Y0 V Y1 into packed pixels, each
// blue, green, red and its luma: red from V ((V - 128) x 1435 >> 10), green from U and V
// (((V - 128) x 731 + (U - 128) x 352) >> 10, subtracted), blue from U ((U - 128) x 1814 >> 10),
// each added to the pixel's Y and clamped to 0..255.
void decklink_convert(const uint8_t* source, int64_t row_bytes, int32_t width, int32_t height,
                      uint32_t* destination);
// A new delegate with count 0, and its operations.
CaptureDelegate* capture_delegate_new();
uint32_t capture_delegate_add_ref(CardInputCallback* callback);
uint32_t capture_delegate_release(CardInputCallback* callback);
Status capture_delegate_frame_arrived(CardInputCallback* callback, const CardFrame* video,
                                      const void* audio);

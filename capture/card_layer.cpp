// The capture-card layer over a registered frame source, the system's Video4Linux2 devices and
// its own test device. One card's input is in use at a time: the one the callback was set on.
#include "capture/card_layer.h"

#include "capture/card_test_device.h"
#include "capture/v4l2_device.h"

namespace {

struct CardInputState {
  CardSource* registered;
  CardSource* source;  // the card whose input is in use
  CardInputCallback* callback;
  const CardMode* mode;
  bool streaming;
};
CardInputState g_input{};

// The card at list position n: the registered source, the system's devices, the test device.
CardSource* card_at(int32_t n) {
  if (g_input.registered) {
    if (n == 0) return g_input.registered;
    --n;
  }
  const int32_t devices = v4l2_device_count();
  if (n < devices) return v4l2_device_source(n);
  return n == devices ? card_test_device() : nullptr;
}

}  // namespace

void card_source_register(CardSource* source) {
  if (g_input.source && g_input.streaming) card_input_stop(g_input.source);
  // The installed callback's reference is the layer's: given back, not dropped.
  if (g_input.callback) g_input.callback->release(g_input.callback);
  g_input = CardInputState{source, nullptr, nullptr, nullptr, false};
}

bool card_layer_available() { return true; }

CardSource* card_next(int32_t* position) {
  // A walk from the start looks at the system's devices again, so a device plugged in since the
  // last walk is found; the list stays as it is while a card streams.
  if (*position == 0 && !g_input.streaming) v4l2_devices_scan();
  CardSource* card = card_at(*position);
  if (card) ++*position;
  return card;
}

void card_input_set_callback(CardSource* card, CardInputCallback* callback) {
  if (!card) return;
  if (card != g_input.source) {
    if (g_input.source && g_input.streaming) card_input_stop(g_input.source);
    if (g_input.callback) g_input.callback->release(g_input.callback);
    g_input.callback = nullptr;
    g_input.mode = nullptr;
    g_input.source = card;
  }
  if (g_input.streaming) card_input_stop(card);
  if (callback) callback->add_ref(callback);
  if (g_input.callback) g_input.callback->release(g_input.callback);
  g_input.callback = callback;
}

void card_input_enable(CardSource* card, uint32_t mode_id) {
  if (card != g_input.source) return;
  g_input.mode = nullptr;
  for (int32_t i = 0; i < card->mode_count; ++i)
    if (card->modes[i].id == mode_id) g_input.mode = &card->modes[i];
}

void card_input_start(CardSource* card) {
  if (card != g_input.source || g_input.streaming || !g_input.mode || !g_input.callback) return;
  g_input.streaming = true;
  card->start(card, g_input.mode, g_input.callback);
}

void card_input_stop(CardSource* card) {
  if (card != g_input.source || !g_input.streaming) return;
  g_input.streaming = false;
  card->stop(card);
}

void card_input_disable(CardSource* card) {
  if (card == g_input.source) g_input.mode = nullptr;
}

void card_input_check(CardSource* card) {
  if (card == g_input.source && card->check) card->check(card);
}

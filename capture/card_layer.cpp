// The capture-card layer over registered frame sources, or its own test device.
#include "capture/card_layer.h"

#include "capture/card_test_device.h"

namespace {

struct CardInputState {
  CardSource* source;
  CardInputCallback* callback;
  const CardMode* mode;
  bool streaming;
};
CardInputState g_input{};

}  // namespace

void card_source_register(CardSource* source) {
  if (g_input.source && g_input.streaming) card_input_stop(g_input.source);
  g_input = CardInputState{source, nullptr, nullptr, false};
}

bool card_layer_available() { return true; }

CardSource* card_next(int32_t* position) {
  // Without a driver of its own the layer offers its test device when the environment asks.
  if (!g_input.source) g_input.source = card_test_device();
  if (*position > 0 || !g_input.source) return nullptr;
  ++*position;
  return g_input.source;
}

void card_input_set_callback(CardSource* card, CardInputCallback* callback) {
  if (card != g_input.source) return;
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

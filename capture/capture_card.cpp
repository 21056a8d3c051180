// The capture card: loading its modes, the digitizer 'DLNK', the delegate's conversion and the
// grab.
#include "capture/capture_card.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/log.h"
#include "foundation/number_text.h"
#include "foundation/tag.h"
#include "foundation/text_string.h"

namespace {

CaptureCard g_card;

constexpr Status kNoInterface = Status(0x80000004u);

const VdigiInfo kCardInfo{capture_attach, g_card.class_name, make_tag("DLNK"), nullptr, 0,
                          g_card.display_name};

uint8_t clamp_byte(int64_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

Status delegate_query(CaptureDelegate*, const void*, void**) { return kNoInterface; }
Status delegate_format_changed(CardInputCallback*) { return STATUS_OK; }

void mode_name(CardModeEntry* entry, const CardMode& mode) {
  char* p = entry->name;
  p += uint_to_text(uint32_t(mode.height), p);
  if (mode.rate_known) {
    const bool progressive = mode.field_dominance == kCardProgressive;
    *p++ = progressive ? 'p' : 'i';
    int64_t r = mode.time_scale * (progressive ? 1 : 2);
    int64_t value;
    if (r > 65536) {
      int64_t d = mode.frame_duration < 256 ? 256 : mode.frame_duration;
      value = r / (d >> 8);
    } else {
      int64_t d = mode.frame_duration < 1 ? 1 : mode.frame_duration;
      value = r * 256 / d;
    }
    char rate[40];
    fixed_to_text(uint32_t(value), 8, rate);
    std::snprintf(p, size_t(entry->name + sizeof entry->name - p), "%s", rate);
  } else {
    *p = 0;
  }
}

void streams_stop_and_disable() {
  if (!g_card.card) return;
  card_input_stop(g_card.card);
  card_input_disable(g_card.card);
}

}  // namespace

CaptureCard* capture_card() { return &g_card; }

void decklink_tables_fill(CaptureCard* c) {
  for (int64_t i = 0; i < 256; ++i) {
    c->red_v[i] = ((i - 128) * 1435) >> 10;
    c->green_u[i] = (i - 128) * 352;
    c->green_v[i] = (i - 128) * 731;
    c->blue_u[i] = ((i - 128) * 1814) >> 10;
  }
}

CaptureDelegate* capture_delegate_new() {
  auto* d = new (std::nothrow) CaptureDelegate;
  if (!d) return nullptr;
  d->callback = CardInputCallback{capture_delegate_add_ref, capture_delegate_release,
                                  delegate_format_changed, capture_delegate_frame_arrived};
  d->query_interface = delegate_query;
  d->refs = 0;
  return d;
}

uint32_t capture_delegate_add_ref(CardInputCallback* callback) {
  auto* d = reinterpret_cast<CaptureDelegate*>(callback);
  std::lock_guard<std::mutex> lock(d->mutex);
  return ++d->refs;
}

uint32_t capture_delegate_release(CardInputCallback* callback) {
  auto* d = reinterpret_cast<CaptureDelegate*>(callback);
  uint32_t refs;
  {
    std::lock_guard<std::mutex> lock(d->mutex);
    refs = d->refs ? --d->refs : 0;
  }
  if (refs == 0) delete d;
  return refs;
}

void decklink_convert(const CaptureCard* c, const uint8_t* source, int64_t row_bytes,
                      int32_t width, int32_t height, uint32_t* destination) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = source + int64_t(y) * row_bytes;
    uint32_t* out = destination + int64_t(y) * width;
    for (int32_t x = 0; x < width; x += 2) {
      const uint8_t u = in[0], y0 = in[1], v = in[2], y1 = in[3];
      in += 4;
      const int64_t rv = c->red_v[v], g = (c->green_v[v] + c->green_u[u]) >> 10, bu = c->blue_u[u];
      auto pixel = [&](int64_t luma) {
        return uint32_t(clamp_byte(luma + bu)) | uint32_t(clamp_byte(luma - g)) << 8 |
               uint32_t(clamp_byte(luma + rv)) << 16 | uint32_t(luma) << 24;
      };
      out[x] = pixel(y0);
      if (x + 1 < width) out[x + 1] = pixel(y1);
    }
  }
}

Status capture_delegate_frame_arrived(CardInputCallback*, const CardFrame* video, const void*) {
  if (g_card.handshake.load(std::memory_order_acquire) != 0 || !video) return STATUS_OK;
  if (int32_t(video->flags) < 0) return STATUS_OK;
  if (video->width != g_card.running_width || video->height != g_card.running_height)
    return STATUS_OK;
  if (!g_card.frame || int64_t(video->width) * video->height * 4 > g_card.frame_capacity)
    return STATUS_OK;
  decklink_convert(&g_card, video->bytes, video->row_bytes, video->width, video->height,
                   g_card.frame);
  g_card.handshake.store(0xFF, std::memory_order_release);
  return STATUS_OK;
}

Status decklink_load() {
  if (!g_card.loaded) {
    if (!card_layer_available()) return STATUS_FAILED;
    g_card.loaded = true;
  }
  int32_t position = 0;
  CardSource* card = card_next(&position);
  if (!card) {
    decklink_close();
    return STATUS_FAILED;
  }
  g_card.card = card;
  g_card.has_model = card->model_name != nullptr;
  if (g_card.has_model) {
    std::strncpy(g_card.model, card->model_name, sizeof g_card.model - 1);
    g_card.model[sizeof g_card.model - 1] = 0;
  }
  CaptureDelegate* delegate = capture_delegate_new();
  if (!delegate) {
    decklink_close();
    return STATUS_FAILED;
  }
  g_card.delegate = delegate;
  card_input_set_callback(card, &delegate->callback);
  g_card.largest_width = 320;
  g_card.largest_height = 240;
  g_card.mode_count = 0;
  int64_t largest = 0;
  for (int32_t i = 0; i < card->mode_count && g_card.mode_count < kCardModeMax; ++i) {
    const CardMode& mode = card->modes[i];
    if (mode.width <= 800) continue;
    CardModeEntry& e = g_card.modes[g_card.mode_count++];
    e.id = mode.id;
    e.width = mode.width;
    e.height = mode.height;
    if (mode.width > g_card.largest_width) g_card.largest_width = mode.width;
    if (mode.height > g_card.largest_height) g_card.largest_height = mode.height;
    mode_name(&e, mode);
    if (int64_t(mode.width) * mode.height > largest) largest = int64_t(mode.width) * mode.height;
  }
  if (g_card.mode_count == 0) {
    decklink_close();
    return STATUS_FAILED;
  }
  decklink_tables_fill(&g_card);
  g_card.frame_buffer_size = 4 * largest;
  for (int32_t i = 0; i < g_card.mode_count; ++i) g_card.names[i] = g_card.modes[i].name;
  g_card.names[g_card.mode_count] = nullptr;
  return STATUS_OK;
}

void probe_decklink() {
  g_card.device.frame_size = FbSize{0, 0};
  vdigi_device_reset(&g_card.device);
  if (decklink_load() != STATUS_OK) {
    decklink_close();
    log_remark("DeckLink: no driver or no card");
    return;
  }
  if (!g_card.has_model) {
    std::snprintf(g_card.model, sizeof g_card.model, "%s", "<Unknown>");
    g_card.has_model = true;
  }
  std::snprintf(g_card.class_name, sizeof g_card.class_name, "DeckLink: BMD %s", g_card.model);
  text_unescape(g_card.class_name, g_card.display_name, sizeof g_card.display_name, nullptr);
  g_card.highest_input = uint8_t(g_card.mode_count - 1);
  g_card.device.frame_size = FbSize{g_card.largest_width, g_card.largest_height};
  g_card.record = ClassRecord{};
  g_card.record.tag = make_tag("DLNK");
  g_card.record.base = make_tag("VDIG");
  g_card.record.descriptor = &kCardInfo;
  if (class_register(nullptr, &g_card.record) != STATUS_OK) {
    decklink_close();
    log_remark("DeckLink: no driver or no card");
    return;
  }
  vdigi_default_select(&g_card.record);
  log_remark("DeckLink capture driver found:");
  log_remark(g_card.model);
  g_card.device.flags |= kCardRegistered;
}

void decklink_start() {
  if (!g_card.frame || g_card.frame_capacity < g_card.frame_buffer_size) {
    std::free(g_card.frame);
    g_card.frame = static_cast<uint32_t*>(std::malloc(size_t(g_card.frame_buffer_size)));
    g_card.frame_capacity = g_card.frame ? g_card.frame_buffer_size : 0;
  }
  if (!g_card.card || g_card.mode_count == 0) return;
  g_card.handshake.store(0, std::memory_order_release);
  const int32_t index = g_card.running < g_card.mode_count ? g_card.running : g_card.mode_count - 1;
  const CardModeEntry& mode = g_card.modes[index];
  g_card.running_width = mode.width;
  g_card.running_height = mode.height;
  card_input_enable(g_card.card, mode.id);
  card_input_start(g_card.card);
}

void decklink_stop() {
  g_card.handshake.store(0, std::memory_order_release);
  streams_stop_and_disable();
}

void decklink_close() {
  if (g_card.loaded) {
    g_card.handshake.store(0, std::memory_order_release);
    streams_stop_and_disable();
    if (g_card.card) card_input_set_callback(g_card.card, nullptr);
    g_card.delegate = nullptr;
    g_card.card = nullptr;
    g_card.loaded = false;
  }
  std::free(g_card.frame);
  g_card.frame = nullptr;
  g_card.frame_capacity = 0;
}

void capture_card_remove() {
  if (!(g_card.device.flags & kCardRegistered)) return;
  if (g_card.device.flags & kCardStreaming) decklink_stop();
  decklink_close();
  g_card.device.flags = 0;
  if (vdigi_default() == &kCardInfo) vdigi_default_clear();
  class_unregister(&g_card.record);
  vdigi_output_free(&g_card.device);
}

Status capture_attach(VdigiClient* client, const VdigiInfo*) {
  Status status = vdigi_device_attach(&g_card.device, client, decklink_client_message);
  if (status != STATUS_OK) return status;
  client->highest_input = g_card.highest_input;
  client->input_names = g_card.names;
  return STATUS_OK;
}

Status decklink_layout(VdigiDeviceState* device, VdigiSlot* slot) {
  return vdigi_layout(device, slot, g_card.running_width, g_card.running_height);
}

Status decklink_client_message(VdigiClient* client, int32_t message) {
  auto* slot = static_cast<VdigiSlot*>(client->slot);
  if (!slot) return STATUS_OK;
  VdigiDeviceState& d = g_card.device;
  if (message == kVdigiDetach) {
    if (vdigi_device_detach(&d, client) == 0 && (d.flags & kCardStreaming)) {
      decklink_stop();
      d.flags &= ~kCardStreaming;
    }
    return STATUS_OK;
  }
  if (message != kVdigiGrab) return STATUS_OK;
  if (client->flags & kVdigiRecompute) {
    vdigi_slot_aspect(slot);
    d.flags &= ~kVdigiLayoutBits;
    client->flags &= ~kVdigiRecompute;
  }
  if (client->input != g_card.running) {
    if (d.flags & kCardStreaming) {
      decklink_stop();
      d.flags &= ~kCardStreaming;
    }
    g_card.running = client->input;
    g_card.handshake.store(0, std::memory_order_release);
    decklink_start();
    d.flags |= kCardStreaming;
  } else if (!(d.flags & kCardStreaming)) {
    g_card.handshake.store(0, std::memory_order_release);
    decklink_start();
    d.flags |= kCardStreaming;
  }
  if (g_card.handshake.load(std::memory_order_acquire) == 0) return STATUS_CONTINUE;
  const FbSize running{g_card.running_width, g_card.running_height};
  if (client->frame_sizes[1].width != running.width ||
      client->frame_sizes[1].height != running.height ||
      client->frame_sizes[2].width != running.width ||
      client->frame_sizes[2].height != running.height) {
    client->frame_sizes[1] = client->frame_sizes[2] = running;
    d.last_slot = -1;
    return STATUS_CONTINUE;
  }
  if (!vdigi_slot_take_turn(slot)) return STATUS_CONTINUE;
  if (slot->index != d.last_slot || !(d.flags & kVdigiLayoutValid)) {
    if (Status status = decklink_layout(&d, slot)) return status;
  }
  vdigi_window_copy(&d, slot, g_card.frame, running.width, VdigiGrey::kFourthByte);
  g_card.handshake.store(0, std::memory_order_release);
  return STATUS_OK;
}

// Client slots, view bytes, layout and window copy shared by the video digitizers.
#include "capture/vdigi_device.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {
// The smallest capacity asked for, in pixels, so that small windows can change size without a new
// allocation.
constexpr int64_t kOutputFloor = 10000;
}  // namespace

// The output pointer is cleared, not freed, so a buffer still held has to go through
// vdigi_output_free first. The slots point back at the device, which therefore must stay at its
// address.
void vdigi_device_reset(VdigiDeviceState* device) {
  FbSize frame = device->frame_size;
  *device = VdigiDeviceState{};
  device->frame_size = frame;
  device->last_slot = -1;
  for (int32_t i = 0; i < kVdigiSlotCount; ++i) {
    device->slots[i].index = i;
    device->slots[i].device = device;
  }
}

Status vdigi_device_attach(VdigiDeviceState* device, VdigiClient* client, VdigiMessage message) {
  if (device->client_count >= kVdigiSlotCount) return STATUS_SLOTS_FULL;
  VdigiSlot* slot = nullptr;
  for (VdigiSlot& s : device->slots)
    if (!s.client) {
      slot = &s;
      break;
    }
  if (!slot) return STATUS_SLOTS_FULL;
  // 255 stands for the full frame size, as vdigi_layout takes (255 + 1) / 256 of it; 128 puts a
  // smaller window near the middle.
  slot->view[0] = slot->view[1] = 255;
  slot->view[2] = slot->view[3] = 128;
  slot->skip = 0;
  slot->client = client;
  client->slot = slot;
  client->head.pixels = nullptr;
  client->head.word_count = 0;
  client->flags = 1;
  client->message = message;
  client->frame_sizes[1] = client->frame_sizes[2] = device->frame_size;
  device->flags &= ~kVdigiLayoutValid;
  device->last_slot = -1;
  ++device->client_count;
  return STATUS_OK;
}

// An answer of 0 means the last client has gone. The shared output buffer is kept; freeing it is a
// separate call.
int32_t vdigi_device_detach(VdigiDeviceState* device, VdigiClient* client) {
  auto* slot = static_cast<VdigiSlot*>(client->slot);
  if (!slot) return -1;
  slot->client = nullptr;
  client->slot = nullptr;
  device->flags &= ~kVdigiLayoutBits;
  if (device->client_count > 0) --device->client_count;
  return device->client_count;
}

void vdigi_output_free(VdigiDeviceState* device) {
  std::free(device->output);
  device->output = nullptr;
  device->capacity = 0;
}

void vdigi_slot_aspect(VdigiSlot* slot) {
  VdigiClient* client = slot->client;
  if (!client) return;
  const int64_t fw = client->frame_sizes[1].width, fh = client->frame_sizes[1].height;
  const int64_t a = client->pixel_aspect, z = client->zoom;
  if (client->flags & kVdigiDeriveSize) {
    // The split at 128 keeps both divisors at 128 or more. A 640 x 480 frame with aspect 145 gives
    // height 480 * 256 / 146 - 480 = 361 at width 640.
    if (a >= 128) {
      client->frame_sizes[0].width = int32_t(fw);
      client->frame_sizes[0].height = int32_t(fh * 256 / (a + 1) - fh);
    } else {
      client->frame_sizes[0].height = int32_t(fh);
      client->frame_sizes[0].width = int32_t(fw * 256 / (255 - a) - fw);
    }
    slot->view[0] = slot->view[1] = 255;
  } else {
    const int64_t pw = client->frame_sizes[0].width, ph = client->frame_sizes[0].height;
    // c and d compare the picture's shape with the frame's, cross-multiplied to stay in integers.
    // For frame 640 x 480, picture 320 x 180 and aspect 127, c is 153600 and d 115200, so the
    // vertical view is 115200 * 256 / 153600 = 192 at zoom 255.
    const int64_t c = fh * pw * 256 / (a + 1) - fh * pw;
    const int64_t d = ph * fw;
    if (c == d) {
      slot->view[0] = slot->view[1] = uint8_t(z);
    } else if (c > d) {
      slot->view[0] = uint8_t(z);
      slot->view[1] = uint8_t((d * 256 / c) * z / 255);
    } else {
      slot->view[0] = uint8_t((c * 256 / d) * z / 255);
      slot->view[1] = uint8_t(z);
    }
  }
  slot->view[2] = client->position_x;
  slot->view[3] = client->position_y;
}

bool vdigi_slot_take_turn(VdigiSlot* slot) {
  if (slot->skip) {
    --slot->skip;
    return false;
  }
  // With two clients attached a slot's calls answer true, false, false, true.
  slot->skip = uint32_t(slot->device->client_count);
  return true;
}

Status vdigi_layout(VdigiDeviceState* device, VdigiSlot* slot, int32_t width, int32_t height) {
  VdigiClient* client = slot->client;
  const int64_t W = width, H = height;
  // View byte 127 on a width of 640 gives 128 * 640 / 256 = 320. The minimum of 2 can exceed a
  // tiny frame; vdigi_window_copy fills the excess with black.
  const int64_t w = std::max<int64_t>(2, ((slot->view[0] + 1) * W) >> 8);
  const int64_t h = std::max<int64_t>(2, ((slot->view[1] + 1) * H) >> 8);
  client->head.width = int32_t(w);
  client->head.height = int32_t(h);
  device->layout_size = FbSize{width, height};
  // The position byte spreads the window over the space left: 128 * (640 - 320) / 255 = 160, while
  // 0 and 255 touch the edges.
  device->window_x = int32_t(slot->view[2] * (W - w) / 255);
  device->window_y = int32_t(slot->view[3] * (H - h) / 255);
  device->row_skip = W - w;
  if (w * h > INT32_MAX) {
    // No buffer can hold it: the next layout starts again from nothing.
    client->head.word_count = 0;
    client->head.pixels = nullptr;
    vdigi_output_free(device);
    return STATUS_NO_MEMORY;
  }
  if (w * h != client->head.word_count || !device->output) {
    client->head.word_count = int32_t(w * h);
    int64_t need = kOutputFloor;
    // The buffer must fit the largest window of all attached clients, this one's new size
    // included.
    for (const VdigiSlot& s : device->slots)
      if (s.client) need = std::max<int64_t>(need, s.client->head.word_count);
    // Allocates anew when too small or over twice the need: for 307200 pixels, a capacity up to
    // 614400 is kept.
    if (device->capacity < need || device->capacity > 2 * need) {
      vdigi_output_free(device);
      device->output = static_cast<uint32_t*>(std::malloc(size_t(need) * sizeof(uint32_t)));
      if (!device->output) {
        client->head.pixels = nullptr;
        return STATUS_NO_MEMORY;
      }
      device->capacity = need;
    }
  }
  client->head.pixels = device->output;
  device->flags |= kVdigiLayoutBits;
  device->last_slot = slot->index;
  return STATUS_OK;
}

// Needs a successful vdigi_layout for the same slot just before: the window size, its origin and
// the output buffer all come from that layout.
void vdigi_window_copy(const VdigiDeviceState* device, VdigiSlot* slot, const uint32_t* frame,
                       int64_t stride, VdigiGrey grey) {
  VdigiClient* client = slot->client;
  const bool colour = (client->flags & kVdigiColour) != 0;
  client->format = colour ? kVdigiFormatColour : kVdigiFormatGrey;
  const int32_t w = client->head.width, h = client->head.height;
  const int32_t W = device->layout_size.width, H = device->layout_size.height;
  const uint32_t black = 0xFF000000u;  // opaque black, or grey 0
  uint32_t* out = device->output;
  for (int32_t r = 0; r < h; ++r) {
    const int32_t y = device->window_y + r;
    uint32_t* row = out + int64_t(r) * w;
    if (y < 0 || y >= H) {
      std::fill(row, row + w, black);
      continue;
    }
    const uint32_t* in = frame + int64_t(y) * stride;
    for (int32_t c = 0; c < w; ++c) {
      const int32_t x = device->window_x + c;
      if (x < 0 || x >= W) {
        row[c] = black;
        continue;
      }
      const uint32_t p = in[x];
      if (colour) {
        row[c] = p | 0xFF000000u;
      } else {
        const uint32_t g = grey == VdigiGrey::kFourthByte ? p >> 24 : vdigi_grey_of(p);
        // The grey value fills the two low bytes under an opaque top byte: grey 0x80 becomes
        // 0xFF008080.
        row[c] = 0xFF000000u | g << 8 | g;
      }
    }
  }
}

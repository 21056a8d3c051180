// Frame packing in display format: the operations 1002 to 1007 of the display framebuffer
// device. Frames converted for the display are packed as key frames and differences for the
// player's cache and unpacked straight into the X image. A stored frame is found again by its
// memory handle; the frame in the handle's block carries its own handle and a packed-frame mark
// with its size, so a stale or foreign handle is refused instead of unpacked.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "display/display_framebuffer.h"
#include "foundation/handle_memory.h"

namespace {

constexpr Status kPacked = 10;
constexpr int32_t kDeltasPerKey = 4;   // differences after each key frame
constexpr int32_t kChainMax = 4;       // references followed when unpacking
constexpr uint64_t kBlockHead = 20;    // bytes of the caller's head before a stored frame

int32_t words_per_row(int32_t width, int32_t bytes_per_pixel) {
  return int32_t((int64_t(bytes_per_pixel) * width + 3) / 4);
}

Status pack(FramebufferDevice* device, FramebufferImage* state) {
  if (!(state->flags & FB_IMAGE_PACKING)) return STATUS_OK;
  int32_t exchange = fb_exchange(device);
  int32_t w = exchange >> 16, h = exchange & 0xFFFF;
  uint32_t* source = device->head.picture.words;
  if (w < 1 || h < 1 || !source || !device->convert) return STATUS_OK;
  if (state->previous_buffer && w == state->packed_width && h == state->packed_height) {
    if (state->deltas_left > 0) --state->deltas_left;
  } else {
    state->deltas_left = 0;
  }
  state->packed_width = w;
  state->packed_height = h;
  int64_t row_bytes = (int64_t(state->bytes_per_pixel) * w + 3) & ~int64_t(3);
  uint64_t need = uint64_t(row_bytes) * uint64_t(h);
  if (state->pack_capacity < need) {
    std::free(state->pack_buffer);
    // Zeroed, so that the pad at the rows' ends packs the same every time.
    state->pack_buffer = static_cast<uint8_t*>(std::calloc(need, 1));
    state->pack_capacity = state->pack_buffer ? need : 0;
    if (!state->pack_buffer) return STATUS_NO_MEMORY;
  }
  void* output = device->output;
  int32_t width = device->head.width, height = device->head.height;
  int64_t stride = device->row_stride;
  device->output = state->pack_buffer;
  device->head.width = w;
  device->head.height = h;
  device->row_stride = row_bytes;
  device->convert(device);
  device->output = output;
  device->head.width = width;
  device->head.height = height;
  device->row_stride = stride;
  FramePacker& packer = g_fb_packer;
  packer.current = reinterpret_cast<uint32_t*>(state->pack_buffer);
  bool difference = state->deltas_left > 0;
  packer.previous = difference ? reinterpret_cast<uint32_t*>(state->previous_buffer) : nullptr;
  packer.words_per_row = int32_t(row_bytes / 4);
  packer.rows = h;
  packer.row_stride = row_bytes;
  packer.packed = source + 2;
  fb_exchange(device) = frame_pack(&packer) + 2;
  if (difference) {
    source[0] = uint32_t(state->current_frame_id);
  } else {
    source[0] = 0;
    state->deltas_left = kDeltasPerKey;
  }
  std::swap(state->pack_buffer, state->previous_buffer);
  std::swap(state->pack_capacity, state->previous_capacity);
  return kPacked;
}

// The stored frame of a handle, when the handle still holds a frame stored under it.
const uint32_t* stored_frame(uint32_t handle) {
  auto* block = static_cast<uint8_t*>(mem4_translate(handle));
  if (!block) return nullptr;
  auto* frame = reinterpret_cast<const uint32_t*>(block + kBlockHead);
  return frame[1] == handle ? frame : nullptr;
}

Status unpack(FramebufferDevice* device, FramebufferImage* state) {
  const uint32_t* frame = device->head.picture.words;
  if (!frame) return STATUS_DAMAGED;
  FramePacker& packer = g_fb_packer;
  packer.current = static_cast<uint32_t*>(device->output);
  packer.previous = nullptr;
  packer.words_per_row = words_per_row(device->head.width, state->bytes_per_pixel);
  packer.rows = device->head.height;
  packer.row_stride = device->row_stride;
  uint32_t shown = uint32_t(state->current_frame_id);
  if (state->flags & FB_IMAGE_CONVERTED) shown = 0;
  const uint32_t* chain[kChainMax + 1];
  int32_t count = 0;
  chain[count++] = frame;
  if (frame[0] != 0 && frame[0] != shown && frame[1] != shown) {
    uint32_t reference = frame[0];
    for (int32_t n = 1; n <= kChainMax; ++n) {
      const uint32_t* older = stored_frame(reference);
      if (!older) return STATUS_DAMAGED;
      chain[count++] = older;
      if (n == kChainMax || older[0] == 0 || older[0] == shown) break;
      reference = older[0];
    }
  }
  for (int32_t i = 0; i < count; ++i)
    if (frame_packed_check(&packer, chain[i] + 2) != STATUS_OK) return STATUS_DAMAGED;
  state->flags &= ~FB_IMAGE_CONVERTED;
  for (int32_t i = count - 1; i >= 0; --i) {
    packer.packed = const_cast<uint32_t*>(chain[i] + 2);
    frame_unpack(&packer);
  }
  state->current_frame_id = int32_t(frame[1]);
  fb_packing_free(device);
  return STATUS_OK;
}

}  // namespace

void fb_packing_free(FramebufferDevice* device) {
  FramebufferImage* state = fb_image(device);
  if (state) {
    std::free(state->pack_buffer);
    std::free(state->previous_buffer);
    state->pack_buffer = state->previous_buffer = nullptr;
    state->pack_capacity = state->previous_capacity = 0;
  }
  frame_packer_free(&g_fb_packer);
}

Status fb_packing_operation(FramebufferDevice* device, int32_t operation) {
  FramebufferImage* state = fb_image(device);
  if (!state) return STATUS_DENIED;
  switch (operation) {
    case kFbCacheStart:
      state->deltas_left = 0;
      return STATUS_OK;
    case kFbCacheEncode:
      return pack(device, state);
    case kFbCacheLink:
      state->current_frame_id = fb_exchange(device);
      return STATUS_OK;
    case kFbCacheDecode:
      return unpack(device, state);
    case kFbCacheFree:
      fb_packing_free(device);
      return STATUS_OK;
    case kFbCacheLargest: {
      if (!(state->flags & FB_IMAGE_PACKING)) return STATUS_OK;
      int32_t exchange = fb_exchange(device);
      int64_t w = exchange >> 16, h = exchange & 0xFFFF;
      int64_t packed = int64_t(words_per_row(int32_t(w), state->bytes_per_pixel)) * h + 4;
      fb_exchange(device) = int32_t(packed > w * h ? packed : w * h);
      return kPacked;
    }
  }
  return STATUS_OK;
}

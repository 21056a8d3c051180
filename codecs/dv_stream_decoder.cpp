// The DV stream decoder: the block parser and video decoder of the DV handler, with sound
// decoding off, delivering each completed frame into the caller's picture.
#include "codecs/dv_stream_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "codecs/dv_block_parser.h"
#include "codecs/dv_video_decoder.h"

namespace {

constexpr uint32_t kGreyFill = 0xFF808080u;

// The chroma mixing reads neighbouring samples along a line, so this works on full 720-word lines
// and any cropping has to come afterwards.
void expand(const DvState* s, uint32_t* out) {
  if (s->flags & kDvFlag420)
    dv_chroma_expand_420(s->map.buffer, int(s->lines), out);
  else
    dv_chroma_expand_411(s->map.buffer, int(s->lines), out);
}

// In grey mode the upper two bytes keep their chroma and the expanded luma fills both low bytes:
// 0x8080EB00 has luma 235, which expands to 253, giving 0x8080FDFD.
void convert(const DvState* s, uint32_t* words, int64_t n) {
  if (!(s->flags & kDvFlagGrey)) {
    dv_ycrcb_to_rgb(words, n);
    return;
  }
  for (int64_t i = 0; i < n; ++i) {
    const uint32_t luma = dv_luma_expand(int((words[i] >> 8) & 0xFF));
    words[i] = (words[i] & 0xFFFF0000u) | luma << 8 | luma;
  }
}

// Installed through dv_state_init and run on the state while dv_decode_stream feeds blocks. It
// reports a delivered frame by setting the target to null.
void frame_to_target(DvState* s) {
  // Decodes the segment still pending, if there is one, so that the map is complete before it is
  // read.
  dv_segment_decode(s);
  if (!s->target || !s->map.buffer) return;
  const int lines = int(s->lines);
  uint32_t* target = s->target;
  if (s->width == kDvWidth && s->height == lines) {
    expand(s, target);
    convert(s, target, int64_t(kDvWidth) * lines);
  } else {
    s->second.requested = int64_t(kDvWidth) * lines;
    uint32_t* picture = pixmap_reserve(&s->second);
    if (!picture) return;
    expand(s, picture);
    if (s->y + lines < s->height) {
      // The whole picture height from column x at the top, grey below.
      const int copy = std::min(s->width, kDvWidth - s->x);
      for (int r = 0; r < s->height; ++r) {
        uint32_t* row = target + int64_t(r) * s->width;
        if (r < lines) {
          std::memcpy(row, picture + int64_t(r) * kDvWidth + s->x, size_t(copy) * 4);
          convert(s, row, copy);
          for (int c = copy; c < s->width; ++c) row[c] = kGreyFill;
        } else {
          for (int c = 0; c < s->width; ++c) row[c] = kGreyFill;
        }
      }
    } else {
      for (int r = 0; r < s->height; ++r) {
        uint32_t* row = target + int64_t(r) * s->width;
        const int line = s->y + r;
        if (line >= lines) {
          for (int c = 0; c < s->width; ++c) row[c] = kGreyFill;
          continue;
        }
        std::memcpy(row, picture + int64_t(line) * kDvWidth + s->x, size_t(s->width) * 4);
        convert(s, row, s->width);
      }
    }
    pixmap_release(&s->second);
  }
  s->flags &= ~kDvFlagFrame;
  ++s->frames_done;
  s->target = nullptr;
}

}  // namespace

Status dv_decode_stream(const uint8_t* data, size_t size, uint32_t* target, int32_t width,
                        int32_t height, int32_t x, int32_t y, DvState** state, bool grey) {
  // This check precedes the freeing call too, so that call also needs a width and height of at
  // least 1.
  if (!state || width < 1 || height < 1) return STATUS_DENIED;
  if (!data) {
    if (*state) {
      dv_state_release(*state);
      std::free(*state);
      *state = nullptr;
    }
    return STATUS_OK;
  }
  // The rectangle must lie within the 720-word lines of the picture.
  if (!target || x < 0 || y < 0 || x + int64_t(width) > kDvWidth || y >= 576)
    return STATUS_DENIED;
  if (!*state) {
    auto* s = static_cast<DvState*>(std::malloc(sizeof(DvState)));
    if (!s) return STATUS_NO_MEMORY;
    dv_state_init(s, frame_to_target);
    // The grey choice is taken only when the state is created; later calls with the same state
    // keep it.
    s->flags |= kDvFlagNoSound | (grey ? kDvFlagGrey : 0);
    *state = s;
  }
  DvState* s = *state;
  // Target and rectangle are set anew on each call, so a frame begun in earlier pieces is
  // delivered according to the call that completes it.
  s->target = target;
  s->width = width;
  s->height = height;
  s->x = x;
  s->y = y;
  for (size_t at = 0; at + kDvBlockBytes <= size; at += kDvBlockBytes) {
    const Status status = dv_block_parse(s, data + at);
    if (status != STATUS_OK) {
      s->target = nullptr;
      return status;
    }
    // A null target here means that frame_to_target has delivered the picture during this block.
    if (!s->target) return STATUS_OK;
  }
  s->target = nullptr;
  return STATUS_CONTINUE;
}

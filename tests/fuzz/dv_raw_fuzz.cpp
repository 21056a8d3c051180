// Fuzzes the DIF block parser and video decoder on a raw DV stream: every completed frame is
// expanded and converted to pixels.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codecs/dv_block_parser.h"
#include "codecs/dv_video_decoder.h"

namespace {

void frame_done(DvState* s) {
  dv_segment_decode(s);
  if (!s->map.buffer) return;
  std::vector<uint32_t> out(size_t(kDvWidth) * s->lines);
  if (s->flags & kDvFlag420)
    dv_chroma_expand_420(s->map.buffer, int(s->lines), out.data());
  else
    dv_chroma_expand_411(s->map.buffer, int(s->lines), out.data());
  dv_ycrcb_to_rgb(out.data(), int64_t(out.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto* s = static_cast<DvState*>(std::malloc(sizeof(DvState)));
  dv_state_init(s, frame_done);
  for (size_t at = 0; at + kDvBlockBytes <= size; at += kDvBlockBytes) {
    const Status status = dv_block_parse(s, data + at);
    if (status != STATUS_OK && status != STATUS_NONE) break;
  }
  frame_done(s);
  dv_state_release(s);
  std::free(s);
  return 0;
}

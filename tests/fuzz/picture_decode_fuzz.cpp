// Fuzzes the testing decoders of stored picture data with hostile bytes: they must answer
// success or damage without reading or writing outside their buffers, and whatever they accept
// must be a picture that the encoder and the fast decoder reproduce.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"

namespace {

struct Start {
  Start() {
    init_mem();
    log_setup(0, nullptr);  // damage lines are expected by the thousand
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Start start;
  if (size < 4) return 0;
  int32_t width = 1 + data[0] % 48;
  int32_t height = data[1] % 40;
  int32_t reduced_width = 1 + data[2] % width;
  int32_t phases = data[3];
  size_t n = (size - 4) / 4;
  // The stored words in a block of exactly their size, so that any overread is caught.
  uint32_t* stored = static_cast<uint32_t*>(std::malloc(n * 4 + 1));
  std::memcpy(stored, data + 4, n * 4);

  size_t words = size_t(width) * size_t(height);
  std::vector<uint32_t> picture(words);
  int32_t rows = picture_decode(stored, picture.data(), int64_t(n), width, height, "fuzz");
  if (rows >= 0 && height > 0) {
    std::vector<uint32_t> again = picture;
    int64_t packed = picture_pack(again.data(), width, height);
    int64_t coded = picture_encode(again.data(), packed);
    std::vector<uint32_t> fast(words);
    // Fast decoder: the data was encoded by this program just now.
    if (picture_decode_fast(again.data(), fast.data(), coded, width, height) != rows) std::abort();
    expand_runs(fast.data(), width, height);
    std::vector<uint32_t> expanded(words);
    if (picture_decode_expand(stored, expanded.data(), int64_t(n), width, height, "fuzz") != 0)
      std::abort();
    if (fast != expanded) std::abort();
  }
  if (height > 0) {
    int32_t reduced_height = 1 + (phases >> 4) % height;
    ScaledDecodeRequest q{width, height, reduced_width, reduced_height, phases & 3,
                          (phases >> 2) & 3, width, height};
    size_t reduced_words = size_t(reduced_width) * size_t(reduced_height);
    std::vector<uint32_t> reduced(reduced_words);
    int32_t reduced_rows = picture_decode_scaled(&q, stored, reduced.data(), int64_t(n), "fuzz");
    if (reduced_rows > 0 && rows >= 0) {
      // The same reduction of the picture stored again, through the fast form (the data was
      // encoded by this program just now), must read back the same.
      std::vector<uint32_t> again = picture;
      int64_t coded = picture_encode(again.data(), picture_pack(again.data(), width, height));
      std::vector<uint32_t> fast(reduced_words);
      if (picture_decode_scaled_fast(&q, again.data(), fast.data(), coded) != reduced_rows)
        std::abort();
      expand_runs(reduced.data(), reduced_width, reduced_height);
      expand_runs(fast.data(), reduced_width, reduced_height);
      if (fast != reduced) std::abort();
    }
  }
  std::free(stored);
  return 0;
}

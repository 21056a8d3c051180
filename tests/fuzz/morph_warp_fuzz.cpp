// Fuzzes the morph warp and the mask column passes with hostile code maps, weight maps and mask
// settings: every layout and weight, the code map's alpha chain on its run-coded form, the three
// unfocus methods with any rates and map values, the mask alpha chain and union, and a mask
// picture placed by any geometry and tilt into a matte (every combine mode) and onto a target
// (every mask mode). Only the sanitizers judge: no read or write may leave the pictures.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/pixel_word.h"
#include "image/run_coded_image.h"
#include "renderer/column_unfocus.h"
#include "renderer/effect_chain.h"
#include "renderer/morph_render.h"
#include "renderer/morph_warp.h"
#include "renderer/picture_place.h"
#include "renderer/render_slot.h"
#include "renderer/unfocus_kernels.h"

namespace {

// Bytes of the input, read in order; zeros once it runs out.
struct Bytes {
  const uint8_t* data;
  size_t size, at = 0;
  uint32_t byte() { return at < size ? data[at++] : 0; }
  uint32_t word16() { return byte() << 8 | byte(); }
  uint32_t word32() { return word16() << 16 | word16(); }
};

void morph(Bytes& in, int64_t w, int64_t h) {
  const int64_t n = w * h;
  std::vector<Pixel16> picture(static_cast<size_t>(n)), result(static_cast<size_t>(n));
  for (Pixel16& p : picture) p = {uint16_t(in.word16()), uint16_t(in.byte()), 0, uint16_t(in.byte())};
  std::vector<uint32_t> codes(static_cast<size_t>(n));
  for (uint32_t& c : codes) c = in.word32();
  if (in.byte() & 1) {
    // Through the run-coded form and the alpha chain, as a morph item's code map goes. Words of
    // 0x7FFF and below are run counts in that form, never pixel words: a decoded map holds the
    // transparent word in their place.
    for (uint32_t& c : codes)
      if (c <= kRunCountMax) c = 0x0000FFFF;
    compress_runs(codes.data(), int32_t(w), int32_t(h));
    const MorphAlpha alpha{in.byte() & 1, in.byte(), in.word16(), in.byte() & 1 ? 256 : in.byte(),
                           in.byte(),     in.byte()};
    morph_codes_prepare(codes.data(), int32_t(w), int32_t(h), alpha);
  }
  std::vector<uint16_t> weights(static_cast<size_t>(n));
  for (uint16_t& v : weights) v = uint16_t(in.word16());
  const uint32_t choice = in.byte();
  const MorphJob job{picture.data(),    result.data(), codes.data(),     (choice & 1) ? weights.data() : nullptr, w, h,
                     (choice >> 1) & 3, in.word16(),   (choice & 8) != 0};
  morph_apply(&job);
  for (bool wide : {false, true}) {
    warp_uniform(picture.data(), result.data(), codes.data(), in.word32(), 0, w, h, h, in.word16());
    BandRecord bands[3];
    warp_bands_prepare(bands, 3, codes.data(), w, h, wide);
    const WarpJob band_job{picture.data(), result.data(), weights.data(), in.word16(), bands, w, h, 3};
#pragma omp parallel num_threads(3)
    {
      if (wide)
        warp_weight_map_wide_part(&band_job);
      else
        warp_full_part(&band_job);
    }
  }
}

void unfocus(Bytes& in, int64_t w, int64_t h) {
  const int64_t n = w * h;
  std::vector<Pixel16> frame(static_cast<size_t>(n)), second(static_cast<size_t>(n));
  for (Pixel16& p : frame) p = {uint16_t(in.word16()), uint16_t(in.word16()), uint16_t(in.byte()), 0};
  for (Pixel16& p : second) p.a = uint16_t(in.word16());
  std::vector<uint16_t> map(static_cast<size_t>(n));
  for (uint16_t& v : map) v = uint16_t(in.word16());
  const int64_t rate = in.word32(), shift = in.byte() % 40;
  unfocus_smear_rows(frame.data(), map.data(), w, h, rate, shift);
  unfocus_peel_columns(frame.data(), map.data(), w, h, w, rate, shift);
  UnfocusKernelTable table{};
  if (unfocus_kernels_prepare(map.data(), &table, n, 0, int64_t(in.word32() & 0xFFFFFF)) == STATUS_OK) {
    std::vector<BlurAccumulator> work(static_cast<size_t>(w > h ? w : h));
    unfocus_scatter_rows(frame.data(), map.data(), &table, work.data(), w, h);
    unfocus_scatter_columns(frame.data(), map.data(), &table, work.data(), w, h, w);
  }
  for (KernelSlot& s : table.slots) std::free(s.kernel);
  const MaskChainJob chain{frame.data(),          n,           in.word16(), in.byte(),
                           in.word16(),           in.word16(), in.word16(), in.word16() + (in.byte() & 1),
                           uint8_t(in.byte() & 1)};
  mask_alpha_chain_part(&chain, 0, 1);
  alpha_union_run(frame.data(), second.data(), n);
  // The mask column passes on the target: the matte, and the unfocus map by every method and
  // focus mode with a hostile aspect fraction.
  matte_alpha_apply(frame.data(), map.data(), n);
  const uint32_t mode = in.byte() & 0xF;
  unfocus_map_blur(frame.data(), map.data(), w, h, int64_t(in.word16()) * (in.byte() & 3), mode, in.byte() & 1);
}

// A signed offset or axis from two bytes: -128 .. 128 in steps of 1/256.
double coordinate(Bytes& in) { return double(int16_t(in.word16())) / 256; }

// A mask picture placed into a w x h matte by the alpha map and a combine mode, and onto a w x h
// target by a mask mode, through a hostile placement and tilt, as the mask column passes place
// their columns; then the matte applied to the target.
void mask_placements(Bytes& in, int64_t w, int64_t h) {
  const int64_t sw = 1 + in.byte() % 16, sh = 1 + in.byte() % 16;
  std::vector<Pixel16> source(static_cast<size_t>(sw * sh)), target(static_cast<size_t>(w * h));
  for (Pixel16& p : source) p = {uint16_t(in.word16()), uint16_t(in.byte() << 8), 0, uint16_t(in.byte())};
  for (Pixel16& p : target) p = {uint16_t(in.word16()), 0x8000, 0x8000, 0x8000};
  std::vector<uint16_t> matte(static_cast<size_t>(w * h));
  Placement p{};
  p.centre_x = coordinate(in), p.centre_y = coordinate(in);
  p.axis_p[0] = coordinate(in), p.axis_p[1] = coordinate(in);
  p.axis_q[0] = coordinate(in), p.axis_q[1] = coordinate(in);
  p.source_width = sw, p.source_height = sh;
  p.source_aspect = aspect_fraction_checked(sw, sh, in.word16());
  p.target_width = w, p.target_height = h;
  p.target_aspect = aspect_fraction_checked(w, h, in.word16());
  const bool tilted = in.byte() & 1;
  const TiltRecord tilt{coordinate(in) / 64, coordinate(in) / 64, coordinate(in) / 64, coordinate(in) / 64};
  const int32_t combine = 1 + int32_t(in.byte() % 5), mask = 6 + int32_t(in.byte() % 3);
  // Each placement may convert or reduce the source in place: every one starts from a copy.
  auto place = [&](void* into, int32_t kind) {
    std::vector<Pixel16> copy = source;
    Placement q = p;
    q.source_pixels = copy.data();
    q.target_pixels = into;
    placement_corners(&q);
    if (kind == 0)
      placement_alpha_map(&q, nullptr, tilted ? &tilt : nullptr);
    else
      picture_place(&q, nullptr, kind, tilted ? &tilt : nullptr);
  };
  place(matte.data(), 0);
  place(matte.data(), combine);
  place(target.data(), mask);
  matte_alpha_apply(target.data(), matte.data(), w * h);
}

// Work-map sizing from 16-bit sizes: refused (1000) above the cap, never an undersized count.
void sizing(Bytes& in) {
  const int64_t w = in.word16(), h = in.word16(), words_per_pixel = 1 + in.byte() % 4;
  int64_t words = 0;
  if (render_map_words(w, h, words_per_pixel, &words) == STATUS_OK &&
      (words != w * h * words_per_pixel || w * h > kRenderPixelsMost))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in{data, size};
  const int64_t w = 1 + in.byte() % 24, h = 1 + in.byte() % 24;
  morph(in, w, h);
  unfocus(in, w, h);
  mask_placements(in, w, h);
  sizing(in);
  return 0;
}

// Unfocus kernels: level i of the map (its high byte) blurs with strength key / (65537 - 256 i),
// the lowest level not at all. The passes: the Gaussian scatter spreads every pixel over its kernel
// into the line's accumulators before writing the line back; the smear and the peel are the
// spreading and feather sweeps with a step weight read from the map at each pixel, seeking from the
// start of the line and coming back from its end.
#include "renderer/unfocus_kernels.h"

#include <omp.h>

#include <algorithm>

#include "renderer/gaussian_blur.h"
#include "renderer/parallel_parts.h"
#include "renderer/soften_sweep.h"

// Blurs a frame in place by an amount read from a map at each pixel, and joins the alpha of two
// runs. The scatter needs its kernels prepared beforehand, while the smear and peel work out a
// step weight as they go and share their line, band and thread code. Each method filters rows
// first, then filters columns of that result, so the parallel bodies wait at a barrier between the
// two. Frame and map pointers are moved by the same offsets, so an index always means the same
// pixel in both.
Status unfocus_kernels_prepare(const uint16_t* map, UnfocusKernelTable* table, int64_t n, int64_t old_key,
                               int64_t new_key) {
  if (old_key != new_key) {
    for (KernelSlot& slot : table->slots) slot.length = 0;
    table->key = new_key;
  }
  for (int64_t k = 0; k < n; ++k) {
    const uint32_t v = map[k], i = v >> 8;
    KernelSlot& slot = table->slots[i];
    if (slot.length != 0) continue;
    uint64_t strength = 0;
    // The divisor shrinks as the level rises, so higher levels blur more: with key 652810, level 1
    // divides by 65281 and gets strength 10, level 255 divides by 257 and gets 2540. The lower
    // bound of 1 keeps a small key from turning a level above 0 into strength 0.
    if (v >= 256)
      strength = std::clamp<uint64_t>(static_cast<uint64_t>(std::max<int64_t>(new_key, 0)) / (65537 - 256 * i), 1,
                                      kGaussianStrongest);
    const int64_t length = gaussian_kernel_build(strength, &slot.kernel, &slot.capacity, kUnfocusKernelTotal);
    // The slot's length is still 0 here, so a later call with the same key tries this level again.
    if (length == 0) return STATUS_NO_MEMORY;
    slot.length = length;
  }
  return STATUS_OK;
}

namespace {

using I = int64_t;

// The step weight of the exponential methods at map value v.
struct MapRate {
  const uint16_t* map;
  I stride, rate, shift;
  // A higher map value gives a smaller weight. With rate 32768 and shift 16, map 0 gives 32767,
  // while map 65535 gives 0 and is raised to 256.
  I operator()(I i) const { return std::clamp<I>(((65535 - I{map[i * stride]}) * rate) >> shift, 256, 32768); }
};

// One line under a map-driven sweep: forward from the first pixel while seeking, then back from
// the last pixel with the state reached.
template <bool Smear>
void rate_line(Pixel16* line, const uint16_t* map, I n, I stride, I rate, I shift) {
  if (n < 1) return;
  const MapRate r{map, stride, rate, shift};
  sweeps::Running run{};
  run.skipping = true;
  const sweeps::Sweep ahead{line, stride, 0, n, 1};
  // For n = 5 the forward sweep gets 0, 5, 1 and this one 4, -1, -1: the end index lies one step
  // past the last pixel in either direction.
  const sweeps::Sweep back{line, stride, n - 1, -1, -1};
  if constexpr (Smear) {
    sweeps::spread_sweep(ahead, run, r);
    // If the forward sweep ended with no alpha in its state, the way back has nothing to carry and
    // must seek again from the last pixel.
    if (run.alpha == 0) run.skipping = true;
    sweeps::spread_sweep(back, run, r);
  } else {
    sweeps::feather_sweep(ahead, run, r);
    if (run.alpha == 0) run.skipping = true;
    sweeps::feather_sweep(back, run, r);
  }
}

template <bool Smear>
void rate_rows(Pixel16* frame, const uint16_t* map, I width, I rows, I rate, I shift) {
  for (I y = 0; y < rows; ++y) rate_line<Smear>(frame + y * width, map + y * width, width, 1, rate, shift);
}

template <bool Smear>
void rate_columns(Pixel16* frame, const uint16_t* map, I columns, I height, I stride, I rate, I shift) {
  for (I x = 0; x < columns; ++x) rate_line<Smear>(frame + x, map + x, height, stride, rate, shift);
}

template <bool Smear>
void rate_part(const UnfocusRateJob* job) {
  const I t = omp_get_thread_num(), n = omp_get_num_threads();
  const I w = job->width, h = job->height;
  // Multiplying before dividing makes neighbouring bands meet without gap or overlap: 10 rows over
  // 4 threads give 0-2, 2-5, 5-7 and 7-10.
  const I top = t * h / n, bottom = (t + 1) * h / n;
  rate_rows<Smear>(job->frame + top * w, job->map + top * w, w, bottom - top, job->row_rate, job->row_shift);
#pragma omp barrier
  // Columns cross the row bands of every thread, so this pass may start only after the barrier.
  const I left = t * w / n, right = (t + 1) * w / n;
  rate_columns<Smear>(job->frame + left, job->map + left, right - left, h, w, job->column_rate, job->column_shift);
}

// The kernel of map value v; a level the table lacks leaves the pixel where it is.
const GaussianEntry* level_kernel(const UnfocusKernelTable* table, uint16_t v, I* length) {
  // Its one weight equals the total of a built kernel, so a pixel of an absent level counts as
  // much as its neighbours in the weight sums.
  static const GaussianEntry centre{kUnfocusKernelTotal, 1.0};
  const KernelSlot& slot = table->slots[v >> 8];
  if (slot.length < 1 || slot.kernel == nullptr) {
    *length = 1;
    return &centre;
  }
  *length = slot.length;
  return slot.kernel;
}

void scatter_add(BlurAccumulator& s, const Pixel16& p, uint64_t k) {
  // The weight is counted even for a transparent pixel, which is how such pixels thin out the
  // alpha around them. Their colour is left out because the colour sums are scaled by alpha.
  s.sums[0] += k;
  const uint64_t l = uint64_t{p.a} * k;
  if (l == 0) return;
  s.sums[1] += l;
  s.sums[2] += (l * p.r) >> 16;
  s.sums[3] += (l * p.g) >> 16;
  s.sums[4] += (l * p.b) >> 16;
}

void scatter_line(Pixel16* line, const uint16_t* map, I n, I stride, const UnfocusKernelTable* table,
                  BlurAccumulator* work) {
  // The accumulators are cleared for each line, so one work buffer serves a whole band. The line
  // itself is written only after every pixel has been spread, since later pixels must still be
  // read unblurred.
  for (I x = 0; x < n; ++x) work[x] = BlurAccumulator{};
  for (I x = 0; x < n; ++x) {
    const Pixel16& p = line[x * stride];
    I length;
    const GaussianEntry* k = level_kernel(table, map[x * stride], &length);
    scatter_add(work[x], p, k[0].weight);
    for (I j = 1; j < length; ++j) {
      // The kernel is stored as one half, with entry j used on both sides. Weight falling beyond
      // the ends of the line is dropped, and the later division by the weight that did arrive
      // makes up for it.
      if (x - j >= 0) scatter_add(work[x - j], p, k[j].weight);
      if (x + j < n) scatter_add(work[x + j], p, k[j].weight);
    }
  }
  for (I x = 0; x < n; ++x) {
    Pixel16& p = line[x * stride];
    const BlurAccumulator& s = work[x];
    if (s.sums[0] == 0) {
      p.a = 0;
      continue;
    }
    p.a = static_cast<uint16_t>(s.sums[1] / s.sums[0]);
    // No visible pixel reached this one: it is transparent and keeps its colour words.
    const uint64_t d = (s.sums[1] + 0xFFFF) >> 16;
    // d is the alpha sum on the same 1/65536 scale as the colour sums, rounded up. Rounding up
    // keeps each quotient within 65535 and makes d zero only when the alpha sum is zero.
    if (d == 0) continue;
    p.r = static_cast<uint16_t>(s.sums[2] / d);
    p.g = static_cast<uint16_t>(s.sums[3] / d);
    p.b = static_cast<uint16_t>(s.sums[4] / d);
  }
}

uint16_t alpha_union(uint64_t d, uint64_t s) {
  if (s == 0) return static_cast<uint16_t>(d);
  if (s == 0xFFFF || d == 0) return static_cast<uint16_t>(s);
  // With d = s = 32768 this adds (16384 x 32767) >> 15 = 16383 and gives 49151. The added part
  // stays below 65535 - d, so the sum fits 16 bits.
  return static_cast<uint16_t>(d + (((s >> 1) * (0xFFFF - d)) >> 15));
}

}  // namespace

void unfocus_scatter_rows(Pixel16* frame, const uint16_t* map, const UnfocusKernelTable* table,
                          BlurAccumulator* work, int64_t width, int64_t rows) {
  for (I y = 0; y < rows; ++y) scatter_line(frame + y * width, map + y * width, width, 1, table, work);
}

// Here `work` must hold `height` accumulators, whereas the row pass needs `width`.
void unfocus_scatter_columns(Pixel16* frame, const uint16_t* map, const UnfocusKernelTable* table,
                             BlurAccumulator* work, int64_t columns, int64_t height, int64_t stride) {
  for (I x = 0; x < columns; ++x) scatter_line(frame + x, map + x, height, stride, table, work);
}

void unfocus_smear_rows(Pixel16* frame, const uint16_t* map, int64_t width, int64_t rows, int64_t rate,
                        int64_t shift) {
  rate_rows<true>(frame, map, width, rows, rate, shift);
}

void unfocus_smear_columns(Pixel16* frame, const uint16_t* map, int64_t columns, int64_t height, int64_t stride,
                           int64_t rate, int64_t shift) {
  rate_columns<true>(frame, map, columns, height, stride, rate, shift);
}

void unfocus_peel_rows(Pixel16* frame, const uint16_t* map, int64_t width, int64_t rows, int64_t rate,
                       int64_t shift) {
  rate_rows<false>(frame, map, width, rows, rate, shift);
}

void unfocus_peel_columns(Pixel16* frame, const uint16_t* map, int64_t columns, int64_t height, int64_t stride,
                          int64_t rate, int64_t shift) {
  rate_columns<false>(frame, map, columns, height, stride, rate, shift);
}

void unfocus_smear_part(const UnfocusRateJob* job) { rate_part<true>(job); }

void unfocus_peel_part(const UnfocusRateJob* job) { rate_part<false>(job); }

void unfocus_scatter_part(const UnfocusScatterJob* job) {
  const I t = omp_get_thread_num();
  // Each working thread owns one slice of `work`, so a team larger than planned must leave its
  // extra threads idle. Bands are divided by m rather than the team size, so the frame is still
  // covered.
  const I m = std::min<I>(job->threads, omp_get_num_threads());
  const I w = job->width, h = job->height;
  if (t < m) {
    const I top = t * h / m, bottom = (t + 1) * h / m;
    unfocus_scatter_rows(job->frame + top * w, job->map + top * w, job->row_table, job->work + t * job->slice, w,
                         bottom - top);
  }
#pragma omp barrier
  if (t < m) {
    const I left = t * w / m, right = (t + 1) * w / m;
    unfocus_scatter_columns(job->frame + left, job->map + left, job->column_table, job->work + t * job->slice,
                            right - left, h, w);
  }
}

void alpha_union_part(const AlphaUnionJob* job, int32_t thread, int32_t threads) {
  const Slice s = slice_of(job->count, thread, threads);
  for (I i = s.first; i < s.first + s.count; ++i) job->first[i].a = alpha_union(job->first[i].a, job->second[i].a);
}

void alpha_union_run(Pixel16* first, const Pixel16* second, int64_t count) {
  if (count < 1) return;
  const AlphaUnionJob job{first, second, count};
  parts_run_or_inline(count >> 12, alpha_union_part, &job);
}

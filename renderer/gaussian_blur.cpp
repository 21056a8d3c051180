// The Gaussian blur: kernels built in doubles and carried into integer weights with the
// rounding error passed on, then integer passes that gather each target's sums into the line's
// accumulators before writing the line back.
#include "renderer/gaussian_blur.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/log.h"
#include "renderer/parallel_parts.h"
#include "renderer/placement.h"

namespace {

// The floor of 1 keeps every strength apart from key 0, which marks an empty kernel slot; the
// ceiling bounds the table at 524287 / 200 + 2 = 2623 entries.
uint64_t clamp_strength(uint64_t s) { return std::clamp<uint64_t>(s, 1, kGaussianStrongest); }

// x / (a + 1) without a division by zero when a + 1 wraps.
uint64_t per_strength(uint64_t x, uint64_t a) { return a + 1 == 0 ? 0 : x / (a + 1); }

// The sums of target x of a line of n pixels `stride` apart.
inline BlurAccumulator gather(const Pixel16* line, int64_t n, int64_t stride, const GaussianEntry* kernel,
                              int64_t length, int64_t x) {
  BlurAccumulator s{};
  // The window is cut at the line's ends, so the distance to x stays below length and no weight
  // past the used part of the kernel is read.
  const int64_t first = std::max<int64_t>(0, x - length + 1), last = std::min<int64_t>(n - 1, x + length - 1);
  for (int64_t i = first; i <= last; ++i) {
    const uint64_t w = kernel[i < x ? x - i : i - x].weight;
    // Counted before the alpha test: transparent pixels thin the target's alpha, while places
    // beyond the line's ends add nothing and so do not fade the borders.
    s.sums[0] += w;
    const Pixel16& p = line[i * stride];
    if (p.a == 0) continue;
    const uint64_t t = uint64_t{p.a} * w;
    s.sums[1] += t;
    s.sums[2] += (t * p.r) >> 16;
    s.sums[3] += (t * p.g) >> 16;
    s.sums[4] += (t * p.b) >> 16;
  }
  return s;
}

// A target that no visible pixel reaches is transparent itself and keeps its colour words.
inline void write_back(Pixel16& p, const BlurAccumulator& s) {
  if (s.sums[0] == 0 || s.sums[1] == 0) {
    p.a = 0;
    return;
  }
  p.a = static_cast<uint16_t>(s.sums[1] / s.sums[0]);
  // The colour sums were shifted down by 16 bits, so their divisor is the alpha sum shifted
  // likewise. Rounding up keeps it above zero and each quotient within 65535.
  const uint64_t m = (s.sums[1] + 65535) >> 16;
  p.r = static_cast<uint16_t>(s.sums[2] / m);
  p.g = static_cast<uint16_t>(s.sums[3] / m);
  p.b = static_cast<uint16_t>(s.sums[4] / m);
}

void blur_line(Pixel16* line, int64_t n, int64_t stride, const GaussianEntry* kernel, int64_t length,
               BlurAccumulator* work) {
  // Every target is gathered before any pixel is written, because neighbouring targets still need
  // the unblurred values.
  for (int64_t x = 0; x < n; ++x) work[x] = gather(line, n, stride, kernel, length, x);
  for (int64_t x = 0; x < n; ++x) write_back(line[x * stride], work[x]);
}

// The kernel of strength s in the slot, built there when it holds another; false when memory
// runs out (the slot is then empty).
bool slot_kernel(GaussianKernelSlot* slot, uint64_t s) {
  if (slot->key == static_cast<int64_t>(s) && slot->slot.length > 0) return true;
  slot->slot.length = gaussian_kernel_build(s, &slot->slot.kernel, &slot->slot.capacity, kGaussianTotal);
  // A failed build leaves key 0 and length 0, so the next call builds again.
  slot->key = slot->slot.length > 0 ? static_cast<int64_t>(s) : 0;
  return slot->slot.length > 0;
}

}  // namespace

bool blur_work_reserve(RendererShared* shared, int64_t count) {
  if (shared->blur_work_capacity >= count) return true;
  // The old sums are not carried over, and the buffer may move: read the pointer from the shared
  // state only after reserving.
  std::free(shared->blur_work);
  shared->blur_work = static_cast<BlurAccumulator*>(std::malloc(static_cast<size_t>(count) * sizeof(BlurAccumulator)));
  shared->blur_work_capacity = shared->blur_work ? count : 0;
  return shared->blur_work != nullptr;
}

int64_t gaussian_kernel_build(uint64_t s, GaussianEntry** table, int64_t* allocated, uint64_t total) {
  const int64_t n = static_cast<int64_t>(s / 200) + 2;
  if (*table == nullptr || *allocated < n) {
    std::free(*table);
    *table = static_cast<GaussianEntry*>(std::malloc(static_cast<size_t>(n) * sizeof(GaussianEntry)));
    *allocated = *table ? n : 0;
    if (*table == nullptr) return 0;
  }
  GaussianEntry* k = *table;
  const double d = static_cast<double>(s) / 128.0 + 1.0;
  double sum = 0;
  // From the tail inwards, so the smallest values are summed first and are not lost to rounding
  // against the large ones.
  for (int64_t i = n - 1; i >= 0; --i) {
    const double r = (2.0 * static_cast<double>(i) + 1.0) / d;
    k[i].value = std::exp(-4.0 * r * r);
    sum += k[i].value;
  }
  // Half the centre plus one side is half of the symmetric kernel, so it is scaled to half the
  // total.
  const double unit = (sum - k[0].value / 2) / (static_cast<double>(total) / 2);
  double carry = 0;
  int64_t length = n;
  uint64_t outer = 0;
  for (int64_t i = 1; i < n; ++i) {
    const double w = std::trunc((k[i].value + carry) / unit);
    // The first weight that truncates to zero ends the kernel; entries from there on hold no valid
    // weight. Strength 1 stops at i = 1, leaving a lone centre with the whole total, which changes
    // no visible pixel.
    if (w <= 0) {
      length = i;
      break;
    }
    carry += k[i].value - w * unit;
    k[i].weight = static_cast<uint64_t>(w);
    outer += k[i].weight;
  }
  // The centre takes whatever the truncated sides leave, so the weights add up to total exactly.
  k[0].weight = total - 2 * outer;
  return length;
}

GaussianStrengths gaussian_strengths(int64_t width, int64_t height, uint64_t a, int64_t d, int32_t k) {
  GaussianStrengths out{};
  // A larger a blurs less: height 1080 with k = 14 gives 17694720, which a = 99 divides by 100 to
  // 176947, while a = 0 is clamped to 524287.
  out.vertical = clamp_strength(per_strength(static_cast<uint64_t>(height) << k, a));
  out.horizontal = out.vertical;
  if (d == aspect_fraction(width, height)) return out;
  const uint64_t ratio = static_cast<uint64_t>(d * 512 / (65536 - d));  // at least 1 for a checked d
  // The ratio counts in 1/512, so d = 32768 gives 512. A 1920 x 1080 picture with that d, k = 14
  // and a = 99 gets 314572 across against 176947 down.
  out.horizontal = clamp_strength(per_strength(((static_cast<uint64_t>(width) << k) / ratio) * 512, a));
  return out;
}

void gaussian_rows(Pixel16* picture, const GaussianEntry* kernel, BlurAccumulator* work, int64_t width, int64_t rows,
                   int64_t length) {
  for (int64_t y = 0; y < rows; ++y) blur_line(picture + y * width, width, 1, kernel, length, work);
}

void gaussian_columns(Pixel16* top, const GaussianEntry* kernel, BlurAccumulator* work, int64_t columns,
                      int64_t height, int64_t stride, int64_t length) {
  for (int64_t x = 0; x < columns; ++x) blur_line(top + x, height, stride, kernel, length, work);
}

void gaussian_part(const GaussianJob* job) {
  const int64_t t = omp_get_thread_num();
  // The runtime may grant fewer threads than requested; the shares are cut by the real number so
  // that no line is left out.
  const int64_t m = std::min<int64_t>(job->threads, omp_get_num_threads());
  // A surplus thread skips the work but must still arrive at the barrier, or the others would wait
  // forever.
  if (t < m) {
    // Neighbouring shares meet without gap or overlap: 10 rows over 3 threads become 0-2, 3-5 and
    // 6-9.
    const int64_t first = t * job->height / m, end = (t + 1) * job->height / m;
    gaussian_rows(job->picture + first * job->width, job->row_kernel, job->work + t * job->slice, job->width,
                  end - first, job->row_length);
  }
#pragma omp barrier
  // Each column crosses the rows of all threads, so this pass may start only when the whole row
  // pass is done.
  if (t < m) {
    const int64_t first = t * job->width / m, end = (t + 1) * job->width / m;
    gaussian_columns(job->picture + first, job->column_kernel, job->work + t * job->slice, end - first, job->height,
                     job->width, job->column_length);
  }
}

Status gaussian_blur(Pixel16* picture, uint64_t a, int64_t width, int64_t height, int64_t d, int32_t k) {
  if (width < 1 || height < 1) return STATUS_OK;
  RendererShared* shared = renderer_shared();
  const GaussianStrengths s = gaussian_strengths(width, height, a, aspect_fraction_checked(width, height, d), k);
  // Both kernels and the work buffer are obtained before the first pixel is changed, which is what
  // keeps the picture untouched on failure.
  if (!slot_kernel(&shared->gaussian_vertical, s.vertical)) return STATUS_NO_MEMORY;
  const GaussianKernelSlot* row_slot = &shared->gaussian_vertical;
  // Equal strengths share the vertical slot's kernel; different ones need a slot each, since both
  // kernels are in use during one blur.
  if (s.horizontal != s.vertical) {
    if (!slot_kernel(&shared->gaussian_horizontal, s.horizontal)) return STATUS_NO_MEMORY;
    row_slot = &shared->gaussian_horizontal;
  }
  const GaussianKernelSlot* column_slot = &shared->gaussian_vertical;
  // One accumulator slice serves both passes, so it must hold the longer side.
  const int64_t line = std::max(width, height);
  const int32_t threads = renderer_threads(std::min(width, height) >> 6);
  if (threads < 2) {
    if (!blur_work_reserve(shared, line)) return STATUS_NO_MEMORY;
    gaussian_rows(picture, row_slot->slot.kernel, shared->blur_work, width, height, row_slot->slot.length);
    gaussian_columns(picture, column_slot->slot.kernel, shared->blur_work, width, height, width,
                     column_slot->slot.length);
    return STATUS_OK;
  }
  // Each thread needs its own line of accumulators, and the job below must take the pointer after
  // this call.
  if (!blur_work_reserve(shared, threads * line)) return STATUS_NO_MEMORY;
  const GaussianJob job{picture,
                        width,
                        height,
                        row_slot->slot.kernel,
                        row_slot->slot.length,
                        column_slot->slot.kernel,
                        column_slot->slot.length,
                        shared->blur_work,
                        line,
                        threads};
#pragma omp parallel num_threads(threads)
  gaussian_part(&job);
  return STATUS_OK;
}

void frame_blur(CompositorContext* context, Pixel16* frame, int64_t width, int64_t height, int64_t aspect) {
  const int64_t level = context->frame_blur_level;
  // A negative level would turn into a huge unsigned strength in the cast below.
  if (level == kNoFrameBlur || level < 0) return;
  if (gaussian_blur(frame, static_cast<uint64_t>(level), width, height, aspect, 14) != STATUS_OK)
    log_error("Renderer: no memory for the frame blur; the frame stays sharp");
}

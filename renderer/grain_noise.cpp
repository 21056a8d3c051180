// Grain and packing of a rendered frame. On processors with AVX2 both run eight pixels at a
// time: the grain sequence is carried in 24 lanes, each 24 steps ahead per round, so every
// pixel gets the value a serial pass would give it.
#include "renderer/grain_noise.h"

#include <immintrin.h>

#include <cstring>

#include "foundation/cpu_features.h"
#include "renderer/group_stack.h"
#include "renderer/parallel_parts.h"

namespace {

// One noise value from the next state of the sequence.
inline int32_t grain_value(uint32_t* d, int64_t amplitude) {
  *d = grain_step(*d);
  return static_cast<int32_t>(((amplitude * (*d >> 5)) >> 15) - amplitude);
}

inline uint16_t grained(uint16_t v, int32_t noise) {
  const int32_t r = v + noise;
  return static_cast<uint16_t>(r < 0 ? 0 : r > 65535 ? 65535 : r);
}

// Three values of the sequence onto the colour words of one pixel, or of two that share them.
inline void grain_pixels(Pixel16* p, Pixel16* twin, uint32_t* d, int64_t amplitude) {
  const int32_t nr = grain_value(d, amplitude), ng = grain_value(d, amplitude), nb = grain_value(d, amplitude);
  p->r = grained(p->r, nr), p->g = grained(p->g, ng), p->b = grained(p->b, nb);
  if (twin) twin->r = grained(twin->r, nr), twin->g = grained(twin->g, ng), twin->b = grained(twin->b, nb);
}

// The amplitudes whose products with the 16-bit sequence values stay within 32-bit lanes.
constexpr int64_t kLaneAmplitude = 32767;

#define TAMLO_AVX2 __attribute__((target("avx2"), always_inline)) inline

// The noise values of eight sequence values.
TAMLO_AVX2 __m256i noise_of(__m256i d, __m256i amplitude) {
  return _mm256_sub_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(amplitude, _mm256_srli_epi32(d, 5)), 15), amplitude);
}

// Eight sequence values each moved on by the steps of (mul, add).
TAMLO_AVX2 __m256i sequence_ahead(__m256i d, __m256i mul, __m256i add) {
  return _mm256_and_si256(_mm256_add_epi32(_mm256_mullo_epi32(d, mul), add), _mm256_set1_epi32(0x1FFFFF));
}

// The noise of eight pixels from their red, green and blue sequence values, as the Pixel16
// words (0, r, g, b) of pixels 0-3 and 4-7.
TAMLO_AVX2 void noise_words(__m256i r, __m256i g, __m256i b, __m256i amplitude, __m256i* low, __m256i* high) {
  const __m256i nb = noise_of(b, amplitude);
  const __m256i rg = _mm256_packs_epi32(noise_of(r, amplitude), noise_of(g, amplitude));  // r0-3 g0-3 | r4-7 g4-7
  const __m256i bb = _mm256_packs_epi32(nb, nb);                                           // b0-3 b0-3 | b4-7 b4-7
  const __m256i ar = _mm256_unpacklo_epi16(_mm256_setzero_si256(), rg);  // 0 r0 0 r1 ...
  const __m256i gb = _mm256_unpackhi_epi16(rg, bb);                       // g0 b0 g1 b1 ...
  const __m256i p01 = _mm256_unpacklo_epi32(ar, gb), p23 = _mm256_unpackhi_epi32(ar, gb);
  *low = _mm256_permute2x128_si256(p01, p23, 0x20);
  *high = _mm256_permute2x128_si256(p01, p23, 0x31);
}

// Four pixels plus their noise, each word saturated to 0..65535.
TAMLO_AVX2 void add_noise(Pixel16* p, __m256i noise) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i up = _mm256_max_epi16(noise, zero), down = _mm256_max_epi16(_mm256_sub_epi16(zero, noise), zero);
  auto* at = reinterpret_cast<__m256i*>(p);
  _mm256_storeu_si256(at, _mm256_subs_epu16(_mm256_adds_epu16(_mm256_loadu_si256(at), up), down));
}

// Grain onto `count` pixels from p (and their twins at p + twin when twin is not 0) from state
// d; answers the state after them.
uint32_t grain_run_plain(Pixel16* p, int64_t twin, int64_t count, uint32_t d, int64_t amplitude) {
  for (int64_t i = 0; i < count; ++i, ++p) grain_pixels(p, twin ? p + twin : nullptr, &d, amplitude);
  return d;
}

// The same, eight pixels at a time.
__attribute__((target("avx2"))) uint32_t grain_run_avx2(Pixel16* p, int64_t twin, int64_t count, uint32_t d,
                                                        int64_t amplitude) {
  const int64_t rounds = count / 8;
  if (rounds > 0) {
    alignas(32) uint32_t lanes[3][8];
    uint32_t s = d;
    for (int k = 0; k < 8; ++k)
      for (int c = 0; c < 3; ++c) lanes[c][k] = s = grain_step(s);
    const uint32_t ahead_c = grain_jump(0, 24);
    const __m256i mul = _mm256_set1_epi32(int32_t((grain_jump(1, 24) - ahead_c) & 0x1FFFFF));
    const __m256i add = _mm256_set1_epi32(int32_t(ahead_c));
    const __m256i amp = _mm256_set1_epi32(int32_t(amplitude));
    __m256i r = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes[0]));
    __m256i g = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes[1]));
    __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes[2]));
    for (int64_t i = 0; i < rounds; ++i, p += 8) {
      __m256i low, high;
      noise_words(r, g, b, amp, &low, &high);
      add_noise(p, low);
      add_noise(p + 4, high);
      if (twin) {
        add_noise(p + twin, low);
        add_noise(p + twin + 4, high);
      }
      d = uint32_t(_mm256_extract_epi32(b, 7));
      r = sequence_ahead(r, mul, add), g = sequence_ahead(g, mul, add), b = sequence_ahead(b, mul, add);
    }
  }
  return grain_run_plain(p, twin, count - rounds * 8, d, amplitude);
}

const bool kHasAvx2 = cpu_has_avx2();

uint32_t grain_run(Pixel16* p, int64_t twin, int64_t count, uint32_t d, int64_t amplitude) {
  if (kHasAvx2 && amplitude >= 0 && amplitude <= kLaneAmplitude) return grain_run_avx2(p, twin, count, d, amplitude);
  return grain_run_plain(p, twin, count, d, amplitude);
}

struct GrainJob {
  Pixel16* frame;
  int64_t width, height;
  int64_t amplitude;
  uint32_t seed;
  int32_t pairing;
};

// Share t of T: a slice of the pixels (unpaired), of the rows (side by side) or of the top half's
// pixels (over-under), starting from the sequence's state at that place.
void grain_part(const GrainJob* job, int32_t thread, int32_t threads) {
  const int64_t w = job->width, h = job->height;
  Pixel16* f = job->frame;
  if (job->pairing == kGrainSideBySide) {
    const int64_t half = w >> 1, right = w - half;
    const Slice s = slice_of(h, thread, threads);
    uint32_t d = grain_jump(job->seed, uint64_t(3) * uint64_t(half + (w & 1)) * uint64_t(s.first));
    for (int64_t y = s.first; y < s.first + s.count; ++y) {
      Pixel16* row = f + y * w;
      d = grain_run(row, right, half, d, job->amplitude);
      if (w & 1) grain_pixels(row + half, nullptr, &d, job->amplitude);
    }
    return;
  }
  if (job->pairing == kGrainOverUnder) {
    // Pixel k of the top half shares its values with pixel k + top; the middle row of an odd
    // height, pixel k >= top at f + top + k, has its own.
    const int64_t top = (h >> 1) * w, last = (h & 1) ? w : 0;
    const Slice s = slice_of(top + last, thread, threads);
    uint32_t d = grain_jump(job->seed, uint64_t(3) * uint64_t(s.first));
    const int64_t end = s.first + s.count, paired_end = end < top ? end : top;
    if (s.first < paired_end) d = grain_run(f + s.first, top, paired_end - s.first, d, job->amplitude);
    const int64_t alone = s.first > top ? s.first : top;
    if (alone < end) grain_run(f + top + alone, 0, end - alone, d, job->amplitude);
    return;
  }
  const Slice s = slice_of(w * h, thread, threads);
  grain_run(f + s.first, 0, s.count, grain_jump(job->seed, uint64_t(3) * uint64_t(s.first)), job->amplitude);
}

// Pixels into words 0xAARRGGBB (transparent 0x0000FFFF where the alpha high byte is 0), eight
// at a time; answers how many were packed. The words may be the first half of the pixels' own
// bytes: each group is read whole before its words are stored.
__attribute__((target("avx2"))) int64_t pack_avx2(const Pixel16* frame, uint32_t* words, int64_t n) {
  const __m256i order = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5,
                                         4, 11, 10, 9, 8, 15, 14, 13, 12);
  const __m256i alpha = _mm256_set1_epi32(int32_t(0xFF000000u)), clear = _mm256_set1_epi32(0x0000FFFF);
  int64_t k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m256i a = _mm256_srli_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(frame + k)), 8);
    const __m256i b = _mm256_srli_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(frame + k + 4)), 8);
    // Bytes a r g b of pixels 0-1, 4-5 | 2-3, 6-7, put in order, then turned into 0xAARRGGBB.
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
    const __m256i w = _mm256_shuffle_epi8(bytes, order);
    const __m256i none = _mm256_cmpeq_epi32(_mm256_and_si256(w, alpha), _mm256_setzero_si256());
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + k), _mm256_blendv_epi8(w, clear, none));
  }
  return k;
}

// Packs n pixels into words, which are either other memory or the first half of the pixels' own
// bytes (word k lies in the bytes of pixel k / 2, which was read before: forward order is safe).
void pack_words(const Pixel16* frame, uint32_t* words, int64_t n) {
  int64_t k = kHasAvx2 ? pack_avx2(frame, words, n) : 0;
  for (; k < n; ++k) {
    const Pixel16 p = frame[k];
    const uint32_t a = p.a >> 8;
    words[k] = a == 0 ? 0x0000FFFFu : a << 24 | uint32_t(p.r >> 8) << 16 | uint32_t(p.g >> 8) << 8 | (p.b >> 8);
  }
}


struct PackJob {
  Pixel16* frame;
  uint32_t* scratch;
  int64_t n;
};

void pack_part(const PackJob* job, int32_t thread, int32_t threads) {
  const Slice s = slice_of(job->n, thread, threads);
  if (s.count > 0) pack_words(job->frame + s.first, job->scratch + s.first, s.count);
}

void copy_back_part(const PackJob* job, int32_t thread, int32_t threads) {
  const Slice s = slice_of(job->n, thread, threads);
  if (s.count > 0)
    std::memcpy(reinterpret_cast<uint32_t*>(job->frame) + s.first, job->scratch + s.first, size_t(s.count) * 4);
}

}  // namespace

uint32_t grain_jump(uint32_t d, uint64_t steps) {
  // The affine map x -> a x + c composed with itself by squaring, all modulo 2^21.
  uint64_t a = 1493, c = 1789597, total_a = 1, total_c = 0;
  while (steps) {
    if (steps & 1) {
      total_a = (total_a * a) & 0x1FFFFF;
      total_c = (total_c * a + c) & 0x1FFFFF;
    }
    c = (c * a + c) & 0x1FFFFF;
    a = (a * a) & 0x1FFFFF;
    steps >>= 1;
  }
  return static_cast<uint32_t>((total_a * d + total_c) & 0x1FFFFF);
}

void grain_add(Pixel16* frame, int32_t width, int32_t height, int32_t amplitude, uint32_t seed, int32_t pairing) {
  if (amplitude == 0 || width <= 0 || height <= 0) return;
  const GrainJob job{frame, width, height, amplitude, seed & 0x1FFFFF, pairing};
  parts_run_or_inline(int64_t(width) * height >> 12, grain_part, &job);
}

void pixel16_pack(Pixel16* frame, int64_t n) { pack_words(frame, reinterpret_cast<uint32_t*>(frame), n); }

void render_grain_noise(CompositorContext* context, Pixel16* frame, int32_t width, int32_t height, int32_t pairing) {
  if (width <= 0 || height <= 0) return;
  const int64_t n = int64_t(width) * height;
  grain_add(frame, width, height, context->grain_amplitude, context->frame & 0x1FFFFF, pairing);
  // Packed in place the words would overwrite pixels other threads have still to read, so the
  // threads pack into the layer work map (free once the frame is composed), then copy back.
  uint32_t* scratch = nullptr;
  if (renderer_threads(n >> 12) >= 2)
    scratch = reinterpret_cast<uint32_t*>(work_map_reserve16(&context->work_maps[kRendererLayerMap], n));
  if (!scratch) {
    pixel16_pack(frame, n);
    return;
  }
  const PackJob job{frame, scratch, n};
  parts_run_or_inline(n >> 12, pack_part, &job);
  parts_run_or_inline(n >> 12, copy_back_part, &job);
}

// Mixing eight sounding layers for 10 s at 48 kHz stereo, as the player does half by half:
// 44.1 kHz stereo items stored in the 16-bit XOR-delta code are decoded, resampled to 48 kHz
// and added with their gains (three of them ramped). The speed reference is libsamplerate's
// linear converter on the same samples (already decoded to floats, added into float sums).
// Both report "audio_s": seconds of eight-layer audio mixed per second.
#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/byte_order.h"
#include "foundation/handle_memory.h"
#include "scene/attribute_chain.h"
#include "sound/sample_arrays.h"
#include "sound/sample_codes.h"
#include "sound/sound_item.h"
#include "sound/sound_mix.h"

namespace {

// Builds eight layers of sine tones once, each as a chain of encoded records for the program's
// mixer and as plain floats for libsamplerate. Both benchmarks share that one set and walk it in
// 40 halves of 12000 output frames, clearing the sums, adding layer after layer and clamping the
// result. Positions within each layer carry over from half to half and start again with every
// iteration.
constexpr uint32_t kLayers = 8;
constexpr uint32_t kSourceRate = 44100;
constexpr uint32_t kOutputRate = 48000;
constexpr uint32_t kSeconds = 10;
constexpr uint32_t kHalf = 12000;  // the player's half at 48 kHz
// 6400 is 25 frames of 256 parts. Multiplying first matters, as 12000 / 48000 would be 0 in
// integers; the result is exactly 1600, so positions do not drift over the halves.
constexpr uint32_t kHalfFrames256 = kHalf * 6400 / kOutputRate;  // 1/256 frames at 25 fps
constexpr uint32_t kBlock = 6000;

std::vector<int64_t> layer_samples(uint32_t layer, uint32_t channel) {
  std::vector<int64_t> out(kSourceRate * kSeconds);
  // Every layer and channel gets its own period in samples, from 40 (layer 0, left) to 138 (layer
  // 7, right), so no two signals are alike.
  const double period = 40.0 + layer * 13 + channel * 7;
  for (size_t i = 0; i < out.size(); ++i) out[i] = std::lround(12000 * std::sin(2 * M_PI * double(i) / period));
  return out;
}

struct BenchSounds {
  std::vector<MemHandle> heads;
  std::vector<std::vector<float>> left, right;  // the same samples as floats for the reference

  BenchSounds() {
    init_mem();
    for (uint32_t l = 0; l < kLayers; ++l) {
      const std::vector<int64_t> a = layer_samples(l, 0), b = layer_samples(l, 1);
      MemHandle handle = 0;
      auto* head = static_cast<AttributeRecord*>(mem4_alloc(kAttributeHeaderSize, &handle));
      *head = {0, 0, kSoundKind, 0, 0, 0x80000000u + (l + 1) * 0x1000};
      heads.push_back(handle);
      // Holds the link where the next record is to be attached; moving it on after each one keeps
      // the header first and the blocks in time order.
      MemHandle* tail = &head->next;
      AttributeRecord* h = attribute_add(tail, 16);
      h->tag = kSoundHeaderTag;
      uint8_t* d = attribute_data(h);
      be32_write(d, kSourceRate);
      be32_write(d + 4, kSourceRate);
      be32_write(d + 8, uint32_t(a.size()));
      d[12] = 16, d[13] = 1, d[14] = 1, d[15] = 0;
      tail = &h->next;
      for (uint32_t at = 0; at < a.size(); at += kBlock) {
        const uint32_t n = std::min<uint32_t>(kBlock, uint32_t(a.size()) - at);
        // Four bytes for the count, then two bytes per sample for each of two channels: 24004
        // bytes for a full block. The 441000 samples make 73 full blocks and a last one of 3000.
        AttributeRecord* block = attribute_add(tail, 4 + 4 * n);
        block->tag = kSoundXorBlockTag;
        uint8_t* p = attribute_data(block);
        be32_write(p, n);
        p += 4;
        // Moves on by the encoded length, so the right channel's code starts right behind the
        // left's.
        p += sound_samples_encode(a.data() + at, p, n, 16, 1);
        sound_samples_encode(b.data() + at, p, n, 16, 1);
        tail = &block->next;
      }
      left.emplace_back(a.begin(), a.end());
      right.emplace_back(b.begin(), b.end());
      for (float& v : left.back()) v /= 32768;
      for (float& v : right.back()) v /= 32768;
    }
  }
  ~BenchSounds() {
    // The chains and the work buffer have to go before exit_mem closes the memory they were taken
    // from.
    for (MemHandle h : heads) chain_free_at(h);
    samples_work_buffer_free();
    exit_mem();
  }
};

BenchSounds& sounds() {
  static BenchSounds s;
  return s;
}

void BM_SoundMixEightLayers(benchmark::State& state) {
  BenchSounds& s = sounds();
  std::vector<int64_t> left(kHalf), right(kHalf);
  std::vector<SoundCursor> cursors(kLayers);
  const uint32_t halves = kOutputRate * kSeconds / kHalf;
  // At 25 frames per second a half of 12000 frames at 48 kHz lasts 6.25 frames (1600 / 256).
  for (auto _ : state) {
    // Fresh cursors put each iteration back at the start of the items; within an iteration a layer
    // keeps its own cursor through all halves.
    cursors.assign(kLayers, SoundCursor{});
    for (uint32_t half = 0; half < halves; ++half) {
      samples_clear(left.data(), kHalf);
      samples_clear(right.data(), kHalf);
      for (uint32_t l = 0; l < kLayers; ++l) {
        auto* item = attribute_record(s.heads[l]);
        const uint32_t ramp = l < 3 ? 512 : 1024;
        // The position in 1/256 frames, split below into whole frames and a rest: half 1 is 1600,
        // so frame 6 and 64 / 256.
        const uint32_t at = half * kHalfFrames256;
        sound_mix_span(left.data(), right.data(), item, 0x80000000u, 6400, kHalf, at / 256, at % 256,
                       kHalfFrames256, 0, &cursors[l], ramp, 1024, 1024, ramp);
      }
      // Eight peaks of 12000 can add up to 96000, which the 64-bit sums hold but 16-bit output
      // does not.
      samples_clamp16(left.data(), kHalf);
      samples_clamp16(right.data(), kHalf);
      benchmark::DoNotOptimize(left.data());
    }
  }
  // The rate multiplies the 10 s by the iterations and divides by the time, so a pass of 20 ms
  // reports 500.
  state.counters["audio_s"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SoundMixEightLayers)->Unit(benchmark::kMillisecond);

void BM_LibsamplerateLinearEightLayers(benchmark::State& state) {
  BenchSounds& s = sounds();
  const double ratio = double(kOutputRate) / kSourceRate;
  const uint32_t halves = kOutputRate * kSeconds / kHalf;
  // A half takes 11025 source frames (12000 x 44100 / 48000); the extra two keep the converter
  // from running short at its end. In the last half fewer remain than asked for, which sets
  // end_of_input.
  const auto in_per_half = uint32_t(std::ceil(kHalf / ratio)) + 2;
  std::vector<float> interleaved(2 * in_per_half), converted(2 * kHalf), sum(2 * kHalf);
  for (auto _ : state) {
    std::vector<SRC_STATE*> states(kLayers);
    std::vector<size_t> read(kLayers, 0);
    int error = 0;
    for (SRC_STATE*& st : states) st = src_new(SRC_LINEAR, 2, &error);
    for (uint32_t half = 0; half < halves; ++half) {
      std::fill(sum.begin(), sum.end(), 0.0f);
      for (uint32_t l = 0; l < kLayers; ++l) {
        const size_t available = s.left[l].size() - read[l];
        const auto n = uint32_t(std::min<size_t>(in_per_half, available));
        for (uint32_t i = 0; i < n; ++i) {
          interleaved[2 * i] = s.left[l][read[l] + i];
          interleaved[2 * i + 1] = s.right[l][read[l] + i];
        }
        SRC_DATA data = {};
        data.data_in = interleaved.data();
        data.input_frames = n;
        data.data_out = converted.data();
        data.output_frames = kHalf;
        data.src_ratio = ratio;
        data.end_of_input = n < in_per_half;
        src_process(states[l], &data);
        // Advances by what the converter consumed, not by n, so the spare frames are offered again
        // in the next half.
        read[l] += size_t(data.input_frames_used);
        // 0.75 is the middle of the mixer's ramp from 512 to 1024, taken against 1024.
        const float gain = l < 3 ? 0.75f : 1.0f;
        for (long i = 0; i < 2 * data.output_frames_gen; ++i) sum[size_t(i)] += gain * converted[size_t(i)];
      }
      for (float& v : sum) v = std::clamp(v, -1.0f, 1.0f);
      benchmark::DoNotOptimize(sum.data());
    }
    for (SRC_STATE* st : states) src_delete(st);
  }
  state.counters["audio_s"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LibsamplerateLinearEightLayers)->Unit(benchmark::kMillisecond);

}  // namespace

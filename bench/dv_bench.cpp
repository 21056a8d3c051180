// DV decoding and encoding of one 625/50 frame (720 x 576, 4:2:0), ours beside libavcodec's
// dvvideo (the speed reference) on the same picture, both on one thread. Our encode includes
// the RGB to luma/chroma conversion; our decode ends in the expanded luma/chroma picture, as
// libavcodec's ends in its planes. Both are timed in one run, their rounds taken in turn. Each
// benchmark first checks that our output is the output these bytes had when the kernels were
// last changed, so a faster kernel is also the same.
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "bench/beside_rounds.h"
#include "bench/picture_checksum.h"
#include "codecs/dv_block_parser.h"
#include "codecs/dv_frame_writer.h"
#include "codecs/dv_video_decoder.h"
#include "codecs/dv_video_encoder.h"

namespace {

constexpr int kLines = 576;
constexpr size_t kFrameBytes = 144000;

std::vector<uint32_t> picture_make() {
  std::vector<uint32_t> p(size_t(kDvWidth) * kLines);
  std::mt19937 rng(7);
  for (int y = 0; y < kLines; ++y)
    for (int x = 0; x < kDvWidth; ++x) {
      const uint32_t noise = rng() % 20;
      const uint32_t r = (x * 220 / kDvWidth + noise) & 255, g = (y * 200 / kLines + 30) & 255;
      const uint32_t b = ((x + y) % 97 * 2 + noise) & 255;
      p[size_t(y) * kDvWidth + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  return p;
}

// The checksum of an output of whole words (a DV frame is 36,000 of them).
uint64_t output_hash(const void* data, size_t size) {
  return words_checksum(static_cast<const uint32_t*>(data), int64_t(size / 4));
}

constexpr uint64_t kEncodedHash = 0x9ec2e7a1bb8e1f89ull;
constexpr uint64_t kDecodedHash = 0x6d7877a39d215725ull;

struct Ours {
  DvState* state = new DvState;
  std::vector<uint8_t> frame = std::vector<uint8_t>(kFrameBytes);
  Ours() {
    dv_state_init(state, nullptr);
    state->flags = kDvFlagKnown | kDvFlag625 | kDvFlag420;
    state->lines = kLines;
    state->map.requested = int64_t(kDvWidth) * kLines;
    pixmap_reserve(&state->map);
  }
  ~Ours() {
    dv_state_release(state);
    delete state;
  }
  void encode(const std::vector<uint32_t>& picture) {
    std::memcpy(state->map.buffer, picture.data(), picture.size() * 4);
    dv_rgb_to_ycrcb(state->map.buffer, int64_t(picture.size()));
    DvFrameInfo info{};
    info.samples = 1920;
    dv_frame_write(state, &info, frame.data());
  }
};

struct Expanded {
  std::vector<uint32_t> out = std::vector<uint32_t>(size_t(kDvWidth) * kLines);
};

void expand_frame(DvState* s) {
  dv_segment_decode(s);
  auto* target = static_cast<Expanded*>(static_cast<void*>(s->target));
  dv_chroma_expand_420(s->map.buffer, int(s->lines), target->out.data());
}

struct Av {
  AVCodecContext* ctx = nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  Av(bool encoder) {
    const AVCodec* codec = encoder ? avcodec_find_encoder(AV_CODEC_ID_DVVIDEO)
                                   : avcodec_find_decoder(AV_CODEC_ID_DVVIDEO);
    ctx = avcodec_alloc_context3(codec);
    ctx->width = kDvWidth;
    ctx->height = kLines;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = {1, 25};
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
  }
  ~Av() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
  }
};

// Both sides timed in turn (7 rounds of 40 frames each), the counters giving both and ours as a
// share of the reference's speed.
void beside(benchmark::State& bench, const std::function<void()>& ours, const std::function<void()>& reference) {
  BesideTimes t{};
  for (auto _ : bench) t = beside_rounds(7, 40, [] {}, ours, reference);
  bench.counters["ms_ours"] = t.ours_ms;
  bench.counters["ms_libavcodec"] = t.reference_ms;
  bench.counters["speed_of_libavcodec"] = t.reference_ms / t.ours_ms;
}

void BM_DvEncodeBesideLibavcodec(benchmark::State& bench) {
  const std::vector<uint32_t> picture = picture_make();
  Ours ours;
  ours.encode(picture);
  if (output_hash(ours.frame.data(), kFrameBytes) != kEncodedHash) {
    bench.SkipWithError("the encoded frame differs from the reference frame");
    return;
  }
  Av av(true);
  av.frame->format = AV_PIX_FMT_YUV420P;
  av.frame->width = kDvWidth;
  av.frame->height = kLines;
  av_frame_get_buffer(av.frame, 0);
  // The same picture through our conversion, in libavcodec's planes.
  std::vector<uint32_t> words(picture);
  dv_rgb_to_ycrcb(words.data(), int64_t(words.size()));
  for (int y = 0; y < kLines; ++y)
    for (int x = 0; x < kDvWidth; ++x) {
      const uint32_t w = words[size_t(y) * kDvWidth + x];
      av.frame->data[0][y * av.frame->linesize[0] + x] = uint8_t(w >> 8);
      if (y % 2 == 0 && x % 2 == 0) {
        av.frame->data[1][y / 2 * av.frame->linesize[1] + x / 2] = uint8_t(w >> 24);
        av.frame->data[2][y / 2 * av.frame->linesize[2] + x / 2] = uint8_t(w >> 16);
      }
    }
  int64_t pts = 0;
  beside(
      bench,
      [&] {
        ours.encode(picture);
        benchmark::DoNotOptimize(ours.frame.data());
      },
      [&] {
        av.frame->pts = pts++;
        avcodec_send_frame(av.ctx, av.frame);
        while (avcodec_receive_packet(av.ctx, av.packet) == 0) av_packet_unref(av.packet);
      });
}
BENCHMARK(BM_DvEncodeBesideLibavcodec)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DvDecodeBesideLibavcodec(benchmark::State& bench) {
  Ours writer;
  writer.encode(picture_make());
  Expanded expanded;
  DvState* s = new DvState;
  dv_state_init(s, expand_frame);
  s->target = static_cast<uint32_t*>(static_cast<void*>(&expanded));
  for (size_t at = 0; at < kFrameBytes; at += kDvBlockBytes)
    dv_block_parse(s, writer.frame.data() + at);
  if (output_hash(expanded.out.data(), expanded.out.size() * 4) != kDecodedHash) {
    bench.SkipWithError("the decoded picture differs from the reference picture");
    dv_state_release(s);
    delete s;
    return;
  }
  Av av(false);
  std::vector<uint8_t> data(kFrameBytes + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  std::memcpy(data.data(), writer.frame.data(), kFrameBytes);
  beside(
      bench,
      [&] {
        for (size_t at = 0; at < kFrameBytes; at += kDvBlockBytes)
          dv_block_parse(s, writer.frame.data() + at);
        benchmark::DoNotOptimize(expanded.out.data());
      },
      [&] {
        av.packet->data = data.data();
        av.packet->size = int(kFrameBytes);
        avcodec_send_packet(av.ctx, av.packet);
        while (avcodec_receive_frame(av.ctx, av.frame) == 0) av_frame_unref(av.frame);
      });
  av.packet->data = nullptr;
  av.packet->size = 0;
  dv_state_release(s);
  delete s;
}
BENCHMARK(BM_DvDecodeBesideLibavcodec)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

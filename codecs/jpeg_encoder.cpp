// The JPEG encoder: colour conversion and chroma averaging, forward DCT and quantisation by
// bands of MCU rows (band-parallel, the result independent of the thread count), each band
// keeping only its blocks' non-zero coefficients in a stream of its own; symbol counting,
// optimal tables, then the header and the entropy-coded data, both passes reading the streams
// in order and able to run in steps of a given number of MCUs. The samples of a band live in a
// small buffer of the thread that transforms it, so that the memory an encoding takes follows
// its coefficients, not a whole-picture plane.
#include "codecs/jpeg_encoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <new>
#include <unistd.h>

#include "codecs/codec_bands.h"
#include "codecs/jpeg_fdct.h"
#include "codecs/jpeg_planes.h"
#include "codecs/jpeg_state.h"
#include "foundation/band_pool.h"

namespace {

const uint8_t kLumaBase[64] = {
    23,  24,  27,  32,  47,  80,  103, 136, 24,  25,  29,  37,  49,  100, 128, 125,
    27,  29,  34,  51,  79,  116, 162, 133, 32,  37,  51,  61,  121, 147, 174, 178,
    47,  49,  79,  121, 189, 178, 217, 205, 80,  100, 116, 147, 178, 223, 255, 208,
    103, 128, 162, 174, 217, 255, 252, 215, 136, 125, 133, 178, 205, 208, 215, 206};
const uint8_t kChromaBase[64] = {
    33,  37,  50,  99,  205, 208, 208, 208, 37,  44,  54,  139, 208, 208, 208, 208,
    50,  54,  118, 198, 208, 208, 208, 208, 99,  139, 198, 208, 208, 208, 208, 208,
    205, 208, 208, 208, 208, 208, 208, 208, 208, 208, 208, 208, 208, 208, 208, 208,
    208, 208, 208, 208, 208, 208, 208, 208, 208, 208, 208, 208, 208, 208, 208, 208};

using Plane = JpegEncodePlane;

struct Output {
  JpegSink* sink;
  uint8_t buffer[kJpegBufferSize];
  int32_t used = 0;
  bool failed = false;
  Status error = STATUS_OK;
  uint64_t acc = 0;  // pending bits in the low `bits` bits, fewer than 32 between calls
  int32_t bits = 0;
};

bool sink_write(JpegSink* sink, const uint8_t* data, int64_t n) {
  if (sink->fd >= 0) {
    while (n > 0) {
      ssize_t done = write(sink->fd, data, size_t(n));
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) return false;
      data += done;
      n -= done;
    }
    return true;
  }
  if (sink->chain_link) {
    MemHandle handle = 0;
    auto* block = static_cast<uint32_t*>(mem4_alloc(8 + uint64_t(n), &handle));
    if (!block) return false;
    block[0] = 0;
    block[1] = uint32_t(n);
    std::memcpy(block + 2, data, size_t(n));
    *sink->chain_link = handle;
    sink->chain_link = &block[0];
    sink->size += n;
    return true;
  }
  if (sink->size + n > sink->capacity) {
    int64_t capacity = sink->capacity ? sink->capacity : 65536;
    while (capacity < sink->size + n) capacity *= 2;
    auto* grown = static_cast<uint8_t*>(std::realloc(sink->data, size_t(capacity)));
    if (!grown) return false;
    sink->data = grown;
    sink->capacity = capacity;
  }
  std::memcpy(sink->data + sink->size, data, size_t(n));
  sink->size += n;
  return true;
}

void flush(Output* out) {
  if (out->used && !out->failed && !sink_write(out->sink, out->buffer, out->used)) {
    out->failed = true;
    out->error = out->sink->fd >= 0 ? STATUS_IO : STATUS_NO_MEMORY;
  }
  out->used = 0;
}

inline void put_byte(Output* out, uint8_t byte) {
  if (out->used == kJpegBufferSize) flush(out);
  out->buffer[out->used++] = byte;
}

// Appends n bytes to the output buffer, which goes to the sink each time it fills.
void jpeg_write_bytes(Output* out, const uint8_t* data, int32_t n) {
  for (int32_t i = 0; i < n; ++i) put_byte(out, data[i]);
}

void put16(Output* out, uint32_t value) {
  put_byte(out, uint8_t(value >> 8));
  put_byte(out, uint8_t(value));
}

inline void put_stuffed(Output* out, uint8_t byte) {
  put_byte(out, byte);
  if (byte == 0xFF) put_byte(out, 0);
}

// Appends length bits (at most 27; code has no bits above them) most significant first; whole
// bytes go out with 0xFF stuffed by 0x00. Four bytes without 0xFF among them go out at once.
inline void put_bits(Output* out, uint32_t code, int32_t length) {
  out->acc = out->acc << length | code;
  out->bits += length;
  if (out->bits < 32) return;
  out->bits -= 32;
  const uint32_t word = uint32_t(out->acc >> out->bits);
  const bool has_ff = ((~word - 0x01010101u) & word & 0x80808080u) != 0;
  if (!has_ff && out->used + 4 <= kJpegBufferSize) {
    uint8_t* to = out->buffer + out->used;
    to[0] = uint8_t(word >> 24);
    to[1] = uint8_t(word >> 16);
    to[2] = uint8_t(word >> 8);
    to[3] = uint8_t(word);
    out->used += 4;
    return;
  }
  for (int shift = 24; shift >= 0; shift -= 8) put_stuffed(out, uint8_t(word >> shift));
}

// Pads the pending bits with zero bits to a whole byte and writes them.
void put_last_bits(Output* out) {
  if (out->bits % 8) put_bits(out, 0, 8 - out->bits % 8);
  while (out->bits >= 8) {
    out->bits -= 8;
    put_stuffed(out, uint8_t(out->acc >> out->bits));
  }
}

// The number of bits of |value|, 0 for 0.
inline int32_t category(int32_t value) {
  const uint32_t magnitude = uint32_t(value < 0 ? -value : value);
  return magnitude ? 32 - __builtin_clz(magnitude) : 0;
}

// The extra bits of a value of the given category: the value itself, or value + 2^size - 1
// when negative.
inline uint32_t value_bits(int32_t value, int32_t size) {
  return uint32_t(value < 0 ? value + (1 << size) - 1 : value);
}

struct Tables {
  uint32_t dc_counts[2][256], ac_counts[2][256];
  JpegCodeTable dc[2], ac[2];
};

// Runs the symbols of one block: dc(symbol, bits, length) then ac(symbol, bits, length),
// jumping over the zero coefficients with the block's non-zero mask. values holds the DC
// coefficient, then the non-zero AC ones in zig-zag order.
template <typename Dc, typename Ac>
void block_symbols(const int16_t* values, uint64_t nonzero, int32_t* dc_pred, Dc dc, Ac ac) {
  const int32_t diff = values[0] - *dc_pred;
  *dc_pred = values[0];
  int32_t size = category(diff);
  dc(size, value_bits(diff, size), size);
  uint64_t rest = nonzero >> 1;  // bit i: zig-zag index k + 1 + i
  int32_t k = 0;                 // the last index coded
  while (rest) {
    int32_t run = __builtin_ctzll(rest);
    rest = rest >> run >> 1;
    k += run + 1;
    for (; run >= 16; run -= 16) ac(0xF0, 0, 0);
    const int32_t c = *++values;
    size = category(c);
    ac(run * 16 + size, value_bits(c, size), size);
  }
  if (k != 63) ac(0x00, 0, 0);
}

void write_header(Output* out, int32_t width, int32_t height, uint32_t aspect, bool grey,
                  const Plane* planes, const int32_t quant[2][64], const Tables& tables) {
  const uint8_t soi_app0[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 1,
                              300 >> 8, 300 & 255};
  jpeg_write_bytes(out, soi_app0, sizeof(soi_app0));
  uint32_t square = uint32_t((uint64_t(width) * 65537 + height - 1) / (uint64_t(width) + height) - 1);
  uint32_t y_density = 300;
  if (aspect != square && aspect != 0 && aspect < 65536) {
    uint64_t shown_width = uint64_t(65536 - aspect) * uint64_t(width) / aspect;
    if (shown_width) y_density = uint32_t(uint64_t(height) * 300 / shown_width + 1);
    if (y_density > 65535) y_density = 65535;
  }
  put16(out, y_density);
  put16(out, 0);
  int32_t count = grey ? 1 : 3;
  for (int t = 0; t < (grey ? 1 : 2); ++t) {
    put16(out, 0xFFDB);
    put16(out, 67);
    put_byte(out, uint8_t(t));
    for (int k = 0; k < 64; ++k) put_byte(out, uint8_t(quant[t][kJpegZigzag[k]]));
  }
  put16(out, 0xFFC0);
  put16(out, uint32_t(8 + 3 * count));
  put_byte(out, 8);
  put16(out, uint32_t(height));
  put16(out, uint32_t(width));
  put_byte(out, uint8_t(count));
  for (int i = 0; i < count; ++i) {
    put_byte(out, uint8_t(i + 1));
    put_byte(out, uint8_t(planes[i].h * 16 + planes[i].v));
    put_byte(out, uint8_t(planes[i].quant));
  }
  for (int t = 0; t < (grey ? 1 : 2); ++t)
    for (int cls = 0; cls < 2; ++cls) {
      const JpegCodeTable& table = cls ? tables.ac[t] : tables.dc[t];
      put16(out, 0xFFC4);
      put16(out, uint32_t(19 + table.value_count));
      put_byte(out, uint8_t(cls * 16 + t));
      jpeg_write_bytes(out, table.bits + 1, 16);
      jpeg_write_bytes(out, table.values, table.value_count);
    }
  put16(out, 0xFFDA);
  put16(out, uint32_t(6 + 2 * count));
  put_byte(out, uint8_t(count));
  for (int i = 0; i < count; ++i) {
    put_byte(out, uint8_t(i + 1));
    put_byte(out, i ? 0x11 : 0x00);
  }
  const uint8_t spectral[] = {0, 63, 0};
  jpeg_write_bytes(out, spectral, 3);
}

}  // namespace

Status jpeg_optimal_huffman(const uint32_t* counts, JpegCodeTable* table) {
  uint64_t freq[257];
  int32_t size[257], others[257];
  bool any = false;
  for (int i = 0; i < 256; ++i) {
    freq[i] = counts[i];
    any = any || counts[i];
  }
  if (!any) return STATUS_DAMAGED;
  freq[256] = 1;  // the reserved code point: no code of all one bits
  for (int i = 0; i < 257; ++i) size[i] = 0, others[i] = -1;
  for (;;) {
    int c1 = -1, c2 = -1;
    for (int i = 0; i < 257; ++i)
      if (freq[i] && (c1 < 0 || freq[i] <= freq[c1])) c1 = i;
    for (int i = 0; i < 257; ++i)
      if (freq[i] && i != c1 && (c2 < 0 || freq[i] <= freq[c2])) c2 = i;
    if (c2 < 0) break;
    freq[c1] += freq[c2];
    freq[c2] = 0;
    ++size[c1];
    while (others[c1] >= 0) c1 = others[c1], ++size[c1];
    others[c1] = c2;
    ++size[c2];
    while (others[c2] >= 0) c2 = others[c2], ++size[c2];
  }
  int32_t bits[33] = {};
  for (int i = 0; i < 257; ++i)
    if (size[i]) {
      if (size[i] > 32) return STATUS_DAMAGED;
      ++bits[size[i]];
    }
  for (int i = 32; i > 16; --i)
    while (bits[i] > 0) {
      int j = i - 2;
      while (bits[j] == 0) --j;
      bits[i] -= 2;
      ++bits[i - 1];
      bits[j + 1] += 2;
      --bits[j];
    }
  int longest = 16;
  while (bits[longest] == 0) --longest;
  --bits[longest];  // the reserved code point
  std::memset(table, 0, sizeof(*table));
  for (int l = 1; l <= 16; ++l) table->bits[l] = uint8_t(bits[l]);
  int32_t n = 0;
  for (int l = 1; l <= 32; ++l)
    for (int s = 0; s < 256; ++s)
      if (size[s] == l) table->values[n++] = uint8_t(s);
  table->value_count = n;
  uint32_t code = 0;
  int32_t index = 0;
  for (int l = 1; l <= 16; ++l) {
    for (int i = 0; i < table->bits[l]; ++i, ++index) {
      if (code >= (1u << l)) return STATUS_DAMAGED;
      table->code[table->values[index]] = uint16_t(code++);
      table->length[table->values[index]] = uint8_t(l);
    }
    code <<= 1;
  }
  return STATUS_OK;
}

// One band's blocks after transform, in MCU order (each MCU's blocks plane by plane), as 16-bit
// words: for each block the mask of its non-zero zig-zag coefficients (four words, lowest
// first), its DC coefficient, then its non-zero AC coefficients in zig-zag order.
struct BlockStream {
  int16_t* words = nullptr;
  int64_t used = 0, capacity = 0;
};
constexpr int32_t kBlockHead = 5;  // mask and DC words of a block

struct JpegEncoder {
  int32_t width, height;
  uint32_t aspect;
  bool grey;
  int32_t count;
  int32_t mcus_x;
  int64_t mcu_total;
  int64_t next_mcu;  // of the current pass
  int32_t pass;      // 0 counting, 1 writing, 2 done
  int32_t quality;
  Plane planes[3];
  int32_t quant[2][64];
  int32_t preds[3];
  int32_t band_rows;    // MCU rows of a band
  int32_t bands;
  BlockStream* streams;
  int32_t band;         // where the next MCU of the pass lies: its band and word
  int64_t at;
  Tables tables;
  Output out;
};

namespace {

// Luma rows of a band: bands small enough that their samples stay in the cache, many enough to
// share out among the threads; fewer rows (one MCU row at the least) where the samples of so
// many would pass kBandBytesMost, which bounds the buffer each thread keeps.
constexpr int32_t kBandRows = 64;
constexpr int64_t kBandBytesMost = int64_t(1) << 20;

// The samples of the band a thread transforms, kept by the thread from band to band.
struct BandSamples {
  uint8_t* bytes = nullptr;
  int64_t size = 0;
  ~BandSamples() { std::free(bytes); }
};

uint8_t* band_samples(int64_t size) {
  thread_local BandSamples kept;
  if (size > kept.size) {
    std::free(kept.bytes);
    kept.bytes = static_cast<uint8_t*>(std::malloc(size_t(size)));
    kept.size = kept.bytes ? size : 0;
  }
  return kept.bytes;
}

// Room for n more words in the stream; false without memory.
bool stream_reserve(BlockStream* stream, int64_t n) {
  if (stream->used + n <= stream->capacity) return true;
  int64_t capacity = stream->capacity ? stream->capacity : 4096;
  while (capacity < stream->used + n) capacity *= 2;
  auto* grown = static_cast<int16_t*>(std::realloc(stream->words, size_t(capacity) * 2));
  if (!grown) return false;
  stream->words = grown;
  stream->capacity = capacity;
  return true;
}

// Converts and transforms band b of the picture into its stream. False without memory.
bool band_transform(JpegEncoder* e, const uint32_t* pixels, const JpegQuantiser* quantisers, int32_t b) {
  const int32_t mcus_y = int32_t(e->mcu_total / e->mcus_x);
  const int32_t first = b * e->band_rows, end = std::min(mcus_y, first + e->band_rows);
  Plane planes[3];
  int64_t size = 0;
  for (int i = 0; i < e->count; ++i) {
    planes[i] = e->planes[i];
    size += int64_t(planes[i].width) * (end - first) * planes[i].v * 8;
  }
  uint8_t* samples = band_samples(size);
  if (!samples) return false;
  for (int i = 0; i < e->count; ++i) {
    planes[i].samples = samples;
    samples += int64_t(planes[i].width) * (end - first) * planes[i].v * 8;
  }
  const int32_t v = planes[0].v;
  jpeg_fill_plane_rows(pixels, e->width, e->height, e->grey, planes[0].h, v, first * v * 8, end * v * 8, planes);
  BlockStream* stream = &e->streams[b];
  int16_t coef[64];
  for (int32_t my = 0; my < end - first; ++my) {
    // Room for the row's blocks with every coefficient non-zero, asked for once a row.
    int64_t most = 0;
    for (int i = 0; i < e->count; ++i) most += int64_t(e->mcus_x) * planes[i].h * planes[i].v * (kBlockHead + 63);
    if (!stream_reserve(stream, most)) return false;
    for (int32_t mx = 0; mx < e->mcus_x; ++mx)
      for (int i = 0; i < e->count; ++i) {
        const Plane& p = planes[i];
        for (int32_t by = 0; by < p.v; ++by)
          for (int32_t bx = 0; bx < p.h; ++bx) {
            const uint8_t* in = p.samples + int64_t(my * p.v + by) * 8 * p.width + (mx * p.h + bx) * 8;
            const uint64_t mask = jpeg_fdct_quantise(in, p.width, &quantisers[p.quant], coef);
            int16_t* out = stream->words + stream->used;
            for (int w = 0; w < 4; ++w) out[w] = int16_t(uint16_t(mask >> (16 * w)));
            out[4] = coef[0];
            int32_t n = kBlockHead;
            for (uint64_t rest = mask & ~uint64_t(1); rest; rest &= rest - 1)
              out[n++] = coef[kJpegZigzag[__builtin_ctzll(rest)]];
            stream->used += n;
          }
      }
  }
  return true;
}

// Converts and transforms the picture into the streams of a new encoder, with the component
// choice already made.
JpegEncoder* encoder_prepare(const uint32_t* pixels, int32_t width, int32_t height,
                             int32_t quality, uint32_t aspect, bool grey, JpegSink* sink,
                             Status* status) {
  *status = STATUS_OK;
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
    *status = STATUS_DAMAGED;
    return nullptr;
  }
  quality = quality < 0 ? 0 : quality > 255 ? 255 : quality;
  auto* e = new (std::nothrow) JpegEncoder{};
  if (!e) {
    *status = STATUS_NO_MEMORY;
    return nullptr;
  }
  e->width = width;
  e->height = height;
  e->aspect = aspect;
  e->grey = grey;
  e->quality = quality;
  e->out.sink = sink;
  int32_t h = grey || quality > 224 ? 1 : 2, v = grey || quality >= 128 ? 1 : 2;
  e->mcus_x = (width + 8 * h - 1) / (8 * h);
  const int32_t mcus_y = (height + 8 * v - 1) / (8 * v);
  e->mcu_total = int64_t(e->mcus_x) * mcus_y;
  e->count = grey ? 1 : 3;
  Plane* planes = e->planes;
  planes[0].h = h;
  planes[0].v = v;
  for (int i = 0; i < e->count; ++i) {
    planes[i].width = e->mcus_x * planes[i].h * 8;
    planes[i].height = mcus_y * planes[i].v * 8;
    planes[i].quant = i ? 1 : 0;
  }
  int64_t row_bytes = 0;  // samples of one MCU row
  for (int i = 0; i < e->count; ++i) row_bytes += int64_t(planes[i].width) * planes[i].v * 8;
  e->band_rows = int32_t(std::max<int64_t>(1, std::min<int64_t>(kBandRows / (8 * v), kBandBytesMost / row_bytes)));
  e->bands = (mcus_y + e->band_rows - 1) / e->band_rows;
  e->streams = new (std::nothrow) BlockStream[size_t(e->bands)];
  if (!e->streams) {
    jpeg_encoder_free(e);
    *status = STATUS_NO_MEMORY;
    return nullptr;
  }

  int32_t s = (255 - quality) * (255 - quality) / (quality + 15);
  for (int k = 0; k < 64; ++k) {
    int32_t luma = kLumaBase[k] * s / 255, chroma = kChromaBase[k] * s / 255;
    e->quant[0][k] = luma < 1 ? 1 : luma > 254 ? 254 : luma;
    e->quant[1][k] = chroma < 1 ? 1 : chroma > 254 ? 254 : chroma;
  }
  JpegQuantiser quantisers[2];
  for (int t = 0; t < 2; ++t) jpeg_quantiser_init(e->quant[t], &quantisers[t]);
  std::atomic<bool> failed{false};
  band_pool_run(codec_threads_for(mcus_y * v, kBlockRowsPerUnit), e->bands, [&](int32_t b) {
    if (!band_transform(e, pixels, quantisers, b)) failed.store(true, std::memory_order_relaxed);
  });
  if (failed.load()) {
    jpeg_encoder_free(e);
    *status = STATUS_NO_MEMORY;
    return nullptr;
  }
  return e;
}

// Starts a pass at the first MCU.
void pass_start(JpegEncoder* e) {
  e->next_mcu = 0;
  e->band = 0;
  e->at = 0;
  std::memset(e->preds, 0, sizeof e->preds);
}

// Walks the blocks of the pass's MCUs up to end_mcu - 1 in MCU order:
// visit(plane index, DC and non-zero AC coefficients, zig-zag non-zero mask).
template <typename Visit>
void walk_blocks(JpegEncoder* e, int64_t end_mcu, Visit visit) {
  const int64_t band_mcus = int64_t(e->band_rows) * e->mcus_x;
  int64_t band_end = int64_t(e->band + 1) * band_mcus;
  const int16_t* words = e->streams[e->band].words + e->at;
  for (int64_t m = e->next_mcu; m < end_mcu; ++m) {
    if (m == band_end) {
      ++e->band;
      band_end += band_mcus;
      words = e->streams[e->band].words;
    }
    for (int32_t i = 0; i < e->count; ++i)
      for (int32_t k = e->planes[i].h * e->planes[i].v; k > 0; --k) {
        uint64_t mask = 0;
        for (int w = 0; w < 4; ++w) mask |= uint64_t(uint16_t(words[w])) << (16 * w);
        visit(i, words + 4, mask);
        words += kBlockHead + __builtin_popcountll(mask >> 1);
      }
  }
  e->at = words - e->streams[e->band].words;
  e->next_mcu = end_mcu;
}

}  // namespace

JpegEncoder* jpeg_encoder_begin(const uint32_t* pixels, int32_t width, int32_t height,
                                int32_t quality, uint32_t aspect, uint32_t flags, JpegSink* sink,
                                Status* status) {
  bool grey = false;
  if ((flags & kJpegEncodeDetectGrey) && width > 0 && height > 0) {
    grey = true;
    for (int64_t i = 0, n = int64_t(width) * height; i < n && grey; ++i) {
      uint32_t p = pixels[i];
      grey = (p >> 16 & 255) == (p >> 8 & 255) && (p >> 8 & 255) == (p & 255);
    }
  }
  return encoder_prepare(pixels, width, height, quality, aspect, grey, sink, status);
}

// Ends the counting pass: the optimal tables, then the header.
static Status encoder_tables_and_header(JpegEncoder* e) {
  Tables& tables = e->tables;
  for (int t = 0; t < (e->grey ? 1 : 2); ++t) {
    // A table of blocks whose AC coefficients are all zero still needs its EOB symbol.
    if (jpeg_optimal_huffman(tables.dc_counts[t], &tables.dc[t]) != STATUS_OK ||
        jpeg_optimal_huffman(tables.ac_counts[t], &tables.ac[t]) != STATUS_OK)
      return STATUS_DAMAGED;
  }
  write_header(&e->out, e->width, e->height, e->aspect, e->grey, e->planes, e->quant, tables);
  return STATUS_OK;
}

// The counting pass over MCUs up to end.
static void count_symbols(JpegEncoder* e, int64_t end) {
  Plane* planes = e->planes;
  Tables& tables = e->tables;
  walk_blocks(e, end, [&](int32_t i, const int16_t* coef, uint64_t nonzero) {
                uint32_t* dc = tables.dc_counts[planes[i].quant];
                uint32_t* ac = tables.ac_counts[planes[i].quant];
                block_symbols(
                    coef, nonzero, &e->preds[i], [&](int32_t sym, uint32_t, int32_t) { ++dc[sym]; },
                    [&](int32_t sym, uint32_t, int32_t) { ++ac[sym]; });
              });
}

Status jpeg_encoder_step(JpegEncoder* e, int64_t mcus) {
  const int64_t end = e->next_mcu + mcus < e->mcu_total ? e->next_mcu + mcus : e->mcu_total;
  Plane* planes = e->planes;
  Tables& tables = e->tables;
  Output* out = &e->out;
  if (e->pass == 0) {
    count_symbols(e, end);
    if (end < e->mcu_total) return STATUS_CONTINUE;
    Status status = encoder_tables_and_header(e);
    if (status != STATUS_OK) return status;
    e->pass = 1;
    pass_start(e);
    return out->failed ? out->error : STATUS_CONTINUE;
  }
  if (e->pass != 1) return STATUS_OK;
  // Every symbol has a code: the tables were made from the counts of these very blocks, or
  // checked against them before the header (writing again).
  walk_blocks(e, end, [&](int32_t i, const int16_t* coef, uint64_t nonzero) {
                const JpegCodeTable& dc = tables.dc[planes[i].quant];
                const JpegCodeTable& ac = tables.ac[planes[i].quant];
                block_symbols(
                    coef, nonzero, &e->preds[i],
                    [&](int32_t sym, uint32_t bits, int32_t n) {
                      put_bits(out, uint32_t(dc.code[sym]) << n | bits, dc.length[sym] + n);
                    },
                    [&](int32_t sym, uint32_t bits, int32_t n) {
                      put_bits(out, uint32_t(ac.code[sym]) << n | bits, ac.length[sym] + n);
                    });
              });
  if (out->failed) return out->error;
  if (end < e->mcu_total) return STATUS_CONTINUE;
  put_last_bits(out);
  put16(out, 0xFFD9);
  flush(out);
  e->pass = 2;
  return out->failed ? out->error : STATUS_OK;
}

uint32_t jpeg_encoder_progress(const JpegEncoder* e) {
  const int64_t done = e->pass == 0 ? e->next_mcu : e->pass == 1 ? e->mcu_total + e->next_mcu
                                                                  : 2 * e->mcu_total;
  return uint32_t(done * 255 / (2 * e->mcu_total));
}

void jpeg_encoder_free(JpegEncoder* e) {
  if (!e) return;
  if (e->streams)
    for (int32_t b = 0; b < e->bands; ++b) std::free(e->streams[b].words);
  delete[] e->streams;
  delete e;
}

Status jpeg_encode(const uint32_t* pixels, int32_t width, int32_t height, int32_t quality,
                   uint32_t aspect, uint32_t flags, JpegSink* sink, JpegEncodeSetup* keep) {
  Status status;
  JpegEncoder* e = jpeg_encoder_begin(pixels, width, height, quality, aspect, flags, sink, &status);
  if (!e) return status;
  do status = jpeg_encoder_step(e, e->mcu_total); while (status == STATUS_CONTINUE);
  if (keep && status == STATUS_OK) {
    keep->width = width;
    keep->height = height;
    keep->quality = e->quality;
    keep->grey = e->grey;
    std::memcpy(keep->dc, e->tables.dc, sizeof keep->dc);
    std::memcpy(keep->ac, e->tables.ac, sizeof keep->ac);
  }
  jpeg_encoder_free(e);
  return status;
}

Status jpeg_encode_again(const uint32_t* pixels, int32_t width, int32_t height, uint32_t aspect,
                         const JpegEncodeSetup* setup, JpegSink* sink) {
  if (setup->width <= 0 || setup->width != width || setup->height != height)
    return STATUS_DAMAGED;
  Status status;
  JpegEncoder* e = encoder_prepare(pixels, width, height, setup->quality, aspect, setup->grey,
                                   sink, &status);
  if (!e) return status;
  std::memcpy(e->tables.dc, setup->dc, sizeof setup->dc);
  std::memcpy(e->tables.ac, setup->ac, sizeof setup->ac);
  // Pixels that changed since the tables were made may need symbols they lack: counted here,
  // before anything is written.
  count_symbols(e, e->mcu_total);
  for (int t = 0; t < (e->grey ? 1 : 2); ++t)
    for (int sym = 0; sym < 256; ++sym)
      if ((e->tables.dc_counts[t][sym] && !e->tables.dc[t].length[sym]) ||
          (e->tables.ac_counts[t][sym] && !e->tables.ac[t].length[sym])) {
        jpeg_encoder_free(e);
        return STATUS_DAMAGED;
      }
  write_header(&e->out, width, height, aspect, e->grey, e->planes, e->quant, e->tables);
  e->pass = 1;
  pass_start(e);
  do status = jpeg_encoder_step(e, e->mcu_total); while (status == STATUS_CONTINUE);
  jpeg_encoder_free(e);
  return status;
}

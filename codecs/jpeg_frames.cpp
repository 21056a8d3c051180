// Motion-JPEG frames: the decoder's steps run to the end with the standard Huffman tables in
// place before the frame's own, and the sample planes packed straight into U Y0 V Y1.
#include "codecs/jpeg_frames.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codecs/jpeg_memory.h"

namespace {

// The standard tables: code counts of each length 1..16, then the symbols.
constexpr uint8_t kDcLumaBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
// Three codes of 2 bits and one of each length from 3 to 11 make 12, the size of kDcValues;
// kDcLumaBits also adds up to 12, so both DC tables can share that symbol list.
constexpr uint8_t kDcChromaBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr uint8_t kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// The counts add up to 162, the length of kAcLumaValues. Symbols are dealt out in order of code
// length: the two 2-bit codes are 0x01 and 0x02, the single 3-bit code is 0x03. A symbol's high
// four bits are the run of zeros, its low four the size of the value that follows.
constexpr uint8_t kAcLumaBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D};
constexpr uint8_t kAcLumaValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52,
    0xD1, 0xF0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2A, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6,
    0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3,
    0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8,
    0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA};
constexpr uint8_t kAcChromaBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
constexpr uint8_t kAcChromaValues[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
    0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33,
    0x52, 0xF0, 0x15, 0x62, 0x72, 0xD1, 0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1, 0x17, 0x18,
    0x19, 0x1A, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44,
    0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63,
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4,
    0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA,
    0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7,
    0xE8, 0xE9, 0xEA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA};

// Brings a table into the form jpeg_huff_prepare reads: bits[l] is the number of codes of length
// l, so the 16 counts start at index 1. Symbols past count are zeroed, so none of a previous
// frame's longer list stays behind.
void table_load(JpegHuffTable* table, const uint8_t* bits, const uint8_t* values, size_t count) {
  table->bits[0] = 0;
  std::memcpy(table->bits + 1, bits, 16);
  std::memset(table->values, 0, sizeof table->values);
  std::memcpy(table->values, values, count);
  // State 0 makes jpeg_huff_prepare build the lookup entries anew. Left at 1, it would return at
  // once and the scan would decode with the entries of the table held before.
  table->table_state = 0;
}

// Fills slots 0 and 1 of each kind, luma first and chroma second, and leaves other slots as they
// are.
void standard_tables_load(JpegState* state) {
  table_load(&state->dc_tables[0], kDcLumaBits, kDcValues, sizeof kDcValues);
  table_load(&state->dc_tables[1], kDcChromaBits, kDcValues, sizeof kDcValues);
  table_load(&state->ac_tables[0], kAcLumaBits, kAcLumaValues, sizeof kAcLumaValues);
  table_load(&state->ac_tables[1], kAcChromaBits, kAcChromaValues, sizeof kAcChromaValues);
}

// The sample of a component at picture position (x, y).
inline const uint8_t* component_row(const JpegComponent& c, int32_t y) {
  // Gives the start of the row, not one sample; callers index across it themselves. With a v_ratio
  // of 2, picture rows 6 and 7 both read plane row 3. The widening comes before the
  // multiplications, so the offset is computed in 64 bits.
  return c.plane + int64_t(y / c.v_ratio) * c.plane_blocks_x * 8;
}

// The shift that divides a position by a subsampling ratio of 1, 2 or 4; -1 for another.
int ratio_shift(uint8_t ratio) { return ratio == 1 ? 0 : ratio == 2 ? 1 : ratio == 4 ? 2 : -1; }

// The sample of a position along a row, at the ratio given as a shift or, for a ratio that is
// not a power of two, divided.
inline int32_t sample_of(int32_t x, uint8_t ratio, int shift) { return shift >= 0 ? x >> shift : x / ratio; }

inline void pair_write(uint8_t* o, uint8_t u, uint8_t y0, uint8_t v, uint8_t y1) {
  o[0] = u;
  o[1] = y0;
  o[2] = v;
  o[3] = y1;
}

// Eight pairs at a time in SSE2 lanes: the chroma samples interleaved, then the luma between
// them. Answers the pairs done.
int32_t pairs_interleave(const uint8_t* luma, const uint8_t* u, const uint8_t* v, uint8_t* out,
                         int32_t pairs) {
  int32_t p = 0;
#if defined(__SSE2__)
  // A round reads 16 luma and 8 samples of each chroma and writes 32 bytes, so it runs only while
  // eight whole pairs remain; nothing past the row's pairs is touched.
  for (; p + 8 <= pairs; p += 8) {
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + 2 * p));
    // Gives U0 V0 U1 V1 and so on, 16 bytes for the eight pairs.
    const __m128i uv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + p)),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + p)));
    // Interleaving with the luma gives U0 Y0 V0 Y1: the low halves hold the first four pairs, the
    // high halves the next four.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * p), _mm_unpacklo_epi8(uv, y));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * p + 16), _mm_unpackhi_epi8(uv, y));
  }
#endif
  // A multiple of 8, or 0 without SSE2; the caller writes the rest singly. With 10 pairs, 8 are
  // done here and 2 are left.
  return p;
}

}  // namespace

Status jpeg_frame_decode(const uint8_t* data, int64_t length, JpegState** state) {
  bool ready = false;
  // Without ready there is nothing to decode, so the status goes back as it is, even when it is
  // STATUS_OK.
  if (Status status = jpeg_memory_state(data, length, state, &ready); status || !ready)
    return status;
  JpegState* s = *state;
  // The state is kept between frames and may still hold the last frame's tables, so these are
  // loaded for each frame, before jpeg_decode reads any tables of its own.
  standard_tables_load(s);
  // Makes jpeg_finish_picture return once the planes are filled, before it reserves pixels and
  // converts colours.
  s->planes_only = true;
  Status status;
  do status = jpeg_decode(s);
  while (status == STATUS_CONTINUE);
  // decode_units sets scan_cut when a unit needed bits past the end of the data. Such a picture
  // may still finish with its missing blocks filled in, which is reported here as an error.
  if (status == STATUS_OK && s->scan_cut) return STATUS_IO;
  return status;
}

// Each row takes 4 bytes for every started pair, so out needs room for 4 * ((width + 1) / 2) bytes
// a row: 12 for a width of 5. Nothing is written when the picture is refused.
Status jpeg_frame_pack_uyvy(const JpegState* state, uint8_t* out, int64_t row_bytes) {
  const int32_t count = state->component_count;
  const bool grey = count == 1;
  if (state->phase != kJpegPhaseDone || !(grey || (count == 3 && state->colour_kind == kJpegYcc)))
    return STATUS_DENIED;
  int order[4];
  jpeg_component_lane(state, order);
  const JpegComponent& luma = state->components[order[0]];
  // A grey picture has no chroma planes. Both references then point at the luma component, which
  // keeps the row pointers below valid, and the grey branches write 128 instead of reading through
  // them.
  const JpegComponent& cb = state->components[order[grey ? 0 : 1]];
  const JpegComponent& cr = state->components[order[grey ? 0 : 2]];
  const int32_t width = state->width, height = state->height;
  const int32_t pairs = width / 2;
  const int u_shift = ratio_shift(cb.h_ratio), v_shift = ratio_shift(cr.h_ratio);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* ly = component_row(luma, y);
    const uint8_t* u = component_row(cb, y);
    const uint8_t* v = component_row(cr, y);
    uint8_t* o = out + int64_t(y) * row_bytes;
    if (grey) {
      for (int32_t p = 0; p < pairs; ++p) pair_write(o + 4 * p, 128, ly[2 * p], 128, ly[2 * p + 1]);
    } else if (u_shift == 1 && v_shift == 1) {
      // 4:2:2 and 4:2:0, as cameras send them: one chroma sample a pair.
      for (int32_t p = pairs_interleave(ly, u, v, o, pairs); p < pairs; ++p)
        pair_write(o + 4 * p, u[p], ly[2 * p], v[p], ly[2 * p + 1]);
    } else {
      // The chroma is taken at the pair's first pixel, x = 2p. For pair 3, at x = 6, a ratio of 4
      // reads sample 1, a ratio of 1 reads sample 6 and skips 7, and a ratio of 3 divides and
      // reads sample 2.
      for (int32_t p = 0; p < pairs; ++p)
        pair_write(o + 4 * p, u[sample_of(2 * p, cb.h_ratio, u_shift)], ly[2 * p],
                   v[sample_of(2 * p, cr.h_ratio, v_shift)], ly[2 * p + 1]);
    }
    // With a width of 5 there are two whole pairs, and pixel 4 fills bytes 8 to 11 with its luma
    // written twice.
    if (width & 1) {
      const int32_t x = width - 1;
      pair_write(o + 4 * pairs, grey ? 128 : u[sample_of(x, cb.h_ratio, u_shift)], ly[x],
                 grey ? 128 : v[sample_of(x, cr.h_ratio, v_shift)], ly[x]);
    }
  }
  return STATUS_OK;
}

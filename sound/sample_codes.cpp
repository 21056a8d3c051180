// Encoding and decoding of the chained and the XOR-delta sample codes, one channel of one block
// a call; every read is checked against the end of the stored record.
#include "sound/sample_codes.h"

#include <algorithm>

#include "foundation/byte_order.h"

namespace {

// Samples produced with the next word, by run code.
constexpr uint32_t kRunLength[8] = {0, 1, 2, 3, 5, 8, 11, 15};

// Keeps the top bits of a 16-bit word, at least 3 and at most 13, since the low three bits carry
// the run code. 8 bits give 0xFF00, 16 bits give 0xFFF8.
uint16_t chained_mask(uint32_t bits) {
  if (bits <= 2) return 0xE000;
  uint32_t b = std::min<uint32_t>(bits, 13);
  return uint16_t(((1u << b) - 1) << (16 - b));
}

// The low three bits of a word tell how many samples the next word h yields. Within such a run h
// is added to the slope s, and s to the value v, once per sample. A run code of 0 ends the chain,
// with the last value still to be written. The chain is walked to its end even when out is null or
// full, because only that finds where the next channel starts.
const uint8_t* chained_decode(const uint8_t* p, const uint8_t* end, int64_t* out, uint32_t bits,
                              uint32_t count) {
  if (end - p < 2) return nullptr;
  const uint16_t mask = chained_mask(bits);
  uint16_t v = be16_read(p);
  p += 2;
  uint16_t s = 0;
  uint32_t g = v & 7;
  uint32_t written = 0;
  while (g != 0) {
    if (end - p < 2) return nullptr;
    uint16_t h = be16_read(p);
    p += 2;
    for (uint32_t r = kRunLength[g]; r > 0; --r) {
      if (out && written < count) out[written++] = int64_t(v & mask) - 32768;
      s = uint16_t(s + h);
      v = uint16_t(v + s);
    }
    // The run code bits that h brought into the slope are dropped between runs; chained_encode
    // does the same, and the two must stay in step.
    s &= 0xFFF8;
    g = h & 7;
  }
  if (out) {
    if (written < count) out[written++] = int64_t(v & mask) - 32768;
    std::fill(out + written, out + count, 0);
  }
  return p;
}

const uint8_t* xor_delta_decode(const uint8_t* p, const uint8_t* end, int64_t* out, uint32_t bits,
                                uint32_t count) {
  const bool wide = bits > 8;
  const uint64_t bytes = uint64_t(count) * (wide ? 2 : 1);
  if (uint64_t(end - p) < bytes) return nullptr;
  if (!out) return p + bytes;
  uint32_t chain = 0;
  for (uint32_t i = 0; i < count; i += 4) {
    uint32_t v = chain;
    uint32_t group = std::min<uint32_t>(4, count - i);
    for (uint32_t k = 0; k < group; ++k) {
      if (wide) {
        v ^= be16_read(p);
        p += 2;
        out[i + k] = int64_t(v) - 32768;
      } else {
        v ^= *p++;
        out[i + k] = int64_t(v) * 256 - 32768;
      }
    }
    // The next group starts from the complement of this group's last value: after 0x50 in 8 bits
    // it starts from 0xAF.
    if (group == 4) chain = (wide ? 0xFFFF : 0xFF) - v;
  }
  return p;
}

uint32_t chained_encode(const int64_t* values, uint8_t* out, uint32_t count) {
  auto t = [&](uint32_t i) { return uint16_t((values[i] + 32768) & 0xFFF8); };
  if (count == 1) {
    be16_write(out, t(0));
    return 2;
  }
  uint16_t v = uint16_t(t(0) + 1);
  uint16_t s = 0;
  be16_write(out, v);
  for (uint32_t i = 1; i < count; ++i) {
    // Run code 1 also creeps into the low bits of v; the + 6 and the mask choose h so that v still
    // masks to the sample. From v = 0x8001 and s = 0 to a sample of 0x8008, h is 9 and v becomes
    // 0x800A.
    uint16_t h = uint16_t(((t(i) - s - v + 6) & 0xFFF8) + 1);
    s = uint16_t(s + h);
    v = uint16_t(v + s);
    s &= 0xFFF8;
    // The last word ends the chain: its run code is cleared, and when that would carry the
    // final value below its sample the word is raised by one step.
    if (i == count - 1) h = uint16_t((h & 0xFFF8) + ((v & 7) == 0 ? 8 : 0));
    be16_write(out + 2 * i, h);
  }
  return 2 * count;
}

uint32_t xor_delta_encode(const int64_t* values, uint8_t* out, uint32_t count, uint32_t bits) {
  const bool wide = bits > 8;
  uint32_t chain = 0, previous = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t u = wide ? uint32_t(values[i] + 32768) & 0xFFFF : uint32_t((values[i] + 32768) >> 8) & 0xFF;
    uint32_t word = (i % 4 == 0 ? chain : previous) ^ u;
    if (wide) be16_write(out + 2 * i, uint16_t(word));
    else out[i] = uint8_t(word);
    previous = u;
    if (i % 4 == 3) chain = (wide ? 0xFFFF : 0xFF) - u;
  }
  return wide ? 2 * count : count;
}

}  // namespace

const uint8_t* sound_samples_decode(const uint8_t* data, const uint8_t* end, int64_t* out,
                                    uint32_t bits, uint32_t coding, uint32_t count) {
  // The decoders take end - p as not negative; xor_delta_decode casts it to unsigned, where a
  // negative one would pass as a huge size.
  if (data > end) return nullptr;
  if (coding == kCodingChained) return chained_decode(data, end, out, bits, count);
  if (coding == kCodingXorDelta) return xor_delta_decode(data, end, out, bits, count);
  return data;
}

uint32_t sound_samples_encode(const int64_t* values, uint8_t* out, uint32_t count, uint32_t bits,
                              uint32_t coding) {
  // chained_encode writes a first word before it looks at further values, so a count of 0 must not
  // reach it.
  if (count == 0) return 0;
  if (coding == kCodingChained) return chained_encode(values, out, count);
  if (coding == kCodingXorDelta) return xor_delta_encode(values, out, count, bits);
  return 0;
}

uint64_t sound_encoded_size(uint32_t count, uint32_t bits, uint32_t coding) {
  if (coding == kCodingChained) return 2ull * count;
  if (coding == kCodingXorDelta) return bits > 8 ? 2ull * count : count;
  return 0;
}

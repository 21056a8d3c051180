// Copying a range of samples of a sound item into a new chain: the header with its rates
// scaled, the sections and markers inside the range moved to the new start, whole blocks
// copied and cut blocks decoded and encoded again.
#include <algorithm>
#include <cstring>

#include "foundation/byte_order.h"
#include "sound/sample_arrays.h"
#include "sound/sample_codes.h"
#include "sound/sound_item.h"

namespace {

// Limits applied by scaled_rate only when it really scales; an unscaled rate passes through as it
// was, even outside them.
constexpr uint32_t kRateMin = 10, kRateMax = 100000;
constexpr uint32_t kCutBlockMono = 4096, kCutBlockStereo = 2048;

// State carried along one walk of the source chain. `tail` is the link word the next copied record
// goes into. copy_header narrows `from` and `to` and sets the sample format, so the header has to
// be met before the blocks that depend on it; until then 16 bits, coding 0 and mono apply.
struct CopyState {
  MemHandle* tail;
  uint32_t from, to;
  uint32_t bits = 16, coding = 0;
  bool stereo = false;
};

// Moves the tail on to the new record's own link, which keeps the copies in source order. The data
// is left for the caller to fill, and on a failed allocation the tail stays where it was.
AttributeRecord* append(CopyState& s, const AttributeRecord* like, uint32_t size) {
  AttributeRecord* record = attribute_add(s.tail, size);
  if (!record) return nullptr;
  record->tag = like->tag;
  record->subtag = like->subtag;
  record->flags = like->flags;
  s.tail = &record->next;
  return record;
}

// The factor is in 1/65536: 44100 with factor 32768 gives 22050. The product is formed in 64 bits
// because it would overflow 32.
uint32_t scaled_rate(uint32_t rate, uint32_t factor) {
  if (factor == 65536) return rate;
  return uint32_t(std::clamp<uint64_t>(uint64_t(rate) * factor / 65536, kRateMin, kRateMax));
}

// Accepts a short header and always writes a full one: a missing second rate repeats the first,
// and missing format bytes become 16 bits, coding 0, mono.
Status copy_header(CopyState& s, AttributeRecord* r, uint32_t factor) {
  const uint8_t* d = attribute_data(r);
  const uint32_t rate = r->size >= 4 ? be32_read(d) : kSoundDefaultRate;
  const uint32_t second = r->size >= 8 ? be32_read(d + 4) : rate;
  const uint32_t length = r->size >= 12 ? be32_read(d + 8) : 0;
  // A length of 0 sets no limit. Otherwise the range is cut to the item: 200 to 5000 in an item of
  // 1000 samples becomes 200 to 1000.
  if (length != 0) {
    s.from = std::min(s.from, length);
    s.to = std::min(s.to, length);
  }
  const bool full = r->size >= kSoundHeaderSize;
  AttributeRecord* copy = append(s, r, kSoundHeaderSize);
  if (!copy) return STATUS_NO_MEMORY;
  uint8_t* out = attribute_data(copy);
  be32_write(out, scaled_rate(rate, factor));
  be32_write(out + 4, scaled_rate(second, factor));
  // A range that is empty, or lies wholly past the end, gives length 0 instead of wrapping below
  // zero.
  be32_write(out + 8, s.to > s.from ? s.to - s.from : 0);
  out[12] = full ? d[12] : 16;
  out[13] = full ? d[13] : 0;
  out[14] = full ? d[14] : 0;
  out[15] = full ? d[15] : 0;
  s.bits = out[12];
  s.coding = out[13];
  s.stereo = out[14] == 1;
  return STATUS_OK;
}

// The range is half open, so a point exactly at `to` is dropped. With `from` at 1000 a marker at
// 1500 moves to 500; the rest of its data is kept.
Status copy_point(CopyState& s, AttributeRecord* r) {
  if (r->size < 4) return STATUS_OK;
  const uint32_t position = be32_read(attribute_data(r));
  if (position < s.from || position >= s.to) return STATUS_OK;
  AttributeRecord* copy = append(s, r, r->size);
  if (!copy) return STATUS_NO_MEMORY;
  std::memcpy(attribute_data(copy), attribute_data(r), r->size);
  be32_write(attribute_data(copy), position - s.from);
  return STATUS_OK;
}

// The part of a cut block inside the range, encoded again in blocks of 4096 (mono) or 2048
// (stereo) samples.
Status copy_cut_block(CopyState& s, AttributeRecord* r, uint64_t start, uint32_t count) {
  // Both channels are decoded whole into one work buffer, right behind left, so stereo needs twice
  // the count.
  const uint64_t values = s.stereo ? 2ull * count : count;
  if (values > kSoundWorkLimit) return STATUS_NO_MEMORY;
  int64_t* left = samples_work_buffer(uint32_t(values));
  if (!left) return STATUS_NO_MEMORY;
  int64_t* right = left + count;
  const uint8_t* end = attribute_data(r) + r->size;
  // Decoding starts after the 4-byte sample count. The returned pointer is where the right
  // channel's data begins, and null means the data is damaged.
  const uint8_t* p = sound_samples_decode(attribute_data(r) + 4, end, left, s.bits, s.coding, count);
  if (p && s.stereo) p = sound_samples_decode(p, end, right, s.bits, s.coding, count);
  if (!p) return STATUS_DAMAGED;
  // Limits relative to the block. A block of 4096 samples starting at 4096, with a range from 5000
  // to 20000, gives 904 to 4096: one mono piece of 3192, or stereo pieces of 2048 and 1144.
  const uint64_t lo = std::max<uint64_t>(s.from, start) - start;
  const uint64_t hi = std::min<uint64_t>(s.to, start + count) - start;
  const uint32_t piece = s.stereo ? kCutBlockStereo : kCutBlockMono;
  for (uint64_t at = lo; at < hi; at += piece) {
    const auto n = uint32_t(std::min<uint64_t>(piece, hi - at));
    const uint64_t channel = sound_encoded_size(n, s.bits, s.coding);
    AttributeRecord* copy = append(s, r, uint32_t(4 + (s.stereo ? 2 : 1) * channel));
    if (!copy) return STATUS_NO_MEMORY;
    uint8_t* out = attribute_data(copy);
    be32_write(out, n);
    out += 4;
    out += sound_samples_encode(left + at, out, n, s.bits, s.coding);
    if (s.stereo) sound_samples_encode(right + at, out, n, s.bits, s.coding);
  }
  return STATUS_OK;
}

}  // namespace

Status sound_item_copy_range(MemHandle first, MemHandle* destination, uint32_t from, uint32_t to,
                             uint32_t factor) {
  CopyState s{destination, from, to};
  while (AttributeRecord* r = attribute_record(*s.tail)) s.tail = &r->next;
  // Advances over skipped blocks too, since a block's position is known only from the counts
  // before it.
  uint64_t g = 0;  // sample position of the block met next
  for (AttributeRecord* r = attribute_record(first); r; r = attribute_record(r->next)) {
    Status status = STATUS_OK;
    if (r->tag == kSoundHeaderTag) {
      status = copy_header(s, r, factor);
    } else if (r->tag == kSoundSectionTag || r->tag == kSoundMarkerTag) {
      status = copy_point(s, r);
    } else if ((r->tag == kSoundChainedBlockTag || r->tag == kSoundXorBlockTag) && s.coding <= 1) {
      const uint32_t count = sound_block_count(r);
      const uint64_t start = g;
      g += count;
      if (start >= s.to || start + count <= s.from) continue;
      // A block wholly inside needs no decoding, because its data holds no absolute position.
      if (s.from <= start && start + count <= s.to) {
        AttributeRecord* copy = append(s, r, r->size);
        if (!copy) return STATUS_NO_MEMORY;
        std::memcpy(attribute_data(copy), attribute_data(r), r->size);
      } else {
        status = copy_cut_block(s, r, start, count);
      }
    }
    // Records appended before a failure stay linked in the destination.
    if (status != STATUS_OK) return status;
  }
  return STATUS_OK;
}

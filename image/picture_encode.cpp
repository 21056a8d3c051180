// Packing run-coded pictures and encoding them into stored picture data.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "image/picture_codes.h"
#include "image/picture_data.h"
#include "image/pixel_word.h"
#include "image/run_compress_bands.h"

namespace {

// Appends codes from bit 0 upwards; refuses once the output would reach its limit in words.
struct BitWriter {
  uint32_t* out;
  int32_t limit;
  int32_t words = 0;
  uint64_t acc = 0;
  int bits = 0;

  bool put(uint32_t value, int length) {
    acc |= uint64_t(value) << bits;
    bits += length;
    while (bits >= 32) {
      if (words >= limit) return false;
      out[words++] = uint32_t(acc);
      acc >>= 32;
      bits -= 32;
    }
    return true;
  }
  bool flush() {
    if (bits == 0) return true;
    if (words >= limit) return false;
    out[words++] = uint32_t(acc);
    acc = 0;
    bits = 0;
    return true;
  }
};

struct DictionaryEntry {
  uint32_t word;
  int32_t count;
  int32_t first;  // index in order of first appearance
};

// Distinct words of a block in order of first appearance, counted through a small hash.
struct BlockCount {
  static constexpr int kSlots = 512;
  int16_t slot[kSlots];
  DictionaryEntry entries[kDictionaryMax];
  int16_t first_index[kBlockWords + 1];  // per block word: its entry in first-appearance order
  int f = 0;

  static int hash(uint32_t w) { return int((w * 0x9E3779B1u) >> 23); }

  // False when the block holds more than 160 distinct words.
  bool count(const uint32_t* block, int d) {
    std::memset(slot, 0xFF, sizeof slot);
    f = 0;
    for (int i = 0; i < d; ++i) {
      uint32_t w = block[i];
      int h = hash(w);
      while (slot[h] >= 0 && entries[slot[h]].word != w) h = (h + 1) & (kSlots - 1);
      if (slot[h] < 0) {
        if (f == kDictionaryMax) return false;
        entries[f] = DictionaryEntry{w, 0, f};
        slot[h] = int16_t(f++);
      }
      ++entries[slot[h]].count;
      first_index[i] = slot[h];
    }
    return true;
  }

  // Falling frequency by the shell sort whose order stored data reproduces.
  void sort() {
    for (int gap = f / 2; gap > 0; gap /= 2)
      for (int i = gap; i < f; ++i)
        for (int j = i - gap; j >= 0 && entries[j].count < entries[j + gap].count; j -= gap)
          std::swap(entries[j], entries[j + gap]);
  }
};

// Codes one dictionary word against the reference word and the recent table.
bool put_dictionary_word(BitWriter* out, uint32_t v, uint32_t* reference, const uint32_t* recent) {
  if (v >= 1 && v <= 32) return out->put((v - 1) << 2, 7);
  for (uint32_t i = 0; i < kRecentWords; ++i) {
    if (recent[i] != v) continue;
    if (v > 0xFFFF) *reference = v;
    return out->put(i << 2 | 1, 7);
  }
  uint32_t r = *reference;
  if (((v ^ r) & 0x00FFFFFF) == 0) return out->put((v >> 24) << 4 | 3, 12);
  if (v <= 0x00FFFFFF && (v & 0xFFFF) == (r & 0xFFFF)) return out->put(((v >> 16) & 0xFF) << 4 | 7, 12);
  if (v <= 0xFFFF) return out->put(v << 4 | 11, 20);
  *reference = v;
  if ((v >> 24) == (r >> 24)) return out->put((v & 0x00FFFFFF) << 2 | 2, 26);
  return out->put(15, 4) && out->put(v, 32);
}

// Codes a block of d host-order words into stage (host order); answers the coded block's
// length in words, or 0 when the block stays plain.
int code_block(const uint32_t* block, int d, uint32_t* recent, uint32_t* stage, BlockCount* c) {
  if (!c->count(block, d)) return 0;
  c->sort();
  int f = c->f;
  int16_t rank[kDictionaryMax];
  uint32_t dictionary[kDictionaryMax];
  for (int i = 0; i < f; ++i) {
    rank[c->entries[i].first] = int16_t(i);
    dictionary[i] = c->entries[i].word;
  }
  uint32_t header = uint32_t(d) << 8 | uint32_t(f);
  BitWriter coded{stage + 2, f - 1};
  uint32_t reference = 0;
  bool dictionary_coded = true;
  for (int i = 0; i < f && dictionary_coded; ++i)
    dictionary_coded = put_dictionary_word(&coded, dictionary[i], &reference, recent);
  dictionary_coded = dictionary_coded && coded.flush();
  int dictionary_words = f;
  if (dictionary_coded) {
    header |= kCodedDictionaryBit;
    dictionary_words = coded.words;
  } else {
    std::memcpy(stage + 2, dictionary, sizeof(uint32_t) * size_t(f));
  }
  int budget = d - (2 + dictionary_words);
  if (budget < 2) return 0;
  const PrefixCode* codes = code_table_for(f).codes;
  BitWriter stream{stage + 2 + dictionary_words, budget - 1};
  for (int i = 0; i < d; ++i) {
    const PrefixCode& code = codes[rank[c->first_index[i]]];
    if (!stream.put(code.value, code.length)) return 0;
  }
  if (!stream.flush()) return 0;
  stage[0] = kStoredBlockMark;
  stage[1] = header;
  recent_words_update(recent, dictionary, f);
  return 2 + dictionary_words + stream.words;
}

}  // namespace

namespace {

// The raw words run-coded in one step of a stepped store: a band of rows of about this many.
constexpr int64_t kCompressStepWords = 256 * 1024;

// Packs the stored rows from steps->row on until about budget words are read or the picture
// ends: run items as their two words, single pixels and repeat words as one, big-endian. Output
// never overtakes input: every item is written at or before its own place.
void pack_part(PictureStoreSteps* steps, uint32_t* words, int64_t budget) {
  const int32_t width = steps->width, height = steps->height;
  int64_t out = steps->count, read = 0;
  int32_t y = steps->row;
  bool after_stored = steps->after_stored;
  while (y < height && read < budget) {
    uint32_t* row = words + int64_t(y) * width;
    read += width;
    if (after_stored && word_is_repeat(row[0])) {
      const uint32_t repeat = row[0];
      be_word_write(words + out++, repeat);
      y += int32_t(repeat - kRepeatWordBase);
      after_stored = false;
      continue;
    }
    int32_t i = 0;
    while (i < width) {
      uint32_t w = row[i];
      if (w > kRunCountMax) {
        be_word_write(words + out++, w);
        ++i;
      } else {
        uint32_t pixel = row[i + 1];
        be_word_write(words + out++, w);
        be_word_write(words + out++, pixel);
        i += int32_t(w) + 1;
      }
    }
    ++y;
    after_stored = true;
  }
  steps->row = y;
  steps->after_stored = after_stored;
  steps->count = out;
  steps->packed = y >= height;
}

// Encodes the packed words from steps->in on, block by block, until about budget words are
// read or the packed words end.
void encode_part(PictureStoreSteps* steps, uint32_t* words, int64_t budget) {
  const int64_t n = steps->count;
  if (n <= 9) {
    steps->in = steps->out = n;
    return;
  }
  uint32_t block[kBlockWords + 1];
  uint32_t stage[kBlockWords + 1];
  BlockCount counter;
  int64_t in = steps->in, out = steps->out, read = 0;
  while (in < n && read < budget) {
    int64_t left = n - in;
    int d = left <= kBlockWords ? int(left) : kBlockWords;
    if (left > kBlockWords && word_is_count(be_word(words + in + kBlockWords - 1))) ++d;
    for (int i = 0; i < d; ++i) block[i] = be_word(words + in + i);
    int coded = code_block(block, d, steps->recent, stage, &counter);
    if (coded > 0) {
      for (int i = 0; i < coded; ++i) be_word_write(words + out + i, stage[i]);
      out += coded;
    } else {
      if (out < in) std::memmove(words + out, words + in, sizeof(uint32_t) * size_t(d));
      out += d;
    }
    in += d;
    read += d;
  }
  steps->in = in;
  steps->out = out;
}

// Run-codes the next band of rows of a raw picture; after the last one its seams are joined.
void compress_part(PictureStoreSteps* steps, uint32_t* words) {
  CompressRunsBandData data{words, steps->width, steps->height, steps->bands, steps->band_count};
  compress_runs_band(&data, steps->bands_done++);
  if (steps->bands_done < steps->band_count) return;
  compress_runs_seams_join(&data);
  picture_store_steps_end(steps);
}

}  // namespace

void picture_store_steps_begin(PictureStoreSteps* steps, int32_t width, int32_t height) {
  static_assert(sizeof steps->recent / sizeof steps->recent[0] == kRecentWords);
  *steps = PictureStoreSteps{};
  steps->width = width;
  steps->height = height;
  steps->packed = width <= 0 || height <= 0;
  recent_words_init(steps->recent);
}

Status picture_store_steps_begin_raw(PictureStoreSteps* steps, int32_t width, int32_t height) {
  picture_store_steps_begin(steps, width, height);
  // As compress_runs leaves them: width 1 and sizes beyond the form stay raw.
  if (width <= 1 || height <= 0 || width > kRunCodedMaxWidth || height > kRunCodedMaxHeight) {
    return STATUS_OK;
  }
  const int32_t rows = int32_t(std::clamp<int64_t>(kCompressStepWords / width, 1, height));
  const int32_t count = (height + rows - 1) / rows;
  steps->bands = static_cast<BandRecord*>(std::calloc(size_t(count), sizeof(BandRecord)));
  if (!steps->bands) return STATUS_NO_MEMORY;
  band_records_plan(steps->bands, count, height);
  steps->band_count = count;
  return STATUS_OK;
}

bool picture_store_step(PictureStoreSteps* steps, uint32_t* words, int64_t budget) {
  if (steps->bands) {
    compress_part(steps, words);
    return false;
  }
  if (!steps->packed) {
    pack_part(steps, words, budget);
    return false;
  }
  encode_part(steps, words, budget);
  return steps->in >= steps->count;
}

void picture_store_steps_end(PictureStoreSteps* steps) {
  std::free(steps->bands);
  steps->bands = nullptr;
  steps->band_count = steps->bands_done = 0;
}

int64_t picture_pack(uint32_t* words, int32_t width, int32_t height) {
  PictureStoreSteps steps;
  picture_store_steps_begin(&steps, width, height);
  if (!steps.packed) pack_part(&steps, words, INT64_MAX);
  return steps.count;
}

int64_t picture_encode(uint32_t* words, int64_t n) {
  PictureStoreSteps steps;
  picture_store_steps_begin(&steps, 0, 0);
  steps.count = n;
  encode_part(&steps, words, INT64_MAX);
  return steps.out;
}

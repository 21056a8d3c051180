// The prefix codes of stored picture blocks, shared by the encoder and the decoders: three code
// tables for the dictionary indexes (chosen by the dictionary size), their lookup tables, and
// the recent-word table that carries common words from block to block.
#pragma once
#include <array>
#include <cstdint>

constexpr int kBlockWords = 900;
constexpr int kDictionaryMax = 160;
constexpr int kRecentWords = 32;
constexpr uint32_t kCodedDictionaryBit = 0x40000000;

struct PrefixCode {
  uint16_t value;  // stream bits, the first in bit 0
  uint8_t length;
};

struct CodeLookupEntry {
  uint8_t index;
  uint8_t length;
};

struct CodeTable {
  const PrefixCode* codes;
  const CodeLookupEntry* lookup;
  int lookup_bits;
};

// The table for a dictionary of f entries (f <= 12, 13 ... 38, 39 ... 160).
const CodeTable& code_table_for(int f);

inline void recent_words_init(uint32_t* recent) {
  recent[0] = 0x0000FFFF;
  recent[1] = 0xFF000000;
  for (int i = 2; i < kRecentWords; ++i) recent[i] = uint32_t(48 - i);
}

// After a coded block: its dictionary words above 32, in order, replace the first entries.
inline void recent_words_update(uint32_t* recent, const uint32_t* dictionary, int f) {
  int j = 0;
  for (int i = 0; i < f && j < kRecentWords; ++i)
    if (dictionary[i] > 32) recent[j++] = dictionary[i];
}

inline uint32_t be_word(const uint32_t* p) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
  return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

inline void be_word_write(uint32_t* p, uint32_t v) {
  uint8_t* b = reinterpret_cast<uint8_t*>(p);
  b[0] = uint8_t(v >> 24);
  b[1] = uint8_t(v >> 16);
  b[2] = uint8_t(v >> 8);
  b[3] = uint8_t(v);
}

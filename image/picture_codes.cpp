// The three index code tables of stored picture blocks, written as their bits in stream order,
// and the lookup tables built from them at compile time.
#include "image/picture_codes.h"

#include <cstddef>

namespace {

// Builds, at compile time, three sets of prefix codes and a direct lookup table for each, then
// picks a set by dictionary size. Each code is spelled as text and becomes a number whose bit 0 is
// the first stream bit. A writer takes the code at a dictionary position; a reader peeks a fixed
// number of bits, finds position and length in one step and skips just that length. A string's
// place in its list is therefore the position it stands for, and reordering the strings changes
// the meaning of stored data.
constexpr const char* kSmallCodes[] = {
    "00", "010", "101", "111", "0111", "1001", "1100", "1101", "01100", "01101", "10000", "10001"};

constexpr const char* kMiddleCodes[] = {
    "10", "011", "0001", "0101", "1111", "00100", "00111", "11000", "11011", "000000", "000010",
    "001010", "001100", "010000", "010001", "010011", "110011", "110101", "111001", "111011",
    "0000010", "0000011", "0000110", "0000111", "0010110", "0010111", "0011010", "0011011",
    "0100100", "0100101", "1100100", "1100101", "1101000", "1101001", "1110000", "1110001",
    "1110100", "1110101"};

// Lengths never fall along the list, so low dictionary positions get the short codes. No code may
// be the start of another, or the two would claim the same lookup entries and the later one would
// win.
constexpr const char* kLargeCodes[] = {
    "000", "111", "0111", "1101", "01001", "01101", "10100", "11001", "001011", "010001", "010111",
    "100000", "100110", "101011", "101100", "0010000", "0010100", "0011000", "0100000", "0100001",
    "0101100", "0110000", "0110001", "1000010", "1000011", "1001011", "1001110", "1010101",
    "1011010", "1011011", "00100010", "00100011", "00100100", "00101010", "00101011", "00110010",
    "00110011", "01010000", "01010001", "01010010", "01010011", "01011010", "01100100", "01100101",
    "01100110", "01100111", "10001000", "10001001", "10001010", "10001011", "10101000", "10101001",
    "10011110", "10011111", "11000000", "11000001", "11000010", "11000011", "11000100", "11000101",
    "001001010", "001001011", "001001100", "001001101", "001001110", "001001111", "001101000",
    "001101001", "001101010", "001101011", "001101100", "001101101", "001101110", "001101111",
    "001110000", "010110110", "010110111", "010101000", "010101001", "010101010", "010101011",
    "010101100", "010101101", "010101110", "010101111", "100011000", "100011001", "100011010",
    "100011011", "100011100", "100011101", "100011110", "100011111", "100100000", "100100001",
    "100100010", "100100011", "100101000", "100101001", "100101010", "110001100", "110001101",
    "110001110", "110001111", "101110000", "101110001", "101110010", "101110011", "101110100",
    "101110101", "101110110", "101110111", "101111000", "101111001", "101111010", "101111011",
    "101111100", "101111101", "101111110", "101111111", "0011100010", "0011100011", "0011100100",
    "0011100101", "0011100110", "0011100111", "0011101000", "0011101001", "0011101010",
    "0011101011", "0011101100", "0011101101", "0011101110", "0011101111", "0011110000",
    "0011110001", "0011110010", "0011110011", "0011110100", "0011110101", "0011110110",
    "0011110111", "0011111000", "0011111001", "0011111010", "0011111011", "0011111100",
    "0011111101", "0011111110", "0011111111", "1001010110", "1001010111", "1001001000",
    "1001001001", "1001001010", "1001001011", "1001001100", "1001001101", "1001001110",
    "1001001111"};

template <size_t N>
constexpr std::array<PrefixCode, N> codes_from(const char* const (&bits)[N]) {
  std::array<PrefixCode, N> codes{};
  for (size_t i = 0; i < N; ++i) {
    uint16_t value = 0;
    uint8_t length = 0;
    // The character at place length sets that same bit: "1101" sets bits 0, 1 and 3, giving value
    // 11 and length 4. Leading zeros survive only in the length, so "00" is value 0, length 2.
    for (const char* c = bits[i]; *c; ++c, ++length)
      if (*c == '1') value = uint16_t(value | (1u << length));
    codes[i] = PrefixCode{value, length};
  }
  return codes;
}

// Entry i belongs to the code whose bits equal the low bits of i.
template <int kBits, size_t N>
constexpr std::array<CodeLookupEntry, (1 << kBits)> lookup_from(
    const std::array<PrefixCode, N>& codes) {
  // An entry no code claimed would keep length 0, and a reader would skip no bits on it. The small
  // set leaves none: its codes of 2, 3, 4 and 5 bits claim 8 + 12 + 8 + 4 = 32 entries.
  std::array<CodeLookupEntry, (1 << kBits)> lookup{};
  // The bits above a code belong to whatever follows it, so every combination of them gets the
  // same entry. With 5 bits, "010" (value 2, length 3) fills entries 2, 10, 18 and 26.
  for (size_t i = 0; i < N; ++i)
    for (int high = 0; high < (1 << (kBits - codes[i].length)); ++high)
      lookup[size_t(codes[i].value | (high << codes[i].length))] =
          CodeLookupEntry{uint8_t(i), codes[i].length};
  return lookup;
}

constexpr auto kSmall = codes_from(kSmallCodes);
constexpr auto kMiddle = codes_from(kMiddleCodes);
constexpr auto kLarge = codes_from(kLargeCodes);
// The bit count must be at least the longest code of the set; a shorter one makes the shift count
// negative, which stops the compilation.
constexpr auto kSmallLookup = lookup_from<5>(kSmall);
constexpr auto kMiddleLookup = lookup_from<7>(kMiddle);
constexpr auto kLargeLookup = lookup_from<10>(kLarge);

// The last number is how many bits a reader peeks to index the lookup, so it must equal the
// argument given to lookup_from.
constexpr CodeTable kTables[3] = {
    {kSmall.data(), kSmallLookup.data(), 5},
    {kMiddle.data(), kMiddleLookup.data(), 7},
    {kLarge.data(), kLargeLookup.data(), 10},
};

}  // namespace

// The limits are the lengths of the lists: 12 still takes the small set, 13 and 38 the middle one,
// 39 the large one, whose 160 codes bound f.
const CodeTable& code_table_for(int f) { return kTables[f <= 12 ? 0 : f <= 38 ? 1 : 2]; }

// The character tables of the internal text form, shared by the string library, the language
// files, the charmaps and the help manual.
//
// Internal text form: a zero-terminated byte string; non-ASCII characters are UTF-8 sequences;
// a backslash starts an escape of two bytes (backslash and an escape letter such as n, t, 0,
// the double quote or the backslash) or of three bytes (backslash, an accent or special mark,
// and its base letter: backslash, apostrophe, e is an e with an acute accent).
#pragma once
#include <array>
#include <cstdint>

// Class byte meanings.
constexpr uint8_t kCharBlank = 0x80;      // TAB and space
constexpr uint8_t kCharLineBreak = 0x81;  // LF and form feed
constexpr uint8_t kCharControl = 0x82;    // other control bytes and 0x80-0x9F
constexpr uint8_t kCharTakesBase = 0x40;  // escape letter of a three-byte escape
constexpr uint8_t kCharLetter = 0x20;
constexpr uint8_t kCharHexDigit = 0x10;   // the low four bits hold the digit's value

namespace text_chars_detail {
// Classes of the printable bytes 0x20-0x7F, row by row.
constexpr uint8_t kPrintableClasses[96] = {
    0x80, 0x40, 0x02, 0x41, 0x42, 0x43, 0x44, 0x49, 0xC4, 0xC5, 0xC9, 0x45, 0x48, 0xCC, 0xCE, 0xCA,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x4B, 0x4E, 0xC0, 0x01, 0xC1, 0x47,
    0x46, 0x7A, 0x3B, 0x7C, 0x7D, 0x7E, 0x3F, 0x68, 0x26, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x21, 0x69,
    0x61, 0x62, 0x24, 0x27, 0x25, 0x6A, 0x63, 0x64, 0x65, 0x66, 0x67, 0xC6, 0x03, 0xC7, 0x4D, 0x60,
    0x4A, 0xFA, 0x3B, 0xFC, 0xFD, 0xFE, 0x3F, 0xE8, 0x26, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0x21, 0xE9,
    0xE1, 0xE2, 0x24, 0x27, 0x25, 0xEA, 0xE3, 0xE4, 0x65, 0xE6, 0xE7, 0xC2, 0xCD, 0xC3, 0x4C, 0x00,
};

constexpr std::array<uint8_t, 256> build_classes() {
  std::array<uint8_t, 256> table{};
  for (int b = 0; b < 0x20; ++b) table[b] = kCharControl;
  table[0x09] = kCharBlank;
  table[0x0A] = kCharLineBreak;
  table[0x0C] = kCharLineBreak;
  for (int b = 0x20; b < 0x80; ++b) table[b] = kPrintableClasses[b - 0x20];
  for (int b = 0x80; b < 0xA0; ++b) table[b] = kCharControl;
  return table;
}

constexpr std::array<uint8_t, 256> build_upper() {
  std::array<uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) table[b] = uint8_t((b >= 'a' && b <= 'z') ? b - 32 : b);
  return table;
}
}  // namespace text_chars_detail

inline constexpr std::array<uint8_t, 256> kCharClassTable = text_chars_detail::build_classes();

// The character a two-byte escape stands for, indexed by the low four bits of the letter's
// class; 0x01 means the escape letter itself.
inline constexpr std::array<uint8_t, 16> kEscapeResultTable = {
    0x00, 0x0A, 0x22, 0x5C, 0x0D, 0x09, 0x01, 0x01, 0x01, 0x01, 0x01, 0x08, 0x01, 0x01, 0x01, 0x0C};

// The escape letter that writes each control code 0-31 into a text; a blank when there is none.
inline constexpr std::array<uint8_t, 32> kControlEscapeLetters = {
    '0', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 'b', 't', 'n', ' ', 'f', 'r', ' ', ' ',
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

inline constexpr std::array<uint8_t, 256> kUpperCaseTable = text_chars_detail::build_upper();

// 1,000,000,000 down to 1, then 0.
inline constexpr std::array<uint32_t, 11> kPowersOfTen = {
    1000000000, 100000000, 10000000, 1000000, 100000, 10000, 1000, 100, 10, 1, 0};

inline uint8_t char_class(uint8_t byte) { return kCharClassTable[byte]; }

// The character that the two-byte escape with this letter stands for.
inline uint8_t escape_result(uint8_t letter) {
  uint8_t result = kEscapeResultTable[kCharClassTable[letter] & 0x0f];
  return result == 0x01 ? letter : result;
}

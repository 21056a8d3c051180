// The program's own formatter. It fills a format (usually a translated GUI text with
// placeholders) with typed argument items and writes the result into a bounded destination.
// Items are an array rather than a variable argument list, so a translation can take the values
// in another order ('%1' to '%9') and a format whose placeholders do not match its values still
// prints safely ("<?>", '?', "<NULL>"). Backslash escapes of the internal text form are copied
// whole.
#pragma once
#include <cstdint>

#include "foundation/status.h"

constexpr uint32_t kFormatText = 0;
constexpr uint32_t kFormatChar = 1;
constexpr uint32_t kFormatSigned = 2;
constexpr uint32_t kFormatUnsigned = 3;
constexpr uint32_t kFormatLast = 0x80;  // marks the final item of an array

struct FormatItem {
  uint32_t kind;   // bits 0-3 the kind, bit 7 the last item
  uint64_t value;  // a text pointer, a character, or a number in the low 32 bits
};

inline FormatItem format_text(const char* text, bool last = false) {
  return {kFormatText | (last ? kFormatLast : 0), uint64_t(reinterpret_cast<uintptr_t>(text))};
}
inline FormatItem format_char(char c, bool last = false) {
  return {kFormatChar | (last ? kFormatLast : 0), uint64_t(uint8_t(c))};
}
inline FormatItem format_int(int32_t v, bool last = false) {
  return {kFormatSigned | (last ? kFormatLast : 0), uint64_t(uint32_t(v))};
}
inline FormatItem format_uint(uint32_t v, bool last = false) {
  return {kFormatUnsigned | (last ? kFormatLast : 0), uint64_t(v)};
}

struct FormatState;
// Called for '%f' with the format position just after the letter, the used count and the free
// bytes; appends at destination + used count, adds what it wrote to the used count and may
// move the state's format position. It leaves at least one byte for the terminator.
using FormatCallback = void (*)(FormatState* state, const char* position, int32_t used,
                                uint32_t free);

struct FormatState {
  char* destination;
  uint32_t capacity;  // bytes of the destination, terminator included
  int32_t used;       // bytes written so far
  const FormatItem* items;
  uint32_t position;       // item of the next sequential conversion
  int32_t selected;        // item chosen for the conversion being processed
  const char* format;      // where formatting goes on
  FormatCallback callback;
  char number[12];
};

// One entry of the format callback table; a key 0 ends the table.
struct FormatCallbackEntry {
  uint32_t key;
  FormatCallback callback;
};

// Installs the table of format callbacks (null: the empty table, the default).
void format_callbacks_set(const FormatCallbackEntry* table);

// 0 when the whole format was processed; 41487 when the output did not fit or the format ended
// inside an escape or a conversion. The destination is always terminated within its capacity
// (with capacity 0 nothing is written).
Status text_format(const char* format, const FormatItem* items, char* destination,
                   uint32_t capacity, uint32_t callback_key);
Status text_format_continue(FormatState* state);

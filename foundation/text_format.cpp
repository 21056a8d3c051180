// The formatter.
#include "foundation/text_format.h"

#include <cstring>

#include "foundation/number_text.h"
#include "foundation/text_chars.h"

namespace {
// Expands a format text into a buffer of fixed size. text_format sets up a FormatState and passes
// it to text_format_continue, which copies plain bytes and escapes and hands each '%' to convert.
// Both work on a Run, whose position and length go back into the state before a callback and at
// the normal end. Room is tested before each write so that a byte stays for the terminator; when
// it runs out, the answer is STATUS_NONE.
const FormatCallbackEntry kNoCallbacks[] = {{0, nullptr}};
// Never null, so the search in text_format can start without a test.
const FormatCallbackEntry* callback_table = kNoCallbacks;

inline bool is_last(const FormatItem* item) { return (item->kind & kFormatLast) != 0; }
inline uint32_t kind_of(const FormatItem* item) { return item->kind & 15; }

// The item for position digit n: item n - 1, or the last item when the array ends earlier.
const FormatItem* positional_item(const FormatItem* items, uint32_t n, int32_t* index_out) {
  if (!items) {
    *index_out = int32_t(n) - 1;
    return nullptr;
  }
  // With three items, digit 2 gives index 1 and digit 5 gives index 2, the last.
  uint32_t i = 0;
  while (i + 1 < n && !is_last(&items[i])) ++i;
  *index_out = int32_t(i);
  return &items[i];
}

// The working copy of a FormatState's moving parts; stored back only when the format ends.
struct Run {
  FormatState* state;
  char* out;           // destination start
  uint32_t capacity;
  uint32_t used;
  const char* p;       // format position

  // Includes the byte for the terminator, so one more character needs at least 2.
  uint32_t free() const { return capacity - used; }
  Status stop() {
    // Needs used below capacity, which the room tests before each write ensure.
    out[used] = 0;
    return STATUS_NONE;
  }
  void put(const char* bytes, uint32_t n) {
    std::memcpy(out + used, bytes, n);
    used += n;
  }
  // A text argument: copied while more than one byte stays free; cut at the last free byte.
  bool put_text(const char* text) {
    for (; *text; ++text) {
      if (free() <= 1) return false;
      out[used++] = *text;
    }
    return true;
  }
  // A number with leading zeros up to width, written whole or not at all.
  bool put_number(const char* digits, uint32_t width) {
    uint32_t n = uint32_t(std::strlen(digits));
    // Width 5 turns 42 into 00042; a negative number gets no zeros, as they would land before its
    // sign.
    uint32_t pad = (width > n && digits[0] != '-') ? width - n : 0;
    if (free() <= n + pad) return false;
    std::memset(out + used, '0', pad);
    used += pad;
    put(digits, n);
    return true;
  }
};

// Processes one conversion; p points at the '%'. Answers 0 to go on, 41487 to stop (the
// destination is then terminated), or 102 when a callback filled the destination completely.
Status convert(Run& run) {
  FormatState* st = run.state;
  const char* p = run.p + 1;
  if (*p == 0) return run.stop();
  const FormatItem* item = nullptr;
  bool sequential = true;
  if (*p >= '1' && *p <= '9') {
    // A digit picks an item without moving the sequential position: "%2d" leaves the next plain
    // "%d" where it was.
    item = positional_item(st->items, uint32_t(*p - '0'), &st->selected);
    sequential = false;
    ++p;
    if (*p == 0) return run.stop();
  } else {
    st->selected = int32_t(st->position);
    if (st->items) item = &st->items[st->position];
  }
  uint32_t width = 0;
  // "%05d" asks for width 5; a 0 with no digit 1-9 after it means width 1.
  if (*p == '0') {
    ++p;
    if (*p == 0) return run.stop();
    if (*p >= '1' && *p <= '9') {
      width = uint32_t(*p - '0');
      ++p;
      if (*p == 0) return run.stop();
    } else {
      width = 1;
    }
  }
  uint8_t letter = kUpperCaseTable[uint8_t(*p)];
  ++p;
  // The position stops at the last item, which later conversions then repeat. F alone does not
  // advance it.
  if (sequential && letter != 'F' && item && !is_last(item)) ++st->position;
  if (sequential && letter != 'F' && !item) ++st->position;
  run.p = p;

  switch (letter) {
    case '%':
      if (run.free() < 2) return run.stop();
      run.put("%", 1);
      return STATUS_OK;
    case 'C': {
      char c = (item && kind_of(item) == kFormatChar) ? char(item->value & 0xFF) : '?';
      // A zero character would end the text early, so nothing is written.
      if (c == 0) return STATUS_OK;
      if (run.free() < 2) return run.stop();
      run.put(&c, 1);
      return STATUS_OK;
    }
    case 'D':
    case 'U': {
      uint32_t want = letter == 'D' ? kFormatSigned : kFormatUnsigned;
      // An item of the wrong kind shows as "<?>" and is not reinterpreted.
      if (!item || kind_of(item) != want) {
        return run.put_number("<?>", 0) ? STATUS_OK : run.stop();
      }
      if (want == kFormatSigned) {
        int_to_text(int32_t(uint32_t(item->value)), st->number);
      } else {
        uint_to_text(uint32_t(item->value), st->number);
      }
      return run.put_number(st->number, width) ? STATUS_OK : run.stop();
    }
    case 'X':
      if (!item || kind_of(item) != kFormatUnsigned) {
        return run.put_number("<?>", 0) ? STATUS_OK : run.stop();
      }
      // Eight digits and the terminator; a width has no effect here.
      if (run.free() < 9) return run.stop();
      uint_to_hex(uint32_t(item->value), st->number, 8);
      run.put(st->number, 8);
      return STATUS_OK;
    case 'S': {
      const char* text = "<?>";
      if (item && kind_of(item) == kFormatText) {
        text = reinterpret_cast<const char*>(uintptr_t(item->value));
        if (!text) text = "<NULL>";
      }
      return run.put_text(text) ? STATUS_OK : run.stop();
    }
    case 'F':
      if (!st->callback) return STATUS_OK;
      // The callback sees the current length and the format just past the F. It may change both in
      // the state, and they are read back afterwards.
      st->used = int32_t(run.used);
      st->format = p;
      st->callback(st, p, st->used, run.free());
      run.used = uint32_t(st->used);
      run.p = st->format;
      // No byte is left for a terminator, so stop() must not run; the separate code tells the
      // caller.
      if (run.used >= run.capacity) return STATUS_CONTINUE;
      return STATUS_OK;
    default:
      return STATUS_OK;
  }
}
}  // namespace

// The table is kept by pointer, so it must outlive its use, and an entry with key 0 must end it.
void format_callbacks_set(const FormatCallbackEntry* table) {
  callback_table = table ? table : kNoCallbacks;
}

Status text_format_continue(FormatState* state) {
  // Also keeps free() from wrapping below zero.
  if (uint32_t(state->used) >= state->capacity) return STATUS_NONE;
  Run run{state, state->destination, state->capacity, uint32_t(state->used), state->format};
  for (;;) {
    uint8_t c = uint8_t(*run.p);
    if (c == 0) {
      run.out[run.used] = 0;
      state->format = run.p;
      state->used = int32_t(run.used);
      return STATUS_OK;
    }
    if (c == '\\') {
      uint8_t letter = uint8_t(run.p[1]);
      if (letter == 0) return run.stop();
      // Escapes are copied undecoded and whole, since a cut one would change the meaning of what
      // follows.
      uint32_t n = (char_class(letter) & kCharTakesBase) ? 3 : 2;
      if (n == 3 && run.p[2] == 0) return run.stop();
      if (run.free() <= n) return run.stop();
      run.put(run.p, n);
      run.p += n;
      continue;
    }
    if (c == '%') {
      Status status = convert(run);
      if (status == STATUS_CONTINUE) return STATUS_NONE;
      if (status != STATUS_OK) return status;
      continue;
    }
    if (run.free() < 2) return run.stop();
    run.put(run.p, 1);
    ++run.p;
  }
}

Status text_format(const char* format, const FormatItem* items, char* destination,
                   uint32_t capacity, uint32_t callback_key) {
  if (!format) {
    if (capacity == 0) return STATUS_NONE;
    destination[0] = 0;
    return STATUS_OK;
  }
  FormatState state{};
  state.destination = destination;
  state.capacity = capacity;
  state.items = items;
  state.format = format;
  if (callback_key != 0) {
    // An unknown key leaves the callback null, and "%F" then writes nothing.
    for (const FormatCallbackEntry* e = callback_table; e->key != 0; ++e) {
      if (e->key == callback_key) {
        state.callback = e->callback;
        break;
      }
    }
  }
  if (capacity == 0) return STATUS_NONE;
  return text_format_continue(&state);
}

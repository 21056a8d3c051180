// GIF LZW coding. The encoder finds the longest known string with a hash of (prefix code, next
// index) pairs; a pair defined twice keeps its first (lowest) code, so the codes are those of a
// plain search of the table in code order. The decoder keeps each string as a prefix link, its
// last index, its first index and its length, and writes strings straight into the canvas.
#include "formats/gif_lzw.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// Both directions of the GIF coding meet here. The encoder matches pixels greedily against its
// hash table and packs each code through a bit writer into growing memory, where a failed
// allocation is remembered and reported at the end. The decoder pulls sub-blocks through a
// refillable input buffer, cuts them into codes, expands each code into a scratch string and lets
// a cursor spread it over the image's rows. Both sides add one table entry per code after the
// first following a clear, and widen codes by the same test, so numbering stays in step without
// being transmitted.
constexpr int32_t kMaxWidth = 12;
constexpr int32_t kTableSize = 1 << kMaxWidth;
constexpr int32_t kBlockBytes = 254;
// The code-rate monitor: a window of pixels after which the bits spent are judged.
constexpr int32_t kMonitorWindow = 2000;
// A code costs at most 12 bits, so the limit trips in the first window only above 10 bits a pixel:
// 2000 pixels for more than 20000 bits.
constexpr int32_t kMonitorShortWindow = 400;
constexpr int64_t kMonitorLimit = 20000;

// Open-addressed hash of table entries; slots of an older generation count as empty, so a table
// reset costs one increment.
constexpr int32_t kHashBits = 13;
// Twice as many slots as there are codes. The table is reset before it passes 4096 codes, so an
// empty slot remains and the probe loops below end.
constexpr int32_t kHashSize = 1 << kHashBits;

struct EncoderTable {
  // A slot is live only when its own generation equals this one.
  uint32_t generation;
  uint32_t slot_generation[kHashSize];
  // Prefix code shifted left by 8, plus the index: a 12-bit code keeps the key under 20 bits.
  uint32_t slot_key[kHashSize];
  uint16_t slot_code[kHashSize];
};

// Multiplicative hashing: the top 13 bits of the 32-bit product are the slot, already within 0 to
// 8191, so no mask is needed.
inline uint32_t hash_of(uint32_t key) { return (key * 2654435761u) >> (32 - kHashBits); }

// Linear probing that stops at the first stale slot. That is enough because entries are never
// removed one by one, only all together by a new generation.
int32_t table_find(const EncoderTable* table, uint32_t key) {
  for (uint32_t s = hash_of(key);; s = (s + 1) & (kHashSize - 1)) {
    if (table->slot_generation[s] != table->generation) return -1;
    if (table->slot_key[s] == key) return table->slot_code[s];
  }
}

void table_define(EncoderTable* table, uint32_t key, int32_t code) {
  for (uint32_t s = hash_of(key);; s = (s + 1) & (kHashSize - 1)) {
    if (table->slot_generation[s] != table->generation) {
      table->slot_generation[s] = table->generation;
      table->slot_key[s] = key;
      table->slot_code[s] = uint16_t(code);
      return;
    }
    // The encoder does define pairs twice, since a definition lags one code behind the search.
    // With size 2 and pixels 0 0 0 0, the codes are 0, 0, 6: the second defines (0, 0) as 6, and
    // the third defines the same pair again as 7.
    if (table->slot_key[s] == key) return;  // the first definition keeps the pair
  }
}

// Codes packed least significant bit first into sub-blocks of 254 bytes.
struct BitWriter {
  GifBytes* out;
  // Holds fewer than 8 waiting bits between calls, so adding a code of up to 12 bits fits easily.
  uint64_t bits;
  int32_t count;
  uint8_t block[kBlockBytes + 1];
  int32_t used;  // data bytes in block (after its count byte)

  // An empty block is not written, because a count byte of 0 would read as the terminator of the
  // image data.
  void flush_block() {
    if (used == 0) return;
    block[0] = uint8_t(used);
    gif_bytes_append(out, block, size_t(used) + 1);
    used = 0;
  }
  // The code must fit in width bits, or its high bits would run into the next code. Codes 4, 0, 0
  // at width 3 give the byte 0x04 and leave one bit waiting.
  void put(int32_t code, int32_t width) {
    bits |= uint64_t(code) << count;
    count += width;
    while (count >= 8) {
      block[1 + used++] = uint8_t(bits);
      bits >>= 8;
      count -= 8;
      if (used == kBlockBytes) flush_block();
    }
  }
  // Pads the last partial byte with zero bits and sends what is left; call it once, after the end
  // code.
  void finish() {
    if (count > 0) {
      block[1 + used++] = uint8_t(bits);
      if (used == kBlockBytes) flush_block();
    }
    flush_block();
  }
};

}  // namespace

// Capacity doubles from 4096: 255 bytes added to 4000 grow it to 8192. Failure is sticky, so
// callers may append many times and test the flag once.
void gif_bytes_append(GifBytes* out, const void* data, size_t n) {
  if (out->failed) return;
  if (out->size + n > out->capacity) {
    size_t capacity = out->capacity ? out->capacity : 4096;
    while (capacity < out->size + n) capacity *= 2;
    // The result goes to a separate pointer because a failed realloc leaves the old block
    // allocated, still owned by out and released by gif_bytes_free.
    auto* grown = static_cast<uint8_t*>(std::realloc(out->data, capacity));
    if (!grown) {
      out->failed = true;
      return;
    }
    out->data = grown;
    out->capacity = capacity;
  }
  std::memcpy(out->data + out->size, data, n);
  out->size += n;
}

void gif_bytes_free(GifBytes* out) {
  std::free(out->data);
  *out = GifBytes{};
}

Status gif_lzw_encode(const uint32_t* pixels, int64_t count, int32_t table_bits, GifBytes* out) {
  // Size 1 would make clear 2, end 3 and the first string code 4, which does not fit the starting
  // width of 2 bits. Two-colour images therefore use size 2: clear 4, end 5, first string 6, width
  // 3.
  const int32_t size = table_bits < 2 ? 2 : table_bits;
  const uint8_t size_byte = uint8_t(size);
  gif_bytes_append(out, &size_byte, 1);
  auto* table = static_cast<EncoderTable*>(std::calloc(1, sizeof(EncoderTable)));
  if (!table) return STATUS_NO_MEMORY;
  const int32_t clear = 1 << size, end = clear + 1;
  const uint32_t index_mask = uint32_t(clear - 1);
  BitWriter writer{out, 0, 0, {}, 0};

  int32_t width = size + 1, next = clear + 2;
  int64_t window = kMonitorWindow, spent = 0;
  int32_t previous = -1;  // the code emitted before, none right after a clear
  // The slots are zeroed by calloc, so starting at 1 makes them all empty.
  table->generation = 1;
  writer.put(clear, width);
  int64_t i = 0;
  while (i < count) {
    const int64_t start = i;
    int32_t code = int32_t(pixels[i++] & index_mask);
    while (i < count) {
      // Extends the string while its prefix code and the next pixel are a known pair; the pixel
      // that breaks the match starts the next string.
      const int32_t longer = table_find(table, uint32_t(code) << 8 | (pixels[i] & index_mask));
      if (longer < 0) break;
      code = longer;
      ++i;
    }
    writer.put(code, width);
    spent += width;
    window -= i - start;
    if (previous >= 0) {
      table_define(table, uint32_t(previous) << 8 | (pixels[start] & index_mask), next);
      // The number advances even if the pair was already known, because the decoder adds an entry
      // at this point regardless.
      ++next;
    }
    previous = code;
    if (i >= count) break;
    bool reset = false;
    // Size 8 starts at width 9 with string code 258; once next reaches 512, the following code is
    // written in 10 bits.
    if (next == 1 << width && width < kMaxWidth) {
      ++width;
    } else if (width == kMaxWidth && next >= kTableSize - 1) {
      reset = true;
    }
    if (!reset && window <= 0) {
      if (spent > kMonitorLimit) {
        reset = true;
      } else {
        // Later windows are judged against a rate drawn from the bits so far. If 2000 pixels took
        // 8000 bits, spent restarts at 18000, leaving 2000 bits for the next 400 pixels: 5 a pixel
        // against 4 before.
        spent = kMonitorLimit - spent / 4;
        window = kMonitorShortWindow;
      }
    }
    if (reset) {
      // The clear code goes out before width is reset, since the decoder still reads at the old
      // width.
      writer.put(clear, width);
      ++table->generation;
      width = size + 1;
      next = clear + 2;
      previous = -1;
      window = kMonitorWindow;
      spent = 0;
    }
  }
  writer.put(end, width);
  writer.finish();
  std::free(table);
  const uint8_t terminator = 0;
  gif_bytes_append(out, &terminator, 1);
  return out->failed ? STATUS_NO_MEMORY : STATUS_OK;
}

// The memory is borrowed, not copied, and must outlive the input. A file of 0 or more selects
// reading from the descriptor.
void gif_input_init(GifInput* input, int32_t file, const uint8_t* memory, size_t memory_size) {
  input->file = file;
  input->memory = memory;
  input->memory_size = memory_size;
  input->memory_used = 0;
  input->position = 0;
  input->unread = 0;
  input->at_end = false;
  input->status = STATUS_OK;
}

// The pointer returned leads into the buffer and holds only until the next call, which may shift
// or refill it.
const uint8_t* gif_read_bytes(GifInput* input, int32_t n) {
  if (n < 0 || n > kGifInputSize) {
    input->status = STATUS_DAMAGED;
    return nullptr;
  }
  if (input->unread < n) {
    if (input->at_end) {
      input->status = STATUS_DAMAGED;
      return nullptr;
    }
    std::memmove(input->buffer, input->buffer + input->position, size_t(input->unread));
    input->position = 0;
    const size_t room = size_t(kGifInputSize - input->unread);
    ssize_t got;
    if (input->file >= 0) {
      got = 0;
      // One read may return fewer bytes than asked, as from a pipe, so only a result of 0 counts
      // as the end.
      while (size_t(got) < room) {
        const ssize_t r = read(input->file, input->buffer + input->unread + got, room - size_t(got));
        if (r < 0) {
          input->status = STATUS_IO;
          return nullptr;
        }
        if (r == 0) break;
        got += r;
      }
    } else {
      const size_t left = input->memory_size - input->memory_used;
      got = ssize_t(left < room ? left : room);
      std::memcpy(input->buffer + input->unread, input->memory + input->memory_used, size_t(got));
      input->memory_used += size_t(got);
    }
    if (size_t(got) < room) input->at_end = true;
    input->unread += int32_t(got);
    if (input->unread < n) {
      input->status = STATUS_DAMAGED;
      return nullptr;
    }
  }
  const uint8_t* p = input->buffer + input->position;
  input->position += n;
  input->unread -= n;
  return p;
}

namespace {

// Entries are filled in code order, and each is one longer than an earlier one, so no string
// outgrows the scratch array.
struct Decoder {
  uint16_t prefix[kTableSize];
  uint8_t last[kTableSize];
  uint8_t first[kTableSize];
  uint16_t length[kTableSize];
  uint8_t string[kTableSize];
};

// The pixel cursor over the image rectangle, rows in file order (interlaced passes or not).
struct Cursor {
  const GifImagePlace* place;
  // Completion is judged by rows_done, not row, because interlaced rows do not arrive from top to
  // bottom.
  int32_t x, row, pass, rows_done;
  uint32_t* line;

  void start() {
    x = 0;
    row = 0;
    pass = 0;
    rows_done = 0;
    line = place->canvas + int64_t(place->top) * place->canvas_width + place->left;
  }
  bool complete() const { return rows_done >= place->height; }
  void next_row() {
    ++rows_done;
    x = 0;
    if (!place->interlaced) {
      ++row;
    } else {
      static constexpr int32_t kStart[4] = {0, 4, 2, 1};
      static constexpr int32_t kStep[4] = {8, 8, 4, 2};
      row += kStep[pass];
      // A loop, since low images skip whole passes. Height 10 gives rows 0, 8, 4, 2, 6, 1, 3, 5,
      // 7, 9; height 2 goes from row 0 through two empty passes to row 1.
      while (row >= place->height && pass < 3) {
        ++pass;
        row = kStart[pass];
      }
    }
    line = place->canvas + int64_t(place->top + row) * place->canvas_width + place->left;
  }
  // False when the pixels run past the last row.
  bool put(const uint8_t* s, int32_t n) {
    while (n > 0) {
      if (complete()) return false;
      // A string may cross row ends, so it is copied in pieces that each stop at the right edge.
      int32_t span = place->width - x;
      if (span > n) span = n;
      for (int32_t k = 0; k < span; ++k) line[x + k] = s[k];
      x += span;
      s += span;
      n -= span;
      if (x == place->width) next_row();
    }
    return true;
  }
};

}  // namespace

Status gif_lzw_decode(GifInput* input, const GifImagePlace* place) {
  const uint8_t* size_byte = gif_read_bytes(input, 1);
  if (!size_byte) return input->status;
  const int32_t size = *size_byte;
  if (size < 1 || size > 8) return STATUS_DAMAGED;
  auto* d = static_cast<Decoder*>(std::malloc(sizeof(Decoder)));
  if (!d) return STATUS_NO_MEMORY;
  const int32_t clear = 1 << size, end = clear + 1;
  // Only the single-index entries are set up. Later ones are written before next passes them, and
  // clear and end are caught before any lookup.
  for (int32_t c = 0; c < clear; ++c) {
    d->prefix[c] = 0;
    d->last[c] = uint8_t(c);
    d->first[c] = uint8_t(c);
    d->length[c] = 1;
  }
  Cursor cursor{place, 0, 0, 0, 0, nullptr};
  cursor.start();
  int32_t width = size + 1, next = clear + 2, previous = -1;
  uint32_t bits = 0;
  int32_t count = 0;
  bool ended = false;
  Status status = STATUS_OK;
  for (;;) {
    const uint8_t* size_at = gif_read_bytes(input, 1);
    if (!size_at) {
      status = input->status;
      break;
    }
    // Read before the next read, which may move the buffer.
    const int32_t block_size = *size_at;
    if (block_size == 0) {
      // The data ends: an image with rows left is damaged unless its end code came.
      if (!ended && !cursor.complete()) status = STATUS_DAMAGED;
      break;
    }
    const uint8_t* block = gif_read_bytes(input, block_size);
    if (!block) {
      status = input->status;
      break;
    }
    if (ended) continue;  // bytes after the end code are skipped up to the terminator
    for (int32_t b = 0; b < block_size && !ended && status == STATUS_OK; ++b) {
      // Fewer than 12 bits wait here, so 32 bits suffice. The waiting bits survive the block loop,
      // as a code may straddle two sub-blocks.
      bits |= uint32_t(block[b]) << count;
      count += 8;
      while (count >= width && !ended) {
        const int32_t code = int32_t(bits & ((1u << width) - 1));
        bits >>= width;
        count -= width;
        if (code == clear) {
          width = size + 1;
          next = clear + 2;
          previous = -1;
          continue;
        }
        if (code == end) {
          ended = true;
          break;
        }
        int32_t n;
        if (code < next) {
          n = d->length[code];
          int32_t c = code;
          // The prefix links run from the last index to the first, so the string is filled from
          // its end.
          for (int32_t k = n - 1; k >= 0; --k) {
            d->string[k] = d->last[c];
            c = d->prefix[c];
          }
          // The new entry is the previous string plus the first index of this one. When the table
          // is full nothing more is added, and known codes keep working until a clear.
          if (previous >= 0 && next < kTableSize) {
            d->prefix[next] = uint16_t(previous);
            d->last[next] = d->string[0];
            d->first[next] = d->first[previous];
            d->length[next] = uint16_t(d->length[previous] + 1);
            ++next;
          }
        } else if (code == next && previous >= 0 && next < kTableSize) {
          // The string being defined: the previous one and its own first index.
          d->prefix[next] = uint16_t(previous);
          // If the previous string was 5 7, a code equal to next means 5 7 5.
          d->last[next] = d->first[previous];
          d->first[next] = d->first[previous];
          d->length[next] = uint16_t(d->length[previous] + 1);
          ++next;
          n = d->length[code];
          int32_t c = code;
          for (int32_t k = n - 1; k >= 0; --k) {
            d->string[k] = d->last[c];
            c = d->prefix[c];
          }
        } else {
          status = STATUS_DAMAGED;
          break;
        }
        previous = code;
        if (next == 1 << width && width < kMaxWidth) ++width;
        if (!cursor.put(d->string, n)) {
          status = STATUS_DAMAGED;
          break;
        }
      }
    }
    if (status != STATUS_OK) break;
  }
  std::free(d);
  return status;
}

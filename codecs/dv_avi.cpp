// DV in AVI: the chunk-walking reader and the type-2 writer. All AVI fields are little-endian.
// Every chunk size the reader meets is checked against what its kind needs before any of it is
// read; data chunks are read in bounded pieces.
#include "codecs/dv_avi.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codecs/dv_block_parser.h"
#include "codecs/dv_import.h"
#include "codecs/dv_sound_store.h"
#include "codecs/dv_video_decoder.h"
#include "files/load_refusal.h"
#include "foundation/byte_order.h"
#include "foundation/fd_io.h"

namespace {

// Both sides of an uncompressed frame stay within this limit, so the size sums cannot overflow: a
// row of 16384 pixels at 4 bytes is 65536 bytes, and 16384 such rows are 2^30 bytes.
constexpr int32_t kFrameSideLimit = 16384;
// The texts naming the kinds of AVI file the reader refuses.
constexpr uint32_t kTextOtherVideo = 0x1001A4, kTextUncompressedBits = 0x1001A6,
                   kTextNoVideo = 0x1001A8;
// The most 48 kHz samples a frame carries: 1,920 (625/50) or 1,602 (525/60).
uint32_t max_frame_samples(bool is625) { return is625 ? 1920 : 1602; }

// Compares exactly four bytes with no terminator, so p must have four readable bytes.
bool tag_is(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

// ---- Reader ----

int32_t read_progress(const DvAviReader* a) {
  // An unset RIFF size would divide by zero below, so progress stays at 0.
  if (a->riff_size == 0) return 0;
  const uint64_t read = std::min<uint64_t>(a->bytes_read, a->riff_size);
  // Both forms map the file onto 0 to 255. Here the size is scaled down first: for 1,000,000 bytes
  // one step is 3921 bytes, so 500,000 bytes read give 127.
  if (a->riff_size > 100000) return int32_t(std::min<uint64_t>(255, read / (a->riff_size / 255)));
  return int32_t(read * 255 / a->riff_size);
}

// The end of the file: the frame in progress and the sound are completed.
Status read_end(FileTransfer* ft, DvTransfer* t) {
  // The stream number turns non-negative when stream_header accepts a video stream, so a negative
  // one here means that the file had none.
  if (t->avi.stream < 0) return transfer_refuse(ft, kTextNoVideo, STATUS_IO);
  return dv_import_finish(ft, t);
}

// Reads exactly n bytes. A short read still counts towards bytes_read and answers STATUS_DAMAGED,
// a failed one STATUS_IO; the callers here turn both into STATUS_IO.
Status bytes_read(DvTransfer* t, void* out, uint32_t n) {
  const ssize_t got = fd_read_full(t->fd, out, n);
  if (got < 0) return STATUS_IO;
  t->avi.bytes_read += uint64_t(got);
  return uint32_t(got) == n ? STATUS_OK : STATUS_DAMAGED;
}

// Skips n bytes; false when the file ends first.
bool bytes_skip(DvTransfer* t, uint64_t n) {
  // The count is raised before the skip is tried, so it can run past the real file size;
  // read_progress clamps it.
  if (n == 0) return true;
  t->avi.bytes_read += n;
  return fd_skip(t->fd, int64_t(n)) == STATUS_OK;
}

// Takes the stream header of the next stream. The count goes up for sound streams too, because the
// two digits at the start of a data chunk's tag number the streams of all kinds in the order of
// their headers. A stream that is neither "vids" nor "iavs" is just skipped over.
Status stream_header(FileTransfer* ft, DvTransfer* t, uint32_t size, uint64_t length) {
  DvAviReader* a = &t->avi;
  ++a->stream_count;
  if (size < 48) return STATUS_DAMAGED;
  uint8_t h[48];
  if (bytes_read(t, h, sizeof h) != STATUS_OK) return STATUS_IO;
  if (tag_is(h, "vids") || tag_is(h, "iavs")) {
    // A video stream with no handler code or with "UYVY" holds raw frames, and uyvy tells the two
    // layouts apart for stream_format and frame_convert. Two spellings of the DV code are
    // accepted; another code refuses the whole file.
    const uint32_t handler = le32_read(h + 4);
    if (handler == 0 || tag_is(h + 4, "UYVY")) {
      a->stream = a->stream_count;
      a->uncompressed = true;
      a->uyvy = handler != 0;
    } else if (tag_is(h + 4, "dvsd") || tag_is(h + 4, "dsvd")) {
      a->stream = a->stream_count;
      a->uncompressed = false;
      a->uyvy = false;
    } else {
      return transfer_refuse(ft, kTextOtherVideo, STATUS_DAMAGED);
    }
  }
  // The size was checked to be at least 48 and length is not below size, so the subtraction cannot
  // wrap.
  return bytes_skip(t, length - sizeof h) ? STATUS_OK : STATUS_CONTINUE;
}

// Reads the bitmap header that belongs to the stream header met last. It decides whether the data
// goes through the DV block parser or is read as raw frames, and for raw frames it sets the
// geometry that raw_data_step relies on.
Status stream_format(FileTransfer* ft, DvTransfer* t, uint32_t size, uint64_t length) {
  DvAviReader* a = &t->avi;
  // A format chunk before the first stream header has no stream to belong to.
  if (a->stream_count < 0) return STATUS_DAMAGED;
  // Formats of other streams, such as the sound, are skipped so that they cannot overwrite the
  // video geometry.
  if (a->stream_count != a->stream) return bytes_skip(t, length) ? STATUS_OK : STATUS_CONTINUE;
  if (size < 40) return STATUS_DAMAGED;
  uint8_t f[40];
  if (bytes_read(t, f, sizeof f) != STATUS_OK) return STATUS_IO;
  const int32_t width = int32_t(le32_read(f + 4)), height = int32_t(le32_read(f + 8));
  if (a->uncompressed) {
    const uint16_t planes = le16_read(f + 12), bits = le16_read(f + 14);
    const bool bits_fit = a->uyvy ? bits == 16 : bits == 24 || bits == 32;
    if (planes > 1) return STATUS_DAMAGED;
    if (!bits_fit) {
      return a->uyvy ? STATUS_DAMAGED : transfer_refuse(ft, kTextUncompressedBits, STATUS_DAMAGED);
    }
    // A negative height marks rows stored top-down.
    if (width < 1 || width > kFrameSideLimit || height == 0 || height > kFrameSideLimit ||
        height < -kFrameSideLimit)
      return STATUS_DAMAGED;
    // The range check above has already excluded the lowest 32-bit value, which could not be
    // negated.
    a->width = width;
    a->height = height < 0 ? -height : height;
    a->top_down = height < 0;
    a->planes = planes;
    a->bytes_per_pixel = bits / 8;
    // Raw rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes, and (15
    // + 3) & ~3 gives 16.
    a->row_bytes = (uint32_t(width) * uint32_t(a->bytes_per_pixel) + 3) & ~3u;
    t->dv.flags |= kDvFlagUncompressed;
  } else {
    t->dv.flags &= ~kDvFlagUncompressed;
    // A frame size of one of the two DV systems settles the system from the header, 576 lines
    // meaning 625/50 and 480 meaning 525/60. Other sizes are not an error and leave both system
    // flags as they were.
    if (width == kDvWidth && (height == 480 || height == 576)) {
      t->dv.flags |= kDvFlagFixed;
      if (height == 576)
        t->dv.flags |= kDvFlag625;
      else
        t->dv.flags &= ~kDvFlag625;
    }
  }
  return bytes_skip(t, length - sizeof f) ? STATUS_OK : STATUS_CONTINUE;
}

// A chunk header was read: what it holds decides the next step. STATUS_CONTINUE from the
// helpers means the file ended inside the chunk.
Status chunk_take(FileTransfer* ft, DvTransfer* t, const uint8_t* h) {
  DvAviReader* a = &t->avi;
  const uint32_t size = le32_read(h + 4);
  // Chunks are padded to an even length, so a size of 81 occupies 82 bytes. The sum is made in 64
  // bits because a size of 0xFFFFFFFF would wrap to 0 in 32.
  const uint64_t length = (uint64_t(size) + 1) & ~uint64_t(1);
  Status status = STATUS_OK;
  // A data chunk of the chosen stream starts with its number as two decimal digits, so stream 0
  // matches "00db" and "00dc" alike, while "pc" (palette change) chunks are left out. Only
  // data_left is set here; the following calls of dv_avi_read_step consume the data piece by
  // piece. A chunk under 80 bytes falls through and is skipped.
  if (a->stream >= 0 && a->stream < 100 && h[0] == '0' + a->stream / 10 &&
      h[1] == '0' + a->stream % 10 && !(h[2] == 'p' && h[3] == 'c') && size >= 80) {
    a->data_left = uint32_t(std::min<uint64_t>(length, UINT32_MAX));
    return STATUS_CONTINUE;
  }
  if (tag_is(h, "avih")) {
    // The main header's contents are not used; the sizes and the system come from the stream's own
    // format.
    if (size < 56) return STATUS_DAMAGED;
    uint8_t m[56];
    if (bytes_read(t, m, sizeof m) != STATUS_OK) return STATUS_IO;
    status = bytes_skip(t, length - sizeof m) ? STATUS_OK : STATUS_CONTINUE;
  } else if (tag_is(h, "strh")) {
    status = stream_header(ft, t, size, length);
  } else if (tag_is(h, "strf")) {
    status = stream_format(ft, t, size, length);
  } else if ((tag_is(h, "LIST") || tag_is(h, "RIFF")) && size >= 4) {
    // Lists are entered; so are the further RIFF parts ("AVIX") of files past 1 GB.
    uint8_t type[4];
    // Just the list type is consumed. The chunks inside the list then come up as ordinary chunk
    // headers in the next steps, so nesting needs no stack.
    if (bytes_read(t, type, sizeof type) != STATUS_OK) return STATUS_IO;
  } else {
    status = bytes_skip(t, length) ? STATUS_OK : STATUS_CONTINUE;
  }
  // Inside this function STATUS_CONTINUE stands for a file that ended early, but the caller reads
  // it as a request for another step, so it has to be turned into the end of the import here.
  if (status == STATUS_CONTINUE) return read_end(ft, t);
  if (status != STATUS_OK) return status;
  ft->progress = read_progress(a);
  return STATUS_CONTINUE;
}

// Parses one bounded piece of a DV data chunk per call, so that progress can be shown between
// pieces. Blocks go to dv_block_parse in file order, and data_left carries the position over to
// the next call.
Status dv_data_step(FileTransfer* ft, DvTransfer* t) {
  DvAviReader* a = &t->avi;
  const uint32_t n = std::min<uint32_t>(a->data_left / kDvBlockBytes, kDvReadBlocks);
  // Less than one block is left, either nothing or the chunk's tail with its pad byte. Skipping it
  // puts the file position on the next chunk header.
  if (n == 0) {
    const uint32_t rest = a->data_left;
    a->data_left = 0;
    return bytes_skip(t, rest) ? STATUS_CONTINUE : read_end(ft, t);
  }
  const uint32_t bytes = n * kDvBlockBytes;
  const ssize_t got = fd_read_full(t->fd, t->blocks, bytes);
  // A truncated file is not an error: the import is completed with the frames parsed so far, and
  // the incomplete piece is dropped.
  if (got < 0 || uint32_t(got) < bytes) return read_end(ft, t);
  a->bytes_read += bytes;
  a->data_left -= bytes;
  for (uint32_t i = 0; i < n; ++i) {
    const Status status = dv_block_parse(&t->dv, t->blocks + size_t(i) * kDvBlockBytes);
    // A recorded failure goes before the parser's own answer, since the other stop statuses below
    // end the import through read_end as if the file had ended.
    if (t->failure != STATUS_OK) return t->failure;
    if (status != STATUS_OK && status != STATUS_NONE) return read_end(ft, t);
  }
  ft->progress = read_progress(a);
  return STATUS_CONTINUE;
}

// The frame's bytes, read into the start of the second map, become pixel words in place. The
// walk goes backwards: every word lands at or after the bytes it is made of, and the bytes of
// the pixels not yet converted lie before it.
void frame_convert(DvTransfer* t) {
  DvAviReader* a = &t->avi;
  uint32_t* words = t->dv.second.buffer;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(words);
  const int32_t w = a->width;
  for (int32_t r = a->height - 1; r >= 0; --r) {
    // Source rows are row_bytes apart, padding included, while the words are packed without gaps.
    // Rows keep the file's order; their direction is recorded in top_down.
    const uint8_t* row = bytes + uint64_t(r) * a->row_bytes;
    uint32_t* out = words + int64_t(r) * w;
    if (a->uyvy) {
      // Two pixels share one U and V. The walk starts at the last even pixel: with w = 5 that is x
      // = 4, whose four bytes end in the row padding, and the test on x + 1 keeps the surplus
      // second pixel from being written beyond the row.
      for (int32_t x = (w - 1) & ~1; x >= 0; x -= 2) {
        const uint8_t* q = row + 2 * x;
        const uint32_t u = q[0], y0 = q[1], v = q[2], y1 = q[3];
        const uint32_t chroma = u << 24 | v << 16;
        if (x + 1 < w) out[x + 1] = chroma | y1 << 8;
        out[x] = chroma | y0 << 8;
      }
    } else if (a->bytes_per_pixel == 3) {
      for (int32_t x = w - 1; x >= 0; --x) {
        const uint8_t* q = row + 3 * x;
        // 24-bit pixels are stored blue first and have no fourth byte, so the top byte is set to
        // 0xFF.
        out[x] = 0xFF000000u | uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
      }
    } else {
      for (int32_t x = w - 1; x >= 0; --x) {
        const uint8_t* q = row + 4 * x;
        const uint32_t word = uint32_t(q[3]) << 24 | uint32_t(q[2]) << 16 |
                              uint32_t(q[1]) << 8 | q[0];
        // Pixels whose fourth byte is zero all become the same word, whatever their colour bytes
        // hold; the others keep their four bytes.
        out[x] = q[3] == 0 ? 0x0000FFFFu : word;
      }
    }
  }
  // The loop has only unpacked UYVY into words of U, V and Y, so the colour conversion runs once
  // over the whole packed frame.
  if (a->uyvy) dv_ycrcb_to_rgb(words, int64_t(w) * a->height);
}

// Collects raw frames from the data chunks. frame_done counts the bytes of the current frame
// across calls and chunks, so a chunk may hold part of a frame or several frames.
Status raw_data_step(FileTransfer* ft, DvTransfer* t) {
  DvAviReader* a = &t->avi;
  // Data that comes before a usable format chunk has no frame size to be read by.
  if (a->width < 1 || a->height < 1) return STATUS_DAMAGED;
  const uint64_t frame_bytes = uint64_t(a->row_bytes) * uint64_t(a->height);
  // The map is sized in pixels of four bytes. A padded file row is at most 4 * width bytes, so the
  // raw frame fits in the same buffer that frame_convert then expands in place.
  if (!t->dv.second.buffer) {
    t->dv.second.requested = int64_t(a->width) * a->height;
    if (!pixmap_reserve(&t->dv.second)) return STATUS_DAMAGED;
  }
  auto* buffer = reinterpret_cast<uint8_t*>(t->dv.second.buffer);
  // Reading stops at the end of the frame or of the chunk, whichever comes first, so bytes of the
  // next frame do not get into the buffer.
  const uint64_t n = std::min<uint64_t>(a->data_left, frame_bytes - a->frame_done);
  const ssize_t got = fd_read_full(t->fd, buffer + a->frame_done, size_t(n));
  if (got < 0 || uint64_t(got) < n) {
    ft->progress = 255;
    return t->failure;
  }
  a->bytes_read += n;
  a->data_left -= uint32_t(n);
  a->frame_done += n;
  if (a->frame_done == frame_bytes) {
    a->frame_done = 0;
    frame_convert(t);
    t->dv.flags |= kDvFlagFrame;
    if (Status status = dv_frame_complete(t)) return status;
    // Up to three bytes after a whole frame are taken as padding. Left in place, they would be
    // read as the start of the next frame and shift everything after it.
    if (a->data_left <= 3) {
      const uint32_t rest = a->data_left;
      a->data_left = 0;
      if (!bytes_skip(t, rest)) return read_end(ft, t);
    }
  }
  ft->progress = read_progress(a);
  return STATUS_CONTINUE;
}

// ---- Writer ----

struct AviCounts {
  bool is625;
  int sound;  // 0 none, 1 mono, 2 stereo
  uint32_t frames;
  uint32_t samples;  // sample frames of the sound stream
  uint32_t movi;     // bytes of the chunks in the movi list
  uint32_t entries;  // index entries
};

// Bytes of one 16-bit sample frame: 4 for stereo, 2 for mono. It also answers 2 without sound, so
// callers test for sound themselves.
uint32_t align_of(const AviCounts& c) { return c.sound == 2 ? 4 : 2; }

void fourcc(uint8_t* p, const char* tag) { std::memcpy(p, tag, 4); }

// The file's head up to and including "movi"; answers its size.
uint32_t head_build(const AviCounts& c, uint8_t* out) {
  const uint32_t lines = c.is625 ? 576 : 480;
  const uint32_t f = dv_frame_bytes(c.is625);
  // The sound stream's list adds 100 bytes: 8 for its list header and 92 of contents.
  const uint32_t hdrl = c.sound ? 292 : 192;
  const uint32_t idx = 8 + 16 * c.entries;
  const uint32_t rate_bytes = c.sound == 2 ? 192000 : c.sound ? 96000 : 0;
  uint8_t* p = out;
  std::memset(out, 0, 12 + 8 + hdrl + 12);
  fourcc(p, "RIFF");
  // The RIFF size is the file length less 8. For one silent frame of 120,000 bytes: movi 120,008 +
  // 316 + index 24 - 100 = 120,248, and the file has 224 + 120,008 + 24 = 120,256 bytes.
  le32_write(p + 4, c.movi + 316 + idx - (c.sound ? 0 : 100));
  fourcc(p + 8, "AVI ");
  fourcc(p + 12, "LIST");
  le32_write(p + 16, hdrl);
  fourcc(p + 20, "hdrl");
  fourcc(p + 24, "avih");
  le32_write(p + 28, 56);
  le32_write(p + 32, c.is625 ? 40000 : 33367);
  // The highest data rate is frame bytes times frame rate plus the sound: 144,000 * 25 =
  // 3,600,000, or 120,000 * 30000 / 1001, rounded up to 3,596,404.
  le32_write(p + 36, (c.is625 ? 3600000 : 3596404) + rate_bytes);
  le32_write(p + 40, 512);
  le32_write(p + 44, 0x10 | (c.sound ? 0x800 : 0));
  le32_write(p + 48, c.frames);
  le32_write(p + 56, c.sound ? 2 : 1);
  le32_write(p + 60, f + 8);
  le32_write(p + 64, kDvWidth);
  le32_write(p + 68, lines);
  fourcc(p + 88, "LIST");
  le32_write(p + 92, 116);
  fourcc(p + 96, "strl");
  fourcc(p + 100, "strh");
  le32_write(p + 104, 56);
  fourcc(p + 108, "vids");
  fourcc(p + 112, "dvsd");
  // Rate divided by scale is the frame rate: 25 / 1, or 30000 / 1001 for about 29.97 frames a
  // second.
  le32_write(p + 128, c.is625 ? 1 : 1001);
  le32_write(p + 132, c.is625 ? 25 : 30000);
  le32_write(p + 140, c.frames);
  le32_write(p + 144, f + 8);
  le32_write(p + 148, 10000);
  le16_write(p + 160, kDvWidth);
  le16_write(p + 162, uint16_t(lines));
  fourcc(p + 164, "strf");
  le32_write(p + 168, 40);
  le32_write(p + 172, 40);
  le32_write(p + 176, kDvWidth);
  le32_write(p + 180, lines);
  le16_write(p + 184, 1);
  le16_write(p + 186, 24);
  fourcc(p + 188, "dvsd");
  le32_write(p + 192, f);
  p += 212;
  if (c.sound) {
    const uint32_t align = align_of(c);
    fourcc(p, "LIST");
    le32_write(p + 4, 92);
    fourcc(p + 8, "strl");
    fourcc(p + 12, "strh");
    le32_write(p + 16, 56);
    fourcc(p + 20, "auds");
    // Scale and rate both carry the sample frame's size, so their quotient is 48000 for mono and
    // stereo alike.
    le32_write(p + 40, align);
    le32_write(p + 44, 48000 * align);
    le32_write(p + 52, c.samples);
    le32_write(p + 56, kDvAviGroup * max_frame_samples(c.is625) * align + 8);
    le32_write(p + 64, 2);
    fourcc(p + 76, "strf");
    le32_write(p + 80, 16);
    le16_write(p + 84, 1);
    le16_write(p + 86, uint16_t(c.sound));
    le32_write(p + 88, 48000);
    le32_write(p + 92, 48000 * align);
    le16_write(p + 96, uint16_t(align));
    le16_write(p + 98, 16);
    p += 100;
  }
  fourcc(p, "LIST");
  // The list size counts the four bytes of "movi" as well as the chunks.
  le32_write(p + 4, c.movi + 4);
  fourcc(p + 8, "movi");
  return uint32_t(p + 12 - out);
}

int sound_kind(const DvTransfer* t) {
  // The no-track flag is tested first, so it wins if the mono flag is set too.
  if (t->dv.flags & kDvFlagNoTrack) return 0;
  return t->dv.flags & kDvFlagMonoTrack ? 1 : 2;
}

// The counts of a file of `frames` frames, sound of the standard's per-frame pattern.
AviCounts counts_for(const DvTransfer* t, uint32_t frames) {
  // Predicts the totals of a file before its frames exist. They come true only if the sample
  // counts given to dv_avi_frame_end follow dv_frame_samples, because the head is not corrected
  // while the number of frames agrees.
  AviCounts c{dv_is625(t), sound_kind(t), frames, 0, 0, 0};
  const uint32_t f = dv_frame_bytes(c.is625);
  // Rounds up, since a last partial group gets its own sound chunk: with a group of 10, 25 frames
  // make (25 + 9) / 10 = 3 groups.
  const uint32_t groups = (frames + kDvAviGroup - 1) / kDvAviGroup;
  for (uint32_t i = 0; i < frames; ++i) c.samples += uint32_t(dv_frame_samples(c.is625, i));
  c.movi = frames * (f + 8);
  c.entries = frames;
  if (c.sound) {
    c.movi += 8 * groups + c.samples * align_of(c);
    c.entries += groups;
  }
  return c;
}

// Appends a 16-byte index entry and moves movi_offset past the chunk. Offsets count from the
// "movi" tag, so the first chunk lies at 4 and the one after it at 4 + 8 + size.
Status index_add(DvAviWriter* w, const char* tag, uint32_t flags, uint32_t size) {
  if (w->index_used + 16 > w->index_capacity) {
    const uint32_t capacity = std::max<uint32_t>(4096, w->index_capacity * 2);
    // The result goes to a separate pointer so that the old index stays owned, and can be freed by
    // dv_avi_release, when growing fails.
    auto* grown = static_cast<uint8_t*>(std::realloc(w->index, capacity));
    if (!grown) return STATUS_NO_MEMORY;
    w->index = grown;
    w->index_capacity = capacity;
  }
  uint8_t* e = w->index + w->index_used;
  fourcc(e, tag);
  le32_write(e + 4, flags);
  le32_write(e + 8, w->movi_offset);
  le32_write(e + 12, size);
  w->index_used += 16;
  w->movi_offset += size + 8;
  return STATUS_OK;
}

// Indexes a chunk, then writes it at the current file position. No pad byte is added, here or in
// the sums of counts_for, so size must be even.
Status chunk_write(DvTransfer* t, const char* tag, uint32_t flags, const uint8_t* data,
                   uint32_t size) {
  uint8_t h[8];
  fourcc(h, tag);
  le32_write(h + 4, size);
  if (Status status = index_add(&t->avi_out, tag, flags, size)) return status;
  if (fd_write_all(t->fd, h, sizeof h) != STATUS_OK) return STATUS_IO;
  if (size && fd_write_all(t->fd, data, size) != STATUS_OK) return STATUS_IO;
  return STATUS_OK;
}

}  // namespace

// Does one bounded step per call: a piece of the open data chunk if there is one, otherwise the
// next chunk header. STATUS_CONTINUE asks for another call.
Status dv_avi_read_step(FileTransfer* ft, DvTransfer* t) {
  DvAviReader* a = &t->avi;
  if (a->data_left > 0) {
    if (a->uncompressed) return raw_data_step(ft, t);
    return dv_data_step(ft, t);
  }
  uint8_t h[8];
  const ssize_t got = fd_read_full(t->fd, h, sizeof h);
  if (got < 0 || got < ssize_t(sizeof h)) return read_end(ft, t);
  a->bytes_read += sizeof h;
  return chunk_take(ft, t, h);
}

// Writes the head for the announced number of frames and reserves room for one group of frames and
// its sound. It must come before the first dv_avi_frame_slot.
Status dv_avi_start(DvTransfer* t, uint32_t frames) {
  DvAviWriter* w = &t->avi_out;
  const AviCounts c = counts_for(t, frames);
  uint8_t head[336];
  const uint32_t size = head_build(c, head);
  w->frame_size = dv_frame_bytes(c.is625);
  w->total_frames = frames;
  w->group_bytes = max_frame_samples(c.is625) * align_of(c);
  w->frames = static_cast<uint8_t*>(std::malloc(size_t(kDvAviGroup) * w->frame_size));
  if (c.sound) w->sound = static_cast<uint8_t*>(std::malloc(kDvAviGroup * w->group_bytes));
  if (!w->frames || (c.sound && !w->sound)) {
    dv_avi_release(t);
    return STATUS_NO_MEMORY;
  }
  w->movi_offset = 4;
  // Tells dv_avi_finish that there is a file to complete.
  w->headers = true;
  return fd_write_all(t->fd, head, size) == STATUS_OK ? STATUS_OK : STATUS_IO;
}

// Gives the place in the group buffer where the caller builds the next frame. The frame counts
// only once dv_avi_frame_end is called, so asking twice gives the same place.
uint8_t* dv_avi_frame_slot(DvTransfer* t) {
  DvAviWriter* w = &t->avi_out;
  return w->frames + size_t(w->buffered) * w->frame_size;
}

// Adds the frame's sound to the group and counts the frame in the current slot. The number of
// samples must not exceed max_frame_samples, for which the buffer is sized. A null channel is
// written as silence, and a mono track takes the left one. Callers must stop at the first error: a
// failed flush leaves the group full, with no slot for another frame.
Status dv_avi_frame_end(DvTransfer* t, const int16_t* left, const int16_t* right, int samples) {
  DvAviWriter* w = &t->avi_out;
  const int kind = sound_kind(t);
  if (kind) {
    uint8_t* out = w->sound + w->sound_bytes;
    for (int i = 0; i < samples; ++i) {
      le16_write(out, uint16_t(left ? left[i] : 0));
      out += 2;
      if (kind == 2) {
        le16_write(out, uint16_t(right ? right[i] : 0));
        out += 2;
      }
    }
    w->sound_bytes = uint32_t(out - w->sound);
  }
  ++w->buffered;
  ++w->written;
  return w->buffered == kDvAviGroup ? dv_avi_flush(t) : STATUS_OK;
}

// Writes the group as one sound chunk followed by its frames, so the sound precedes the pictures
// it belongs to. The counts are cleared only after everything was written.
Status dv_avi_flush(DvTransfer* t) {
  DvAviWriter* w = &t->avi_out;
  if (w->buffered == 0) return STATUS_OK;
  if (sound_kind(t)) {
    if (Status status = chunk_write(t, "01wb", 0, w->sound, w->sound_bytes)) return status;
  }
  for (uint32_t i = 0; i < w->buffered; ++i) {
    const uint8_t* frame = w->frames + size_t(i) * w->frame_size;
    // The index flag 0x10 marks a key frame; each DV frame can be decoded alone.
    if (Status status = chunk_write(t, "00db", 0x10, frame, w->frame_size)) return status;
  }
  w->buffered = 0;
  w->sound_bytes = 0;
  return STATUS_OK;
}

// Completes the file in a fixed order: the last partial group first, because it still adds index
// entries, then the index.
Status dv_avi_finish(DvTransfer* t) {
  DvAviWriter* w = &t->avi_out;
  if (!w->headers) return STATUS_OK;
  if (Status status = dv_avi_flush(t)) return status;
  uint8_t h[8];
  fourcc(h, "idx1");
  le32_write(h + 4, w->index_used);
  if (fd_write_all(t->fd, h, sizeof h) != STATUS_OK) return STATUS_IO;
  if (w->index_used && fd_write_all(t->fd, w->index, w->index_used) != STATUS_OK)
    return STATUS_IO;
  if (w->written == w->total_frames) return STATUS_OK;
  // Fewer or more frames came than announced: the head is written again with the real counts.
  const AviCounts c = counts_for(t, w->written);
  uint8_t head[336];
  const uint32_t size = head_build(c, head);
  // The write goes to offset 0 without moving the file position. The track flags must be the same
  // as in dv_avi_start, or the head would change its size and no longer match the chunks behind
  // it.
  const ssize_t put = pwrite(t->fd, head, size, 0);
  return put == ssize_t(size) ? STATUS_OK : STATUS_IO;
}

// Clears the pointers after freeing, so a second call, for instance after dv_avi_start has already
// released on failure, frees nothing.
void dv_avi_release(DvTransfer* t) {
  DvAviWriter* w = &t->avi_out;
  std::free(w->frames);
  std::free(w->sound);
  std::free(w->index);
  w->frames = nullptr;
  w->sound = nullptr;
  w->index = nullptr;
  w->index_capacity = w->index_used = 0;
}

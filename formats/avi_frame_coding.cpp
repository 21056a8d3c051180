// The AVI writer's picture sink: the colour census of the first pass, and in the coding pass
// the mapping of each picture to the movie's palette and its coding as an RLE8 key picture or
// as a delta against the previous picture.
#include <cstdlib>
#include <cstring>

#include "compositor/compositor_flags.h"
#include "formats/avi_writer.h"
#include "image/palette_cube.h"
#include "image/run_coded_image.h"

namespace {

// Turns composed pictures into palette positions and RLE8 bytes and passes them to the writer's
// chunk store. During the census avi_frame_sink only counts colours; in the coding pass it runs
// picture_map and then picture_code. key_countdown decides between a full picture and a delta, and
// both are coded from raw words whose low byte is the palette position. A delta is taken against
// w->previous, which is refreshed after coding, so pictures must arrive in movie order. Delta rows
// are coded bottom up, the row order of RLE8 bitmaps.
constexpr uint32_t kBase = kPalettePositionBase;

// The RLE8 output of one picture.
struct Rle {
  uint8_t* out;
  uint64_t at;
  void put(uint8_t a, uint8_t b) {
    out[at++] = a;
    out[at++] = b;
  }
};

// An absolute run being gathered: its start in the output, its count.
struct LiteralRun {
  // Position of the count byte, which is reserved when the run opens and filled in by
  // absolute_close once the length is known.
  uint64_t count_at = 0;
  uint32_t count = 0;
  bool open = false;
};

// An absolute run is 0, count, indexes, and has to end on an even length, so an odd count gets a
// padding byte: 7 8 9 becomes 0 3 7 8 9 0. Without an open run this does nothing, so callers need
// not check first.
void absolute_close(Rle* r, LiteralRun* a) {
  if (!a->open) return;
  r->out[a->count_at] = uint8_t(a->count);
  if (a->count & 1) r->out[r->at++] = 0;
  a->open = false;
}

// A run must hold at least three indexes when it closes, because 0 followed by 0, 1 or 2 means end
// of line, end of picture or skip. pixels_code ensures this by opening a run with three indexes at
// once.
void absolute_add(Rle* r, LiteralRun* a, uint8_t c) {
  if (!a->open) {
    r->out[r->at++] = 0;
    a->count_at = r->at++;
    a->count = 0;
    a->open = true;
  }
  r->out[r->at++] = c;
  // 254 is the largest even count that fits the byte, so a full run needs no padding.
  if (++a->count == 254) absolute_close(r, a);
}

// Codes a tail of at most two indexes as encoded runs, since an absolute run cannot be that short;
// an m of 0 writes nothing.
void pixels_short(Rle* r, const uint8_t* p, uint32_t m) {
  if (m == 1) {
    r->put(1, p[0]);
  } else if (m == 2) {
    if (p[0] == p[1]) {
      r->put(2, p[0]);
    } else {
      r->put(1, p[0]);
      r->put(1, p[1]);
    }
  }
}

// Codes the m indexes of p with runs and absolute runs.
void pixels_code(Rle* r, const uint8_t* p, uint32_t m) {
  if (m <= 2) {
    pixels_short(r, p, m);
    return;
  }
  LiteralRun a;
  uint32_t i = 0;
  // Three indexes are looked at together, so at least three must be left. 5 5 5 5 7 8 9 2 2 gives
  // the run 4 5, then an absolute run of 7 8 9 that also takes the tail: 0 5 7 8 9 2 2 0.
  while (m - i > 2) {
    const uint8_t c = p[i];
    if (p[i + 1] == c && p[i + 2] == c) {
      absolute_close(r, &a);
      uint32_t length = 3;
      while (i + length < m && p[i + length] == c && length < 254) ++length;
      r->put(uint8_t(length), c);
      i += length;
    } else if (a.open) {
      absolute_add(r, &a, c);
      // A lone index in front of three equal ones is written as a run of one, so that the coming
      // run stays whole: 7 2 2 2 becomes 1 7 3 2.
      i += 1;
    } else if (p[i + 1] != c && m - i >= 4 && p[i + 2] == p[i + 1] && p[i + 3] == p[i + 1]) {
      r->put(1, c);
      i += 1;
    } else {
      for (int k = 0; k < 3; ++k) absolute_add(r, &a, p[i + k]);
      i += 3;
    }
  }
  const uint32_t rest = m - i;
  // The tail joins the open run only if the count stays within 254; with 253 gathered and two
  // left, the run is closed and the tail coded on its own.
  if (rest && a.open && a.count + rest <= 254) {
    for (uint32_t k = 0; k < rest; ++k) absolute_add(r, &a, p[i + k]);
    absolute_close(r, &a);
    return;
  }
  absolute_close(r, &a);
  pixels_short(r, p + i, rest);
}

bool row_unchanged(const uint32_t* row, const uint8_t* previous, int32_t w) {
  for (int32_t x = 0; x < w; ++x) {
    if (uint8_t(row[x]) != previous[x]) return false;
  }
  return true;
}

// Maps the picture to palette positions by the input form, the palette and dithering; the
// picture is raw afterwards.
void picture_map(AviWriter* w, uint32_t* pixels, bool runs, int32_t width, int32_t height) {
  const int64_t n = int64_t(width) * height;
  const bool dither = w->flags & kAviDither;
  if (w->phase == kAviCodeCensus) {
    // Runs can be mapped as runs and expanded afterwards, but dithering works on single pixels, so
    // there the picture has to be expanded first.
    if (runs && !dither) {
      census_map_runs(pixels, &w->census, width, height);
      expand_runs(pixels, width, height);
      return;
    }
    if (runs) expand_runs(pixels, width, height);
    if (dither) {
      census_map_dithered(pixels, w->palette, kBase, w->cube, &w->census, width, height);
    } else {
      census_map_raw(pixels, &w->census, n);
    }
    return;
  }
  if (runs && !dither) {
    runs_map_to_cube(pixels, w->cube, kBase, 0, 0, width, height);
    expand_runs(pixels, width, height);
    return;
  }
  if (runs) expand_runs(pixels, width, height);
  if (dither) {
    raw_map_to_cube_dithered(pixels, w->palette, w->cube, kBase, 0, 0, width, height);
  } else {
    raw_map_to_cube(pixels, w->cube, kBase, 0, 0, n);
  }
}

// The buffer is allocated once, at the size of the first picture kept, so later pictures must have
// the same dimensions. An n of 0 still asks for one byte, since malloc(0) may answer null.
bool previous_reserve(AviWriter* w, int64_t n) {
  if (!w->previous) w->previous = static_cast<uint8_t*>(std::malloc(size_t(n ? n : 1)));
  return w->previous != nullptr;
}

Status picture_code(AviWriter* w, uint32_t* pixels, int32_t width, int32_t height, uint32_t hold) {
  const int64_t n = int64_t(width) * height;
  w->width = width;
  w->height = height;
  uint32_t marks;
  const uint8_t* bytes;
  uint64_t size;
  // Without a previous picture a delta is impossible, so the picture is packed whole even when no
  // key picture is due; it is then still marked as a delta and counts down like one.
  if (w->key_countdown == 0 || !w->previous) {
    w->dib.mode = kDibAviKey;
    w->dib.width = width;
    w->dib.height = height;
    w->dib.pixel_count = int32_t(n);
    w->dib.pixels = pixels;
    if (dib_pack8(&w->dib) != STATUS_OK) return STATUS_NO_MEMORY;
    bytes = w->dib.packed;
    size = w->dib.packed_length;
    marks = w->key_countdown == 0 ? 0 : kAviDelta;
  } else {
    const uint64_t capacity = avi_delta_capacity(width, height);
    if (capacity > w->coded_capacity) {
      std::free(w->coded);
      w->coded = static_cast<uint8_t*>(std::malloc(size_t(capacity)));
      // The capacity falls to 0 on failure, so a later call does not take the null buffer for a
      // large enough one.
      w->coded_capacity = w->coded ? capacity : 0;
      if (!w->coded) return STATUS_NO_MEMORY;
    }
    size = avi_delta_code(pixels, w->previous, width, height, w->quality, w->coded);
    bytes = w->coded;
    marks = kAviDelta;
  }
  if (w->key_countdown == 0) {
    // The countdown is the number of deltas before the next key picture: quality 192 gives (63 >>
    // 4) + 2 = 5, quality 0 gives 17. Without kAviInterframe it stays 0 and each picture is a key
    // picture.
    w->key_countdown = (w->flags & kAviInterframe) ? ((255 - w->quality) >> 4) + 2 : 0;
  }
  if (w->key_countdown > 0 && marks == kAviDelta) w->key_countdown -= 1;
  // At a countdown of 0 the next picture is a key picture and needs no predecessor, so the copy is
  // then made only for the preview.
  if ((w->key_countdown > 0 || (w->flags & kAviPreview)) && previous_reserve(w, n)) {
    for (int64_t i = 0; i < n; ++i) w->previous[i] = uint8_t(pixels[i]);
  }
  return avi_picture_store(w, bytes, uint32_t(size), marks, hold);
}

}  // namespace

uint64_t avi_delta_capacity(int32_t w, int32_t h) {
  const uint64_t p = uint64_t((w + 3) & ~3) * uint64_t(h);
  return p + p / 64 + 8 * uint64_t(h) + 20;
}

uint64_t avi_delta_code(const uint32_t* picture, const uint8_t* previous, int32_t w, int32_t h,
                        uint32_t q, uint8_t* out) {
  Rle r{out, 0};
  uint8_t* row_bytes = static_cast<uint8_t*>(std::malloc(size_t(w > 0 ? w : 1)));
  if (!row_bytes) return 0;
  int64_t open_skip = -1;  // the dx byte of a vertical skip still open
  bool ends_with_skip = false;
  for (int32_t y = h - 1; y >= 0;) {
    const uint32_t* row = picture + int64_t(y) * w;
    const uint8_t* before = previous + int64_t(y) * w;
    int32_t u = 0;
    while (u < w && uint8_t(row[u]) == before[u]) ++u;
    bool one_index = true;
    // An unchanged start of a single index is coded as pixels and not skipped, as a run of up to
    // 254 takes two bytes and a separate skip four.
    for (int32_t x = 1; x < u && one_index; ++x) one_index = uint8_t(row[x]) == uint8_t(row[0]);
    int32_t start = 0;
    if (u > 0 && !one_index) {
      // At quality 62 or below, unchanged rows are gathered into one skip of up to 255 rows,
      // written as 0 2 0 m. Above that, each row is coded separately and ends with its own end of
      // line.
      if (u == w && q <= 62) {
        int32_t m = 1;
        while (m < 255 && y - m >= 0 &&
               row_unchanged(picture + int64_t(y - m) * w, previous + int64_t(y - m) * w, w)) {
          ++m;
        }
        r.put(0, 2);
        open_skip = int64_t(r.at);
        r.put(0, uint8_t(m));
        y -= m;
        ends_with_skip = true;
        continue;
      }
      if (u > 8) {
        const int32_t d = u < 255 ? u : 255;
        // A vertical skip written just before still has a dx of 0, so the column offset goes into
        // it: 3 rows and then 20 columns become the single skip 0 2 20 3.
        if (open_skip >= 0) {
          out[open_skip] = uint8_t(d);
        } else {
          r.put(0, 2);
          r.put(uint8_t(d), 0);
        }
        start = d;
      }
    }
    open_skip = -1;
    ends_with_skip = false;
    for (int32_t x = start; x < w; ++x) row_bytes[x] = uint8_t(row[x]);
    pixels_code(&r, row_bytes + start, uint32_t(w - start));
    r.put(0, 0);
    --y;
  }
  std::free(row_bytes);
  if (ends_with_skip || r.at == 0) {
    r.put(0, 1);
  } else {
    out[r.at - 1] = 1;
  }
  return r.at;
}

Status avi_frame_sink(void* target, int32_t message, int64_t) {
  if (message != kFbRender) return STATUS_OK;
  auto* w = static_cast<AviWriter*>(target);
  CompositorContext* c = &w->context;
  if (c->flags & kContextOutOfMemory) return STATUS_NO_MEMORY;
  FramebufferDevice* d = c->output;
  uint32_t* pixels = d->head.picture.words;
  const bool runs = d->head.picture.form & kPictureRunCoded;
  const int32_t width = d->head.width, height = d->head.height;
  if (w->phase == kAviCensus) {
    w->census.threshold = 0;
    const Status status = runs ? census_add_runs(pixels, &w->census, uint32_t(w->colour_limit), width, height)
                               : census_add_raw(pixels, &w->census, uint32_t(w->colour_limit), int64_t(width) * height);
    // A census that answers STATUS_NONE is reported to the compositor as success; census_step
    // reads census_full and switches to the ramp palette.
    if (status == STATUS_NONE) w->census_full = true;
    return status == STATUS_NONE ? STATUS_OK : status;
  }
  picture_map(w, pixels, runs, width, height);
  const bool clapper = c->flags & kContextClapFrame;
  // The clapper picture stands for the whole lead, while other pictures use the compositor's hold;
  // a hold of 0 counts as 1.
  const uint32_t hold = clapper ? w->lead_frames : c->hold;
  return picture_code(w, pixels, width, height, hold ? hold : 1);
}

// Pictures of the earlier scene files: SMAP chunks of up to six bit planes, each raw or coded
// as line deltas, drawn from the bottom row upward, converted by the scene's colour mode and
// stored into named picture objects; and the conversion of the old 8-character names.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codecs/picture_store.h"
#include "formats/scbm_reader.h"
#include "foundation/byte_order.h"
#include "image/run_coded_image.h"
#include "raster/palette_references.h"
#include "scene/attribute_chain.h"
#include "scene/object_paths.h"
#include "scene/picture_swap.h"
#include "scene/scene_notify.h"
#include "scene/undo_journal.h"

namespace {

// The two characters of the text escape of old name bytes 0x80 to 0xDF: mark, then base.
constexpr char kEscapes[96][3] = {
    "_ ", "_!", "/c", "/L", "_#", "/Y", "_|", "_$", "_\"", "_C", "_a", "_<", "_r", "_-", "_R", "__",
    "_o", "_+", "_2", "_3", "_'", "_u", "_P", "_.", "_,", "_1", "_0", "_>", "/1", "/2", "/3", "_?",
    "`A", "'A", "^A", "~A", ":A", ".A", "EA", ",C", "`E", "'E", "^E", ":E", "`I", "'I", "^I", ":I",
    "/D", "~N", "`O", "'O", "^O", "~O", ":O", "_x", "/O", "`U", "'U", "^U", ":U", "'Y", "_T", "Gb",
    "`a", "'a", "^a", "~a", ":a", ".a", "Ea", ",c", "`e", "'e", "^e", ":e", "`i", "'i", "^i", ":i",
    "/d", "~n", "`o", "'o", "^o", "~o", ":o", "_%", "/o", "`u", "'u", "^u", ":u", "'y", "_t", ":y"};

// Bounds-checked reads of a plane's words.
struct PlaneReader {
  const uint8_t* data;
  int64_t size;
  bool word(int64_t at, int32_t* out, bool is_signed) const {
    if (at < 0 || at + 2 > size) return false;
    const uint16_t w = be16_read(data + at);
    *out = is_signed ? int32_t(int16_t(w)) : int32_t(w);
    return true;
  }
};

// ORs g into the pixels of a plane row of E bytes, bit 7 leftmost.
void row_draw(uint32_t* row, int32_t width, const uint8_t* bytes, uint32_t g) {
  for (int32_t x = 0; x < width; ++x) {
    if (bytes[x >> 3] & (0x80 >> (x & 7))) row[x] |= g;
  }
}

int64_t raw_plane_draw(uint32_t* pixels, int32_t width, int32_t height, const uint8_t* plane,
                       int64_t h, int32_t w0, uint32_t g) {
  const int64_t e = width / 8;
  int64_t d = -int64_t(w0);
  if (int64_t(width) * height < d * width) return 2;
  if (h < d * e + 2) d = (h - 2) / e;
  for (int64_t k = 0; k < d; ++k) row_draw(pixels + k * width, width, plane + 2 + k * e, g);
  return 2 + d * e;
}

struct DeltaPlane {
  PlaneReader in;
  uint32_t* pixels;
  int32_t width;
  int64_t budget;
  int64_t at;  // pixel position, bottom row first
  uint32_t g;
  uint32_t line[kScbmLineSlots];
};

// A skip word: moves the position up by 8 pixels a unit; false when the budget is spent.
bool delta_skip(DeltaPlane* p, int32_t skip) {
  const int64_t pixels = 8 * (65536 - int64_t(uint16_t(skip)));
  if (pixels > p->budget) return false;
  p->budget -= pixels;
  p->at += pixels;
  return true;
}

// One group of lines from byte offset; answers false when the plane ends inside it.
bool delta_lines(DeltaPlane* p, int64_t lines, int64_t* offset) {
  if (lines * p->width > p->budget) return false;
  p->budget -= lines * p->width;
  for (int64_t k = 0; k < lines; ++k) {
    int32_t mask;
    if (!p->in.word(*offset, &mask, false)) return false;
    *offset += 2;
    for (int32_t bit = 2; bit <= 12; ++bit) {
      if (!(mask & (1 << bit))) continue;
      if (*offset + 4 > p->in.size) return false;
      const uint8_t* b = p->in.data + *offset;
      *offset += 4;
      uint32_t* slot = p->line + 32 * (bit - 2);
      for (int32_t x = 0; x < 32; ++x) slot[x] = (b[x >> 3] & (0x80 >> (x & 7))) ? p->g : 0;
    }
    uint32_t* row = p->pixels + p->at;
    for (int32_t x = 0; x < p->width; ++x) row[x] |= p->line[x];
    p->at += p->width;
  }
  return true;
}

int64_t delta_plane_draw(uint32_t* pixels, int32_t width, int32_t height, const uint8_t* plane,
                         int64_t h, int32_t groups, uint32_t g) {
  DeltaPlane p{{plane, h}, pixels, width, int64_t(width) * height, 0, g, {}};
  int32_t w, count;
  int64_t offset;
  if (!p.in.word(2, &w, true)) return 2;
  if (w < 0) {
    if (groups == 0) return delta_skip(&p, w) ? 6 : 2;
    if (!delta_skip(&p, w) || !p.in.word(6, &count, false)) return 4;
    groups -= 1;
    offset = 8;
  } else {
    count = w;
    offset = 4;
  }
  for (;;) {
    if (!delta_lines(&p, int64_t(count) + 1, &offset)) return std::min(offset, h);
    if (groups <= 1) return std::min(offset + (groups == 1 ? 4 : 0), h);
    groups -= 1;
    int32_t skip;
    if (!p.in.word(offset, &skip, false) || !delta_skip(&p, skip)) return std::min(offset, h);
    if (!p.in.word(offset + 4, &count, false)) return std::min(offset, h);
    offset += 6;
  }
}

// The picture's planes: read in turn, each checked against the chunk, drawn when pixels is
// given. Answers 0, or 1000, 1004, 1008.
Status planes_read(ScbmReadState* s, const uint8_t* head, uint32_t* pixels, uint32_t* registers) {
  uint32_t g = 32;
  int64_t h = std::abs(int32_t(int16_t(be16_read(head + 10))));
  int32_t left = std::min<int32_t>(be16_read(head + 8), 5);
  for (bool first = true;; first = false) {
    if (left > 0) h += 2;
    if (h > s->chunk_left) return STATUS_DAMAGED;
    if (h > s->plane_capacity) {
      auto* grown = static_cast<uint8_t*>(std::realloc(s->plane, size_t(h + kScbmLineSlots)));
      if (!grown) return STATUS_NO_MEMORY;
      s->plane = grown;
      s->plane_capacity = h + kScbmLineSlots;
    }
    if (Status status = scbm_chunk_read(s, s->plane, h)) return status;
    int64_t used = 0;
    if (pixels && h > 2) used = scbm_plane_draw(pixels, s->width, s->height, s->plane, h, g);
    if (pixels && first && s->colour_mode == kSourceHam6 && h - used >= 34) {
      for (int i = 0; i < 16; ++i) {
        const uint32_t c = be16_read(s->plane + used + 2 * i);
        registers[i] = 0xFF000000u | ((c >> 8) & 15) * 16 << 16 | ((c >> 4) & 15) * 16 << 8 |
                       (c & 15) * 16;
      }
    }
    if (left == 0) return STATUS_OK;
    left -= 1;
    const uint16_t next = be16_read(s->plane + h - 2);
    if (next & 0x8000) return STATUS_OK;
    h = next;
    g /= 2;
  }
}

// Turns the bottom-up drawing into top-down rows.
void rows_flip(uint32_t* pixels, int32_t width, int32_t height) {
  for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(pixels + int64_t(top) * width, pixels + int64_t(top + 1) * width,
                     pixels + int64_t(bottom) * width);
  }
}

Status picture_build(ScbmReadState* s, const uint8_t* head, AttributeRecord* item) {
  const int64_t count = int64_t(s->width) * s->height;
  if (!s->pixels) {
    s->pixels = static_cast<uint32_t*>(std::malloc(size_t(count) * 4));
    if (!s->pixels) return STATUS_NO_MEMORY;
  }
  // HAM8 codes load any of 64 registers; those past the sixteen of the file stay black.
  uint32_t registers[64] = {};
  std::memcpy(registers, s->ham, sizeof s->ham);
  StoreImage image{s->pixels, s->width, s->height, count, 0, registers};
  picture_buffer_fill(&image, 0);
  if (Status status = planes_read(s, head, s->pixels, registers)) return status;
  rows_flip(s->pixels, s->width, s->height);
  picture_buffer_convert(&image, s->colour_mode);
  compress_runs(s->pixels, s->width, s->height);
  const bool references = s->colour_mode != kSourceHam6 &&
                          runs_has_palette_refs(s->pixels, s->width, s->height) != STATUS_OK;
  return picture_store_image(&image, item, nullptr, 0, references ? 0x40 : 0, s->aspect, 0);
}

}  // namespace

void scbm_name_convert(const uint8_t* name, char* out) {
  int32_t end = 8;
  while (end > 0 && name[end - 1] == ' ') --end;
  char* p = out;
  for (int32_t i = 0; i < end && name[i]; ++i) {
    const uint8_t c = name[i];
    if (c >= 0x80 && c < 0xE0) {
      *p++ = '\\';
      *p++ = kEscapes[c - 0x80][0];
      *p++ = kEscapes[c - 0x80][1];
    } else if (c == '/' || c >= 0xE0) {
      // Bytes from 0xE0 stand for no character of the old set.
      *p++ = '_';
    } else {
      *p++ = char(c);
    }
  }
  *p = 0;
}

int64_t scbm_plane_draw(uint32_t* pixels, int32_t width, int32_t height, const uint8_t* plane,
                        int64_t h, uint32_t g) {
  if (h < 2) return h;
  const int32_t w0 = int16_t(be16_read(plane));
  if (w0 < 0) return raw_plane_draw(pixels, width, height, plane, h, w0, g);
  return delta_plane_draw(pixels, width, height, plane, h, w0, g);
}

Status scbm_smap_chunk(ScbmReadState* s) {
  if (!(s->flags & kScbmHeadSeen) || (s->flags & kScbmExposed) || s->chunk_left < 12) {
    return STATUS_DAMAGED;
  }
  if (s->picture_count >= kScbmPictureIndices - 1) return STATUS_OK;
  uint8_t head[12];
  if (Status status = scbm_chunk_read(s, head, 12)) return status;
  if (s->checking) {
    s->picture_count += 1;
    return planes_read(s, head, nullptr, nullptr);
  }
  char name[kPathTextSize];
  scbm_name_convert(head, name);
  const uint32_t found = path_context_lookup(&s->context, name, sizeof name, 'P');
  if (found == 0) {
    s->picture_codes[s->picture_count++] = 0;
    return STATUS_OK;
  }
  AttributeRecord* item = nullptr;
  const uint32_t made = path_context_object(&s->context, found, name, &item, 'P');
  if (!item) return STATUS_NO_MEMORY;
  if (made == 1) s->flags |= kScbmObjectsNew;
  const ObjectId id = item->size & ~0xFFFu;
  s->picture_codes[s->picture_count++] = id;
  const Status status = picture_build(s, head, item);
  if (status == STATUS_OK) picture_unload(s->scene, id);
  undo_select_key(s->scene, id);
  scene_notify_object(s->scene, id);
  return status;
}

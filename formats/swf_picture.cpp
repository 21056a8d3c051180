// The choice between a JPEG bitmap and a vector shape for a picture, the colour reduction to a
// small table, the edge clean-up filter, the despeckle passes, and the traced paths written as a
// DefineShape.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/swf_shape.h"
#include "formats/swf_trace.h"
#include "image/palette_cube.h"
#include "image/palette_ramp.h"
#include "image/run_coded_image.h"

namespace {

constexpr uint32_t kTransparentValue = 0xFFFF;
constexpr uint32_t kFirstPosition = 0x80000001u;
constexpr uint32_t kTransparentPosition = 0x80000000u;

struct QualityClass {
  uint32_t alpha_mask;
  uint32_t transparent_below;
  uint32_t alpha_scale;  // / 256
};
constexpr QualityClass kClasses[4] = {
    {0xF0, 16, 272}, {0xE0, 32, 292}, {0xC0, 64, 340}, {0x80, 128, 510}};

const QualityClass& class_of(int32_t quality) { return kClasses[(255 - quality) / 64]; }

uint32_t alpha(uint32_t c) { return c >> 24; }
uint32_t channel(uint32_t c, int32_t k) { return (c >> (16 - 8 * k)) & 0xFF; }

bool between(uint32_t v, uint32_t a, uint32_t b) {
  return (a <= v && v <= b) || (b <= v && v <= a);
}

// Orders of the three channel pairs agree (ties pass).
bool ordered_alike(uint32_t m, uint32_t o) {
  static constexpr int32_t kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (const auto& pair : kPairs) {
    const int32_t dm = int32_t(channel(m, pair[0])) - int32_t(channel(m, pair[1]));
    const int32_t dout = int32_t(channel(o, pair[0])) - int32_t(channel(o, pair[1]));
    if (dm != 0 && dout != 0 && (dm > 0) != (dout > 0)) return false;
  }
  return true;
}

}  // namespace

void swf_despeckle(SwfExport* s, uint32_t* px, int32_t w, int32_t h) {
  auto pass = [&](int32_t lines, int32_t length, int64_t line_step, int64_t step) {
    for (int32_t l = 0; l < lines; ++l) {
      uint32_t* first = px + l * line_step;
      uint32_t predecessor = 0;
      for (int32_t i = 0; i < length; ++i) {
        uint32_t* at = first + i * step;
        const uint32_t current = *at & 0xFFFF;
        const bool last = i + 1 == length;
        if (last && (current == 0 || predecessor == 0)) break;
        const uint32_t successor = last ? 0 : first[(i + 1) * step] & 0xFFFF;
        if (current != predecessor && current != successor && predecessor != successor) {
          const int32_t answer = swf_colour_between(s, predecessor, successor, current);
          if (answer == 1) *at = successor;
          if (answer == 0) *at = predecessor;
        }
        predecessor = *at & 0xFFFF;
      }
    }
  };
  pass(h, w, w, 1);
  pass(w, h, 1, w);
}

namespace {

// The indexed picture's paths, fitted, as segment records of the shape.
Status shape_from_indices(SwfExport* s, uint32_t* px, int32_t w, int32_t h, SwfShape* shape) {
  std::vector<SwfTracePath> paths;
  if (Status status = swf_trace_outlines(px, w, h, &paths)) return status;
  SwfSegment** path_link = &shape->paths;
  for (SwfTracePath& path : paths) {
    swf_fit_curves(&path, s->quality);
    SwfSegment* head = swf_segment_alloc(s);
    if (!head) return STATUS_NO_MEMORY;
    head->fill = path.fill;
    head->other = path.other;
    head->x = path.x;
    head->y = path.y;
    SwfSegment** link = &head->first_point;
    for (const SwfTracePoint& q : path.points) {
      SwfSegment* p = swf_segment_alloc(s);
      if (!p) return STATUS_NO_MEMORY;
      p->x = q.x;
      p->y = q.y;
      p->cx = q.cx;
      p->cy = q.cy;
      *link = p;
      link = &p->next;
    }
    *path_link = head;
    path_link = &head->next;
  }
  return STATUS_OK;
}

Status rectangle_define(SwfExport* s) {
  SwfSegment* path = swf_rectangle_path(s, s->width, s->height, 1);
  if (!path) return STATUS_NO_MEMORY;
  s->colour_table[0] = 0xFF000000u;
  const SwfShape shape{path, uint16_t(s->next_id), kSwfDefineShape2};
  return swf_shape_write(s, &shape, false);
}

}  // namespace

int32_t swf_colour_between(const SwfExport* s, uint32_t left, uint32_t right, uint32_t middle) {
  auto colour = [s](uint32_t index) { return index ? s->colour_table[index - 1] : 0u; };
  const uint32_t a = colour(left), b = colour(right), m = colour(middle);
  if (!between(alpha(m), alpha(a), alpha(b))) return 2;
  const int32_t answer = alpha(a) < alpha(b) ? 1 : 0;
  if (left && right) {
    for (int32_t k = 0; k < 3; ++k) {
      if (!between(channel(m, k), channel(a, k), channel(b, k))) return 2;
    }
    return answer;
  }
  if (!ordered_alike(m, left ? a : b)) return STATUS_NONE;
  return answer;
}

Status swf_outline_trace(uint32_t* px, int32_t w, int32_t h) {
  if (w < 2 || h < 2) return STATUS_OK;
  auto* rows = static_cast<uint32_t*>(std::malloc(size_t(w) * 2 * 4));
  if (!rows) return STATUS_NO_MEMORY;
  uint32_t* above = rows;      // the row above as it was before the filter
  uint32_t* current = rows + w;
  auto value = [](uint32_t p) { return alpha(p) == 0 ? kTransparentValue : p; };
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = px + int64_t(y) * w;
    std::memcpy(current, row, size_t(w) * 4);
    const uint32_t* below = y + 1 < h ? row + w : nullptr;
    for (int32_t x = 0; x < w; ++x) {
      uint32_t values[9], opaque[9], top_alpha[9];
      int32_t counts[9] = {}, opaque_counts[9] = {};
      int32_t distinct = 0, distinct_opaque = 0;
      for (int32_t dy = -1; dy <= 1; ++dy) {
        const uint32_t* line = dy < 0 ? (y > 0 ? above : nullptr) : dy == 0 ? current : below;
        for (int32_t dx = -1; dx <= 1; ++dx) {
          const int32_t xx = x + dx;
          const uint32_t v = line && xx >= 0 && xx < w ? value(line[xx]) : kTransparentValue;
          int32_t k = 0;
          while (k < distinct && values[k] != v) ++k;
          if (k == distinct) values[distinct++] = v;
          ++counts[k];
          if (v == kTransparentValue) continue;
          const uint32_t o = v | 0xFF000000u;
          int32_t j = 0;
          while (j < distinct_opaque && opaque[j] != o) ++j;
          if (j == distinct_opaque) {
            opaque[distinct_opaque] = o;
            top_alpha[distinct_opaque++] = 0;
          }
          ++opaque_counts[j];
          const uint32_t a = alpha(v) | 0x1F;
          if (a > top_alpha[j]) top_alpha[j] = a;
        }
      }
      const uint32_t own = value(current[x]);
      int32_t own_count = 0, best = 0;
      for (int32_t k = 0; k < distinct; ++k) {
        if (values[k] == own) own_count = counts[k];
        if (counts[k] > counts[best]) best = k;
      }
      if (own_count >= 3) continue;
      const uint32_t most = values[best];
      const int32_t m = counts[best];
      bool similar = false;
      if (own == kTransparentValue) {
        if (m >= 5) row[x] = most;
      } else if (m < 3) {
        similar = true;
      } else if (most == kTransparentValue) {
        if (m >= 7) {
          row[x] = kTransparentValue;
        } else {
          similar = true;
        }
      } else {
        row[x] = most;
      }
      if (!similar) continue;
      const uint32_t key = (own | 0xFF000000u) & 0xFFE0E0E0u;
      int32_t chosen = -1;
      for (int32_t j = 0; j < distinct_opaque; ++j) {
        if ((opaque[j] & 0xFFE0E0E0u) != key) continue;
        if (chosen < 0 || opaque_counts[j] > opaque_counts[chosen]) chosen = j;
      }
      if (chosen >= 0 && opaque_counts[chosen] >= 2) {
        row[x] = (opaque[chosen] & 0xFFFFFF) | (top_alpha[chosen] << 24);
      }
    }
    uint32_t* swap = above;
    above = current;
    current = swap;
  }
  std::free(rows);
  return STATUS_OK;
}

Status swf_picture_define(SwfExport* s, uint32_t* px, int32_t w, int32_t h, bool run_coded) {
  if (!px) return rectangle_define(s);
  const QualityClass& k = class_of(s->quality);
  if (!s->census_ready) {
    census_init(&s->census);
    s->census_ready = true;
  }
  census_reset(&s->census);
  s->census.mask = k.alpha_mask << 24 | 0xFFFFFF;
  s->census.threshold = k.transparent_below << 24;
  s->census.fixed = kTransparentPosition;
  bool fitted = false;
  if (s->quality > 222) {
    const Status counted = run_coded ? census_add_runs(px, &s->census, 150, w, h)
                                     : census_add_raw(px, &s->census, 150, int64_t(w) * h);
    if (counted == STATUS_NO_MEMORY) return counted;
    fitted = counted == STATUS_OK;
    if (fitted) {
      if (!run_coded) compress_runs(px, w, h);
      run_coded = true;
    } else {
      census_reset(&s->census);
    }
  }
  if (!fitted) {
    if (run_coded) expand_runs(px, w, h);
    run_coded = false;
    if (s->quality <= 222) {
      const Status jpeg = swf_jpeg_define(s, px, w, h);
      if (jpeg != STATUS_CONTINUE) return jpeg;
    }
    if (Status status = swf_outline_trace(px, w, h)) return status;
    compress_runs(px, w, h);
    run_coded = true;
    const Status counted = census_add_runs(px, &s->census, 50000, w, h);
    if (counted == STATUS_NO_MEMORY) return counted;
    fitted = counted == STATUS_OK;
  }
  int32_t n = s->quality < 16 ? 16 : s->quality;
  if (n > 256) n = 256;
  std::memset(s->colour_table, 0, sizeof s->colour_table);
  if (fitted) {
    census_normalise(&s->census);
    n = census_palette(&s->census, s->colour_table, kFirstPosition, n);
    census_map_runs(px, &s->census, w, h);
  } else {
    for (int32_t i = 0; i < n; ++i) s->colour_table[i] = k.alpha_mask << 24;
    palette_ramp_fill(reinterpret_cast<uint8_t*>(s->colour_table), n);
    for (int32_t i = 0; i < n; ++i) s->colour_table[i] = (s->colour_table[i] & 0xFFFFFF) | k.alpha_mask << 24;
    const uint8_t* cube = scratch_cube_build(s->colour_table, n);
    runs_map_to_cube(px, cube, kFirstPosition, s->census.threshold, kTransparentPosition, w, h);
  }
  expand_runs(px, w, h);
  census_reset(&s->census);
  for (int32_t i = 0; i < n; ++i) {
    uint32_t a = k.alpha_scale * alpha(s->colour_table[i]) / 256;
    if (a > 255) a = 255;
    s->colour_table[i] = (s->colour_table[i] & 0xFFFFFF) | a << 24;
  }
  const int64_t count = int64_t(w) * h;
  for (int64_t i = 0; i < count; ++i) px[i] &= 0xFFFF;
  swf_despeckle(s, px, w, h);
  swf_segments_reuse(s);
  SwfShape shape{nullptr, uint16_t(s->next_id), kSwfDefineShape2};
  if (Status status = shape_from_indices(s, px, w, h, &shape)) return status;
  return swf_shape_write(s, &shape, false);
}

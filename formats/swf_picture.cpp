// The choice between a JPEG bitmap and a vector shape for a picture, the colour reduction to a
// small table, the edge clean-up filter, the despeckle passes, and the traced paths written as a
// DefineShape; the definition runs in steps, so that a picture of many colours (a photograph)
// does not keep the caller's step long.
#include <cstdlib>
#include <cstring>
#include <new>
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

// A fitted path as segment records of the shape: its head is linked where *link_out points,
// which then moves to its next field.
Status path_to_segments(SwfExport* s, const SwfTracePath* path, SwfSegment*** link_out) {
  SwfSegment* head = swf_segment_alloc(s);
  if (!head) return STATUS_NO_MEMORY;
  head->fill = path->fill;
  head->other = path->other;
  head->x = path->x;
  head->y = path->y;
  SwfSegment** link = &head->first_point;
  for (const SwfTracePoint& q : path->points) {
    SwfSegment* p = swf_segment_alloc(s);
    if (!p) return STATUS_NO_MEMORY;
    p->x = q.x;
    p->y = q.y;
    p->cx = q.cx;
    p->cy = q.cy;
    *link = p;
    link = &p->next;
  }
  **link_out = head;
  *link_out = &head->next;
  return STATUS_OK;
}

// The edge clean-up filter under way: the row it is at, and the buffers of the row above as it
// was before the filter and of the row being filtered.
struct OutlineFilter {
  uint32_t* rows;
  uint32_t* above;
  uint32_t* current;
  int32_t row;
};

bool outline_filter_start(OutlineFilter* f, int32_t w) {
  f->rows = static_cast<uint32_t*>(std::malloc(size_t(w) * 2 * 4));
  f->above = f->rows;
  f->current = f->rows ? f->rows + w : nullptr;
  f->row = 0;
  return f->rows != nullptr;
}

// The edge clean-up filter over the rows from f->row to end_row.
void outline_filter_rows(OutlineFilter* f, uint32_t* px, int32_t w, int32_t h, int32_t end_row) {
  auto value = [](uint32_t p) { return alpha(p) == 0 ? kTransparentValue : p; };
  for (; f->row < end_row; ++f->row) {
    const int32_t y = f->row;
    uint32_t* above = f->above;  // the row above as it was before the filter
    uint32_t* current = f->current;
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
    f->above = current;
    f->current = above;
  }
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
  OutlineFilter f{};
  if (!outline_filter_start(&f, w)) return STATUS_NO_MEMORY;
  outline_filter_rows(&f, px, w, h, h);
  std::free(f.rows);
  return STATUS_OK;
}

// A picture's definition in steps: the census, the clean-up filter a band of rows a step, the
// census of the filtered picture a part a step, the palette with the despeckle passes, the
// tracing and the curve fit a share of the paths a step, and the shape's records a share a step.
struct SwfPictureWork {
  int32_t stage;
  uint32_t* px;  // the picture's own copy, worked on in place
  int32_t w, h;
  bool run_coded, fitted;
  OutlineFilter filter;
  CensusRawPart census;
  SwfTracing tracing;
  size_t next_path;            // the next traced path to fit
  SwfCurveFit fit;             // its fit, while fitting
  bool fitting;
  SwfSegment** path_link;      // where the next fitted path is linked
  SwfShape shape;
  SwfShapeWriting writing;
  bool writing_started;
};

namespace {

enum PictureStage : int32_t {
  kStageCount,
  kStageFilter,
  kStageCensus,
  kStageCompress,
  kStagePalette,
  kStageTrace,
  kStageFit,
  kStageWrite,
};

// The work of a step in each stage: pixels filtered, pixels counted, the tracing's cost, the
// points the fitted windows cover (each path also counts for its start and its segments), path
// and point records written.
constexpr int64_t kFilterStepPixels = 49152;
constexpr int64_t kCensusStepPixels = 16384;
constexpr int64_t kTraceStepCost = 60000;
constexpr int64_t kFitStepCost = 20000;
constexpr int64_t kFitPathCost = 50;
constexpr int64_t kWriteStepCost = 100000;

void work_free(SwfPictureWork* work) {
  std::free(work->px);
  std::free(work->filter.rows);
  swf_tracing_release(&work->tracing);
  if (work->writing_started) swf_shape_writing_release(&work->writing);
  delete work;
}

// Ends the definition under way with the status.
Status work_end(SwfExport* s, Status status) {
  work_free(s->picture_work);
  s->picture_work = nullptr;
  return status;
}

// The first census (a picture of few colours needs no clean-up) or the JPEG bitmap.
Status count_stage(SwfExport* s, SwfPictureWork* work) {
  uint32_t* px = work->px;
  const int32_t w = work->w, h = work->h;
  const QualityClass& k = class_of(s->quality);
  if (!s->census_ready) {
    census_init(&s->census);
    s->census_ready = true;
  }
  census_reset(&s->census);
  s->census.mask = k.alpha_mask << 24 | 0xFFFFFF;
  s->census.threshold = k.transparent_below << 24;
  s->census.fixed = kTransparentPosition;
  if (s->quality > 222) {
    const Status counted = work->run_coded ? census_add_runs(px, &s->census, 150, w, h)
                                           : census_add_raw(px, &s->census, 150, int64_t(w) * h);
    if (counted == STATUS_NO_MEMORY) return counted;
    work->fitted = counted == STATUS_OK;
    if (work->fitted) {
      if (!work->run_coded) compress_runs(px, w, h);
      work->run_coded = true;
      work->stage = kStagePalette;
      return STATUS_CONTINUE;
    }
    census_reset(&s->census);
  }
  if (work->run_coded) expand_runs(px, w, h);
  work->run_coded = false;
  if (s->quality <= 222) {
    const Status jpeg = swf_jpeg_define(s, px, w, h);
    if (jpeg != STATUS_CONTINUE) return jpeg;
  }
  work->stage = kStageFilter;
  if (w < 2 || h < 2) {
    work->stage = kStageCensus;
  } else if (!outline_filter_start(&work->filter, w)) {
    return STATUS_NO_MEMORY;
  }
  return STATUS_CONTINUE;
}

// The colour table and the index picture, despeckled; the tracing starts.
Status palette_stage(SwfExport* s, SwfPictureWork* work) {
  uint32_t* px = work->px;
  const int32_t w = work->w, h = work->h;
  const QualityClass& k = class_of(s->quality);
  int32_t n = s->quality < 16 ? 16 : s->quality;
  if (n > 256) n = 256;
  std::memset(s->colour_table, 0, sizeof s->colour_table);
  if (work->fitted) {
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
  work->shape = SwfShape{nullptr, uint16_t(s->next_id), kSwfDefineShape2};
  work->path_link = &work->shape.paths;
  work->stage = kStageTrace;
  if (Status status = swf_tracing_start(&work->tracing, px, w, h)) return status;
  return STATUS_CONTINUE;
}

Status fit_stage(SwfExport* s, SwfPictureWork* work) {
  std::vector<SwfTracePath>& paths = work->tracing.paths;
  int64_t budget = kFitStepCost;
  while (work->next_path < paths.size() && budget > 0) {
    SwfTracePath& path = paths[work->next_path];
    if (!work->fitting) {
      swf_curve_fit_start(&work->fit, &path, s->quality);
      work->fitting = true;
      budget -= kFitPathCost;
    }
    if (!swf_curve_fit_step(&work->fit, &budget)) return STATUS_CONTINUE;
    work->fitting = false;
    budget -= int64_t(path.points.size());
    if (Status status = path_to_segments(s, &path, &work->path_link)) return status;
    // Freed as it goes: freeing all the paths at the end would be one long step.
    std::vector<SwfTracePoint>().swap(path.points);
    ++work->next_path;
  }
  if (work->next_path < paths.size()) return STATUS_CONTINUE;
  swf_tracing_release(&work->tracing);
  if (Status status = swf_shape_write_start(s, &work->shape, false, &work->writing)) return status;
  work->writing_started = true;
  work->stage = kStageWrite;
  return STATUS_CONTINUE;
}

Status stage_run(SwfExport* s, SwfPictureWork* work) {
  switch (work->stage) {
    case kStageCount:
      return count_stage(s, work);
    case kStageFilter: {
      const int64_t rows = kFilterStepPixels / work->w + 1;
      const int64_t until = work->filter.row + rows;
      const int32_t end = until < work->h ? int32_t(until) : work->h;
      outline_filter_rows(&work->filter, work->px, work->w, work->h, end);
      if (end < work->h) return STATUS_CONTINUE;
      std::free(work->filter.rows);
      work->filter.rows = nullptr;
      work->stage = kStageCensus;
      return STATUS_CONTINUE;
    }
    case kStageCensus: {
      // The census of the raw picture counts what that of its runs would.
      const int64_t pixels = int64_t(work->w) * work->h;
      const Status counted =
          census_add_raw_part(work->px, &s->census, 50000, pixels, kCensusStepPixels, &work->census);
      if (counted == STATUS_CONTINUE || counted == STATUS_NO_MEMORY) return counted;
      work->fitted = counted == STATUS_OK;
      work->stage = kStageCompress;
      return STATUS_CONTINUE;
    }
    case kStageCompress:
      compress_runs(work->px, work->w, work->h);
      work->run_coded = true;
      work->stage = kStagePalette;
      return STATUS_CONTINUE;
    case kStagePalette:
      return palette_stage(s, work);
    case kStageTrace: {
      const Status status = swf_tracing_step(&work->tracing, kTraceStepCost);
      if (status != STATUS_OK) return status;
      work->stage = kStageFit;
      return STATUS_CONTINUE;
    }
    case kStageFit:
      return fit_stage(s, work);
    default: {
      const Status status = swf_shape_write_step(s, &work->writing, kWriteStepCost);
      if (status != STATUS_CONTINUE) work->writing_started = false;
      return status;
    }
  }
}

}  // namespace

Status swf_picture_start(SwfExport* s, const uint32_t* px, int32_t w, int32_t h, bool run_coded) {
  if (s->picture_work) work_end(s, STATUS_OK);
  if (!px) return rectangle_define(s);
  auto* work = new (std::nothrow) SwfPictureWork{};
  if (!work) return STATUS_NO_MEMORY;
  const int64_t count = int64_t(w) * h;
  work->px = static_cast<uint32_t*>(std::malloc(size_t(count > 0 ? count : 1) * 4));
  if (!work->px) {
    work_free(work);
    return STATUS_NO_MEMORY;
  }
  if (count > 0) std::memcpy(work->px, px, size_t(count) * 4);
  work->w = w;
  work->h = h;
  work->run_coded = run_coded;
  work->stage = kStageCount;
  s->picture_work = work;
  return STATUS_CONTINUE;
}

Status swf_picture_step(SwfExport* s) {
  SwfPictureWork* work = s->picture_work;
  if (!work) return STATUS_OK;
  const Status status = stage_run(s, work);
  return status == STATUS_CONTINUE ? status : work_end(s, status);
}

int32_t swf_picture_progress(const SwfExport* s) {
  const SwfPictureWork* work = s->picture_work;
  if (!work) return 255;
  switch (work->stage) {
    case kStageCount:
      return 0;
    case kStageFilter:
      return work->h ? 16 * work->filter.row / work->h : 16;
    case kStageCompress:
    case kStageCensus:
    case kStagePalette:
      return 16;
    case kStageTrace:
      return 16 + swf_tracing_progress(&work->tracing) * 128 / 255;
    case kStageFit: {
      const size_t n = work->tracing.paths.size();
      return 144 + (n ? int32_t(uint64_t(work->next_path) * 96 / n) : 96);
    }
    default:
      return 240;
  }
}

void swf_picture_drop(SwfExport* s) {
  if (s->picture_work) work_end(s, STATUS_OK);
}

Status swf_picture_define(SwfExport* s, const uint32_t* px, int32_t w, int32_t h, bool run_coded) {
  Status status = swf_picture_start(s, px, w, h, run_coded);
  while (status == STATUS_CONTINUE) status = swf_picture_step(s);
  return status;
}

// BUMPMAP and SKETCHMAP: digital lines across the picture, runs of opaque level pixels along
// them, and the bands or strokes they write into the map.
#include "vector/map_patterns.h"

#include <algorithm>
#include <cmath>

#include "vector/command_args.h"
#include "vector/shader_map.h"
#include "vector/shader_program.h"
#include "vector/shader_random.h"
#include "vector/shader_run.h"

namespace {

constexpr double kTurn = 2.0 * M_PI;

// A digital line along (dx, dy): each step moves one pixel along the major axis and, when the
// error term passes the major length, one along the minor axis (back when it falls below 0).
struct DigitalLine {
  int32_t x, y;
  int32_t sx, sy;
  bool x_major;
  int64_t major, minor, error;

  DigitalLine(int32_t x0, int32_t y0, int32_t dx, int32_t dy)
      : x(x0), y(y0), sx(dx > 0 ? 1 : dx < 0 ? -1 : 0), sy(dy > 0 ? 1 : dy < 0 ? -1 : 0) {
    const int64_t ax = std::abs(int64_t(dx)), ay = std::abs(int64_t(dy));
    x_major = ax >= ay;
    major = x_major ? ax : ay;
    minor = x_major ? ay : ax;
    error = major / 2;
  }
  bool inside(int32_t w, int32_t h) const { return x >= 0 && y >= 0 && x < w && y < h; }
  void step(int64_t increment) {
    if (x_major) x += sx;
    else y += sy;
    error += increment;
    while (error >= major) {
      error -= major;
      if (x_major) y += sy;
      else x += sx;
    }
    while (error < 0) {
      error += major;
      if (x_major) y -= sy;
      else x -= sx;
    }
  }
};

}  // namespace

int64_t pattern_aspect_factor(int32_t width, int32_t height, int32_t aspect) {
  if (aspect <= 0 || width <= 0 || height <= 0 || aspect >= 65536) return 0;
  const int64_t square = (int64_t(65536) * width + width + height - 1) / (width + height) - 1;
  if (aspect == square) return 0;
  return int64_t(height) * aspect / (65536 - aspect);
}

namespace {

struct CellWriter {
  MapCell* cells;
  const uint32_t* set;  // set mask term, null: clear every flag but the border bit
  bool has_key;
  const uint32_t* key;
  uint32_t mode;        // 0 none, 1 constant, 2 or more gradient

  // Writes one cell with strength h; false when the band or stroke ends at this cell.
  bool write(int64_t i, uint32_t h) const {
    MapCell& c = cells[i];
    if (!c.flags || (has_key && !shader_key_match(key, c.flags))) return true;
    c.flags = shader_set_mask(set, c.flags);
    if (!mode) return true;
    h = std::min<uint32_t>(h, 255);
    if (has_key) {
      if (c.colour >> 24) {
        c.colour = (c.colour & 0xFFFFFFu) | h << 24;
      } else {
        if (!(c.colour & 0xFF0000u)) c.colour = 0;
        c.colour = (c.colour & ~0xFF0000u) | h << 16;
      }
      return true;
    }
    if ((c.colour >> 24) || !(c.colour & 0xFF0000u)) {
      c.colour = h << 16;
      return true;
    }
    c.colour = (c.colour & ~0xFF0000u) | h << 16;
    return false;
  }
};

// The set mask and key of a pattern command: the groups after the levels group.
void pattern_groups(const ShaderNode* group, CellWriter* writer) {
  const ShaderNode* set = group ? group->second : nullptr;
  writer->set = set ? set->key : nullptr;
  const ShaderNode* key = set ? set->second : nullptr;
  writer->has_key = key != nullptr;
  writer->key = key ? key->key : nullptr;
}

Status map_missing(ShaderProgram* program) {
  program->error_text = "map missing";
  return STATUS_DAMAGED;
}

// One BUMPMAP band: t cells from position q of the line, the first g of them in front of the
// shape and a of them into it.
void bump_band(const CellWriter& writer, const std::vector<int64_t>& line, size_t q, uint32_t t,
               uint32_t g, uint32_t a) {
  const uint32_t fall = 0xFEFFFFu / (a + 1);
  uint32_t strength = 0xFFFFFFu;
  const uint32_t constant = std::min<uint32_t>(t * 256 / (g + 2), 255);
  for (uint32_t j = 0; j < t && q + j < line.size(); ++j) {
    if (writer.mode >= 2 && j >= g) strength -= std::min(strength, fall);
    const uint32_t h = writer.mode >= 2 ? strength >> 16 : constant;
    if (!writer.write(line[q + j], h)) break;
  }
}

}  // namespace

void pattern_direction(double angle, int32_t width, int32_t height, int32_t aspect, int32_t* dx,
                       int32_t* dy) {
  const double theta = angle * kTurn / 256.0;
  *dx = int32_t(std::trunc(500.0 * std::sin(theta)));
  *dy = int32_t(std::trunc(-500.0 * std::cos(theta)));
  if (const int64_t factor = pattern_aspect_factor(width, height, aspect)) {
    *dy = int32_t(int64_t(*dy) * factor / width);
  }
}

void pattern_line(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t width, int32_t height,
                  std::vector<int64_t>* cells) {
  DigitalLine line(x, y, dx, dy);
  if (line.major == 0) return;
  while (line.inside(width, height)) {
    cells->push_back(int64_t(line.y) * width + line.x);
    line.step(line.minor);
  }
}

Status bump_map(ShaderProgram* program, ShaderNode* group) {
  if (!program->map.buffer) return map_missing(program);
  const uint32_t* words = group ? group->words : nullptr;
  if (!command_level(words, 0)) return STATUS_OK;
  const uint32_t c = shader_option(program, 'C', words, 0);
  const uint32_t m = shader_option(program, 'M', words, 0);
  const uint32_t l = shader_option(program, 'L', words, 0);
  const uint32_t d = shader_option(program, 'D', words, 128);
  CellWriter writer{shader_map_cells(program), nullptr, false, nullptr,
                    shader_option(program, 'A', words, 0)};
  pattern_groups(group, &writer);
  const uint32_t s = 256 + 32 * l, u = (d * s) >> 8, minimum = m > 2 ? m : 3;
  const int32_t w = program->width, h = program->height;
  int32_t dx, dy;
  pattern_direction(shader_option(program, 'R', words, 0), w, h, program->aspect, &dx, &dy);
  // The entry edges: the row the lines come in through and the column, each pixel once.
  std::vector<std::pair<int32_t, int32_t>> starts;
  if (dy != 0) {
    const int32_t y = dy > 0 ? 0 : h - 1;
    for (int32_t x = 0; x < w; ++x) starts.emplace_back(x, y);
  }
  if (dx != 0) {
    const int32_t x = dx > 0 ? 0 : w - 1;
    const int32_t skip = dy > 0 ? 0 : dy < 0 ? h - 1 : -1;
    for (int32_t y = 0; y < h; ++y) {
      if (y != skip) starts.emplace_back(x, y);
    }
  }
  std::vector<int64_t> line;
  for (const uint32_t* lw = words; shader_is_level(*lw); ++lw) {
    if (shader_level_load(program, *lw, kLoadPalettes | kLoadExpanded)) return STATUS_NO_MEMORY;
    const uint32_t* pixels = program->overlay.buffer;
    for (const auto& [x0, y0] : starts) {
      line.clear();
      pattern_line(x0, y0, dx, dy, w, h, &line);
      enum { kAdvance, kCount, kRun } state = kAdvance;
      uint32_t n = 0, g = 0;
      size_t q = 0;
      auto band_end = [&](size_t here) {
        const uint32_t a = std::min(n, c + (u * n) / (s + n));
        const uint32_t t = a + g;
        if (t >= minimum) bump_band(writer, line, q, t, g, a);
        q = here;
        g = 0;
      };
      for (size_t i = 0; i < line.size(); ++i) {
        const bool opaque = pixels[line[i]] != kShaderTransparent;
        if (state != kRun && opaque) {
          state = kRun;
          n = 0;
        } else if (state == kRun && !opaque) {
          band_end(i);
          state = kAdvance;
        }
        if (state == kCount) {
          ++g;
          state = kAdvance;
        } else if (state == kAdvance) {
          ++q;
          state = kCount;
        } else {
          ++n;
        }
      }
      if (state == kRun) band_end(line.size());
    }
  }
  return STATUS_OK;
}

namespace {

// The part of the infinite line through (ax, ay) along (dx, dy) inside the picture: its entry
// point, false when the line misses the picture.
bool line_entry(double ax, double ay, int32_t dx, int32_t dy, int32_t w, int32_t h, int32_t* x,
                int32_t* y) {
  double low = -1e300, high = 1e300;
  auto clip = [&](double a, double step, double limit) {
    if (step == 0) return a >= 0 && a <= limit;
    double t0 = (0 - a) / step, t1 = (limit - a) / step;
    if (t0 > t1) std::swap(t0, t1);
    low = std::max(low, t0);
    high = std::min(high, t1);
    return true;
  };
  if (!clip(ax, dx, w - 1) || !clip(ay, dy, h - 1) || low > high) return false;
  *x = std::clamp(int32_t(std::lround(ax + low * dx)), 0, w - 1);
  *y = std::clamp(int32_t(std::lround(ay + low * dy)), 0, h - 1);
  return true;
}

struct SketchOptions {
  uint32_t c, m, e, d, b;
};

// Writes one stroke of length t from the line cell at position start, after s steps without
// writing; the minor increment bends the stroke when B is not 128.
void sketch_stroke(const CellWriter& writer, const SketchOptions& o, DigitalLine line, int32_t w,
                   int32_t h, uint32_t s, uint32_t t) {
  const int64_t k2 = (int64_t(o.b) - 128) * line.minor;
  int64_t increment = line.minor - (k2 >> 7);
  const int64_t growth = (k2 >> 6) / int64_t(t), spread = (k2 >> 6) % int64_t(t);
  int64_t spread_sum = 0;
  const uint32_t d = o.d ? o.d : 1;
  const uint32_t fall = (0xFFFFFFu - std::min<uint32_t>(d << 16, 0xFFFFFFu)) / (t + 1);
  uint32_t strength = 0xFFFFFFu;
  const uint32_t constant = std::min<uint32_t>(t >> 3, 255);
  for (uint32_t step = 1; step < s + t; ++step) {
    line.step(increment);
    increment += growth;
    spread_sum += spread;
    if (spread_sum >= int64_t(t)) {
      spread_sum -= t;
      ++increment;
    } else if (spread_sum <= -int64_t(t)) {
      spread_sum += t;
      --increment;
    }
    if (!line.inside(w, h)) return;
    if (step <= s) continue;
    strength -= std::min(strength, fall);
    const uint32_t value = writer.mode >= 2 ? strength >> 16 : constant;
    if (!writer.write(int64_t(line.y) * w + line.x, value)) return;
  }
}

}  // namespace

Status sketch_map(ShaderProgram* program, ShaderNode* group) {
  if (!program->map.buffer) return map_missing(program);
  const uint32_t* words = group ? group->words : nullptr;
  if (!command_level(words, 0)) return STATUS_OK;
  const double theta = shader_option(program, 'R', words, 0) * kTurn / 256.0;
  const uint32_t jitter_angle = shader_option(program, 'U', words, 0);
  const double spacing = std::max<double>(shader_option(program, 'W', words, 10), 1.0);
  const uint32_t jitter_space = shader_option(program, 'V', words, 0);
  const SketchOptions o{shader_option(program, 'C', words, 0), shader_option(program, 'M', words, 5),
                        shader_option(program, 'E', words, 0), shader_option(program, 'D', words, 0),
                        shader_option(program, 'B', words, 128)};
  CellWriter writer{shader_map_cells(program), nullptr, false, nullptr,
                    shader_option(program, 'A', words, 0)};
  pattern_groups(group, &writer);
  const int32_t w = program->width, h = program->height;
  const int64_t factor = pattern_aspect_factor(w, h, program->aspect);
  // The lines move outwards on average by the spacing; the cap only guards against a jitter
  // that would keep them inside the picture for ever.
  const int64_t line_cap = 16 * (int64_t(w) + h) + 1024;
  for (const uint32_t* lw = words; shader_is_level(*lw); ++lw) {
    if (shader_level_load(program, *lw, kLoadPalettes | kLoadExpanded)) return STATUS_NO_MEMORY;
    const uint32_t* pixels = program->overlay.buffer;
    for (const double side : {1.0, -1.0}) {
      double d = spacing / 2;
      for (int64_t lines = 0; lines < line_cap; ++lines) {
        const uint32_t r1 = shader_random_next(), r2 = shader_random_next();
        double ox = std::trunc(side * std::cos(theta) * d);
        double oy = std::trunc(side * std::sin(theta) * d);
        d += spacing + (double(r1) - 1048576.0) * jitter_space / 8388608.0;
        const double phi = theta + (double(r2) - 1048576.0) * jitter_angle * kTurn / 2147483648.0;
        int32_t dx = int32_t(std::trunc(500.0 * std::sin(phi)));
        int32_t dy = int32_t(std::trunc(-500.0 * std::cos(phi)));
        if (factor) {
          dy = int32_t(int64_t(dy) * factor / w);
          oy = std::trunc(oy * double(factor) / w);
        }
        int32_t x, y;
        if ((dx == 0 && dy == 0) || !line_entry(w / 2 + ox, h / 2 + oy, dx, dy, w, h, &x, &y)) {
          break;
        }
        // Walk the line; each run of opaque pixels gives a stroke when it ends.
        DigitalLine walk(x, y, dx, dy);
        DigitalLine run_start = walk;
        bool in_run = false;
        uint32_t n = 0;
        auto run_end = [&]() {
          uint32_t s = 0, t = n;
          if (o.e) {
            const uint32_t r3 = shader_random_next(), r4 = shader_random_next();
            const uint32_t k = uint32_t((uint64_t(o.e) * n * (r3 >> 9)) >> 20);
            s = k - uint32_t((uint64_t(k) * (r4 >> 8)) >> 13);
            t = uint32_t(std::min<int64_t>(n, int64_t(o.c) + n - k));
          }
          if (t < o.m + 1) return;
          sketch_stroke(writer, o, run_start, w, h, s, t);
        };
        while (walk.inside(w, h)) {
          const bool opaque = pixels[int64_t(walk.y) * w + walk.x] != kShaderTransparent;
          if (opaque && !in_run) {
            in_run = true;
            n = 0;
            run_start = walk;
          } else if (opaque) {
            ++n;
          } else if (in_run) {
            in_run = false;
            run_end();
          }
          walk.step(walk.minor);
        }
        if (in_run) run_end();
      }
    }
  }
  return STATUS_OK;
}

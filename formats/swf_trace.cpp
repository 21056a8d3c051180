// Boundary tracing along pixel edges with traced marks kept per pixel side, so every boundary is
// walked once; then the staircase and speck simplification and the quadratic curve fit. The
// tracing and the fit can stop after a share of their work and resume where they stopped.
#include "formats/swf_trace.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// Sides of a pixel in clockwise order, and the heading of a walk along each with the pixel on
// its right (y grows downwards).
enum Side { kTop, kRight, kBottom, kLeft };
constexpr int32_t kHeadX[4] = {1, 0, -1, 0};  // top: east, right: south, bottom: west, left: north
constexpr int32_t kHeadY[4] = {0, 1, 0, -1};
constexpr int32_t kAcrossX[4] = {0, 1, 0, -1};  // the neighbour across each side
constexpr int32_t kAcrossY[4] = {-1, 0, 1, 0};
constexpr int32_t kStartX[4] = {0, 1, 1, 0};  // the side's first corner, walked clockwise
constexpr int32_t kStartY[4] = {0, 0, 1, 1};

struct Picture {
  const uint32_t* words;
  int32_t width, height;
  uint8_t* traced;  // bit s: side s of the pixel is traced

  uint32_t index(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return words[int64_t(y) * width + x] & 0xFFFF;
  }
  uint32_t across(int32_t x, int32_t y, int32_t s) const {
    return index(x + kAcrossX[s], y + kAcrossY[s]);
  }
  bool untraced(int32_t x, int32_t y, int32_t s, uint32_t region) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    if (index(x, y) != region || across(x, y, s) == region) return false;
    return !(traced[int64_t(y) * width + x] & (1 << s));
  }
  void mark(int32_t x, int32_t y, int32_t s) {
    traced[int64_t(y) * width + x] |= uint8_t(1 << s);
    const int32_t nx = x + kAcrossX[s], ny = y + kAcrossY[s];
    if (nx >= 0 && ny >= 0 && nx < width && ny < height) {
      traced[int64_t(ny) * width + nx] |= uint8_t(1 << ((s + 2) & 3));
    }
  }
};

struct Edge {
  int32_t x, y, side;
};

// The next edge of a clockwise walk: turning away from the region onto the diagonal pixel,
// straight on, or about the pixel's own corner; the other side must stay the same unless any.
bool next_edge(const Picture& p, const Edge& e, uint32_t region, Edge* out) {
  const int32_t s = e.side, dx = kHeadX[s], dy = kHeadY[s];
  const int32_t nx = -dy, ny = dx;  // towards the region
  const Edge options[3] = {{e.x + dx - nx, e.y + dy - ny, (s + 3) & 3},
                           {e.x + dx, e.y + dy, s},
                           {e.x, e.y, (s + 1) & 3}};
  for (const Edge& o : options) {
    if (p.untraced(o.x, o.y, o.side, region)) {
      *out = o;
      return true;
    }
  }
  return false;
}

// The edge before e in a clockwise walk (the mirror of next_edge), with the same other side.
bool previous_edge(const Picture& p, const Edge& e, uint32_t region, uint32_t other, Edge* out) {
  const int32_t s = e.side, dx = kHeadX[s], dy = kHeadY[s];
  const int32_t nx = -dy, ny = dx;
  const Edge options[3] = {{e.x - dx - nx, e.y - dy - ny, (s + 1) & 3},
                           {e.x - dx, e.y - dy, s},
                           {e.x, e.y, (s + 3) & 3}};
  for (const Edge& o : options) {
    if (p.untraced(o.x, o.y, o.side, region) && p.across(o.x, o.y, o.side) == other) {
      *out = o;
      return true;
    }
  }
  return false;
}

SwfTracePoint corner(int32_t x, int32_t y) { return {x, y, x, y}; }

// One walk from an untraced edge: its paths appended (a new one each time the other side
// changes); the first is continued backward from its start when the walk ends elsewhere.
void walk(Picture* p, Edge first, std::vector<SwfTracePath>* paths) {
  const uint32_t region = p->index(first.x, first.y);
  const size_t first_path = paths->size();
  SwfTracePath path;
  path.fill = uint16_t(region);
  path.other = uint16_t(p->across(first.x, first.y, first.side));
  path.x = first.x + kStartX[first.side];
  path.y = first.y + kStartY[first.side];
  p->mark(first.x, first.y, first.side);
  Edge e = first;
  for (;;) {
    const int32_t end_x = e.x + kStartX[(e.side + 1) & 3], end_y = e.y + kStartY[(e.side + 1) & 3];
    Edge n;
    if (!next_edge(*p, e, region, &n)) {
      path.points.push_back(corner(end_x, end_y));
      break;
    }
    const uint32_t other = p->across(n.x, n.y, n.side);
    if (other != path.other) {
      path.points.push_back(corner(end_x, end_y));
      paths->push_back(std::move(path));
      path = SwfTracePath{uint16_t(region), uint16_t(other), end_x, end_y, {}};
    } else if (n.side != e.side) {
      path.points.push_back(corner(end_x, end_y));
    }
    p->mark(n.x, n.y, n.side);
    e = n;
  }
  paths->push_back(std::move(path));
  SwfTracePath& head = (*paths)[first_path];
  const SwfTracePoint& last = head.points.back();
  if (last.x == head.x && last.y == head.y && paths->size() == first_path + 1) return;
  // Backward from the start along the same region and other side.
  std::vector<SwfTracePoint> before;
  Edge b = first;
  Edge prev;
  while (previous_edge(*p, b, region, head.other, &prev)) {
    p->mark(prev.x, prev.y, prev.side);
    if (prev.side != b.side) before.push_back(corner(head.x, head.y));
    head.x = prev.x + kStartX[prev.side];
    head.y = prev.y + kStartY[prev.side];
    b = prev;
  }
  if (!before.empty() || b.x != first.x || b.y != first.y || b.side != first.side) {
    head.points.insert(head.points.begin(), before.rbegin(), before.rend());
  }
}

// Pixel staircases: runs of steps repeating with a period of two, one of them with a component
// of one pixel, become one straight edge.
void straighten(SwfTracePath* path) {
  std::vector<SwfTracePoint> pts;
  pts.push_back(corner(path->x, path->y));
  pts.insert(pts.end(), path->points.begin(), path->points.end());
  const size_t n = pts.size();
  if (n < 4) return;
  auto step = [&](size_t i) { return std::pair<int32_t, int32_t>(pts[i + 1].x - pts[i].x, pts[i + 1].y - pts[i].y); };
  auto unit = [](std::pair<int32_t, int32_t> s) { return std::abs(s.first) == 1 || std::abs(s.second) == 1; };
  std::vector<SwfTracePoint> out{pts[0]};
  size_t i = 0;
  while (i + 1 < n) {
    // The longest run from point i whose steps alternate A, B, A, B ...
    size_t j = i + 1;
    if (i + 2 < n) {
      const auto a = step(i), b = step(i + 1);
      if (unit(a) || unit(b)) {
        j = i + 2;
        while (j + 1 < n && step(j) == step(j - 2)) ++j;
      }
    }
    // A run of three steps or more is a staircase; two steps are an ordinary corner.
    if (j - i >= 3) {
      out.push_back(pts[j]);
      i = j;
    } else {
      out.push_back(pts[i + 1]);
      i += 1;
    }
  }
  path->points.assign(out.begin() + 1, out.end());
}

bool tiny(const SwfTracePath& path) {
  if (path.points.size() > 4 || path.points.empty()) return false;
  for (const SwfTracePoint& q : path.points) {
    if (std::abs(q.x - path.x) > 1 || std::abs(q.y - path.y) > 1) return false;
  }
  const SwfTracePoint& last = path.points.back();
  return last.x == path.x && last.y == path.y;
}

using Vec = SwfFitPoint;

Vec bezier(Vec a, Vec c, Vec b, double t) {
  const double u = 1 - t;
  return {u * u * a.x + 2 * t * u * c.x + t * t * b.x, u * u * a.y + 2 * t * u * c.y + t * t * b.y};
}

// Fits the window pts[i..end] (end > i + 1); false when it does not fit. Writes the control;
// lessens *budget by the points of every comparison with a curve.
bool fit_window(const std::vector<Vec>& pts, size_t i, size_t end, int32_t quality, Vec* control,
                int64_t* budget) {
  const Vec a = pts[i], b = pts[end];
  std::vector<double> d(end - i + 1, 0.0);
  for (size_t k = i + 1; k <= end; ++k) {
    d[k - i] = d[k - i - 1] + std::hypot(pts[k].x - pts[k - 1].x, pts[k].y - pts[k - 1].y);
  }
  const double D = d.back();
  if (D <= 0) return false;
  double sx = 0, sy = 0, sw = 0;
  for (size_t k = i + 1; k < end; ++k) {
    const double t = d[k - i] / D, w = 2 * t * (1 - t);
    if (w == 0) continue;
    sx += pts[k].x - (1 - t) * (1 - t) * a.x - t * t * b.x;
    sy += pts[k].y - (1 - t) * (1 - t) * a.y - t * t * b.y;
    sw += w;
  }
  if (sw == 0) return false;
  Vec c{sx / sw, sy / sw};
  if ((a.x - c.x) * (b.x - c.x) + (a.y - c.y) * (b.y - c.y) >= 0) return false;
  const double tolerance = swf_fit_tolerance(D, quality);
  auto fits = [&](Vec cc, double* error, Vec* mean) {
    *budget -= int64_t(end - i);
    double sum = 0, rx = 0, ry = 0;
    int32_t compared = 0;
    double last_d = 0, last_t = 0;
    Vec last_p = a;
    for (size_t k = i + 1; k <= end; ++k) {
      const double t = d[k - i] / D;
      if (d[k - i] - last_d > 3.0) {
        if (d[k - i] - last_d > 0.6 * D) return false;
        const Vec mid{(pts[k].x + last_p.x) / 2, (pts[k].y + last_p.y) / 2};
        const Vec q = bezier(a, cc, b, (t + last_t) / 2);
        const double e = (q.x - mid.x) * (q.x - mid.x) + (q.y - mid.y) * (q.y - mid.y);
        if (e > tolerance) return false;
      }
      const Vec q = bezier(a, cc, b, t);
      const double e = (q.x - pts[k].x) * (q.x - pts[k].x) + (q.y - pts[k].y) * (q.y - pts[k].y);
      if (e > tolerance) return false;
      sum += e;
      rx += q.x - pts[k].x;
      ry += q.y - pts[k].y;
      ++compared;
      last_d = d[k - i];
      last_t = t;
      last_p = pts[k];
    }
    if (compared > 5 && sum / compared > 15.0) return false;
    *error = sum;
    *mean = {rx / compared, ry / compared};
    return true;
  };
  double error;
  Vec mean;
  if (!fits(c, &error, &mean)) return false;
  // Move the control against the mean residual while the error falls clearly.
  while (std::fabs(mean.x) > 0.5 || std::fabs(mean.y) > 0.5) {
    const Vec moved{c.x - mean.x / 2, c.y - mean.y / 2};
    double moved_error;
    Vec moved_mean;
    if (!fits(moved, &moved_error, &moved_mean) || moved_error > error - 1.0) break;
    c = moved;
    error = moved_error;
    mean = moved_mean;
  }
  *control = c;
  return true;
}

// The corner of a window: the point after t = 0.1 where A - P and B - P make the sharpest
// angle, when its cosine exceeds -0.17; 0 when none.
size_t window_corner(const std::vector<Vec>& pts, size_t i, size_t end) {
  double total = 0;
  for (size_t k = i + 1; k <= end; ++k) total += std::hypot(pts[k].x - pts[k - 1].x, pts[k].y - pts[k - 1].y);
  double run = 0, best = -0.17;
  size_t found = 0;
  for (size_t k = i + 1; k < end; ++k) {
    run += std::hypot(pts[k].x - pts[k - 1].x, pts[k].y - pts[k - 1].y);
    if (total <= 0 || run / total <= 0.1) continue;
    const double ax = pts[i].x - pts[k].x, ay = pts[i].y - pts[k].y;
    const double bx = pts[end].x - pts[k].x, by = pts[end].y - pts[k].y;
    const double norm = std::hypot(ax, ay) * std::hypot(bx, by);
    if (norm == 0) continue;
    const double cosine = (ax * bx + ay * by) / norm;
    if (cosine > best) {
      best = cosine;
      found = k;
    }
  }
  return found;
}

}  // namespace

double swf_fit_tolerance(double d, int32_t quality) { return (d + 4) * 30 / (quality + 15); }

Status swf_tracing_start(SwfTracing* t, const uint32_t* indices, int32_t width, int32_t height) {
  t->indices = indices;
  t->width = width > 0 && height > 0 ? width : 0;
  t->height = width > 0 && height > 0 ? height : 0;
  t->next_pixel = 0;
  t->simplified = 0;
  t->walked.clear();
  t->paths.clear();
  t->traced = nullptr;
  if (t->width == 0) return STATUS_OK;
  t->traced = static_cast<uint8_t*>(std::calloc(size_t(int64_t(width) * height), 1));
  return t->traced ? STATUS_OK : STATUS_NO_MEMORY;
}

Status swf_tracing_step(SwfTracing* t, int64_t budget) {
  const int64_t pixels = int64_t(t->width) * t->height;
  int64_t cost = 0;
  try {
    if (t->next_pixel < pixels) {
      Picture p{t->indices, t->width, t->height, t->traced};
      for (; t->next_pixel < pixels && cost < budget; ++t->next_pixel) {
        const int32_t x = int32_t(t->next_pixel % t->width), y = int32_t(t->next_pixel / t->width);
        cost += 1;
        const uint32_t region = p.index(x, y);
        if (region == 0) continue;
        for (int32_t side : {kTop, kRight, kBottom, kLeft}) {
          if (!p.untraced(x, y, side, region)) continue;
          const size_t before = t->walked.size();
          walk(&p, Edge{x, y, side}, &t->walked);
          cost += kSwfTracePathCost * int64_t(t->walked.size() - before);
        }
      }
      if (t->next_pixel < pixels) return STATUS_CONTINUE;
      std::free(t->traced);
      t->traced = nullptr;
      t->paths.reserve(t->walked.size());
      if (cost >= budget) return STATUS_CONTINUE;
    }
    for (; t->simplified < t->walked.size() && cost < budget; ++t->simplified) {
      SwfTracePath& path = t->walked[t->simplified];
      straighten(&path);
      if (tiny(path)) {
        std::vector<SwfTracePoint>().swap(path.points);
      } else {
        t->paths.push_back(std::move(path));
      }
      cost += kSwfTracePathCost;
    }
  } catch (const std::bad_alloc&) {
    return STATUS_NO_MEMORY;
  }
  if (t->simplified < t->walked.size()) return STATUS_CONTINUE;
  std::vector<SwfTracePath>().swap(t->walked);
  return STATUS_OK;
}

int32_t swf_tracing_progress(const SwfTracing* t) {
  const int64_t pixels = int64_t(t->width) * t->height;
  if (pixels == 0) return 255;
  if (t->next_pixel < pixels) return int32_t(t->next_pixel * 192 / pixels);
  return t->walked.empty() ? 255 : 192 + int32_t(uint64_t(t->simplified) * 63 / t->walked.size());
}

void swf_tracing_release(SwfTracing* t) {
  std::free(t->traced);
  t->traced = nullptr;
  std::vector<SwfTracePath>().swap(t->walked);
  std::vector<SwfTracePath>().swap(t->paths);
}

Status swf_trace_outlines(const uint32_t* indices, int32_t width, int32_t height,
                          std::vector<SwfTracePath>* paths) {
  SwfTracing t;
  Status status = swf_tracing_start(&t, indices, width, height);
  if (status == STATUS_OK) {
    do status = swf_tracing_step(&t, INT64_MAX);
    while (status == STATUS_CONTINUE);
  }
  if (status == STATUS_OK) paths->swap(t.paths);
  swf_tracing_release(&t);
  return status;
}

void swf_curve_fit_start(SwfCurveFit* fit, SwfTracePath* path, int32_t quality) {
  fit->path = path;
  fit->quality = quality;
  fit->at = 0;
  fit->pts.clear();
  fit->out.clear();
  fit->pts.push_back({double(path->x), double(path->y)});
  for (const SwfTracePoint& q : path->points) fit->pts.push_back({double(q.x), double(q.y)});
}

bool swf_curve_fit_step(SwfCurveFit* fit, int64_t* budget) {
  const std::vector<Vec>& pts = fit->pts;
  std::vector<SwfTracePoint>& out = fit->out;
  const size_t last = pts.size() - 1;
  const size_t most = size_t(fit->quality / 4 + 86);
  size_t i = fit->at;
  while (i < last && *budget > 0) {
    if (last - i <= 4) {
      for (size_t k = i + 1; k <= last; ++k) out.push_back(corner(int32_t(pts[k].x), int32_t(pts[k].y)));
      i = last;
      break;
    }
    size_t end = i + (last - i < most ? last - i : most);
    for (size_t corner_at; (corner_at = window_corner(pts, i, end)) != 0;) {
      *budget -= int64_t(end - i);
      end = corner_at;
    }
    *budget -= int64_t(end - i);
    Vec control{};
    bool fitted = false;
    while (end >= i + 3) {
      *budget -= int64_t(end - i);
      if (fit_window(pts, i, end, fit->quality, &control, budget)) {
        fitted = true;
        break;
      }
      --end;
    }
    if (!fitted) {
      out.push_back(corner(int32_t(pts[i + 1].x), int32_t(pts[i + 1].y)));
      ++i;
      continue;
    }
    out.push_back({int32_t(pts[end].x), int32_t(pts[end].y), int32_t(control.x), int32_t(control.y)});
    i = end;
  }
  fit->at = i;
  if (i < last) return false;
  fit->path->points.swap(out);
  return true;
}

void swf_fit_curves(SwfTracePath* path, int32_t quality) {
  SwfCurveFit fit;
  swf_curve_fit_start(&fit, path, quality);
  int64_t budget = INT64_MAX;
  swf_curve_fit_step(&fit, &budget);
}

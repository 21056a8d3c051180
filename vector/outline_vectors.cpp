// VECTOR, BLOW and MAPVECTOR. Contours and points are 32-byte records taken from blocks of 300
// that later VECTOR commands reuse; the list hangs from the program.
#include "vector/outline_vectors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vector/map_commands.h"
#include "vector/map_patterns.h"
#include "vector/shader_map.h"
#include "vector/shader_program.h"
#include "vector/shader_random.h"
#include "vector/shader_run.h"

namespace {

// Turns selected map cells into polygons and polygons back into map edits. outline_vector marks
// the selected cells in the byte plane, traces their boundaries into corner lists, thins and
// smooths those and stores them as linked contours. outline_blow then moves the stored contours in
// place, and outline_map_vector edits the cells along or inside them; both leave the cells alone
// while the list is empty. Traced corners lie on the grid lines between pixels, so x runs from 0
// to the width inclusive. A new outline_vector invalidates the old contours but keeps their
// blocks, which outline_list_free releases.
constexpr int kRecordsPerBlock = 300;

// Points and contours share one pool, so a single counter can hand out either. A reused record
// still holds old data; store_contour overwrites it whole.
union OutlineRecord {
  OutlinePoint point;
  OutlineContour contour;
};

struct OutlineBlock {
  OutlineBlock* next;
  OutlineRecord records[kRecordsPerBlock];
};

struct OutlineStore {
  OutlineBlock* first;
  // Null means that the next record comes from the first block, whether that exists already or
  // not.
  OutlineBlock* current;
  int used;
};

OutlineStore* store_of(ShaderProgram* program) {
  if (!program->vector_blocks) program->vector_blocks = std::calloc(1, sizeof(OutlineStore));
  return static_cast<OutlineStore*>(program->vector_blocks);
}

// Refills the blocks already in the chain before it allocates: record 301 goes into the second
// block, new or left from an earlier run. Returns null without memory and then leaves the store as
// it was.
void* record_new(OutlineStore* store) {
  if (!store->current || store->used == kRecordsPerBlock) {
    OutlineBlock* next = store->current ? store->current->next : store->first;
    if (!next) {
      next = static_cast<OutlineBlock*>(std::calloc(1, sizeof(OutlineBlock)));
      if (!next) return nullptr;
      if (store->current) store->current->next = next;
      else store->first = next;
    }
    store->current = next;
    store->used = 0;
  }
  return &store->current->records[store->used++];
}

struct Corner {
  int32_t x, y;
};

// Side bits of the edge byte: boundary sides 0-3 (top, right, bottom, left), traced sides 4-7.
constexpr int kDx[4] = {1, 0, -1, 0}, kDy[4] = {0, 1, 0, -1};

// The pixel whose side d is the edge leaving corner (x, y) in direction d.
void side_pixel(int d, int32_t x, int32_t y, int32_t* px, int32_t* py) {
  // The inverse of the cx, cy tables in trace: the right side (d = 1) of pixel (2, 0) starts at
  // corner (3, 0), and from that corner this gives (2, 0) again.
  static constexpr int ox[4] = {0, -1, -1, 0}, oy[4] = {0, 0, -1, -1};
  *px = x + ox[d];
  *py = y + oy[d];
}

// Traces every boundary of the selection into corner lists (start point first).
std::vector<std::vector<Corner>> trace(const uint8_t* selected, uint8_t* edges, int32_t w, int32_t h) {
  // Pixels outside the picture count as unselected, so a selection that touches the picture's
  // border still gets a closed boundary.
  auto sel = [&](int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < w && y < h && selected[int64_t(y) * w + x];
  };
  static constexpr int nx[4] = {0, 1, 0, -1}, ny[4] = {-1, 0, 1, 0};
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint8_t e = 0;
      if (sel(x, y)) {
        for (int d = 0; d < 4; ++d) {
          if (!sel(x + nx[d], y + ny[d])) e |= uint8_t(1 << d);
        }
      }
      // Stores the whole byte, which also clears the traced bits and whatever the plane held
      // before.
      edges[int64_t(y) * w + x] = e;
    }
  }
  // The corner where side d of pixel (x, y) starts when walked with the pixel on the right.
  static constexpr int cx[4] = {0, 1, 1, 0}, cy[4] = {0, 0, 1, 1};
  std::vector<std::vector<Corner>> contours;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      for (int side = 0; side < 4; ++side) {
        uint8_t& e0 = edges[int64_t(y) * w + x];
        // Each boundary side belongs to one contour. The traced bits keep a contour from being
        // started again from its other sides, while a hole, whose sides are still untraced, gets a
        // contour of its own.
        if (!(e0 & (1 << side)) || (e0 & (16 << side))) continue;
        std::vector<Corner> corners;
        const int32_t sx = x + cx[side], sy = y + cy[side];
        corners.push_back({sx, sy});
        int32_t vx = sx, vy = sy;
        int d = side;
        for (;;) {
          int32_t px, py;
          side_pixel(d, vx, vy, &px, &py);
          edges[int64_t(py) * w + px] |= uint8_t(16 << d);
          vx += kDx[d];
          vy += kDy[d];
          // The side that leaves this corner: a right turn first, then straight on, then left,
          // so that pixels touching only at a corner get contours of their own.
          int next = -1;
          for (const int turn : {1, 0, 3}) {
            const int c = (d + turn) & 3;
            side_pixel(c, vx, vy, &px, &py);
            if (px >= 0 && py >= 0 && px < w && py < h &&
                (edges[int64_t(py) * w + px] & (1 << c))) {
              next = c;
              break;
            }
          }
          if (next < 0 || (vx == sx && vy == sy && next == side)) {
            // Every contour ends with its start point, also one that starts inside a side.
            corners.push_back({vx, vy});
            break;
          }
          // A corner is recorded only where the direction changes, so a straight run of sides
          // becomes one edge.
          if (next != d) corners.push_back({vx, vy});
          d = next;
        }
        // Stored with the selection on the left of travel, so that outward is to the right.
        std::reverse(corners.begin() + 1, corners.end() - 1);
        // The pixel (0, 0) alone is stored as (0, 0), (0, 1), (1, 1), (1, 0), (0, 0). Boundaries
        // of holes turn the other way round, which the winding count in outline_map_vector relies
        // on.
        contours.push_back(std::move(corners));
      }
    }
  }
  return contours;
}

// Drops the inner corners of staircases: steps that repeat with period two, one of the two
// steps being a single pixel along one axis.
void unstair(std::vector<Corner>& c) {
  if (c.size() < 4) return;
  std::vector<char> drop(c.size(), 0);
  auto step = [&](size_t i) { return Corner{c[i + 1].x - c[i].x, c[i + 1].y - c[i].y}; };
  auto unit = [](Corner s) { return std::abs(s.x) == 1 || std::abs(s.y) == 1; };
  size_t i = 0;
  while (i + 2 < c.size()) {
    size_t j = i + 2;  // steps i .. j - 1 alternate
    // Extends the run while a step equals the one two before it, sign included. The steps of a
    // square reverse their sign, so its corners survive.
    while (j + 1 < c.size()) {
      const Corner a = step(j), b = step(j - 2);
      if (a.x != b.x || a.y != b.y) break;
      ++j;
    }
    if (j - i >= 3 && (unit(step(i)) || unit(step(i + 1)))) {
      // Only the corners between the two ends of the run go: (0, 0), (1, 0), (1, 1), (2, 1), (2,
      // 2) has four alternating steps and becomes (0, 0), (2, 2). The end corner stays and may
      // start the next run.
      for (size_t k = i + 1; k < j; ++k) drop[k] = 1;
      i = j;
    } else {
      ++i;
    }
  }
  drop[0] = 0;
  std::vector<Corner> kept;
  for (size_t k = 0; k < c.size(); ++k) {
    if (!drop[k]) kept.push_back(c[k]);
  }
  c.swap(kept);
}

// Squared distance of p from its projection onto the line from a to e.
int64_t projection_error(Corner a, Corner e, Corner p) {
  const int64_t ex = e.x - a.x, ey = e.y - a.y, px = p.x - a.x, py = p.y - a.y;
  const int64_t len2 = ex * ex + ey * ey, dot = px * ex + py * ey;
  double qx, qy;
  // For small products the integer division cuts the projection to whole pixels: with a at (0, 0),
  // e at (3, 1) and p at (1, 1) dot is 4 and len2 is 10, so the foot is (1, 0) and the error 1. a
  // and e must differ, or len2 is 0; simplify skips such candidates.
  if (std::llabs(dot) < 0x7FFF) {
    qx = double(ex * dot / len2);
    qy = double(ey * dot / len2);
  } else {
    qx = double(ex) * double(dot) / double(len2);
    qy = double(ey) * double(dot) / double(len2);
  }
  const double dx = double(px) - qx, dy = double(py) - qy;
  return int64_t(std::llround(dx * dx + dy * dy));
}

// Greedy thinning: from each kept corner the line is stretched to later corners for as long as the
// corners it passes over stay close to it, and the last accepted end becomes the next kept corner.
// A larger l tolerates more error.
void simplify(std::vector<Corner>& c, int64_t l) {
  std::vector<Corner> kept{c[0]};
  size_t anchor = 0;
  while (anchor + 1 < c.size()) {
    size_t previous = anchor;
    int64_t previous_sum = -1, allowed = 2 * l;
    size_t e = anchor + 1;
    for (; e < c.size(); ++e) {
      if (c[e].x == c[anchor].x && c[e].y == c[anchor].y) continue;
      int64_t sum = 0, largest = 0, count = 0;
      for (size_t p = anchor + 1; p < e; ++p) {
        const int64_t err = projection_error(c[anchor], c[e], c[p]);
        sum += err;
        largest = std::max(largest, err);
        ++count;
      }
      // The first candidate is accepted untested, so the anchor moves on in every round and the
      // outer loop ends.
      if (count && previous != anchor) {
        const int64_t growth = sum - std::max<int64_t>(previous_sum, 0);
        // The line ends when one error exceeds 2 * l, the mean exceeds l, the sum no longer grows,
        // or it grows faster than allowed. With l = 10 the first growth may reach 20, and a growth
        // of 20 then allows 22.
        if (largest > 2 * l || sum > l * count || sum <= previous_sum || growth > allowed) break;
        allowed = growth + 2 + (4 * growth) / (258 - l);
      }
      previous = e;
      previous_sum = sum;
    }
    if (previous == anchor) {
      // Only candidates at the anchor's position were left: the contour ends here.
      break;
    }
    kept.push_back(c[previous]);
    anchor = previous;
  }
  c.swap(kept);
}

// Pulls each corner towards the line between its neighbours by s / 512 of its distance. It works
// in place, so a corner sees its predecessor already moved.
void smooth(std::vector<Corner>& c, int64_t s) {
  const size_t n = c.size();
  if (n < 3) return;
  const bool closed = c.back().x == c.front().x && c.back().y == c.front().y;
  for (size_t i = 1; i < n; ++i) {
    // In a closed contour the last corner repeats the first, so its successor is corner 1, not
    // corner 0.
    const Corner q = c[i - 1], nx = i + 1 < n ? c[i + 1] : c[closed ? 1 : 0];
    const double vx = nx.x - q.x, vy = nx.y - q.y, d2 = vx * vx + vy * vy;
    if (d2 == 0) continue;
    const double px = c[i].x - q.x, py = c[i].y - q.y;
    const double t = (px * vx + py * vy) / d2;
    const double cx = t * vx, cy = t * vy, c2 = cx * cx + cy * cy;
    const double ox = cx - px, oy = cy - py;
    // Leaves corners whose foot lies too near an end of the line or that stand too far off it.
    // With neighbours 8 apart d2 is 64: the foot must be between 2 and about 5.7 from the previous
    // corner, and the distance at most about 2.8.
    if (!(d2 / 16 < c2 && c2 < d2 / 2) || ox * ox + oy * oy > d2 / 8) continue;
    // The shift rounds down: with s = 128 an offset of 4 moves the corner by 1 and an offset of 1
    // by 0, but -1 by -1.
    c[i].x += int32_t((std::llround(ox) * s) >> 9);
    c[i].y += int32_t((std::llround(oy) * s) >> 9);
  }
  // The start was smoothed only as its closing copy; without this the contour would come apart.
  if (closed) c.front() = c.back();
}

// Links the contour into the list only after all its points exist, so running out of memory never
// leaves a partial one there. The tail then moves to the new contour's next field, which keeps the
// tracing order. The corner list must not be empty.
bool store_contour(OutlineStore* store, const std::vector<Corner>& c, OutlineContour*** tail) {
  auto* contour = static_cast<OutlineContour*>(record_new(store));
  if (!contour) return false;
  *contour = OutlineContour{nullptr, nullptr, c[0].x, c[0].y, 0};
  OutlinePoint** link = &contour->first;
  for (size_t i = 1; i < c.size(); ++i) {
    auto* p = static_cast<OutlinePoint*>(record_new(store));
    if (!p) return false;
    *p = OutlinePoint{nullptr, c[i].x, c[i].y, 0, 0};
    *link = p;
    link = &p->next;
  }
  **tail = contour;
  *tail = &contour->next;
  return true;
}

// The contour as a list of corners: the start point, then its points.
std::vector<Corner> corners_of(const OutlineContour* c) {
  std::vector<Corner> out{{c->x, c->y}};
  for (const OutlinePoint* p = c->first; p; p = p->next) out.push_back({p->x, p->y});
  return out;
}

}  // namespace

OutlineContour* outline_list(const ShaderProgram* program) {
  return static_cast<OutlineContour*>(program->vector_list);
}

void outline_list_free(ShaderProgram* program) {
  if (auto* store = static_cast<OutlineStore*>(program->vector_blocks)) {
    for (OutlineBlock* b = store->first; b;) {
      OutlineBlock* next = b->next;
      std::free(b);
      b = next;
    }
    std::free(store);
  }
  // The contours live inside the freed blocks, so the list has to go with them.
  program->vector_blocks = nullptr;
  program->vector_list = nullptr;
}

Status outline_vector(ShaderProgram* program, ShaderNode* group) {
  if (!program->map.buffer && shader_map_create(program)) return STATUS_NO_MEMORY;
  uint8_t* plane = shader_byte_plane(program);
  OutlineStore* store = store_of(program);
  if (!plane || !store) return STATUS_NO_MEMORY;
  // Rewinds the store: the records of earlier contours are handed out again, so the list must be
  // emptied before the first new one is taken.
  store->current = nullptr;
  store->used = 0;
  program->vector_list = nullptr;
  const uint32_t* words = group ? group->words : nullptr;
  const uint32_t* key = group ? group->key : nullptr;
  const uint32_t minimum = shader_option(program, 'C', words, 0);
  const int64_t s = shader_option(program, 'S', words, 0);
  const int64_t l = shader_option(program, 'L', words, 0);
  const int32_t w = program->width, h = program->height;
  const int64_t n = program->pixel_count;
  const MapCell* cells = shader_map_cells(program);
  for (int64_t i = 0; i < n; ++i) {
    const MapCell& c = cells[i];
    plane[i] = c.flags && shader_strength(c.colour) >= minimum && shader_key_match(key, c.flags);
  }
  // The plane has two bytes per pixel: the first n hold the selection, the second n the edge
  // bytes.
  std::vector<std::vector<Corner>> contours = trace(plane, plane + n, w, h);
  // The tail starts at vector_list itself, so the first contour becomes the head of the list
  // without a special case.
  OutlineContour** tail = reinterpret_cast<OutlineContour**>(&program->vector_list);
  for (std::vector<Corner>& c : contours) {
    unstair(c);
    if (l) simplify(c, l);
    if (c.size() < 2) continue;
    if (s) smooth(c, s);
    if (!store_contour(store, c, &tail)) return STATUS_NO_MEMORY;
  }
  return STATUS_OK;
}

Status outline_blow(ShaderProgram* program, ShaderNode* group) {
  const uint32_t* words = group ? group->words : nullptr;
  // A positive difference moves the edges outwards, away from the selection, and a negative one
  // inwards. Since hole contours turn the other way, a hole shrinks when the shape around it
  // grows.
  const int64_t k = int64_t(shader_option(program, 'S', words, 0)) - shader_option(program, 'B', words, 0);
  if (k == 0 || !program->vector_list) return STATUS_OK;
  const uint32_t r = shader_option(program, 'R', words, 0);
  const double d1 = double(shader_option(program, 'D', words, 0)) + 1;
  const double m1 = double(shader_option(program, 'M', words, 2)) + 1;
  const int64_t factor = pattern_aspect_factor(program->width, program->height, program->aspect);
  // The vertical amount for pixels that are not square: with k = 8 and a factor of half the width
  // it is 4.
  const int64_t kv = factor ? k * factor / program->width : k;
  const double ak = std::fabs(double(k)), akv = std::fabs(double(kv));
  for (OutlineContour* c = outline_list(program); c; c = c->next) {
    std::vector<Corner> v = corners_of(c);
    const bool closed = v.size() > 1 && v.back().x == v.front().x && v.back().y == v.front().y;
    // Without the repeated corner the index modulo m runs round the contour; the closing point
    // gets moved[0] back below.
    if (closed) v.pop_back();
    const size_t m = v.size();
    std::vector<double> ox(m, 0), oy(m, 0);
    double tx = 0, ty = 0, lx = 0, ly = 0;
    for (size_t i = 0; i < m; ++i) {
      const Corner prev = v[(i + m - 1) % m];
      tx += double(v[i].x - prev.x) * akv;
      ty += double(v[i].y - prev.y) * ak;
      // tx, ty is the edge that ends at corner i plus a remainder of the directions before it. The
      // remainder has length d1 / len, so it counts most after short edges: a scaled length of 20
      // leaves 0.05 with D = 0 and 2 with D = 39. An edge with almost no length reuses the last
      // offset.
      const double len2 = tx * tx + ty * ty;
      if (len2 > 1e-8) {
        const double len = std::sqrt(len2);
        lx = -double(k) * ty / len;
        ly = double(kv) * tx / len;
        tx *= d1 / len2;
        ty *= d1 / len2;
      }
      ox[i] = lx;
      oy[i] = ly;
    }
    std::vector<Corner> moved(m);
    const double limit = ak * m1 / std::sqrt(2.0);
    for (size_t i = 0; i < m; ++i) {
      const size_t ip = (i + m - 1) % m, in = (i + 1) % m;
      // a lies on the shifted incoming edge and b on the shifted outgoing one; the new corner is
      // where these two lines cross. For nearly parallel edges det is close to 0 and the crossing
      // would run away, so the midpoint of a and b is taken.
      const double ax = v[i].x + ox[i], ay = v[i].y + oy[i];
      const double bx = v[i].x + ox[in], by = v[i].y + oy[in];
      const double ux = v[i].x - v[ip].x, uy = v[i].y - v[ip].y;
      const double wx = v[in].x - v[i].x, wy = v[in].y - v[i].y;
      const double det = ux * wy - uy * wx;
      double px, py;
      if (std::fabs(det) < 1e-7) {
        px = (ax + bx) / 2;
        py = (ay + by) / 2;
      } else {
        const double t = ((bx - ax) * wy - (by - ay) * wx) / det;
        px = ax + t * ux;
        py = ay + t * uy;
      }
      double mx = px - v[i].x, my = py - v[i].y;
      const double vertical = my * akv / ak;
      const double len = std::sqrt(mx * mx + vertical * vertical);
      if (len > limit && len > 0) {
        mx *= m1 / len;
        my *= m1 / len;
      }
      moved[i] = {int32_t(std::lround(v[i].x + mx)), int32_t(std::lround(v[i].y + my))};
    }
    c->x = moved[0].x;
    c->y = moved[0].y;
    size_t i = 1;
    for (OutlinePoint* p = c->first; p; p = p->next, ++i) {
      const Corner to = i < m ? moved[i] : moved[0];
      p->x = to.x;
      p->y = to.y;
      // dx and dy receive the moved position before the jitter, which changes x and y only.
      p->dx = double(to.x);
      p->dy = double(to.y);
    }
    if (r) {
      auto jitter = [&](int32_t* x, int32_t* y) {
        // 2097152 random steps make half a turn. The length scales in the same unit: r = 4 and a
        // random value of 1048576 give 2 pixels.
        const double angle = double(shader_random_next()) * M_PI / 2097152.0;
        const double length = double((uint64_t(r) * shader_random_next()) >> 21);
        *x += int32_t(std::trunc(std::sin(angle) * length));
        *y += int32_t(std::trunc(std::cos(angle) * length));
      };
      // The start and its closing copy are jittered separately, so a contour may no longer meet
      // itself afterwards.
      jitter(&c->x, &c->y);
      for (OutlinePoint* p = c->first; p; p = p->next) jitter(&p->x, &p->y);
    }
  }
  return STATUS_OK;
}

Status outline_map_vector(ShaderProgram* program, ShaderNode* group) {
  if (!program->map.buffer && shader_map_create(program)) return STATUS_NO_MEMORY;
  if (!program->vector_list) return STATUS_OK;
  const MapCellEdit edit = map_cell_edit_groups(group);
  const bool insides = shader_option(program, 'F', group ? group->words : nullptr, 0) != 0;
  const int32_t w = program->width, h = program->height;
  MapCell* cells = shader_map_cells(program);
  TranslateMemo memo{};
  if (!insides) {
    for (const OutlineContour* c = outline_list(program); c; c = c->next) {
      const std::vector<Corner> v = corners_of(c);
      for (size_t i = 0; i + 1 < v.size(); ++i) {
        const int64_t ex = v[i + 1].x - v[i].x, ey = v[i + 1].y - v[i].y;
        const int64_t major = std::max(std::llabs(ex), std::llabs(ey));
        if (major == 0) continue;
        // Each edge leaves its end cell to the next edge, so every corner is edited once.
        for (int64_t step = 0; step < major; ++step) {
          // Rounds to the nearest cell; the sign of the added half follows the edge because the
          // division cuts towards 0. For an edge of (3, 1) the steps 0, 1 and 2 give y offsets 0,
          // 0 and 1.
          const int64_t x = v[i].x + (ex * step * 2 + (ex >= 0 ? major : -major)) / (2 * major);
          const int64_t y = v[i].y + (ey * step * 2 + (ey >= 0 ? major : -major)) / (2 * major);
          // Corners may lie on the right or bottom grid line or be blown out of the picture. Cells
          // are skipped singly, as the edge can come back in.
          if (x < 0 || y < 0 || x >= w || y >= h) continue;
          map_cell_edit(program, &cells[y * w + x], edit, &memo);
        }
      }
    }
    return STATUS_OK;
  }
  // Insides: the winding number of each pixel centre, row by row. Counting crossings on the
  // rows of the corner coordinates themselves would also fill the row below every bottom edge
  // (a one-pixel contour would fill two pixels); the centres give back exactly the traced cells.
  std::vector<std::vector<Corner>> closed;
  for (const OutlineContour* c = outline_list(program); c; c = c->next) {
    closed.push_back(corners_of(c));
    std::vector<Corner>& v = closed.back();
    // An open contour would leave crossings without a partner and fill the wrong part of a row.
    if (v.back().x != v.front().x || v.back().y != v.front().y) v.push_back(v.front());
  }
  std::vector<std::pair<double, int>> crossings;
  for (int32_t y = 0; y < h; ++y) {
    const double cy = y + 0.5;
    crossings.clear();
    for (const std::vector<Corner>& v : closed) {
      for (size_t i = 0; i + 1 < v.size(); ++i) {
        const double y0 = v[i].y, y1 = v[i + 1].y;
        // Corners are whole numbers and cy ends in .5, so no corner lies on the row. Horizontal
        // edges drop out here, which keeps the division below from meeting 0.
        if ((y0 <= cy) == (y1 <= cy)) continue;
        const double x = v[i].x + (cy - y0) * (v[i + 1].x - v[i].x) / (y1 - y0);
        crossings.emplace_back(x, y1 > y0 ? 1 : -1);
      }
    }
    std::sort(crossings.begin(), crossings.end());
    int winding = 0;
    for (size_t i = 0; i + 1 < crossings.size(); ++i) {
      winding += crossings[i].second;
      // The sign does not matter, only whether the count is 0: the opposite turns of an outer
      // boundary and its hole cancel, so the hole stays unedited.
      if (!winding) continue;
      // A pixel belongs to the span when its centre is at or right of the first crossing and left
      // of the second: 2.0 starts at pixel 2, 2.6 at pixel 3. Both ends use the same rounding, so
      // neighbouring spans never edit a cell twice.
      const int32_t from = std::max<int32_t>(0, int32_t(std::ceil(crossings[i].first - 0.5)));
      const int32_t to = std::min<int32_t>(w, int32_t(std::ceil(crossings[i + 1].first - 0.5)));
      for (int32_t x = from; x < to; ++x) map_cell_edit(program, &cells[int64_t(y) * w + x], edit, &memo);
    }
  }
  return STATUS_OK;
}

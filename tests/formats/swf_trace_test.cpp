// Outline tracing and curve fitting, by properties over a table of pictures (square, disc, ring,
// specks, noise): the outlines of every region close, each fitted curve stays within the
// tolerance of the traced boundary, single-pixel specks leave no path, straight boundaries stay
// straight and round ones become curves; done in parts of any size, the tracing and the fit
// give what one go gives.
#include "formats/swf_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Holds one test image: px has w * h region numbers, row by row. Number 0 stands for no region,
// which is why the closing check skips it.
struct TracePicture {
  const char* name;
  int32_t w, h;
  std::vector<uint32_t> px;
};

// Builds a picture by asking at() for the region number of each pixel. Being a plain function
// pointer, at() accepts only lambdas without captures, so sizes and centres are written out inside
// each one.
TracePicture make(const char* name, int32_t w, int32_t h, uint32_t (*at)(int32_t, int32_t)) {
  TracePicture p{name, w, h, std::vector<uint32_t>(size_t(w) * h)};
  for (int32_t y = 0; y < h; ++y) {
    // Row-major order: in the 20 wide square, pixel (4, 3) lands at index 3 * 20 + 4 = 64.
    for (int32_t x = 0; x < w; ++x) p.px[size_t(y * w + x)] = at(x, y);
  }
  return p;
}

// The order matters: tests below pick the square by index 0, the specks by 3 and the border
// picture by 4, so a new picture belongs at the end.
std::vector<TracePicture> pictures() {
  std::vector<TracePicture> out;
  out.push_back(make("square", 20, 16, [](int32_t x, int32_t y) -> uint32_t {
    return x >= 4 && x < 14 && y >= 3 && y < 12 ? 1 : 0;
  }));
  out.push_back(make("disc", 90, 90, [](int32_t x, int32_t y) -> uint32_t {
    // Distances are taken from pixel centres, hence the 0.5. Columns 44 and 45 then lie at -0.5
    // and 0.5 from the middle, which makes the disc symmetric.
    const double dx = x + 0.5 - 45, dy = y + 0.5 - 45;
    return dx * dx + dy * dy < 40 * 40 ? 2 : 1;
  }));
  out.push_back(make("ring", 70, 60, [](int32_t x, int32_t y) -> uint32_t {
    const double r = std::hypot(x + 0.5 - 35, y + 0.5 - 30);
    // The hole and the outside are both 0, so region 3 has an inner and an outer boundary, each
    // facing nothing.
    return r < 12 ? 0 : r < 25 ? 3 : 0;
  }));
  out.push_back(make("specks", 30, 20, [](int32_t x, int32_t y) -> uint32_t {
    if ((x == 5 && y == 5) || (x == 20 && y == 12) || (x == 11 && y == 16)) return 4;
    return 1;
  }));
  out.push_back(make("border", 12, 9, [](int32_t x, int32_t) -> uint32_t { return x < 5 ? 1 : 2; }));
  TracePicture noise{"noise", 37, 29, {}};
  // The fixed seed gives the same noise on every run, so a failure can be repeated. Taking % 4
  // yields 0 to 3, which mixes empty pixels in among three regions.
  std::mt19937 random(9);
  for (int32_t i = 0; i < 37 * 29; ++i) noise.px.push_back(random() % 4);
  out.push_back(noise);
  return out;
}

using Vertex = std::pair<int32_t, int32_t>;

// Every region's boundary closes: counting each path forward for its region and backward for
// its other side, every end point is entered as often as it is left.
void expect_closed(const std::vector<SwfTracePath>& paths, const std::string& name) {
  // Keyed by region as well as vertex, because several regions can meet at one corner and each has
  // to balance there by itself. A missing key starts at 0.
  std::map<std::pair<uint32_t, Vertex>, int32_t> balance;
  for (const SwfTracePath& p : paths) {
    ASSERT_FALSE(p.points.empty()) << name;
    const Vertex start{p.x, p.y}, end{p.points.back().x, p.points.back().y};
    if (p.fill) {
      // Only a path's two ends count, as inner points are entered and left once each. A path from
      // (5,0) to (5,9) with fill 1 and other 2 gives region 1 -1 and +1, and region 2 +1 and -1;
      // other paths must cancel these. A path that ends where it starts cancels itself.
      --balance[{p.fill, start}];
      ++balance[{p.fill, end}];
    }
    if (p.other) {
      ++balance[{p.other, start}];
      --balance[{p.other, end}];
    }
  }
  for (const auto& [key, n] : balance) {
    EXPECT_EQ(n, 0) << name << " fill " << key.first << " at " << key.second.first << ","
                    << key.second.second;
  }
}

TEST(SwfTrace, OutlinesCloseForEveryPicture) {
  for (const TracePicture& p : pictures()) {
    std::vector<SwfTracePath> paths;
    ASSERT_EQ(swf_trace_outlines(p.px.data(), p.w, p.h, &paths), STATUS_OK) << p.name;
    expect_closed(paths, p.name);
    // Fitting rewrites the path in place, so the second check shows that the ends of the paths
    // still meet afterwards.
    for (SwfTracePath& path : paths) swf_fit_curves(&path, 128);
    expect_closed(paths, std::string(p.name) + " fitted");
  }
}

TEST(SwfTrace, TheSquareIsOneClosedPathOfFourCorners) {
  const TracePicture square = pictures()[0];
  std::vector<SwfTracePath> paths;
  ASSERT_EQ(swf_trace_outlines(square.px.data(), square.w, square.h, &paths), STATUS_OK);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].fill, 1);
  EXPECT_EQ(paths[0].other, 0);
  EXPECT_EQ(paths[0].x, 4);
  EXPECT_EQ(paths[0].y, 3);
  // Points lie on pixel corners, not centres: filled columns 4 to 13 and rows 3 to 11 give edges
  // at 4, 14, 3 and 12. The start (4,3) is held in the path's x and y, and returns as the last
  // point to close the outline.
  const std::vector<Vertex> corners = {{14, 3}, {14, 12}, {4, 12}, {4, 3}};
  ASSERT_EQ(paths[0].points.size(), corners.size());
  for (size_t i = 0; i < corners.size(); ++i) {
    EXPECT_EQ(Vertex(paths[0].points[i].x, paths[0].points[i].y), corners[i]);
  }
}

TEST(SwfTrace, SinglePixelSpecksLeaveNoPath) {
  const TracePicture specks = pictures()[3];
  std::vector<SwfTracePath> paths;
  ASSERT_EQ(swf_trace_outlines(specks.px.data(), specks.w, specks.h, &paths), STATUS_OK);
  for (const SwfTracePath& p : paths) {
    EXPECT_NE(p.fill, 4) << "speck at " << p.x << "," << p.y;
  }
  // The picture's border still bounds the background, speck or not.
  bool border = false;
  for (const SwfTracePath& p : paths) border |= p.fill == 1 && p.other == 0;
  EXPECT_TRUE(border);
}

TEST(SwfTrace, RegionsAtTheBorderMeetNothing) {
  const TracePicture border = pictures()[4];
  std::vector<SwfTracePath> paths;
  ASSERT_EQ(swf_trace_outlines(border.px.data(), border.w, border.h, &paths), STATUS_OK);
  int with_nothing = 0;
  for (const SwfTracePath& p : paths) {
    with_nothing += p.other == 0;
    // A point whose control point equals its end marks a straight segment; raw tracing must
    // produce nothing else.
    for (SwfTracePoint q : p.points) EXPECT_TRUE(q.x == q.cx && q.y == q.cy);
  }
  EXPECT_GT(with_nothing, 0);
  for (SwfTracePath& p : paths) {
    swf_fit_curves(&p, 128);
    for (SwfTracePoint q : p.points) EXPECT_TRUE(q.x == q.cx && q.y == q.cy) << "a straight boundary stays straight";
  }
}

TEST(SwfTrace, FittedCurvesStayWithinTheToleranceOfTheTrace) {
  for (int32_t quality : {0, 128, 255}) {
    for (const TracePicture& pic : pictures()) {
      std::vector<SwfTracePath> paths;
      ASSERT_EQ(swf_trace_outlines(pic.px.data(), pic.w, pic.h, &paths), STATUS_OK);
      int curves = 0;
      for (const SwfTracePath& traced : paths) {
        // Works on a copy, since the unfitted points are still needed to measure against.
        SwfTracePath fitted = traced;
        swf_fit_curves(&fitted, quality);
        // The anchors are traced points, in order; between two, the traced points lie near the
        // curve at their share of the chord length.
        std::vector<std::pair<double, double>> pts{{traced.x, traced.y}};
        for (const SwfTracePoint& q : traced.points) pts.emplace_back(q.x, q.y);
        // Index in pts of the anchor where the current segment begins; it only moves forward.
        size_t at = 0;
        double ax = traced.x, ay = traced.y;
        for (const SwfTracePoint& q : fitted.points) {
          // The search begins after the last anchor. On a closed path the first and last points
          // coincide, and starting at index 0 would match the closing anchor to the start instead
          // of the end.
          size_t end = at + 1;
          while (end < pts.size() && !(pts[end].first == q.x && pts[end].second == q.y)) ++end;
          ASSERT_LT(end, pts.size()) << pic.name << ": an anchor that was not traced";
          if (q.cx != q.x || q.cy != q.y) {
            ++curves;
            double total = 0;
            for (size_t k = at + 1; k <= end; ++k) {
              total += std::hypot(pts[k].first - pts[k - 1].first, pts[k].second - pts[k - 1].second);
            }
            // The tolerance is a squared distance, so its root is compared with hypot() below. One
            // pixel of slack is added on top.
            const double limit = std::sqrt(swf_fit_tolerance(total, quality)) + 1.0;
            double run = 0;
            for (size_t k = at + 1; k <= end; ++k) {
              run += std::hypot(pts[k].first - pts[k - 1].first, pts[k].second - pts[k - 1].second);
              // t is the share of the traced length covered so far. For points (0,0), (3,0), (3,4)
              // the total is 7, so (3,0) is compared with the curve at t = 3/7. At the last point
              // t is 1 and the formula gives the anchor itself.
              const double t = run / total, u = 1 - t;
              // Quadratic Bezier from the previous anchor (ax, ay) to q, with (cx, cy) as its
              // control point.
              const double x = u * u * ax + 2 * t * u * q.cx + t * t * q.x;
              const double y = u * u * ay + 2 * t * u * q.cy + t * t * q.y;
              EXPECT_LE(std::hypot(x - pts[k].first, y - pts[k].second), limit)
                  << pic.name << " quality " << quality;
            }
          }
          at = end;
          ax = q.x;
          ay = q.y;
        }
      }
      // Without this the test would pass if the fit never made a curve, because the distance check
      // runs only for curved segments.
      if (std::string(pic.name) == "disc" && quality == 128) {
        EXPECT_GT(curves, 0) << "a round boundary is fitted with curves";
      }
    }
  }
}

// Compares control points as well as anchors, exactly and in order, so a segment that changed from
// straight to curved counts as a difference.
bool same_points(const std::vector<SwfTracePoint>& a, const std::vector<SwfTracePoint>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const bool same = a[i].x == b[i].x && a[i].y == b[i].y && a[i].cx == b[i].cx && a[i].cy == b[i].cy;
    if (!same) return false;
  }
  return true;
}

// The tracing and the fit resume where the last part stopped: the paths come out the same in
// parts of any size as in one go.
TEST(SwfTrace, TracingAndFittingInPartsGiveWhatOneGoGives) {
  for (const TracePicture& pic : pictures()) {
    std::vector<SwfTracePath> whole;
    ASSERT_EQ(swf_trace_outlines(pic.px.data(), pic.w, pic.h, &whole), STATUS_OK);
    // A budget of 1 forces the most frequent stops, while the larger ones let more work through
    // per call and so stop at other places.
    for (int64_t budget : {int64_t(1), int64_t(37), kSwfTracePathCost * 3}) {
      SCOPED_TRACE(std::string(pic.name) + " budget " + std::to_string(budget));
      SwfTracing tracing;
      ASSERT_EQ(swf_tracing_start(&tracing, pic.px.data(), pic.w, pic.h), STATUS_OK);
      Status status;
      int32_t steps = 0, progress = 0;
      // STATUS_CONTINUE means work remains; any other status ends the loop, and the assertion
      // after it separates success from an error.
      while ((status = swf_tracing_step(&tracing, budget)) == STATUS_CONTINUE) {
        ++steps;
        EXPECT_GE(swf_tracing_progress(&tracing), progress);
        progress = swf_tracing_progress(&tracing);
      }
      ASSERT_EQ(status, STATUS_OK);
      // Even the largest budget has to be interrupted at least once, otherwise resuming would not
      // have been exercised.
      EXPECT_GT(steps, 0);
      ASSERT_EQ(tracing.paths.size(), whole.size());
      for (size_t i = 0; i < whole.size(); ++i) {
        const SwfTracePath& a = whole[i];
        // A mutable reference, because the stepped fit below rewrites this path. The raw points
        // are therefore compared first.
        SwfTracePath& b = tracing.paths[i];
        ASSERT_TRUE(a.fill == b.fill && a.other == b.other && a.x == b.x && a.y == b.y &&
                    same_points(a.points, b.points)) << "path " << i;
        SwfTracePath fitted = a;
        swf_fit_curves(&fitted, 200);
        SwfCurveFit fit;
        // The quality must match the 200 given to the one-go fit above, or the two results could
        // not be compared.
        swf_curve_fit_start(&fit, &b, 200);
        int64_t left = 0;
        // The step gets the budget by pointer, so it is set afresh before each call; the loop ends
        // when the step returns true.
        do left = budget;
        while (!swf_curve_fit_step(&fit, &left));
        EXPECT_TRUE(same_points(fitted.points, b.points)) << "fitted path " << i;
      }
      // Released only after the comparisons, which read and fit paths held inside the tracing.
      swf_tracing_release(&tracing);
    }
  }
}

}  // namespace

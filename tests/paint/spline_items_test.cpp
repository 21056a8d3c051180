// Spline items: the stored form in the item's attribute chain, the loaded segments against a
// numpy Bezier evaluation, the edits of the spline page, the transform and the blend.
#include "paint/spline_items.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "foundation/byte_order.h"
#include "scene/attribute_chain.h"

namespace {

// Each test drives the spline calls on a throwaway attribute chain and compares two views of the
// same data: the big-endian records in the chain's 's' attribute and the segments loaded into a
// SplineList. Adds, edits and weight changes have to show up in both, so a test often changes an
// item through one call and then reads it back through the list and through `stored`. Picture size
// and aspect value go into the calls that convert between pixels and field units. The last test
// needs no chain and checks the curve coefficients alone.
constexpr int32_t kPictureW = 400, kPictureH = 300;

// An item: a head record with an 'H' attribute behind it.
struct Item {
  MemHandle head = 0;
  SplineList list{};
  // 'P' is added second yet becomes the head, with 'H' behind it. `spline` starts its search at
  // the head's `next`, and the link check below counts two steps from the head, so swapping these
  // adds breaks both.
  Item() {
    attribute_add(&head, 8)->tag = 'H';
    AttributeRecord* h = attribute_add(&head, 0);
    h->tag = 'P';
    spline_list_init(&list);
  }
  ~Item() {
    spline_list_free(&list);
    chain_free(&head, 0);
  }
  // The search returns the attribute's data, which `attribute_header` turns back into its record.
  // Null means the item has no spline attribute.
  AttributeRecord* spline() {
    void* d = attribute_find_exact(attribute_record(head)->next, 's', 0);
    return d ? attribute_header(d) : nullptr;
  }
  // Reads one 32-bit field by record index and byte offset. The attribute must exist, because the
  // result of `spline` is used unchecked.
  int32_t stored(int32_t record, int32_t offset) {
    return int32_t(be32_read(attribute_data(spline()) + record * kSplineRecordSize + offset));
  }
};

TEST(SplineItems, AddedSegmentIsAPointAfterTheHeaderAttribute) {
  Item item;
  ASSERT_EQ(spline_add(nullptr, &item.list, item.head, 100, 50, kPictureW, kPictureH, 0, 7), STATUS_OK);
  ASSERT_EQ(item.list.count, 1);
  const SplineSegment& g = item.list.segments[0];
  EXPECT_EQ(g.mid_x, g.start_x);
  EXPECT_EQ(g.mid_y, g.start_y);
  EXPECT_EQ(g.end_x, g.start_x);
  EXPECT_EQ(g.attributes[0], 7);
  // Loaded positions have been through whole-number field units and back, so they may be off by a
  // pixel.
  EXPECT_NEAR(double(g.start_x), 100, 1);
  EXPECT_NEAR(double(g.start_y), 50, 1);
  // Stored in field units: half the height is one unit, y -1 at the top.
  EXPECT_EQ(item.stored(0, 4), int32_t((50 - 150) / 150.0 * 131072));
  // Linked after the 'H' attribute.
  EXPECT_EQ(attribute_record(attribute_record(attribute_record(item.head)->next)->next)->tag, 's');
  EXPECT_EQ(item.list.area, int64_t(kPictureW) * kPictureH);
}

TEST(SplineItems, DeletingTheOnlySegmentRemovesTheAttribute) {
  Item item;
  spline_add(nullptr, &item.list, item.head, 100, 50, kPictureW, kPictureH, 0, 7);
  spline_add(nullptr, &item.list, item.head, 200, 80, kPictureW, kPictureH, 0, 9);
  ASSERT_EQ(item.list.count, 2);
  // With two segments the valid indices are 0 and 1, so 2 is refused and the list stays as it was.
  EXPECT_EQ(spline_delete(nullptr, &item.list, item.head, kPictureW, kPictureH, 0, 2), STATUS_DENIED);
  EXPECT_EQ(spline_delete(nullptr, &item.list, item.head, kPictureW, kPictureH, 0, 0), STATUS_OK);
  ASSERT_EQ(item.list.count, 1);
  EXPECT_EQ(item.list.segments[0].attributes[0], 9);
  // Removing the last segment succeeds but reports STATUS_FAILED, the same status a load gives
  // when there is no attribute. Callers can't read it as "nothing was deleted".
  EXPECT_EQ(spline_delete(nullptr, &item.list, item.head, kPictureW, kPictureH, 0, 0), STATUS_FAILED);
  EXPECT_EQ(item.list.count, 0);
  EXPECT_EQ(item.spline(), nullptr);
  EXPECT_EQ(spline_list_load(&item.list, item.head, kPictureW, kPictureH, 0), STATUS_FAILED);
  EXPECT_EQ(spline_delete(nullptr, &item.list, item.head, kPictureW, kPictureH, 0, 0), STATUS_FAILED);
}

TEST(SplineItems, PartialRecordIsIgnored) {
  Item item;
  spline_add(nullptr, &item.list, item.head, 100, 50, kPictureW, kPictureH, 0, 7);
  // A scene file's attribute with a tail: only whole records load.
  AttributeRecord* s = item.spline();
  s->size = kSplineRecordSize - 1;
  // An attribute too short for one record loads as an empty list with STATUS_OK, unlike a missing
  // attribute, which fails.
  EXPECT_EQ(spline_list_load(&item.list, item.head, kPictureW, kPictureH, 0), STATUS_OK);
  EXPECT_EQ(item.list.count, 0);
  // Puts the real size back before `~Item` hands the chain to `chain_free`.
  s->size = kSplineRecordSize;
}

TEST(SplineItems, EditsTouchOnlyTheirPoints) {
  Item item;
  spline_add(nullptr, &item.list, item.head, 100, 100, kPictureW, kPictureH, 0, 7);
  const int32_t start_x = item.stored(0, 0), end_x = item.stored(0, 8), c2x = item.stored(0, 20);
  // Control 1 with type 0 goes to the point; the others stay in the stored record.
  EXPECT_EQ(spline_edit(&item.list, item.head, 3, 160, 40, kPictureW, kPictureH, 0, 0), STATUS_OK);
  EXPECT_EQ(item.stored(0, 0), start_x);
  EXPECT_EQ(item.stored(0, 8), end_x);
  EXPECT_EQ(item.stored(0, 20), c2x);
  EXPECT_NE(item.stored(0, 16), start_x);
  EXPECT_NEAR(double(item.list.segments[0].control1_x), 160, 1);
  // Snapping control 2 onto the end it equals changes nothing; straightening still rewrites.
  EXPECT_EQ(spline_edit(&item.list, item.head, 2, 0, 0, kPictureW, kPictureH, 0, 2), STATUS_NONE);
  // The 0, 0 position is not a target here: control 1, moved to about 160 above, returns to the
  // start point.
  EXPECT_EQ(spline_edit(&item.list, item.head, 2, 0, 0, kPictureW, kPictureH, 0, 4), STATUS_OK);
  EXPECT_EQ(item.list.segments[0].control1_x, item.list.segments[0].start_x);
  // The whole segment moves by its midpoint.
  const SplineSegment before = item.list.segments[0];
  EXPECT_EQ(spline_edit(&item.list, item.head, 1, before.mid_x + 10, before.mid_y - 5, kPictureW, kPictureH, 0, 0),
            STATUS_OK);
  EXPECT_EQ(item.list.segments[0].end_x, before.end_x + 10);
  EXPECT_EQ(item.list.segments[0].start_y, before.start_y - 5);
  // Index 5 would be the start of a second segment, which this list lacks.
  EXPECT_EQ(spline_edit(&item.list, item.head, 5, 0, 0, kPictureW, kPictureH, 0, 0), STATUS_DENIED);
  EXPECT_EQ(spline_edit(&item.list, item.head, -1, 0, 0, kPictureW, kPictureH, 0, 0), STATUS_OK);
  // The weight is already 7, so nothing is written and the status says so.
  EXPECT_EQ(spline_set_weight(&item.list, item.head, 0, 7), STATUS_NONE);
  EXPECT_EQ(spline_set_weight(&item.list, item.head, 0, 90), STATUS_OK);
  EXPECT_EQ(item.list.segments[0].attributes[0], 90);
  // The weight byte follows the 32-bit coordinates in the stored record.
  EXPECT_EQ(attribute_data(item.spline())[32], 90);
}

TEST(SplineItems, NonSquareAspectWidensTheFieldUnit) {
  Item square, wide;
  // 4:3 square pixels for 400 x 300: the value of square pixels; another value stretches x.
  const int32_t square_value =
      int32_t((int64_t(kPictureW) * 65537 + kPictureH - 1) / (kPictureW + kPictureH) - 1);
  spline_add(nullptr, &square.list, square.head, 300, 150, kPictureW, kPictureH, square_value, 1);
  spline_add(nullptr, &wide.list, wide.head, 300, 150, kPictureW, kPictureH, 32768, 1);
  EXPECT_EQ(square.stored(0, 0), int32_t(100 / 150.0 * 131072));
  // 32768 is an even share, so the 400 columns span the same two units as the 300 rows. One unit
  // in x is then 200 pixels instead of 150, and 100 pixels right of centre store as 65536 instead
  // of 87381.
  EXPECT_EQ(wide.stored(0, 0), int32_t(100 / 200.0 * 131072));
}

TEST(SplineItems, TransformScalesAndShiftsStoredFields) {
  Item item;
  spline_add(nullptr, &item.list, item.head, 300, 150, kPictureW, kPictureH, 0, 1);
  const int32_t x = item.stored(0, 0), y = item.stored(0, 4);
  // Shifts come first, then scales, with shifts in field units. Row 150 is the middle, so y is
  // stored as 0 and becomes -0.25 * 131072 = -32768.
  const SplineTransform t{0.5, -0.25, 2.0, 1.0};
  spline_transform(item.spline(), &t);
  // Adding 0.5 before `floor` rounds to nearest for negative values too, where a bare cast would
  // cut towards zero.
  EXPECT_EQ(item.stored(0, 0), int32_t(std::floor(x * 2.0 + 0.5 * 131072 + 0.5)));
  EXPECT_EQ(item.stored(0, 24), int32_t(std::floor(y * 1.0 - 0.25 * 131072 + 0.5)));
}

TEST(SplineItems, BlendOfNoneOneAndTwo) {
  SplineList empty{};
  SplineSegment r{};
  // With no segments every point of the result falls on the given position.
  spline_blend(&r, &empty, 12, 34);
  EXPECT_EQ(r.start_x, 12);
  EXPECT_EQ(r.control2_y, 34);
  Item item;
  spline_add(nullptr, &item.list, item.head, 100, 100, kPictureW, kPictureH, 0, 7);
  spline_edit(&item.list, item.head, 2, 140, 120, kPictureW, kPictureH, 0, 0);
  // A single segment keeps its shape and is moved so that its midpoint lands on the given
  // position.
  spline_blend(&r, &item.list, 10, 20);
  EXPECT_EQ(r.mid_x, 10);
  EXPECT_EQ(r.mid_y, 20);
  EXPECT_EQ(r.end_x - r.start_x, item.list.segments[0].end_x - item.list.segments[0].start_x);
  // Two segments: without the area term a point on the second's midpoint takes its shape
  // exactly; with it the first shape keeps a share.
  spline_add(nullptr, &item.list, item.head, 300, 200, kPictureW, kPictureH, 0, 255);
  // Index 7 is 5 + 2, the end point of the second segment.
  spline_edit(&item.list, item.head, 7, 300, 260, kPictureW, kPictureH, 0, 0);
  const SplineSegment& second = item.list.segments[1];
  item.list.area = 0;
  spline_blend(&r, &item.list, second.mid_x, second.mid_y);
  EXPECT_EQ(r.end_y - r.start_y, second.end_y - second.start_y);
  EXPECT_EQ(r.start_x, second.start_x);
  item.list.area = int64_t(kPictureW) * kPictureH;
  spline_blend(&r, &item.list, second.mid_x, second.mid_y);
  // The first segment rises about 20 pixels from start to end and the second about 60, so any
  // share of the first pulls the result below the second's.
  EXPECT_LT(r.end_y - r.start_y, second.end_y - second.start_y);
}

TEST(SplineItems, StepsAgreeWithNumpyBezier) {
  if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0) GTEST_SKIP() << "no numpy";
  std::mt19937 rng(4);
  const char* out_dir = std::getenv("TAMLO_TEST_OUTPUT");
  const std::string path = std::string(out_dir ? out_dir : "/tmp") + "/bezier_" + std::to_string(::getpid());
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  for (int c = 0; c < 50; ++c) {
    SplineSegment g{};
    int64_t* p[8] = {&g.start_x, &g.start_y, &g.end_x, &g.end_y, &g.control1_x, &g.control1_y, &g.control2_x, &g.control2_y};
    // The cast comes before the subtraction because the generator's result is unsigned and would
    // wrap below zero.
    for (int64_t* v : p) *v = int64_t(rng() % 4000) - 2000;
    bezier_step(&g);
    for (int32_t k = 0; k <= 16; ++k) {
      // The parameter is k / 16, and 4096 is 16 cubed, so the coefficients stay whole numbers
      // until this one division. At k = 16 the sum has to come to 4096 times the distance from
      // start to end.
      const int64_t x = g.start_x + (g.k1x * k + g.k2x * k * k + g.k3x * k * k * k) / 4096;
      const int64_t y = g.start_y + (g.k1y * k + g.k2y * k * k + g.k3y * k * k * k) / 4096;
      std::fprintf(f, "%lld %lld %lld %lld %lld %lld %lld %lld %d %lld %lld\n", (long long)g.start_x, (long long)g.start_y,
                   (long long)g.control1_x, (long long)g.control1_y, (long long)g.control2_x, (long long)g.control2_y,
                   (long long)g.end_x, (long long)g.end_y, k, (long long)x, (long long)y);
    }
    // An extra row with k = 8, t = 0.5, puts the stored midpoint through the same comparison.
    std::fprintf(f, "%lld %lld %lld %lld %lld %lld %lld %lld 8 %d %d\n", (long long)g.start_x, (long long)g.start_y,
                 (long long)g.control1_x, (long long)g.control1_y, (long long)g.control2_x, (long long)g.control2_y,
                 (long long)g.end_x, (long long)g.end_y, g.mid_x, g.mid_y);
  }
  // Closing flushes the buffered rows, which must be on disk before Python opens the file.
  std::fclose(f);
  // Columns 0 to 7 hold start, control 1, control 2 and end as x, y pairs, then k, x and y. The
  // 1.01 tolerance covers the fraction lost in the integer division. The script must stay free of
  // single quotes, since the shell command wraps it in them.
  const std::string script =
      "import numpy as np, sys\n"
      "d = np.loadtxt(sys.argv[1], dtype=np.int64)\n"
      "t = d[:, 8] / 16.0\n"
      "def b(i):\n"
      "    s, c1, c2, e = d[:, i], d[:, 2 + i], d[:, 4 + i], d[:, 6 + i]\n"
      "    return s*(1-t)**3 + 3*c1*t*(1-t)**2 + 3*c2*t**2*(1-t) + e*t**3\n"
      "sys.exit(0 if np.all(np.abs(b(0) - d[:, 9]) <= 1.01) and np.all(np.abs(b(1) - d[:, 10]) <= 1.01) else 1)\n";
  const std::string command = "/usr/bin/python3 -c '" + script + "' " + path;
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::remove(path.c_str());
}

}  // namespace

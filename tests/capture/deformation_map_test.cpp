// Deformation maps: the warp against an independent numpy model (free drags and both pivot
// modes), with one thread and several; displacements that leave the map extend the entries
// without carrying x into y; smoothing and inverting against the model and on identity maps;
// drag constraint and localizing; loading a position-map item tiled over the canvas; the
// status texts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "capture/deformation_map.h"
#include "foundation/byte_order.h"
#include "foundation/loop_threads.h"
#include "foundation/handle_memory.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "scene/attribute_chain.h"
#include "scene/morph_map.h"
#include "tests/support/numpy_models.h"
#include "tests/support/source_paths.h"

namespace {

// Starting point for the tests below: deformation_map_reset fills the row-by-row buffer so that
// each entry names its own pixel. The size is multiplied as size_t, so w * h is not computed in 32
// bits.
std::vector<uint32_t> identity_map(int32_t w, int32_t h) {
  std::vector<uint32_t> m(size_t(w) * h);
  deformation_map_reset(m.data(), w, h);
  return m;
}

// A small map with some structure: the identity with a sheared band and a few far entries.
std::vector<uint32_t> busy_map(int32_t w, int32_t h) {
  // The test in the loop replaces about one entry in eleven. At pixel (1, 5), 1 * 7 + 5 * 3 = 22
  // divides by 11, so on a 24 x 18 map it shows ((1 + 5) % 24, (5 * 2) % 18) = (6, 10). The two
  // remainders keep these sources inside the map.
  std::vector<uint32_t> m = identity_map(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if ((x * 7 + y * 3) % 11 == 0) m[size_t(y) * w + x] = deformation_entry((x + y) % w, (y * 2) % h);
  // This is the one entry here that points outside the map, since its x is negative. The index is
  // fixed, so a map passed through here needs at least four entries; the 2 x 2 case further down
  // just meets that.
  m[3] = deformation_entry(-5, 40);
  return m;
}

// One warp with its settings. A pivot_x of -1 marks a free drag. The name also becomes part of the
// key under which the model's answer is looked up, so names must differ between cases.
struct WarpCase {
  const char* name;
  int32_t w, h;
  DragSegment segment;
  int32_t pivot_x, pivot_y, strength, mode;
};

// Several rows aim at degenerate geometry: a drag of about 48 pixels on a map whose diagonal is
// 15, a drag ending at negative coordinates, a pivot lying on the drag's start so that their
// distance is zero, and a drag of no length.
const WarpCase kWarpCases[] = {
    {"free_short", 24, 18, {10, 8, 13, 10}, -1, 0, 128, 0},
    {"free_weak", 24, 18, {5, 5, 9, 2}, -1, 0, 0, 0},
    {"free_longer_than_diagonal", 12, 9, {6, 4, 40, -30}, -1, 0, 200, 0},
    {"free_off_edge", 16, 12, {1, 1, -6, -4}, -1, 0, 255, 0},
    {"pivot_turn", 20, 20, {14, 10, 14, 15}, 10, 10, 160, 0},
    {"pivot_stretch", 20, 20, {15, 12, 18, 14}, 9, 9, 90, 1},
    {"pivot_at_start", 20, 20, {9, 9, 12, 12}, 9, 9, 90, 0},
    {"zero_length", 10, 10, {4, 4, 4, 4}, -1, 0, 100, 0},
};

TEST(DeformationWarp, MatchesTheModelWithOneAndSeveralThreads) {
  std::string json = "{\"cases\":[";
  std::vector<std::vector<uint32_t>> mine;
  for (size_t i = 0; i < std::size(kWarpCases); ++i) {
    const WarpCase& c = kWarpCases[i];
    const std::vector<uint32_t> source = busy_map(c.w, c.h);
    // Source and output are separate buffers, so the warp reads unchanged entries while it writes
    // new ones.
    std::vector<uint32_t> rows(source.size()), whole(source.size());
    // Each call covers the half-open range y to y + 1 but gets the base pointers of both maps, so
    // rows are addressed by their absolute number. Equality with the whole-map call shows that no
    // row depends on another row having been done before it.
    for (int32_t y = 0; y < c.h; ++y)
      deformation_warp_rows(source.data(), rows.data(), c.segment, c.w, c.h, c.pivot_x, c.pivot_y, y, y + 1,
                            c.strength, c.mode);
    deformation_warp(source.data(), whole.data(), c.segment, c.w, c.h, c.pivot_x, c.pivot_y, c.strength, c.mode);
    EXPECT_EQ(rows, whole) << c.name;
    mine.push_back(whole);
    // The comma goes in front of every case but the first, which keeps the list valid JSON. The
    // model gets the source map and the same settings, not our result.
    json += std::string(i ? "," : "") + "{\"kind\":\"warp\",\"name\":\"" + c.name + "\",\"w\":" + std::to_string(c.w) +
            ",\"h\":" + std::to_string(c.h) + ",\"map\":" + json_list(source) + ",\"segment\":[" +
            std::to_string(c.segment.x0) + "," + std::to_string(c.segment.y0) + "," + std::to_string(c.segment.x1) +
            "," + std::to_string(c.segment.y1) + "],\"pivot\":[" + std::to_string(c.pivot_x) + "," +
            std::to_string(c.pivot_y) + "],\"strength\":" + std::to_string(c.strength) +
            ",\"mode\":" + std::to_string(c.mode) + "}";
  }
  // All cases go to the model in a single run, and the closing bracket and brace complete the JSON
  // only here.
  const ModelResults model = run_numpy_models(source_path("tests/capture/canvas_models.py"), json + "]}");
  for (size_t i = 0; i < std::size(kWarpCases); ++i) {
    const std::string key = std::string("warp 0 ") + kWarpCases[i].name;
    // The key is checked first because at() throws when it is absent, which would hide which case
    // is missing. The size check likewise keeps the entry loop within both lists.
    ASSERT_EQ(model.count(key), 1u) << key;
    const std::vector<double>& want = model.at(key);
    ASSERT_EQ(want.size(), mine[i].size()) << key;
    // A double holds every 32-bit integer exactly, so the packed entries can be compared for
    // equality without a tolerance.
    for (size_t k = 0; k < want.size(); ++k) ASSERT_EQ(double(mine[i][k]), want[k]) << key << " entry " << k;
  }
}

TEST(DeformationWarp, TheDragStartMovesByTheWholeDragAndAZeroDragChangesNothing) {
  const int32_t w = 40, h = 30;
  const std::vector<uint32_t> source = identity_map(w, h);
  std::vector<uint32_t> out(source.size());
  struct Case {
    int32_t pivot_x, pivot_y, mode;
  } const cases[] = {{-1, 0, 0}, {5, 5, 0}, {5, 5, 1}};
  for (const Case& c : cases) {
    // The drag is (+3, -4). On the identity map the entry at pixel (20, 15) holds (20, 15), so
    // after the full displacement it must hold (23, 11), with no loss from falloff or from the
    // pivot in any of the three cases.
    deformation_warp(source.data(), out.data(), {20, 15, 23, 11}, w, h, c.pivot_x, c.pivot_y, 100, c.mode);
    EXPECT_EQ(out[15 * w + 20], deformation_entry(23, 11)) << c.pivot_x << " " << c.mode;
  }
  // The output buffer still holds the previous warp, so equality with the source also proves that
  // every entry is written, even when nothing moves.
  deformation_warp(source.data(), out.data(), {20, 15, 20, 15}, w, h, -1, 0, 100, 0);
  EXPECT_EQ(out, source);
}

TEST(DeformationWarp, SeveralThreadsGiveTheSameMapAsOne) {
  const int32_t w = 300, h = 260;
  std::vector<uint32_t> source = busy_map(w, h);
  std::vector<uint32_t> one(source.size()), many(source.size());
  // The second drag starts inside the 300 x 260 map and ends far outside it, so long displacements
  // are compared as well.
  const DragSegment drags[] = {{150, 130, 190, 90}, {40, 200, 400, 900}};
  for (const DragSegment& d : drags)
    for (int32_t mode = 0; mode < 2; ++mode) {
      // The first call does all rows in one range as the reference, the second divides the work
      // itself. Mode 0 runs as a free drag because pivot_x is then -1, mode 1 with the pivot at
      // (100, 120).
      deformation_warp_rows(source.data(), one.data(), d, w, h, mode ? 100 : -1, 120, 0, h, 180, mode);
      deformation_warp(source.data(), many.data(), d, w, h, mode ? 100 : -1, 120, 180, mode);
      EXPECT_EQ(one, many);
    }
  EXPECT_GT(loop_threads_in_effect(), 0);
}

TEST(DeformationWarp, DisplacementsLeavingTheMapStayInTheirHalves) {
  // A pixel near the left edge dragged far left: its x half goes below the bias but stays in
  // range, and a huge drag clamps at the range's ends without touching y.
  const int32_t w = 8, h = 8;
  std::vector<uint32_t> source = identity_map(w, h);
  // The low half of an entry is x and the high half is y. A plain 32-bit subtraction of more than
  // 3 would borrow from the y half, which is what this entry is set up to reveal.
  source[0] = (uint32_t(0x4000) << 16) | 3;  // x already near the bottom of its range
  std::vector<uint32_t> out(source.size());
  deformation_warp(source.data(), out.data(), {0, 0, -30000, 0}, w, h, -1, 0, 255, 0);
  // The x half stops at 0 while the y half keeps its 0x4000.
  EXPECT_EQ(out[0], (uint32_t(0x4000) << 16) | 0u);
  // Pixel (1, 1) is dragged by -4, giving x = 1 - 4 = -3. A negative coordinate is a legal entry
  // and must read back as such, not be clamped to the map's edge.
  deformation_warp(source.data(), out.data(), {1, 1, -3, 1}, w, h, -1, 0, 255, 0);
  EXPECT_EQ(deformation_y(out[1 * w + 1]), 1);
  EXPECT_EQ(deformation_x(out[1 * w + 1]), -3);
  std::vector<uint32_t> high = identity_map(w, h);
  // Both halves are one below their maximum, so a carry out of the low half would show up in y.
  // The drag of 59993 each way must leave 0xFFFF in each half.
  high[7 * w + 7] = 0xFFFEFFFE;
  deformation_warp(high.data(), out.data(), {7, 7, 60000, 60000}, w, h, -1, 0, 255, 0);
  EXPECT_EQ(out[7 * w + 7], 0xFFFFFFFFu);
}

// A window state with just enough set for the map edits. The state holds a bare pointer into the
// map vector, so the vector must not be resized while the state is in use. The provisional-edit
// flag is set because relax and invert return STATUS_DENIED without it.
struct MapWindow {
  std::unique_ptr<PictureWindowState> state = std::make_unique<PictureWindowState>();
  std::vector<uint32_t> map;
  MapWindow(int32_t w, int32_t h, std::vector<uint32_t> m) : map(std::move(m)) {
    state->canvas_width = w;
    state->canvas_height = h;
    state->deformation_map = map.data();
    state->flags = kPictureFlagProvisionalEdit;
    state->pivot_x[1] = -1;
  }
};

TEST(DeformationMapEdits, RelaxAndInvertMatchTheModelAndKeepTheIdentity) {
  struct Case {
    const char* name;
    const char* kind;
    int32_t w, h;
    std::vector<uint32_t> map;
  };
  std::vector<uint32_t> pulled = identity_map(9, 7);
  std::vector<uint32_t> warped(pulled.size());
  // The inverse is tried on a map that a real drag produced, next to the artificial ones.
  deformation_warp(pulled.data(), warped.data(), {4, 3, 7, 5}, 9, 7, -1, 0, 200, 0);
  std::vector<uint32_t> shifted = identity_map(10, 6);
  // Adding 2 to the packed word moves only x, as x is the low half and these small values cannot
  // carry. The last two columns then name columns 10 and 11, outside the 10-wide map, so the
  // inverse also meets sources with no pixel behind them.
  for (uint32_t& e : shifted) e += 2;  // everything shows the pixel two to the right
  const Case cases[] = {
      {"relax_busy", "relax", 11, 8, busy_map(11, 8)},
      {"relax_row", "relax", 7, 1, busy_map(7, 1)},
      {"relax_two", "relax", 2, 2, busy_map(2, 2)},
      {"invert_warped", "invert", 9, 7, warped},
      {"invert_shifted", "invert", 10, 6, shifted},
      {"invert_busy", "invert", 8, 8, busy_map(8, 8)},
  };
  std::string json = "{\"cases\":[";
  std::vector<std::vector<uint32_t>> mine;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // The window takes its own copy of the map and the edit changes that copy in place. The case's
    // map therefore stays the untouched input, which is what the model must be given below.
    MapWindow window(c.w, c.h, c.map);
    const Status status = std::string(c.kind) == "relax" ? deformation_map_relax(window.state.get())
                                                        : deformation_map_invert(window.state.get());
    EXPECT_EQ(status, STATUS_OK) << c.name;
    mine.push_back(window.map);
    json += std::string(i ? "," : "") + "{\"kind\":\"" + c.kind + "\",\"name\":\"" + c.name +
            "\",\"w\":" + std::to_string(c.w) + ",\"h\":" + std::to_string(c.h) + ",\"map\":" + json_list(c.map) + "}";
  }
  const ModelResults model = run_numpy_models(source_path("tests/capture/canvas_models.py"), json + "]}");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string key = std::string(cases[i].kind) + " 0 " + cases[i].name;
    ASSERT_EQ(model.count(key), 1u) << key;
    const std::vector<double>& want = model.at(key);
    ASSERT_EQ(want.size(), mine[i].size()) << key;
    for (size_t k = 0; k < want.size(); ++k) ASSERT_EQ(double(mine[i][k]), want[k]) << key << " entry " << k;
  }
  // Kind 0 inverts and kind 1 relaxes. An identity map must survive both exactly, including at the
  // borders, where a smoothing step has fewer neighbours to draw on.
  for (int kind = 0; kind < 2; ++kind) {
    MapWindow window(13, 5, identity_map(13, 5));
    EXPECT_EQ(kind ? deformation_map_relax(window.state.get()) : deformation_map_invert(window.state.get()), 0);
    EXPECT_EQ(window.map, identity_map(13, 5)) << kind;
  }
}

TEST(DeformationMapEdits, RefuseWithoutAMapOrAProvisionalEdit) {
  MapWindow window(4, 4, identity_map(4, 4));
  // Only one condition is broken at a time: first the flag is missing while the map is there, then
  // the flag is back and the map is null.
  window.state->flags = 0;
  EXPECT_EQ(deformation_map_relax(window.state.get()), STATUS_DENIED);
  EXPECT_EQ(deformation_map_invert(window.state.get()), STATUS_DENIED);
  window.state->flags = kPictureFlagProvisionalEdit;
  window.state->deformation_map = nullptr;
  EXPECT_EQ(deformation_map_relax(window.state.get()), STATUS_DENIED);
  EXPECT_EQ(deformation_map_invert(window.state.get()), STATUS_DENIED);
}

TEST(DeformationDrag, ConstrainSnapsToAnAxisToFifteenDegreesOrToThePivot) {
  MapWindow window(100, 100, identity_map(100, 100));
  PictureWindowState* s = window.state.get();
  // Integer division gives 6553799 / 200 = 32768, less 1 is 32767.
  s->picture_aspect = int32_t((65537 * 100 + 100 - 1) / 200 - 1);  // square pixels
  // The expected values are whole pixels. For (100, 30) the length is about 104.4, which at 15
  // degrees gives roughly (100.8, 27.0), expected as (100, 27). In the last row the drag ends at
  // (20, 60), 31.6 from the pivot; brought back to the radius of 30 it lands near (21.5, 59.5), a
  // drag of (1, 9).
  struct Case {
    uint32_t constraint;
    int32_t pivot_switch, pivot_x, warp_mode;
    int32_t in[2], out[2];
  } const cases[] = {
      {0, 0, -1, 0, {7, 3}, {7, 0}},        // the larger component stays
      {0, 0, -1, 0, {3, -7}, {0, -7}},
      {2, 0, -1, 0, {100, 2}, {100, 0}},    // 1.1 degrees rounds to 0
      {2, 0, -1, 0, {100, 30}, {100, 27}},  // 16.7 degrees rounds to 15, length kept
      {2, 1, 50, 1, {10, 1}, {10, 0}},      // along the pivot line (anchor (20, 50), pivot (50, 50))
      {2, 1, 50, 1, {1, 10}, {0, 10}},      // across it
      {2, 1, 50, 0, {0, 10}, {1, 9}},       // on the circle about the pivot through the anchor
  };
  // One state serves all cases, so every field that differs is written again each time and nothing
  // carries over from the case before.
  for (const Case& c : cases) {
    s->morph_constraint = c.constraint;
    s->morph_pivot_switch = uint8_t(c.pivot_switch);
    s->pivot_x[1] = c.pivot_x;
    s->pivot_y[1] = 50;
    s->anchor_x = 20;
    s->anchor_y = 50;
    s->warp_mode = c.warp_mode;
    // drag_constrain changes the vector in place, so it gets a copy and the case keeps its input
    // for the messages.
    int32_t v[2] = {c.in[0], c.in[1]};
    drag_constrain(s, v);
    EXPECT_EQ(v[0], c.out[0]) << c.in[0] << "," << c.in[1] << " mode " << c.warp_mode;
    EXPECT_EQ(v[1], c.out[1]) << c.in[0] << "," << c.in[1] << " mode " << c.warp_mode;
  }
}

TEST(DeformationDrag, LocalizeFollowsTheMapGradient) {
  // A map that shows every pixel at twice its column: a drag of 3 across becomes 6.
  const int32_t w = 40, h = 20;
  std::vector<uint32_t> m(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) m[size_t(y) * w + x] = deformation_entry(2 * x, y);
  MapWindow window(w, h, m);
  // The anchor lies well inside the map, away from the borders. Around it the entries change by 2
  // per column and 1 per row, so (3, 4) becomes (3 * 2, 4 * 1).
  window.state->anchor_x = 20;
  window.state->anchor_y = 10;
  int32_t v[2] = {3, 4};
  morph_drag_scale(window.state.get(), v);
  EXPECT_EQ(v[0], 6);
  EXPECT_EQ(v[1], 4);
  // A flat map (every entry the same) keeps the drag as it was.
  MapWindow flat(w, h, std::vector<uint32_t>(size_t(w) * h, deformation_entry(1, 1)));
  // With a flat map the gradient is zero in both directions, and following it literally would wipe
  // out the drag. The drag has to come back unscaled instead, sign included.
  int32_t u[2] = {5, -2};
  morph_drag_scale(flat.state.get(), u);
  EXPECT_EQ(u[0], 5);
  EXPECT_EQ(u[1], -2);
}

TEST(DeformationStatus, TextsForNoPivotScaleAndSkew) {
  MapWindow window(10, 10, identity_map(10, 10));
  PictureWindowState* s = window.state.get();
  // The function returns the format and, for the pivot texts, writes the number into the buffer
  // and puts the buffer's address in the item. The buffer must therefore live until the text has
  // been formatted.
  FormatItem item{};
  char buffer[32] = "";
  EXPECT_STREQ(deformation_status_text(s, &item, buffer), "dX:%d dY:%d");
  s->morph_pivot_switch = 1;
  s->pivot_x[1] = 0;
  s->pivot_y[1] = 0;
  s->anchor_x = 8;
  s->anchor_y = 0;
  // A is the anchor seen from the pivot, (8, 0), and B is A less the picture offset, so the scale
  // is 8 / 4.
  s->picture_offset_x = 4;  // B = (4, 0): the scale is |A| / |B| = 2
  EXPECT_STREQ(deformation_status_text(s, &item, buffer), "dX:%d dY:%d (scale: %s)");
  EXPECT_STREQ(buffer, "2");
  EXPECT_EQ(item.value, uint64_t(reinterpret_cast<uintptr_t>(buffer)));
  s->warp_mode = 1;
  s->anchor_y = 4;
  s->picture_offset_y = 0;  // A = (8, 4), B = (4, 4): (4*4 - 8*4) / 32 = -0.5
  EXPECT_STREQ(deformation_status_text(s, &item, buffer), "dX:%d dY:%d (skew: %s)");
  EXPECT_STREQ(buffer, "-0.5");
  // The offset now equals A, so B is (0, 0) and the ratio would divide by zero. The plain text
  // without a number is expected, although the pivot is still on.
  s->picture_offset_x = 8;
  s->picture_offset_y = 4;
  EXPECT_STREQ(deformation_status_text(s, &item, buffer), "dX:%d dY:%d");
}

// A position-map item of iw x ih whose every pixel takes the pixel to its right (wrapping).
class DeformationLoad : public ::testing::Test {
 protected:
  // The chain is built by make_item and emptied by TearDown, which removes the front record until
  // none is left.
  MemHandle chain = 0;
  AttributeRecord* head = nullptr;
  void make_item(int32_t iw, int32_t ih, int form) {
    // Each word has 0xFF in its top byte and the source's index in the item below it. For 3 x 2
    // the indexes are 1, 2, 0 in the first row and 4, 5, 3 in the second.
    std::vector<uint32_t> words(size_t(iw) * ih);
    for (int32_t y = 0; y < ih; ++y)
      for (int32_t x = 0; x < iw; ++x) words[size_t(y) * iw + x] = 0xFF000000u | uint32_t(y * iw + (x + 1) % iw);
    // The order matters: the words are first coded as a kind 1 map, then run-compressed, then
    // packed, all in the same buffer. Only the n words that picture_pack reports are copied into
    // the record.
    morph_map_code(words.data(), iw, ih, 1);
    compress_runs(words.data(), iw, ih);
    const int64_t n = picture_pack(words.data(), iw, ih);
    AttributeRecord* f = attribute_add(&chain, uint32_t(n * 4));
    f->tag = 'F';
    f->subtag = uint8_t(form);
    std::memcpy(attribute_data(f), words.data(), size_t(n) * 4);
    // Records are put in front of the chain: the header, then the head record.
    AttributeRecord* h = attribute_add(&chain, 8);
    h->tag = 'H';
    std::memset(attribute_data(h), 0, 8);
    // Width and height are stored big-endian in the first four bytes, and the other four stay zero
    // from the memset.
    be16_write(attribute_data(h), uint16_t(iw));
    be16_write(attribute_data(h) + 2, uint16_t(ih));
    // The head is added last so that it ends up first. A reader starting at head then meets the
    // header and after it the pixel record.
    head = attribute_add(&chain, 0);
    head->tag = 'X';
  }
  void TearDown() override {
    while (AttributeRecord* r = attribute_record(chain)) attribute_remove(&chain, r, nullptr);
  }
};

TEST_F(DeformationLoad, AnItemSmallerThanTheCanvasRepeatsOverIt) {
  make_item(3, 2, 1);
  PictureWindowState s{};
  s.paint_variant = 2;
  s.tool_page = 1;
  s.canvas_width = 7;
  s.canvas_height = 5;
  s.pivot_x[1] = -1;
  // The pixmap must be initialised before the load and is released by the test at the end, as the
  // state here is a plain local.
  pixmap_init(&s.deformation_pixels);
  deformation_map_load(&s, head);
  ASSERT_NE(s.deformation_map, nullptr);
  EXPECT_EQ(s.morph_map_switch, 1);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 7; ++x) {
      // The item is 3 wide and the canvas 7, so the third copy is cut after one column. At x = 6,
      // tx is 0 and column is 6, and the source (6 + 1) % 7 wraps to canvas column 0. Rows keep
      // their own y because the item only shifts sideways.
      const int32_t tx = x % 3, column = x - tx;
      EXPECT_EQ(s.deformation_map[y * 7 + x], deformation_entry((column + (tx + 1) % 3) % 7, y)) << x << "," << y;
    }
  pixmap_release(&s.deformation_pixels);
}

TEST_F(DeformationLoad, AFourthFormOrAnotherToolLoadsNothing) {
  make_item(3, 2, 3);
  PictureWindowState s{};
  s.paint_variant = 2;
  s.tool_page = 1;
  s.canvas_width = 4;
  s.canvas_height = 4;
  pixmap_init(&s.deformation_pixels);
  deformation_map_load(&s, head);
  // The 5 is a marker: with tool page 3 the load must return without touching the state.
  s.morph_state = 5;
  s.tool_page = 3;
  deformation_map_load(&s, head);
  EXPECT_EQ(s.morph_state, 5);
  pixmap_release(&s.deformation_pixels);
}

// Counts the hook's calls. The lambda that raises it captures nothing, so the counter has to live
// outside the test.
int g_no_pattern = 0;

TEST_F(DeformationLoad, TheFillToolNeedsAPatternFirst) {
  make_item(3, 2, 1);
  PictureWindowState s{};
  s.paint_variant = 2;
  s.tool_page = 2;
  s.canvas_width = 4;
  s.canvas_height = 4;
  pixmap_init(&s.deformation_pixels);
  // The hook table is shared by the whole program, so the test puts the default hooks back before
  // it ends.
  deformation_hooks()->no_pattern = [](PictureWindowState*) { ++g_no_pattern; };
  deformation_map_load(&s, head);
  EXPECT_EQ(g_no_pattern, 1);
  EXPECT_EQ(s.deformation_map, nullptr);
  // With the pattern flag and fill_pattern_on both set, the same item loads. The count staying at
  // 1 shows that the hook was not called again.
  s.flags = kPictureFlagProvisionalEdit | kPictureFlagPatternTaken;
  s.fill_pattern_on = 1;
  deformation_map_load(&s, head);
  EXPECT_EQ(g_no_pattern, 1);
  EXPECT_NE(s.deformation_map, nullptr);
  *deformation_hooks() = DeformationHooks{};
  pixmap_release(&s.deformation_pixels);
}

}  // namespace

// The painting tools' geometry and masks: the Rectangle and Ellipse drag rectangles (square,
// centred, anchored at either corner, on square and on non-square pixels), the feather of
// "Unfocus:", the edge mask and the flood region of several sublayers against independent numpy
// models (and equal with any number of threads), and the edge follower.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "capture/canvas_load.h"
#include "capture/sublayers.h"
#include "foundation/handle_memory.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "paint/pen_shape_draw.h"
#include "scene/attribute_chain.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"
#include "tests/support/numpy_models.h"
#include "tests/support/source_paths.h"
#include "tests/support/thread_count.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/shape_rects.h"
#include "windows/picture/tool_masks.h"

namespace {

using MaskWords = std::vector<uint32_t>;
constexpr uint32_t kMaskClear = 0x0000FFFF;

// The square-pixel field aspect of a picture: width / (width + height) in 1/65536.
int32_t square_aspect(int32_t w, int32_t h) { return int32_t((int64_t(w) * 65537 + h - 1) / (w + h) - 1); }

// A picture window record (no window) on a picture item of the given size whose sublayers are
// added with chunk().
struct MaskPicture {
  SceneRecord* scene = nullptr;
  AttributeRecord* head = nullptr;
  PictureWindow* w = nullptr;
  int32_t width, height;
  std::map<const void*, MaskWords> raws;  // the raw words of each chunk

  MaskPicture(int32_t wd, int32_t ht) : width(wd), height(ht) {
    w = static_cast<PictureWindow*>(std::calloc(1, sizeof(PictureWindow)));
    w->state.canvas_width = w->state.picture_width = width;
    w->state.canvas_height = w->state.picture_height = height;
    w->state.picture_aspect = square_aspect(width, height);
    XsheetRecord* xsheet = xsheet_new(nullptr, nullptr, nullptr, 0);
    if (!xsheet) return;
    scene = xsheet->scene;
    PathContext context = path_context_root(scene);
    head = object_create_at_path("drawing", &context, 'P', 0);
    if (!head) return;
    PictureWindowState* s = &w->state;
    s->scene = scene;
    s->current_item_id = head->size & ~0xFFFu;
    s->tint_colour = 0xFFFFFFFF;
    sublayer_state_init(s);
    s->canvas_width = s->picture_width = width;
    s->canvas_height = s->picture_height = height;
    s->picture_aspect = square_aspect(width, height);
  }
  ~MaskPicture() {
    tool_masks_free(w);
    canvas_state_free(&w->state);
    sublayer_state_free(&w->state);
    pixmap_release(&w->state.work_map);
    std::free(w);
    if (scene) scene_release(scene);
  }
  void chunk(uint32_t layer, const MaskWords& raw) {
    MaskWords stored = raw;
    compress_runs(stored.data(), width, height);
    stored.resize(size_t(picture_encode(stored.data(), picture_pack(stored.data(), width, height))));
    MemHandle* link = &head->next;
    while (AttributeRecord* r = attribute_record(*link)) link = &r->next;
    AttributeRecord* r = attribute_add(link, uint32_t(stored.size() * 4));
    r->tag = 'F';
    r->subtag = uint8_t(layer << 3);
    std::copy(stored.begin(), stored.end(), reinterpret_cast<uint32_t*>(attribute_data(r)));
    raws[r] = raw;
  }
  // Builds the list with every sublayer On and makes the k-th sublayer row (0 the first) current.
  void list(int32_t k) {
    PictureWindowState* s = &w->state;
    draw_layer_select(s, 0);
    sublayer_list_build(s);
    int32_t index = 0, seen = 0;
    for (SublayerEntry* e = s->sublayers; e; e = e->next, ++index) {
      if (!row_is_sublayer(e)) continue;
      e->kind |= kSublayerOn;
      if (seen++ == k) s->sublayer_index = index;
    }
  }
  // The raw pictures of the sublayer rows after the current one, and of the current one and the
  // rows before it (nearest first).
  void walk_order(std::vector<MaskWords>* after, std::vector<MaskWords>* before) {
    std::vector<MaskWords> rows;
    int32_t current = -1, index = 0;
    for (SublayerEntry* e = w->state.sublayers; e; e = e->next, ++index) {
      if (index == w->state.sublayer_index) current = int32_t(rows.size());
      if (row_is_sublayer(e) && e->stored_data) rows.push_back(raws[e->stored_data]);
      else if (index == w->state.sublayer_index) rows.push_back({});
    }
    for (size_t i = size_t(current + 1); i < rows.size(); ++i) after->push_back(rows[i]);
    for (int32_t i = current; i >= 0; --i)
      if (!rows[size_t(i)].empty()) before->push_back(rows[size_t(i)]);
  }
  MaskWords edge_words() const {
    const uint8_t* m = w->state.edge_mask;
    return m ? MaskWords(m, m + size_t(width) * height) : MaskWords{};
  }
};

// Handle memory for the scenes the cases build.
// The handle memory the masks live in is the started program's.
class ToolMaskTest : public ::testing::Test {};

// Blocks of colour on a clear ground: the pictures the mask cases read.
MaskWords blocks(int32_t w, int32_t h, uint32_t seed) {
  MaskWords p(size_t(w) * h, kMaskClear);
  const uint32_t colours[] = {0xFF2040A0, 0x80C03010, 0x00C00012, 0xFF2040A4, 0x40FFFFFF};
  for (int32_t k = 0; k < 5; ++k) {
    const int32_t x0 = int32_t((seed * 7 + uint32_t(k) * 11) % uint32_t(w - 4)), y0 = int32_t((seed * 5 + uint32_t(k) * 3) % uint32_t(h - 3));
    const int32_t x1 = std::min(w, x0 + 3 + k * 2), y1 = std::min(h, y0 + 2 + k);
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) p[size_t(y) * w + x] = colours[(uint32_t(k) + seed) % 5];
  }
  return p;
}

// A ring of ink with a gap, on the first sublayer: a flood inside leaks through the gap only
// when the sublayer above does not close it.
MaskWords ring(int32_t w, int32_t h, bool gap) {
  MaskWords p(size_t(w) * h, kMaskClear);
  for (int32_t y = 3; y <= 12; ++y)
    for (int32_t x = 3; x <= 16; ++x)
      if (y == 3 || y == 12 || x == 3 || x == 16) p[size_t(y) * w + x] = 0xFF000000;
  if (gap) p[size_t(7) * w + 16] = kMaskClear;
  return p;
}

struct ShapeCase {
  const char* name;
  int32_t ax, ay, px, py;
  uint32_t keys;  // 0x1 Shift, 0x4 Control
  uint32_t bits;
  Rect rect;  // after the constraint
};

// The drag rectangles on a 64 x 48 picture of square pixels.
TEST_F(ToolMaskTest, DragRectanglesAndTheirConstraints) {
  MaskPicture pic(64, 48);
  PictureWindow* w = pic.w;
  const ShapeCase cases[] = {
      {"plain", 10, 10, 30, 20, 0, 0, {10, 10, 30, 20}},
      {"plain, dragged up and left", 30, 20, 10, 10, 0, 0xC, {10, 10, 30, 20}},
      {"square: the width follows the height", 10, 10, 30, 20, 1, 0x11, {10, 10, 20, 20}},
      {"square up and left: the left edge moves", 30, 20, 10, 10, 1, 0x1D, {20, 10, 30, 20}},
      {"square: the height follows the width", 10, 10, 15, 30, 1, 0x11, {10, 10, 15, 15}},
      {"square upwards: the top edge moves", 10, 30, 15, 10, 1, 0x19, {10, 25, 15, 30}},
      {"centred", 10, 10, 15, 12, 4, 0x2, {5, 8, 16, 13}},
      {"centred, dragged up and left", 10, 10, 6, 7, 4, 0x2, {6, 7, 14, 13}},
      {"centred square", 10, 10, 20, 12, 5, 0x13, {8, 8, 13, 13}},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    w->input.last_point = {c.ax, c.ay, 0, 0};
    w->input.pointer = {c.px, c.py, 0, 0};
    w->modifier_keys = c.keys;
    Rect r{};
    EXPECT_EQ(shape_rect_from_drag(w, &r), c.bits);
    const Rect d = shape_drag_rect(w);
    EXPECT_EQ(d.x1, c.rect.x1);
    EXPECT_EQ(d.y1, c.rect.y1);
    EXPECT_EQ(d.x2, c.rect.x2);
    EXPECT_EQ(d.y2, c.rect.y2);
  }
}

// On a picture of 100 x 150 shown in a field 1.5 times as wide as tall (pixels 2.25 times as
// wide as tall), a Shift drag is square on the screen, whichever side follows.
TEST_F(ToolMaskTest, SquareDragIsSquareOnWidePixels) {
  MaskPicture pic(100, 150);
  PictureWindow* w = pic.w;
  w->state.picture_aspect = 39322;
  const double pixel_width = (39322.0 / (65536 - 39322)) * 150 / 100;
  const struct {
    int32_t px, py;
  } drags[] = {{40, 80}, {90, 30}, {12, 140}, {70, 71}};
  for (const auto& d : drags) {
    w->input.last_point = {5, 5, 0, 0};
    w->input.pointer = {d.px, d.py, 0, 0};
    w->modifier_keys = 1;
    const Rect r = shape_drag_rect(w);
    const double shown_width = (r.x2 - r.x1) * pixel_width, shown_height = r.y2 - r.y1;
    EXPECT_NEAR(shown_width, shown_height, pixel_width + 1) << d.px << "," << d.py;
    EXPECT_TRUE(r.x2 == d.px || r.y2 == d.py) << "one side stays at the pointer";
  }
}

// The feather of "Unfocus:" across columns and rows against the numpy model, for square and
// non-square pixels; "Unfocus:" 4 gives 7 (4 + 2 + 1).
TEST_F(ToolMaskTest, FeatherWidthsFollowThePixelShape) {
  const struct {
    int32_t unfocus, width, height, aspect;
  } cases[] = {{0, 64, 48, 0}, {4, 64, 48, 0}, {100, 64, 48, 0}, {9, 720, 576, 37449},
               {40, 720, 576, 39322}, {255, 100, 400, 45000}, {17, 300, 40, 16000}, {3, 1, 1, 0}};
  std::string json = "{\"feather\": [";
  std::vector<std::pair<int32_t, int32_t>> got;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    PictureWindowState s{};
    s.canvas_width = c.width;
    s.canvas_height = c.height;
    s.picture_aspect = c.aspect ? c.aspect : square_aspect(c.width, c.height);
    int32_t b = -1;
    const int32_t a = mask_feather(s, c.unfocus, &b);
    got.emplace_back(a, b);
    json += std::string(i ? "," : "") + "{\"name\": \"f" + std::to_string(i) + "\", \"unfocus\": " +
            std::to_string(c.unfocus) + ", \"width\": " + std::to_string(c.width) + ", \"height\": " +
            std::to_string(c.height) + ", \"aspect\": " + std::to_string(s.picture_aspect) + "}";
  }
  EXPECT_EQ(got[1].first, 7);
  EXPECT_EQ(got[1].second, 7) << "square pixels feather alike both ways";
  EXPECT_EQ(got[0], std::make_pair(0, 0));
  if (!numpy_available()) GTEST_SKIP() << "numpy is not installed";
  const ModelResults model =
      run_numpy_models(source_path("tests/windows/picture/tool_masks_models.py"), json + "]}");
  for (size_t i = 0; i < got.size(); ++i) {
    const auto it = model.find("feather " + std::to_string(i) + " f" + std::to_string(i));
    ASSERT_NE(it, model.end()) << i;
    EXPECT_EQ(it->second, (std::vector<double>{double(got[i].first), double(got[i].second)})) << "case " << i;
  }
}

// A rectangle selection with a feather: without one it is the hard rectangle (full inside,
// clear outside); with one its edge is soft (partial bytes), the more the wider the feather,
// while the middle stays full and far outside stays clear; "Hard edge" leaves no partial byte.
TEST_F(ToolMaskTest, FeatherSoftensTheMaskRectangle) {
  MaskPicture pic(64, 48);
  PictureWindow* w = pic.w;
  PictureWindowState& s = w->state;
  std::vector<uint8_t> mask(size_t(64) * 48);
  s.coverage_mask = mask.data();
  w->panel.shape = kShapeRectangle;
  w->input.last_point = {20, 14, 0, 0};
  w->input.pointer = {43, 33, 0, 0};
  // Draws with the feather and answers the number of partial bytes.
  auto partial = [&](int32_t unfocus, bool hard_edge) {
    std::fill(mask.begin(), mask.end(), 0);
    w->panel.unfocus.value.position = uint32_t(unfocus);
    w->panel.unfocus.value.value = 358;  // the slider's code, which is no amount
    w->panel.hard_edge.value.choice = hard_edge ? 1 : 0;
    mask_shape_draw(w);
    int32_t n = 0;
    for (uint8_t v : mask) n += v != 0 && v != 255;
    return n;
  };
  EXPECT_EQ(partial(0, false), 0);
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x)
      ASSERT_EQ(mask[size_t(y) * 64 + x], x >= 20 && x <= 43 && y >= 14 && y <= 33 ? 255 : 0) << x << "," << y;
  const int32_t narrow = partial(8, false);
  EXPECT_GT(narrow, 0);
  EXPECT_EQ(mask[size_t(24) * 64 + 31], 255) << "the middle stays full";
  EXPECT_EQ(mask[size_t(1) * 64 + 1], 0) << "far outside stays clear";
  EXPECT_GT(partial(14, false), narrow) << "a wider feather softens more";
  EXPECT_EQ(partial(14, true), 0) << "a hard edge is not softened";
  s.coverage_mask = nullptr;
}

// Edge masks of three sublayers against the numpy model: from the current sublayer down the
// list, and with a picture standing for the current one; equal with any number of threads.
TEST_F(ToolMaskTest, EdgeMaskOfSublayersMatchesTheModel) {
  constexpr int32_t W = 29, H = 17;
  MaskPicture pic(W, H);
  pic.chunk(5, blocks(W, H, 1));
  pic.chunk(3, blocks(W, H, 2));
  pic.chunk(1, blocks(W, H, 3));
  const MaskWords stand_in = blocks(W, H, 9);
  std::string json = "{\"edge\": [";
  std::vector<MaskWords> results;
  for (int32_t current = 0; current < 3; ++current) {
    for (bool given : {false, true}) {
      pic.list(current);
      std::vector<MaskWords> after, before;
      pic.walk_order(&after, &before);
      std::vector<MaskWords> read;
      read.push_back(given ? stand_in : before.front());
      for (const MaskWords& p : after) read.push_back(p);
      MaskWords first;
      for (int threads : kThreadCounts) {
        Threads scope(threads);
        ASSERT_EQ(edge_mask_build(pic.w, given ? stand_in.data() : nullptr), STATUS_OK);
        if (first.empty()) first = pic.edge_words();
        else EXPECT_EQ(pic.edge_words(), first) << threads << " threads";
      }
      const std::string name = "c" + std::to_string(current) + (given ? "given" : "own");
      json += std::string(results.empty() ? "" : ",") + "{\"name\": \"" + name + "\", \"width\": " +
              std::to_string(W) + ", \"height\": " + std::to_string(H) + ", \"pictures\": [";
      for (size_t k = 0; k < read.size(); ++k) json += std::string(k ? "," : "") + json_list(read[k]);
      json += "]}";
      results.push_back(first);
    }
  }
  if (!numpy_available()) GTEST_SKIP() << "numpy is not installed";
  const ModelResults model =
      run_numpy_models(source_path("tests/windows/picture/tool_masks_models.py"), json + "]}");
  size_t n = 0;
  for (int32_t current = 0; current < 3; ++current)
    for (bool given : {false, true}) {
      const std::string name = "c" + std::to_string(current) + (given ? "given" : "own");
      const auto it = model.find("edge " + std::to_string(n) + " " + name);
      ASSERT_NE(it, model.end()) << name;
      const MaskWords want(it->second.begin(), it->second.end());
      EXPECT_EQ(results[n], want) << name;
      ++n;
    }
}

// Flood regions of two sublayers against the numpy model: seeds on ink, on colour within and
// beyond the tolerance, and on a pixel clear in every sublayer (the ink of both bars it); a gap
// in the ring leaks unless the sublayer after the current one closes it. Equal with any number
// of threads.
TEST_F(ToolMaskTest, FloodRegionsMatchTheModel) {
  constexpr int32_t W = 24, H = 16;
  MaskPicture pic(W, H);
  MaskWords lid(size_t(W) * H, kMaskClear);
  lid[size_t(7) * W + 16] = 0xFF000000;  // closes the ring's gap
  for (int32_t x = 18; x < 23; ++x) lid[size_t(2) * W + x] = 0xFF2040A2;
  pic.chunk(4, ring(W, H, true));
  pic.chunk(2, lid);
  const struct {
    const char* name;
    int32_t current, x, y, tolerance;
  } cases[] = {
      {"inside_with_the_lid_after", 0, 8, 8, 0},
      {"inside_without_the_lid", 1, 8, 8, 0},
      {"outside", 0, 20, 14, 0},
      {"on_the_ring", 0, 3, 5, 0},
      {"on_the_lid_colour", 1, 19, 2, 0},
      {"lid_colour_within_tolerance", 1, 19, 2, 3},
      {"wide_tolerance", 0, 8, 8, 200},
  };
  std::string json = "{\"flood\": [";
  std::vector<MaskWords> results;
  for (const auto& c : cases) {
    pic.list(c.current);
    std::vector<MaskWords> after, before;
    pic.walk_order(&after, &before);
    pic.w->state.fill_tolerance = uint8_t(c.tolerance);
    MaskWords first;
    for (int threads : kThreadCounts) {
      Threads scope(threads);
      ASSERT_EQ(colour_region_mask(pic.w, c.x, c.y, kRegionReserveWork), STATUS_OK);
      if (first.empty()) first = pic.edge_words();
      else EXPECT_EQ(pic.edge_words(), first) << c.name << ", " << threads << " threads";
    }
    json += std::string(results.empty() ? "" : ",") + "{\"name\": \"" + c.name + "\", \"width\": " +
            std::to_string(W) + ", \"height\": " + std::to_string(H) + ", \"x\": " + std::to_string(c.x) +
            ", \"y\": " + std::to_string(c.y) + ", \"tolerance\": " + std::to_string(c.tolerance) + ", \"after\": [";
    for (size_t k = 0; k < after.size(); ++k) json += std::string(k ? "," : "") + json_list(after[k]);
    json += "], \"before\": [";
    for (size_t k = 0; k < before.size(); ++k) json += std::string(k ? "," : "") + json_list(before[k]);
    json += "]}";
    results.push_back(first);
  }
  if (!numpy_available()) GTEST_SKIP() << "numpy is not installed";
  const ModelResults model =
      run_numpy_models(source_path("tests/windows/picture/tool_masks_models.py"), json + "]}");
  for (size_t n = 0; n < results.size(); ++n) {
    const auto it = model.find("flood " + std::to_string(n) + " " + cases[n].name);
    ASSERT_NE(it, model.end()) << cases[n].name;
    const MaskWords want(it->second.begin(), it->second.end());
    EXPECT_EQ(results[n], want) << cases[n].name;
  }
}

// A seed outside the picture gives an empty region; a picture whose mask cannot be had answers
// 1000 and starts nothing.
TEST_F(ToolMaskTest, FloodSeedOutsideThePictureSelectsNothing) {
  MaskPicture pic(12, 9);
  pic.chunk(0, MaskWords(size_t(12) * 9, kMaskClear));
  pic.list(0);
  ASSERT_EQ(colour_region_mask(pic.w, -1, 4, kRegionReserveWork), STATUS_OK);
  for (uint32_t v : pic.edge_words()) ASSERT_EQ(v, 0u);
  ASSERT_EQ(colour_region_mask(pic.w, 5, 4, kRegionReserveWork), STATUS_OK);
  for (uint32_t v : pic.edge_words()) ASSERT_EQ(v, 0xFFu) << "a clear picture floods whole";
}

// The edge follower: an edge within reach across the segment pulls the end onto it; without one
// on either side the end moves by the previous offset.
TEST_F(ToolMaskTest, EdgeFollowerSnapsOrKeepsTheLastOffset) {
  constexpr int32_t W = 40, H = 30;
  MaskPicture pic(W, H);
  MaskWords bar(size_t(W) * H, kMaskClear);
  for (int32_t x = 0; x < W; ++x)
    for (int32_t y = 0; y < 8; ++y) bar[size_t(y) * W + x] = 0xFF000000;
  pic.chunk(0, bar);
  pic.list(0);
  ASSERT_EQ(edge_mask_build(pic.w), STATUS_OK);
  const int32_t offset[2] = {2, 3};
  // Along the bar's lower edge (rows 7 and 8 are edge bytes), three rows below it.
  int32_t seg[4] = {10, 11, 20, 11};
  edge_follow_step(pic.w, seg, offset);
  EXPECT_EQ(seg[2], 20);
  EXPECT_EQ(seg[3], 8) << "snapped onto the edge";
  // An edge farther than the distance followed so far does not pull: the offset goes on.
  pic.w->input.edge_distance = 0;
  int32_t far[4] = {10, 25, 20, 25};
  edge_follow_step(pic.w, far, offset);
  EXPECT_EQ(far[2], 22);
  EXPECT_EQ(far[3], 28);
}

}  // namespace

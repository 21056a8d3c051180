// Flow layout and box chain measures, by tables of cases.
#include "gui/layout_box.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A container and its child boxes, linked through raw pointers into the boxes vector. A copy's
// links would still point at the original's boxes, and resizing the vector after construction
// could leave them dangling.
struct Chain {
  LayoutBox container;
  std::vector<LayoutBox> boxes;

  // Each size pair is {minimum, natural} along the flow axis: columns puts the minimum into
  // min_height instead of min_width, while natural is one field for both directions. The vector
  // gets its full size up front, so the addresses taken in the loop stay valid.
  Chain(int32_t width, int32_t height, const std::vector<std::pair<int32_t, int32_t>>& sizes,
        bool columns = false)
      : boxes(sizes.size()) {
    box_init(&container);
    container.min_width = width;
    container.min_height = height;
    for (size_t i = 0; i < sizes.size(); ++i) {
      box_init(&boxes[i]);
      if (columns) boxes[i].min_height = sizes[i].first;
      else boxes[i].min_width = sizes[i].first;
      boxes[i].natural = sizes[i].second;
      if (i + 1 < sizes.size()) boxes[i].next = &boxes[i + 1];
    }
    container.child = boxes.empty() ? nullptr : &boxes[0];
  }
};

TEST(LayoutFlow, RowsShrinkWrapAndAlign) {
  struct Case {
    int32_t width;
    uint32_t mode;
    std::vector<std::pair<int32_t, int32_t>> sizes;
    int32_t lines;
    std::vector<Rect> rects;
    // Lower edge of the container, closing gap included: 5 + 8 + 5 = 18 for one line, 31 for two.
    int32_t bottom;
  } cases[] = {
      // Three boxes of min 10, natural 20, gap 5: one line, each shrunk to 10.
      {50, 0, {{10, 20}, {10, 20}, {10, 20}}, 1,
       {{5, 5, 15, 13}, {20, 5, 30, 13}, {35, 5, 45, 13}}, 18},
      // W = 45: two share the first line at 15 each, the third goes on at its natural 20.
      {45, 0, {{10, 20}, {10, 20}, {10, 20}}, 2,
       {{5, 5, 20, 13}, {25, 5, 40, 13}, {5, 18, 25, 26}}, 31},
      // A box wider than the line gets the whole line.
      {40, 0, {{60, 70}, {10, 10}}, 2, {{5, 5, 35, 13}, {5, 18, 15, 26}}, 31},
      // Spare room: centre, end, spread.
      {100, LAYOUT_ALIGN_CENTRE, {{10, 20}, {10, 20}}, 1, {{27, 5, 47, 13}, {52, 5, 72, 13}}, 18},
      {100, LAYOUT_ALIGN_END, {{10, 20}, {10, 20}}, 1, {{50, 5, 70, 13}, {75, 5, 95, 13}}, 18},
      {100, LAYOUT_ALIGN_SPREAD, {{10, 20}, {10, 20}, {10, 20}}, 1,
       {{5, 5, 25, 13}, {40, 5, 60, 13}, {75, 5, 95, 13}}, 18},
  };
  for (const Case& c : cases) {
    Chain chain(c.width, 0, c.sizes);
    // Lines are 8 high, with 5 around and between boxes. Two natural 20s in width 100 leave 100 -
    // 10 - 45 = 45 spare: centring shifts them by 22, so the first starts at 27. Spreading three
    // shares the spare 20 over two gaps, making each 15.
    EXPECT_EQ(layout_flow(&chain.container, c.mode, 8, 5, 5), c.lines);
    for (size_t i = 0; i < c.rects.size(); ++i) {
      const Rect& r = chain.boxes[i].rect;
      EXPECT_EQ(r.x1, c.rects[i].x1) << c.width << " box " << i;
      EXPECT_EQ(r.y1, c.rects[i].y1) << c.width << " box " << i;
      EXPECT_EQ(r.x2, c.rects[i].x2) << c.width << " box " << i;
      EXPECT_EQ(r.y2, c.rects[i].y2) << c.width << " box " << i;
    }
    // The container keeps its full width even where the boxes end earlier.
    EXPECT_EQ(chain.container.rect.x2, c.width);
    EXPECT_EQ(chain.container.rect.y2, c.bottom);
    EXPECT_EQ(chain.container.draw, layout_row_paint);
  }
}

TEST(LayoutFlow, ColumnsExchangeTheAxes) {
  // Three minimums of 10 and four gaps of 5 fill the height of 50 exactly, so one column holds all
  // three.
  Chain chain(0, 50, {{10, 20}, {10, 20}, {10, 20}}, true);
  EXPECT_EQ(layout_flow(&chain.container, LAYOUT_COLUMNS, 12, 3, 5), 1);
  EXPECT_EQ(chain.boxes[0].rect.y1, 5);
  EXPECT_EQ(chain.boxes[0].rect.y2, 15);
  EXPECT_EQ(chain.boxes[2].rect.y1, 35);
  EXPECT_EQ(chain.boxes[1].rect.x1, 3);
  EXPECT_EQ(chain.boxes[1].rect.x2, 15);
  // 3 + 12 + 3: the fourth argument spaces across the column, the fifth along it.
  EXPECT_EQ(chain.container.rect.x2, 18);
  EXPECT_EQ(chain.container.rect.y2, 50);
  EXPECT_EQ(chain.container.draw, layout_column_paint);
}

TEST(BoxChains, MeasuresClipsAndMoves) {
  Chain chain(0, 0, {{10, 0}, {30, 0}, {20, 0}});
  chain.boxes[1].min_height = 7;
  // The last argument limits how many boxes are visited from the given one on; 0 runs to the
  // chain's end.
  EXPECT_EQ(boxes_max_width(&chain.boxes[0], 1), 10);
  EXPECT_EQ(boxes_max_width(&chain.boxes[0], 0), 30);
  EXPECT_EQ(boxes_max_width(&chain.boxes[2], 0), 20);
  EXPECT_EQ(boxes_max_height(&chain.boxes[0], 0), 7);
  EXPECT_EQ(boxes_max_width(nullptr, 0), 0);
  chain.boxes[0].rect = {0, 0, 40, 10};
  chain.boxes[1].rect = {60, 0, 80, 10};
  chain.boxes[2].rect = {10, 0, 20, 10};
  EXPECT_EQ(boxes_clip_right(&chain.boxes[0], 50, 0), 50);
  EXPECT_EQ(chain.boxes[0].rect.x2, 40);
  // A box wholly past the limit collapses to zero width at 50 because both its edges are clamped.
  EXPECT_EQ(chain.boxes[1].rect.x1, 50);
  EXPECT_EQ(chain.boxes[1].rect.x2, 50);
  EXPECT_EQ(boxes_clip_bottom(&chain.boxes[0], 5, 2), 5);
  // The count of 2 stops before this box, so it keeps its bottom of 10.
  EXPECT_EQ(chain.boxes[2].rect.y2, 10);
  boxes_move(&chain.boxes[1], 3, 4, 1);
  EXPECT_EQ(chain.boxes[1].rect.x1, 53);
  EXPECT_EQ(chain.boxes[1].rect.y1, 4);
  EXPECT_EQ(chain.boxes[2].rect.x1, 10);
}

}  // namespace

// Storyboard shot lengths: a table of exposures (drawings, effect ramps, entry ends) and the
// number of frames the shot starting at the current frame runs.
#include "tests/compositor/compositor_fixture.h"  // first: gtest before the X headers

#include "formats/storyboard_shots.h"
#include "scene/column_edits.h"

namespace {

class StoryboardShots : public CompositorTest {
 public:
  ObjectId drawing(const char* name) { return picture(name, 4, 3, 37449); }
  // One entry over the test's x-sheet from frame 0, ending at `end`.
  CompositorEntry* timeline(uint32_t end) {
    CompositorEntry* e = entry(0);
    e->end = end;
    return e;
  }
};

TEST_F(StoryboardShots, DrawingChangesAndEntryEndsLimitTheShot) {
  const ObjectId a = drawing("a"), b = drawing("b"), c = drawing("c"), d = drawing("d");
  expose(0, {{5, a}, {10, b}});
  expose(1, {{8, c}, {10, d}});
  timeline(40);
  EXPECT_EQ(storyboard_shot_length(list(), 0, 40), 5u);
  // From frame 5 on, column 1 changes first (3 frames later).
  EXPECT_EQ(storyboard_shot_length(list(), 5, 40), 3u);
  // An entry that ends 3 frames after the current frame, its drawings held.
  entries.front()->end = 3;
  EXPECT_EQ(storyboard_shot_length(list(), 0, 40), 3u);
}

TEST_F(StoryboardShots, EffectRampsMoveTheCut) {
  struct Case {
    const char* what;
    std::vector<ExposureRun> drawings, effects;
    uint32_t expected;
  };
  const ObjectId a = drawing("a"), b = drawing("b");
  const Case cases[] = {
      {"a fade starting 4 frames in at level 128 begins a new shot",
       {{10, a}, {10, b}}, {{4, 0}, {6, effect_cell(0x40, 128, 255)}}, 4},
      {"a fade from the first frame ends the shot a frame before the drawing change",
       {{10, a}, {10, b}}, {{12, effect_cell(0x40, 0, 255)}}, 9},
      {"a ramp ending the column inside the shot, its last cell changing level",
       {{20, a}, {10, b}}, {{6, effect_cell(0x41, 0, 255)}}, 5},
      {"a held level ending the column inside the shot",
       {{20, a}, {10, b}}, {{6, effect_cell(0x40, 128, 128)}}, 6},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 2; ++i) {
      ColumnCursor cursor;
      column_cursor_init(&cursor, level(i)->column, 0);
      column_delete_frames_raw(&cursor, level(i)->column->total_length);
    }
    expose(0, c.drawings);
    expose(1, c.effects);
    entries.clear();
    timeline(30);
    EXPECT_EQ(storyboard_shot_length(list(), 0, 30), c.expected) << c.what;
  }
}

}  // namespace

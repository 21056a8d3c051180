// Frame preparation: the hold of a frame, effect values over runs (against the numpy model of
// compositor_models.py on a table of cells), on-twos cells, solo groups, level kinds,
// transitions, and the effect arithmetic itself.
#include "tests/compositor/compositor_fixture.h"  // first: gtest before the X headers

#include "compositor/effect_values.h"
#include "compositor/frame_prepare.h"
#include "renderer/compositor_step.h"
#include "tests/support/numpy_models.h"

namespace {

// Checks what preparing one frame leaves in the entries and how many frames that result may be
// held. Fixture tests lay cells out on levels and place entries, call start(), then step through
// chosen frames with at() and read the layers, flags and effect values it left behind. Because
// at() rewrites that shared state, values must be read before the next call. One test compares
// fades with a numpy model, and the last test calls the accumulate and product functions directly,
// without a scene.
constexpr uint32_t kFade = 0x40, kEase = 0x53;

class Prepare : public CompositorTest {
 public:
  // Prepares frame f of the list with the hold limited by the range.
  uint32_t at(uint32_t f, uint32_t limit = 1000) {
    // The frame is set straight in the context, so a test may go forwards, backwards or prepare
    // one frame twice.
    context.frame = f;
    return frame_layers_prepare(&context, limit);
  }
  // Looks at the first entry alone, and shows whatever the latest at() left there.
  EntryEffects& fx() { return entries[0]->effects; }
};

// The hold is the smallest of three distances: to the end of the run, to the end of the entry and
// the limit. At frame 3 the run of 8 leaves 5; at frame 8 the second run would give 8, but the
// entry leaves 14 - 8 = 6.
TEST_F(Prepare, AHeldCellHoldsUntilTheFirstRunEnds) {
  ObjectId p = picture("p", 64, 48, 37449);
  expose(0, {{8, p}, {8, p}});
  expose(1, {{8, p}, {8, p}});
  entry(0, 0, 14);
  start();
  EXPECT_EQ(at(0), 8u);
  EXPECT_EQ(at(3), 5u) << "the rest of the run";
  EXPECT_EQ(at(8), 6u) << "the entry ends at 14";
  EXPECT_EQ(at(8, 2), 2u) << "the range limits it";
  EXPECT_NE(entries[0]->layers->item, nullptr);
}

// The value at an offset is from + (to - from) x offset / length: 255 - 255 x 5 / 10 = 127.5,
// rounded to 128. Dividing by length means the end value itself is not reached on the last frame
// of the run.
TEST_F(Prepare, AFadeCellMovesOverItsRun) {
  expose(0, {{10, effect_cell(kFade, 255, 0)}});
  entry(0);
  start();
  EXPECT_EQ(at(5), 1u) << "a changing value is composed frame by frame";
  ASSERT_TRUE(entries[0]->flags & kEntryFade);
  EXPECT_EQ(fx().fade_values[0], 128);
  EXPECT_EQ(fx().fade_values[128], 128);
}

// Cells of the same group multiply on a scale where 255 is one: 255 x 128 / 255 = 128 for group 0,
// and 128 x 128 / 255 = 64 for group 5. Group 6 has no cell, so it must stay out of the set.
TEST_F(Prepare, TwoFadeCellsOfAGroupMultiply) {
  expose(0, {{4, effect_cell(kFade, 255, 255)}});
  expose(1, {{4, effect_cell(kFade, 128, 128)}});
  expose(2, {{4, effect_cell(kFade, 128, 128, 5)}});
  expose(3, {{4, effect_cell(kFade, 128, 128, 5)}});
  entry(0);
  start();
  EXPECT_EQ(at(0), 4u) << "values that stay the same keep the hold";
  EXPECT_EQ(fx().fade_values[0], 128);
  EXPECT_EQ(fx().fade_values[5], 64);
  EXPECT_TRUE(group_set_has(fx().fade_groups, 5));
  EXPECT_FALSE(group_set_has(fx().fade_groups, 6));
}

// Offsets are rounded down to an even number, so frames 2 and 3 share 200 x 2 / 10 = 40 and frame
// 4 gives 80. The hold runs to the end of the pair: 2 from an even offset, 1 from an odd one.
TEST_F(Prepare, OnTwosCellsChangeEveryOtherFrame) {
  expose(0, {{10, effect_cell(kFade, 0, 200, 0, true)}});
  entry(0);
  start();
  EXPECT_EQ(at(3), 1u);
  const uint8_t at_three = fx().fade_values[0];
  EXPECT_EQ(at(2), 2u);
  EXPECT_EQ(fx().fade_values[0], at_three) << "offset 3 is evaluated at offset 2";
  EXPECT_EQ(at(4), 2u);
  EXPECT_EQ(fx().fade_values[0], 80);
}

TEST_F(Prepare, ASoloGroupHidesOtherLayersButNotFileCells) {
  ObjectId p = picture("p", 64, 48, 37449);
  expose(0, {{4, p}});
  expose(1, {{4, p}});
  expose(2, {{4, 0x5F000009u}});
  // Only the middle level joins group 9, so the picture on the first level must lose its cell code
  // while its layer stays in the list.
  level(1)->groups[0] |= 1u << 9;
  entry(0)->solo_group = 9;
  start();
  at(0);
  ColumnLayer* l0 = entries[0]->layers;
  EXPECT_EQ(l0->cell_code, 0u);
  EXPECT_EQ(l0->next->cell_code, p);
  EXPECT_EQ(l0->next->next->cell_code, 0x5F000009u);
}

TEST_F(Prepare, LevelKindsSetTheirLayerFlags) {
  // Each row gives the kind stored in the level, the layer flags it must raise, the kind the layer
  // is composed with, and whether the level's own group becomes a mask group. Kind 4 is composed
  // as 0 and kind 11 as 17; the others keep their number.
  struct Case {
    uint8_t kind;
    uint32_t flags;
    int32_t composed;
    bool mask_group;
  } cases[] = {
      {4, kLayerShadow, 0, false},
      {2, kLayerMaskKind, 2, true},
      {5, kLayerMaskKind | kLayerCombinedMask, 5, true},
      {11, kLayerClass2, 17, false},
      {23, 0, 23, false},
  };
  ObjectId p = picture("p", 64, 48, 37449);
  int n = 0;
  for (const Case& c : cases) {
    level(n)->settings[6] = c.kind;
    // Own groups 20 to 24 differ per level, so a mask group can be traced back to the one level
    // that set it.
    level(n)->settings[kLevelOwnGroupByte] = uint8_t(20 + n);
    expose(n, {{3, p}});
    ++n;
  }
  entry(0);
  start();
  at(0);
  ColumnLayer* layer = entries[0]->layers;
  for (const Case& c : cases) {
    // Asks for the listed bits and allows others. The row of kind 23 lists none; its flag is
    // checked after the loop.
    EXPECT_EQ(layer->layer_flags & c.flags, c.flags) << int(c.kind);
    EXPECT_EQ(layer->kind, c.composed) << int(c.kind);
    EXPECT_EQ(group_set_has(fx().mask_groups, 20 + uint32_t(&c - cases)), c.mask_group) << int(c.kind);
    layer = layer->next;
  }
  EXPECT_TRUE(entries[0]->layers->next->next->next->next->layer_flags & kLayerDirectionalFocus);
}

// Progress is 65536 x frame / length, rounded: frame 1 of 12 gives 5461 and frame 11 gives 60075.
// From frame 12 it stays at 0xFFFF, and the hold becomes the rest of the entry, 40 - 12 = 28.
TEST_F(Prepare, ATransitionIsComposedFrameByFrame) {
  expose(0, {{40, 0}});
  entry(0, 0, 40)->transition_length = 12;
  start();
  struct Case {
    uint32_t frame, progress, hold;
  } cases[] = {{0, 0, 1}, {1, 5461, 1}, {11, 60075, 1}, {12, 0xFFFF, 28}};
  for (const Case& c : cases) {
    EXPECT_EQ(at(c.frame), c.hold) << c.frame;
    EXPECT_EQ(entries[0]->transition_progress, c.progress) << c.frame;
  }
  entries[0]->flags |= kEntryTransitionTwos;
  EXPECT_EQ(at(2), 2u) << "with the pairs flag the hold is two";
}

// The first entry could be held for 40 frames, but the second starts at frame 5 and changes the
// picture there. By frame 16 the second has run its 10 frames and is inactive again.
TEST_F(Prepare, AnEntryAheadIsInactiveAndLimitsTheHold) {
  expose(0, {{40, 0}});
  entry(0, 0, 40);
  entry(5, 0, 10);
  start();
  EXPECT_EQ(at(0), 5u);
  EXPECT_TRUE(entries[1]->flags & kEntryInactive);
  EXPECT_FALSE(entries[0]->flags & kEntryInactive);
  at(16);
  EXPECT_TRUE(entries[1]->flags & kEntryInactive) << "after its end";
}

TEST_F(Prepare, EffectValuesMatchTheModelOnATableOfCells) {
  if (!numpy_available()) GTEST_SKIP() << "python3-numpy is not installed (scripts/setup installs it)";
  struct Run {
    uint32_t length, from, to, group;
    bool twos;
  };
  using Level = std::vector<Run>;
  struct Case {
    const char* name;
    std::vector<Level> levels;
    Level ease;
    std::vector<uint32_t> frames;
  } cases[] = {
      {"rising", {{{10, 0, 255, 0, false}, {6, 40, 40, 0, false}}}, {}, {0, 1, 4, 5, 9, 10, 12}},
      {"falling_twos", {{{9, 250, 3, 2, true}}}, {}, {0, 1, 2, 3, 7, 8}},
      {"groups", {{{7, 10, 200, 1, false}}, {{5, 255, 100, 1, false}, {5, 90, 91, 3, false}}, {{12, 77, 77, 3, false}}},
       {}, {0, 2, 4, 5, 6, 9}},
      {"eased", {{{11, 30, 220, 0, false}}, {{11, 200, 15, 4, false}}}, {{11, 0, 255, 0, false}}, {0, 2, 5, 6, 10}},
      {"ease_half", {{{16, 0, 255, 0, false}}}, {{16, 128, 128, 0, false}}, {3, 7, 8, 15}},
  };
  // All cases go to the model in one request, so Python is started once; the results come back
  // under keys made of the case name and the frame.
  std::string json = "{\"fade\":[";
  for (const Case& c : cases) {
    if (&c != cases) json += ",";
    json += std::string("{\"name\":\"") + c.name + "\",\"limit\":1000,\"levels\":[";
    auto runs_json = [](const Level& level) {
      std::string s = "[";
      for (const Run& r : level) {
        if (&r != level.data()) s += ",";
        s += json_list(std::vector<uint32_t>{r.length, r.from, r.to, r.group, r.twos});
      }
      return s + "]";
    };
    for (const Level& l : c.levels) json += (&l != c.levels.data() ? "," : "") + runs_json(l);
    json += "],\"ease\":" + (c.ease.empty() ? std::string("null") : runs_json(c.ease)) +
            ",\"frames\":" + json_list(c.frames) + "}";
  }
  const ModelResults model = run_numpy_models(models_script(), json + "]}");
  for (const Case& c : cases) {
    // The old context is released before the entries it was started with are cleared, and the flag
    // records that it is gone.
    if (context_live) compositor_free(&context);
    context_live = false;
    entries.clear();
    // The cases share one x-sheet, so its columns are emptied first. Otherwise the third level of
    // "eased" would still add its group 4 fade to "ease_half", which fills two levels.
    for (ColumnEntry* l = xsheet->levels; l; l = l->next) {
      ColumnCursor cursor;
      column_cursor_init(&cursor, l->column, 0);
      column_delete_frames_raw(&cursor, l->column->total_length);
    }
    int n = 0;
    auto expose_level = [&](int index, const Level& level) {
      std::vector<ExposureRun> runs;
      for (const Run& r : level) runs.push_back({r.length, effect_cell(kFade, r.from, r.to, r.group, r.twos)});
      expose(index, runs);
    };
    // An ease run takes the first level and moves the fades up by one.
    if (!c.ease.empty()) {
      std::vector<ExposureRun> runs;
      for (const Run& r : c.ease) runs.push_back({r.length, effect_cell(kEase, r.from, r.to, r.group, r.twos)});
      expose(n++, runs);
    }
    for (const Level& l : c.levels) expose_level(n++, l);
    // The entry is far longer than the runs, so the hold compared below comes from the cells:
    // "rising" at frame 12 is 2 frames into a constant run of 6, which leaves 4.
    entry(0, 0, 1000);
    start();
    for (uint32_t f : c.frames) {
      const std::string key = std::string("fade ") + c.name + " " + std::to_string(f);
      // Stops on a missing key with its name, where at() on the map would throw.
      ASSERT_EQ(model.count(key), 1u) << key;
      const std::vector<double>& want = model.at(key);
      const uint32_t hold = at(f);
      // The model answers 17 numbers a frame: two values for each of groups 0 to 7, with -1 for a
      // group without a fade, then the hold at index 16.
      for (uint32_t g = 0; g < 8; ++g) {
        const bool present = (entries[0]->flags & kEntryFade) && group_set_has(fx().fade_groups, g);
        EXPECT_EQ(present ? fx().fade_values[g] : -1, want[2 * g]) << key << " group " << g;
        EXPECT_EQ(present ? fx().fade_values[g + 128] : -1, want[2 * g + 1]) << key << " group " << g;
      }
      EXPECT_EQ(hold, want[16]) << key;
    }
  }
}

// Colour and dark cells start afresh on every frame prepared, like every other effect: held
// over several frames, or prepared twice for one frame, they keep their value.
TEST_F(Prepare, ColourAndDarkCellsDoNotCompoundFromFrameToFrame) {
  expose(0, {{6, effect_cell(0x42, 100, 100)}});
  expose(1, {{6, effect_cell(0x4F, 128, 128)}});
  entry(0);
  start();
  // Repeats frame 1 and returns to 0 on purpose. If a product were carried over, the second
  // preparation would show 100 x 100 / 255 = 39 for colour and 64 for dark.
  for (uint32_t f : {0u, 1u, 1u, 4u, 0u}) {
    at(f);
    ASSERT_TRUE(entries[0]->flags & kEntryColour);
    ASSERT_TRUE(entries[0]->flags & kEntryDark);
    EXPECT_EQ(int(fx().colour_values[0]), 100) << "frame " << f;
    EXPECT_EQ(int(fx().colour_values[256]), 255) << "frame " << f << ": Red leaves green";
    EXPECT_EQ(int(fx().dark_values[0]), 128) << "frame " << f;
    EXPECT_EQ(int(fx().dark_values[512]), 128) << "frame " << f << ": Dark names every channel";
  }
}

TEST(EffectValues, GroupProductsAndCombination) {
  uint8_t values[256] = {};
  GroupSet groups{};
  // The array starts at zero, yet the first cell of a group must not be multiplied by that zero;
  // the empty group set tells that the slot is new.
  effect_value_accumulate(values, groups, effect_cell(kFade, 128, 128, 2), 0, 255, 0, 1);
  effect_value_accumulate(values, groups, effect_cell(kFade, 200, 200, 9), 0, 255, 0, 1);
  const uint32_t both[4] = {1u << 2 | 1u << 9, 0, 0, 0};
  EXPECT_EQ(group_values_product(values, both, 255, 255), 100) << "255 x 128 x 200 / 255 / 255";
  const uint32_t none[4] = {};
  EXPECT_EQ(group_value_combine(values, none, 77, 255), 77) << "an empty set leaves the value";
  EXPECT_EQ(group_value_combine(values, both, 0, 255), 0);
  values[9] = 0;
  EXPECT_EQ(group_values_product(values, both, 255, 128), 0) << "a zero factor answers 0";
  // Colour cells: Red names red only; the other channels of a new group are 255.
  CompositorEntry entry{};
  effect_colour_accumulate(&entry, effect_cell(0x42, 100, 100, 3), 0, 255, 0, 1);
  EXPECT_EQ(entry.effects.colour_values[3], 100);
  EXPECT_EQ(entry.effects.colour_values[256 + 3], 255);
  // Works on the values the red cell left: 100 x 128 / 255 = 50 in the first channel, and 255 x
  // 128 / 255 = 128 in the third, which was still at 255.
  effect_colour_accumulate(&entry, effect_cell(0x45, 128, 128, 3), 0, 255, 0, 1);
  EXPECT_EQ(entry.effects.colour_values[3], 50) << "Bright multiplies every channel";
  EXPECT_EQ(entry.effects.colour_values[512 + 3], 128);
}

}  // namespace

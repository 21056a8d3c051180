// Building the column layers of entries: which levels get layers and in which list, what the
// build flags do to the layers' list state and the levels' flags, the row count and current
// entry of a context, a second build adding nothing, and a layer that cannot be allocated
// leaving that entry with nothing built and no watcher (allocation failures injected through a
// calloc wrapper linked into this test program).
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "compositor/layers_build.h"
#include "renderer/compositor_step.h"
#include "tests/compositor/compositor_fixture.h"

// The calloc every library of this program calls: after `fail_layer_after` calls for a column
// layer's size it answers null once.
extern "C" void* __real_calloc(size_t count, size_t size);
namespace {
int fail_layer_after = -1;
}
extern "C" void* __wrap_calloc(size_t count, size_t size) {
  if (count == 1 && size == sizeof(ColumnLayer) && fail_layer_after >= 0 && fail_layer_after-- == 0)
    return nullptr;
  return __real_calloc(count, size);
}

namespace {

class LayersBuild : public CompositorTest {
 protected:
  void SetUp() override {
    CompositorTest::SetUp();
    // Level 1 hidden, with both list state bits; level 2 off, level 3 half, level 4 both.
    level(1)->groups[0] &= ~1u;
    level(1)->flags |= kLevelRowOff | kLevelRowHalf;
    level(2)->flags |= kLevelRowOff;
    level(3)->flags |= kLevelRowHalf;
    level(4)->flags |= kLevelRowOff | kLevelRowHalf;
  }
  void TearDown() override {
    fail_layer_after = -1;
    for (auto& e : entries) compositor_entry_release(e.get());
    CompositorTest::TearDown();
  }

  static std::vector<ColumnLayer*> layers_of(ColumnLayer* head) {
    std::vector<ColumnLayer*> out;
    for (ColumnLayer* l = head; l; l = l->next) out.push_back(l);
    return out;
  }
  static int watchers_of(const ColumnEntry* level) {
    int n = 0;
    for (const LevelWatcher* w = level->watchers; w; w = w->next) ++n;
    return n;
  }
  // A context on the entries whose own set-up is undone, so that the build starts afresh.
  void start_unbuilt() {
    start();
    compositor_entries_release(&context);
  }
  int scene_watchers() const {
    int n = 0;
    for (const SceneWatcher* w = scene->watchers; w; w = w->next) ++n;
    return n;
  }
};

TEST_F(LayersBuild, FlagsChooseTheLayersAndTheirListState) {
  struct Case {
    uint32_t flags;
    size_t hidden;                  // layers in the hidden list
    uint32_t off[5], half[5];       // row_flags and row_half of the layers of levels 0, 2, 3, 4, 5
    uint32_t level_flags[4];        // bits 16 and 18 of levels 1 to 4 after the build
  };
  constexpr uint32_t O = kLevelRowOff, H = kLevelRowHalf;
  const Case cases[] = {
      {0, 0, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {O | H, O, H, O | H}},
      {kLayersBuildHidden, 1, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {O | H, O, H, O | H}},
      {kLayersBuildCopyOff, 0, {0, O, 0, O, 0}, {0, 0, 0, 0, 0}, {O | H, O, H, O | H}},
      {kLayersBuildCopyHalf, 0, {0, 0, 0, 0, 0}, {0, 0, H, H, 0}, {O | H, O, H, O | H}},
      {kLayersBuildCopyOff | kLayersBuildCopyHalf, 0, {0, O, 0, O, 0}, {0, 0, H, H, 0},
       {O | H, O, H, O | H}},
      // Cleared before the copy; a hidden level is cleared only when it gets a layer.
      {kLayersBuildClearState | kLayersBuildCopyOff | kLayersBuildCopyHalf, 0, {0, 0, 0, 0, 0},
       {0, 0, 0, 0, 0}, {O | H, 0, 0, 0}},
      {kLayersBuildClearState | kLayersBuildHidden, 1, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  CompositorEntry* e = entry(0);
  for (const Case& c : cases) {
    SCOPED_TRACE("flags " + std::to_string(c.flags));
    level(1)->flags |= O | H;
    level(2)->flags = (level(2)->flags & ~(O | H)) | O;
    level(3)->flags = (level(3)->flags & ~(O | H)) | H;
    level(4)->flags |= O | H;
    ASSERT_EQ(compositor_layers_build(nullptr, list(), c.flags), STATUS_OK);
    const std::vector<ColumnLayer*> shown = layers_of(e->layers);
    ASSERT_EQ(shown.size(), 7u) << "every shown level, in column order";
    const int levels[5] = {0, 2, 3, 4, 5};
    for (int i = 0; i < 5; ++i) {
      ColumnLayer* layer = shown[size_t(i)];
      EXPECT_EQ(layer->level, level(levels[i]));
      EXPECT_EQ(layer->row_flags, c.off[i]) << "level " << levels[i];
      EXPECT_EQ(layer->row_half, c.half[i]) << "level " << levels[i];
      EXPECT_EQ(layer->context, nullptr);
      EXPECT_EQ(layer->entry, e);
    }
    const std::vector<ColumnLayer*> hidden = layers_of(e->hidden_layers);
    ASSERT_EQ(hidden.size(), c.hidden);
    if (c.hidden) EXPECT_EQ(hidden[0]->level, level(1));
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(level(i + 1)->flags & (O | H), c.level_flags[i]) << "level " << i + 1;
    EXPECT_TRUE(e->flags & kEntryLayersBuilt);
    EXPECT_FALSE(e->flags & kEntryWatching) << "no watchers without a context";
    EXPECT_EQ(scene_watchers(), 0);
    compositor_entry_release(e);
  }
}

TEST_F(LayersBuild, AShownLayerTakesItsLevelsSettings) {
  CompositorEntry* e = entry(0);
  uint8_t* s = level(0)->settings;
  const uint8_t bytes[12] = {200, 3, 10, 20, 30, 0, 0, 0, 90, 91, 0x81, 7};
  std::memcpy(s, bytes, sizeof bytes);
  level(0)->groups[2] = 0x55;
  ASSERT_EQ(compositor_layers_build(nullptr, list(), 0), STATUS_OK);
  const ColumnLayer* l = e->layers;
  EXPECT_EQ(l->opacity, 200);
  EXPECT_EQ(l->blur, 3);
  EXPECT_EQ(l->tint[0], 10);
  EXPECT_EQ(l->tint[2], 30);
  EXPECT_EQ(l->left_volume, 90);
  EXPECT_EQ(l->right_volume, 91);
  EXPECT_EQ(l->self_mask, 0x81);
  EXPECT_EQ(l->alpha_curve, 7);
  EXPECT_EQ(l->groups[2], 0x55u);
  EXPECT_EQ(watchers_of(level(0)), 1) << "the layer watches its level";
}

TEST_F(LayersBuild, AContextCountsRowsAndMakesItsFirstEntryCurrent) {
  entry(0);
  entry(10);
  start_unbuilt();
  ASSERT_EQ(list()->layers, nullptr);
  context.current_entry = entries[1].get();
  ASSERT_EQ(compositor_layers_build(&context, nullptr, 0), STATUS_OK);
  EXPECT_EQ(context.current_entry, list());
  EXPECT_EQ(context.layer_count, 2u + 2 * 7) << "an entry row and one row a shown level";
  for (auto& e : entries) {
    EXPECT_TRUE(e->flags & kEntryWatching);
    EXPECT_TRUE(e->flags & kEntryPalettesLoaded);
    EXPECT_EQ(e->context, &context);
    EXPECT_EQ(e->layers->context, &context);
  }
  EXPECT_EQ(scene_watchers(), 2);
  // A second build adds nothing and counts the same.
  context.current_entry = nullptr;
  ASSERT_EQ(compositor_layers_build(&context, nullptr, kLayersBuildHidden), STATUS_OK);
  EXPECT_EQ(context.layer_count, 2u + 2 * 7);
  EXPECT_EQ(context.current_entry, list());
  EXPECT_EQ(layers_of(list()->layers).size(), 7u);
  EXPECT_EQ(list()->hidden_layers, nullptr);
  EXPECT_EQ(watchers_of(level(0)), 2);
  EXPECT_EQ(scene_watchers(), 2);
}

TEST_F(LayersBuild, EmptyListsBuildNothing) {
  start();
  context.current_entry = reinterpret_cast<CompositorEntry*>(&context);
  context.layer_count = 5;
  EXPECT_EQ(compositor_layers_build(&context, nullptr, 0), STATUS_OK);
  EXPECT_EQ(context.current_entry, nullptr);
  EXPECT_EQ(context.layer_count, 0u);
  EXPECT_EQ(compositor_layers_build(nullptr, nullptr, kLayersBuildHidden), STATUS_OK);
  // With a context its own list is walked, not the one given.
  CompositorEntry* given = entry(0);
  EXPECT_EQ(compositor_layers_build(&context, given, 0), STATUS_OK);
  EXPECT_EQ(given->layers, nullptr);
  EXPECT_EQ(context.layer_count, 0u);
}

TEST_F(LayersBuild, ALayerThatCannotBeHadLeavesItsEntryUnbuilt) {
  for (bool with_context : {false, true}) {
    SCOPED_TRACE(with_context ? "with a context" : "without a context");
    entries.clear();
    entry(0);
    entry(10);
    if (with_context) start_unbuilt();
    CompositorContext* c = with_context ? &context : nullptr;
    fail_layer_after = 8 + 2;  // the second entry's third layer (the first has 8)
    EXPECT_EQ(compositor_layers_build(c, list(), kLayersBuildHidden), STATUS_NO_MEMORY);
    CompositorEntry* first = entries[0].get();
    CompositorEntry* second = entries[1].get();
    EXPECT_TRUE(first->flags & kEntryLayersBuilt) << "the entry before it stays built";
    EXPECT_EQ(layers_of(first->layers).size(), 7u);
    EXPECT_EQ(second->layers, nullptr);
    EXPECT_EQ(second->hidden_layers, nullptr);
    EXPECT_FALSE(second->flags & (kEntryLayersBuilt | kEntryWatching));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(watchers_of(level(i)), 1) << "only the first entry's, level " << i;
    EXPECT_EQ(scene_watchers(), with_context ? 1 : 0);
    if (with_context) EXPECT_EQ(context.current_entry, nullptr);
    // Memory back: the build completes.
    EXPECT_EQ(compositor_layers_build(c, list(), kLayersBuildHidden), STATUS_OK);
    EXPECT_EQ(layers_of(second->layers).size(), 7u);
    EXPECT_EQ(layers_of(second->hidden_layers).size(), 1u);
    for (auto& e : entries) compositor_entry_release(e.get());
    if (with_context) {
      compositor_free(&context);
      context_live = false;
    }
  }
}

}  // namespace

// The watchers a context installs: which scene messages turn it invalid, and the release of its
// layers when levels, x-sheets or the whole scene go away (run under AddressSanitizer, a
// pointer left into freed records shows here).
#include "tests/compositor/compositor_fixture.h"  // first: gtest before the X headers

#include "renderer/compositor_step.h"
#include "scene/scene_life.h"

namespace {

using Watchers = CompositorTest;

// The tests start a context, disturb what it watches by sending notifications or freeing records,
// and read the effect from the context's state, the recorder's count of changes and the pointers
// left in the entries. Entries must be set up before start(), which builds their layers and sets
// them watching. layer_count walks an entry's own list, so it also counts a detached layer that is
// still linked.
int layer_count(const CompositorEntry* e) {
  int n = 0;
  for (const ColumnLayer* l = e->layers; l; l = l->next) ++n;
  return n;
}

TEST_F(Watchers, SetUpBuildsOneLayerPerShownLevel) {
  // Without groups level 3 gets no layer, which leaves seven of the eight that the other tests
  // start with.
  level(3)->groups[0] = 0;
  entry(0);
  start();
  EXPECT_EQ(layer_count(entries[0].get()), 7);
  EXPECT_EQ(context.layer_count, 8u);
  EXPECT_EQ(entries[0]->layers->level, level(0));
  EXPECT_TRUE(entries[0]->flags & kEntryWatching);
}

TEST_F(Watchers, OnlyMessagesThatAlterPicturesInvalidate) {
  struct Case {
    int32_t flags;
    uint8_t tag, subtag;
    bool invalidates;
  } cases[] = {
      {kNotifyXsheetAttribute, 'P', 101, true},  {kNotifyXsheetAttribute, 'P', 100, false},
      {kNotifySceneAttribute, 'A', 3, true},     {kNotifySceneAttribute, 'A', 5, false},
      {kNotifyLevelAttribute, '_', 2, true},     {kNotifyLevelAttribute, 0, 0, true},
      {kNotifyColumnAdded, 'x', 0, true},        {kNotifyLevelsRead, 0, 0, false},
      {kNotifyColumnFreed, 0, 0, true},          {kNotifyXsheetAdded, 0, 0, false},
  };
  entry(0);
  for (const Case& c : cases) {
    start();
    // The count is compared with exactly 0 or 1, so changes from earlier cases must not carry
    // over.
    recorder.changes = 0;
    scene_notify(scene, c.flags, xsheet, c.tag, c.subtag);
    EXPECT_EQ(context.state == kStateInvalid, c.invalidates) << c.flags << " " << c.tag;
    EXPECT_EQ(recorder.changes, c.invalidates ? 1 : 0);
    // An invalid context stays invalid, so without a fresh one for each case those that expect no
    // effect would fail after the first.
    compositor_free(&context);
    context_live = false;
  }
}

TEST_F(Watchers, APaletteChangeInvalidatesOncePerNotification) {
  entry(0);
  start();
  scene_notify(scene, kNotifyXsheetAttribute, xsheet, 'P', 101);
  scene_notify(scene, kNotifyXsheetAttribute, xsheet, 'P', 101);
  // The second message counts too, although the context is already invalid by then.
  EXPECT_EQ(recorder.changes, 2);
  EXPECT_EQ(compositor_step(&context), STATUS_DAMAGED);
  EXPECT_EQ(compositor_step(&context), STATUS_DAMAGED) << "it stays invalid";
}

TEST_F(Watchers, AFreedLevelTakesItsLayerAlong) {
  entry(0);
  start();
  level_free(level(2));
  EXPECT_EQ(layer_count(entries[0].get()), 7);
  EXPECT_EQ(context.state, kStateInvalid);
  EXPECT_GE(recorder.changes, 1);
}

// The order matters: the change notification detaches the layer first, so freeing the level no
// longer removes it from the list, unlike in the test above.
TEST_F(Watchers, ALevelChangedThenFreedLeavesNoStaleWatcher) {
  entry(0);
  start();
  level_notify_watchers(level(1));
  EXPECT_EQ(context.state, kStateInvalid);
  level_free(level(1));
  // The detached layer stays in the list until the context is freed; its watcher record went
  // back with the level and must not be given back a second time.
  EXPECT_EQ(layer_count(entries[0].get()), 8);
  // Freed by hand because this is the step that would give the watcher record back a second time.
  compositor_free(&context);
  context_live = false;
  EXPECT_EQ(entries[0]->layers, nullptr);
}

TEST_F(Watchers, AnObjectChangeDropsHeldPictures) {
  entry(0);
  start();
  entries[0]->layers->held_picture = 0x80003000u;
  entries[0]->layers->next->held_picture = 0x80004000u;
  // The result tells whether anything was dropped, not how many: two held pictures give 1, and a
  // second call finds none and gives 0.
  EXPECT_EQ(compositor_proxies_drop(&context), 1);
  EXPECT_EQ(compositor_proxies_drop(&context), 0);
  entries[0]->layers->held_picture = 0x80003000u;
  entries[0]->layers->next->held_picture = 0x80004000u;
  // Only the layer holding this very object loses its picture, yet the whole context turns
  // invalid.
  scene_notify_object(scene, 0x80003000u);
  EXPECT_EQ(entries[0]->layers->held_picture, 0u);
  EXPECT_EQ(entries[0]->layers->next->held_picture, 0x80004000u);
  EXPECT_EQ(context.state, kStateInvalid);
}

TEST_F(Watchers, ADestroyedSceneLeavesNoPointerIntoIt) {
  entry(0);
  entry(5);
  start();
  scene_release(scene);
  scene = nullptr;
  EXPECT_EQ(context.state, kStateInvalid);
  for (auto& e : entries) {
    EXPECT_EQ(e->xsheet, nullptr);
    EXPECT_EQ(e->layers, nullptr);
    EXPECT_FALSE(e->flags & kEntryWatching);
  }
  // The context outlives its scene, and a step must still return without reaching into it.
  EXPECT_EQ(compositor_step(&context), STATUS_DAMAGED);
}

TEST_F(Watchers, AFreedXsheetLeavesNoPointerIntoIt) {
  XsheetRecord* other = xsheet_new(scene, "other", xsheet, 2);
  ASSERT_NE(other, nullptr);
  // Set before start(), so that the layers and watchers are built on the x-sheet that is freed,
  // while the scene itself lives on.
  entry(0)->xsheet = other;
  start();
  xsheet_free(other);
  EXPECT_EQ(context.state, kStateInvalid);
  EXPECT_EQ(entries[0]->xsheet, nullptr);
  EXPECT_EQ(entries[0]->layers, nullptr);
}

}  // namespace

// Shader runs: option lookup with sliders, level slots and work pictures, the end step that
// links new level records into the picture item, error reports of failing commands, and the
// watcher relink after a run that replaced the picture.
#include "tests/vector/run_fixture.h"

#include "scene/object_paths.h"
#include "scene/picture_swap.h"
#include "tests/support/thread_count.h"
#include "vector/shader_random.h"

namespace {

// Runs compiled scripts on a picture item and reads back the levels stored in it. A run loads
// level slots into the target and overlay buffers, and the finish step stores the target and links
// new records into the item. Some tests do that by hand after a run: they swap the picture in,
// load slots, change a buffer or the program, and call the finish step themselves. The last two
// drive long scripts through the whole path.
TEST_F(RunTest, OptionsReadSlidersWithModifiers) {
  struct Case {
    const char* option;
    uint32_t alpha;
    uint32_t expected;
  } cases[] = {
      {"%A=ALPHA*8", 255, 2040}, {"%A=ALPHA*8+0", 255, 2040}, {"%A=ALPHA+10", 250, 255},
      {"%A=ALPHA-10", 5, 0},     {"%A=ALPHA/3-1", 30, 9},     {"%A7", 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    state->pen_colour = c.alpha << 24 | 0x123456;
    ASSERT_EQ(compile(std::string("MAPLEVEL 1 ") + c.option + ";"), STATUS_OK);
    const uint32_t* words = program()->first_command->second->words;
    // 250 + 10 is held at 255 and 5 - 10 at 0, yet 255 * 8 gives 2040 even with +0 behind it, so a
    // multiplied value may pass 255. A letter that is not in the words gives the caller's default,
    // 99.
    EXPECT_EQ(shader_option(program(), 'A', words, 99), c.expected);
    EXPECT_EQ(shader_option(program(), 'B', words, 99), 99u);
  }
  // Four different bytes show which part of the pen colour each slider reads.
  state->pen_colour = 0x01020304;
  ASSERT_EQ(compile("MAPEDGES 1 %A=RED %S=GREEN %L=BLUE;"), STATUS_OK);
  const uint32_t* words = program()->first_command->second->words;
  EXPECT_EQ(shader_option(program(), 'A', words, 0), 2u);
  EXPECT_EQ(shader_option(program(), 'S', words, 0), 3u);
  EXPECT_EQ(shader_option(program(), 'L', words, 0), 4u);
}

TEST_F(RunTest, RunWithoutPictureAnswers14) {
  ASSERT_EQ(compile("PARSEMAP;"), STATUS_OK);
  EXPECT_EQ(shader_run(&window), STATUS_DENIED);
  // An item that is there but is not a picture gets the same answer as no item at all.
  state->current_item_id = make("plain", 'S');
  EXPECT_EQ(shader_run(&window), STATUS_DENIED);
  EXPECT_EQ(shader_compile(&window, state, kShaderRun), STATUS_DENIED);
}

TEST_F(RunTest, EmptyLevelsLoadTransparent) {
  picture(5, 3, {});
  ASSERT_EQ(compile("MAPLEVEL 1;"), STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  ShaderProgram* p = program();
  // Slots count from 0, one below the level number in a script. Slot 9 is the last valid one, and
  // 10 is refused below.
  for (int slot : {0, 7, 9}) {
    ASSERT_EQ(shader_level_load(p, level_word(uint32_t(slot)), kLoadExpanded), STATUS_OK);
    for (int64_t i = 0; i < 15; ++i) EXPECT_EQ(p->overlay.buffer[i], T);
  }
  EXPECT_EQ(shader_level_load(p, 10u << 8 | 2, 0), STATUS_DAMAGED);
}

TEST_F(RunTest, OverlayOfTheTargetSlotStoresTheTargetFirst) {
  const std::vector<uint32_t> raw(12, 0xFF112233);
  picture(4, 3, {{0, raw}});
  ASSERT_EQ(compile("PARSEMAP;"), STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  ShaderProgram* p = program();
  picture_swap_in(scene, p->current_object);
  ASSERT_EQ(shader_level_load(p, level_word(0), kLoadTarget | kLoadExpanded), STATUS_OK);
  EXPECT_EQ(p->target_slot, 0u);
  // The target was loaded expanded, so index 5 is plainly the pixel at x 1, y 1.
  p->target.buffer[5] = 0xFF000000;
  // Slot 0 is still held as the changed target. It has to be stored before the overlay reads it,
  // or the overlay would show the old pixel.
  ASSERT_EQ(shader_level_load(p, level_word(0), kLoadExpanded), STATUS_OK);
  EXPECT_EQ(p->target_slot, kShaderNoSlot);
  EXPECT_EQ(p->overlay.buffer[5], 0xFF000000u);
  EXPECT_EQ(p->overlay.buffer[4], 0xFF112233u);
  // Loaded without kLoadExpanded, the target stays run-coded and is flagged so; the finish step
  // has to store it from that form.
  ASSERT_EQ(shader_level_load(p, level_word(0), kLoadTarget), STATUS_OK);
  EXPECT_EQ(p->overlay_slot, kShaderNoSlot);
  EXPECT_TRUE(p->run_flags & kShaderTargetRuns);
  ASSERT_EQ(shader_run_finish(&window, p), STATUS_OK);
  std::vector<uint32_t> expected = raw;
  expected[5] = 0xFF000000;
  EXPECT_EQ(level_pixels(p->current_object, 0, 4, 3), expected);
}

TEST_F(RunTest, UnchangedTargetIsStoredAsANewRecordOfTheSamePixels) {
  std::vector<uint32_t> raw(20, T);
  raw[7] = 0xFF00FF00;
  const ObjectId id = picture(5, 4, {{0, raw}});
  ASSERT_EQ(compile("PARSEMAP;"), STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  AttributeRecord* before = program()->slot_records[0];
  picture_swap_in(scene, id);
  ASSERT_EQ(shader_level_load(program(), level_word(0), kLoadTarget), STATUS_OK);
  ASSERT_EQ(shader_run_finish(&window, program()), STATUS_OK);
  EXPECT_EQ(level_pixels(id, 0, 5, 4), raw);
  // The old pointer is compared but not read, since its record may be gone. The single level in
  // the order shows that the new record took its place.
  EXPECT_NE(program()->slot_records[0], before);
  EXPECT_EQ(level_order(id), std::vector<int>{0});
}

TEST_F(RunTest, NewLevelsKeepDescendingOrderAndScratchLevelsAreDropped) {
  std::vector<uint32_t> raw(9, 0xFF203040);
  const ObjectId id = picture(3, 3, {{1, raw}, {4, raw}});
  ASSERT_EQ(compile("MAPLEVEL 2; MAPTEST 4; MAPTEST 1; MAPTEST 9; MAPTEST 6;"), STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  // Levels 1 and 4 were there before; MAPTEST 6, 4 and 1 add 5, 3 and 0. MAPTEST 9 writes slot 8,
  // which does not fit the three level bits of a record and is dropped.
  EXPECT_EQ(level_order(id), (std::vector<int>{5, 4, 3, 1, 0}));
}

TEST_F(RunTest, LevelFlagsBecomeTheHeaderMask) {
  std::vector<uint32_t> raw(4, 0xFF203040);
  const ObjectId id = picture(2, 2, {{0, raw}, {3, raw}});
  AttributeRecord* head = object_head(object_slot_find(scene, id));
  for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next)) {
    // Bit 0 is a flag beside the level number in bits 3 to 5, so setting it does not move the
    // record to another level.
    if (r->tag == 'F' && ((r->subtag >> 3) & 7) == 3) r->subtag |= 1;
  }
  ASSERT_EQ(compile("MAPLEVEL 1; MAPTEST 1;"), STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  auto* header = static_cast<uint8_t*>(attribute_find(head->next, 'H', 0, nullptr));
  // The flag of level 3 becomes bit 3 of the last header byte, which picture() had set to zero.
  EXPECT_EQ(header[7], 1u << 3);
  EXPECT_TRUE(header[6] & 0x10);
}

TEST_F(RunTest, FailingCommandReportsItsLineAndLeavesThePicture) {
  std::vector<uint32_t> raw(4, 0xFF203040);
  const ObjectId id = picture(2, 2, {{0, raw}});
  ASSERT_EQ(compile("PARSEMAP;\nPARSEMAP;\n\nMAPTEST 1;"), STATUS_OK);
  EXPECT_EQ(shader_run(&window), STATUS_DENIED);
  EXPECT_STREQ(program()->error_text, "runtime error");
  EXPECT_EQ(program()->line, 4u);
  EXPECT_EQ(level_pixels(id, 0, 2, 2), raw);
}

TEST_F(RunTest, ReplacedPictureRelinksTheWatcherAtTheHead) {
  std::vector<std::string> log;
  LoggingWatcher ours, other;
  ours.attach(scene, "ours", &log);
  other.attach(scene, "other", &log);
  window.watcher = &ours;
  std::vector<uint32_t> raw(4, 0xFF203040);
  picture(2, 2, {{0, raw}});
  const ObjectId replacement = make("pic2", 'P');
  ASSERT_EQ(compile("PARSEMAP;"), STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  // The later checks mean something only if the other watcher is at the head before the finish
  // step.
  ASSERT_NE(scene->watchers, &ours);
  state->flags = 0x4 | 0x4000000;
  // Stands in for a script that replaced the picture: the program now points at another item than
  // the one the run began with.
  program()->current_object = replacement;
  picture_swap_in(scene, replacement);
  ASSERT_EQ(shader_run_finish(&window, program()), STATUS_OK);
  EXPECT_EQ(scene->watchers, &ours);
  EXPECT_EQ(state->flags, kPictureFlagShaderReplaced);
  EXPECT_NE(std::find(log.begin(), log.end(), "other:contents " + std::to_string(replacement)),
            log.end());
}

}  // namespace

namespace {

TEST_F(RunTest, AScriptUsingEveryCommandRuns) {
  std::vector<uint32_t> raw(16 * 12, T);
  for (int y = 3; y < 9; ++y) {
    // The shape covers x 4 to 11 and y 3 to 8, opaque on the left and partly transparent on the
    // right, with an empty border around it.
    for (int x = 4; x < 12; ++x) raw[size_t(y * 16 + x)] = x < 8 ? 0xFF112233 : 0xC0445566;
  }
  const ObjectId id = picture(16, 12, {{0, raw}, {1, raw}});
  ASSERT_EQ(compile("MAPCLEAR; MAPLEVEL 1; MAPREMAIN 2; MAPEDGES 1; MAPOUTLINE 1 %P0; PARSEMAP;\n"
                    "BUMPMAP 1 %C5 (@); SKETCHMAP 1 %W3 (@); OILIFY %R60;\n"
                    "REMAP 2 *A1; RECOLOR 2 *A2; FILTER 2 1 *=; UNPALETTE 2;\n"
                    "STROKE 3 %S8 (*); VECTOR (*); BLOW %S2; MAPVECTOR %F1 (@);\n"
                    "PATCHER 3; NORM 3; MIRROR 3; CLEAR 4; SWAP 3; SWAP 3; OVER 3 2;\n"
                    "MAPTEST 5 (@); NEW all_; MAPTEST 1;"),
            STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  EXPECT_EQ(level_order(id), (std::vector<int>{4, 2, 1, 0}));
  // The filled grown outline shows in MAPTEST's picture; the new item holds the map as well.
  const std::vector<uint32_t> shown = level_pixels(id, 4, 16, 12);
  // This pixel, x 6 and y 5, lies inside the shape, while index 0 is a corner outside it.
  EXPECT_NE(shown[size_t(5 * 16 + 6)], T);
  EXPECT_EQ(shown[0], T);
  PathContext context = path_context_root(scene);
  // NEW puts its prefix before the old name, so pic becomes all_pic. The MAPTEST 1 after it draws
  // there, which gives the new item its one level.
  ObjectSlot* made = path_context_find(&context, "all_pic");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(level_order(object_id_of(made)), std::vector<int>{0});
}

TEST_F(RunTest, TheScriptOfEveryCommandGivesTheSamePicturesForASeedOnAnyThreadCount) {
  std::vector<uint32_t> raw(24 * 18, T);
  for (int y = 2; y < 15; ++y) {
    for (int x = 3; x < 21; ++x) raw[size_t(y * 24 + x)] = (x * 7 + y * 3) % 5 ? 0xFF112233 + uint32_t(x) : 0x90445566;
  }
  const std::string script =
      "MAPCLEAR; MAPLEVEL 1; MAPEDGES 1; BUMPMAP 1 %R40 %C5 %A2 (@); SKETCHMAP 1 %R20 %W3 %V40 %U20 %E90 (@);"
      "OILIFY %A100 %R90; STROKE 2 %S8 %R40 %F60 (*); VECTOR %L3 %S100 (*); BLOW %S2 %R5;"
      "MAPVECTOR %F1 (@); MAPTEST 3 (@); RECOLOR 1 *A1; NORM 2; MIRROR 2 %V1; PATCHER 2; OVER 3 2 1;";
  std::vector<std::vector<uint32_t>> results[3];
  for (int run = 0; run < 3; ++run) {
    // Runs 0 and 1 share a seed but not a thread count; runs 1 and 2 share the thread count but
    // not the seed. Each difference is thus tested alone.
    Threads threads(run == 0 ? 1 : 4);
    const ObjectId id = picture(24, 18, {{0, raw}}, ("pic" + std::to_string(run)).c_str());
    shader_random_set(run < 2 ? 4242 : 99);
    ASSERT_EQ(compile(script), STATUS_OK);
    ASSERT_EQ(shader_run(&window), STATUS_OK);
    for (int k = 0; k < 3; ++k) results[run].push_back(level_pixels(id, k, 24, 18));
  }
  // The seed is set back so that later tests do not inherit it.
  shader_random_set(0);
  EXPECT_EQ(results[0], results[1]);
  EXPECT_NE(results[0], results[2]);  // another seed lays other strokes
  // Two missing levels would compare equal as empty lists, so each level must also hold pixels.
  for (int k = 0; k < 3; ++k) EXPECT_FALSE(results[0][size_t(k)].empty()) << k;
}

}  // namespace

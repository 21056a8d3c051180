// The player's own services: the window title from its entries, the position slider and frame
// field kept in step with the frame on screen, and the arithmetic of the render-ahead gauge's
// remaining-time text.
#include <gtest/gtest.h>

#include "tests/player/player_services_fixture.h"

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "gui/text_input.h"
#include "player/playback.h"
#include "player/player_services.h"
#include "player/render_progress.h"
#include "scene/movie_record.h"
#include "scene/scene_record.h"

namespace {

using PlayerServicesTest = PlayerFixture;

TEST_F(PlayerServicesTest, TheTitleNamesTheSceneOrThePlaylist) {
  auto player = std::make_unique<PlayerWindow>();
  PlayerWindow& p = *player;
  std::memset(static_cast<void*>(&p), 0, sizeof p);
  MovieRecord movie{};
  SceneRecord scene{};
  XsheetRecord xsheet{};
  char movie_name[] = "Sunday", scene_name[] = "sc12", xsheet_name[] = "A";
  std::string long_name(300, 'x');
  movie.name = movie_name;
  scene.name = scene_name;
  scene.movie = &movie;
  xsheet.scene = &scene;
  xsheet.name = xsheet_name;
  CompositorEntry empty{}, first{}, second{};
  first.xsheet = &xsheet;
  second.xsheet = &xsheet;
  struct Case {
    CompositorEntry* entries;
    char* scene_name;
    char* xsheet_name;
    std::string title;
  };
  const Case cases[] = {
      {&first, scene_name, xsheet_name, "Playback: scene \"sc12\" (A)"},
      {&empty, scene_name, xsheet_name, "Playback: scene \"sc12\" (A)"},  // the first with an x-sheet
      {&first, nullptr, nullptr, "Playback: scene \"?\" (?)"},
      {nullptr, scene_name, xsheet_name, ""},
  };
  for (const Case& c : cases) {
    empty.next = c.entries == &empty ? &first : nullptr;
    first.next = nullptr;
    scene.name = c.scene_name;
    xsheet.name = c.xsheet_name;
    p.entries = c.entries;
    player_title_build(&p);
    EXPECT_EQ(std::string(p.title), c.title);
    EXPECT_EQ(p.window.title, p.title);
  }
  // Two entries: the movie's playlist.
  scene.name = scene_name;
  xsheet.name = xsheet_name;
  first.next = &second;
  p.entries = &first;
  player_title_build(&p);
  EXPECT_EQ(std::string(p.title), "Playback: playlist of movie \"Sunday\"");
  // A name longer than the title's buffer is cut inside it.
  first.next = nullptr;
  scene.name = long_name.data();
  player_title_build(&p);
  EXPECT_LT(std::strlen(p.title), sizeof p.title);
  EXPECT_EQ(std::string(p.title).rfind("Playback: scene \"xxx", 0), 0u) << p.title;
}

TEST_F(PlayerServicesTest, ThePositionAndTheFrameFieldFollowTheFrame) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 8, 5, 10), STATUS_OK);
  ASSERT_EQ(player_.play.first, 5u);
  ASSERT_EQ(player_.play.end, 15u);
  struct Case {
    uint32_t current;
    bool editing;
    uint32_t position, field;
  };
  const Case cases[] = {
      {8, false, 3, 9},   // from the range's first frame; the field counts from 1
      {14, false, 9, 15},  // the last frame
      {2, false, 0, 3},   // before the range: the slider at its start
      {12, true, 7, 3},   // a field being edited keeps what is typed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("frame " + std::to_string(c.current));
    player_.play.current = c.current;
    player_.frame_value.maximum = 0;
    if (c.editing) player_.frame_field.input_flags |= INPUT_EDITING;
    player_position_update(&player_);
    EXPECT_EQ(player_.position_value.position, c.position);
    EXPECT_EQ(player_.position_value.total, 9u) << "the range's frames after the first";
    EXPECT_EQ(player_.frame_value.magnitude, c.field);
    EXPECT_EQ(player_.frame_value.maximum, 15u) << "the end frame is the field's largest";
  }
  player_.frame_field.input_flags &= ~INPUT_EDITING;
}

TEST(RenderProgressTest, TheProgressByteOfTheFramesComposed) {
  struct Case {
    uint32_t done, span, byte;
  };
  const Case cases[] = {
      {0, 0, 0},          {5, 0, 0},         {0, 40, 0},          {20, 40, 128},
      {39, 40, 249},      {40, 40, 255},     {1, 3, 85},          {0x400000, 0x800000, 128},
      {0xFFFFFF, 0x1000000, 255},
  };
  for (const Case& c : cases)
    EXPECT_EQ(render_progress_byte(c.done, c.span), c.byte) << c.done << " of " << c.span;
}

TEST(RenderProgressTest, TheEstimateHoldsAgainstSmallRises) {
  struct Case {
    int64_t shown, elapsed;
    uint32_t progress;
    int64_t estimate;
  };
  const Case cases[] = {
      {0, 0, 100, 300},  // no time has passed
      {0, 10, 0, 300},   // nothing composed yet
      {0, 10, 51, 42},   // 10 × 255 / 51 − 10 + 2
      {40, 10, 51, 40},  // a rise within an eighth plus 2 seconds: the shown one stays
      {36, 10, 51, 36},  // 36 + 36 / 8 + 2 = 42: just within
      {35, 10, 51, 42},  // 35 + 35 / 8 + 2 = 41: the rise is taken
      {60, 10, 51, 42},  // a fall is always taken
  };
  for (const Case& c : cases)
    EXPECT_EQ(render_estimate_next(c.shown, c.elapsed, c.progress), c.estimate)
        << c.shown << " " << c.elapsed << " " << c.progress;
}

TEST(RenderProgressTest, TheTotalScalesTheBytesStoredToTheWholeRange) {
  struct Case {
    uint64_t stored;
    uint32_t progress;
    uint64_t total;
  };
  const Case cases[] = {
      {0, 100, 0},
      {1000, 0, 0},
      {1000, 255, 1000},
      {1000, 51, 5000},
      {1001, 128, 1994},  // 1001 × 255 / 128, rounded down
      {uint64_t(1) << 62, 255, uint64_t(1) << 62},  // no overflow of the product
  };
  for (const Case& c : cases)
    EXPECT_EQ(render_total_bytes(c.stored, c.progress), c.total) << c.stored << " at " << c.progress;
}

// Going to a frame with a level selects the level's row in the layer list: the entry's row
// first, then its levels in order.
TEST_F(PlayerServicesTest, GoingToAFrameWithALevelSelectsItsRow) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
  view_goto_frame(&player_, 6, scene_.level(2));
  EXPECT_EQ(player_.play.current, 6u);
  EXPECT_EQ(player_.list_value.choice, 3u) << "rows: the entry, levels 0, 1, 2";
  view_goto_frame(&player_, 99, scene_.level(0));
  EXPECT_EQ(player_.play.current, kSceneFrames - 1) << "clamped to the last frame";
  EXPECT_EQ(player_.list_value.choice, 1u);
  // Without a level, or with one that has no row, the selection stays.
  view_goto_frame(&player_, 3);
  EXPECT_EQ(player_.list_value.choice, 1u);
  scene_.level(4)->groups[0] &= ~1u;
  view_goto_frame(&player_, 4, scene_.level(4));
  EXPECT_EQ(player_.play.current, 4u);
  EXPECT_EQ(player_.list_value.choice, 1u);
}

// Playing slowly (at most ten frames a second) the owner hears of every frame, also of the
// frames inside a hold, where nothing is composed.
TEST_F(PlayerServicesTest, PlayingSlowlyTellsTheOwnerOfEveryFrame) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
  struct Log {
    PlayerFrameCallback callback{record, nullptr};
    std::set<int32_t> frames;
    static void record(PlayerFrameCallback* self, PlayerWindow*, int32_t frame) {
      reinterpret_cast<Log*>(self)->frames.insert(frame);
    }
  } log;
  player_.frame_callback = &log.callback;
  player_speed_changed(&player_, 70);  // about 8 frames a second
  ASSERT_LE(player_.play.effective_rate, 2560u);
  std::vector<Step> steps = focus_player();
  steps.push_back({[&] {
                     player_play(&player_, 0);
                     return (player_.play.flags & kPlayPlaying) != 0;
                   }});
  steps.push_back({[&] { return !(player_.play.flags & kPlayPlaying); }});
  EXPECT_TRUE(run_steps(steps, 20000));
  int inside_holds = 0;
  for (int32_t f : log.frames) inside_holds += f % 4 != 0;
  EXPECT_GE(log.frames.size(), size_t(kSceneFrames) * 3 / 4) << "nearly every frame";
  EXPECT_GE(inside_holds, 8) << "frames inside the holds are told too";
  EXPECT_TRUE(log.frames.count(kSceneFrames - 1)) << "and the last";
}

}  // namespace

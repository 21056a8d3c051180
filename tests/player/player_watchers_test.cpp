// The player's watchers on a real scene under the player's own event loop: a level's display
// settings and visibility are taken into its layer in place, a freed level's picked row is
// forgotten, the x-sheet's frame format brings its rate and aspect, the scene going away
// closes the player, the movie and the display's colour curves have the frame shown again, and
// the level's marks reach its layer when the layers are built.
#include <gtest/gtest.h>

#include "tests/player/player_fixture.h"

#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "camera/column_layer.h"
#include "display/view_colour.h"
#include "player/player_layer_menu.h"
#include "scene/exposure_column.h"
#include "scene/movie_watchers.h"
#include "scene/scene_life.h"
#include "scene/scene_list.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/xsheet_format.h"

namespace {

using namespace player_test;

class PlayerWatchersTest : public PlayerWindowTest {
 protected:
  // The steps of one change: the player settled, the change, the idle pass served it.
  void change_steps(std::vector<Step>* steps, std::function<void()> change,
                    std::function<void()> after) {
    steps->push_back({[this] { return !player_.contents_changed; }});
    steps->push_back({[change] {
                        change();
                        return true;
                      }, 10});
    steps->push_back({[this] { return !player_.contents_changed; }, 10});
    steps->push_back({[after] {
                        after();
                        return true;
                      }, 20});
  }
  ColumnLayer* bar_layer() { return player_.rows[2].layer; }
  ColumnLayer* background_layer() { return player_.rows[1].layer; }
};

// A shown level's new opacity is copied into its layer in place (the layers are not built
// again); switched off in the x-sheet the same layer moves to the hidden list, its picture
// leaves the frame and its row goes.
TEST_F(PlayerWatchersTest, DisplaySettingsAndVisibilityAreTakenIntoTheLayerInPlace) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 3, 0, 0), STATUS_OK);
  ColumnLayer* layer = bar_layer();
  ColumnLayer* background = background_layer();
  ASSERT_NE(layer, nullptr);
  ColumnEntry* level = layer->level;
  const uint8_t opacity = level->settings[0];
  const uint32_t rows = player_.row_count;
  struct Seen {
    bool in_shown, in_hidden, bar;
    uint8_t opacity;
    uint32_t rows;
    bool background_kept;
  };
  std::vector<Seen> seen;
  auto note = [&] {
    Seen s{};
    CompositorEntry* e = player_.context.entries;
    for (ColumnLayer* l = e->layers; l; l = l->next) s.in_shown |= l == layer;
    for (ColumnLayer* l = e->hidden_layers; l; l = l->next) s.in_hidden |= l == layer;
    s.bar = view_white_bar();
    s.opacity = layer->opacity;
    s.rows = player_.row_count;
    s.background_kept = e->layers == background;
    seen.push_back(s);
  };
  std::vector<Step> steps = focus_player();
  change_steps(&steps, [&] {
    level->settings[0] = uint8_t(opacity ^ 0x10);
    level_notify_watchers(level);
  }, note);
  change_steps(&steps, [&] {
    level->groups[0] &= ~1u;
    level_notify_watchers(level);
  }, note);
  EXPECT_TRUE(run_steps(steps, 6000));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].in_shown);
  EXPECT_EQ(seen[0].opacity, uint8_t(opacity ^ 0x10)) << "the new opacity reached the layer";
  EXPECT_FALSE(seen[0].bar) << "the bar is composed again with its new opacity";
  EXPECT_EQ(seen[0].rows, rows);
  EXPECT_FALSE(seen[1].in_shown);
  EXPECT_TRUE(seen[1].in_hidden) << "the same layer went to the hidden list";
  EXPECT_FALSE(seen[1].bar) << "a level switched off leaves the frame";
  EXPECT_EQ(seen[1].rows, rows - 1);
  for (const Seen& s : seen) EXPECT_TRUE(s.background_kept) << "the other layers stay as built";
}

// A freed level's layer goes at once: the row picked with it is forgotten (after the layers are
// built again that row names another level), and the frame shows the rest.
TEST_F(PlayerWatchersTest, AFreedLevelForgetsThePickedRowOfItsLayer) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 3, 0, 0), STATUS_OK);
  ColumnEntry* bar_level = bar_layer()->level;
  player_.composed_row = 2;
  bool bar = true;
  int32_t composed = 0;
  uint32_t colour = 0;
  std::vector<Step> steps = focus_player();
  change_steps(&steps, [&] {
    level_free(bar_level);
    composed = player_.composed_row;
  }, [&] {
    bar = view_white_bar();
    colour = view_colour();
  });
  EXPECT_TRUE(run_steps(steps, 4000));
  EXPECT_EQ(composed, -1) << "the picked row named the freed layer";
  EXPECT_FALSE(bar);
  EXPECT_EQ(colour, kRed);
}

// The x-sheet's frame format: a new rate becomes the player's and the context's with its speed
// text; a new aspect has the frames composed in it. The layers stay as built.
TEST_F(PlayerWatchersTest, TheFrameFormatBringsItsRateAndAspect) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 3, 0, 0), STATUS_OK);
  ColumnLayer* background = background_layer();
  XsheetRecord* xsheet = scene_.list()->xsheet;
  ASSERT_EQ(player_.context.frame_aspect, 37449u);
  struct Seen {
    uint32_t rate, context_rate;
    std::string text;
    uint32_t aspect;
    bool kept;
  };
  std::vector<Seen> seen;
  auto note = [&] {
    seen.push_back({player_.play.rate, player_.context.sound.frame_rate, player_.speed_text,
                    player_.context.frame_aspect, player_.context.entries->layers == background});
  };
  std::vector<Step> steps = focus_player();
  change_steps(&steps, [&] {
    FrameFormat f{};
    xsheet_format_get(xsheet, &f);
    f.speed = 3200;
    EXPECT_EQ(xsheet_format_set(xsheet, &f), STATUS_OK);
  }, note);
  change_steps(&steps, [&] {
    FrameFormat f{};
    xsheet_format_get(xsheet, &f);
    f.aspect = 41943;  // 16:9
    EXPECT_EQ(xsheet_format_set(xsheet, &f), STATUS_OK);
  }, note);
  EXPECT_TRUE(run_steps(steps, 6000));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].rate, 3200u);
  EXPECT_EQ(seen[0].context_rate, 3200u);
  EXPECT_NE(seen[0].text.find("12.5"), std::string::npos) << seen[0].text;
  EXPECT_EQ(seen[0].aspect, 37449u) << "the rate alone keeps the frames' aspect";
  EXPECT_EQ(seen[1].aspect, 41943u) << "the frames are composed in the new aspect";
  for (const Seen& s : seen) EXPECT_TRUE(s.kept);
}

// The scene going away closes the player at the next idle pass, with nothing of it left
// pointing into the scene.
TEST_F(PlayerWatchersTest, TheSceneGoingAwayClosesThePlayer) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 3, 0, 0), STATUS_OK);
  CompositorEntry* entry = scene_.list();
  std::vector<Step> steps = focus_player();
  steps.push_back({[&] {
                     SceneWatcher* w = &entry->scene_watch;
                     list_unlink(w);  // as the scene does before telling
                     w->destroy(w);
                     EXPECT_EQ(entry->xsheet, nullptr);
                     EXPECT_EQ(entry->layers, nullptr);
                     return true;
                   }, 10});
  // The engine's loop ends with its last window.
  steps.push_back({[&] { return !player_.open; }, 10});
  run_steps(steps, 4000);
  EXPECT_FALSE(player_.open);
  EXPECT_FALSE(player_.window.flags & WINDOW_OPEN);
}

// A change of the movie builds the title again; new colour curves of the display have the frame
// shown again.
TEST_F(PlayerWatchersTest, TheMovieAndTheColourCurvesShowTheFrameAgain) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 3, 0, 0), STATUS_OK);
  SceneRecord* scene = scene_.list()->xsheet->scene;
  std::string title;
  bool colour_pending = false;
  std::vector<Step> steps = focus_player();
  steps.push_back({[&] { return !player_.contents_changed; }});
  steps.push_back({[&] {
                     EXPECT_TRUE(name_buffer_set(&scene->name, "renamed_scene"));
                     movie_notify(scene->movie, kMovieScenesChanged);
                     title = player_.title;
                     return true;
                   }, 10});
  steps.push_back({[&] { return !player_.contents_changed; }, 10});
  steps.push_back({[&] {
                     // The display's "Window" curves are switched on with a darker middle.
                     GammaRecord curves{};
                     EXPECT_EQ(view_colour_tables(&curves, kColourTablesRead, nullptr), STATUS_OK);
                     curves.block = nullptr;
                     curves.flags |= kGammaSet1;
                     curves.curves[0][1] = 100;
                     EXPECT_EQ(view_colour_tables(&curves, kColourTablesSet, nullptr), STATUS_OK);
                     colour_pending = player_.contents_changed;
                     return true;
                   }, 10});
  steps.push_back({[&] { return !player_.contents_changed; }, 10});
  EXPECT_TRUE(run_steps(steps, 4000));
  EXPECT_NE(title.find("renamed_scene"), std::string::npos) << title;
  EXPECT_TRUE(colour_pending);
}

// In full screen the player also hears of the display's "Fullscreen" curves, however full
// screen was entered; in the window, and after leaving full screen, it hears of the window's
// curves only.
TEST_F(PlayerWatchersTest, FullScreenHearsTheFullScreenCurves) {
  GammaRecord kept{};
  ASSERT_EQ(view_colour_tables(&kept, kColourTablesRead, nullptr), STATUS_OK);
  kept.block = nullptr;
  uint8_t middle = 90;
  // A new middle for the "Fullscreen" curve set; answers whether the player heard of it.
  auto full_screen_curves_changed = [&] {
    GammaRecord curves = kept;
    curves.flags |= kGammaSet2;
    curves.curves[1][1] = ++middle;
    EXPECT_EQ(view_colour_tables(&curves, kColourTablesSet, nullptr), STATUS_OK);
    return player_.contents_changed;
  };
  const std::function<void()> enter[] = {
      [this] { click_player(player_.full_box.gadget); },
      [this] { player_action(&player_, 0x20014, false); },  // "pl_launch_fullscr"
      [this] { player_action(&player_, 0x20015, false); },  // "pl_fullscr_continue"
  };
  for (size_t i = 0; i < std::size(enter); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 3, 0, 0), STATUS_OK);
    bool in_window = true, in_full_screen = false, after = true;
    std::vector<Step> steps = focus_player();
    steps.push_back({[&] { return !player_.contents_changed; }, 10});
    steps.push_back({[&] {
                       in_window = full_screen_curves_changed();
                       enter[i]();
                       return true;
                     }, 10});
    steps.push_back({[&] { return player_.full_screen && !player_.contents_changed; }, 10});
    steps.push_back({[&] {
                       in_full_screen = full_screen_curves_changed();
                       return true;
                     }, 10});
    steps.push_back({[&] { return !player_.contents_changed; }, 10});
    steps.push_back({[&] {
                       player_fullscreen_leave(&player_);
                       return true;
                     }, 10});
    steps.push_back({[&] { return !player_.full_screen && !player_.contents_changed; }, 10});
    steps.push_back({[&] {
                       after = full_screen_curves_changed();
                       return true;
                     }, 10});
    EXPECT_TRUE(run_steps(steps, 4000));
    EXPECT_FALSE(in_window);
    EXPECT_TRUE(in_full_screen);
    EXPECT_FALSE(after);
    player_close(&player_);
  }
  EXPECT_EQ(view_colour_tables(&kept, kColourTablesSet, nullptr), STATUS_OK);
}

// The level's marks set after opening stay through later builds of the layers (only the first
// preparation clears them): the hidden mark switches the layer off, and the original-resolution
// mark becomes the layer's own mark when "Original pictures" exists.
TEST_F(PlayerWatchersTest, MarksSetAfterOpeningReachTheLayersBuiltAgain) {
  struct Case {
    bool present;  // "Original pictures" exists
    uint32_t marks;
    bool bar;
    uint32_t own;
  };
  const Case cases[] = {{true, kLevelPlayerOriginal, true, 1},
                        {false, kLevelPlayerOriginal, true, 0},
                        {true, kLevelPlayerHidden, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.present << " " << c.marks);
    ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 3, 0, 0), STATUS_OK);
    player_.original_present = c.present;
    XsheetRecord* xsheet = scene_.list()->xsheet;
    ColumnEntry* level = bar_layer()->level;
    uint32_t marks = 0, own = 99;
    bool bar = !c.bar;
    std::vector<Step> steps = focus_player();
    change_steps(&steps, [&] {
      level->flags |= c.marks;
      xsheet_notify_flags(xsheet, kXsheetWatchLevels);
    }, [&] {
      marks = level->flags & (kLevelPlayerHidden | kLevelPlayerOriginal);
      own = bar_layer() ? bar_layer()->keep_picture & 1 : 99;
      bar = view_white_bar();
    });
    EXPECT_TRUE(run_steps(steps, 4000));
    EXPECT_EQ(marks, c.marks);
    EXPECT_EQ(own, c.own);
    EXPECT_EQ(bar, c.bar);
    player_close(&player_);
    level->flags &= ~(kLevelPlayerHidden | kLevelPlayerOriginal);
  }
}

}  // namespace

namespace {

// The scene's tagged messages on a player holding a render-ahead cache: palettes are loaded
// again and the frame shown without dropping the cache; geometry, camera and '*' changes and
// the release message drop it; other tags are no concern of the player.
TEST_F(PlayerWatchersTest, TaggedSceneMessagesDropTheCacheOnlyWhenThePicturesChange) {
  struct Case {
    int32_t number;
    uint8_t tag, subtag;
    bool keeps;    // the render-ahead cache stays
    bool pending;  // the frame is shown again
  };
  const Case cases[] = {{2, 'P', 101, true, true},  {2, '*', 0, false, true},
                        {2, 'A', 3, false, true},   {2, '_', 0, false, true},
                        {0x44, 0, 0, false, true},  {2, 'Q', 1, true, false},
                        {0x41, 'A', 3, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.number << " '" << char(c.tag ? c.tag : '0') << "' "
                                    << int(c.subtag));
    std::vector<Step> steps = render_ahead_opened();
    ASSERT_TRUE(player_.open);
    SceneRecord* scene = scene_.list()->xsheet->scene;
    uint32_t cached = 0;
    bool kept = false, pending = false;
    steps.push_back({[&] { return !player_.contents_changed; }});
    steps.push_back({[&] {
                       cached = player_.cache.count;
                       EXPECT_GT(cached, 0u);
                       scene_notify(scene, c.number, scene_.list()->xsheet, c.tag, c.subtag);
                       kept = player_.cache.count == cached;
                       pending = player_.contents_changed;
                       return true;
                     }});
    steps.push_back({[&] { return !player_.contents_changed; }, 10});
    steps.push_back({[&] {
                       EXPECT_EQ(view_colour(), kRed) << "the frame on screen after the change";
                       return true;
                     }});
    EXPECT_TRUE(run_steps(steps, 8000));
    EXPECT_EQ(kept, c.keeps);
    EXPECT_EQ(pending, c.pending);
    player_close(&player_);
  }
}

// A picture selected in the scene is let go by the layers that hold it in use (it is read again
// when next composed); the selection alone shows nothing again.
TEST_F(PlayerWatchersTest, ASelectedPictureIsLetGoByTheLayersHoldingIt) {
  original_pictures_on();  // the layers hold their full pictures
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 3, 0, 0), STATUS_OK);
  SceneRecord* scene = scene_.list()->xsheet->scene;
  ColumnLayer* background = background_layer();
  ColumnLayer* bar = bar_layer();
  uint32_t held_before = 0, background_after = 1, bar_after = 0;
  bool pending = true;
  std::vector<Step> steps = focus_player();
  steps.push_back({[&] { return !player_.contents_changed; }});
  steps.push_back({[&] {
                     held_before = background->held_picture;
                     scene_select_object(scene, held_before);
                     background_after = background->held_picture;
                     bar_after = bar->held_picture;
                     pending = player_.contents_changed;
                     return true;
                   }, 10});
  EXPECT_TRUE(run_steps(steps, 4000));
  EXPECT_NE(held_before, 0u) << "the player shows the pictures themselves";
  EXPECT_EQ(background_after, 0u);
  EXPECT_NE(bar_after, 0u) << "a layer holding another picture keeps it";
  EXPECT_FALSE(pending);
}

// The context dropping its frame cache (its output changed size) has the player drop its own
// render-ahead cache at the next idle pass and show the frame again.
TEST_F(PlayerWatchersTest, TheContextsCacheFlushDropsTheRenderAheadCache) {
  std::vector<Step> steps = render_ahead_opened();
  ASSERT_TRUE(player_.open);
  uint32_t cached = 0, after = 1;
  steps.push_back({[&] {
                     cached = player_.cache.count;
                     CompositorContext* c = &player_.context;
                     EXPECT_NE(c->cache_drop_callback, nullptr);
                     if (c->cache_drop_callback) c->cache_drop_callback(c);
                     return true;
                   }});
  steps.push_back({[&] { return !player_.contents_changed; }, 10});
  steps.push_back({[&] {
                     after = player_.cache.count;
                     return true;
                   }});
  EXPECT_TRUE(run_steps(steps, 8000));
  EXPECT_GT(cached, 0u);
  EXPECT_EQ(after, 0u);
}

}  // namespace

namespace {

// A level whose exposure was replaced by a longer one (no frame range of the change to go by):
// the range takes the new length at once.
TEST_F(PlayerWatchersTest, ReplacedContentsOfALevelGiveTheRangeItsNewLength) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 3, 0, 0), STATUS_OK);
  ASSERT_EQ(player_.play.end, kFrames);
  ColumnEntry* level = background_layer()->level;
  uint32_t end = 0;
  std::vector<Step> steps = focus_player();
  change_steps(&steps, [&] {
    scene_.expose(0, {{5, background_layer()->cell_code}});
    level->column->flags &= ~kColumnWindowSet;
    level->flags |= kLevelContentsReplaced;
    level_notify_watchers(level);
    level->flags &= ~kLevelContentsReplaced;
    end = player_.play.end;
  }, [] {});
  EXPECT_TRUE(run_steps(steps, 4000));
  EXPECT_EQ(end, kFrames + 5);
}

}  // namespace

// The player's services: the window title, the slider and counter, the frame cache of "Render
// before play" (key frames, deltas against them, interval links, a new key frame on a size
// change, everything freed when the pass fails part-way), the single retry after a pass that
// ran short of memory, the one-shot sound start and the row of a level in the layer list.
#include <gtest/gtest.h>

#include "tests/compositor/fx_fixture.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compositor/compositor_flags.h"
#include "compositor/fx_module.h"
#include "compositor/player_services.h"
#include "display/draw_target.h"
#include "gui/button.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "foundation/handle_memory.h"
#include "image/run_coded_image.h"
#include "scene/movie_record.h"
#include "scene/scene_record.h"

namespace {

class PlayerServicesTest : public FxFixture {
 protected:
  void SetUp() override {
    FxFixture::SetUp();
    player_ = std::make_unique<PlayerRecord>();
    // Clears the whole record, so what a test does not set is zero: no title, no progress text, no
    // cache.
    std::memset(static_cast<void*>(player_.get()), 0, sizeof(PlayerRecord));
    PlayerRecord& p = *player_;
    // player_cache_dropped is handed only the context, so the context has to lead back to its
    // player.
    p.context.callback_data = &p;
    p.context.cache_drop_callback = player_cache_dropped;
    p.first_frame = 0;
    p.end_frame = 40;
    // Bit 0 stands for a pass in progress; the failure test below expects it to be cleared when
    // the pass ends.
    p.render_state = 1;
    fb_device_init(&view_);
    view_.head.target = this;
    // A lambda without captures can serve as a plain function pointer, so it reaches the fixture
    // through the target set just above.
    view_.head.control = [](void* target, int32_t code, int64_t) -> Status {
      auto* self = static_cast<PlayerServicesTest*>(target);
      if (code == kFbCacheEncode) ++self->offers_;
      if (code == kFbRender) {
        const FramebufferDevice& v = self->view_;
        // The words are copied before they are expanded, so the run-coded picture of the device
        // itself stays as it was.
        self->bar_.assign(v.head.picture.words, v.head.picture.words + v.head.width * v.head.height);
        expand_runs(self->bar_.data(), v.head.width, v.head.height);
      }
      // Only the cache offer gets the chosen answer. A test can therefore make storing fail while
      // rendering to the view still succeeds.
      return code == kFbCacheEncode ? self->view_answer_ : STATUS_OK;
    };
    p.view = &view_;
  }
  void TearDown() override {
    // The cache records go before the base fixture is taken down.
    if (player_) player_cache_free(player_.get());
    FxFixture::TearDown();
  }

  // Sends one composed frame of w x h (a grey field whose shade follows the frame, with a
  // square that moves) through the sink.
  void frame(uint32_t number, int32_t w, int32_t h) {
    PlayerRecord& p = *player_;
    // The pixels live in a member because the sink keeps a pointer to them after this method
    // returns. The grey is the same for each frame, so two frames of one size differ only in the
    // square.
    picture_.assign(size_t(w) * h, 0xFF404040);
    // The square covers rows 4 to 11 and starts at column number % 16, so frame 17 has it at
    // column 1 again. It is clipped to small frames.
    for (int32_t y = 4; y < 12 && y < h; ++y)
      for (int32_t x = int32_t(number % 16); x < int32_t(number % 16) + 8 && x < w; ++x)
        picture_[size_t(y) * w + x] = 0xFFFFFFFF;
    compress_runs(picture_.data(), w, h);
    p.sink.head.width = w;
    p.sink.head.height = h;
    p.sink.head.picture.words = picture_.data();
    p.sink.head.picture.form = kPictureRunCoded;
    p.context.frame = number;
    // A hold of 1 makes the record of frame n end at n + 1, which the test of the records checks.
    p.context.hold = 1;
    render_cache_sink(&p, kFbRender, 0);
  }

  // A quarter of the frames stored while a 640 x 480 view shows the progress bar with the
  // progress text "12 s left", at the frame aspect.
  void stored_under_text_bar(uint32_t frame_aspect) {
    // The aspect, the text and the view size are all set before the pass begins. Ten of 40 frames
    // bring the progress to 64 of 256.
    PlayerRecord& p = *player_;
    p.context.flags |= 0x8;
    p.context.display_type = 8;
    p.context.frame_aspect = frame_aspect;
    std::strcpy(p.progress_text, "12 s left");
    view_.head.width = 640;
    view_.head.height = 480;
    render_cache_begin(&p);
    for (uint32_t f = 0; f < 10; ++f) frame(f, 32, 16);
  }

  // Follows the links from the head of the cache; word 0 of a record is the handle of the next
  // one, and 0 ends the chain. The pointers lead into the records themselves, so they must not be
  // used once the cache is freed.
  std::vector<const uint32_t*> chain() const {
    std::vector<const uint32_t*> out;
    for (MemHandle h = player_->cache_head; h;) {
      auto* words = static_cast<const uint32_t*>(mem4_translate(h));
      out.push_back(words);
      h = words[0];
    }
    return out;
  }

  std::unique_ptr<PlayerRecord> player_;
  FramebufferDevice view_{};
  Status view_answer_ = STATUS_OK;
  int offers_ = 0;
  std::vector<uint32_t> bar_;  // the view's last picture, expanded
  std::vector<uint32_t> picture_;
};

// In a record, word 1 is the handle of the key frame, word 2 holds flags and the word count, word
// 3 is the frame at which the hold ends, and word 4 is the width in the upper 16 bits with the
// height below.
TEST_F(PlayerServicesTest, FramesAreStoredAsKeyFramesAndDeltas) {
  PlayerRecord& p = *player_;
  render_cache_begin(&p);
  for (uint32_t f = 0; f < 20; ++f) frame(f, 64, 32);
  frame(20, 48, 32);  // a new size
  std::vector<const uint32_t*> c = chain();
  ASSERT_EQ(c.size(), 21u);
  EXPECT_EQ(offers_, 21) << "every frame is offered to the view first";
  MemHandle key = p.cache_head;
  for (size_t i = 0; i < c.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    // The first key frame is followed by 16 deltas, so record 17 is a key frame again. Record 20
    // is one because its size changed: a delta needs a key frame of its own size.
    const bool is_key = i == 0 || i == 17 || i == 20;
    EXPECT_EQ(bool(c[i][2] & kCacheDelta), !is_key);
    if (!is_key) {
      EXPECT_EQ(c[i][1], key) << "a delta names its key frame";
    }
    // A record does not hold its own handle; it is found as the link of the record before it.
    // Deltas after this one must name the new key frame.
    if (is_key && i > 0) key = c[i - 1][0];
    EXPECT_EQ(c[i][3], uint32_t(i + 1)) << "the hold ends at the next frame";
    EXPECT_EQ(c[i][4], i == 20 ? (48u << 16 | 32) : (64u << 16 | 32));
  }
  EXPECT_TRUE(c[0][2] & kCacheKeyUnpacked) << "a key frame with deltas after it";
  // After frames 0 to 20 this is the next frame to store, not the last one stored.
  EXPECT_EQ(p.stored_frame, 21u);
  EXPECT_GT(p.progress, 0);
  // The deltas are smaller than their key frame.
  EXPECT_LT(c[1][2] & kCacheWordsMask, c[0][2] & kCacheWordsMask);
}

TEST_F(PlayerServicesTest, TheViewShowsTheProgressBarWhileFramesAreStored) {
  PlayerRecord& p = *player_;
  p.context.flags |= 0x8;
  p.context.display_type = 8;
  view_.head.width = 64;
  view_.head.height = 16;
  render_cache_begin(&p);
  for (uint32_t f = 0; f < 20; ++f) frame(f, 32, 16);  // half of the 40 frames
  ASSERT_EQ(bar_.size(), 64u * 16);
  // Works out to 128 x 62 / 256 = 31. Columns 30 and 32 are tested, one on either side of the
  // edge, and column 31 is left open.
  const int32_t lit = 128 * (64 - 2) / 256;  // progress 128 of 256
  // Column 10 lies within the lit part of the bar, so black here shows that these rows are outside
  // the bar, which takes rows 6 to 9, a quarter of the height.
  for (int32_t y : {0, 5, 10, 15}) EXPECT_EQ(bar_[size_t(y) * 64 + 10], 0xFF000000u) << "black around the bar";
  for (int32_t y = 6; y < 10; ++y) {
    SCOPED_TRACE("row " + std::to_string(y));
    EXPECT_EQ(bar_[size_t(y) * 64 + lit - 1], 0xFFFFFFFFu) << "the progress";
    EXPECT_EQ(bar_[size_t(y) * 64 + lit + 1], 0xFF000000u) << "the rest";
    EXPECT_EQ(bar_[size_t(y) * 64 + 63], 0xFFFFFFFFu) << "the end mark";
  }
}

TEST_F(PlayerServicesTest, TheProgressTextStandsUnderTheBar) {
  stored_under_text_bar(37449);  // 4:3
  ASSERT_EQ(bar_.size(), 640u * 480);
  // The bar is 120 rows from row 180; two black rows follow it, then the text line of
  // 8 x 480 / 384 = 10 rows scaled from 512 pixels to the view's width.
  auto white_in_row = [&](int32_t y) {
    // Each comparison adds 0 or 1, so the sum is the number of pure white pixels in the row.
    int n = 0;
    for (int32_t x = 0; x < 640; ++x) n += bar_[size_t(y) * 640 + x] == 0xFFFFFFFFu;
    return n;
  };
  EXPECT_GT(white_in_row(200), 0) << "the bar";
  EXPECT_EQ(white_in_row(300), 0);
  EXPECT_EQ(white_in_row(301), 0);
  int text = 0;
  for (int32_t y = 302; y < 312; ++y) text += white_in_row(y);
  EXPECT_GT(text, 40) << "the text's ink";
  // Row 312 is the first one below the text line, so it catches a line scaled too tall.
  for (int32_t y : {100, 312, 320, 479}) EXPECT_EQ(white_in_row(y), 0) << "row " << y;
  // Nine characters of 8 pixels start 12 pixels into the 512-pixel line: the ink stays inside
  // (12 + 72) x 640 / 512 pixels.
  int beyond = 0;
  // The limit is 84 x 640 / 512 = 105, and two more columns are allowed for the scaling.
  for (int32_t y = 302; y < 312; ++y)
    for (int32_t x = (12 + 72) * 640 / 512 + 2; x < 640; ++x) beyond += bar_[size_t(y) * 640 + x] == 0xFFFFFFFFu;
  EXPECT_EQ(beyond, 0);
}

TEST_F(PlayerServicesTest, ProgressTextIsLeftOutWithoutAFrameAspect) {
  stored_under_text_bar(0);
  ASSERT_EQ(bar_.size(), 640u * 480);
  // Starts right under the bar, where the two black rows and the text would stand. A scaled
  // character is 10 pixels wide, so a step of 7 passes through each character cell.
  for (int32_t y = 300; y < 480; ++y)
    for (int32_t x = 0; x < 640; x += 7) ASSERT_EQ(bar_[size_t(y) * 640 + x], 0xFF000000u);
}

TEST_F(PlayerServicesTest, AFailurePartWayFreesEveryRecordAndEndsThePass) {
  PlayerRecord& p = *player_;
  render_cache_begin(&p);
  for (uint32_t f = 0; f < 5; ++f) frame(f, 32, 16);
  ASSERT_EQ(chain().size(), 5u);
  // The sixth frame fails on the view's answer, when five records are already linked and must all
  // be released.
  view_answer_ = STATUS_NO_MEMORY;
  frame(5, 32, 16);
  EXPECT_EQ(p.cache_head, 0u);
  EXPECT_EQ(p.cache_tail, 0u);
  EXPECT_EQ(p.context.frame_cache, 0u);
  EXPECT_EQ(p.reference.buffer, nullptr);
  EXPECT_EQ(p.stored_frame, p.end_frame) << "the pass ends";
  // SetUp had set this bit.
  EXPECT_EQ(p.render_state & 1, 0u);
  EXPECT_TRUE(p.flags & kPlayerRenderAgain) << "the first shortage asks for a new rendering";
  // Frames that still arrive are not stored.
  view_answer_ = STATUS_OK;
  frame(6, 32, 16);
  EXPECT_EQ(p.cache_head, 0u);
}

TEST_F(PlayerServicesTest, MemoryThatStaysShortEndsTheRetries) {
  PlayerRecord& p = *player_;
  view_answer_ = STATUS_NO_MEMORY;
  int renderings_asked = 0;
  // The limit of five passes keeps the loop finite if the retries were never to stop. As expected,
  // the first pass asks for a new rendering, the second does not, and the loop ends with a count
  // of 1.
  for (int pass = 0; pass < 5; ++pass) {
    // Cleared before each pass, so that the flag read afterwards is this pass's own answer and not
    // the last one's.
    p.flags &= ~kPlayerRenderAgain;
    render_cache_begin(&p);
    frame(0, 32, 16);
    if (!(p.flags & kPlayerRenderAgain)) break;
    ++renderings_asked;
  }
  EXPECT_EQ(renderings_asked, 1) << "one retry, then playing without the cache";
  // A complete pass later clears the count, so a new shortage is retried again.
  view_answer_ = STATUS_OK;
  // With only two frames to store, the two calls below complete the pass, and completing it is
  // what resets the failure count.
  p.end_frame = 2;
  render_cache_begin(&p);
  frame(0, 32, 16);
  frame(1, 32, 16);
  EXPECT_EQ(p.memory_failures, 0);
  view_answer_ = STATUS_NO_MEMORY;
  p.flags &= ~kPlayerRenderAgain;
  render_cache_begin(&p);
  frame(0, 32, 16);
  EXPECT_TRUE(p.flags & kPlayerRenderAgain);
  // A cache dropped for another reason is always rendered again.
  p.memory_failures = 0;
  p.flags &= ~kPlayerRenderAgain;
  // Called directly, as the context would through its callback, with no shortage behind it. It
  // also has to abort the rendering under way.
  player_cache_dropped(&p.context);
  EXPECT_TRUE(p.flags & kPlayerRenderAgain);
  EXPECT_TRUE(p.context.flags & kContextAbort);
}

TEST_F(PlayerServicesTest, TitleNamesTheSceneOrThePlaylist) {
  PlayerRecord& p = *player_;
  MovieRecord movie{};
  SceneRecord scene{};
  XsheetRecord xsheet{};
  // Writable arrays, as the records are given plain char pointers.
  char movie_name[] = "Sunday", scene_name[] = "sc12", xsheet_name[] = "A";
  movie.name = movie_name;
  scene.name = scene_name;
  // The movie's name is reached from a node through its xsheet and that xsheet's scene, so each
  // link must be set.
  scene.movie = &movie;
  xsheet.scene = &scene;
  xsheet.name = xsheet_name;
  PlayerNode second{nullptr, &xsheet};
  PlayerNode first{nullptr, &xsheet};
  p.list = &first;
  player_title_build(&p);
  std::string title = p.title;
  EXPECT_NE(title.find("Playback: scene"), std::string::npos) << title;
  EXPECT_NE(title.find("sc12"), std::string::npos);
  EXPECT_NE(title.find("(A)"), std::string::npos);
  // Both nodes show the same xsheet, so the length of the list alone turns the title from the
  // scene's into the playlist's.
  first.next = &second;
  player_title_build(&p);
  title = p.title;
  EXPECT_NE(title.find("Playback: playlist of movie"), std::string::npos) << title;
  EXPECT_NE(title.find("Sunday"), std::string::npos);
  first.next = nullptr;
  xsheet.name = nullptr;
  scene.name = nullptr;
  player_title_build(&p);
  title = p.title;
  EXPECT_NE(title.find("\"?\" (?)"), std::string::npos) << "missing names print ?: " << title;
  // A node without an xsheet must give an empty title, which also replaces the one built just
  // before.
  PlayerNode empty{nullptr, nullptr};
  p.list = &empty;
  player_title_build(&p);
  EXPECT_EQ(p.title[0], 0);
}

TEST_F(PlayerServicesTest, PositionAndCounterFollowTheFrame) {
  PlayerRecord& p = *player_;
  // Static so that the lambda needs no capture and can be a plain callback; set back to 0 on the
  // next line for when the test is run repeatedly in one process.
  static int starts = 0;
  starts = 0;
  p.context.start_callback = [](CompositorContext*) { ++starts; };
  p.first_frame = 10;
  p.end_frame = 50;
  p.frame = 24;
  p.frame_rate = 6400;
  player_position_update(&p);
  // The slider counts from the first frame, 24 - 10 = 14 of 50 - 10 = 40, while the counter runs
  // over absolute frame numbers.
  EXPECT_EQ(p.slider.value, 14u);
  EXPECT_EQ(p.slider.range, 40u);
  EXPECT_EQ(p.counter.value, 25u) << "the counter shows the frame + 1";
  EXPECT_EQ(p.counter.range, 50u);
  EXPECT_EQ(starts, 1);
  // Frame 5 lies before the first frame 10. The slider value is unsigned, so the difference has to
  // stop at 0 and not wrap round.
  p.frame = 5;
  p.counter.flags = 4;
  player_position_update(&p);
  EXPECT_EQ(p.slider.value, 0u) << "before the first frame";
  EXPECT_EQ(p.counter.value, 25u) << "a counter with flag 4 keeps its value";
  // Fast playback with the start callback switched off.
  p.flags = 0x1;
  player_position_update(&p);
  EXPECT_EQ(starts, 2) << "fast playback with bit 0x1 set skips it";
  // The bit is still set, so the call depends on both conditions: the bit counts only while
  // playback is fast.
  p.frame_rate = 2000;
  p.speed_percent = 50;
  player_position_update(&p);
  EXPECT_EQ(starts, 3) << "slow playback still calls it";
}

TEST_F(PlayerServicesTest, TheSoundStartsOnce) {
  PlayerRecord& p = *player_;
  sound_source_init(&p.sound);
  p.context.sound_item_callback = player_sound_start;
  p.first_frame = 7;
  player_sound_start(&p.context);
  // The function takes itself out of the context even when no sound is wanted, so it is not called
  // again for the next item.
  EXPECT_EQ(p.context.sound_item_callback, nullptr);
  EXPECT_EQ(p.context.poll_callback, nullptr) << "no sound asked for";
  p.flags = kPlayerSound;
  // Called by hand, since the callback is gone by now.
  player_sound_start(&p.context);
  // Compared with the mask itself, so each bit in it must be set, not just one of them.
  EXPECT_EQ(p.flags & kPlayerSoundRunning, kPlayerSoundRunning);
  EXPECT_EQ(p.context.poll_callback, player_sound_refill);
  // The sound begins at the first frame to be played, not at frame 0.
  EXPECT_EQ(p.sound.words[0], 7u);
  sound_source_stop(&p.sound);
}

// Each entry shown at the frame takes one row itself, followed by its visible levels. At frame 6
// the first takes rows 1 to 3 and the second row 4, so b1 is row 5 and b2 row 6. At frame 12 only
// the second is left, and b2 moves up to row 3. Row 0 means not listed.
TEST_F(PlayerServicesTest, LayerRowsCountShownLevelsOfTheFrame) {
  XsheetRecord a{}, b{};
  ColumnEntry a1{}, a2{}, a3{}, b1{}, b2{};
  a.levels = &a1;
  a1.next = &a2;
  a2.next = &a3;
  b.levels = &b1;
  b1.next = &b2;
  for (ColumnEntry* l : {&a1, &a2, &a3}) l->xsheet = &a;
  for (ColumnEntry* l : {&b1, &b2}) l->xsheet = &b;
  // A nonzero first group marks a level as shown; a2 keeps its zero and takes no row, so a3
  // follows a1 directly.
  for (ColumnEntry* l : {&a1, &a3, &b1, &b2}) l->groups[0] = 1;  // a2 hidden
  CompositorEntry ea{}, eb{};
  ea.xsheet = &a;
  ea.start = 0;
  ea.end = 10;
  ea.next = &eb;
  eb.xsheet = &b;
  eb.start = 5;
  eb.end = 20;
  struct Case {
    uint32_t frame;
    const ColumnEntry* level;
    uint32_t row;
  };
  for (const Case c : {Case{2, &a1, 2}, Case{2, &a3, 3}, Case{2, &a2, 0}, Case{2, &b1, 0},
                       Case{6, &b1, 5}, Case{6, &b2, 6}, Case{12, &b2, 3}, Case{12, &a1, 0},
                       Case{6, nullptr, 0}})
    EXPECT_EQ(player_layer_row(&ea, c.frame, c.level), c.row) << c.frame;
}

TEST_F(PlayerServicesTest, TransportGlyphsAreDrawnCentredByTheirCode) {
  TestWindow* w = open_window("G", 10, 10, 400, 120);
  struct Case {
    uint32_t code;
    std::vector<std::pair<int, int>> ink;   // in glyph units (g, l) from the glyph's corner
    std::vector<std::pair<int, int>> bare;
  };
  // Each glyph is 8 units square: units of 4 x 5 pixels in a 64 x 60 box without a frame.
  const std::vector<Case> cases = {
      {101, {{1, 4}, {7, 4}}, {{4, 1}, {4, 6}}},
      {102, {{1, 4}, {3, 3}}, {{7, 1}, {7, 7}}},
      {103, {{2, 2}, {6, 6}}, {{0, 0}, {7, 7}}},
      {104, {{1, 1}, {1, 7}, {4, 4}}, {{2, 1}, {7, 1}}},
      {105, {{4, 1}, {4, 7}, {1, 4}, {7, 4}}, {{1, 1}, {7, 7}}},
      {199, {}, {{4, 4}}}};
  // Frames would take space from the box and shift the centred glyph away from the points tested.
  for (uint32_t code = 0; code < THEME_CODE_COUNT; ++code) theme_frame_set(code, 0);
  std::vector<std::vector<uint32_t>> seen;
  std::vector<Step> steps = activate(w);
  // The step only gathers pixels and the checks follow after the run. Capturing by reference works
  // because run_steps is called before these locals go out of scope.
  steps.push_back({[&] {
                     DrawStackEntry entry;
                     draw_push(&entry, &w->window.target);
                     for (size_t i = 0; i < cases.size(); ++i) {
                       FaceDrawer d{};
                       d.face = {int32_t(i) * 64, 0, int32_t(i) * 64 + 64, 60};
                       d.face_code = 0x80;
                       d.text_code = 0x82;
                       d.value = cases[i].code;
                       player_glyph_draw(&d);
                     }
                     draw_pop();
                     for (size_t i = 0; i < cases.size(); ++i) {
                       std::vector<uint32_t> row;
                       // A glyph is 8 x 4 = 32 by 8 x 5 = 40 pixels, so in its box it starts 16
                       // pixels in and 10 down.
                       const int x0 = int(i) * 64 + (64 - 32) / 2, y0 = (60 - 40) / 2;
                       // The added 2 puts the sample near the middle of a unit, away from its
                       // edges. Ink points come first and bare ones after, and the checks below
                       // split the row by the number of ink points.
                       for (auto [u, v] : cases[i].ink) row.push_back(pixel(w, x0 + 4 * u + 2, y0 + 5 * v + 2));
                       for (auto [u, v] : cases[i].bare) row.push_back(pixel(w, x0 + 4 * u + 2, y0 + 5 * v + 2));
                       seen.push_back(row);
                     }
                     screenshot(w, "player_glyphs");
                     return true;
                   }});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_EQ(seen.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("glyph " + std::to_string(cases[i].code));
    const size_t n = cases[i].ink.size();
    for (size_t k = 0; k < n; ++k) EXPECT_EQ(seen[i][k], 0x000000u) << "ink at point " << k;
    for (size_t k = n; k < seen[i].size(); ++k) EXPECT_NE(seen[i][k], 0x000000u) << "bare at point " << k;
  }
}

int panel_handler(MessageRecord* message) { return window_default_handler(message); }

// A "Playback settings" window of the test's own, open on the server with its gadgets built.
struct OpenPanel {
  std::unique_ptr<PlayerPanel> panel;
  // With original false the panel is built without its "original" option, which leaves that gadget
  // without a window.
  explicit OpenPanel(int x, int y, int w, int h, bool original = true) : panel(new PlayerPanel{}) {
    WindowRecord& window = panel->window;
    window_init(&window);
    window.handler = panel_handler;
    window.x = x;
    window.y = y;
    window.width = w;
    window.height = h;
    window.style = 0x10;
    window.flags |= WINDOW_NO_GRIP;
    window_add(&window);
    // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_EQ(window_open(&window), 0);
    player_panel_gadgets_build(panel.get(), original);
  }
  ~OpenPanel() {
    // player_window_release may have closed the window already, so it is closed and removed only
    // if it is still open.
    if (panel && (panel->window.flags & WINDOW_OPEN)) {
      window_close_if_open(&panel->window);
      window_remove(&panel->window);
    }
  }
};

TEST_F(PlayerServicesTest, TheSettingsWindowPlacementIsRememberedAgainstThePlayer) {
  TestWindow* player_window = open_window("Player", 40, 30, 300, 200);
  OpenPanel open(360, 50, 180, 140);
  PlayerRecord& p = *player_;
  p.window = &player_window->window;
  p.settings_window = open.panel.get();
  // With true the window stays open and only its gadgets go; nothing is written to the settings,
  // whose width of -1 means that no placement is stored.
  player_window_release(&p, true);
  EXPECT_EQ(fx_settings()->player_panel_width, -1) << "kept: nothing remembered";
  EXPECT_EQ(p.settings_window, open.panel.get());
  EXPECT_EQ(open.panel->window.gadgets, nullptr) << "every gadget released";
  EXPECT_FALSE(open.panel->built);
  player_window_release(&p, false);
  const FxSettings& s = *fx_settings();
  EXPECT_EQ(s.player_panel_width, 180);
  EXPECT_EQ(s.player_panel_height, 140);
  // The player's right edge is at 340, so the remembered offset is 20; the vertical one is
  // measured from the player's top and is 20 too.
  EXPECT_EQ(s.player_panel_x, 360 - (40 + 300)) << "from the player's right edge";
  EXPECT_EQ(s.player_panel_y, 50 - 30);
  EXPECT_EQ(p.settings_window, nullptr);
  EXPECT_FALSE(open.panel->window.flags & WINDOW_OPEN);
}

TEST_F(PlayerServicesTest, TheSettingsPanelPutsTheSublayersInColumnsByItsWidth) {
  PlayerRecord& p = *player_;
  // The base width: the widest of the choice labels and the sublayer names.
  OpenPanel probe(0, 0, 400, 500);
  // A is the widest sublayer name alone, while a also takes in the choice labels and is never
  // smaller. The window widths below come from a, the width of the boxes from A.
  int32_t a = 0, A = 0;
  for (const CheckBoxGadget& box : probe.panel->sublayers) A = std::max(A, box.gadget.box.min_width);
  a = A;
  for (const LabelGadget& label : probe.panel->choice_labels) a = std::max(a, label.gadget.box.min_width);
  const int32_t m = probe.panel->margin;
  ASSERT_GT(A, 0);
  // For n columns the window is n + 1 cells of a + m wide, plus one margin: three cells give 2
  // columns and nine give 8.
  const struct {
    int32_t width;
    int columns;
  } kCases[] = {
      {2 * (a + m) + m, 1},
      {3 * (a + m) + m, 2},
      {5 * (a + m) + m, 4},
      {9 * (a + m) + m, 8},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("width " + std::to_string(c.width));
    OpenPanel open(20, 20, c.width, 900);
    PlayerPanel& panel = *open.panel;
    p.settings_window = &panel;
    player_panel_layout(&p);
    // The columns: the boxes of a line share its top, and the first box of the next line stands
    // below them.
    int columns = 1;
    // The bound is tested first, so the index stays inside the array even when all boxes share one
    // line.
    while (columns < kPanelSublayers &&
           panel.sublayers[columns].gadget.box.rect.y1 == panel.sublayers[0].gadget.box.rect.y1)
      ++columns;
    EXPECT_EQ(columns, c.columns);
    // Here (width - m) / columns is never less than a + m, so the minimum is always m + A and each
    // box comes out exactly as wide as the widest name.
    const int32_t column = std::min(m + A, (c.width - m) / c.columns);
    for (const CheckBoxGadget& box : panel.sublayers) {
      const Rect& r = box.gadget.box.rect;
      EXPECT_EQ(r.x2 - r.x1, column - m) << "every box one column less the margin";
      EXPECT_GE(r.x1, 0);
      EXPECT_LE(r.x2, c.width);
    }
    // The other rows stand below the sublayers, inside the window, and the close button at its
    // bottom right.
    const int32_t sublayers_bottom = panel.sublayers[kPanelSublayers - 1].gadget.box.rect.y2;
    for (int i = 0; i < kPanelOptions; ++i) {
      const Rect& r = panel.options[i].gadget.box.rect;
      EXPECT_GT(r.y1, sublayers_bottom);
      EXPECT_LE(r.y2, panel.close.gadget.box.rect.y1);
    }
    EXPECT_EQ(panel.close.gadget.box.rect.x2, c.width - m);
    EXPECT_EQ(panel.close.gadget.box.rect.y2, 900 - m);
    // The panel is destroyed at the end of this turn, so the player must not keep pointing at it.
    p.settings_window = nullptr;
  }
}

TEST_F(PlayerServicesTest, TheSettingsPanelSpreadsItsRowsOverATallWindow) {
  PlayerRecord& p = *player_;
  int32_t gap[2] = {0, 0};
  int32_t tops[2] = {0, 0};
  const int32_t heights[2] = {300, 900};
  for (int k = 0; k < 2; ++k) {
    OpenPanel open(20, 20, 360, heights[k], false);
    PlayerPanel& panel = *open.panel;
    p.settings_window = &panel;
    player_panel_layout(&p);
    // Waits until the server has handled the drawing requests, so the screenshot shows the
    // finished panel.
    XSync(g_display.main.display, False);
    if (k == 1) EXPECT_GT(server_.screenshot(panel.window.platform.x_window, "player_settings"), 0);
    // Two measures of the spreading: the top of one option row, and the distance between two rows
    // further apart. The second shows that the rows spread and do not just move down together.
    tops[k] = panel.options[kPanelRealTime].gadget.box.rect.y1;
    gap[k] = panel.options[kPanelSafety].gadget.box.rect.y1 - panel.choice_labels[kPanelView].gadget.box.rect.y1;
    EXPECT_EQ(panel.options[kPanelOriginal].gadget.window, nullptr) << "absent: not built";
    p.settings_window = nullptr;
  }
  EXPECT_GT(tops[1], tops[0]);
  EXPECT_GT(gap[1], gap[0]) << "the lines move apart as the window grows";
}

}  // namespace

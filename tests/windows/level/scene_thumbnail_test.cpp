// Scene thumbnails: one record per x-sheet in the entry's chain, the middle frame of the play
// range rendered at twice the size and halved, stored with a header that gives its size; an
// unchanged scene answers 0 and leaves its movie alone; a scene without x-sheets loses its
// thumbnails; the entry's override bit follows the x-sheets' formats; the save through a scene
// edit rebuilds them; after a save they are rendered in steps when big pictures are shown, to
// the same records, and a Stop leaves the records in place; chained scenes are rendered in turn
// and a Stop ends the chain.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "files/file_batch.h"
#include "gui/message_codes.h"
#include "scene/attribute_chain.h"
#include "scene/movie_contents.h"
#include "scene/movie_watchers.h"
#include "scene/object_paths.h"
#include "scene/scene_life.h"
#include "scene/xsheet_ops.h"
#include "tests/windows/level/scene_dialog_fixture.h"
#include "tests/windows/level/thumbnail_support.h"
#include "windows/level/scene_properties.h"
#include "windows/level/scene_thumbnail.h"

namespace {

constexpr uint32_t kThumbRed = 0xFFE01010, kThumbGreen = 0xFF10C020, kThumbBlue = 0xFF2030D0;

class SceneThumbnails : public SceneDialogFixture {
 protected:
  void TearDown() override {
    if (scene_) scene_release(scene_);
    SceneDialogFixture::TearDown();
  }

  // The registered scene loaded and bound to its entry.
  void load(const char* name, std::vector<std::string> xsheets) {
    entry_ = scene_register(name, xsheets);
    ASSERT_NE(entry_, nullptr);
    scene_ = scene_load_registered(entry_, movie, kLoadNormal);
    ASSERT_NE(scene_, nullptr);
    scene_attach_view(scene_, entry_, movie, 0);
    ASSERT_EQ(scene_->entry, entry_);
  }

  ObjectId picture(const char* name, uint32_t colour) { return solid_picture(scene_, name, colour); }

  // A picture of w x h pixels of noise: its stored form is big (about a word a pixel).
  ObjectId noise_picture(const char* name, int32_t w, int32_t h) {
    std::vector<uint32_t> words(size_t(w) * h);
    uint32_t seed = 12345;
    for (uint32_t& p : words) {
      seed = seed * 1103515245u + 12345u;
      p = 0xFF000000u | (seed >> 8);
    }
    return sized_picture(scene_, name, std::move(words), w, h, 37449);
  }

  // Runs the background transfers as the program's idle polls do; answers the polls taken.
  static int engine_finish() {
    MessageRecord idle{};
    idle.code = MSG_IDLE;
    int polls = 0;
    for (; file_batches_running(); ++polls) file_engine_task(&idle);
    return polls;
  }

  // Drops the entry's records, so that the next build makes them anew.
  void records_drop() {
    scene_entry_settings_free(entry_);
    entry_->flags &= ~kEntryThumbnail;
  }
  static void expose(XsheetRecord* x, const std::vector<ObjectId>& ids) { expose_each(x, ids); }

  // The x-sheet's format attribute: width, height, aspect, rate, first and last frame.
  static void format(XsheetRecord* x, uint32_t w, uint32_t h, uint32_t aspect, uint32_t first = 0,
                     uint32_t last = 0) {
    auto* d = static_cast<uint8_t*>(xsheet_attribute_add(x, 24, 'A', 6));
    std::memset(d, 0, 24);
    be32_write(d, w);
    be32_write(d + 4, h);
    be32_write(d + 8, aspect);
    be32_write(d + 16, first);
    be32_write(d + 20, last);
  }

  SceneEntry* entry_ = nullptr;
  SceneRecord* scene_ = nullptr;
};

TEST_F(SceneThumbnails, TheMiddleFrameOfThePlayRangeIsRenderedAtItsAspect) {
  load("thumbs", {"one"});
  ASSERT_FALSE(HasFatalFailure());
  XsheetRecord* x = scene_->xsheets;
  expose(x, {picture("r", kThumbRed), picture("g", kThumbGreen), picture("b", kThumbBlue)});
  const struct {
    uint32_t first, last;
    uint32_t colour;
  } cases[] = {
      {0, 0, kThumbGreen},  // frames 0-2: frame 1
      {3, 3, kThumbBlue},   // frame 3 alone (1-based)
      {1, 2, kThumbGreen},  // frames 1-2: 0 + (2 - 0) / 2
      {1, 1, kThumbRed},    // frame 1 alone
      {5, 2, 0},            // first beyond last: the first frame, past the material
  };
  for (const auto& c : cases) {
    format(x, 128, 128, 0x8000, c.first, c.last);
    scene_thumbnail_build(scene_);
    const std::vector<ThumbRecord> records = thumb_records(entry_);
    ASSERT_EQ(records.size(), 1u);
    const ThumbRecord& r = records[0];
    EXPECT_TRUE(r.header & kThumbnailHeaderMark);
    EXPECT_FALSE(r.header & kThumbnailPortrait);
    EXPECT_EQ((r.header >> 12) & 63, 63u) << "64 rows";
    ASSERT_EQ((r.header & 0xFFF) + 1, r.words.size());
    const std::vector<uint32_t> pixels = thumb_pixels(r, 64, 64);
    if (c.colour == 0) {
      // Nothing exposed there: the frame is the x-sheet's white background.
      EXPECT_TRUE(near_colour(pixels[32 * 64 + 32], 0xFFFFFFFF)) << std::hex << pixels[32 * 64 + 32];
      continue;
    }
    int off = 0;
    for (uint32_t p : pixels) off += near_colour(p, c.colour) ? 0 : 1;
    EXPECT_EQ(off, 0) << c.first << ".." << c.last << " centre " << std::hex << pixels[32 * 64 + 32];
  }
  EXPECT_TRUE(entry_->flags & kEntryThumbnail);
}

TEST_F(SceneThumbnails, EachXsheetGetsARecordSizedByItsAspect) {
  load("shapes", {"wide", "tall", "empty"});
  ASSERT_FALSE(HasFatalFailure());
  XsheetRecord* wide = scene_->xsheets;
  XsheetRecord* tall = wide->next;
  const ObjectId red = picture("r", kThumbRed);
  expose(wide, {red});
  expose(tall, {red});
  format(wide, 0, 0, 41943);  // 16:9
  format(tall, 0, 0, 0x4000);  // 1:3
  EXPECT_EQ(scene_thumbnail_build(scene_), STATUS_NONE);
  const std::vector<ThumbRecord> records = thumb_records(entry_);
  ASSERT_EQ(records.size(), 3u);
  int32_t w, h;
  thumbnail_size(41943, &w, &h);
  EXPECT_EQ(records[0].header & ~0xFFFu, kThumbnailHeaderMark | uint32_t(h - 1) << 12);
  thumbnail_size(0x4000, &w, &h);
  EXPECT_EQ(w, 21);
  EXPECT_EQ(records[1].header & ~0xFFFu, kThumbnailHeaderMark | kThumbnailPortrait | uint32_t(w - 1) << 12);
  const std::vector<uint32_t> tall_pixels = thumb_pixels(records[1], w, 64);
  EXPECT_TRUE(near_colour(tall_pixels[32 * w + w / 2], kThumbRed)) << std::hex << tall_pixels[32 * w + w / 2];
  // An x-sheet with nothing to show: the empty record.
  EXPECT_EQ(records[2].header, kThumbnailHeaderMark);
  EXPECT_EQ(records[2].words, std::vector<uint32_t>{0});
  // Aspects override the movie's format: the entry says so.
  EXPECT_TRUE(entry_->flags & kEntryOverridesFormat);
}

TEST_F(SceneThumbnails, AnUnchangedSceneAnswersNothingChangedAndLeavesItsMovieAlone) {
  load("steady", {"one", "two"});
  ASSERT_FALSE(HasFatalFailure());
  expose(scene_->xsheets, {picture("r", kThumbRed)});
  scene_thumbnail_build(scene_);
  const std::vector<ThumbRecord> before = thumb_records(entry_);
  const MemHandle first = entry_->settings;
  movie->flags &= ~kMovieContentsChanged;
  EXPECT_EQ(scene_thumbnail_build(scene_), STATUS_OK);
  EXPECT_EQ(entry_->settings, first) << "the records in place stay";
  EXPECT_EQ(movie->flags & kMovieContentsChanged, 0u);
  // A changed picture changes its x-sheet's record only.
  expose(scene_->xsheets->next, {picture("b", kThumbBlue)});
  EXPECT_EQ(scene_thumbnail_build(scene_), STATUS_NONE);
  const std::vector<ThumbRecord> after = thumb_records(entry_);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].words, before[0].words);
  EXPECT_NE(after[1].words, before[1].words);
  // A cleared thumbnail bit makes the chain anew.
  entry_->flags &= ~kEntryThumbnail;
  EXPECT_EQ(scene_thumbnail_build(scene_), STATUS_NONE);
  EXPECT_EQ(thumb_records(entry_).size(), 2u);
}

TEST_F(SceneThumbnails, OverrideBitFollowsFormatsButNotThePlayRange) {
  load("formats", {"one"});
  ASSERT_FALSE(HasFatalFailure());
  const struct {
    uint32_t w, h, aspect, first, last;
    bool overrides;
  } cases[] = {
      {0, 0, 0, 2, 5, false},
      {320, 0, 0, 0, 0, true},
      {0, 240, 0, 0, 0, true},
      {0, 0, 0x8000, 0, 0, true},
  };
  for (const auto& c : cases) {
    format(scene_->xsheets, c.w, c.h, c.aspect, c.first, c.last);
    scene_thumbnail_build(scene_);
    EXPECT_EQ((entry_->flags & kEntryOverridesFormat) != 0, c.overrides) << c.w << " " << c.h << " " << c.aspect;
  }
  // The bit clearing again is a change.
  format(scene_->xsheets, 0, 0, 0x8000);
  scene_thumbnail_build(scene_);
  format(scene_->xsheets, 0, 0, 0, 1, 2);
  EXPECT_EQ(scene_thumbnail_build(scene_), STATUS_NONE);
  EXPECT_FALSE(entry_->flags & kEntryOverridesFormat);
}

TEST_F(SceneThumbnails, ASceneWithoutXsheetsLosesItsThumbnails) {
  load("bare", {"one"});
  ASSERT_FALSE(HasFatalFailure());
  scene_thumbnail_build(scene_);
  ASSERT_NE(entry_->settings, 0u);
  entry_->flags |= kEntryOverridesFormat;
  while (scene_->xsheets) xsheet_free(scene_->xsheets);
  EXPECT_EQ(scene_thumbnail_build(scene_), STATUS_NONE);
  EXPECT_EQ(entry_->settings, 0u);
  EXPECT_EQ(entry_->flags & (kEntryThumbnail | kEntryOverridesFormat), 0u);
  EXPECT_EQ(scene_thumbnail_build(scene_), STATUS_OK);
}

TEST_F(SceneThumbnails, OnlyRegisteredScenesOfAMovieAreUpdated) {
  load("kinds", {"one"});
  ASSERT_FALSE(HasFatalFailure());
  entry_->flags &= ~kEntryThumbnail;
  scene_entry_settings_free(entry_);
  scene_->flags |= kSceneExternalFile;
  EXPECT_EQ(scene_thumbnail_update(scene_), STATUS_OK);
  scene_->flags &= ~kSceneExternalFile;
  const uint32_t key = scene_->movie_number;
  scene_->movie_number = 0;
  EXPECT_EQ(scene_thumbnail_update(scene_), STATUS_OK);
  EXPECT_EQ(entry_->settings, 0u);
  scene_->movie_number = key;
  EXPECT_EQ(scene_thumbnail_update(scene_), STATUS_NONE);
  EXPECT_NE(entry_->settings, 0u);
  // Without an entry there is nothing to build.
  SceneEntry* entry = scene_->entry;
  scene_->entry = nullptr;
  EXPECT_EQ(scene_thumbnail_build(scene_), STATUS_OK);
  scene_->entry = entry;
}

// After a save the thumbnails of a scene that shows big pictures are rendered in steps, each big
// picture decoded a part at a time: the records are those the build at once makes, for every
// x-sheet, big pictures among small ones.
TEST_F(SceneThumbnails, SteppedAfterASaveTheyAreTheOnesOfTheBuildAtOnce) {
  load("big", {"mixed", "plain", "big only"});
  ASSERT_FALSE(HasFatalFailure());
  XsheetRecord* mixed = scene_->xsheets;
  const ObjectId big = noise_picture("noise", 1600, 1200);
  expose(mixed, {picture("r", kThumbRed), big, picture("g", kThumbGreen)});
  expose(mixed->next, {picture("b", kThumbBlue)});
  expose(mixed->next->next, {big});
  EXPECT_EQ(scene_thumbnail_build(scene_), STATUS_NONE);
  const std::vector<ThumbRecord> whole = thumb_records(entry_);
  ASSERT_EQ(whole.size(), 3u);
  for (const ThumbRecord& r : whole) ASSERT_GT(r.words.size(), 1u) << "an x-sheet shows nothing";

  records_drop();
  movie->flags &= ~kMovieContentsChanged;
  scene_saved_list_refresh_stepped(scene_, nullptr);
  ASSERT_NE(file_batches_running(), nullptr) << "the thumbnails were rendered at once";
  EXPECT_EQ(thumb_records(entry_).size(), 0u) << "records placed before the steps ended";
  EXPECT_GT(engine_finish(), 4);
  const std::vector<ThumbRecord> stepped = thumb_records(entry_);
  ASSERT_EQ(stepped.size(), whole.size());
  for (size_t i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(stepped[i].header, whole[i].header) << "x-sheet " << i;
    EXPECT_EQ(stepped[i].words, whole[i].words) << "x-sheet " << i;
  }
  EXPECT_TRUE(entry_->flags & kEntryThumbnail);
  EXPECT_EQ(movie->flags & kMovieContentsChanged, 0u) << "the contents cache was not written";

}

TEST_F(SceneThumbnails, SteppedWithoutBigPicturesTheyAreMadeAtOnce) {
  load("small", {"one", "two"});
  ASSERT_FALSE(HasFatalFailure());
  expose(scene_->xsheets, {picture("r", kThumbRed)});
  expose(scene_->xsheets->next, {picture("g", kThumbGreen)});
  scene_thumbnail_build(scene_);
  const std::vector<ThumbRecord> whole = thumb_records(entry_);
  records_drop();
  scene_saved_list_refresh_stepped(scene_, nullptr);
  EXPECT_EQ(file_batches_running(), nullptr);
  const std::vector<ThumbRecord> made = thumb_records(entry_);
  ASSERT_EQ(made.size(), whole.size());
  for (size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(made[i].words, whole[i].words) << i;
}

// Stopped while a big picture is decoded, the records in place stay as they were.
TEST_F(SceneThumbnails, SteppedAndStoppedTheRecordsInPlaceStay) {
  load("stopped", {"big"});
  ASSERT_FALSE(HasFatalFailure());
  expose(scene_->xsheets, {picture("r", kThumbRed)});
  scene_thumbnail_build(scene_);
  const std::vector<ThumbRecord> before = thumb_records(entry_);
  ASSERT_EQ(before.size(), 1u);
  expose(scene_->xsheets, {noise_picture("noise", 1600, 1200), picture("g", kThumbGreen)});
  scene_saved_list_refresh_stepped(scene_, nullptr);
  FileBatch* batch = file_batches_running();
  ASSERT_NE(batch, nullptr);
  MessageRecord idle{};
  idle.code = MSG_IDLE;
  file_engine_task(&idle);
  ASSERT_EQ(file_batches_running(), batch);
  file_transfer_cancel(batch);
  EXPECT_EQ(file_batches_running(), nullptr);
  const std::vector<ThumbRecord> after = thumb_records(entry_);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].words, before[0].words);
}

TEST_F(SceneThumbnails, SavingThroughASceneEditRebuildsAndStoresThem) {
  SceneEntry* e = scene_register("stored", {"one"});
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->flags & kEntryThumbnail) << "registering wrote the scene and its thumbnail";
  ASSERT_EQ(scene_entry_edit(e, movie, "two", 0, kEditNewXsheet, nullptr), STATUS_OK);
  e = scene_entry_find_by_name(movie, "stored");
  ASSERT_NE(e, nullptr);
  const uint32_t id = e->scene_id;
  // Read back from the contents cache: two records.
  movie_entries_free(movie);
  movie->flags &= ~kMovieScenesInMemory;
  movie_load(movie, 0);
  e = movie_scene_entry_find(movie, entry_key(), id);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->flags & kEntryThumbnail);
  const std::vector<ThumbRecord> records = thumb_records(e);
  ASSERT_EQ(records.size(), 2u);
  for (const ThumbRecord& r : records) EXPECT_EQ(r.header, kThumbnailHeaderMark);
}

}  // namespace

// The remake of several scenes chains their steps: each scene gets the records of the build at
// once, in turn; a Stop during the first leaves the records of both as they were.
TEST_F(SceneThumbnails, ChainedStepsRenderEachSceneInTurnAndAStopEndsTheChain) {
  load("first", {"one"});
  ASSERT_FALSE(HasFatalFailure());
  expose(scene_->xsheets, {picture("r", kThumbRed), noise_picture("noise", 1600, 1200)});
  scene_thumbnail_build(scene_);
  SceneRecord* first = scene_;
  SceneEntry* first_entry = entry_;
  const std::vector<ThumbRecord> first_whole = thumb_records(first_entry);
  load("second", {"one"});
  ASSERT_FALSE(HasFatalFailure());
  expose(scene_->xsheets, {picture("g", kThumbGreen), noise_picture("grain", 1200, 1600)});
  scene_thumbnail_build(scene_);
  const std::vector<ThumbRecord> second_whole = thumb_records(entry_);
  ASSERT_EQ(first_whole.size(), 1u);
  ASSERT_EQ(second_whole.size(), 1u);
  ASSERT_NE(first_whole[0].words, second_whole[0].words);

  auto drop_both = [&] {
    records_drop();
    scene_entry_settings_free(first_entry);
    first_entry->flags &= ~kEntryThumbnail;
  };
  auto prepare_both = [&] {
    ThumbnailSteps* chain = nullptr;
    EXPECT_EQ(scene_thumbnail_prepare(first, &chain), STATUS_OK);
    EXPECT_EQ(scene_thumbnail_prepare(scene_, &chain), STATUS_OK);
    return chain;
  };

  drop_both();
  ThumbnailSteps* chain = prepare_both();
  ASSERT_NE(chain, nullptr) << "the thumbnails were rendered at once";
  EXPECT_EQ(file_batches_running(), nullptr) << "steps began before they were started";
  thumbnail_steps_start(chain);
  FileBatch* batch = file_batches_running();
  ASSERT_NE(batch, nullptr);
  MessageRecord idle{};
  idle.code = MSG_IDLE;
  while (file_batches_running() == batch) file_engine_task(&idle);
  EXPECT_EQ(thumb_records(first_entry).size(), 1u) << "the first scene's records were not placed";
  EXPECT_EQ(thumb_records(entry_).size(), 0u) << "the second scene's records came with the first's";
  ASSERT_NE(file_batches_running(), nullptr) << "the second scene's steps did not follow";
  engine_finish();
  const std::vector<ThumbRecord> first_made = thumb_records(first_entry), second_made = thumb_records(entry_);
  ASSERT_EQ(first_made.size(), 1u);
  ASSERT_EQ(second_made.size(), 1u);
  EXPECT_EQ(first_made[0].header, first_whole[0].header);
  EXPECT_EQ(first_made[0].words, first_whole[0].words);
  EXPECT_EQ(second_made[0].header, second_whole[0].header);
  EXPECT_EQ(second_made[0].words, second_whole[0].words);

  drop_both();
  chain = prepare_both();
  ASSERT_NE(chain, nullptr);
  thumbnail_steps_start(chain);
  batch = file_batches_running();
  ASSERT_NE(batch, nullptr);
  file_engine_task(&idle);
  file_transfer_cancel(batch);
  EXPECT_EQ(file_batches_running(), nullptr) << "the chain went on after a Stop";
  EXPECT_EQ(thumb_records(first_entry).size(), 0u);
  EXPECT_EQ(thumb_records(entry_).size(), 0u);
  scene_release(first);
}

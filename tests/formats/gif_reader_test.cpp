// GIF animations loaded into a scene or x-sheet: levels made by disposal, exposures from the
// delays, palettes on the x-sheet, the levels or the pictures, the refusal of a busy scene, and
// the stacked levels compared frame by frame with Pillow's reading of files made by gifsicle and
// ImageMagick. Also the first image loaded into a caller's picture buffer.
#include <cstdio>
#include <sstream>

#include "formats/gif_handler.h"
#include "formats/gif_scene_load.h"
#include "image/handler_image.h"
#include "scene/attribute_chain.h"
#include "scene/object_paths.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"
#include "tests/formats/format_fixture.h"
#include "tests/formats/gif_fixture.h"
#include "tests/support/image_tools.h"

namespace {

// Loads GIF files, made by hand or by other programs, into a scene through gif_create, repeated
// gif_write and gif_destroy, then reads the stored result back. For timing, levels() turns the
// columns into named runs that compare directly with a table. For pixels, composite() finds the
// picture exposed at a frame in each level, has resolved_picture() turn its index words into
// colours, and stacks them in level order. The expected lengths rest on 25 frames a second with at
// least one frame for an image. The last test sends the first image to a caller's buffer and needs
// no scene.
struct Run {
  uint32_t length;
  std::string name;  // "" for the empty cell
  bool operator==(const Run& o) const { return length == o.length && name == o.name; }
};
// Lets a failed comparison print the runs in readable form instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Run& r) {
  return out << "{" << r.length << ", \"" << r.name << "\"}";
}

struct Level {
  std::string name;
  std::vector<Run> runs;
  // Runs are compared in order, so a leading empty cell, which delays a picture, counts as much as
  // the picture.
  bool operator==(const Level& o) const { return name == o.name && runs == o.runs; }
};
std::ostream& operator<<(std::ostream& out, const Level& l) {
  out << l.name << ":";
  for (const Run& r : l.runs) out << " " << r;
  return out;
}

// The colours of a palette attribute's data.
std::vector<uint32_t> palette_colours(const uint8_t* data) {
  std::vector<uint32_t> colours;
  // A missing attribute gives an empty list, which the callers take as "no palette here".
  if (!data) return colours;
  // Byte 1 holds the last index, not the count, and entries are 5 bytes apart from offset 2: a
  // value of 3 reads four colours at 2, 7, 12 and 17. The fifth byte of an entry is passed over.
  for (int i = 0; i <= data[1]; ++i) colours.push_back(be32_read(data + 2 + 5 * i));
  return colours;
}

const std::vector<uint32_t> kFour = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

// An animation of n full-screen 4 x 3 images of one index each, with the packed byte and delay.
std::vector<uint8_t> animation(int32_t n, uint8_t packed, int32_t delay,
                               const std::vector<uint32_t>& global = kFour) {
  HandMade f(4, 3, global, 0);
  for (int32_t i = 0; i < n; ++i) {
    // The transparent index 0 takes effect only when the packed byte has its lowest bit set.
    f.control(packed, delay, 0);
    // Image i is a solid field of index i % 4, so with kFour the order runs red, green, blue,
    // white and a wrong frame shows at once.
    f.image(0, 0, 4, 3, std::vector<uint32_t>(12, uint32_t(i % 4)), {}, 2);
  }
  f.end();
  return f.bytes;
}

class GifScene : public SceneFormatTest {
 protected:
  Status load_bytes(const std::vector<uint8_t>& bytes, XsheetRecord* into = nullptr) {
    const std::string p = path("anim.gif");
    write_all(p, bytes);
    return load(p, into);
  }
  // Steps the load into the scene (or the given x-sheet), as the generic load does.
  Status load(const std::string& p, XsheetRecord* into = nullptr) {
    FileTransfer t{};
    t.file = open(p.c_str(), O_RDONLY);
    if (t.file < 0) return STATUS_IO;
    // The handler is given the first 12 bytes in t.head, so they must be read before gif_create. A
    // shorter file is reported as damaged here.
    if (read(t.file, t.head, 12) != 12) {
      close(t.file);
      return STATUS_DAMAGED;
    }
    t.handler = &kGifHandler;
    t.flags = (into ? kFileXsheet : kFileScene) | kFileReads;
    // The object must match the flag set above: an x-sheet with kFileXsheet, otherwise the scene.
    t.object = into ? static_cast<void*>(into) : scene_;
    t.quality_word = 255;
    Status status = gif_create(&t);
    // gif_destroy runs only after a successful gif_create, and then whatever the steps returned,
    // so a damaged file is torn down too.
    if (status == STATUS_OK) {
      int steps = 0;
      // One call does one step of the load. The step limit makes a load that does not finish
      // return STATUS_CONTINUE, which fails the test instead of hanging it.
      do status = gif_write(&t);
      while (status == STATUS_CONTINUE && ++steps < 100000);
      gif_destroy(&t);
    }
    close(t.file);
    // Checked after failed loads as well: the scene must come back with no user counted and the
    // loading flag down, or the next load would be refused.
    EXPECT_EQ(scene_->handler_use_count, 0u);
    EXPECT_FALSE(scene_->flags & kSceneLoading);
    return status;
  }
  static std::vector<ExposureRun> column_runs(const ExposureColumn* column) {
    std::vector<ExposureRun> out;
    for (ExposureBlock* b = column->first_block; b; b = b->next) {
      for (uint32_t i = 0; i < b->count; ++i) {
        // Runs of length 0 take no frames and are dropped, so the expected tables need not know
        // how the blocks are filled.
        if (b->runs[i].length) out.push_back(b->runs[i]);
      }
    }
    return out;
  }
  std::vector<Level> levels(XsheetRecord* xsheet = nullptr) {
    std::vector<Level> out;
    // Without an argument the scene's first x-sheet is used; a scene that has none gives an empty
    // list.
    if (!xsheet) xsheet = scene_->xsheets;
    if (!xsheet) return out;
    for (ColumnEntry* level = xsheet->levels; level; level = level->next) {
      Level l{level->name ? level->name : "", {}};
      for (const ExposureRun& r : column_runs(level->column)) l.runs.push_back({r.length, name_of(r.code)});
      out.push_back(l);
    }
    return out;
  }
  // The picture's words resolved: its own palette for page 1, the level's or else the
  // x-sheet's for page 0; the transparent word becomes 0.
  std::vector<uint32_t> resolved_picture(uint32_t code, ColumnEntry* level, int32_t* w, int32_t* h) {
    // The low 12 bits of an exposure code are not part of the slot's key and are masked off before
    // the lookup.
    AttributeRecord* head = object_head(object_slot_find(scene_, code & ~0xFFFu));
    std::vector<uint32_t> words = picture_words(head, w, h);
    const std::vector<uint32_t> own = stored_palette(head);
    std::vector<uint32_t> shared = palette_colours(
        static_cast<const uint8_t*>(attribute_find_simple(level->attributes, 'P', 101, nullptr)));
    // The x-sheet's palette is a fallback: it is consulted only when the level has none of its
    // own.
    if (shared.empty()) {
      shared = palette_colours(static_cast<const uint8_t*>(
          attribute_find_simple(level->xsheet->attributes, 'P', 101, nullptr)));
    }
    for (uint32_t& word : words) {
      // This test must come first. The transparent word has 0 in its upper half, so the check for
      // index words below would turn it into 0xDEAD.
      if (word == 0x0000FFFF) {
        word = 0;
        continue;
      }
      const std::vector<uint32_t>& page = (word & 0xFF00) == 0x0100 ? own : shared;
      const uint32_t index = word & 0xFF;
      // An index word is 0x00FF, then the page, then the index: 0x00FF0102 is entry 2 of the
      // picture's own palette. A word of another form, or an index past the palette's end, becomes
      // 0xDEAD.
      word = (word >> 16) == 0xFF && index < page.size() ? 0xFF000000u | page[index] : 0xDEAD;
    }
    return words;
  }
  // The levels stacked at a frame, later levels above.
  std::vector<uint32_t> composite(uint32_t frame, int32_t* w, int32_t* h) {
    std::vector<uint32_t> out;
    for (ColumnEntry* level = scene_->xsheets->levels; level; level = level->next) {
      uint32_t at = 0, code = 0;
      for (const ExposureRun& r : column_runs(level->column)) {
        // A run covers the frames from `at` up to but not including at + length. With 3 empty
        // frames and then 6 of "a4", frame 4 passes the first run and lands in the second.
        if (frame < at + r.length) {
          code = r.code;
          break;
        }
        at += r.length;
      }
      // Code 0 means an empty cell or a frame past the level's last run; either way the levels
      // below stay visible.
      if (!code) continue;
      std::vector<uint32_t> px = resolved_picture(code, level, w, h);
      if (out.empty()) out.assign(px.size(), 0);
      for (size_t i = 0; i < px.size() && i < out.size(); ++i) {
        // Pixels without alpha leave what lower levels put there, which is how transparent parts
        // show through.
        if (px[i] >> 24) out[i] = px[i];
      }
    }
    return out;
  }
};

TEST_F(GifScene, DisposalDecidesTheLevelsAndDelaysTheExposures) {
  // A delay of 8 hundredths gives (8 x 25 + 50) / 100 = 2 frames and 10 gives 3. Pictures are
  // named after the frame they start on, counted from 1, so three images of 3 frames are a1, a4
  // and a7.
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    std::vector<Level> levels;
  } cases[] = {
      {"restore to background keeps one level",
       animation(3, kGifDisposeBackground, 8),
       {{"A", {{2, "a1"}, {2, "a3"}, {2, "a5"}}}}},
      {"leave in place stacks levels, each held to the end",
       animation(3, kGifDisposeLeave, 10),
       {{"A", {{9, "a1"}}}, {"B", {{3, ""}, {6, "a4"}}}, {"C", {{6, ""}, {3, "a7"}}}}},
      {"restore to previous ends the level where the next image starts",
       animation(2, 3 << 2, 10),
       {{"A", {{3, "a1"}}}, {"B", {{3, ""}, {3, "a4"}}}}},
      {"no disposal given stacks levels too; a delay of 0 shows one frame",
       animation(2, 0, 0),
       {{"A", {{2, "a1"}}}, {"B", {{1, ""}, {1, "a2"}}}}},
  };
  for (const auto& c : cases) {
    // Without a fresh scene the levels of the case before would still be there to be compared.
    fresh_scene();
    ASSERT_EQ(load_bytes(c.file), STATUS_OK) << c.what;
    EXPECT_EQ(levels(), c.levels) << c.what;
  }
}

TEST_F(GifScene, TheTwentySeventhLevelIsNamed001) {
  // A delay of 4 rounds to one frame, and leaving images in place gives each its own level, so 28
  // images pass the 26 letters by two.
  ASSERT_EQ(load_bytes(animation(28, kGifDisposeLeave, 4)), STATUS_OK);
  const std::vector<Level> made = levels();
  ASSERT_EQ(made.size(), 28u);
  EXPECT_EQ(made[0].name, "A");
  EXPECT_EQ(made[25].name, "Z");
  EXPECT_EQ(made[26].name, "001");
  EXPECT_EQ(made[27].name, "002");
  PathContext root = path_context_root(scene_);
  ObjectSlot* container = path_context_find(&root, "GIF");
  ASSERT_NE(container, nullptr);
  EXPECT_TRUE(object_is_container(container));
}

TEST_F(GifScene, AnImageEndingEarlyLeavesEveryLevelHeldToTheWholeLength) {
  HandMade f(4, 3, kFour, 0);
  // The delays 40, 4 and 20 give 10, 1 and 5 frames, 16 in total. The second image therefore
  // starts at frame 10 as "a11" and is held for 6, the third at 11 as "a12" for 5.
  f.control(kGifDisposeLeave, 40, 0);
  f.image(0, 0, 4, 3, std::vector<uint32_t>(12, 1), {}, 2);
  f.control(kGifDisposeLeave | kGifTransparentBit, 4, 3);  // index 3 transparent
  // In the 2 x 2 rectangle index 3 is transparent, so only its two diagonal pixels are blue: (1,
  // 1) and (2, 2) of the screen, words 5 and 10 in the expected list.
  f.image(1, 1, 2, 2, {2, 3, 3, 2}, {}, 2);
  f.control(0, 20, 0);
  f.image(0, 0, 4, 3, std::vector<uint32_t>(12, 0), {}, 2);
  f.end();
  ASSERT_EQ(load_bytes(f.bytes), STATUS_OK);
  EXPECT_EQ(levels(), (std::vector<Level>{{"A", {{16, "a1"}}},
                                           {"B", {{10, ""}, {6, "a11"}}},
                                           {"C", {{11, ""}, {5, "a12"}}}}));
  int32_t w, h;
  // Frame 10: the second image over the first; outside its rectangle and at its transparent
  // pixels the first shows through.
  const uint32_t g = 0xFF00FF00u, b = 0xFF0000FFu;
  EXPECT_EQ(composite(10, &w, &h),
            (std::vector<uint32_t>{g, g, g, g, g, b, g, g, g, g, b, g}));
}

TEST_F(GifScene, PalettesGoToTheXsheetTheLevelsOrThePictures) {
  // A global table, loaded into a new x-sheet: one x-sheet palette, none on the levels.
  ASSERT_EQ(load_bytes(animation(2, 0, 4)), STATUS_OK);
  XsheetRecord* made = scene_->xsheets;
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(palette_colours(static_cast<const uint8_t*>(
                attribute_find_simple(made->attributes, 'P', 101, nullptr))),
            (std::vector<uint32_t>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}));
  // The settings hold width and height as 16-bit big-endian numbers, and the background colour
  // from byte 4.
  auto* settings = static_cast<const uint8_t*>(attribute_find_simple(made->attributes, 'P', 100, nullptr));
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(be16_read(settings), 4);
  EXPECT_EQ(be16_read(settings + 2), 3);
  EXPECT_EQ(settings[4], 0xFF) << "background index 0: red";
  for (ColumnEntry* level = made->levels; level; level = level->next) {
    EXPECT_EQ(attribute_find_simple(level->attributes, 'P', 101, nullptr), nullptr);
  }
  int32_t w, h;
  EXPECT_EQ(composite(1, &w, &h), std::vector<uint32_t>(12, 0xFF00FF00u));

  // Into an x-sheet the caller gives: each level has the global table.
  fresh_scene();
  XsheetRecord* given = xsheet_new(scene_, nullptr, nullptr, -1);
  ASSERT_NE(given, nullptr);
  ASSERT_EQ(load_bytes(animation(2, 0, 4), given), STATUS_OK);
  // The caller's x-sheet gets no palette from the file, so its pictures must find their colours
  // through the levels.
  EXPECT_EQ(attribute_find_simple(given->attributes, 'P', 101, nullptr), nullptr);
  int levels_seen = 0;
  for (ColumnEntry* level = given->levels; level; level = level->next, ++levels_seen) {
    EXPECT_EQ(palette_colours(static_cast<const uint8_t*>(
                  attribute_find_simple(level->attributes, 'P', 101, nullptr))).size(), 4u);
  }
  EXPECT_EQ(levels_seen, 2);
  // Frame 0 now resolves through the level's palette, where the first part of this test resolved
  // through the x-sheet's.
  EXPECT_EQ(composite(0, &w, &h), std::vector<uint32_t>(12, 0xFFFF0000u));

  // No global table, local tables: no x-sheet or level palettes; each picture its own.
  fresh_scene();
  HandMade local(4, 3, {}, 0);
  local.bytes[12] = 40;  // an aspect byte, ignored without a global table
  // Both images use index 1 but bring different tables. If the pictures shared one palette, the
  // two frames below would have the same colour. No control block is written, and each image still
  // takes one frame.
  local.image(0, 0, 4, 3, std::vector<uint32_t>(12, 1), {0x101010, 0x202020}, 1);
  local.image(0, 0, 4, 3, std::vector<uint32_t>(12, 1), {0x303030, 0x404040}, 1);
  local.end();
  ASSERT_EQ(load_bytes(local.bytes), STATUS_OK);
  made = scene_->xsheets;
  EXPECT_EQ(attribute_find_simple(made->attributes, 'P', 101, nullptr), nullptr);
  for (ColumnEntry* level = made->levels; level; level = level->next) {
    EXPECT_EQ(attribute_find_simple(level->attributes, 'P', 101, nullptr), nullptr);
  }
  EXPECT_EQ(composite(0, &w, &h), std::vector<uint32_t>(12, 0xFF202020u));
  EXPECT_EQ(composite(1, &w, &h), std::vector<uint32_t>(12, 0xFF404040u));
  uint32_t aspect = 0;
  PathContext root = path_context_root(scene_);
  ObjectSlot* container = path_context_find(&root, "GIF");
  ASSERT_NE(container, nullptr);
  path_context_enter(container, &root);
  ObjectSlot* first = path_context_find(&root, "a1");
  ASSERT_NE(first, nullptr);
  picture_words(object_head(first), &w, &h, &aspect);
  // Had the byte counted, 40 would mean a pixel ratio of (40 + 15) / 64, about 0.86, and a
  // different aspect.
  EXPECT_EQ(aspect, square_aspect(4, 3));
}

TEST_F(GifScene, ReloadingReusesThePicturesByName) {
  ASSERT_EQ(load_bytes(animation(2, kGifDisposeBackground, 4)), STATUS_OK);
  // The same scene is kept on purpose. Disposal and delays match the first load, so the picture
  // names are the same and only the colours differ.
  ASSERT_EQ(load_bytes(animation(2, kGifDisposeBackground, 4, {0x111111, 0x222222, 0, 0})),
            STATUS_OK);
  PathContext root = path_context_root(scene_);
  ObjectSlot* container = path_context_find(&root, "GIF");
  ASSERT_NE(container, nullptr);
  path_context_enter(container, &root);
  EXPECT_NE(path_context_find(&root, "a1"), nullptr);
  EXPECT_EQ(path_context_find(&root, "a1_1"), nullptr) << "no second picture made";
  EXPECT_EQ(path_context_find(&root, "GIF_1"), nullptr) << "no second container made";
}

TEST_F(GifScene, ABusySceneIsRefused) {
  const std::string p = path("busy.gif");
  write_all(p, animation(2, 0, 4));
  const struct {
    const char* what;
    uint32_t use_count;
    uint64_t flags;
  } cases[] = {{"another transfer works on it", 1, 0}, {"a load fills it", 0, kSceneLoading}};
  for (const auto& c : cases) {
    // Each case sets one sign of a busy scene alone, so either one must be enough for a refusal.
    scene_->handler_use_count = c.use_count;
    scene_->flags |= c.flags;
    FileTransfer t{};
    t.file = open(p.c_str(), O_RDONLY);
    ASSERT_EQ(read(t.file, t.head, 12), 12);
    t.flags = kFileScene | kFileReads;
    t.object = scene_;
    EXPECT_EQ(gif_create(&t), STATUS_REFUSED) << c.what;
    // A refused create leaves no state behind, which is why gif_destroy is not called here.
    EXPECT_EQ(t.state, nullptr) << c.what;
    close(t.file);
    // The count and the flag belong to the other user of the scene, so the refused call must
    // neither raise nor clear them.
    EXPECT_EQ(scene_->handler_use_count, c.use_count) << c.what;
    EXPECT_EQ(scene_->flags & kSceneLoading, c.flags) << c.what;
    // Reset so that the first case's count cannot cause the second refusal.
    scene_->handler_use_count = 0;
    scene_->flags &= ~kSceneLoading;
  }
  EXPECT_EQ(scene_->xsheets, nullptr);
}

TEST_F(GifScene, DamageLeavesWhatWasStored) {
  std::vector<uint8_t> file = animation(3, kGifDisposeLeave, 4);
  // Six bytes are the trailer, the terminator and the third image's only data block, so that image
  // stops right after its code size while the two before it are whole.
  file.resize(file.size() - 6);
  EXPECT_EQ(load_bytes(file), STATUS_DAMAGED);
  EXPECT_EQ(levels().size(), 2u);
  EXPECT_EQ(load_bytes(animation(0, 0, 4)), STATUS_DAMAGED) << "a file without an image";
}

// Pillow's frames of a file with their durations.
struct PillowFrames {
  int32_t width = 0, height = 0;
  std::vector<std::vector<uint32_t>> frames;
  std::vector<int32_t> durations;
};
PillowFrames pillow_frames(const std::string& p) {
  PillowFrames out;
  const std::string data = p + ".frames", times = p + ".times";
  shell(support_script("gif_frames.py") + " '" + p + "' '" + data + "' '" + times + "'");
  std::vector<uint8_t> bytes = file_bytes(data);
  std::vector<uint8_t> text = file_bytes(times);
  std::remove(data.c_str());
  std::remove(times.c_str());
  size_t end = 0;
  while (end < bytes.size() && bytes[end] != '\n') ++end;
  int32_t n = 0;
  std::istringstream(std::string(bytes.begin(), bytes.begin() + long(end))) >> out.width >> out.height >> n;
  for (int32_t f = 0; f < n; ++f) {
    // Frame f starts f x width x height x 4 bytes after that newline. If the script gave no
    // header, n stays 0 and no frame is read.
    Rgba one = rgba_from_bytes(out.width, out.height, bytes, end + 1 + size_t(f) * size_t(out.width) * out.height * 4);
    for (uint32_t& word : one.pixels) {
      if ((word >> 24) == 0) word = 0;
    }
    out.frames.push_back(one.pixels);
  }
  std::istringstream durations(std::string(text.begin(), text.end()));
  for (int32_t d; durations >> d;) out.durations.push_back(d);
  return out;
}

TEST_F(GifScene, AnimationsOfOtherWritersStackLikePillowShowsThem) {
  // ImageMagick's own file mixes the global table with local ones; its optimised form restores
  // some images to what was there before them.
  if (!pillow_present() || !tool_present("convert") || !tool_present("gifsicle")) {
    GTEST_SKIP() << "Pillow, ImageMagick or gifsicle missing";
  }
  const std::string full = path("im_full.gif");
  const std::string frames =
      "-size 24x18 xc:white -fill blue -draw 'rectangle 2,2 8,8' "
      "\\( -size 24x18 xc:white -fill blue -draw 'rectangle 6,4 12,10' \\) "
      "\\( -size 24x18 xc:white -fill red -draw 'circle 12,9 16,9' -fill green -draw 'point 1,1' \\) "
      "\\( -size 24x18 xc:white -fill red -draw 'circle 14,9 18,9' \\) ";
  ASSERT_EQ(shell("convert -delay 12 " + frames + "-loop 0 '" + full + "'"), 0);
  const struct {
    const char* name;
    std::string command;
    size_t levels;  // 0: not checked
  } cases[] = {
      {"im_full.gif", "", 4},
      {"im_optimised.gif", "convert '" + full + "' -layers Optimize '%s'", 0},
      {"im_background.gif", "convert -dispose Background '" + full + "' '%s'", 1},
      {"gs_optimised.gif", "gifsicle -O2 '" + full + "' -o '%s'", 0},
      {"gs_interlaced.gif", "gifsicle --interlace --delay 7 '" + full + "' -o '%s'", 4},
      {"gs_background.gif", "gifsicle --disposal background '" + full + "' -o '%s'", 1},
      {"gs_transparent.gif",
       "gifsicle --disposal background --transparent '#FFFFFF' '" + full + "' -o '%s'", 1},
  };
  for (const auto& c : cases) {
    const std::string p = c.command.empty() ? full : path(c.name);
    if (!c.command.empty()) {
      char command[2048];
      // The '%s' in a command stands for the output path, so a command may hold no other percent
      // sign.
      std::snprintf(command, sizeof command, c.command.c_str(), p.c_str());
      ASSERT_EQ(shell(command), 0) << command;
    }
    const PillowFrames theirs = pillow_frames(p);
    // Asserted before the loop below, which reads durations by frame number.
    ASSERT_EQ(theirs.frames.size(), 4u) << c.name;
    ASSERT_EQ(theirs.durations.size(), 4u) << c.name;
    fresh_scene();
    ASSERT_EQ(load(p), STATUS_OK) << c.name;
    if (c.levels) {
      EXPECT_EQ(levels().size(), c.levels) << c.name;
    }
    // Each image starts where the delays before it end, at 25 frames a second.
    uint32_t start = 0;
    for (size_t f = 0; f < theirs.frames.size(); ++f) {
      int32_t w = 0, h = 0;
      // Sampling the first frame of an image is enough to show both that it starts on time and
      // that the levels under it are right.
      EXPECT_EQ(composite(start, &w, &h), theirs.frames[f]) << c.name << " frame " << f;
      EXPECT_EQ(w, theirs.width);
      EXPECT_EQ(h, theirs.height);
      // Pillow gives milliseconds. 120 becomes 12 hundredths and (300 + 50) / 100 = 3 frames; 70
      // becomes 7 and (175 + 50) / 100 = 2.
      const int32_t frames_held = std::max(1, (theirs.durations[f] / 10 * 25 + 50) / 100);
      start += uint32_t(frames_held);
    }
    uint32_t total = 0;
    // The first level is expected to span the whole animation, so its runs must add up to the sum
    // of the delays.
    for (const ExposureRun& r : column_runs(scene_->xsheets->levels->column)) total += r.length;
    EXPECT_EQ(total, start) << c.name;
  }
}

using GifBuffer = FormatTest;

TEST_F(GifBuffer, TheFirstImageLandsInTheCallersBufferAsColours) {
  HandMade f(5, 4, {0x102030, 0xA0B0C0, 0xFFFFFF, 0x000000}, 1);
  f.control(0x01, 0, 2);
  std::vector<uint32_t> idx(12);
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = i % 4;
  // With rows of four, i % 4 puts index 2 in the third column of the image, which makes a
  // transparent column at x = 3 of the screen.
  f.image(1, 1, 4, 3, idx, {}, 2);
  f.end();
  const std::string p = path("buffer.gif");
  write_all(p, f.bytes);
  const struct {
    int64_t capacity;
    Status expect;
  } cases[] = {{20, STATUS_OK}, {64, STATUS_OK}, {19, STATUS_DAMAGED}};
  // The screen needs 5 x 4 = 20 words. A capacity of 20 just fits and 19 must be refused, although
  // the image itself has only 12 pixels.
  for (const auto& c : cases) {
    std::vector<uint32_t> words(size_t(c.capacity), 0xDEADBEEF);
    HandlerImage buffer{words.data(), 0, 0, c.capacity, 0, nullptr, 0};
    FileTransfer t{};
    t.file = open(p.c_str(), O_RDONLY);
    ASSERT_EQ(read(t.file, t.head, 12), 12);
    t.handler = &kGifHandler;
    t.flags = kTransferHeadInMemory | kFileLevelItem | kFileReads;
    // The target buffer travels in the context; t.object stays null in this kind of load.
    t.context = &buffer;
    Status status = gif_create(&t);
    if (status == STATUS_OK) {
      do status = gif_write(&t);
      while (status == STATUS_CONTINUE);
      gif_destroy(&t);
    }
    close(t.file);
    EXPECT_EQ(status, c.expect) << c.capacity;
    if (status != STATUS_OK) continue;
    EXPECT_EQ(buffer.width, 5);
    EXPECT_EQ(buffer.height, 4);
    EXPECT_EQ(buffer.flags & 8, 8u) << "run-coded";
    std::vector<uint32_t> raw(24);
    // The buffer holds run-coded rows, so they are copied out and expanded in place before pixels
    // can be compared.
    runs_copy(words.data(), raw.data(), 5, 4);
    expand_runs(raw.data(), 5, 4);
    // Index 2 is transparent, and so is the screen outside the transparent image.
    const uint32_t k0 = 0xFF102030u, k1 = 0xFFA0B0C0u, k3 = 0xFF000000u;
    const uint32_t clear = 0x0000FFFF;
    // The working copy has four words more than the picture; they are dropped so that the sizes
    // match.
    raw.resize(20);
    // The area around the image is expected clear although the file names background index 1, so
    // that colour must not be painted in.
    EXPECT_EQ(raw, (std::vector<uint32_t>{clear, clear, clear, clear, clear,  //
                                          clear, k0, k1, clear, k3,           //
                                          clear, k0, k1, clear, k3,           //
                                          clear, k0, k1, clear, k3}));
  }
}

}  // namespace

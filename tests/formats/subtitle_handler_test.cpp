// MicroDVD subtitles imported into a scene: the runs of the level "Sub" (tables of frames and
// cuts, checked against ffmpeg's microdvd demuxer), the pictures' text rows and size, long lines,
// and the refusal while another transfer works on the scene.
#include "formats/subtitle_handler.h"

#include <cstdio>

#include "scene/object_paths.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "tests/formats/format_fixture.h"
#include "tests/support/image_tools.h"

namespace {

struct SubRun {
  uint32_t length;
  std::string name;  // "" for the empty cell
  bool operator==(const SubRun& o) const { return length == o.length && name == o.name; }
};

// gtest finds this operator through the namespace of SubRun and uses it when a comparison of runs
// fails, so the message shows lengths and names instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const SubRun& r) {
  return out << "{" << r.length << ", \"" << r.name << "\"}";
}

class Subtitle : public SceneFormatTest {
 protected:
  Status load(const std::string& text, int* runs = nullptr) {
    std::string p = path("in.sub");
    write_all(p, std::vector<uint8_t>(text.begin(), text.end()));
    return import(p, runs);
  }
  // Steps the import of the file into the scene, as the generic load does.
  Status import(const std::string& p, int* runs) {
    const FileHandler* handler = &kSubtitleHandler;
    FileTransfer t{};
    t.file = open(p.c_str(), O_RDONLY);
    if (t.file < 0) return STATUS_IO;
    // A result below 1 covers both an empty file and a failed read. A file shorter than 12 bytes
    // goes on, with the rest of head zero from the initialiser above. The descriptor now stands
    // behind the bytes read, not at the start.
    if (read(t.file, t.head, 12) < 1) {
      close(t.file);
      return STATUS_DAMAGED;
    }
    t.handler = handler;
    t.flags = kFileScene | kFileReads;
    t.object = scene_;
    Status status = handler->create(&t);
    int count = 0;
    // destroy runs only after a successful create. When create refuses, the count stays 0 and its
    // status is returned as it is.
    if (status == STATUS_OK) {
      do {
        status = handler->run(&t);
        // The final call is counted too. The limit keeps a handler that never finishes from
        // hanging the test: the status is then still STATUS_CONTINUE, which fails the callers'
        // check for STATUS_OK.
        ++count;
      } while (status == STATUS_CONTINUE && count < 100000);
      handler->destroy(&t);
    }
    close(t.file);
    if (runs) *runs = count;
    return status;
  }
  ExposureColumn* sub_column() {
    for (ExposureColumn* c = scene_->columns; c; c = c->next) {
      if (std::string(c->content_name) == "Sub") return c;
    }
    return nullptr;
  }
  // Joins the blocks of the column into one list in frame order. Without a "Sub" column the list
  // is empty.
  std::vector<SubRun> runs() {
    std::vector<SubRun> out;
    ExposureColumn* column = sub_column();
    if (!column) return out;
    for (ExposureBlock* b = column->first_block; b; b = b->next) {
      for (uint32_t i = 0; i < b->count; ++i) {
        // Entries of length 0 cover no frames and are left out, so the expected tables need not
        // know about them.
        if (b->runs[i].length) out.push_back({b->runs[i].length, name_of(b->runs[i].code)});
      }
    }
    return out;
  }
  // The raw picture of the named subtitle.
  std::vector<uint32_t> picture(const std::string& name, int32_t* w, int32_t* h) {
    PathContext context = path_context_root(scene_);
    ObjectSlot* slot = path_context_find(&context, name.c_str());
    // For an unknown name w and h are not written, so a caller may use them only once it knows the
    // picture exists.
    if (!slot) return {};
    return picture_words(object_head(slot), w, h);
  }
  // The rows of the picture that hold ink, and the first and last column with ink.
  static std::vector<int32_t> ink_rows(const std::vector<uint32_t>& px, int32_t w, int32_t h,
                                       int32_t* left = nullptr, int32_t* right = nullptr) {
    std::vector<int32_t> rows;
    // With no ink at all these starting values stay, giving left = w and right = -1.
    if (left) *left = w;
    if (right) *right = -1;
    for (int32_t y = 0; y < h; ++y) {
      bool any = false;
      for (int32_t x = 0; x < w; ++x) {
        // Only this exact word counts as ink; a pixel of any other value, however dark, is passed
        // over.
        if (px[size_t(y) * w + x] != 0xFF000000u) continue;
        any = true;
        if (left) *left = std::min(*left, x);
        if (right) *right = std::max(*right, x);
      }
      if (any) rows.push_back(y);
    }
    return rows;
  }
};

TEST_F(Subtitle, Probe) {
  // Each head is exactly 12 characters, the number copied below; a shorter literal would be read
  // past its end. The score of 990 belongs to a brace whose digits run on to the end of the head,
  // so that nothing yet contradicts the format.
  const struct {
    const char* head;
    int32_t score;
  } cases[] = {{"{10}{25}Hell", 1000}, {"{}{5}text...", 1000}, {"{12345678901", 990},
               {"{12a}{5}text", 0},    {"Hello world.", 0}};
  for (const auto& c : cases) {
    FileTransfer t{};
    std::memcpy(t.head, c.head, 12);
    EXPECT_EQ(subtitle_probe(&t), c.score) << c.head;
  }
  EXPECT_EQ(subtitle_probe(nullptr), 0);
}

TEST_F(Subtitle, FramesAndCuts) {
  const struct {
    const char* file;
    // In the second file the start 30 is raised to 40, and the end 20 then gives the single frame
    // 40. In the third, {5}{5} shows nothing but still uses up the name 1.sub, so 6 empty frames
    // precede 2.sub. Junk and blank lines use up no number.
    std::vector<SubRun> runs;
  } cases[] = {
      {"{10}{25}Hello\n", {{10, ""}, {15, "1.sub"}}},
      // Starts no earlier than the end of the one before; a last frame before its start gives
      // one frame.
      {"{0}{40}a\r\n{30}{20}x\n", {{40, "1.sub"}, {1, "2.sub"}}},
      {"{5}{5}x\n{6}{8}y", {{6, ""}, {2, "2.sub"}}},
      {"junk line\n{2}{4}a\n\n\r\n{4}{9}b\n", {{2, ""}, {2, "1.sub"}, {5, "2.sub"}}},
  };
  for (const auto& c : cases) {
    // Names and frames are counted from an empty scene, so no case may see the level of the one
    // before.
    fresh_scene();
    ASSERT_EQ(load(c.file), STATUS_OK) << c.file;
    EXPECT_EQ(runs(), c.runs) << c.file;
  }
}

TEST_F(Subtitle, TimingsMatchFfmpeg) {
  if (!tool_present("ffprobe")) GTEST_SKIP() << "ffprobe missing";
  const std::string text = "{10}{25}Hello\n{30}{40}World|again\n{45}{90}x\n{200}{201}last\n";
  const std::string p = path("timing.sub");
  write_all(p, std::vector<uint8_t>(text.begin(), text.end()));
  std::istringstream probed(
      command_output("ffprobe -v error -show_entries packet=pts,duration -of csv=p=0 '" + p + "'"));
  std::vector<std::pair<uint32_t, uint32_t>> theirs;
  uint32_t start, length;
  char comma;
  while (probed >> start >> comma >> length) theirs.emplace_back(start, length);
  // Checked first, so that ffprobe output that could not be parsed fails here and not as a timing
  // difference.
  ASSERT_EQ(theirs.size(), 4u);
  ASSERT_EQ(load(text), STATUS_OK);
  std::vector<std::pair<uint32_t, uint32_t>> ours;
  uint32_t frame = 0;
  for (const SubRun& r : runs()) {
    // An empty run only moves the frame on. Here 10 empty frames and a run of 15 give (10, 15),
    // then 5 empty frames put the next start at 30.
    if (!r.name.empty()) ours.emplace_back(frame, r.length);
    frame += r.length;
  }
  EXPECT_EQ(ours, theirs);
}

TEST_F(Subtitle, TextRowsAndLongLines) {
  ASSERT_EQ(load("{0}{1}Hello|World\n{1}{2}" + std::string(70, 'x') + "\n{2}{3}a|b|c|d|e\n"),
            STATUS_OK);
  int32_t w, h;
  std::vector<uint32_t> px = picture("1.sub", &w, &h);
  ASSERT_EQ(w, 480);
  ASSERT_EQ(h, 360);
  std::vector<int32_t> rows = ink_rows(px, w, h);
  ASSERT_FALSE(rows.empty());
  // Two lines of text, 8 rows high and 10 apart, take rows 330 to 337 and 340 to 347.
  EXPECT_GE(rows.front(), 330);
  EXPECT_LT(rows.back(), 348);
  int32_t left, right;
  // 70 characters: 59 on the first line, from column (480 - 472) / 2, then 11 centred.
  px = picture("2.sub", &w, &h);
  // Cuts out the 8 rows of the first line as a picture of their own, so that left and right
  // describe that line alone. At 8 columns a character, 59 characters fill 472 columns, from 4 to
  // 475.
  ink_rows(std::vector<uint32_t>(px.begin() + 330 * 480, px.begin() + 338 * 480), w, 8, &left, &right);
  EXPECT_LT(left, 12);
  EXPECT_GT(right, 466);
  ink_rows(std::vector<uint32_t>(px.begin() + 340 * 480, px.begin() + 348 * 480), w, 8, &left, &right);
  // The remaining 11 characters are 88 columns wide and so lie between columns 196 and 284.
  EXPECT_GE(left, (480 - 88) / 2);
  EXPECT_LT(right, (480 + 88) / 2);
  // Lines after the third have no row inside the picture.
  px = picture("3.sub", &w, &h);
  rows = ink_rows(px, w, h);
  ASSERT_FALSE(rows.empty());
  // The third line takes rows 350 to 357; the fourth would start at 360, just below the picture.
  EXPECT_LT(rows.back(), 358);
}

TEST_F(Subtitle, LineLongerThanTheBufferIsCut) {
  int steps = 0;
  ASSERT_EQ(load("{1}{5}" + std::string(5000, 'y') + "\n{10}{12}after\n", &steps), STATUS_OK);
  // The bound on the run calls shows that the 5000 characters are not worked through a few at a
  // time. The cut-off rest makes no subtitle either, since "after" is named 2.sub.
  EXPECT_LT(steps, 10);
  EXPECT_EQ(runs(), (std::vector<SubRun>{{1, ""}, {4, "1.sub"}, {5, ""}, {2, "2.sub"}}));
}

TEST_F(Subtitle, PictureSizeFollowsTheFrameFormat) {
  // 720 x 576 and 720 x 480 share one aspect word and both give 600 x 450, so the shape of the
  // result comes from that word and not from the ratio of w to h.
  const struct {
    int32_t w, h;
    uint32_t aspect;
    int32_t out_w, out_h;
  } cases[] = {
      {720, 576, 37449, 600, 450}, {480, 360, 37449, 480, 360}, {768, 576, 37449, 600, 450},
      {720, 480, 37449, 600, 450}, {320, 240, 32768, 480, 480},
  };
  for (const auto& c : cases) {
    int32_t w, h;
    subtitle_picture_size(c.w, c.h, c.aspect, &w, &h);
    EXPECT_EQ(w, c.out_w) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.out_h) << c.w << "x" << c.h;
  }
}

TEST_F(Subtitle, BusySceneIsRefused) {
  // A count above zero stands for another transfer at work on the scene. The refused import must
  // leave no level behind, which the last check tests.
  scene_->handler_use_count = 1;
  EXPECT_EQ(load("{1}{2}x\n"), STATUS_REFUSED);
  scene_->handler_use_count = 0;
  EXPECT_EQ(sub_column(), nullptr);
}

}  // namespace

// The HTML storyboard: one table a shot with its thumbnail, frame numbers, action notes and
// dialogue, over timelines of drawings, effect ramps, frame notes and sound markers; the page is
// checked with tidy and the thumbnails with djpeg; texts from the scene arrive escaped.
#include "tests/formats/timeline_fixture.h"  // first: gtest before the X headers

#include "codecs/jpeg_handler.h"
#include "formats/html_storyboard.h"
#include "foundation/class_registry.h"
#include "scene/frame_notes.h"

#include <fstream>
#include <iterator>

namespace {

std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class HtmlStoryboardTest : public TimelineTest {
 public:
  void SetUp() override {
    TimelineTest::SetUp();
    ASSERT_EQ(file_handler_register(&jpeg_record_, &kJpegHandler, "jpeg"), STATUS_OK);
  }
  void TearDown() override {
    if (jpeg_record_.link) class_unregister(&jpeg_record_);
    TimelineTest::TearDown();
  }

  // Exports the entry list as board.html at w x h; answers the status and keeps the page.
  Status board(int32_t w = 64, int32_t h = 48, const char* start = nullptr, uint32_t flags = 0) {
    const std::string p = file("board.html");
    const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
    EXPECT_GE(fd, 0);
    FileTransfer t{};
    t.handler = &kHtmlStoryboardHandler;
    t.file = fd;
    t.flags = kFileWrites | kFileRendered | flags;
    t.object = list();
    t.quality_word = 90;
    t.gamma_mode = kGammaNone;
    t.frame_size_word = w << 16 | h;
    t.name_pattern = start;
    std::snprintf(t.path, sizeof t.path, "%s", p.c_str());
    const Status status = run(&t);
    close(fd);
    const std::vector<uint8_t> bytes = read_all(p);
    page = std::string(bytes.begin(), bytes.end());
    return status;
  }
  size_t count(const std::string& what) const {
    size_t n = 0;
    for (size_t at = page.find(what); at != std::string::npos; at = page.find(what, at + 1)) ++n;
    return n;
  }
  bool has(const std::string& what) const { return page.find(what) != std::string::npos; }

  std::string page;
  ClassRecord jpeg_record_{};
};

TEST_F(HtmlStoryboardTest, OneTableAShotWithThumbnailsThatDecode) {
  ASSERT_TRUE(name_buffer_set(&scene->name, "Intro"));
  expose(0, {{12, solid("a", 32, 24, 0xFF2040C0)}, {18, solid("b", 32, 24, 0xFF00FF00)},
             {18, solid("c", 32, 24, 0xFFFF0000)}});
  entry(0, 0, 48);
  ASSERT_EQ(board(64, 48), STATUS_OK);
  EXPECT_EQ(page.rfind("<HTML>\n<HEAD></HEAD>\n<BODY BGCOLOR=#FFFFFF>\n", 0), 0u);
  EXPECT_EQ(page.substr(page.size() - 16), "</BODY>\n</HTML>\n");
  EXPECT_EQ(count("<TABLE "), 3u);
  const struct {
    const char* thumbnail;
    const char* shot;
    const char* frames;
  } shots[] = {
      {"1_1.jpg", "<B>P:</B> 1</TD>", "12#, (1..12) [0..11]"},
      {"1_2.jpg", "<B>P:</B> 2</TD>", "18#, (13..30) [12..29]"},
      {"1_3.jpg", "<B>P:</B> 3</TD>", "18#, (31..48) [30..47]"},
  };
  for (const auto& s : shots) {
    EXPECT_TRUE(has(std::string("<IMG SRC='") + s.thumbnail + "' WIDTH=64 HEIGHT=48>")) << s.thumbnail;
    EXPECT_TRUE(has(s.shot)) << s.shot;
    EXPECT_TRUE(has(s.frames)) << s.frames;
    if (tool_present("djpeg")) {
      const std::string ppm = file("thumb.ppm");
      ASSERT_EQ(shell("djpeg -outfile '" + ppm + "' '" + file(s.thumbnail) + "'"), 0) << s.thumbnail;
      EXPECT_EQ(read_all(ppm).size() > 15, true);
    }
  }
  // The label line comes once a scene.
  EXPECT_EQ(count("<B>Sc:</B> Intro</TD>"), 3u);
  EXPECT_EQ(count("Intro length 48#<BR>\n"), 1u);
  // The second shot's picture is green, in the middle as on the edges.
  if (tool_present("djpeg")) {
    const std::string ppm = file("green.ppm");
    ASSERT_EQ(shell("djpeg -pnm -outfile '" + ppm + "' '" + file("1_2.jpg") + "'"), 0);
    const std::vector<uint8_t> bytes = read_all(ppm);
    ASSERT_GT(bytes.size(), size_t(64 * 48 * 3));
    const uint8_t* centre = bytes.data() + bytes.size() - 64 * 48 * 3 + (24 * 64 + 32) * 3;
    EXPECT_LT(centre[0], 40);
    EXPECT_GT(centre[1], 200);
    EXPECT_LT(centre[2], 40);
  }
  if (tool_present("tidy")) {
    EXPECT_NE(shell("tidy -e -q '" + file("board.html") + "' 2>/dev/null"), 2) << page;
  }
}

TEST_F(HtmlStoryboardTest, TableWidthsFollowTheFrameSize) {
  const struct {
    int32_t w, h;
    const char* table;
    const char* field;
  } cases[] = {
      {320, 240, "<TABLE WIDTH=720 ", "<TD WIDTH=100 ALIGN=LEFT VALIGN=TOP><B>Fld:</B>"},
      {400, 100, "<TABLE WIDTH=800 ", "<TD WIDTH=100 ALIGN=LEFT VALIGN=TOP><B>Fld:</B>"},
  };
  expose(0, {{4, solid("a", 32, 24, 0xFF808080)}});
  for (const auto& c : cases) {
    entries.clear();
    entry(0, 0, 4);
    ASSERT_EQ(board(c.w, c.h), STATUS_OK);
    EXPECT_TRUE(has(c.table)) << page;
    EXPECT_TRUE(has(c.field)) << c.w;
  }
}

TEST_F(HtmlStoryboardTest, StartTextShiftsTimelineNumbers) {
  format(64, 48, square(64, 48), 6400);
  expose(0, {{10, solid("a", 32, 24, 0xFF808080)}, {10, solid("b", 32, 24, 0xFF404040)}});
  entry(0, 0, 20);
  ASSERT_EQ(board(64, 48, "<00:01:00:00>"), STATUS_OK);
  EXPECT_TRUE(has("10#, (1..10) [1500..1509]")) << page;
  EXPECT_TRUE(has("10#, (11..20) [1510..1519]")) << page;
}

TEST_F(HtmlStoryboardTest, SecondSceneStartsItsOwnNumbering) {
  expose(0, {{6, solid("a", 32, 24, 0xFF808080)}});
  entry(0, 0, 6);
  entry(6, 0, 6);
  ASSERT_EQ(board(), STATUS_OK);
  EXPECT_TRUE(has("<IMG SRC='1_1.jpg'"));
  EXPECT_TRUE(has("<IMG SRC='2_1.jpg'")) << page;
  EXPECT_EQ(count(" length "), 2u) << page;
}

TEST_F(HtmlStoryboardTest, FadeRunsAreNoted) {
  expose(0, {{48, solid("a", 32, 24, 0xFF808080)}});
  expose(1, {{6, effect_cell(0x40, 0, 255)}, {2, effect_cell(0x40, 255, 255)}});
  entry(0, 0, 48);
  ASSERT_EQ(board(), STATUS_OK);
  // The ramp from the shot's first frame: its length, its frames from the shot's start and in
  // the x-sheet; the held level after it is no ramp.
  EXPECT_TRUE(has("fade 6#, 0..6 (0..6)<BR>\n")) << page;
  EXPECT_EQ(count("fade"), 1u) << page;
}

TEST_F(HtmlStoryboardTest, TransitionsAndOverlappingEntriesAreNoted) {
  ASSERT_TRUE(name_buffer_set(&scene->name, "Walk"));
  expose(0, {{12, solid("a", 32, 24, 0xFF808080)}, {24, solid("b", 32, 24, 0xFF404040)}});
  entry(0, 0, 24);
  CompositorEntry* second = entry(12, 0, 24);
  second->transition_length = 6;
  second->transition_kind = 0;
  ASSERT_EQ(board(), STATUS_OK);
  // The second shot begins with the second entry, inside its opening transition.
  EXPECT_TRUE(has("CROSSFADE 6#, (13..18) [12..17] ..Walk<BR>\n")) << page;
  EXPECT_TRUE(has("Walk overlapping 12#, (1..12) :<BR>\n")) << page;
  EXPECT_EQ(count("CROSSFADE"), 1u) << page;
}

TEST_F(HtmlStoryboardTest, RampsBegunBeforeTheShotAreContinued) {
  // A drawing change inside a long fade: the shot after it notes the ramp as going on, and the
  // one holding its last frame as ending.
  expose(0, {{4, solid("a", 32, 24, 0xFF808080)}, {44, solid("b", 32, 24, 0xFF404040)}});
  expose(1, {{10, effect_cell(0x40, 0, 255)}});
  entry(0, 0, 48);
  ASSERT_EQ(board(), STATUS_OK);
  EXPECT_TRUE(has("fade 10#, 0..10 (0..10)<BR>\n")) << page;
  // Shots 0-2, 3, 4-8 and 9 on: the fade goes on at 3 and at 4, and ends in the shot at 9.
  EXPECT_EQ(count("(fade cont.)<BR>\n"), 2u) << page;
  EXPECT_EQ(count("(fade ending)<BR>\n"), 1u) << page;
  EXPECT_EQ(count("<TABLE "), 4u) << page;
  for (const char* frames : {"3#, (1..3) [0..2]", "1#, (4..4) [3..3]", "5#, (5..9) [4..8]", "39#, (10..48) [9..47]"}) {
    EXPECT_TRUE(has(std::string("<B>Frm:</B> ") + frames + "</TD>")) << frames;
  }
}

TEST_F(HtmlStoryboardTest, SceneTextsAreEscaped) {
  expose(0, {{24, solid("a", 32, 24, 0xFF808080)}});
  const ObjectId voice = sound("voice", {Samples(22050)}, 22050);
  expose(1, {{24, voice}});
  level_frame_note_set(level(0)->column, "look <here> & \"there\"", 2);
  AttributeRecord* head = object_head(object_slot_find(scene, voice));
  ASSERT_NE(sound_marker_set(head, nullptr, nullptr, 100, "Tom", kMarkerLine), nullptr);
  ASSERT_NE(sound_marker_set(head, nullptr, nullptr, 200, "&", kMarkerLine), nullptr);
  ASSERT_NE(sound_marker_set(head, nullptr, nullptr, 300, "<Jerry>", kMarkerLine), nullptr);
  entry(0, 0, 24);
  ASSERT_EQ(board(), STATUS_OK);
  EXPECT_TRUE(has("<B>look &lt;here&gt; &amp; &quot;there&quot;</B>\n<BR>")) << page;
  EXPECT_TRUE(has("Tom &amp; &lt;Jerry&gt;\n<BR>")) << page;
  EXPECT_FALSE(has("<here>"));
  EXPECT_FALSE(has("<Jerry>"));
  if (tool_present("tidy")) {
    EXPECT_NE(shell("tidy -e -q '" + file("board.html") + "' 2>/dev/null"), 2) << page;
  }
}

TEST(HtmlEscaped, EveryMarkupCharacter) {
  const struct {
    const char* text;
    const char* escaped;
  } cases[] = {{"", ""}, {"plain", "plain"}, {"a&b", "a&amp;b"}, {"<i>", "&lt;i&gt;"},
               {"\"q\"", "&quot;q&quot;"}, {"&amp;", "&amp;amp;"}};
  for (const auto& c : cases) EXPECT_EQ(html_escaped(c.text), c.escaped) << c.text;
}

TEST_F(HtmlStoryboardTest, RefusedRequests) {
  expose(0, {{4, solid("a", 32, 24, 0xFF808080)}});
  entry(0, 0, 4);
  FileTransfer t{};
  t.flags = kFileWrites;
  t.object = list();
  EXPECT_EQ(html_storyboard_create(&t), STATUS_DENIED);  // not an entry list
  t.flags = kFileWrites | kFileRendered;
  t.object = nullptr;
  EXPECT_EQ(html_storyboard_create(&t), STATUS_DAMAGED);
  EXPECT_EQ(html_storyboard_probe(nullptr), 989);
  // Without the JPEG handler no thumbnail can be written.
  class_unregister(&jpeg_record_);
  EXPECT_EQ(board(), STATUS_DENIED);
}

}  // namespace

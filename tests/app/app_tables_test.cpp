// The tables of a run of the program: the render formats list every handler that writes
// rendered frames, newest first, at most twenty, behind "By extension", and preset the playlist render request only while it
// has no option word; the transition and end-mode names and the default x-sheet name follow
// the texts.
#include "app/app_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/file_handler.h"
#include "foundation/class_registry.h"
#include "scene/scene_record.h"
#include "tests/windows/program_windows_fixture.h"

namespace {

Status no_op(FileTransfer*) { return STATUS_OK; }
int32_t no_probe(FileTransfer*) { return 0; }

constexpr uint32_t kRenderedWriter = kFileWrites | kFileRendered;

// The program's tables, as a case found them, come back when it ends.
class AppTablesTest : public ProgramWindowsFixture {
 protected:
  void SetUp() override {
    ProgramWindowsFixture::SetUp();
    kept_ = app_tables();
  }
  void TearDown() override {
    ProgramWindowsFixture::TearDown();
    app_tables().scene_list = kept_.scene_list;
    app_tables().playlist_render = kept_.playlist_render;
    app_tables_init();
    render_formats_init();
  }
  AppTables kept_{};
};

// Handlers of the case's own, registered after the program's: the newest.
class RenderFormatsTest : public AppTablesTest {
 protected:
  void SetUp() override {
    AppTablesTest::SetUp();
    render_formats_init();
    program_formats_ = app_tables().render.count;
  }
  void TearDown() override {
    for (size_t i = 0; i < count_; ++i) class_unregister(&records_[i]);
    AppTablesTest::TearDown();
  }
  void add(uint32_t capabilities, const char* extensions) {
    size_t i = count_++;
    names_[i] = "format " + std::to_string(i);
    handlers_[i] = FileHandler{no_op,        no_op, no_probe,   no_op,   nullptr,
                               Tag(make_tag("FMTA") + i), capabilities, extensions,
                               nullptr, nullptr};
    records_[i] = ClassRecord{};
    ASSERT_EQ(file_handler_register(&records_[i], &handlers_[i], names_[i].c_str()), STATUS_OK);
  }
  ClassRecord records_[26];
  FileHandler handlers_[26];
  std::string names_[26];
  size_t count_ = 0;
  int32_t program_formats_ = 0;  // "By extension" and the program's own writers
};

TEST_F(RenderFormatsTest, WritersOfRenderedFramesNewestFirstAfterByExtension) {
  add(kRenderedWriter | kFilePicture, "png");  // 0
  add(kFileWrites | kFilePicture, "tga");       // 1: writes, but no rendered frames
  add(kFileRendered | kFileReads, "avi");       // 2: reads only
  add(kRenderedWriter, nullptr);                // 3: no extension list
  remembered_requests_preset();
  render_formats_init();
  const RenderFormats& r = app_tables().render;
  ASSERT_EQ(r.count, std::min(program_formats_ + 2, kRenderFormatsMax + 1));
  EXPECT_STREQ(r.names[0], "By extension");
  EXPECT_STREQ(r.extensions[0], "");
  EXPECT_EQ(r.handlers[0], nullptr);
  EXPECT_EQ(r.capabilities[0], 0xFFFBFFFFu);
  // The registry lists its newest registration first.
  EXPECT_EQ(r.handlers[1], &handlers_[3]);
  EXPECT_STREQ(r.names[1], "format 3");
  EXPECT_STREQ(r.extensions[1], "");
  EXPECT_EQ(r.handlers[2], &handlers_[0]);
  EXPECT_STREQ(r.extensions[2], "png");
  EXPECT_EQ(r.capabilities[2], kRenderedWriter | kFilePicture);
  // The program's own writers follow; the handlers that write no rendered frames are not listed.
  for (int32_t i = 3; i < r.count; ++i) {
    EXPECT_NE(r.handlers[i], &handlers_[1]);
    EXPECT_NE(r.handlers[i], &handlers_[2]);
    EXPECT_EQ(r.capabilities[i] & kRenderedWriter, kRenderedWriter);
  }
  EXPECT_EQ(r.names[r.count], nullptr);
  // The playlist render request had no option word: frame by frame, the default options.
  EXPECT_EQ(app_tables().playlist_render.flags, 0x2000000u);
  EXPECT_EQ(app_tables().playlist_render.chosen_format, 0);
  EXPECT_EQ(app_tables().playlist_render.gamma_mode, 8);
  EXPECT_EQ(app_tables().playlist_render.mode_word, 255);
}

TEST_F(RenderFormatsTest, AtMostTwentyHandlersAndAChosenOptionWordStays) {
  for (int i = 0; i < 24; ++i) add(kRenderedWriter, "x");
  remembered_requests_preset();
  app_tables().playlist_render.option_word = 0x41;
  app_tables().playlist_render.flags = 0x10;
  render_formats_init();
  const RenderFormats& r = app_tables().render;
  EXPECT_EQ(r.count, 21);
  EXPECT_EQ(r.names[21], nullptr);
  EXPECT_EQ(r.handlers[1], &handlers_[23]);
  EXPECT_EQ(r.handlers[20], &handlers_[4]);
  EXPECT_EQ(app_tables().playlist_render.option_word, 0x41u);
  EXPECT_EQ(app_tables().playlist_render.flags, 0x10u);
}

TEST_F(AppTablesTest, NamesComeFromTheTexts) {
  xsheet_default_name_set("xsh");
  app_tables_init();
  const std::vector<std::string> transitions = {"Crossfade", "Unfocus", "Keymask", "Overlap",
                                                "Underlap"};
  for (size_t i = 0; i < transitions.size(); ++i)
    EXPECT_EQ(app_tables().transitions[i], transitions[i]);
  EXPECT_EQ(app_tables().transitions[5], nullptr);
  EXPECT_STREQ(app_tables().end_modes[0], "Skip");
  EXPECT_STREQ(app_tables().end_modes[1], "On frame");
  EXPECT_STREQ(app_tables().end_modes[2], "Length");
  EXPECT_EQ(app_tables().end_modes[3], nullptr);
  EXPECT_STREQ(xsheet_default_name(), "X-sheet");
}

}  // namespace

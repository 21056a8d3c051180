#include "files/gui_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "files/config_load.h"
#include "files/config_text.h"
#include "files/graphics_options.h"
#include "files/user_config.h"
#include "foundation/fault_signals.h"
#include "foundation/language_list.h"
#include "foundation/loop_threads.h"
#include "gui/theme.h"
#include "tests/support/log_capture.h"

namespace {

Status read_text(const std::string& text, uint32_t mode, int reload = 0) {
  char name[] = "/tmp/tamlo_gcnf_XXXXXX";
  int fd = mkstemp(name);
  unlink(name);
  EXPECT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
  lseek(fd, 0, SEEK_SET);
  char work[kConfigWorkSize];
  Status status = read_gui_config(fd, mode, work, reload);
  close(fd);
  return status;
}

void theme_clear() {
  theme_set_flags_clear();
  theme_reset();
}

}  // namespace

// A configuration file full of garbage shows in the log at the default level (errors only): its
// first bad line as an error, the others as remarks.
TEST(GuiConfig, AGarbageFileIsLoggedAtTheDefaultLevel) {
  LogCapture log(2);
  theme_clear();
  ASSERT_EQ(read_text("%$#@ garbage\nzz9 qq\n\x01\x02\x03 x\n", kGuiModeTheme), STATUS_OK);
  const std::string text = log.text();
  EXPECT_NE(text.find("gcnf: syntax error : %$#@ garbage"), std::string::npos) << text;
  EXPECT_EQ(text.find("zz9 qq"), std::string::npos) << text;
}

TEST(GuiConfig, ThemeLinesSetTheCodeTheyName) {
  struct Case {
    const char* line;
    uint32_t code;
    uint8_t flag;
    int32_t frame;
    uint32_t style;
    uint32_t complexity;
  };
  const Case cases[] = {
      {"frame thin", 0, kThemeSetFrame, -1, 0, 0},
      {"frame fat", 0, kThemeSetFrame, -2, 0, 0},
      {"frame 0x10", 0, kThemeSetFrame, 16, 0, 0},
      {"hilight.frame: fat", 3, kThemeSetFrame, -2, 0, 0},
      {"list.select.foreground.style sunken", 0x3A9, kThemeSetStyle, 0, 3, 0},
      {"input.select.style=solid", 0x188, kThemeSetStyle, 0, 1, 0},
      {"cursor.hilight.style raised-outline-shadow", 0x4C3, kThemeSetStyle, 0, 0x1A, 0},
      {"complexity fancy", 0, kThemeSetComplexity, 0, 0, 2},
      {"button_menulist_on_inactive.dialog.complexity ultra", (102u << 5) | 0x10,
       kThemeSetComplexity, 0, 0, 4},
      {"inactive.style solid-bg", 0x40, kThemeSetStyle, 0, 0x181, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    theme_clear();
    ASSERT_EQ(read_text(std::string(c.line) + "\n", kGuiModeTheme), STATUS_OK);
    EXPECT_EQ(theme_set_flags(c.code), c.flag);
    EXPECT_EQ(theme_frame(c.code), c.frame);
    EXPECT_EQ(theme_style(c.code), c.style);
    EXPECT_EQ(theme_complexity(c.code), c.complexity);
  }
}

TEST(GuiConfig, FirstLineWinsAndWrongWordsAreSkipped) {
  LogCapture log;
  theme_clear();
  ASSERT_EQ(read_text("frame thin\nframe fat\nbuton.frame 3\nbutton.control.frame 5\n"
                      "label.style nosuchstyle\n",
                      kGuiModeTheme),
            STATUS_OK);
  EXPECT_EQ(theme_frame(0), -1);
  // A misspelt element drops its line with a remark; a second element word is skipped.
  EXPECT_NE(log.text().find("gcnf: syntax error :"), std::string::npos);
  EXPECT_NE(log.text().find("buton.frame 3"), std::string::npos);
  EXPECT_EQ(theme_frame(0x80), 5);
  EXPECT_EQ(theme_frame(0x100), 0);
  // A style value that names no style leaves the style open for the fallback.
  EXPECT_EQ(theme_set_flags(0x20) & kThemeSetStyle, 0);
  // Without the theme bit theme lines do nothing.
  theme_clear();
  ASSERT_EQ(read_text("frame thin\n", kGuiModeLanguage), STATUS_OK);
  EXPECT_EQ(theme_set_flags(0), 0);
}

TEST(GuiConfig, SectionLinesFollowTheModeWord) {
  {
    GraphicsOptionBytes& g = graphics_options();
    g = GraphicsOptionBytes{};
    language_list_clear();
    // Language lines need bit 0x4; the pegbar default is always taken, the value in effect
    // only with bit 0x40.
    EXPECT_EQ(read_text("language deutsch\npegbar top\nxshorder right_left\n", kGuiModeTheme),
                        STATUS_OK);
    EXPECT_EQ(language_count(), 0);
    EXPECT_EQ(g.pegbar, 0x20);
    EXPECT_EQ(g.xsheet_order, 0x2);
    EXPECT_EQ(read_text("language\tmagyar\npegbar bottom\nxshorder left\nreminder 12\n",
                        kGuiModeLanguage | kGuiModePegbar | kGuiModeXsheetOrder |
                            kGuiModeReminder),
              STATUS_OK);
    ASSERT_EQ(language_count(), 1);
    EXPECT_EQ(language_at(0), make_tag("HUNG"));
    EXPECT_EQ(g.pegbar, 0x11);
    EXPECT_EQ(g.xsheet_order, 0);
    EXPECT_EQ(reminder_interval(), 12);
    language_list_clear();
    reminder_interval_set(-1);
  }
}

TEST(GuiConfig, ReadErrorIsReported) {
  LogCapture log;
  char work[kConfigWorkSize];
  int fd[2];
  ASSERT_EQ(pipe(fd), 0);
  close(fd[0]);
  // A descriptor open for writing only cannot be read.
  EXPECT_EQ(read_gui_config(fd[1], kGuiModeTheme, work, 0), STATUS_IO);
  close(fd[1]);
  EXPECT_NE(log.text().find("gcnf: file error"), std::string::npos);
}

TEST(GuiConfig, FallbackWalksToTheNearestSetCode) {
  struct Case {
    const char* lines;
    uint32_t code;
    uint8_t property;
    uint32_t from;
  };
  const Case cases[] = {
      {"", 0x3, kThemeSetFrame, 0x1},          // hilight -> foreground
      {"", 0x7, kThemeSetFrame, 0x1},          // bottomedge -> rightedge -> text -> foreground
      {"", 0x0, kThemeSetFrame, 0x0},          // background ends the walk
      {"", 0xB, kThemeSetFrame, 0x1},          // select hilight -> hilight -> foreground
      {"button.frame 2", 0x90, kThemeSetFrame, 0x80},    // dialog button -> button
      {"button.frame 2", 0xC0, kThemeSetFrame, 0x80},    // button_inactive -> button
      // button_on text -> button text -> canvas text -> button_on foreground
      {"button_on.foreground.frame 2", 0xA2, kThemeSetFrame, 0xA1},
      {"sheet.frame 2", 0x680, kThemeSetFrame, 0x4A0},   // sheet_morph -> effect -> sheet
      {"input.frame 2", 0x5E0, kThemeSetFrame, 0x180},   // error background -> input background
      {"help.hilight.frame 2", 0x5E2, kThemeSetFrame, 0x5C3},  // error text -> help hilight
      {"button_inactive.frame 2", (57u << 5), kThemeSetFrame, 0xC0},  // exit_inactive
      {"button_toggle.frame 2", (83u << 5), kThemeSetFrame, 79u << 5},  // optgl -> toggle
      {"button_edit.frame 2", (87u << 5), kThemeSetFrame, 67u << 5},  // connect -> edit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    theme_clear();
    ASSERT_EQ(read_text(std::string(c.lines) + "\n", kGuiModeTheme), STATUS_OK);
    theme_set_flags_or(0, kThemeSetFrame);
    theme_set_flags_or(1, kThemeSetFrame);
    EXPECT_EQ(theme_fallback(c.code, c.property), c.from);
    // Frame, style and complexity count as resolved on the code afterwards.
    EXPECT_TRUE(theme_set_flags(c.code) & kThemeSetFrame);
  }
  // A walk through codes left unresolved (not taken in ascending order) still ends.
  theme_clear();
  theme_set_flags_or(1, kThemeSetFrame);
  EXPECT_LT(theme_fallback(0xA2, kThemeSetFrame), 0xA2u);
  // Colours are not marked resolved: the display sets them.
  theme_clear();
  theme_set_flags_or(1, kThemeSetColour);
  EXPECT_EQ(theme_fallback(0x2, kThemeSetColour), 0x1u);
  EXPECT_EQ(theme_set_flags(0x2) & kThemeSetColour, 0);
}

TEST(GuiConfig, CacheSizes) {
  {
    graphics_options() = GraphicsOptionBytes{};
    uint32_t sizes[2];
    cache_settings("500k 2M /nonexistent/folder", sizes, 0, 1);
    EXPECT_EQ(sizes[0], 512000u);
    EXPECT_EQ(sizes[1], 2097152u);
    cache_settings("10 0x1000", sizes, 0, 1);
    EXPECT_EQ(sizes[0], 1000u);
    EXPECT_EQ(sizes[1], 4096u);
    EXPECT_EQ(cache_size_bytes(500 | kCacheSizeKilo), 512000u);
    EXPECT_EQ(cache_size_bytes(3), 1000u);
  }
}

TEST(CoresMode, AfterAFaultSingleCoreWithoutRemark) {
  LogCapture log;
  openmp_cores_log(2);
  EXPECT_NE(log.text().find("OpenMP cores:"), std::string::npos);
  uint32_t word = fault_word_get();
  fault_word_set(word | kFaultHappened);
  std::string before = log.text();
  openmp_cores_log(3);
  EXPECT_EQ(loop_threads_in_effect(), 0);
  EXPECT_EQ(log.text(), before);
  fault_word_set(word);
  openmp_cores_log(3);
  EXPECT_GT(loop_threads_in_effect(), 0);
}

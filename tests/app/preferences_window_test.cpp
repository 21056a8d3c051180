// The preferences window: the cores and reminder choices; and the window in the program, driven
// with real pointer input through its loop: a choice made without touching the cores writes the cores as the default (never single
// core), choosing "Single core only" writes it, the display settings open from it, and Close
// closes it and tells its owner.
#include "tests/windows/program_windows_fixture.h"

#include <omp.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/main_window.h"
#include "display/display_options.h"
#include "app/preferences_window.h"
#include "files/file_module.h"
#include "foundation/data_tree.h"
#include "tests/app/user_config_kept.h"
#include "tests/support/source_paths.h"

namespace {

TEST(PreferencesChoices, CoresEntriesFollowTheProcessorCount) {
  int32_t modes[3];
  EXPECT_EQ(preferences_core_modes(1, modes), 0);
  ASSERT_EQ(preferences_core_modes(2, modes), 2);
  EXPECT_EQ(modes[0], 0);
  EXPECT_EQ(modes[1], 2);
  // The default and "half" show the all-cores entry with two cores.
  EXPECT_EQ(preferences_core_index(3, 2, modes), 1);
  EXPECT_EQ(preferences_core_index(1, 2, modes), 1);
  EXPECT_EQ(preferences_core_index(0, 2, modes), 0);
  ASSERT_EQ(preferences_core_modes(8, modes), 3);
  EXPECT_EQ(modes[1], 1);
  EXPECT_EQ(preferences_core_index(1, 3, modes), 1);
  EXPECT_EQ(preferences_core_index(3, 3, modes), 2);
}

TEST(PreferencesChoices, ReminderMinutesPickTheirEntry) {
  struct Case {
    int32_t minutes;
    uint32_t index;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 2}, Case{7, 2}, Case{8, 3}, Case{12, 3},
                        Case{14, 3}, Case{15, 4}, Case{24, 4}, Case{25, 5}, Case{600, 5}})
    EXPECT_EQ(preferences_reminder_index(c.minutes), c.index) << c.minutes;
}

TEST(CacheFolderRequest, AChosenFolderBecomesThePathAndOtherAnswersAreIgnored) {
  auto window = std::make_unique<PreferencesWindow>();
  CacheDialog& d = window->cache;
  d.owner = window.get();
  window->flags = kPrefsCacheFolderOwn;
  std::strcpy(d.path_text, "/old");
  std::strcpy(d.folder_request.folder, "/chosen/folder");
  d.folder_request.data = &d;
  folder_request_done(&d.folder_request, 8);  // cancelled
  EXPECT_STREQ(d.path_text, "/old");
  EXPECT_EQ(window->flags, kPrefsCacheFolderOwn);
  d.folder_request.data = nullptr;  // the dialog is gone
  folder_request_done(&d.folder_request, 0);
  EXPECT_STREQ(d.path_text, "/old");
  d.folder_request.data = &d;
  folder_request_done(&d.folder_request, 0);
  EXPECT_STREQ(d.path_text, "/chosen/folder");
  EXPECT_EQ(window->flags, kPrefsCachePathEdited);
}

TEST(AboutPicture, ScaledCopiesAtItsSizeAndAveragesInLinearLight) {
  // At its own size the picture is copied.
  std::vector<uint32_t> source = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u};
  std::vector<uint32_t> out(4);
  about_picture_scale(source.data(), 2, 2, out.data(), 2, 2);
  EXPECT_EQ(out, source);
  // Halved, a one-pixel black and white checker gives the grey of half the light, 180, not the
  // value midway, 128.
  std::vector<uint32_t> checker(16);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) checker[size_t(y * 4 + x)] = ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
  out.assign(4, 0);
  about_picture_scale(checker.data(), 4, 4, out.data(), 2, 2);
  for (uint32_t p : out) EXPECT_EQ(p, 0xFFB4B4B4u);
  // Enlarged, a uniform picture stays uniform.
  std::vector<uint32_t> big(6 * 3);
  std::vector<uint32_t> grey(4, 0xFF808080u);
  about_picture_scale(grey.data(), 2, 2, big.data(), 6, 3);
  for (uint32_t p : big) EXPECT_EQ(p, 0xFF808080u);
}

// Each display mode's about picture, from a red picture A and a blue picture B, read back as a
// map of which picture each pixel came from, row by row.
TEST(AboutPicture, DisplayModeChoosesAndCombinesThePictures) {
  constexpr int w = 4, h = 4;
  const uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu, white = 0xFFFFFFFFu;
  const std::vector<uint32_t> a(w * h, red), b(w * h, blue);
  auto map_of = [&](const std::vector<uint32_t>& out) {
    std::string m;
    for (uint32_t p : out) m += p == red ? 'A' : p == blue ? 'B' : p == white ? 'W' : '?';
    return m;
  };
  struct Case {
    uint8_t mode;
    const char* map;
  };
  for (const Case& c : {Case{0, "AAAAAAAAAAAAAAAA"}, Case{1, "BBBBBBBBBBBBBBBB"},
                        Case{2, "AAAAAAAAAAAAAAAA"}, Case{14, "AAAAAAAAAAAAAAAA"},
                        Case{255, "AAAAAAAAAAAAAAAA"},
                        Case{7, "BBBBAAAABBBBAAAA"},    // rows interlaced, B first
                        Case{8, "BABABABABABABABA"},    // columns interlaced
                        Case{9, "BABAABABBABAABAB"},    // checkered
                        Case{10, "AABBAABBAABBAABB"},   // side by side: B goes right
                        Case{11, "BBAABBAABBAABBAA"},   // A first: A goes right
                        Case{12, "BBAABBAABBAABBAA"},
                        Case{13, "BBBBBBBBAAAAAAAA"}}) {  // over and under: B on top
    std::vector<uint32_t> out(w * h, 0);
    ASSERT_TRUE(about_picture_combine(a.data(), b.data(), w, h, c.mode, out.data()));
    EXPECT_EQ(map_of(out), c.map) << int(c.mode);
  }
  // Mixed eyes gives neither picture but half of each.
  std::vector<uint32_t> out(w * h, 0);
  ASSERT_TRUE(about_picture_combine(a.data(), b.data(), w, h, 3, out.data()));
  for (uint32_t p : out) {
    EXPECT_NEAR(int((p >> 16) & 0xFF), 0x80, 1);
    EXPECT_NEAR(int(p & 0xFF), 0x80, 1);
  }
  // A picture that cannot be made stands as the uniform white of -1, alone and combined.
  ASSERT_TRUE(about_picture_combine(nullptr, b.data(), w, h, 0, out.data()));
  EXPECT_EQ(map_of(out), "WWWWWWWWWWWWWWWW");
  ASSERT_TRUE(about_picture_combine(nullptr, b.data(), w, h, 11, out.data()));
  EXPECT_EQ(map_of(out), "BBWWBBWWBBWWBBWW");
}

int g_closed_calls = 0;
int32_t g_closed_answer = -9;
void heard(PreferencesCompletion*, int32_t answer) {
  ++g_closed_calls;
  g_closed_answer = answer;
}

// The user's configuration files as the program left them are the user's again after each case.
class PreferencesWindowTest : public ProgramWindowsFixture {
 protected:
  void SetUp() override {
    ProgramWindowsFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(config_.keep());
    config_before_ = config_text();
    threads_ = omp_get_max_threads();
    omp_set_num_threads(4);
    g_closed_calls = 0;
    completion_ = PreferencesCompletion{heard, nullptr, nullptr};
  }
  void TearDown() override {
    preferences_close_if_open(completion_.window, 0);
    ProgramWindowsFixture::TearDown();
    omp_set_num_threads(threads_);
    config_.restore();
  }

  static std::string config_text() { return UserConfigKept::text(); }

  Window xid() { return completion_.window->window.platform.x_window; }
  void click_gadget(const GadgetRecord& g) { XTestDriver::click_gadget(xid(), g); }
  PreferencesCompletion completion_{};
  int threads_ = 1;
  UserConfigKept config_;
  std::string config_before_;
};

TEST_F(PreferencesWindowTest, OpensTakesClicksAndCloses) {
  ASSERT_FALSE(HasFatalFailure());
  PreferencesWindow* w = open_preferences(&completion_, 0, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(completion_.window, w);
  EXPECT_STREQ(w->window.title, "Tamlo - Animation software");
  ASSERT_EQ(w->core_count, 3);
  EXPECT_STREQ(w->core_texts[1], "Use half (2)");
  EXPECT_STREQ(w->core_texts[2], "Use all cores (4)");
  EXPECT_EQ(w->row_values[kRowCores].choice, 2u);  // the default shows as all cores
  EXPECT_STREQ(static_cast<const char*>(w->close_value.source), "Close");
  // The version label is the line that -v prints.
  char printed[128] = {};
  FILE* out = fmemopen(printed, sizeof printed, "w");
  ASSERT_NE(out, nullptr);
  print_version(out);
  std::fclose(out);
  EXPECT_EQ(std::string(w->version_text) + "\n", printed);
  uint32_t tips = w->tooltips_value.choice;
  std::vector<Step> steps;
  steps.push_back({[&] {
    xtest_focus(observer_, xid());
    return true;
  }});
  steps.push_back({[&] { return (completion_.window->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  steps.push_back({[&] {
    // The picture of the whole window stays in the build's screens folder for review.
    const WindowRecord& shown = completion_.window->window;
    EXPECT_GE(screenshot(xid(), "preferences"), long(shown.width) * shown.height * 3);
    std::ifstream shot(std::string(tamlo_build_root()) + "/screens/preferences.ppm");
    EXPECT_TRUE(shot.good());
    click_gadget(completion_.window->tooltips.gadget);
    return true;
  }});
  steps.push_back({[&] { return completion_.window->tooltips_value.choice != tips; }, 5});
  steps.push_back({[&] {
    click_gadget(completion_.window->display.gadget);
    return true;
  }});
  steps.push_back({[&] { return completion_.window->display_settings != nullptr; }, 10});
  steps.push_back({[&] {
    click_gadget(completion_.window->close_button.gadget);
    return true;
  }});
  steps.push_back({[&] { return completion_.window == nullptr; }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(completion_.window, nullptr);
  EXPECT_EQ(g_closed_calls, 0);  // no restart was asked for
  // Nothing was chosen: no configuration was written.
  EXPECT_EQ(config_text(), config_before_);
}

TEST_F(PreferencesWindowTest, SingleCoreChosenFromTheCoresPopup) {
  ASSERT_FALSE(HasFatalFailure());
  PreferencesWindow* w = open_preferences(&completion_, 0, 0);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->core_count, 3);
  ButtonGadget& cores = w->rows[kRowCores];
  std::vector<Step> steps;
  steps.push_back({[&] {
    xtest_focus(observer_, xid());
    return true;
  }});
  steps.push_back({[&] { return (completion_.window->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  // Pressed, the menu opens over the button; released on its first entry, that entry is chosen.
  for (Step& s : popup_choose(xid(), cores, 0)) steps.push_back(s);
  steps.push_back({[&] { return config_text().find("CORES 0\n") != std::string::npos; }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(cores.gadget.window, &completion_.window->window);
    EXPECT_EQ(completion_.window->row_values[kRowCores].choice, 0u);
    EXPECT_EQ(completion_.window->row_values[kRowCores].value, uint32_t(kPrefsCores));
    preferences_close(completion_.window, 0);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(PreferencesWindowTest, CoresStayDefaultUntilTheUserChoosesSingleCore) {
  ASSERT_FALSE(HasFatalFailure());
  // No configuration yet: a save for another choice (the reminder, saved at closing) keeps the
  // cores at their default.
  PreferencesWindow* w = open_preferences(&completion_, 0, 0);
  ASSERT_NE(w, nullptr);
  w->row_values[kRowReminder].choice = 3;
  w->reminder = 10;
  preferences_close(w, 0);
  std::string text = config_text();
  EXPECT_NE(text.find("REMINDER 10\n"), std::string::npos) << text;
  EXPECT_NE(text.find("CORES default\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("CORES 0"), std::string::npos) << text;
  // Read back: the cores stay the default, shown as all cores; the pegbar choice saves at once.
  w = open_preferences(&completion_, 0, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->row_values[kRowCores].choice, 2u);
  MessageRecord m{};
  m.target = &w->window;
  m.code = 0x100000;
  w->row_values[kRowPegbar].choice = 2;
  uint32_t id = kPrefsPegbar;
  std::memcpy(m.payload, &id, sizeof id);
  preferences_handler(&m);
  text = config_text();
  EXPECT_NE(text.find("PEGBAR 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("CORES default\n"), std::string::npos) << text;
  // The user's single-core choice is written as such.
  w->row_values[kRowCores].choice = 0;
  id = kPrefsCores;
  std::memcpy(m.payload, &id, sizeof id);
  preferences_handler(&m);
  EXPECT_NE(config_text().find("CORES 0\n"), std::string::npos) << config_text();
  preferences_close(w, 0);
}

TEST_F(PreferencesWindowTest, ReopensWithTheSavedChoicesAndTheFirstRunForm) {
  ASSERT_FALSE(HasFatalFailure());
  const char* path = config_.paths[0];  // the file the program reads first
  std::ofstream(path) << "THEME default\nREMINDER 12\nCORES 1\nXSHORDER 1\n";
  PreferencesWindow* w = open_preferences(&completion_, 1, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->row_values[kRowReminder].choice, 3u);  // "After 10 mins"
  EXPECT_EQ(w->row_values[kRowCores].choice, 1u);     // half
  EXPECT_EQ(w->row_values[kRowOrder].choice, 2u);
  EXPECT_STREQ(static_cast<const char*>(w->close_value.source), "Continue");
  preferences_close(w, 0);
  EXPECT_EQ(completion_.window, nullptr);
  // Nothing changed: the file is as it was.
  std::ifstream in(path);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "THEME default");
}

// "By settings" in the cache row and then "Set..." open the cache dialog, its gadgets measured
// for their texts although they are built before the dialog's window opens; Cancel closes it.
TEST_F(PreferencesWindowTest, CacheBySettingsOpensTheCacheDialog) {
  ASSERT_FALSE(HasFatalFailure());
  PreferencesWindow* w = open_preferences(&completion_, 0, 0);
  ASSERT_NE(w, nullptr);
  std::vector<Step> steps;
  steps.push_back({[&] {
    xtest_focus(observer_, xid());
    return true;
  }});
  steps.push_back({[&] { return (completion_.window->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  for (Step& s : popup_choose(xid(), completion_.window->rows[kRowCache], 2)) steps.push_back(s);
  steps.push_back({[&] { return completion_.window->row_values[kRowCache].choice == 2; }, 10});
  steps.push_back({[&] {
    click_gadget(completion_.window->cache_set.gadget);
    return true;
  }});
  steps.push_back({[&] { return completion_.window->cache.open; }, 10});
  steps.push_back({[&] {
    CacheDialog& d = completion_.window->cache;
    EXPECT_GT(d.path_label.gadget.box.min_width, 20);
    EXPECT_GT(d.set_button.gadget.box.min_width, 10);
    EXPECT_NE(d.window.platform.x_window, 0u);
    XTestDriver::click_gadget(d.window.platform.x_window, d.cancel_button.gadget);
    return true;
  }});
  steps.push_back({[&] { return !completion_.window->cache.open; }, 5});
  EXPECT_TRUE(run_steps(steps));
}

// The performance test runs its two phases and then shows its result in a message window listed
// in the preferences window; the clock runs ten times faster here (speed 10%).
TEST_F(PreferencesWindowTest, ThePerformanceTestShowsItsResult) {
  ASSERT_FALSE(HasFatalFailure());
  PreferencesWindow* w = open_preferences(&completion_, 0, 0);
  ASSERT_NE(w, nullptr);
  const int32_t speed = g_display_options.speed;
  g_display_options.speed = 10;
  std::vector<Step> steps;
  steps.push_back({[&] {
    xtest_focus(observer_, xid());
    return true;
  }});
  steps.push_back({[&] { return (completion_.window->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  steps.push_back({[&] {
    click_gadget(completion_.window->performance.gadget);
    return true;
  }});
  steps.push_back({[&] { return completion_.window->test_state != 0; }});
  steps.push_back({[&] { return completion_.window->test_state == 0; }});
  steps.push_back({[&] {
    PreferencesWindow* p = completion_.window;
    EXPECT_NE(p->messages, nullptr);
    EXPECT_GT(p->frames[0], 0);
    EXPECT_GT(p->frames[1], 0);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  g_display_options.speed = speed;
}

}  // namespace

// A language change as the preferences window makes it: the choice is written to the user
// configuration and the GUI is rebuilt with a configuration reload. Every module then fetches
// its texts again: the run's tables take the new language's names, the date pattern of the
// engine is read again, and an open file selector is rebuilt with its title and row labels in
// the new language.
#include "tests/windows/program_windows_fixture.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>

#include "app/app_tables.h"
#include "files/config_load.h"
#include "files/file_module.h"
#include "foundation/data_tree.h"
#include "tests/app/user_config_kept.h"
#include "files/file_requests.h"
#include "files/preferences_config.h"
#include "foundation/language_list.h"
#include "gui/engine_module.h"
#include "windows/selector/file_selector_window.h"

namespace {

int g_done = 0;
void heard(FileRequest*, int32_t) { ++g_done; }

// A German file stands in the program's language folder while the case runs; afterwards the
// user's configuration is as it was and the program is in English again.
class LanguageChangeTest : public ProgramWindowsFixture {
 protected:
  void SetUp() override {
    ProgramWindowsFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    home_ = case_folder_;
    ASSERT_TRUE(config_.keep());
    // Where the program reads the German base texts.
    char path[kPathSize];
    ASSERT_EQ(lang_file_path(path, make_tag("GERM"), make_tag("BASE")), STATUS_OK);
    language_file_ = path;
    ASSERT_FALSE(path_exists(language_file_)) << "the program ships no German texts";
    // The German base texts: transition and end-mode names, the file selector's load title, a
    // size unit and the date pattern.
    std::ofstream(language_file_)
        << "/* GERM base */\n"
           "41217 = \"Ueberblendung\"\n"
           "41233 = \"Ueberspringen\"\n"
           "20481 = \"Aus Datei laden\"\n"
           "82 = \"KB\"\n"
           "128 = \"%y-%2m-%2d\"\n";
  }
  void TearDown() override {
    if (request_.selector) file_request_close(&request_, 0);
    ProgramWindowsFixture::TearDown();
    std::remove(language_file_.c_str());
    config_.restore();
    engine_rebuild(1);
  }
  FileRequest request_{};
  std::string home_, language_file_;
  UserConfigKept config_;
};

TEST_F(LanguageChangeTest, EveryModuleTakesTheNewLanguagesTexts) {
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_STREQ(app_tables().transitions[0], "Crossfade");
  EXPECT_STREQ(app_tables().end_modes[0], "Skip");
  file_request_init(&request_);
  std::strcpy(request_.folder, home_.c_str());
  request_.done = heard;
  std::ofstream(home_ + "/big.bin") << std::string(9000, 'b');
  ASSERT_EQ(file_select(&request_, 0), STATUS_OK);
  SelectorWindowRecord* w = selector_window_of(&request_);
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->window.title, "Load from file");
  EXPECT_STREQ(w->rows.units[1], "kB");

  PreferencesChoices choices{};
  choices.language = make_tag("GERM");
  choices.reminder = -1;
  preferences_save_user_config(&choices, 1);
  engine_rebuild(1);

  EXPECT_STREQ(app_tables().transitions[0], "Ueberblendung");
  EXPECT_STREQ(app_tables().transitions[1], "Unfocus") << "untranslated texts stay English";
  EXPECT_STREQ(app_tables().end_modes[0], "Ueberspringen");
  // The open selector was rebuilt in the new language.
  ASSERT_EQ(selector_window_of(&request_), w);
  EXPECT_STREQ(w->window.title, "Aus Datei laden");
  EXPECT_STREQ(w->rows.units[1], "KB");
  bool found = false;
  int32_t row = 0;
  for (SelectorEntry* e = w->lists.files.head; e; e = e->next, ++row) {
    if (std::strcmp(entry_raw_name(e), "big.bin") != 0) continue;
    found = true;
    FileRowTexts t{};
    file_row_texts(&w->rows, w->rows.file_entries[row], &t);
    EXPECT_STREQ(t.size, "9 KB");
    // The date now comes year first: the engine read its pattern again.
    EXPECT_EQ(t.date[0], '2') << t.date;
    EXPECT_EQ(std::strlen(t.date), 10u) << t.date;
  }
  EXPECT_TRUE(found);
  file_request_close(&request_, 0);
  EXPECT_EQ(g_done, 1);
}

}  // namespace

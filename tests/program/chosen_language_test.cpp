// The program's texts in another language: a translation of the base texts is put into the data
// tree's language folder and chosen in the preferences as a user chooses it (the program rebuilds
// its windows in that language); the Record panel and the x-sheet window then show the texts of
// that language. Each case puts the language back and removes the file.
#include "tests/program/record_driving.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/preferences_window.h"
#include "windows/xsheet/xsheet_window.h"
#include "foundation/tag.h"
#include "foundation/text_sets.h"
#include "gui/gadget_value.h"
#include "windows/message/message_window.h"

namespace {

constexpr uint32_t kTextNoCapturePossible = 0x1001D4;
constexpr int kConfigurePegs = 4;  // the entry "Configure pegs" of the rotation menu
constexpr const char kRefusedInGerman[] = "Keine Aufnahme, solange Rotate die Stifte einrichtet.";
constexpr const char kUnselectedInGerman[] = "Nicht ausgewählt";
constexpr const char kDeleteUnusedInGerman[] = "Unbenutzte entfernen";
constexpr const char kUnifyInGerman[] = "Gleiche vereinen";
constexpr uint32_t kTextScenes = 32769;
constexpr const char kScenesInGerman[] = "Szenen...";

class ChosenLanguageProgram : public RecordDriving {
 protected:
  // Once the fixture has brought the program back to its main window, English is chosen in the
  // preferences and they are closed again.
  void TearDown() override {
    RecordDriving::TearDown();
    std::remove(language_path().c_str());
    if (!language_changed_) return;
    std::vector<Step> steps = preferences_opening();
    steps.push_back({[this] {
      english_entry_ = language_entry(make_tag("ENGL"));
      for (Step& s : menu_entry(&prefs()->window, prefs()->rows[kRowLanguage], int(english_entry_)))
        inner_.push_back(s);
      return true;
    }});
    steps.push_back({[this] { return run_inner(); }});
    steps.push_back(settled([this] { return prefs()->row_values[kRowLanguage].choice == english_entry_; }));
    steps.push_back({[this] {
      click_gadget_of(&prefs()->window, prefs()->close_button.gadget);
      return true;
    }});
    steps.push_back({[] { return prefs() == nullptr; }, 5});
    for (Step& s : activate(&main_window()->window)) steps.push_back(s);
    EXPECT_TRUE(run_steps(steps)) << "the language was not put back";
  }

  static PreferencesWindow* prefs() { return main_window()->preferences.record.window; }
  static std::string language_path() { return data_root() + "/var/langs/germbase.lng"; }
  // The German file renamed so that it names no language.
  static std::string aside_path() { return data_root() + "/var/langs/old-germbase.lng"; }

  // The steps that open the preferences with the main window's "About" (they stay open when
  // they are), until they are built and active.
  std::vector<Step> preferences_opening() {
    std::vector<Step> steps = activate(&main_window()->window);
    steps.push_back({[this] {
      if (!prefs()) click_main_button(4);  // "About"
      return true;
    }});
    steps.push_back({[] { return prefs() && prefs()->built && (prefs()->window.flags & WINDOW_OPEN); }, 5});
    steps.push_back({[this] {
      focus_anew(prefs()->window.platform.x_window);
      return true;
    }});
    steps.push_back({[] { return (prefs()->window.flags & WINDOW_ACTIVE) != 0; }, 20});
    return steps;
  }

  // The entry of the language in the preferences' language menu (after the default entry), 0
  // when they do not offer it.
  static uint32_t language_entry(Tag language) {
    PreferencesWindow* p = prefs();
    for (int32_t i = 0; i < p->language_count; ++i)
      if (p->languages[i].id == language) return uint32_t(i + 1);
    return 0;
  }

  // The steps that choose German in the preferences' language menu, until the program has
  // rebuilt its windows in it.
  std::vector<Step> german_choosing() {
    std::vector<Step> steps = preferences_opening();
    steps.push_back({[this] {
      PreferencesWindow* p = prefs();
      german_entry_ = language_entry(make_tag("GERM"));
      EXPECT_GT(german_entry_, 0u) << "the preferences offer no German";
      if (german_entry_ == 0) return true;
      language_changed_ = true;
      for (Step& s : menu_entry(&p->window, p->rows[kRowLanguage], int(german_entry_))) inner_.push_back(s);
      return true;
    }});
    steps.push_back({[this] { return run_inner(); }});
    steps.push_back(settled([this] { return prefs()->row_values[kRowLanguage].choice == german_entry_; }));
    steps.push_back(handled());
    return steps;
  }

  // Runs the steps queued by an earlier step (the popup's, whose entry is known only once the
  // preferences are open), a pass at a time; true when they are all done.
  bool run_inner() {
    const bool done = script_pass(inner_, &inner_at_, &inner_wait_);
    if (done) {
      inner_.clear();
      inner_at_ = 0;
      inner_wait_ = 0;
    }
    return done;
  }

  std::vector<Step> inner_;
  size_t inner_at_ = 0;
  int inner_wait_ = 0;
  uint32_t english_entry_ = 0, german_entry_ = 0;
  bool language_changed_ = false;
};

// With German chosen, the Record panel's device menu begins with the German
// "Not selected", its accented letter shown as the letter, and a capture asked for while "Rotate:" configures the pegs is refused with
// the message in German, from the German file; the panel then captures nothing.
// Faults: the entry and the message were English written in the code, shown in English whatever
// the language; the entry showed the accented letter as its escape ("ausgew\\:ahlt").
TEST_F(ChosenLanguageProgram, ARefusedCaptureIsToldInTheChosenLanguage) {
  std::ofstream(language_path()) << "/* GERM base */\nno_capture_possible = \"" << kRefusedInGerman
                                  << "\"\nvdigi_unselected = \"" << kUnselectedInGerman << "\"\n";
  ASSERT_TRUE(run_steps(german_choosing()));
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  PictureWindow* p = nullptr;
  ASSERT_TRUE(run_steps(record_opening("refused", &w, &l, &p)));
  ASSERT_GE(p->record.page.device_count, 2) << "the program offers no capture device";
  EXPECT_STREQ(value_text(&p->record.device_value, 0), kUnselectedInGerman) << "the device menu's first entry";
  ASSERT_TRUE(run_steps(menu_entry(&l->window, p->record.rotate, kConfigurePegs)));
  ASSERT_TRUE(run_steps({settled([&] { return p->capture.rotation == kConfigurePegs; })}));
  const std::vector<Step> capture = {
      {[&] {
         xtest_focus(observer_, xid(&l->window));
         key(XK_Return);  // the capture key
         return true;
       }, 5},
      settled([&] {
        MessageWindow* m = message_of(kTextNoCapturePossible);
        return m && m->built;
      }),
  };
  EXPECT_TRUE(run_steps(capture));
  MessageWindow* m = message_of(kTextNoCapturePossible);
  ASSERT_NE(m, nullptr) << "no message tells that the capture is refused";
  EXPECT_STREQ(m->text, kRefusedInGerman);
  EXPECT_EQ(l->strip_head, nullptr) << "an item was captured all the same";
  EXPECT_TRUE(run_steps(message_answer(kTextNoCapturePossible, 0)));
  EXPECT_TRUE(run_steps(menu_entry(&l->window, p->record.rotate, 0)));
  EXPECT_TRUE(run_steps({settled([&] { return p->capture.rotation == 0; })}));
  EXPECT_TRUE(run_steps(closing(&w)));
}

// With German chosen, the menu of the x-sheet window's item "Delete" button offers "Delete
// unused" and "Unify identicals" in German.
// Fault: both entries were English written in the code, shown in English whatever the language.
TEST_F(ChosenLanguageProgram, TheItemDeleteMenuIsInTheChosenLanguage) {
  std::ofstream(language_path()) << "/* GERM base */\nside_delete_unused = \"" << kDeleteUnusedInGerman
                                  << "\"\nside_unify_identicals = \"" << kUnifyInGerman << "\"\n";
  ASSERT_TRUE(run_steps(german_choosing()));
  EXPECT_NE(scene_made("menus", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(xsheet_opening("menus", 0, &w)));
  XsheetGadget* g = xsheet_gadget_entry(w, kXsDeleteItem);
  ASSERT_NE(g, nullptr);
  ASSERT_NE(g->texts[2], nullptr);
  ASSERT_NE(g->texts[3], nullptr);
  EXPECT_STREQ(g->texts[2], kDeleteUnusedInGerman);
  EXPECT_STREQ(g->texts[3], kUnifyInGerman);
  EXPECT_TRUE(run_steps(closing(&w)));
}

// German chosen, then its file taken away (a translator renames it): the preferences opened anew
// offer no German and show their default entry, which the user chooses to go back to the
// default language. The user configuration then names no language, the texts are English, and
// German comes back neither with its file nor after the preferences open again.
// Fault: the default entry was the menu's value already, so choosing it changed nothing: the
// German texts stayed, the configuration kept German, and with the file back the preferences
// showed German again.
TEST_F(ChosenLanguageProgram, TheDefaultEntryPutsTheLanguageBack) {
  std::ofstream(language_path()) << "/* GERM base */\nmain_scenes = \"" << kScenesInGerman << "\"\n";
  ASSERT_TRUE(run_steps(german_choosing()));
  ASSERT_STREQ(base_text_by_id(kTextScenes), kScenesInGerman);
  const std::vector<Step> closing_steps = {
      {[this] {
         click_gadget_of(&prefs()->window, prefs()->close_button.gadget);
         return true;
       }},
      {[] { return prefs() == nullptr; }, 5},
  };
  ASSERT_TRUE(run_steps(closing_steps));
  std::rename(language_path().c_str(), aside_path().c_str());
  ASSERT_TRUE(run_steps(preferences_opening()));
  ASSERT_EQ(language_entry(make_tag("GERM")), 0u);
  ASSERT_EQ(prefs()->row_values[kRowLanguage].choice, 0u);
  std::vector<Step> steps = {{[this] {
    for (Step& s : menu_entry(&prefs()->window, prefs()->rows[kRowLanguage], 0)) inner_.push_back(s);
    return true;
  }}};
  steps.push_back({[this] { return run_inner(); }});
  steps.push_back(settled([] { return std::strcmp(base_text_by_id(kTextScenes), "Scenes...") == 0; }));
  steps.push_back(handled());
  EXPECT_TRUE(run_steps(steps)) << "the program's texts stayed German";
  std::ifstream file(data_root() + "/var/ucnf");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\nLANGUAGE default\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("deutsch"), std::string::npos) << text;
  ASSERT_TRUE(run_steps(closing_steps));
  std::rename(aside_path().c_str(), language_path().c_str());
  ASSERT_TRUE(run_steps(preferences_opening()));
  EXPECT_EQ(prefs()->row_values[kRowLanguage].choice, 0u) << "the preferences show German again";
  EXPECT_STREQ(base_text_by_id(kTextScenes), "Scenes...");
}

}  // namespace

// German chosen in the preferences the way a user chooses it, for the program tests: the
// preferences opened from the main window's "About", the language menu's German entry picked,
// until the program has rebuilt its windows in that language; the default language put back when
// the case ends. The German file of the case lies in the data tree's language folder.
#pragma once
#include "tests/program/record_driving.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/preferences_window.h"
#include "foundation/tag.h"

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
    for (Step& s : preferences_closing()) steps.push_back(s);
    for (Step& s : activate(&main_window()->window)) steps.push_back(s);
    EXPECT_TRUE(run_steps(steps)) << "the language was not put back";
  }

  static PreferencesWindow* prefs() { return main_window()->preferences.record.window; }
  static std::string language_path() { return data_root() + "/var/langs/germbase.lng"; }
  // The German file renamed so that it names no language.
  static std::string aside_path() { return data_root() + "/var/langs/old-germbase.lng"; }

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

  // The steps that switch the level window's picture window to its Paint variant with the top
  // bar's Paint, until its side panel is attached; *p follows the window.
  std::vector<Step> paint_variant_choosing(LevelWindow* l, PictureWindow** p) {
    return {
        {[this, l, p] {
           click_gadget_of(&l->window, (*p)->top.paint.gadget);
           return true;
         }, 5},
        settled([l, p] {
          *p = picture_window_of(l);
          return *p && (*p)->picture_window_variant == kVariantPaint && (*p)->panel.attached;
        }),
    };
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

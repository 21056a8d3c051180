// Names with letters beyond ASCII on their way to the disk, and the folder chosen for the cache:
// About, Cache "By settings", "Set...", then the cache dialog and its folder selector, driven
// with real keys and clicks. What reaches the disk is the UTF-8 text typed, never the program's
// internal escaped form.
#include "tests/support/program_fixture.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "app/main_window.h"
#include "app/preferences_window.h"
#include "files/file_module.h"
#include "windows/selector/file_selector_window.h"

namespace {

constexpr uint32_t kFolderBadText = 0x100086;
constexpr uint32_t kByInSettings = 2;

bool is_folder(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class FileNamesProgram : public ProgramFixture {
 protected:
  void TearDown() override {
    // The folder selector and the cache dialog are cancelled, and the cache choice goes back to
    // what it was, as the case found it.
    close_by_cancel([] { return selector() ? &selector()->window : nullptr; },
                    [] { return &selector()->cancel.gadget; });
    close_by_cancel([] { return cache() ? &cache()->window : nullptr; },
                    [] { return &cache()->cancel_button.gadget; });
    if (PreferencesWindow* p = prefs()) {
      if (p->row_values[kRowCache].choice != cache_choice_) {
        std::vector<Step> steps = activate(&p->window);
        for (Step& s : menu_entry(&p->window, p->rows[kRowCache], int(cache_choice_)))
          steps.push_back(s);
        steps.push_back({[&] { return p->row_values[kRowCache].choice == cache_choice_; }});
        EXPECT_TRUE(run_steps(steps)) << "the cache choice was not put back";
      }
    }
    ProgramFixture::TearDown();
  }

  // Closes a window of the case, when it is open, with a click on its cancel button.
  void close_by_cancel(std::function<WindowRecord*()> w, std::function<GadgetRecord*()> cancel) {
    if (!w()) return;
    std::vector<Step> steps = activate_later(w);
    steps.push_back({[this, w, cancel] {
      click_gadget_of(w(), *cancel());
      return true;
    }});
    steps.push_back({[w] { return w() == nullptr; }, 5});
    EXPECT_TRUE(run_steps(steps)) << "a window of the case did not close";
  }

  static PreferencesWindow* prefs() { return main_window()->preferences.record.window; }
  static CacheDialog* cache() {
    PreferencesWindow* p = prefs();
    return p && p->cache.open && p->cache.built ? &p->cache : nullptr;
  }
  static SelectorWindowRecord* selector() {
    CacheDialog* d = cache();
    return d && d->folder_request.selector ? selector_window_of(&d->folder_request) : nullptr;
  }

  // About, Cache "By settings" and "Set...": the steps until the cache dialog is open.
  std::vector<Step> cache_dialog_opening() {
    std::vector<Step> steps = activate(&main_window()->window);
    steps.push_back({[this] {
      click_main_button(4);  // "About"
      return true;
    }});
    steps.push_back({[this] {
      PreferencesWindow* p = prefs();
      if (!p || !(p->window.flags & WINDOW_OPEN)) return false;
      cache_choice_ = p->row_values[kRowCache].choice;
      return true;
    }, 5});
    for (Step& s : activate_later([] { return &prefs()->window; })) steps.push_back(s);
    steps.push_back({[this] {
      PreferencesWindow* p = prefs();
      if (p->row_values[kRowCache].choice == kByInSettings) return true;
      for (Step& s : menu_entry(&p->window, p->rows[kRowCache], int(kByInSettings)))
        inner_.push_back(s);
      return true;
    }});
    steps.push_back({[this] { return run_inner(); }});
    steps.push_back({[this] {
      PreferencesWindow* p = prefs();
      if (!p || p->row_values[kRowCache].choice != kByInSettings) return false;
      click_gadget_of(&p->window, p->cache_set.gadget);
      return true;
    }, 5});
    steps.push_back({[] { return cache() != nullptr; }, 5});
    for (Step& s : activate_later([] { return &cache()->window; })) steps.push_back(s);
    return steps;
  }

  // The cache dialog's "...": the steps until its folder selector is open and active, with the
  // selector's folder (without a trailing '/') into *parent and the name typed in its name field.
  std::vector<Step> selector_typing(std::string* parent, const std::string& name) {
    std::vector<Step> steps = cache_dialog_opening();
    steps.push_back({[this] {
      click_gadget_of(&cache()->window, cache()->browse.gadget);
      return true;
    }, 5});
    steps.push_back({[parent] {
      SelectorWindowRecord* s = selector();
      if (!s || !s->built || !(s->window.flags & WINDOW_OPEN)) return false;
      *parent = s->selector.request->folder;
      if (!parent->empty() && parent->back() == '/') parent->pop_back();
      return true;
    }, 5});
    for (Step& s : activate_later([] { return &selector()->window; })) steps.push_back(s);
    steps.push_back({[this, name] {
      field_type(&selector()->window, selector()->name_input, name);
      return true;
    }, 10});
    return steps;
  }

  // The steps that type a subfolder's name in the folder selector, make the folder on disk while
  // the selector is open (as another program makes one) and "Select" it, until the selector is
  // gone; *parent receives the selector's folder.
  std::vector<Step> subfolder_choosing(std::string* parent, const std::string& name) {
    std::vector<Step> steps = selector_typing(parent, name);
    steps.push_back({[parent, name] { return mkdir((*parent + "/" + name).c_str(), 0775) == 0; }});
    steps.push_back({[this] {
      click_gadget_of(&selector()->window, selector()->confirm.gadget);
      return true;
    }, 10});
    steps.push_back({[] { return selector() == nullptr && cache() != nullptr; }, 5});
    return steps;
  }

  // The steps that activate a window known only once the script has run a while.
  std::vector<Step> activate_later(std::function<WindowRecord*()> w) {
    return {{[this, w] {
              focus_anew(w()->platform.x_window);
              return true;
            }},
            {[w] { return (w()->flags & WINDOW_ACTIVE) != 0; }, 20}};
  }

  // Runs steps queued by a step (the popup's, which exist only once the window's state is known).
  bool run_inner() {
    bool done = script_pass(inner_, &inner_at_, &inner_wait_);
    if (done) {
      inner_.clear();
      inner_at_ = 0;
      inner_wait_ = 0;
    }
    return done;
  }

  // Types a path into the cache dialog's path field and clicks "Set cache".
  std::vector<Step> cache_path_setting(const std::string& path) {
    return {{[this, path] {
              field_type(&cache()->window, cache()->path_input, path);
              return true;
            }, 10},
            {[this] {
              click_gadget_of(&cache()->window, cache()->set_button.gadget);
              return true;
            }, 5}};
  }

  // Clicks a text field of a window, empties it and types the text.
  void field_type(const WindowRecord* w, const InputGadget& field, const std::string& text) {
    click_gadget_of(w, field.gadget);
    key(XK_a, true);
    key(XK_BackSpace);
    type(text);
  }

  uint32_t cache_choice_ = 0;
  std::vector<Step> inner_;
  size_t inner_at_ = 0;
  int inner_wait_ = 0;
};

// Fault: Escape did nothing in the file selector: its key means "undo" in the editing context,
// which the selector looked it up in first, and the selector has no undo. It closes the selector
// as its Cancel does (the key goes to a field while the field is being edited, to end the edit),
// and the cache path stays as it was.
TEST_F(FileNamesProgram, EscapeClosesTheFolderSelectorAsCancelDoes) {
  std::string before;
  std::vector<Step> steps = cache_dialog_opening();
  steps.push_back({[this, &before] {
    before = cache()->path_text;
    click_gadget_of(&cache()->window, cache()->browse.gadget);
    return true;
  }, 5});
  steps.push_back({[] { return selector() && selector()->built && (selector()->window.flags & WINDOW_OPEN); }, 5});
  for (Step& s : activate_later([] { return &selector()->window; })) steps.push_back(s);
  steps.push_back(handled());
  steps.push_back({[this] {
    key(XK_Escape);
    return true;
  }});
  steps.push_back({[] { return selector() == nullptr; }, 5});
  ASSERT_TRUE(run_steps(steps)) << "Escape left the folder selector open";
  ASSERT_NE(cache(), nullptr) << "Escape closed the cache dialog too";
  EXPECT_EQ(std::string(cache()->path_text), before);
}

// "New folder" in the folder selector with a name of accented letters makes the folder under
// that name in UTF-8, and the selector goes into it.
TEST_F(FileNamesProgram, NewFolderIsMadeUnderTheTypedName) {
  const std::string name = "my new folder \xC3\xA4\xC3\xB6\xC3\xBC \xC3\xA9";
  std::string parent;
  std::vector<Step> steps = selector_typing(&parent, name);
  steps.push_back({[&] {
    click_gadget_of(&selector()->window, selector()->new_folder.gadget);
    return true;
  }, 10});
  steps.push_back({[&] {
    std::string made = parent + "/" + name;
    return is_folder(made) && std::string(selector()->selector.request->folder).find(name) !=
                                  std::string::npos;
  }, 5});
  EXPECT_TRUE(run_steps(steps)) << "no folder \"" << name << "\" in " << parent;
  EXPECT_FALSE(is_folder(parent + "/my new folder \\:a\\:o\\:u \\'e"));
}

// "New folder" with a name that cannot be made marks the name field and leaves the typed name
// shown on it (no other field's prompt over it); nothing is made on disk.
TEST_F(FileNamesProgram, FolderNotMadeKeepsTheTypedNameShown) {
  std::string parent;
  std::vector<Step> steps = selector_typing(&parent, "bad/name");
  steps.push_back({[&] {
    click_gadget_of(&selector()->window, selector()->new_folder.gadget);
    return true;
  }, 10});
  steps.push_back({[&] { return selector()->name_error == 2; }, 5});
  ASSERT_TRUE(run_steps(steps)) << "the refused name did not mark the field";
  ASSERT_TRUE(wait_idle());
  std::string shown;
  for (const InputSegment& segment : selector()->name_input.segments)
    if (segment.text && segment.length > 0) shown.append(segment.text, size_t(segment.length));
  EXPECT_EQ(shown, "bad/name");
  EXPECT_FALSE(is_folder(parent + "/bad"));
}

// A subfolder typed in the folder selector is the folder chosen: the cache path shows it, and
// "Set cache" takes the accented folder that exists.
TEST_F(FileNamesProgram, TypedSubfolderBecomesTheCachePath) {
  const std::string name = "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9 dir";
  std::string parent;
  std::vector<Step> steps = subfolder_choosing(&parent, name);
  steps.push_back({[&] {
    EXPECT_EQ(std::string(cache()->path_text), parent + "/" + name);
    click_gadget_of(&cache()->window, cache()->set_button.gadget);
    return true;
  }, 10});
  steps.push_back({[&] { return cache() == nullptr || message_of(kFolderBadText) != nullptr; }});
  ASSERT_TRUE(run_steps(steps)) << "the cache dialog did not take " << parent << "/" << name;
  EXPECT_EQ(message_of(kFolderBadText), nullptr) << "the existing folder was refused";
  EXPECT_EQ(std::string(prefs()->choices.cache_folder), parent + "/" + name);
}

// A path typed whole with accented letters is the platform folder; a refused one gives the field
// back the folder that was in effect.
TEST_F(FileNamesProgram, TypedCachePathIsTheFolderOnDisk) {
  const std::string folder = data_root() + "/\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9 typed";
  ASSERT_EQ(mkdir(folder.c_str(), 0775), 0);
  std::string before;
  std::vector<Step> steps = cache_dialog_opening();
  steps.push_back({[&] {
    before = cache()->path_text;
    return true;
  }});
  for (Step& s : cache_path_setting(data_root() + "/no/such/folder")) steps.push_back(s);
  steps.push_back({[&] { return message_of(kFolderBadText) != nullptr; }});
  for (Step& s : message_answer(kFolderBadText, 0)) steps.push_back(s);
  steps.push_back({[&] {
    if (message_of(kFolderBadText) != nullptr || !cache()) return false;
    EXPECT_EQ(std::string(cache()->path_text), before) << "the refused path did not give way";
    return true;
  }, 5});
  for (Step& s : activate_later([] { return &cache()->window; })) steps.push_back(s);
  for (Step& s : cache_path_setting(folder)) steps.push_back(s);
  steps.push_back({[&] { return cache() == nullptr || message_of(kFolderBadText) != nullptr; }});
  ASSERT_TRUE(run_steps(steps)) << "the cache dialog did not take " << folder;
  EXPECT_EQ(message_of(kFolderBadText), nullptr) << "the existing folder was refused";
  EXPECT_EQ(std::string(prefs()->choices.cache_folder), folder);
}

// After a refused cache path and its message, the keys typed go to the path field again: the
// dialog, the active window again once the message has closed, hands them to the field without
// another click.
TEST_F(FileNamesProgram, TypingAfterTheRefusedPathReachesTheField) {
  std::vector<Step> steps = cache_dialog_opening();
  for (Step& s : cache_path_setting(data_root() + "/no/such/folder")) steps.push_back(s);
  steps.push_back({[&] { return message_of(kFolderBadText) != nullptr; }});
  for (Step& s : message_answer(kFolderBadText, 0)) steps.push_back(s);
  steps.push_back({[&] {
    return message_of(kFolderBadText) == nullptr && cache() != nullptr;
  }, 5});
  steps.push_back({[] { return (cache()->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  steps.push_back({[this] {
    type("xyz");
    return true;
  }, 10});
  ASSERT_TRUE(run_steps(steps)) << "the refused path's message did not come and go";
  ASSERT_TRUE(wait_idle());
  EXPECT_NE(std::string(cache()->path_text).find("xyz"), std::string::npos)
      << "the keys did not reach the path field, which holds \"" << cache()->path_text << "\"";
}

// A folder chosen in the cache dialog's folder selector goes on its recent-path list: the next
// folder selector offers the folder it was chosen in.
TEST_F(FileNamesProgram, ChosenCacheFolderIsOfferedAsARecentPath) {
  const std::string name = "recent cache";
  std::string parent;
  std::vector<Step> steps = subfolder_choosing(&parent, name);
  steps.push_back({[&] {
    EXPECT_EQ(std::string(cache()->path_text), parent + "/" + name);
    click_gadget_of(&cache()->window, cache()->browse.gadget);
    return true;
  }, 5});
  steps.push_back({[] {
    SelectorWindowRecord* s = selector();
    return s && s->built && (s->window.flags & WINDOW_OPEN);
  }, 5});
  ASSERT_TRUE(run_steps(steps)) << "the folder selector did not open again";
  SelectorWindowRecord* s = selector();
  ASSERT_TRUE(s->has_recent) << "the folder selector offers no recent paths";
  // The menu shows each path in a display form cut to its width (a long folder, as the test
  // output folder may be, is not shown whole): the path an entry goes to is the list's.
  const RecentPathList* list = selector_recent_list(s);
  ASSERT_NE(list, nullptr);
  bool offered = false;
  for (int i = 0; i < list->count; ++i) {
    EXPECT_NE(s->recent_texts[i + 1], nullptr) << "the menu shows recent path " << i;
    offered = offered || parent == list->paths[i] || parent + "/" == list->paths[i];
  }
  EXPECT_TRUE(offered) << "the recent paths do not offer " << parent;
}

// The cache dialog opens showing every row: the path with its "...", both limits with their
// units, and the buttons, each inside the window.
TEST_F(FileNamesProgram, CacheDialogOpensWithEveryRowShown) {
  std::vector<Step> steps = cache_dialog_opening();
  ASSERT_TRUE(run_steps(steps)) << "the cache dialog did not open";
  ASSERT_TRUE(wait_idle());
  CacheDialog* d = cache();
  const GadgetRecord* shown[] = {&d->path_input.gadget,     &d->browse.gadget,
                                 &d->limit_inputs[0].gadget, &d->units[0].gadget,
                                 &d->limit_inputs[1].gadget, &d->units[1].gadget,
                                 &d->set_button.gadget,      &d->cancel_button.gadget};
  for (const GadgetRecord* g : shown) {
    const Rect& r = g->box.rect;
    EXPECT_TRUE(r.x2 > r.x1 && r.y2 > r.y1 && r.y2 <= d->window.height && r.y1 >= 0)
        << "a row of the " << d->window.width << "x" << d->window.height << " dialog is hidden";
  }
  EXPECT_LE(d->limit_inputs[1].gadget.box.rect.y2, d->set_button.gadget.box.rect.y1);
}

}  // namespace

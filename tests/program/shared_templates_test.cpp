// Level templates of a movie that another station works on, the other station a second process
// on the program's data tree: a template made or removed in the program's level templates dialog
// after the other station rewrote the movie's contents (as each of its saves does) stays made or
// removed, in memory and in the contents file, and the templates the other station made, removed
// or changed meanwhile stay as it left them.
#include "tests/program/xsheet_table_driving.h"
#include "tests/program/lock_wait_steps.h"
#include "tests/program/other_station.h"

#include <sys/wait.h>
#include <unistd.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "foundation/data_tree.h"
#include "foundation/locked_file.h"
#include "scene/attribute_chain.h"
#include "scene/movie_contents.h"
#include "scene/movie_db_lock.h"
#include "scene/movie_record.h"
#include "scene/xsheet_ops.h"
#include "tests/support/disk_files.h"
#include "windows/level/level_templates_dialog.h"
#include "windows/message/message_window.h"

namespace {

// "Failed to modify the movie database. Maybe another operation is not finished yet. Try again."
constexpr uint32_t kTemplateBusyText = 0x100000;

class SharedTemplatesProgram : public LockWaitSteps<XsheetTableDriving> {
 protected:
  static int contents_written_elsewhere(void (*change)(MovieRecord*) = nullptr) {
    return ::contents_written_elsewhere(movie(), change);
  }

  // A template of one entry whose 32 bytes all hold the fill, at the head of the chain, as the
  // level templates dialog makes one.
  static void template_put(MemHandle* chain, const char* name, uint8_t fill) {
    const uint32_t n = uint32_t(std::strlen(name)) + 1;
    AttributeRecord* record = attribute_add(chain, n + 1 + 32);
    ASSERT_NE(record, nullptr);
    record->owner = '0';
    record->tag = '+';
    record->subtag = 1;
    uint8_t* data = attribute_data(record);
    std::memcpy(data, name, n);
    data[n] = 1;
    std::memset(data + n + 1, fill, 32);
  }

  // The fill of the template's entry, -1 when the movie has no template of that name.
  static int template_fill(const char* name) {
    const char* data = level_template_find(movie(), name);
    return data ? uint8_t(data[std::strlen(name) + 2]) : -1;
  }

  // This station's own templates written under the lock, as its earlier changes were.
  static void templates_written(const std::vector<std::pair<const char*, uint8_t>>& templates) {
    MovieRecord* m = movie();
    char path[kPathSize];
    const int lock = movie_db_lock(path, m, 0);
    ASSERT_GE(lock, 0);
    for (const auto& [name, fill] : templates) template_put(&m->attributes, name, fill);
    m->flags |= kMovieContentsChanged;
    EXPECT_EQ(movie_contents_write(m), STATUS_OK);
    locked_close(lock, 0);
  }

  // The x-sheet of a new scene at its first cell, its level properties and their level
  // templates dialog opened through the program's keys and buttons.
  bool templates_opened(const char* scene, XsheetWindow** w, LevelPropertiesDialog** d,
                        LevelTemplatesDialog** t) {
    std::vector<Step> steps = opened_at_a1(scene, w, {"a001"});
    steps.push_back({[this] {
      key(XK_F9);
      return true;
    }});
    steps.push_back({[=] {
      *d = (*w)->level_properties;
      return *d && (*d)->built && ((*d)->window.flags & WINDOW_OPEN);
    }, 10});
    steps.push_back({[=, this] {
      click_gadget_of(&(*d)->window, (*d)->templates_button.gadget);
      return true;
    }, 5});
    steps.push_back({[=] {
      *t = (*d)->templates;
      return *t && (*t)->built && level_templates_is_open(*t);
    }, 10});
    return run_steps(steps);
  }

  // The dialogs closed and the scene closed without saving (asked about when the dialog
  // connected its level to a new template).
  bool templates_closed(XsheetWindow** w, LevelPropertiesDialog* d, LevelTemplatesDialog* t,
                        bool changed = true) {
    std::vector<Step> steps = {{[=, this] {
                                  click_gadget_of(&t->window, t->close.gadget);
                                  return true;
                                }, 5},
                               {[=] { return !level_templates_is_open(t); }, 10}};
    for (const Step& s : properties_closing(d)) steps.push_back(s);
    for (const Step& s : changed ? closing_unsaved(w) : closing(w)) steps.push_back(s);
    return run_steps(steps);
  }

  // The steps that type the name into the dialog's name field and click "By level".
  std::vector<Step> template_made(LevelTemplatesDialog* t, const std::vector<KeySym>& name) {
    std::vector<Step> steps = activate(&t->window);
    steps.push_back({[=, this] {
      click_gadget_of(&t->window, t->name_field.gadget);
      key(XK_End);
      for (int i = 0; i < 40; ++i) key(XK_BackSpace);
      for (KeySym k : name) key(k);
      return true;
    }});
    steps.push_back({[=] { return std::strlen(t->name_text) == name.size(); }, 10});
    steps.push_back({[=, this] {
      click_gadget_of(&t->window, t->by_level.gadget);
      return true;
    }});
    steps.push_back(handled());
    return steps;
  }

  // The bytes of the movie's contents file (its current version).
  static std::string contents_file() {
    char path[kPathSize];
    MovieRecord* m = movie();
    if (object_file_path(path, m->directory, m->id, 0, 0) != STATUS_OK) return "";
    return text_file_read(path);
  }
};

// Fault: the write of the new template read the movie's contents again under the database lock,
// which replaced the movie's templates in memory by those of the file the other station had
// written, so the template just made was gone, without a word, and the level was connected to
// none.
TEST_F(SharedTemplatesProgram, TemplateMadeAfterAnotherStationWroteTheContentsIsKept) {
  XsheetWindow* w = nullptr;
  LevelPropertiesDialog* d = nullptr;
  LevelTemplatesDialog* t = nullptr;
  ASSERT_TRUE(templates_opened("templated", &w, &d, &t));
  ASSERT_EQ(level_template_find(movie(), "inked"), nullptr);
  ASSERT_EQ(contents_written_elsewhere(), 0);

  ASSERT_TRUE(run_steps(template_made(t, {XK_i, XK_n, XK_k, XK_e, XK_d})))
      << "the name field holds \"" << t->name_text << '"';
  EXPECT_NE(level_template_find(movie(), "inked"), nullptr) << "the new template is gone";
  EXPECT_NE(contents_file().find("inked"), std::string::npos)
      << "the movie's contents file does not hold the new template";

  EXPECT_TRUE(templates_closed(&w, d, t));
  EXPECT_TRUE(scene_removed("templated"));
}

// Fault: the write of a template made here kept this station's templates as it had them and
// dropped the file's: a template the other station made meanwhile was gone from the movie, and
// one it removed or changed came back as it had been, without a word.
TEST_F(SharedTemplatesProgram, TemplateChangesOfBothStationsAreKept) {
  templates_written({{"gone", 1}, {"altered", 2}, {"kept", 3}});
  XsheetWindow* w = nullptr;
  LevelPropertiesDialog* d = nullptr;
  LevelTemplatesDialog* t = nullptr;
  ASSERT_TRUE(templates_opened("both", &w, &d, &t));
  ASSERT_EQ(contents_written_elsewhere([](MovieRecord* m) {
              template_put(&m->attributes, "pencil", 4);
              AttributeRecord* before = nullptr;
              for (AttributeRecord* r = attribute_record(m->attributes); r;) {
                AttributeRecord* next = attribute_record(r->next);
                const char* name = reinterpret_cast<const char*>(attribute_data(r));
                const bool named = r->tag == '+' && r->subtag == 1;
                if (named && std::strcmp(name, "gone") == 0) {
                  attribute_remove(&m->attributes, r, before);
                  r = next;
                  continue;
                }
                if (named && std::strcmp(name, "altered") == 0) std::memset(attribute_data(r) + r->size - 32, 5, 32);
                before = r;
                r = next;
              }
            }), 0);

  ASSERT_TRUE(run_steps(template_made(t, {XK_l, XK_i, XK_n, XK_e, XK_d})));
  struct Expected {
    const char* name;
    int fill;  // -1: no such template
  };
  const Expected expected[] = {{"lined", 0}, {"pencil", 4}, {"gone", -1}, {"altered", 5}, {"kept", 3}};
  for (const Expected& e : expected) {
    if (e.fill < 0) {
      EXPECT_EQ(template_fill(e.name), -1) << e.name << " is back in the movie";
      EXPECT_EQ(contents_file().find(e.name), std::string::npos) << e.name << " is back in the file";
    } else if (e.fill > 0) {
      EXPECT_EQ(template_fill(e.name), e.fill) << e.name;
    } else {
      EXPECT_NE(template_fill(e.name), -1) << e.name << " is gone";
    }
    if (e.fill >= 0) EXPECT_NE(contents_file().find(e.name), std::string::npos) << e.name << " not in the file";
  }
  // The dialog lists the movie's templates as they are now.
  std::vector<std::string> listed;
  for (size_t i = 0; t->sources && t->sources[i]; ++i) listed.push_back(t->sources[i]);
  EXPECT_NE(std::find(listed.begin(), listed.end(), "pencil"), listed.end()) << "the list lacks pencil";
  EXPECT_EQ(std::find(listed.begin(), listed.end(), "gone"), listed.end()) << "the list shows gone";

  EXPECT_TRUE(templates_closed(&w, d, t));
  EXPECT_TRUE(scene_removed("both"));
}

// A template removed here after the other station made one and changed another: the removed
// one stays removed, the other station's stay as it left them.
TEST_F(SharedTemplatesProgram, TemplateRemovedAfterAnotherStationChangedOthersStaysRemoved) {
  templates_written({{"dropped", 6}, {"inking", 7}});
  XsheetWindow* w = nullptr;
  LevelPropertiesDialog* d = nullptr;
  LevelTemplatesDialog* t = nullptr;
  ASSERT_TRUE(templates_opened("removing", &w, &d, &t));
  ASSERT_EQ(contents_written_elsewhere([](MovieRecord* m) {
              template_put(&m->attributes, "colour", 8);
              for (AttributeRecord* r = attribute_record(m->attributes); r; r = attribute_record(r->next)) {
                const char* name = reinterpret_cast<const char*>(attribute_data(r));
                if (r->tag == '+' && r->subtag == 1 && std::strcmp(name, "inking") == 0)
                  std::memset(attribute_data(r) + r->size - 32, 9, 32);
              }
            }), 0);

  int32_t row = -1;
  for (int32_t i = 0; t->sources && t->sources[i]; ++i)
    if (std::strcmp(t->sources[i], "dropped") == 0) row = i;
  ASSERT_GE(row, 0);
  int passes = 0;
  // The dialog's first size leaves no room for its list: it is made taller, as a user drags it.
  std::vector<Step> steps = {{[&] {
                                XResizeWindow(observer_, xid(&t->window), unsigned(t->window.width), 700);
                                XFlush(observer_);
                                return true;
                              }},
                             {[&] { return (t->list.gadget.flags & GADGET_ACTIVE) != 0; }, 20}};
  for (const Step& s : activate(&t->window)) steps.push_back(s);
  steps.push_back({[&] { return list_row_click(&t->window, t->list, row, &passes); }});
  steps.push_back({[&] { return t->selected == row; }, 10});
  steps.push_back({[&] {
    click_gadget_of(&t->window, t->remove.gadget);
    return true;
  }});
  steps.push_back(handled());
  ASSERT_TRUE(run_steps(steps));
  EXPECT_EQ(template_fill("dropped"), -1) << "the removed template is back";
  EXPECT_EQ(contents_file().find("dropped"), std::string::npos) << "the file holds the removed template";
  EXPECT_EQ(template_fill("colour"), 8) << "the other station's new template";
  EXPECT_EQ(template_fill("inking"), 9) << "the other station's change";
  EXPECT_NE(contents_file().find("colour"), std::string::npos);

  EXPECT_TRUE(templates_closed(&w, d, t, false));
  EXPECT_TRUE(scene_removed("removing"));
}

// Fault: a template made while another station held the database lock slept on the main thread
// between the tries for the lock, about ten seconds in all, with every window's input waiting.
// It now waits in steps under the wait's progress window, nothing written meanwhile. The other
// station may write the movie's contents before it lets go: the template stays the movie's and
// is written once the lock is free; a Cancel of the wait leaves the contents file as it was.
TEST_F(SharedTemplatesProgram, TemplateMadeWhileAnotherStationHoldsTheLockWaitsInSteps) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "the wait cancelled" : "the lock let go after a write of the other station");
    XsheetWindow* w = nullptr;
    LevelPropertiesDialog* d = nullptr;
    LevelTemplatesDialog* t = nullptr;
    ASSERT_TRUE(templates_opened("waiting", &w, &d, &t));
    const std::string name = cancel ? "dropped" : "held";
    const std::string before = contents_file();
    ASSERT_EQ(before.find(name), std::string::npos);
    LockHoldingStation other;
    ASSERT_TRUE(other.start(movie()));
    // Lower-case letters are their own key symbols.
    std::vector<Step> steps = template_made(t, std::vector<KeySym>(name.begin(), name.end()));
    steps.pop_back();  // the program is not idle while it waits
    steps.push_back(lock_wait_shown());
    steps.push_back({[before] {
      EXPECT_EQ(contents_file(), before) << "the contents were written under another's lock";
      return true;
    }});
    if (cancel) {
      for (const Step& s : message_answer(kLockWaitText, 0)) steps.push_back(s);
      steps.push_back(lock_wait_over());
    }
    steps.push_back({[&other, cancel] {
      EXPECT_EQ(other.release(cancel ? nullptr : "elsewhere"), 0);
      return true;
    }});
    steps.push_back({[cancel, name] { return cancel || contents_file().find(name) != std::string::npos; }, 10});
    EXPECT_TRUE(run_steps(steps)) << "no wait was shown, or the template was not written once the lock was free";
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(message_of(kTemplateBusyText), nullptr);
    EXPECT_NE(template_fill(name.c_str()), -1) << "the template is gone from the movie";
    if (cancel) {
      EXPECT_EQ(contents_file(), before);
    } else {
      EXPECT_NE(contents_file().find(name), std::string::npos);
      EXPECT_NE(contents_file().find("elsewhere"), std::string::npos) << "the other station's scene is gone";
      EXPECT_TRUE(scene_removed("elsewhere"));
    }
    EXPECT_TRUE(templates_closed(&w, d, t));
    EXPECT_TRUE(scene_removed("waiting"));
  }
}

}  // namespace

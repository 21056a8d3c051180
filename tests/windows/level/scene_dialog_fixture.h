// Test support for the scene dialogs in the started program: a movie of the program's own
// database that goes with the case, with scenes registered through the dialogs' own edits; the
// program's message windows read back (a case answers a question by clicking its button, as the
// user would) and the x-sheet windows the program opened read back from the windows themselves.
#pragma once
#include "tests/support/program_widgets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/message_request.h"
#include "foundation/data_tree.h"
#include "foundation/handle_memory.h"
#include "foundation/locked_file.h"
#include "foundation/path_buffer.h"
#include "foundation/text_format.h"
#include "gui/window_list.h"
#include "scene/movie_contents.h"
#include "scene/movie_db_lock.h"
#include "scene/movie_list.h"
#include "scene/movie_ops.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/station.h"
#include "scene/xsheet_ops.h"
#include "tests/support/program_xsheets.h"
#include "tests/support/scene_register.h"
#include "tests/windows/open_messages.h"
#include "windows/level/scene_list_dialog.h"
#include "windows/level/scene_opening.h"
#include "windows/level/xsheet_window_hooks.h"
#include "windows/message/message_window.h"

constexpr uint32_t kLoadingText = 2097204, kSavingText = 2097206;
// The questions of an x-sheet window whose scene was never saved, before it shows another
// x-sheet: of a scene kept in a movie or file, and of a new one.
constexpr uint32_t kTextLoadOtherScene = 0x200048, kTextNewSceneDropped = 0x20004A;

// A message the program showed: its text id, the text as shown, its buttons, and its request
// while the window is open (a question waiting for its answer), else none.
struct SeenMessage {
  uint32_t text_id;
  std::string text;
  const uint32_t* buttons;
  MessageRequest* request;
};

// What an x-sheet window of the program shows: the x-sheet's name, the picker it works for and
// the scene.
using ShownXsheet = OpenXsheet;

// Whether the database lock is free (nothing was left locked).
inline bool movie_db_lock_free() {
  char path[kMoviePathSize];
  const int lock = movie_db_lock(path, nullptr, 1);
  if (lock < 0) return false;
  locked_close(lock, 1);
  return true;
}

// An entry of the movie with only a name, as the contents cache lists scenes.
inline SceneEntry* listed_entry(MovieRecord* movie, const char* name, uint32_t scene_id) {
  SceneEntry* e = scene_entry_new();
  void* buffer = nullptr;
  const size_t n = std::strlen(name);
  auto* text = static_cast<char*>(mem4_resize_buffer(&buffer, uint32_t(n + 2)));
  std::memcpy(text, name, n);
  text[n] = text[n + 1] = 0;
  e->catalogue = text;
  e->key = movie->id;
  e->scene_id = scene_id;
  movie_scene_entry_insert(movie, e);
  return e;
}

// The case's fixture: the program's test windows (program_widgets.h), a movie of the program's
// database, the messages and x-sheet windows the program shows. Everything the case opened is
// closed as it ends, and the movie is deleted.
class SceneDialogFixture : public ProgramWidgetFixture {
 protected:
  SceneDialogFixture() = default;
  explicit SceneDialogFixture(const char* movie_name) : movie_name_(movie_name) {}

  void SetUp() override {
    ProgramWidgetFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    seen_.clear();
    if (!with_movie()) return;
    if (movie_name_.empty()) movie_name_ = "dialogs" + std::to_string(++serial());
    ASSERT_EQ(movie_create(movie_name_.c_str(), nullptr, nullptr, 0), STATUS_OK) << movie_name_;
    movie_ = movie_find_by_name(movie_name_.c_str());
    ASSERT_NE(movie_, nullptr);
    movie_load(movie_, 0);
  }
  void TearDown() override {
    program_xsheet_windows_close();
    messages_clear();
    wait_idle();
    ProgramWidgetFixture::TearDown();
    if (!movie_name_.empty())
      if (MovieRecord* m = movie_find_by_name(movie_name_.c_str())) movie_delete(m->id);
  }

  // Whether the case has a movie of its own.
  virtual bool with_movie() const { return true; }

  // Called as a script run ends, done or not: a case that opened a window closes it here, so
  // that what it checks next is what the window left.
  virtual void script_ending() {}

  bool run_steps(const std::vector<Step>& steps, int max_passes = 20000) {
    const bool done = ProgramFixture::run_steps(steps, max_passes);
    script_ending();
    wait_idle();
    return done;
  }

  static int& serial() {
    static int n = 0;
    return n;
  }

  // A new scene of the movie with the named x-sheets, registered under a new entry; answers the
  // entry.
  SceneEntry* scene_register(const char* name, std::vector<std::string> xsheets = {"main"}) {
    return scene_register_in(movie_, name, xsheets);
  }

  // The messages the program showed since the case began, the first shown first (the progress
  // windows of loads and saves are no messages to the user). Read from its open message windows
  // whenever asked.
  std::vector<SeenMessage>& seen_messages() {
    std::vector<MessageWindow*> open;
    for (uint32_t kind = 1; kind <= 2; ++kind)
      for (WindowRecord* w = window_list_head(kind); w; w = w->next)
        if (w->handler == message_window_handler) open.push_back(reinterpret_cast<MessageWindow*>(w));
    for (SeenMessage& m : seen_)
      if (m.request && std::find_if(open.begin(), open.end(), [&](MessageWindow* w) {
                         return &w->request == m.request && w->request.text_id == m.text_id;
                       }) == open.end())
        m.request = nullptr;
    for (auto at = open.rbegin(); at != open.rend(); ++at) {
      MessageRequest* r = &(*at)->request;
      if (r->text_id == kLoadingText || r->text_id == kSavingText) continue;
      const bool known = std::any_of(seen_.begin(), seen_.end(), [&](const SeenMessage& m) {
        return m.request == r && m.text_id == r->text_id;
      });
      if (!known) seen_.push_back({r->text_id, (*at)->text, r->button_ids, r});
    }
    return seen_;
  }

  // The key of the movie's entries that this station's user registered: the movie's id with the
  // user's number in its low byte.
  uint32_t entry_key() const { return (movie_->id & ~0xFFu) | (station_user_number() & 0xFF); }

  // The texts seen, in order.
  std::vector<uint32_t> seen_ids() {
    std::vector<uint32_t> ids;
    for (const SeenMessage& m : seen_messages()) ids.push_back(m.text_id);
    return ids;
  }

  MessageRequest* open_question(uint32_t text_id) {
    for (const SeenMessage& m : seen_messages()) {
      if (m.text_id == text_id && m.request) return m.request;
    }
    return nullptr;
  }
  MessageRequest* question_open(uint32_t text_id) { return open_question(text_id); }

  // Answers an open question by clicking its button (1 the first), or closes its window without
  // an answer (0), and waits until its window has closed.
  void answer_question(MessageRequest* r, int32_t answer) {
    ASSERT_NE(r, nullptr);
    seen_messages();
    if (answer <= 0) {
      message_window_close(r, 0);
      wait_idle();
      seen_messages();
      return;
    }
    const uint32_t text_id = r->text_id;
    MessageWindow* w = nullptr;
    for (uint32_t kind = 1; kind <= 2 && !w; ++kind)
      for (WindowRecord* at = window_list_head(kind); at; at = at->next)
        if (at->handler == message_window_handler && &reinterpret_cast<MessageWindow*>(at)->request == r)
          w = reinterpret_cast<MessageWindow*>(at);
    ASSERT_NE(w, nullptr) << "no message window of text " << text_id;
    const bool done = ProgramFixture::run_steps(
        {{[w] { return w->built && (w->window.flags & WINDOW_OPEN); }, 10},
         {[this, w] {
            // Brought to the top first, as the user brings up a question that windows opened
            // after it cover.
            XRaiseWindow(observer_, xid(&w->window));
            focus_anew(xid(&w->window));
            return true;
          }},
         {[w] { return (w->window.flags & WINDOW_ACTIVE) != 0; }, 20},
         {[this, w, answer] {
            if (w->button_count < answer) return false;
            click_gadget(xid(&w->window), w->buttons[answer - 1].gadget);
            return true;
          }, 5},
         {[this] {
            seen_messages();
            return true;
          }}});
    EXPECT_TRUE(done) << "the question " << text_id << " was not answered with button " << answer;
    run_until([this, r, text_id] {
      for (const SeenMessage& m : seen_messages())
        if (m.request == r && m.text_id == text_id) return false;
      return true;
    });
    wait_idle();
    seen_messages();
  }

  // Closes the messages still open and forgets what was seen.
  void messages_clear() {
    open_messages_close();
    wait_idle();
    seen_.clear();
  }

  // The x-sheet windows open, the first opened first.
  static std::vector<ShownXsheet> shown_xsheets() { return program_xsheet_windows(); }
  void shown_xsheets_release() {
    program_xsheet_windows_close();
    wait_idle();
  }

  std::string movie_name_;
  MovieRecord* movie_ = nullptr;
  MovieRecord*& movie = movie_;

 private:
  std::vector<SeenMessage> seen_;
};

// Test support for the scene dialogs: a movie in a private movie database with scenes registered
// through the dialogs' own edits, message requests recorded instead of shown (a test answers a
// question as the user would), and x-sheet windows recorded instead of opened.
#pragma once
// The file services start with the names module, as in the program: windows started after
// them draw with the program's own configuration.
#include "tests/files/file_services_hooks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/message_hooks.h"
#include "files/message_request.h"
#include "foundation/handle_memory.h"
#include "foundation/locked_file.h"
#include "foundation/path_buffer.h"
#include "foundation/text_format.h"
#include "scene/movie_contents.h"
#include "scene/movie_db_lock.h"
#include "scene/movie_list.h"
#include "scene/movie_ops.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"
#include "tests/scene/movie_db_folder.h"
#include "tests/support/scene_register.h"
#include "windows/level/scene_list_dialog.h"
#include "windows/level/scene_opening.h"
#include "windows/level/xsheet_window_hooks.h"

constexpr uint32_t kLoadingText = 2097204, kSavingText = 2097206;

// A message as the user would have seen it: its text id, first argument and buttons.
struct SeenMessage {
  uint32_t text_id;
  std::string argument;
  const uint32_t* buttons;
  MessageRequest* request;  // still open (a question waiting for its answer), else none
};

inline std::vector<SeenMessage>& seen_messages() {
  static std::vector<SeenMessage> seen;
  return seen;
}

// The message hooks of the recorder: requests get a stand-in window so that they count as open.
inline MessageHooks& recording_message_hooks() {
  static MessageHooks hooks = [] {
    MessageHooks h{};
    h.request_new = [] {
      auto* r = static_cast<MessageRequest*>(std::calloc(1, sizeof(MessageRequest)));
      if (r) {
        r->completion = message_no_reply;
        r->window = reinterpret_cast<MessageWindow*>(r);
      }
      return r;
    };
    h.open = [](MessageRequest* r, int) {
      // Progress windows of loads and saves are not messages to the user.
      if (r->text_id == kLoadingText || r->text_id == kSavingText) return STATUS_OK;
      std::string argument;
      if (r->arguments && (r->arguments[0].kind & 0xF) == kFormatText) {
        argument = reinterpret_cast<const char*>(uintptr_t(r->arguments[0].value));
      }
      seen_messages().push_back({r->text_id, argument, r->button_ids, r});
      return STATUS_OK;
    };
    h.close = [](MessageRequest* r, int keep) {
      if (keep) return;
      for (SeenMessage& m : seen_messages()) {
        if (m.request == r) m.request = nullptr;
      }
      message_list_unlink(r);
      r->completion(r, 0);
      std::free(r);
    };
    return h;
  }();
  return hooks;
}

// Closes the messages still open and forgets what was seen.
inline void messages_clear() {
  std::vector<MessageRequest*> open;
  for (const SeenMessage& m : seen_messages()) {
    if (m.request) open.push_back(m.request);
  }
  for (MessageRequest* r : open) message_window_close(r, 0);
  seen_messages().clear();
}

// Answers an open question with a button (1 the first).
inline void answer_question(MessageRequest* r, int32_t answer) {
  for (SeenMessage& m : seen_messages()) {
    if (m.request == r) m.request = nullptr;
  }
  message_list_unlink(r);
  r->completion(r, answer);
  std::free(r);
}

// What the x-sheet window hook was asked to show: the x-sheet's name and the picker. The fake
// holds a reference on the scene, as a window would.
struct ShownXsheet {
  std::string name;
  ScenePicker* picker;
  SceneRecord* scene;
};

inline std::vector<ShownXsheet>& shown_xsheets() {
  static std::vector<ShownXsheet> shown;
  return shown;
}

inline const XsheetWindowHooks* recording_xsheet_hooks() {
  static const XsheetWindowHooks hooks{
      [](XsheetWindow*, XsheetRecord* x, ScenePicker* picker, int32_t) -> XsheetWindow* {
        scene_retain(x->scene);
        shown_xsheets().push_back({x->name ? x->name : "", picker, x->scene});
        return reinterpret_cast<XsheetWindow*>(x);
      },
      [](XsheetWindow*, XsheetRecord* x) -> Status {
        scene_retain(x->scene);
        shown_xsheets().push_back({x->name ? x->name : "", nullptr, x->scene});
        return STATUS_OK;
      },
      nullptr};
  return &hooks;
}

// Whether the database lock is free (nothing was left locked).
inline bool movie_db_lock_free() {
  char path[kMoviePathSize];
  const int lock = movie_db_lock(path, nullptr, 1);
  if (lock < 0) return false;
  locked_close(lock, 1);
  return true;
}
inline void shown_xsheets_release() {
  for (ShownXsheet& s : shown_xsheets()) scene_release(s.scene);
  shown_xsheets().clear();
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

class SceneDialogFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    // The private database, also after a test of this program that ran on a data tree of its
    // own.
    data_root_set(movie_db_folder().c_str(), 1);
    setenv("HOME", (movie_db_folder() + "home").c_str(), 1);
    *message_hooks() = recording_message_hooks();
    xsheet_window_hooks_install(recording_xsheet_hooks());
    messages_clear();
    movie_name_ = "dialogs" + std::to_string(++serial());
    ASSERT_EQ(movie_create(movie_name_.c_str(), nullptr, nullptr, 0), STATUS_OK);
    movie = movie_find_by_name(movie_name_.c_str());
    ASSERT_NE(movie, nullptr);
    movie_load(movie, 0);
  }
  void TearDown() override {
    shown_xsheets_release();
    messages_clear();
    *message_hooks() = MessageHooks{};
    xsheet_window_hooks_install(nullptr);
    if (MovieRecord* m = movie_find_by_name(movie_name_.c_str())) movie_delete(m->id);
    movie_lists_free();
    exit_mem();
  }
  static int& serial() {
    static int n = 0;
    return n;
  }

  // A new scene of the movie with the named x-sheets, registered under a new entry; answers the
  // entry.
  SceneEntry* scene_register(const char* name, std::vector<std::string> xsheets = {"main"}) {
    return scene_register_in(movie, name, xsheets);
  }

  // The texts seen, in order.
  static std::vector<uint32_t> seen_ids() {
    std::vector<uint32_t> ids;
    for (const SeenMessage& m : seen_messages()) ids.push_back(m.text_id);
    return ids;
  }

  static MessageRequest* open_question(uint32_t text_id) {
    for (const SeenMessage& m : seen_messages()) {
      if (m.text_id == text_id && m.request) return m.request;
    }
    return nullptr;
  }

  MovieRecord* movie = nullptr;
  std::string movie_name_;
};

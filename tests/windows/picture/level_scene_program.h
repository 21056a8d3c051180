// Test support for the level window in the started program: a scene of a movie of the case's
// own, made, registered and loaded through the program's own calls with a few named items, and
// a level window record to open on it with the program's level window calls. The level window
// closes as each script ends and as the case ends, the movie goes with the case, and each case
// begins with the picture windows' remembered settings as the program came up with them. The
// messages the program shows are its own message windows.
#pragma once
#include "tests/support/program_widgets.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture/picture_settings_chunk.h"
#include "compositor/display_settings.h"
#include "compositor/fx_module.h"
#include "files/message_request.h"
#include "foundation/text_format.h"
#include "gui/graf_settings.h"
#include "gui/window_list.h"
#include "scene/movie_contents.h"
#include "scene/movie_list.h"
#include "scene/movie_ops.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/scene_life.h"
#include "tests/support/scene_register.h"
#include "tests/windows/open_messages.h"
#include "windows/level/level_window.h"
#include "windows/message/message_window.h"
#include "windows/picture/paint_memory.h"

class LevelSceneProgramFixture : public ProgramWidgetFixture {
 protected:
  struct ItemSpec {
    const char* name;
    uint8_t kind;
  };
  // The movie's name (a number follows it) and the items the scene starts with.
  virtual const char* movie_name() const = 0;
  virtual std::vector<ItemSpec> item_specs() const = 0;

  using ProgramWidgetFixture::xid;

  void SetUp() override {
    ProgramWidgetFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    settings_from_start();
    // What a case adds to its movie (palettes, settings) is not the next case's.
    static int serial = 0;
    movie_name_ = movie_name() + std::to_string(++serial);
    ASSERT_EQ(movie_create(movie_name_.c_str(), nullptr, nullptr, 0), STATUS_OK);
    movie_ = movie_find_by_name(movie_name_.c_str());
    ASSERT_NE(movie_, nullptr);
    movie_load(movie_, 0);
    SceneEntry* entry = scene_register_in(movie_, "shot", {"x"});
    ASSERT_NE(entry, nullptr);
    scene_ = scene_load_registered(entry, movie_, kLoadNormal);
    ASSERT_NE(scene_, nullptr);
    xsheet_ = scene_->xsheets;
    PathContext root = path_context_root(scene_);
    for (const ItemSpec& item : item_specs()) {
      AttributeRecord* head = object_create_at_path(item.name, &root, item.kind, 0);
      ASSERT_NE(head, nullptr) << item.name;
      ids_.push_back(head->size & ~kIdModifierMask);
    }
    level_ = static_cast<LevelWindow*>(std::calloc(1, sizeof(LevelWindow)));
    level_->strip_width = -1;
    level_->pane_height = -1;
    level_->cascade_slot = -1;
  }
  void TearDown() override {
    if (level_) {
      level_window_close_if_open(level_, 0);
      // A record that was never opened may still be in the polled list (a case polled it).
      if (level_->window.link) window_remove(&level_->window);
    }
    open_messages_close();
    std::free(level_);
    level_ = nullptr;
    if (scene_) scene_release(scene_);
    if (MovieRecord* m = movie_find_by_name(movie_name_.c_str())) movie_delete(m->id);
    ProgramWidgetFixture::TearDown();
  }
  // The remembered settings the windows of a case change: the picture settings record, the
  // paint module's memory, the display settings (the chroma keys among them) and the graphics
  // options.
  static void settings_from_start() {
    static PictureSettings settings;
    static PaintMemory memory;
    static FxSettings display;
    static uint8_t options[kGuiOptionBytes];
    static bool taken = false;
    if (!taken) {
      settings = *picture_settings();
      memory = *paint_memory();
      display = *fx_settings();
      std::memcpy(options, gui_options(), sizeof options);
      taken = true;
      return;
    }
    *picture_settings() = settings;
    *paint_memory() = memory;
    *fx_settings() = display;
    std::memcpy(gui_options(), options, sizeof options);
  }
  // Called as each script ends, done or not: the level window closes, as it did when the script
  // began without one.
  virtual void script_ending() { level_window_close_if_open(level_, 0); }
  bool run_steps(const std::vector<Step>& steps, int max_passes = 20000) {
    const bool done = ProgramWidgetFixture::run_steps(steps, max_passes);
    script_ending();
    return done;
  }

  // The program's open message windows in the order they opened, but for the progress windows
  // of loads and saves: their text ids, the text they show, their first argument when it is a
  // text, and their requests.
  struct SeenMessage {
    uint32_t text_id;
    std::string text;
    std::string argument;
    MessageRequest* request;
  };
  static std::vector<SeenMessage> seen_messages() {
    constexpr uint32_t kLoadingText = 2097204, kSavingText = 2097206;
    std::vector<SeenMessage> out;
    for (uint32_t kind = 1; kind <= 2; ++kind)
      for (WindowRecord* w = window_list_head(kind); w; w = w->next)
        if (w->handler == message_window_handler) {
          auto* m = reinterpret_cast<MessageWindow*>(w);
          if (m->request.text_id == kLoadingText || m->request.text_id == kSavingText) continue;
          const FormatItem* a = m->request.arguments;
          std::string argument;
          if (a && (a->kind & 0xF) == kFormatText && a->value)
            argument = reinterpret_cast<const char*>(uintptr_t(a->value));
          out.insert(out.begin(), {m->request.text_id, m->text, argument, &m->request});
        }
    return out;
  }
  // The open windows of the program, and those of them not among `before` (a help window the
  // case made the program show, say).
  static std::vector<WindowRecord*> open_windows() {
    std::vector<WindowRecord*> out;
    for (WindowRecord* w = window_list_head(1); w; w = w->next)
      if (w->flags & WINDOW_OPEN) out.push_back(w);
    return out;
  }
  static std::vector<WindowRecord*> windows_opened_since(const std::vector<WindowRecord*>& before) {
    std::vector<WindowRecord*> out;
    for (WindowRecord* w : open_windows())
      if (std::find(before.begin(), before.end(), w) == before.end()) out.push_back(w);
    return out;
  }
  // Closes the open message windows, as their close boxes do.
  static void messages_clear() { open_messages_close(); }
  Window xid() const { return level_->window.platform.x_window; }
  Status open_on(ObjectId item, int32_t mode = kLevelModeChoose) {
    return level_window_open(level_, nullptr, nullptr, xsheet_, scene_, item, mode, 1, 0);
  }

  std::string movie_name_;
  MovieRecord* movie_ = nullptr;
  SceneRecord* scene_ = nullptr;
  XsheetRecord* xsheet_ = nullptr;
  std::vector<ObjectId> ids_;
  LevelWindow* level_ = nullptr;
};

// Test support for the level window's picture and camera contents in the started program: the
// level window fixture of the level tests (tests/windows/level/level_scene_fixture.h), each case
// beginning with the picture windows' remembered settings as the program came up with them, and
// the program's message windows and other windows as they are open.
#pragma once
#include "tests/windows/level/level_scene_fixture.h"

#include <algorithm>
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
#include "tests/windows/open_messages.h"
#include "windows/message/message_window.h"
#include "windows/picture/paint_memory.h"

class LevelSceneProgramFixture : public LevelSceneFixture {
 protected:
  void SetUp() override {
    settings_from_start();
    LevelSceneFixture::SetUp();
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
};

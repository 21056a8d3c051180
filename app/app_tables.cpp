// The tables of a run and the text reload after a language change (see app_tables.h).
#include "app/app_tables.h"

#include "windows/level/scene_transfers.h"
#include "camera/cam_module.h"
#include "capture/io_module.h"
#include "codecs/sjbm_module.h"
#include "files/file_handler.h"
#include "files/file_module.h"
#include "files/message_texts.h"
#include "files/window_placement.h"
#include "formats/scbm_module.h"
#include "formats/sibm_module.h"
#include "formats/sxbm_module.h"
#include "foundation/class_registry.h"
#include "gui/butt_module.h"
#include "gui/calendar.h"
#include "scene/save_module.h"
#include "scene/scene_record.h"
#include "sound/audio_module.h"
#include "windows/xsheet/shgui_module.h"

namespace {

constexpr uint32_t kXsheetNameText = 36;
constexpr uint32_t kByExtensionText = 0x5041;
constexpr uint32_t kByExtensionFlags = 0xFFFBFFFF;
constexpr uint32_t kRenderedWriter = kFileWrites | kFileRendered;
constexpr uint32_t kFrameByFrame = 0x2000000;
const uint32_t kTransitionTexts[kTransitionNames] = {0xA101, 0xA103, 0xA105, 0xA107, 0xA109};
const uint32_t kEndModeTexts[kEndModeNames] = {0xA111, 0xA113, 0xA115};

AppTables g_tables;

}  // namespace

AppTables& app_tables() { return g_tables; }

void app_tables_init() {
  for (int i = 0; i < kTransitionNames; ++i)
    g_tables.transitions[i] = message_text_or_empty(kTransitionTexts[i]);
  g_tables.transitions[kTransitionNames] = nullptr;
  for (int i = 0; i < kEndModeNames; ++i)
    g_tables.end_modes[i] = message_text_or_empty(kEndModeTexts[i]);
  g_tables.end_modes[kEndModeNames] = nullptr;
  const char* name = message_text_by_id(kXsheetNameText);
  xsheet_default_name_set(name ? name : "X-sheet");
}

void render_formats_init() {
  RenderFormats& r = g_tables.render;
  r.names[0] = message_text_or_empty(kByExtensionText);
  r.extensions[0] = "";
  r.handlers[0] = nullptr;
  r.capabilities[0] = kByExtensionFlags;
  r.options[0] = nullptr;
  int n = 1;
  if (ClassSlot* slot = class_find(kHandlerBase)) {
    for (ClassRecord* record = slot->head; record && n <= kRenderFormatsMax; record = record->next) {
      const auto* handler = static_cast<const FileHandler*>(record->descriptor);
      if (!handler || (handler->capabilities & kRenderedWriter) != kRenderedWriter) continue;
      const char* shown = file_handler_display_name(record);
      r.names[n] = shown ? shown : "";
      r.extensions[n] = handler->extensions ? handler->extensions : "";
      r.handlers[n] = handler;
      r.capabilities[n] = handler->capabilities;
      r.options[n] = handler->options;
      ++n;
    }
  }
  r.names[n] = nullptr;
  r.extensions[n] = nullptr;
  r.handlers[n] = nullptr;
  r.capabilities[n] = 0;
  r.options[n] = nullptr;
  r.count = n;
  RememberedRequest& render = g_tables.playlist_render;
  if (render.option_word == 0) {
    render.flags = kFrameByFrame;
    FileModuleState* state = file_state();
    render.option_word = state ? state->default_options : 0;
  }
}

void remembered_requests_preset() {
  g_tables.scene_list = RememberedRequest{255, 0, 0, 0, 0};
  // The playlist's render request starts "By extension" with the quality byte at its best (255):
  // with 0 its JPEG frames came out at the coarsest quantizing, its GIFs with 16 colours and its
  // PNG and TIFF frames uncompressed, unless the user moved the quality slider first.
  g_tables.playlist_render = RememberedRequest{0, 0, 8, 0, 255};
}

void modules_reload_texts() {
  audio_texts_reload();
  butt_texts_forget();
  cam_texts_refresh();
  date_patterns_forget();  // the engine's date and time patterns
  file_texts_reload();
  save_texts_refresh();
  scbm_texts_reload();
  sibm_texts_reload();
  sjbm_texts_reload();
  sxbm_texts_reload();
  io_texts_reload();
  // The man and paint modules keep no texts of their own yet.
  shgui_texts_reload();
  format_menu_build();
  app_tables_init();
  scene_format_lists_init();
  render_formats_init();
}

// The tables every run of the program sets up from the texts of the present language: the
// playlist's transition and end-mode names, the default x-sheet name, the list of formats a
// playlist can be rendered to, and the remembered values of the file requests of the scene list
// and of the playlist's render request. After a language change every module fetches its texts
// again and these tables are rebuilt.
#pragma once
#include <cstdint>

struct FileHandler;
struct HandlerOptions;

constexpr int kTransitionNames = 5;
constexpr int kEndModeNames = 3;
constexpr int kRenderFormatsMax = 20;  // handlers, beside the "By extension" entry

// The render-to-file format list: parallel columns ended by a null name.
struct RenderFormats {
  const char* names[kRenderFormatsMax + 2];
  const char* extensions[kRenderFormatsMax + 2];
  const FileHandler* handlers[kRenderFormatsMax + 2];
  uint32_t capabilities[kRenderFormatsMax + 2];
  const HandlerOptions* options[kRenderFormatsMax + 2];
  int32_t count;  // entries before the null one
};

// A file request's values kept between openings.
struct RememberedRequest {
  int32_t chosen_format;
  uint32_t flags;
  int32_t gamma_mode;
  uint32_t option_word;
  int32_t mode_word;
};

struct AppTables {
  const char* transitions[kTransitionNames + 1];  // null-ended
  const char* end_modes[kEndModeNames + 1];       // null-ended
  RenderFormats render;
  RememberedRequest scene_list;       // the scene list dialog's request
  RememberedRequest playlist_render;  // the playlist's render request
};

AppTables& app_tables();

// The transition and end-mode names, and the default x-sheet name for the sheet module.
void app_tables_init();
// The render formats: "By extension", then every registered handler that writes rendered
// frames, at most 20. Presets the playlist render request's flag and option words while its
// option word is still 0.
void render_formats_init();
// The values before any window-layout record is read: 255 and 0 for the scene list's request,
// 255, 0, 8, 0 and 0 for the playlist render request.
void remembered_requests_preset();
// Every module fetches its texts again, then the tables above are rebuilt (after a language
// change).
void modules_reload_texts();

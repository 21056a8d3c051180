// What the playlist window asks of the windows built above the player: the scene list dialog
// it takes x-sheets from, the x-sheet windows it opens and moves, the scene loading of the scene
// dialogs, the file selector and the application's render formats. The level windows fill this
// table when the program starts; while an entry is empty the playlist does without it (no
// dialog is opened, no x-sheet window follows, the file commands do nothing).
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct MovieRecord;
struct SceneEntry;
struct SceneRecord;
struct XsheetRecord;
struct ColumnEntry;
struct WindowRecord;
struct FileRequest;
struct FileHandler;
struct HandlerOptions;

// One x-sheet the dialog hands over: called for each in list order.
using PlaylistTakeFn = void (*)(void* data, SceneEntry* scene, const char* xsheet_name);

// The render formats offered: parallel columns ended by a null name; position 0 is "By
// extension" without a handler.
struct PlaylistRenderFormats {
  const char* const* names;
  const char* const* extensions;
  const FileHandler* const* handlers;
  const uint32_t* capabilities;
  const HandlerOptions* const* options;
};

// The render request's settings remembered for the run.
struct PlaylistRenderMemory {
  uint32_t writer_tag;  // 0: "By extension"
  uint64_t flags;
  uint32_t option_word;
  int32_t mode_word;
  int32_t list_position;
  char folder[4096];
  char name[4096];
};

struct PlaylistServices {
  // The scene list dialog.
  bool (*dialog_is_open)(void* dialog);
  Status (*dialog_open)(void* dialog, MovieRecord* movie);
  MovieRecord* (*dialog_movie)(void* dialog);
  // Hands over the selected scenes with their first x-sheets, or, when none is selected, the
  // current scene with the x-sheet current in the dialog, and then moves the dialog on to the
  // next scene. Answers how many were handed over.
  int32_t (*dialog_take)(void* dialog, PlaylistTakeFn take, void* data);
  void (*dialog_refresh)(void* dialog);
  // Opens an x-sheet of a registered scene for editing.
  void (*xsheet_edit)(MovieRecord* movie, SceneEntry* scene, const char* xsheet_name,
                      void* dialog, WindowRecord* owner);
  // Loads the scene an entry names (one reference), or none.
  SceneRecord* (*scene_load)(SceneEntry* scene, MovieRecord* movie);
  // Posts the notice that names a scene just loaded from its backup.
  void (*scene_notice)(SceneEntry* scene);
  // Moves every open x-sheet window that shows the x-sheet to a frame.
  void (*xsheets_follow)(XsheetRecord* xsheet, const ColumnEntry* level, uint32_t frame, int32_t phase);
  // The file selector.
  Status (*file_select)(FileRequest* request, int32_t mode);
  // The render formats and the remembered render settings; none: no render.
  const PlaylistRenderFormats* (*render_formats)();
  PlaylistRenderMemory* render_memory;
  // The Movies dialog, opened when the playlist is asked for without a movie.
  Status (*movies_dialog_open)();
};

PlaylistServices* playlist_services();

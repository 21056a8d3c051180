// Single scenes and x-sheets between the movie database and ordinary files: loading a scene
// file and asking where the loaded scene shall go, saving a registered scene or an x-sheet
// window's scene in any format whose handler writes scenes or x-sheets, and exporting an
// x-sheet as text. A transfer runs in the foreground with a progress window, or as the scene
// list dialog's one background transfer stepped from the main loop. Saves are written beside the
// target and renamed over it only when complete, so a failed save leaves the old file whole.
// Also the scene format lists the file selector offers and the button lists of the scene
// dialogs' questions, built once at start-up.
#pragma once
#include <cstdint>

#include "foundation/file_request.h"
#include "foundation/status.h"

struct FileBatch;
struct FileHandler;
struct HandlerOptions;
struct MessageRequest;
struct MovieRecord;
struct SceneListDialog;
struct SceneRecord;
struct XsheetWindow;

constexpr int kSceneLoaderMax = 15;
constexpr int kSceneSaverMax = 24;

struct SceneFormatLists {
  const char* loader_extensions[kSceneLoaderMax + 1];
  // Entry 0 is "By extension"; then the handlers that save scenes or x-sheets; null-ended.
  const char* saver_names[kSceneSaverMax + 2];
  const FileHandler* saver_handlers[kSceneSaverMax + 2];
  const char* saver_extensions[kSceneSaverMax + 2];
  uint32_t saver_flags[kSceneSaverMax + 2];
  const HandlerOptions* saver_options[kSceneSaverMax + 2];
};

struct SceneTransferDefaults {
  uint64_t request_flags;
  uint32_t option_word;
  int32_t choice;         // the overlay counter's mode
  int32_t quality_word;   // quality, stereoscopic and render modes of the last save
  uint32_t frame_size;    // its frame width << 16 | height, 0 for the movie's
};

// The question button lists (text ids ended by 0).
extern const uint32_t kNamingButtons[4];
extern const uint32_t kMultiLoadButtons[4];
extern const uint32_t kPlacementButtons[6];  // full list; from Current at 1, Create new at 2
extern const uint32_t kDeleteFirstButtons[3];
extern const uint32_t kDeleteSecondButtons[3];
extern const uint32_t kDeleteXsheetButtons[3];

void scene_format_lists_init();
SceneFormatLists* scene_format_lists();
SceneTransferDefaults* scene_transfer_defaults();

// Remembers the chosen folder and name (request flag 0x80) and, for saves, the format settings.
void scene_request_remember(FileRequest* request, bool save);
// The saver entry of a save request's answer ("By extension" resolved from the typed name); -1
// when none (the user was told when the extension was not recognised).
int32_t scene_saver_chosen(FileRequest* request);
// The request's frame width and height as one word (width << 16 | height), as savers take it.
uint32_t request_frame_size(const FileRequest* request);
// The flags handed to the saver: the request's, with its overlay counter's mode folded in.
uint32_t scene_saver_request_flags(const FileRequest* request);

// File-selector completion callbacks (request, result).
void multi_load(FileRequest* request, int32_t result);
void scene_file_chosen(FileRequest* request, int32_t result);
void scene_save_chosen(FileRequest* request, int32_t result);
void xsheet_export_chosen(FileRequest* request, int32_t result);
// Loads the chosen file into the scene record (owned from here on) and hands the scene on.
void scene_load_file(FileRequest* request, SceneRecord* scene, MovieRecord* movie,
                     SceneListDialog* dialog, XsheetWindow* window);
// Asks where a scene loaded from a file shall go, by the ids stored in it and the dialog's
// selected scene (none when scene_id is 0); the dialog holds the scene until the answer.
void scene_placement_ask(SceneListDialog* dialog, SceneRecord* scene, uint32_t movie_id,
                         uint32_t scene_id);
void placement_answered(MessageRequest* question, int32_t answer);
int delayed_load_done(FileBatch* batch, Status status);
int delayed_save_done(FileBatch* batch, Status status);

// The file name of a save: with a saver that does not write a fixed path (flag 0x400000) and a
// typed name without one of its extensions, the file goes into a folder of the typed name made
// in the request's folder, named after the first extension entry ('&' a fixed name; '#', '%'
// and '<' markers skipped; "_1" before the extension of a '%' entry with the numbered option).
// Answers 0 and sets made_folder (created_folder when this call made it, not found it), or 1000
// without a folder to make; out holds the full path (at most kPathLongSize - 1 bytes), 41487
// when it would be longer.
constexpr uint32_t kPathLongSize = 4096;
Status scene_save_path(FileRequest* request, const char* extensions, uint32_t saver_flags,
                       bool numbered, char* out, bool* made_folder, bool* created_folder);

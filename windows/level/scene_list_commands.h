// The commands of the scene list dialog that change a movie's scenes or start transfers of
// several of them: the selection rules of the scene rows, new scenes, the dot mark, tag and
// comment edits of several entries, deleting scenes with their files, the questions of deletes
// and multiple saves, the x-sheet import, and the request values the scene and playlist saves
// share.
#pragma once
#include <cstdint>

#include "foundation/file_request.h"
#include "foundation/status.h"

struct FileHandler;
struct MessageRequest;
struct MovieRecord;
struct SceneEntry;
struct SceneListDialog;
struct ScenePair;

// Marker operations of scene_entries_edit (the Markers menu's values).
enum MarkerOperation : int32_t {
  kMarkToggle = 0,
  kMarkSet = 1,
  kMarkClear = 2,
  kMarkInvert = 3,
  kMarkThumbnails = 4,
  kMarkComment = 5,
  kMarkNoComment = 6,
  kMarkTagNone = 7,
  kMarkTagFirst = 8,
  kMarkTagLast = 14,
};

constexpr uint32_t kCommentBytes = 30;
constexpr uint32_t kTextSceneNoRename = 0x100038, kTextXsheetNoName = 0x10003C,
                   kTextXsheetNoRename = 0x100040;
constexpr uint32_t kAskDeleteScene = 0x20000E, kAskDeleteMultiple = 0x200010,
                   kAskDeleteXsheet = 0x200012, kAskSaveScenes = 0x200042;

// From the anchor row to the row: the new range selected, the rest of the old range unselected,
// the row current.
void scene_rows_select_range(SceneListDialog* dialog, int32_t row);
// 0 clears the selection, -1 inverts it, any other value unselects the selected rows whose
// entry flags hold every bit of it.
void scene_rows_select_op(SceneListDialog* dialog, int32_t op);
// Numbers the selected rows 1 to n in list order and counts them.
void scene_rows_renumber(SceneListDialog* dialog);
// Moves the current row up (-1) or down (1), extending or shrinking the selection.
void scene_rows_step(SceneListDialog* dialog, int32_t direction);
// Selects every row; the first row becomes the anchor and the current row.
void scene_rows_select_all(SceneListDialog* dialog);
// Opens the current scene's previous saved version (the backup before the last save) in a new
// x-sheet window on the x-sheet list's current x-sheet, and says which version it is.
void scene_open_penultimate(SceneListDialog* dialog);
// Selects the rows whose names share the current row's prefix (up to its first number).
void scene_rows_select_prefix(SceneListDialog* dialog);
// The scenes concerned by a command: the selected rows in list order, or the current row when
// none is selected. The array comes from the heap (free it); none when there is nothing.
ScenePair* scene_rows_concerned(SceneListDialog* dialog, uint32_t* count);

SceneEntry* scene_create(const char* name, MovieRecord* movie, SceneListDialog* dialog);
// 0 when at least one entry changed, else 14. A protected movie's password is asked for as for
// any change (the dialog holds the typed password; without one the change is refused).
Status scene_entries_edit(MovieRecord* movie, const ScenePair* pairs, uint32_t count, int32_t op,
                          const char* text, SceneListDialog* dialog = nullptr);
// 0 when at least one scene was deleted; 14 when none was; the status of the contents write when
// the movie's contents cannot be written without them (then every scene stays, told to the user).
Status scene_entries_delete(MovieRecord* movie, const ScenePair* pairs, uint32_t count);

// The questions of the dialog and the Load X-sheet request.
void scene_delete_ask(SceneListDialog* dialog);
void delete_scenes_answered(MessageRequest* question, int32_t answer);
void scene_xsheet_delete_ask(SceneListDialog* dialog);
void delete_xsheet_answered(MessageRequest* question, int32_t answer);
void scene_multi_save_ask(SceneListDialog* dialog, bool remember);
void multi_save_answered(MessageRequest* question, int32_t answer);
void xsheet_import_chosen(FileRequest* request, int32_t result);

// The dialog's file request made ready for a transfer (its completion and title; the folder of
// the last transfer, remembered again on confirmation), aimed at the current scene and x-sheet.
FileRequest* scene_request_prepare(SceneListDialog* dialog, FileRequestDone done, int32_t title);
// A request made a scene save: the saver format lists, the option groups of a scene save with
// the values of the last one (flags, option word, quality, frame size, counter mode), the movie's
// frame size as the full size, the whole scene as the frame range, and the remembered name
// pattern and gamma mode.
void scene_request_savers(SceneListDialog* dialog, FileRequest* request);

// The text plain 7-bit and file-name safe, at most 123 bytes.
void default_file_name(const char* text, char* out);
// The 0-based position of the handler with the tag in a null-ended list (counting from 1 when
// the first slot is empty), 0 when not found; count_out receives the entries.
int32_t format_list_position(uint32_t tag, const FileHandler* const* list, int32_t* count_out);
// The request's flag word reduced to what a scene or playlist keeps with its save settings, the
// mode word folded into bits 0x8000 and 0x400.
uint64_t request_flags_kept(const FileRequest* request);

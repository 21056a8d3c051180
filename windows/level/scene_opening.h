// Between the scene dialogs and the movie database, for everything that concerns the
// registered scenes of a movie: loading the scene an entry names (telling the user when a
// backup version stood in), opening an x-sheet window on a registered scene (offering its
// temporary save first), checking that the user may change a movie (its rights and its
// password), and every edit of a movie's registered scenes, each made under the movie database
// lock, written at once and announced to the movie watchers.
#pragma once
#include <cstdint>

#include "foundation/date_stamp.h"
#include "foundation/status.h"
#include "foundation/text_format.h"

struct MovieRecord;
struct SceneEntry;
struct SceneRecord;
struct SceneListDialog;
struct ScenePicker;
struct WindowRecord;
struct MessageRequest;
struct XsheetWindow;

// Answers of movie_change_check besides 0, 1004 and 41487.
constexpr Status kReaderMayAdd = 9;      // allowed as a read-only user who may save new scenes
constexpr Status kRefusedByRights = 6;   // refused

// Scene load flags kept for scene_load: progress window, the error on total failure, the
// temporary save first.
constexpr uint32_t kRegisteredLoadMask = 0x1 | 0x2 | 0x8;
constexpr uint32_t kLoadNormal = 3, kLoadTemporary = 11;
// Backup flag of a scene loaded from an older version.
constexpr uint64_t kSceneFromBackup = 0x200;

// Notice flags of scene_notice.
constexpr uint32_t kNoticeLoadFailed = 0x1, kNoticeWithPath = 0x2, kNoticeBackupFirst = 0x4,
                   kNoticeReadError = 0x8;

// Texts of this unit.
constexpr uint32_t kTextNoFile = 0x100008, kTextNoFileWrite = 0x10000A, kTextReadError = 0x10000C,
                   kTextWriteError = 0x10000E, kTextNoMemory = 0x100010,
                   kTextCantLoadScene = 0x100018, kTextCantLoadBackup = 0x10001A,
                   kTextUsingBackup = 0x10001C, kTextNoExposureSheet = 0x10001E,
                   kTextSceneNoName = 0x100034, kTextSceneNameExist = 0x100036,
                   kTextSceneRenameExist = 0x10003A, kTextXsheetNameExist = 0x10003E,
                   kTextXsheetRenameExist = 0x100042, kTextMoviePassword = 0x100044,
                   kTextMovieModify = 0x10004A, kTextCantModifyScene = 0x100002,
                   kTextWriteScene = 0x100076, kTextBackupOpened = 0x200084,
                   kTextTemporarySaveFound = 0x20007A;

// The temporary-save question's buttons: "Load temporary", "Load original", "Cancel".
extern const uint32_t kTemporarySaveButtons[4];

// What the temporary-save question keeps until it is answered.
struct TemporarySaveQuestion {
  uint32_t movie_id;
  uint32_t scene_id;
  int64_t xsheet_index;  // negative: the x-sheet is found by its name
  ScenePicker* picker;
  XsheetWindow* window;  // the picker's x-sheet window (the picker's question)
  FormatItem argument;   // the question's %s: the display name
  char display_name[504];
  char xsheet_name[1];   // zero-terminated, allocated with the record
};

// A new scene record holding one reference, loaded from the entry; none when it cannot be.
SceneRecord* scene_load_registered(SceneEntry* entry, MovieRecord* movie, uint32_t flags);
// The entry's loaded scene with a new reference, else the scene loaded from the entry (not bound
// to it; a backup version used is told); none, "cannot load scene" logged, when it cannot be.
SceneRecord* scene_registered_take(SceneEntry* entry, MovieRecord* movie);
// Posts a notice naming the scene (entry or scene may be absent, not both).
void scene_notice(SceneEntry* entry, SceneRecord* scene, uint32_t flags);
// Opens an x-sheet window on one x-sheet of a registered scene (by name when the index is
// negative). Nothing happens without a dialog.
void scene_open_xsheet_window(MovieRecord* movie, SceneEntry* entry, int64_t xsheet_index,
                              const char* xsheet_name, SceneListDialog* dialog,
                              WindowRecord* parent);
void temporary_save_answered(MessageRequest* question, int32_t answer);
void picker_temporary_save_answered(MessageRequest* question, int32_t answer);
// When the entry has a temporary save, asks the picker's question about it (linked into the
// picker's questions; its answer loads the x-sheet at the index into the window) and answers
// true; false when there is none or the question cannot be shown.
bool picker_temporary_save_ask(ScenePicker* picker, MovieRecord* movie, SceneEntry* entry,
                               int64_t xsheet_index, XsheetWindow* window);
// 0 allowed; 9 allowed as a read-only user who may save new scenes; 6 refused; 1004 password
// not confirmed while the Movies dialog is open; 41487 password needed while it is closed.
Status movie_change_check(SceneListDialog* dialog, MovieRecord* movie, int allow_readers);
// The user's rights alone (the first step of movie_change_check): 0, 9 or 6 (the user told).
Status movie_rights_check(MovieRecord* movie, int allow_readers);

// Operations of scene_entry_edit.
enum SceneEditOperation : int32_t {
  kEditRenameScene = 0,
  kEditDuplicate = 1,
  kEditNewXsheet = 2,
  kEditDeleteXsheet = 3,
  kEditRenameXsheet = 4,
  kEditCopyXsheet = 5,
  kEditShareXsheet = 6,
  kEditImportXsheet = 7,
  kEditRegister = 8,
  kEditMoveThumbnail = 9,
  kEditContentsOnly = 10,
};
// One edit of the movie's registered scenes: 0, 6 refused by the rights, 14 refused, 4 name
// used, 8 not found or not loaded, 1000 out of memory, 1008 import failed or a new scene whose
// first write failed (it is not listed, the user was told), or the status of the x-sheet
// duplication.
Status scene_entry_edit(SceneEntry* entry, MovieRecord* movie, const char* name, int64_t index,
                        int32_t operation, SceneListDialog* dialog);
// Brings the movie's scene list on disk up to date after a save or a change of the movie's own
// attributes (its palettes): request 9 or 10 rewrites the contents cache under the database lock
// and tells the movie watchers. 0; 6 refused by the rights and 14 when the lock is not taken
// (the user was told either way); 14 for another request; 8 without a movie. Request 10 waits
// for the lock another station holds in steps, as movie_chain_write does.
Status scene_open(MovieRecord* movie, int32_t request);
// Writes a change of the movie's own chain (its palettes, its level templates) made in memory
// into its contents under the database lock. When another station holds the lock it waits for
// it in steps from the main loop (scene/locked_change.h), the chain held as the movie's through
// every re-read meanwhile, and answers 102; a Cancel of the wait leaves the contents file as it
// was. Otherwise the answer of the edit (kEditContentsOnly; the dialog's password is checked).
Status movie_chain_write(MovieRecord* movie, SceneListDialog* dialog);
// Writes an x-sheet window's scene back into its own entry, or registers it as the target: 0,
// or the failure of the write (the user was told).
Status scene_store_into_movie(ScenePicker* picker, SceneRecord* scene, SceneEntry* target);

// What ties a scene to the movie database: its movie, its entry (by the entry's ids), its ids,
// its external-file mark and its date stamp. A registration that cannot be written gives them
// back, so that the scene is again the one its window showed.
struct SceneBinding {
  MovieRecord* movie;
  bool had_entry;
  uint32_t entry_key, entry_scene_id;
  uint32_t movie_number, scene_number;
  uint32_t external;
  DateStamp time_stamp;
};
SceneBinding scene_binding_of(const SceneRecord* scene);
// Puts the binding back; the entry is found again by its ids (a re-read of the movie may have
// replaced it) and taken when no other scene is loaded in it.
void scene_binding_restore(SceneRecord* scene, const SceneBinding& binding);
// Without rename: the entry list node whose name equals the scene's, or none. With rename:
// gives the scene a name no entry has and answers none.
// With rename the status goes to status_out: 0, or 4 when every numbered name up to the bound
// is taken (the scene's name then stays as it was).
SceneEntry* scene_name_unique(SceneRecord* scene, MovieRecord* movie, int rename,
                              Status* status_out = nullptr);

// Several scene files loaded into a movie, and several registered scenes saved into files, in
// one background batch of the scene list dialog. A multi load registers each loaded scene over
// the scene of the same name or as a new scene; a multi save gives every scene a file name of its
// own (long or DOS-style, never one taken by an earlier file or by the log), writes the log that
// pairs each file name with its scene's name, and then saves the scenes one after the other.
#pragma once
#include <cstdint>

#include "foundation/file_request.h"
#include "foundation/status.h"
#include "foundation/text_format.h"

struct FileBatch;
struct MessageRequest;
struct SceneListDialog;

constexpr uint32_t kMultiNameSlot = 128;
// Room for a name of a list line in UTF-8 (a stored name of 500 bytes never grows).
constexpr uint32_t kMultiLogNameBytes = 512;
constexpr int32_t kNamingLong = 1, kNamingDos = 2;

struct ScenePair {
  uint32_t movie_key;
  uint32_t scene_id;
};

// The list of a multiple transfer or delete, in one block: the count as a format argument (a
// signed number marked last, the %d of the questions), the scenes' id pairs in list order, and
// for a multi save the generated path list (null-ended) and its name slots (slot 0 the log).
// A multi load keeps the selector's list of chosen paths instead.
struct SceneBatchList {
  FormatItem count;
  ScenePair* pairs;
  const char** paths;
  char (*names)[kMultiNameSlot];
  char** chosen;  // a multi load's chosen paths (the selector's result block), or none
  uint32_t save_kind;  // what a multi save writes of each scene: kFileScene or kFileXsheet
};

// A list of n pairs; with_names adds the path list and the name slots of a multi save.
SceneBatchList* scene_batch_list_new(uint32_t n, bool with_names);
void scene_batch_list_free(SceneBatchList* list);
inline uint32_t scene_batch_count(const SceneBatchList* list) { return uint32_t(list->count.value); }

// The naming of one multi save: long names or DOS names, the room for "_01" of a numbered saver,
// the saver's extension list (none: no extension) and the characters a name may have before
// its extension (0: the scene names' 123 long or 8 DOS).
struct MultiSaveNaming {
  int32_t mode;          // kNamingLong or kNamingDos
  bool numbered;         // the saver numbers its files and the request asks for it
  const char* extensions;
  int32_t capacity = 0;
  // An earlier name clashes when it matches the new name up to the new name's own end (a save
  // of items); else only when it also ends there or has its extension there (scenes).
  bool up_to_name_end = false;
};
// The capacity and collision limit of a naming (characters, without the extension).
int32_t multi_name_limit(const MultiSaveNaming& naming);
// Makes the file name of a scene into out (a name slot): the scene name plain and file-name
// safe, a suffix "_1" to "_98" when it clashes with one of the earlier names, then the
// extension; the whole fits the slot. 0; 4 when every suffix clashes; 14 when the name cannot
// become a file name ('/', "..", control bytes, or nothing left).
Status multi_save_name(const char* scene_name, const MultiSaveNaming& naming,
                       const char* const* earlier, uint32_t earlier_count,
                       char out[kMultiNameSlot]);
// Whether a new name (without extension) clashes with an earlier file name: ignoring case,
// an earlier '.' matching any character; up to the new name's end only, or whole.
bool multi_name_clashes(const char* name, const char* earlier, bool up_to_name_end = false);
// One line of a list file of a multi save: the file name padded to the column, "= ", the scene's
// or item's name in UTF-8, as a reader of the file knows it (the stored name holds escapes).
void multi_log_line(const char* file_name, const char* name, int32_t column, char* out,
                    uint32_t capacity);
// The column of a scene log's names for a naming mode.
int32_t multi_log_column(int32_t mode);

// Completion callbacks of the multi load question, the file selector of a multi save and the
// background batch.
void multi_load_start(SceneListDialog* dialog, FileRequest* request);
void multi_load_answered(MessageRequest* question, int32_t answer);
int delayed_multi_load_done(FileBatch* batch, Status status);
void multi_save(FileRequest* request, int32_t result);
int delayed_multi_save_done(FileBatch* batch, Status status);

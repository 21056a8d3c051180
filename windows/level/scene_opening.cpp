// Loading registered scenes with their notices, opening x-sheet windows on them (with the
// temporary-save question) and the change check of a movie's rights and password.
#include "windows/level/scene_opening.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "display/draw_target.h"
#include "files/load_refusal.h"
#include "files/message_request.h"
#include "foundation/data_tree.h"
#include "foundation/log.h"
#include "foundation/name_collation.h"
#include "foundation/path_buffer.h"
#include "foundation/text_string.h"
#include "gui/window_list.h"
#include "scene/access_rights.h"
#include "scene/movie_contents.h"
#include "scene/movie_list.h"
#include "scene/movie_password.h"
#include "scene/movie_watchers.h"
#include "scene/scene_files.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "windows/level/scene_list_dialog.h"
#include "windows/level/scene_picker.h"
#include "windows/level/xsheet_window_hooks.h"

// Passed on without a length, so the 0 must stay at the end. In both answer functions 1 loads the
// temporary save, 2 loads the regular scene and any other answer opens nothing.
const uint32_t kTemporarySaveButtons[4] = {16437, 16439, 9, 0};

namespace {

constexpr uint32_t kNoticeFlags = MESSAGE_ICON_ATTENTION;  // 0x300000
constexpr uint32_t kQuestionFlags = MESSAGE_ICON_WARNING;  // 0x200000
constexpr uint32_t kNameArgumentBytes = 500;
constexpr uint32_t kReadErrorPathBytes = 80;
constexpr uint32_t kNoticePathBytes = 76;
constexpr uint32_t kShortNameBytes = 49;
constexpr int32_t kTemporarySaveMode = 7;

// The argument of a notice, allocated with it and freed by its completion.
struct NoticeArgument {
  FormatItem items[2];
  // Holds a name of up to kNameArgumentBytes, or a short name followed by a path in brackets.
  char text[kMoviePathSize + kNameArgumentBytes];
  char reason[256];  // why the reader refused the file, for a read error
};

// The first string of the catalogue is the scene's name. The result points into the entry, and it
// is an empty string rather than null when there is no name.
const char* entry_name(const SceneEntry* entry) {
  return entry && entry->catalogue ? entry->catalogue : "";
}

// The x-sheet whose catalogue name (the names after the entry's name) equals the name.
XsheetRecord* xsheet_by_catalogue(const SceneEntry* entry, SceneRecord* scene, const char* name) {
  if (!entry->catalogue || !name) return nullptr;
  const char* c = entry->catalogue + std::strlen(entry->catalogue) + 1;
  // Names and x-sheets are walked in step, the first name belonging to the first x-sheet, and the
  // walk ends with the shorter of the two. For "Forest", "A", "B", "" the name B finds the second
  // x-sheet. Of equal names the first one wins.
  for (XsheetRecord* x = scene->xsheets; x && *c; x = x->next, c += std::strlen(c) + 1) {
    if (name_compare(c, name, 0) == kNameEqual) return x;
  }
  return nullptr;
}

XsheetRecord* xsheet_at(SceneRecord* scene, int64_t index) {
  // Answers null when the scene has fewer x-sheets; a negative index gives the first one.
  XsheetRecord* x = scene->xsheets;
  for (int64_t i = 0; x && i < index; ++i) x = x->next;
  return x;
}

// The entry's loaded scene with a new reference, else the scene loaded and bound to it.
SceneRecord* scene_taken(SceneEntry* entry, MovieRecord* movie, uint32_t flags) {
  // The flags matter only when the scene has still to be loaded. Either way the caller owns one
  // reference and must give it back with scene_release.
  if (SceneRecord* scene = entry->scene) {
    scene_retain(scene);
    return scene;
  }
  SceneRecord* scene = scene_load_registered(entry, movie, flags);
  if (scene) scene_attach_view(scene, entry, movie, 1);
  return scene;
}

void backup_notice(SceneEntry* entry, SceneRecord* scene) {
  // The flag is cleared after the notice, so one load from a backup is reported once, however
  // often the scene is opened afterwards.
  if (!(scene->flags & kSceneFromBackup)) return;
  scene_notice(entry, nullptr, 0);
  scene->flags &= ~kSceneFromBackup;
}

// The window gets the scene picker's request, so that its "Save as" and "Load from" (and the
// Save of a scene that is no longer placed in its movie) reach the picker.
void window_show(XsheetRecord* xsheet, ScenePicker* picker) {
  if (xsheet) xsheet_window_open_from_list(nullptr, xsheet, picker);
  else message_show(kTextNoExposureSheet);
}

// Steps 3 to 6 of opening: the scene, its x-sheet, the window and the backup notice.
void open_directly(MovieRecord* movie, SceneEntry* entry, int64_t index, const char* name,
                   ScenePicker* picker) {
  SceneRecord* scene = scene_taken(entry, movie, kLoadNormal);
  // Nothing is shown here on failure: scene_load_registered has already logged it and given
  // whatever notice applies.
  if (!scene) return;
  // A name takes precedence over the index, and an index below zero without a name means the first
  // x-sheet.
  XsheetRecord* xsheet =
      name ? xsheet_by_catalogue(entry, scene, name) : xsheet_at(scene, index < 0 ? 0 : index);
  window_show(xsheet, picker);
  backup_notice(entry, scene);
  // The reference covered only the work in this function.
  scene_release(scene);
}

// Closes the temporary-save questions still open in the dialog.
void temporary_questions_close(SceneListDialog* dialog) {
  MessageRequest* r = dialog->message_windows;
  while (r) {
    // Read before the close, after which the request may no longer exist.
    MessageRequest* next = r->next;
    // The dialog's list can hold other messages too; the completion function tells which ones are
    // these questions.
    if (r->completion == temporary_save_answered) message_window_close(r, 0);
    r = next;
  }
}

// The name of the x-sheet row at the index, after making it the list's current row.
const char* xsheet_row_name(SceneListDialog* dialog, int64_t index) {
  int64_t i = 0;
  for (XsheetRow* row = dialog->xsheet_rows; row; row = row->next, ++i) {
    if (i != index) continue;
    // The value is stored even when the dialog is not built yet; only a built list gadget can be
    // told to select the row.
    dialog->xsheet_list_value.choice = uint32_t(index);
    if (dialog->built) list_select_row(&dialog->xsheet_list, uint32_t(index));
    return row->text;
  }
  // Never null, as the caller measures and copies the name.
  return "";
}

// The scene's movie file path, or false.
bool scene_file_text(const SceneRecord* scene, char* out, uint32_t capacity) {
  char path[kMoviePathSize];
  // The path is made from the movie's directory, so a scene without a movie has none. A path that
  // cannot be converted within capacity, or comes out empty, counts as no path.
  if (!scene->movie || object_file_path(path, scene->movie->directory, scene->movie_number,
                                        scene->scene_number, 0) != STATUS_OK) {
    return false;
  }
  return text_unescape(path, out, capacity, nullptr) == STATUS_OK && out[0];
}

}  // namespace

// Loads a fresh scene record for the entry and answers it with one reference held for the caller,
// or null. It does not look at entry->scene; callers that want to share a loaded scene test that
// first.
SceneRecord* scene_load_registered(SceneEntry* entry, MovieRecord* movie, uint32_t flags) {
  SceneRecord* scene = scene_record_new();
  if (!scene) {
    log_error("no memory for the scene");
    return nullptr;
  }
  scene_retain(scene);
  // The identity has to be in the record before scene_load, whose arguments do not carry the movie
  // or the numbers.
  scene->movie = movie;
  scene->movie_number = entry->key;
  scene->scene_number = entry->scene_id;
  scene_entry_mark_own(scene, entry, movie);
  Status status = scene_load(scene, entry_name(entry), nullptr, flags & kRegisteredLoadMask);
  // Loading can leave the scene number at zero. The entry's identity is then put back, so that the
  // scene still belongs to its place in the movie.
  if (scene->scene_number == 0) {
    scene->movie_number = entry->key;
    scene->scene_number = entry->scene_id;
  }
  if (status != STATUS_OK) {
    // Only two failures tell the user something from here: lack of memory, and a scene that came
    // from its backup. The rest are just logged.
    if (status == STATUS_NO_MEMORY) {
      message_show(kTextNoMemory);
    } else if (scene->flags & kSceneFromBackup) {
      // Bit 0x4 of the load flags selects the wording for a load that turned to the backup first.
      scene_notice(entry, scene, (flags & 0x4) ? kNoticeLoadFailed | kNoticeBackupFirst
                                               : kNoticeLoadFailed);
      scene->flags &= ~kSceneFromBackup;
    }
    log_error("cannot load the scene");
    scene_destroy(scene);
    return nullptr;
  }
  // A scene stored without a name takes the one its entry has in the catalogue.
  if (!scene->name || !scene->name[0]) name_buffer_set(&scene->name, entry_name(entry));
  return scene;
}

// Works like scene_taken with normal loading, but it gives the backup notice itself and does not
// attach a new scene as a view. The caller owns one reference.
SceneRecord* scene_registered_take(SceneEntry* entry, MovieRecord* movie) {
  if (SceneRecord* scene = entry->scene) {
    scene_retain(scene);
    return scene;
  }
  SceneRecord* scene = scene_load_registered(entry, movie, kLoadNormal);
  if (!scene) {
    log_error("cannot load scene");
    return nullptr;
  }
  if (scene->flags & kSceneFromBackup) {
    // Passing no scene and no flags selects the "using backup" text with the entry's name.
    scene_notice(entry, nullptr, 0);
    scene->flags &= ~kSceneFromBackup;
  }
  return scene;
}

// Picks a text by the flags, puts it into a request with its own argument block and opens it. The
// read error flag is tested first and overrides the others; the load failure and backup flags then
// select among four texts. Failures to allocate end without a notice.
void scene_notice(SceneEntry* entry, SceneRecord* scene, uint32_t flags) {
  if (!entry && !scene) return;
  MessageRequest* request = message_request_new();
  if (!request) return;
  auto* argument = static_cast<NoticeArgument*>(std::calloc(1, sizeof(NoticeArgument)));
  if (!argument) {
    // The request exists but was never opened, so it has to be closed here to get rid of it.
    message_window_close(request, 0);
    return;
  }
  // The entry's name comes first; the scene's own name serves only when there is no entry.
  const char* name = entry ? entry_name(entry) : (scene->name ? scene->name : "");
  text_copy_chars(name, argument->text, kNameArgumentBytes);
  uint32_t text_id;
  const char* reason = nullptr;
  if (flags & kNoticeReadError) {
    // Having a reason decides two things together: the text, and whether a second item is filled
    // in below. The two must agree, since that text is chosen for having a reason to show.
    reason = load_refusal_text();
    text_id = reason ? kTextLoadRefused : kTextReadError;
    const char* path = scene && scene->external.path ? scene->external.path : "";
    // The path replaces the name copied above, and a question mark stands in when it cannot be
    // shown, so the message does not have a blank in it.
    if (text_unescape(path, argument->text, kReadErrorPathBytes, nullptr) != STATUS_OK ||
        !argument->text[0]) {
      std::strcpy(argument->text, "?");
    }
    display_bell();
  } else if (flags & kNoticeLoadFailed) {
    text_id = (flags & kNoticeBackupFirst) ? kTextCantLoadBackup : kTextCantLoadScene;
  } else {
    text_id = (flags & kNoticeBackupFirst) ? kTextBackupOpened : kTextUsingBackup;
  }
  const uint32_t length = uint32_t(std::strlen(argument->text));
  // The limit on the name also protects the subtraction: with at most 49 bytes the path is left 27
  // or more of the 76, and the unsigned result cannot wrap. A name of 30 bytes leaves 46 for the
  // path.
  if ((flags & kNoticeWithPath) && !(flags & kNoticeReadError) && scene &&
      length <= kShortNameBytes) {
    char path[kMoviePathSize];
    if (scene_file_text(scene, path, kNoticePathBytes - length)) {
      char* end = argument->text + length;
      std::strcpy(end, " (");
      std::strcat(end, path);
      std::strcat(end, ")");
    }
  }
  // The second argument is true on the last item only, so it depends on whether a reason follows.
  argument->items[0] = format_text(argument->text, !reason);
  if (reason) {
    // Copied into the block so that the open message does not depend on the reader's own text.
    text_copy_chars(reason, argument->reason, sizeof argument->reason);
    argument->items[1] = format_text(argument->reason, true);
  }
  request->text_id = text_id;
  request->flags = kNoticeFlags;
  request->arguments = argument->items;
  // From here the block belongs to the request, whose completion releases it; it must not be freed
  // here as well, not even when opening fails.
  request->data = argument;
  request->completion = message_data_free;
  if (message_open(request, 0) != STATUS_OK) message_window_close(request, 0);
}

namespace {

// True when the entry's temporary save can be opened for reading.
bool temporary_save_exists(MovieRecord* movie, const SceneEntry* entry) {
  char path[kMoviePathSize];
  if (object_file_path(path, movie->directory, entry->key, entry->scene_id, kTemporarySaveMode) != STATUS_OK) {
    return false;
  }
  // Tried by opening and not just by looking for the name, so a file that cannot be read counts as
  // no temporary save.
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  close(file);
  return true;
}

}  // namespace

// Answers true when a question is now open and picker_temporary_save_answered will carry on. False
// means that there is nothing to ask or the question could not be opened, and the caller has to go
// on by itself.
bool picker_temporary_save_ask(ScenePicker* picker, MovieRecord* movie, SceneEntry* entry,
                               int64_t xsheet_index, XsheetWindow* window) {
  if (!temporary_save_exists(movie, entry)) return false;
  while (MessageRequest* q = picker->message_windows) message_window_close(q, 0);
  // Earlier questions of this picker were closed just above, so it has one at a time.
  auto* record = static_cast<TemporarySaveQuestion*>(std::calloc(1, sizeof(TemporarySaveQuestion)));
  // The request is made only when the record exists, so a missing question covers both failures,
  // and freeing a null record does no harm.
  MessageRequest* question = record ? message_request_new() : nullptr;
  if (!question) {
    std::free(record);
    return false;
  }
  // Movie and scene are kept as numbers and looked up again at the answer, since either may have
  // gone by then. Picker and window are kept as pointers and must outlive the question.
  record->movie_id = entry->key;
  record->scene_id = entry->scene_id;
  record->xsheet_index = xsheet_index;
  record->picker = picker;
  record->window = window;
  text_copy_chars(entry_name(entry), record->display_name, kNameArgumentBytes);
  record->argument = format_text(record->display_name, true);
  question->text_id = kTextTemporarySaveFound;
  question->flags = kQuestionFlags;
  question->button_ids = kTemporarySaveButtons;
  // The item lies in the record, so it stays valid while the question is open.
  question->arguments = &record->argument;
  question->parent = picker->window;
  question->data = record;
  question->completion = picker_temporary_save_answered;
  if (message_open(question, 0) != STATUS_OK) {
    message_window_close(question, 0);
    return false;
  }
  // Linked only after it opened, so the picker's list holds no request that failed.
  message_list_link(question, &picker->message_windows);
  return true;
}

// Opens an x-sheet given by its index in the dialog's list or, with a negative index, by name.
// Without a temporary save it is opened at once. Otherwise a question is put up and this function
// returns; temporary_save_answered later finds the scene again and opens the window.
void scene_open_xsheet_window(MovieRecord* movie, SceneEntry* entry, int64_t xsheet_index,
                              const char* xsheet_name, SceneListDialog* dialog,
                              WindowRecord* parent) {
  if (!dialog || !movie || !entry) return;
  if (!temporary_save_exists(movie, entry)) {
    open_directly(movie, entry, xsheet_index, xsheet_index < 0 ? xsheet_name : nullptr,
                  dialog->scene_picker);
    return;
  }
  // With an index, the name of that row is taken too and the row becomes the current one. Keeping
  // the name lets the answer find the x-sheet even if its place has changed meanwhile.
  const char* name = xsheet_index < 0 ? (xsheet_name ? xsheet_name : "")
                                      : xsheet_row_name(dialog, xsheet_index);
  // Only questions asked by index are linked into the dialog's list, and a new one replaces them.
  // Those asked by name are left alone.
  if (xsheet_index >= 0) temporary_questions_close(dialog);
  // The name is copied into the record's xsheet_name, so the block is made longer by its length.
  const size_t bytes = sizeof(TemporarySaveQuestion) + std::strlen(name);
  auto* record = static_cast<TemporarySaveQuestion*>(std::calloc(1, bytes));
  MessageRequest* question = record ? message_request_new() : nullptr;
  if (!question) {
    std::free(record);
    return;
  }
  record->movie_id = entry->key;
  record->scene_id = entry->scene_id;
  record->xsheet_index = xsheet_index;
  record->picker = dialog->scene_picker;
  text_copy_chars(entry_name(entry), record->display_name, kNameArgumentBytes);
  std::strcpy(record->xsheet_name, name);
  dialog->notice_args[0] = format_text(record->display_name, true);
  question->text_id = kTextTemporarySaveFound;
  question->flags = kQuestionFlags;
  question->button_ids = kTemporarySaveButtons;
  question->arguments = dialog->notice_args;
  question->parent = parent;
  question->data = record;
  question->completion = temporary_save_answered;
  // If the question cannot be shown, the scene is opened as if there were no temporary save, so
  // the request to open it is not lost.
  if (message_open(question, 0) != STATUS_OK) {
    message_window_close(question, 0);
    open_directly(movie, entry, xsheet_index, xsheet_index < 0 ? xsheet_name : nullptr,
                  dialog->scene_picker);
    return;
  }
  if (xsheet_index >= 0) message_list_link(question, &dialog->message_windows);
}

void temporary_save_answered(MessageRequest* question, int32_t answer) {
  auto* record = static_cast<TemporarySaveQuestion*>(question->data);
  // Takes the record over from the question, so that it is freed once, at the end of this
  // function.
  question->data = nullptr;
  if (!record) return;
  // Any other answer leaves the movie null, and with it the entry and the scene, so that only the
  // record is freed.
  MovieRecord* movie = (answer == 1 || answer == 2) ? movie_find(record->movie_id) : nullptr;
  // The movie may have been found without its contents, so it is loaded before its entries are
  // searched.
  if (movie) movie_load(movie, 1);
  SceneEntry* entry =
      movie ? movie_scene_entry_find(movie, record->movie_id, record->scene_id) : nullptr;
  SceneRecord* scene = entry ? scene_taken(entry, movie, answer == 1 ? kLoadTemporary : kLoadNormal)
                             : nullptr;
  if (scene) {
    // The name goes first because an index may be out of date by now; the index is the fallback
    // for a name that is no longer there. If both fail, window_show reports that there is no
    // x-sheet.
    XsheetRecord* xsheet = xsheet_by_catalogue(entry, scene, record->xsheet_name);
    if (!xsheet && record->xsheet_index >= 0) xsheet = xsheet_at(scene, record->xsheet_index);
    window_show(xsheet, record->picker);
    backup_notice(entry, scene);
    scene_release(scene);
  }
  std::free(record);
}

void picker_temporary_save_answered(MessageRequest* question, int32_t answer) {
  auto* record = static_cast<TemporarySaveQuestion*>(question->data);
  question->data = nullptr;
  if (!record) return;
  ScenePicker* picker = record->picker;
  MovieRecord* movie = (answer == 1 || answer == 2) ? movie_find(record->movie_id) : nullptr;
  if (movie) movie_load(movie, 1);
  SceneEntry* entry =
      movie ? movie_scene_entry_find(movie, record->movie_id, record->scene_id) : nullptr;
  // Unlike temporary_save_answered, this loads a new record even when the entry already has a
  // scene, and so it has to attach the view itself.
  SceneRecord* scene =
      entry ? scene_load_registered(entry, movie, answer == 1 ? kLoadTemporary : kLoadNormal)
            : nullptr;
  if (scene) {
    scene_attach_view(scene, entry, movie, 1);
    XsheetRecord* xsheet = xsheet_at(scene, record->xsheet_index < 0 ? 0 : record->xsheet_index);
    // The x-sheet goes into the window the picker was opened for; no new window is made.
    if (xsheet) xsheet_window_switch(record->window, xsheet);
    else message_show(kTextNoExposureSheet);
    backup_notice(entry, scene);
    scene_release(scene);
    if (picker) {
      // The result is set before the close call, which is the last use of the picker here. The
      // record is separate from it and is freed afterwards.
      picker->result = 4;
      if (picker->close) picker->close(picker);
    }
  }
  std::free(record);
}

// Three outcomes: STATUS_OK for the right to change, kReaderMayAdd for a reader where both the
// caller and the movie's flag permit it, and kRefusedByRights. Only the refusal shows a message.
// kReaderMayAdd is not STATUS_OK, so callers that pass allow_readers must test for it.
Status movie_rights_check(MovieRecord* movie, int allow_readers) {
  if (object_access_check(movie, kAccessChange) == STATUS_OK) return STATUS_OK;
  if (allow_readers && (movie->render[1] & 0x1) && object_access_check(movie, kAccessView) == STATUS_OK) {
    return kReaderMayAdd;
  }
  message_show(kTextMovieModify);
  return kRefusedByRights;
}

// Checks the rights first and the password second. The change is permitted only by STATUS_OK or
// kReaderMayAdd; kRefusedByRights, STATUS_DAMAGED and STATUS_NONE all mean no, the last two
// because of the password.
Status movie_change_check(SceneListDialog* dialog, MovieRecord* movie, int allow_readers) {
  const Status result = movie_rights_check(movie, allow_readers);
  if (result == kRefusedByRights) return result;
  // A movie without a password, or with an empty one, is decided by the rights alone.
  if (!movie->password || !movie->password[0]) return result;
  // Without a dialog holding the typed password the change is refused as with the Movies
  // dialog closed.
  MoviesDialogLink* link = dialog ? dialog->movies_dialog : nullptr;
  if (dialog && !link) return kRefusedByRights;
  const bool open = link && link->window && (link->window->flags & WINDOW_OPEN);
  // The typed password counts only while the Movies dialog is open and unfolded. The result of the
  // rights check is passed on, so a reader does not gain more by knowing the password.
  if (open && !link->collapsed && password_matches(movie->password, link->password)) return result;
  if (open) {
    // The dialog's values are written before the movie is chosen, and then it is unfolded, so that
    // the user can enter the password and try again.
    if (link->values_write) link->values_write(link);
    if (link->movie_chosen) link->movie_chosen(link, 0);
    if (link->collapsed) {
      link->collapsed = false;
      if (link->layout) link->layout(link);
    }
    message_show_once(kTextMoviePassword, &link->password_messages, nullptr);
    return STATUS_DAMAGED;
  }
  // The Movies dialog is closed, but its state is prepared the same way for when it is next
  // opened. A null dialog skips this and gets only the message.
  if (link) {
    if (link->movie_chosen) link->movie_chosen(link, 0);
    if (link->collapsed) {
      link->collapsed = false;
      if (link->layout) link->layout(link);
    }
  }
  message_show(kTextMoviePassword);
  return STATUS_NONE;
}

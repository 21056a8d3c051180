// The scene list's commands on a movie's scenes: selection rules, new scenes, marker, tag and
// comment edits, deletes with their questions, the naming question of a multiple save and the
// x-sheet import.
#include "windows/level/scene_list_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "display/draw_target.h"
#include "files/file_handler.h"
#include "files/file_requests.h"
#include "files/message_request.h"
#include "foundation/data_tree.h"
#include "foundation/locked_file.h"
#include "foundation/log.h"
#include "foundation/name_collation.h"
#include "foundation/number_text.h"
#include "foundation/path_buffer.h"
#include "foundation/text_string.h"
#include "scene/access_rights.h"
#include "scene/locked_change.h"
#include "scene/movie_contents.h"
#include "scene/movie_db_lock.h"
#include "scene/movie_list.h"
#include "scene/movie_record.h"
#include "scene/movie_watchers.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"
#include "windows/selector/file_selector_window.h"
#include "windows/message/message_window.h"
#include "windows/level/multi_transfers.h"
#include "windows/level/name_prefix.h"
#include "windows/level/scene_opening.h"
#include "windows/level/scene_picker.h"
#include "windows/level/scene_list_dialog.h"
#include "windows/level/scene_list_rows.h"
#include "windows/level/scene_opening.h"
#include "windows/level/scene_transfers.h"

namespace {

constexpr uint32_t kTagBits = 0x1C;
constexpr uint32_t kTextNoXsheet = 0x10001E;
constexpr uint32_t kTextDontAskAgain = 16447;
constexpr uint32_t kNamingSlot = 0;
// The creator's slot number lies in bits 5 to 12 of an entry's flags, just above the three tag
// bits, so slot 3 is stored as 0x60.
constexpr int kCreatorShift = 5;
constexpr uint32_t kCreatorBits = 0xFF << kCreatorShift;
constexpr uint32_t kDeleteSceneButtons[3] = {16399, 9, 0};
constexpr uint32_t kDefaultNameBytes = 124;
constexpr int32_t kTitleSaveScenes = 16413;
constexpr int32_t kHelpSaveScenes = 0x10080024;
constexpr uint64_t kRequestRemembered = 0x80;

// Does nothing until the list is built. The known count and the cached entry are dropped first,
// because both may describe the rows as they were before the change.
void list_refresh(SceneListDialog* d) {
  if (!d->built) return;
  d->scene_list.list_flags &= ~LIST_COUNT_KNOWN;
  d->scene_list.cached_entry = nullptr;
  list_update(&d->scene_list);
}

// The entry's flag is what counts as the selection. The row's own number is only a provisional 1
// here, so a caller has to run scene_rows_renumber once it has finished changing rows.
void row_select(SceneRow* row, bool on) {
  if (on) row->entry->flags |= kEntrySelected;
  else row->entry->flags &= ~kEntrySelected;
  row->selection = on ? 1 : 0;
}

bool row_selected(const SceneRow* row) { return (row->entry->flags & kEntrySelected) != 0; }

// The question's data: the dialog and the pair list of the scenes concerned.
struct DeleteQuestion {
  SceneListDialog* dialog;
  SceneBatchList* pairs;  // none: the question's values hold the one pair
};

}  // namespace

void scene_rows_renumber(SceneListDialog* d) {
  uint32_t n = 0;
  // With rows 0, 2 and 3 of five selected, the numbers become 1, 0, 2, 3, 0 and the count 3.
  for (SceneRow* r = d->scene_rows; r; r = r->next) r->selection = row_selected(r) ? ++n : 0;
  d->selected_count = n;
}

void scene_rows_select_range(SceneListDialog* d, int32_t row) {
  const int32_t anchor = d->anchor_row;
  const int32_t new_low = std::min(anchor, row), new_high = std::max(anchor, row);
  // The old range runs from the same anchor to the row that was current until now, so it has to be
  // worked out before current_row is overwritten below.
  const int32_t old_low = std::min(anchor, d->current_row);
  const int32_t old_high = std::max(anchor, d->current_row);
  int32_t i = 0;
  for (SceneRow* r = d->scene_rows; r; r = r->next, ++i) {
    // The new range is tested first so that rows in both ranges stay selected. With anchor 3,
    // current row 6 and new row 1, rows 1 to 3 are selected and 4 to 6 unselected. Rows outside
    // both ranges keep their state.
    if (i >= new_low && i <= new_high) row_select(r, true);
    else if (i >= old_low && i <= old_high) row_select(r, false);
  }
  d->current_row = row;
  scene_rows_renumber(d);
}

void scene_rows_select_op(SceneListDialog* d, int32_t op) {
  for (SceneRow* r = d->scene_rows; r; r = r->next) {
    if (op == 0) row_select(r, false);
    else if (op == -1) row_select(r, !row_selected(r));
    else if (row_selected(r) && (r->entry->flags & uint32_t(op)) == uint32_t(op)) row_select(r, false);
  }
  scene_rows_renumber(d);
}

void scene_rows_step(SceneListDialog* d, int32_t direction) {
  const int32_t count = int32_t(scene_row_count(d));
  const int32_t a = d->current_row, b = a + direction;
  // At either end of the list the step is dropped whole: neither the current row nor the selection
  // changes.
  if (b < 0 || b >= count) return;
  SceneRow* ra = scene_row_at(d, a);
  SceneRow* rb = scene_row_at(d, b);
  if (!ra || !rb) return;
  // Stepping between two selected rows drops the one being left, and stepping from a selected row
  // to an unselected one adds the new one. With rows 2 and 3 selected and row 2 current, a step
  // down unselects 2, and the next step down adds row 4. When neither row is selected, both become
  // so.
  if (row_selected(ra)) {
    if (row_selected(rb)) row_select(ra, false);
    else row_select(rb, true);
  } else if (row_selected(rb)) {
    row_select(rb, false);
  } else {
    row_select(ra, true);
    row_select(rb, true);
  }
  scene_rows_renumber(d);
  d->current_row = b;
  d->scene_list_value.choice = uint32_t(b);
  if (d->built) list_select_row(&d->scene_list, uint32_t(b));
  scene_list_current_changed(d);
  list_refresh(d);
}

void scene_rows_select_all(SceneListDialog* d) {
  if (!d->scene_rows) return;
  d->anchor_row = 0;
  d->current_row = 0;
  for (SceneRow* r = d->scene_rows; r; r = r->next) row_select(r, true);
  d->scene_list_value.choice = 0;
  if (d->built) list_select_row(&d->scene_list, 0);
  scene_list_current_changed(d);
  scene_rows_renumber(d);
  list_refresh(d);
}

void scene_open_penultimate(SceneListDialog* d) {
  if (!d->movie || !d->current_entry) return;
  SceneEntry* entry = d->current_entry;
  SceneRecord* scene = scene_load_registered(entry, d->movie, 7);
  if (!scene) return;
  XsheetRecord* x = scene_xsheet_find(scene, int64_t(d->xsheet_list_value.choice), nullptr);
  if (x) xsheet_window_open_from_list(nullptr, x, d->scene_picker);
  else message_show(kTextNoXsheet);
  scene_notice(entry, nullptr, kNoticeBackupFirst);
  scene->flags &= ~kSceneFromBackup;
  // Gives back the reference held for this function, whether or not an x-sheet was found. A window
  // opened above keeps the scene by its own reference.
  scene_release(scene);
}

void scene_rows_select_prefix(SceneListDialog* d) {
  SceneRow* current = scene_row_at(d, d->current_row);
  if (!current) return;
  for (SceneRow* r = d->scene_rows; r; r = r->next) {
    // Only adds to the selection: rows that do not match keep the state they had.
    if (name_prefix_matches(r->text, current->text)) row_select(r, true);
  }
  scene_rows_renumber(d);
  list_refresh(d);
}

// Returns keys instead of entry pointers, so that callers can look the scenes up again later, when
// an entry may have been freed. No memory gives the same null and zero count as nothing to work
// on.
ScenePair* scene_rows_concerned(SceneListDialog* d, uint32_t* count) {
  *count = 0;
  uint32_t n = 0;
  for (SceneRow* r = d->scene_rows; r; r = r->next) n += row_selected(r) ? 1 : 0;
  if (n == 0 && !d->current_entry) return nullptr;
  // Room for one pair even when no row is selected, for the current entry that then stands in.
  auto* pairs = static_cast<ScenePair*>(std::malloc(std::max(n, 1u) * sizeof(ScenePair)));
  if (!pairs) return nullptr;
  if (n == 0) {
    pairs[0] = {d->current_entry->key, d->current_entry->scene_id};
    *count = 1;
    return pairs;
  }
  // The same test as in the counting pass, with no change of selection between them, so the writes
  // end exactly at the n pairs allocated.
  for (SceneRow* r = d->scene_rows; r; r = r->next) {
    if (row_selected(r)) pairs[(*count)++] = {r->entry->key, r->entry->scene_id};
  }
  return pairs;
}

// A null name means the one typed in the dialog, and only then is the name field opened again
// after an empty or duplicate name. Returns the movie's registered entry, or null after a refusal
// or failure.
SceneEntry* scene_create(const char* name, MovieRecord* movie, SceneListDialog* d) {
  if (!movie) return nullptr;
  if (object_access_check(movie, kAccessChange) != STATUS_OK) {
    message_show(kTextMovieModify);
    return nullptr;
  }
  if (movie->password && movie->password[0] && d &&
      movie_change_check(d, movie, 0) != STATUS_OK) {
    return nullptr;
  }
  const bool from_field = !name;
  if (!name && !d) {
    message_show(kTextSceneNoName);
    return nullptr;
  }
  // The name is taken now: bringing the movie's scenes up to date tells the dialog, which then
  // shows the current row's name in its field.
  char created[kSceneNameBytes];
  text_copy_chars(name ? name : d->name_buffer, created, sizeof created);
  const char* text = created;
  if (!text[0]) {
    if (from_field) scene_list_name_reopen(d);
    message_show(kTextSceneNoName);
    return nullptr;
  }
  // The movie's scenes are brought up to date before the duplicate test, so that the name is
  // compared with the current list.
  movie_load(movie, 0);
  if (scene_entry_find_by_name(movie, text)) {
    if (from_field) scene_list_name_reopen(d);
    message_show(kTextSceneNameExist);
    return nullptr;
  }
  // A scene of one empty x-sheet, registered as a new scene of the movie.
  SceneRecord* scene = scene_record_new();
  if (!scene) {
    message_show(kTextNoMemory);
    log_error("no memory");
    return nullptr;
  }
  scene_retain(scene);
  scene->movie = movie;
  scene->movie_number = movie->id;
  if (!name_buffer_set(&scene->name, text) || !xsheet_new(scene, nullptr, nullptr, 0)) {
    message_show(kTextNoMemory);
    log_error("no memory");
    scene_destroy(scene);
    return nullptr;
  }
  // This entry lives on the stack and only carries the scene and movie key into scene_entry_edit.
  // It must not be returned, which is why the registered one is looked up by name at the end. Its
  // block is set to null before the init because a local starts with indeterminate contents.
  SceneEntry entry;
  entry.block = nullptr;
  scene_entry_init(&entry);
  entry.key = movie->id;
  entry.scene = scene;
  if (scene_entry_edit(&entry, movie, nullptr, 1, kEditRegister, d) != STATUS_OK) return nullptr;
  return scene_entry_find_by_name(movie, created);
}

Status scene_entries_edit(MovieRecord* movie, const ScenePair* pairs, uint32_t count, int32_t op,
                          const char* text, SceneListDialog* dialog) {
  if (!movie || !pairs || !count) return STATUS_OK;
  bool reader = false;
  if (object_access_check(movie, kAccessChange) != STATUS_OK) {
    // Someone without the right to change the movie may still edit when bit 0 of render[1] is set
    // and the movie may be viewed, but then only entries carrying their own creator slot.
    if (!(movie->render[1] & 0x1) || object_access_check(movie, kAccessView) != STATUS_OK) {
      message_show(kTextMovieModify);
      return STATUS_OK;
    }
    reader = true;
  }
  // Markers, tags and comments are changes of the movie: its password is asked as for any.
  if (movie->password && movie->password[0]) {
    const Status check = movie_change_check(dialog, movie, 1);
    // kReaderMayAdd is accepted beside STATUS_OK, so that the readers admitted above are not
    // turned away here.
    if (check != STATUS_OK && check != kReaderMayAdd) return STATUS_DENIED;
  }
  const uint32_t slot = movie_user_slot(movie);
  char lock_path[kMoviePathSize];
  const int lock = movie_db_lock(lock_path, movie, 0);
  if (lock < 0) return STATUS_DENIED;
  uint32_t fitted = 0;
  if (op == kMarkComment) {
    // The limit of 31 counts the closing zero, leaving 30 bytes of text. A null or empty comment,
    // or one of which nothing fits, becomes kMarkNoComment and erases the old text.
    fitted = text ? text_fit_length(text, kCommentBytes + 1) : 0;
    if (!fitted) op = kMarkNoComment;
  }
  // Moves the tag number into bits 2 to 4: operation 8 gives 4, 9 gives 8 and 14 gives 28, which
  // is the full mask 0x1C. Operation 7 leaves 0, so it clears the tag.
  const uint32_t tag = op >= kMarkTagFirst && op <= kMarkTagLast ? uint32_t(4 * op - 28) : 0;
  bool changed = false;
  for (uint32_t i = 0; i < count; ++i) {
    SceneEntry* e = movie_scene_entry_find(movie, pairs[i].movie_key, pairs[i].scene_id);
    // A scene deleted since the pairs were collected is passed over, and the others are still
    // edited.
    if (!e) continue;
    if (reader && ((e->flags & kCreatorBits) >> kCreatorShift) != slot) continue;
    const uint32_t before = e->flags;
    switch (op) {
      // The mark is stored inverted: the bit says that the entry has no mark, so setting the mark
      // clears it.
      case kMarkSet: e->flags &= ~kEntryNoMark; break;
      case kMarkClear: e->flags |= kEntryNoMark; break;
      case kMarkToggle:
      case kMarkInvert:
      case kMarkThumbnails: e->flags ^= kEntryNoMark; break;
      case kMarkComment:
        // The lengths are compared first, so the memcmp never reads past the stored text. Writing
        // the same comment again does not count as a change.
        if (std::strlen(e->data_text) != fitted || std::memcmp(e->data_text, text, fitted) != 0) {
          std::memcpy(e->data_text, text, fitted);
          e->data_text[fitted] = 0;
          changed = true;
        }
        break;
      case kMarkNoComment:
        if (e->data_text[0]) {
          e->data_text[0] = 0;
          changed = true;
        }
        break;
      default:
        if (op >= kMarkTagNone && op <= kMarkTagLast) e->flags = (e->flags & ~kTagBits) | tag;
        break;
    }
    // One comparison covers the mark and tag cases. The comment cases leave the flags alone and
    // set changed themselves.
    if (e->flags != before) changed = true;
  }
  if (changed) movie->flags |= kMovieContentsChanged;
  movie_contents_write(movie);
  // The database lock is given up before the watchers are told, so none of their work runs while
  // it is held.
  locked_close(lock, 0);
  movie_notify(movie, kMovieScenesChanged);
  return changed ? STATUS_OK : STATUS_DENIED;
}

namespace {

// Frees a deleted scene's entry and removes its files from the movie folder. The entry only lets
// go of its loaded scene: the windows that show it hold their own references and keep it, no
// longer registered, until they close.
void deleted_entry_remove(MovieRecord* movie, SceneEntry* e) {
  // Copied out first, because the file paths below need both numbers after the entry has been
  // freed.
  const uint32_t key = e->key, scene_id = e->scene_id;
  if (SceneRecord* scene = e->scene) {
    // The link is cut on both sides: a scene still shown in a window must not point to the freed
    // entry, and its zero numbers no longer name a registered scene.
    e->scene = nullptr;
    scene->entry = nullptr;
    scene->movie_number = 0;
    scene->scene_number = 0;
  }
  scene_entry_free(e);
  char path[kMoviePathSize];
  for (int32_t mode : {0, 3, 4, 7}) {
    // The result of unlink is ignored, since a scene need not have a file for each of these modes.
    if (object_file_path(path, movie->directory, key, scene_id, mode) == STATUS_OK) unlink(path);
  }
}

}  // namespace

// The movie's contents are written without the deleted entries before any scene file goes: when
// they cannot be written the entries go back into the list and every file stays, so that the
// scenes neither vanish only from this run's list nor stay listed without their files.
Status scene_entries_delete(MovieRecord* movie, const ScenePair* pairs, uint32_t count) {
  if (!movie) return STATUS_DENIED;
  char lock_path[kMoviePathSize];
  const int lock = movie_db_lock(lock_path, movie, 0);
  if (lock < 0) return STATUS_DENIED;
  SceneEntry* deleted = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    SceneEntry* e = movie_scene_entry_find(movie, pairs[i].movie_key, pairs[i].scene_id);
    if (!e) continue;
    // A scene in use by a handler is left in place with a message, while the rest of the batch
    // goes on.
    if (e->scene && e->scene->handler_use_count) {
      message_show(kTextCantModifyScene);
      continue;
    }
    // Moved to a private list, not freed: the contents can then be written without the entry, and
    // it can still be put back if the write fails.
    list_unlink(e);
    list_link_head(&deleted, e);
  }
  Status status = STATUS_DENIED;
  if (deleted) {
    movie->flags |= kMovieContentsChanged;
    status = movie_contents_write(movie);
  }
  if (deleted && status != STATUS_OK) {
    // Unlinking the head is what ends this loop. It leaves the private list empty, so the removal
    // loop further down finds nothing and no file is deleted.
    while (SceneEntry* e = deleted) {
      list_unlink(e);
      movie_scene_entry_insert(movie, e);
    }
    log_error("delete scene failed");
    char path[kMoviePathSize];
    // The path is built only for the message. It uses the movie's number with the low eight bits
    // cleared, so 0x12345 becomes 0x12300.
    if (object_file_path(path, movie->directory, movie->id & ~0xFFu, 0, 0) == STATUS_OK) {
      message_show_name(kTextNoFileWrite, path);
    }
  }
  while (SceneEntry* e = deleted) deleted_entry_remove(movie, e);
  locked_close(lock, 0);
  movie_notify(movie, kMovieScenesChanged);
  return status;
}

void scene_delete_ask(SceneListDialog* d) {
  if (!d->current_entry || !d->movie) return;
  if (movie_change_check(d, d->movie, 0) != STATUS_OK) return;
  MessageRequest* q = message_request_new();
  auto* data = q ? static_cast<DeleteQuestion*>(std::calloc(1, sizeof(DeleteQuestion))) : nullptr;
  if (!data) {
    if (q) message_window_close(q, 0);
    return;
  }
  data->dialog = d;
  q->completion = delete_scenes_answered;
  // The question's data and its pair list are freed by delete_scenes_answered, whatever the answer
  // is.
  q->data = data;
  q->flags = MESSAGE_ICON_WARNING;
  // Kept as numbers, because the movie and the scene are looked up again when the answer comes and
  // may be gone by then.
  q->values[0] = int32_t(d->current_entry->key);
  q->values[1] = int32_t(d->current_entry->scene_id);
  q->parent = &d->window;
  q->text_id = d->selected_count >= 2 ? kAskDeleteMultiple : kAskDeleteScene;
  q->button_ids = d->selected_count == 0 ? kDeleteSceneButtons : kDeleteFirstButtons;
  // A single selected row also goes through the pair list, with a count of 1, although it gets the
  // question text for one scene. Only an empty selection relies on the two values above.
  if (d->selected_count > 0) {
    uint32_t n = 0;
    ScenePair* pairs = scene_rows_concerned(d, &n);
    data->pairs = pairs ? scene_batch_list_new(n, false) : nullptr;
    if (!data->pairs) {
      std::free(pairs);
      message_window_close(q, 0);
      return;
    }
    std::memcpy(data->pairs->pairs, pairs, n * sizeof(ScenePair));
    std::free(pairs);
    // Points into the pair list, which therefore has to live as long as the question does.
    q->arguments = &data->pairs->count;
  }
  if (message_open(q, 0) != STATUS_OK) {
    log_error("delete scene failed");
    message_window_close(q, 0);
    return;
  }
  display_bell();
  message_list_link(q, &d->message_windows);
}

namespace {

// A delete the user confirmed, kept to be run again after a wait for the database lock: the
// movie by its id, and the scenes by their pairs.
struct DeleteChange {
  LockedChange change;
  uint32_t movie_id;
  uint32_t count;
  // Either the address of the field below, for a single scene, or a heap array that
  // delete_change_end frees.
  ScenePair* pairs;
  ScenePair one;
};

void delete_change_run(LockedChange* change) {
  const auto* c = static_cast<const DeleteChange*>(change->data);
  // The wait for the lock may have been long, so the movie is found again by its id. If it is
  // gone, nothing is deleted.
  if (MovieRecord* movie = movie_find(c->movie_id)) scene_entries_delete(movie, c->pairs, c->count);
}

void delete_change_end(LockedChange* change) {
  auto* c = static_cast<DeleteChange*>(change->data);
  if (c->pairs != &c->one) std::free(c->pairs);
  std::free(c);
}

}  // namespace

void delete_scenes_answered(MessageRequest* q, int32_t answer) {
  auto* data = static_cast<DeleteQuestion*>(q->data);
  q->data = nullptr;
  if (!data) return;
  MovieRecord* movie = movie_find(uint32_t(q->values[0]));
  const uint32_t n = data->pairs ? scene_batch_count(data->pairs) : 0;
  // Answer 1 confirms. A pair list that has become empty deletes nothing, and does not fall back
  // to the single pair in the question's values.
  const bool asked = answer == 1 && data->dialog && movie && (!data->pairs || n > 0);
  // The right to change the movie is checked again, since it may have changed while the question
  // was open. The check runs only for a confirmed delete, so a cancel asks for no password.
  auto* c = asked && movie_change_check(data->dialog, movie, 0) == STATUS_OK
                ? static_cast<DeleteChange*>(std::calloc(1, sizeof(DeleteChange)))
                : nullptr;
  if (c) {
    c->change = {delete_change_run, delete_change_end, c, &data->dialog->window};
    c->movie_id = movie->id;
    c->one = {uint32_t(q->values[0]), uint32_t(q->values[1])};
    c->pairs = &c->one;
    c->count = 1;
    if (n > 0) {
      // A copy of its own, because the question's list is freed at the end of this function while
      // the change may still be waiting for the lock.
      c->pairs = static_cast<ScenePair*>(std::malloc(n * sizeof(ScenePair)));
      if (c->pairs) std::memcpy(c->pairs, data->pairs->pairs, n * sizeof(ScenePair));
      c->count = n;
    }
    if (c->pairs) {
      // The change belongs to the lock wait from here on and delete_change_end frees it, so c must
      // not be touched after this call.
      locked_change_start(&c->change);
    } else {
      std::free(c);
    }
  }
  scene_batch_list_free(data->pairs);
  std::free(data);
}

void scene_xsheet_delete_ask(SceneListDialog* d) {
  if (!d->xsheet_rows || !d->current_entry) return;
  MessageRequest* q = message_request_new();
  if (!q) return;
  q->completion = delete_xsheet_answered;
  // The data is the dialog itself, not an allocation, so the answer has nothing to free.
  q->data = d;
  q->text_id = kAskDeleteXsheet;
  q->flags = MESSAGE_ICON_WARNING;
  q->button_ids = kDeleteXsheetButtons;
  q->parent = &d->window;
  if (message_open(q, 0) != STATUS_OK) {
    log_error("delete xsheet failed");
    // The completion is swapped before closing, so that a question that never opened cannot reach
    // delete_xsheet_answered.
    q->completion = message_no_reply;
    message_window_close(q, 0);
    return;
  }
  display_bell();
  message_list_link(q, &d->message_windows);
}

void delete_xsheet_answered(MessageRequest* q, int32_t answer) {
  auto* d = static_cast<SceneListDialog*>(q->data);
  q->data = nullptr;
  // Rows and current entry are tested again, because the dialog may have moved on while the
  // question was open.
  if (!d || answer != 1 || !d->xsheet_rows || !d->current_entry) return;
  // The number passed is the x-sheet list's choice at the time of the answer, not at the time of
  // the question.
  scene_entry_edit(d->current_entry, d->movie, nullptr, int64_t(d->xsheet_list_value.choice),
                   kEditDeleteXsheet, d);
}

void scene_multi_save_ask(SceneListDialog* d, bool remember) {
  // A list still held by the dialog means that a multiple save is under way, and a second one is
  // refused until multi_list is null again.
  if (!d->current_entry || d->multi_list) return;
  uint32_t n = 0;
  ScenePair* pairs = scene_rows_concerned(d, &n);
  SceneBatchList* list = pairs ? scene_batch_list_new(n, true) : nullptr;
  MessageRequest* q = list ? message_request_new() : nullptr;
  if (!q) {
    std::free(pairs);
    scene_batch_list_free(list);
    return;
  }
  std::memcpy(list->pairs, pairs, n * sizeof(ScenePair));
  std::free(pairs);
  d->multi_list = list;
  // Only the remembered bit is kept here, for multi_save_answered to carry over into the save
  // request.
  d->file_request.flags = remember ? kRequestRemembered : 0;
  q->completion = multi_save_answered;
  q->data = d;
  q->text_id = kAskSaveScenes;
  q->flags = MESSAGE_ICON_WARNING;
  q->values[0] = int32_t(d->current_entry->key);
  q->arguments = &list->count;
  q->button_ids = kNamingButtons;
  q->parent = &d->window;
  q->remember_id = kTextDontAskAgain;
  // A naming the user asked to keep answers the question at once.
  if (message_remembered_answer(q, kNamingSlot, 0) == STATUS_OK) {
    message_list_link(q, &d->message_windows);
    message_remembered_answer(q, kNamingSlot, -1);
    return;
  }
  if (message_open(q, 0) != STATUS_OK) {
    log_error("multi save failed");
    q->completion = message_no_reply;
    message_window_close(q, 0);
    scene_batch_list_free(list);
    // The swapped completion does not clean up, so the list is dropped here. A pointer left behind
    // would block later multiple saves at the test on top.
    d->multi_list = nullptr;
    return;
  }
  message_list_link(q, &d->message_windows);
}

void multi_save_answered(MessageRequest* q, int32_t answer) {
  auto* d = static_cast<SceneListDialog*>(q->data);
  q->data = nullptr;
  if (!d) return;
  // Any answer but the two namings cancels the save. The list is freed and the pointer cleared, so
  // that the command can be used again.
  if (answer != kNamingLong && answer != kNamingDos) {
    scene_batch_list_free(static_cast<SceneBatchList*>(d->multi_list));
    d->multi_list = nullptr;
    return;
  }
  message_remembered_answer(q, kNamingSlot, answer);
  // For a multiple save this field holds the chosen naming and not a scene's number.
  d->target_scene_id = uint32_t(answer);
  d->target_movie_id = uint32_t(q->values[0]);
  FileRequest* r = &d->file_request;
  // Taken out before file_request_init prepares the request anew, and put back with the save flags
  // below.
  const uint64_t remembered = r->flags & kRequestRemembered;
  if (r->selector) file_request_close(r, 0);
  file_request_init(r);
  SceneFormatLists* lists = scene_format_lists();
  SceneTransferDefaults* defaults = scene_transfer_defaults();
  r->data = d;
  r->done = multi_save;
  r->format_names = lists->saver_names;
  r->extension_lists = lists->saver_extensions;
  r->capabilities = lists->saver_flags;
  r->options = lists->saver_options;
  r->chosen_format = 0;
  r->kind = 1;
  r->title = kTitleSaveScenes;
  r->help_topic = kHelpSaveScenes;
  r->flags |= remembered | kRequestSave | defaults->request_flags;
  r->option_word = defaults->option_word;
  r->parent = &d->window;
  if (auto* folder = static_cast<const char*>(d->remembered_transfer[kRememberedFolder])) {
    if (folder[0]) text_copy_chars(folder, r->folder, kPathSize);
  }
  file_select(r, 0);
}

void xsheet_import_chosen(FileRequest* r, int32_t result) {
  auto* d = static_cast<SceneListDialog*>(r->data);
  r->data = nullptr;
  if (!d || result != STATUS_OK) return;
  scene_request_remember(r, false);
  MovieRecord* movie = movie_find(d->target_movie_id);
  if (!movie) return;
  movie_load(movie, 1);
  // Uses the ids stored in the dialog, not its current entry, so a row change while the selector
  // was open does not redirect the import.
  SceneEntry* entry = movie_scene_entry_find(movie, d->target_movie_id, d->target_scene_id);
  if (!entry) return;
  char path[kPathLongSize];
  // Stays -1 when the path cannot be built as well as when the file cannot be opened, so both end
  // in the same message.
  int file = -1;
  if (request_full_path(r, r->name, path, sizeof path) == STATUS_OK) {
    file = open(path, O_RDONLY | O_CLOEXEC);
  }
  if (file < 0) {
    message_show_name(kTextNoFile, r->name);
    return;
  }
  // For an import the number argument carries the open file descriptor. The descriptor stays owned
  // by this function and is closed whatever the edit returns.
  scene_entry_edit(entry, movie, d->name_buffer, file, kEditImportXsheet, d);
  close(file);
}

// A null text counts as empty. The text is made plain first and then fitted to file-name rules,
// and out needs room for 124 bytes with the closing zero.
void default_file_name(const char* text, char* out) {
  char ascii[256];
  text_to_ascii(text ? text : "", ascii, sizeof ascii);
  text_to_file_name(ascii, out, kDefaultNameBytes, kFileNameShorten);
}

int32_t format_list_position(uint32_t tag, const FileHandler* const* list, int32_t* count_out) {
  int32_t position = 0, index = 0;
  // An empty first slot takes position 0 and is counted too. Looking for C in {A, B, C} gives
  // position 2 and count 3, while {null, A, B, C} gives 3 and 4. A null list gives 0 for both.
  const bool first_empty = list && !list[0];
  int32_t i = first_empty ? 1 : 0;
  for (; list && list[i]; ++i, ++index) {
    if (tag && list[i]->tag == tag && !position) position = first_empty ? index + 1 : index;
  }
  if (count_out) *count_out = first_empty ? index + 1 : index;
  return position;
}

uint64_t request_flags_kept(const FileRequest* r) {
  // The mask leaves out 0x400, so that bit in the result comes from the mode word alone. Starting
  // from flags 0x8400, mode 1 gives 0x400, mode 2 gives 0x8400 and other modes give 0x8000.
  // Without 0x8000 the mode word is ignored.
  uint64_t flags = r->flags & 0xEE80F800u;
  if (flags & 0x8000) {
    if (r->mode_word == 1) flags = (flags & ~uint64_t(0x8000)) | 0x400;
    else if (r->mode_word == 2) flags |= 0x400;
  }
  return flags;
}

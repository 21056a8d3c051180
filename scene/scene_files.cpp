// Writing and reading the scene files of a movie, with their versions.
#include "scene/scene_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "files/file_batch.h"
#include "files/file_handler.h"
#include "files/message_request.h"
#include "files/stepped_transfer.h"
#include "files/transfer_parts.h"
#include "foundation/data_tree.h"
#include "foundation/fault_signals.h"
#include "foundation/log.h"
#include "foundation/path_buffer.h"
#include "foundation/replace_file.h"
#include "gui/input_task.h"
#include "scene/access_rights.h"
#include "scene/lock_registry.h"
#include "scene/movie_record.h"
#include "scene/movie_watchers.h"
#include "scene/scene_life.h"
#include "scene/scene_list.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/station.h"
#include "scene/tks_handler.h"
#include "scene/xsheet_ops.h"

namespace {

// Modes of object_file_path for the versions of a scene file.
constexpr int32_t kVersionCurrent = 0, kVersionPrevious = 3, kVersionWriting = 4,
                  kVersionBackup = 6, kVersionCopy = 7;

uint32_t request_flags(uint32_t progress) {
  return kTksRequestFlags | (progress ? kTransferProgress : 0);
}

Status version_path(char* path, const SceneRecord* scene, int32_t mode) {
  return object_file_path(path, scene->movie->directory, scene->movie_number, scene->scene_number,
                          mode);
}

void write_error(const char* what, const char* path, SceneRecord* scene) {
  log_error(what);
  log_error(path);
  scene->flags |= kSceneWriteFailed;
}

// Private names beside a path for a file or link of this save alone: "<path>.tmp<pid>", then
// with ".1", ".2" ... added while such a name is taken (by another station's save, or by one
// that never finished). Two saves of one scene thus never write into one file.
constexpr int kPrivateNameTries = 100;
constexpr size_t kPrivatePathSize = kMoviePathSize + 32;

bool private_name(char* name, const char* path, int attempt) {
  const int length = attempt ? std::snprintf(name, kPrivatePathSize, "%s.tmp%ld.%d", path,
                                             long(getpid()), attempt)
                             : std::snprintf(name, kPrivatePathSize, "%s.tmp%ld", path,
                                             long(getpid()));
  return length > 0 && size_t(length) < kPrivatePathSize;
}

// Creates an empty file under a private name beside path; -1 when none can be made.
int private_file_create(char* name, const char* path) {
  for (int attempt = 0; attempt < kPrivateNameTries && private_name(name, path, attempt); ++attempt) {
    int file = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0664);
    if (file >= 0) replace_file_claim(file);
    if (file >= 0 || errno != EEXIST) return file;
  }
  return -1;
}

// Links target under a private name beside path; answers 0 or the errno of the failure.
int private_link_make(char* name, const char* target, const char* path) {
  for (int attempt = 0; attempt < kPrivateNameTries && private_name(name, path, attempt); ++attempt) {
    if (link(target, name) == 0) return 0;
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// The new version becomes current; the current one is kept as "v". Both steps are renames over
// the old names, so a reader always finds a whole current file (the old or the new one) and a
// whole "v"; of stations saving at once, the last rename wins with its whole file. On a file
// system without hard links the current file moves to "v" for a moment instead.
Status versions_rotate(SceneRecord* scene, const char* written) {
  char current[kMoviePathSize], previous[kMoviePathSize], kept[kPrivatePathSize];
  if (version_path(current, scene, kVersionCurrent) != STATUS_OK ||
      version_path(previous, scene, kVersionPrevious) != STATUS_OK) {
    return STATUS_IO;
  }
  const int error = private_link_make(kept, current, previous);
  if (error == 0 && rename(kept, previous) != 0) {
    unlink(kept);
    return STATUS_IO;
  }
  if (error != 0 && error != ENOENT && rename(current, previous) != 0) return STATUS_IO;
  return rename(written, current) == 0 ? STATUS_OK : STATUS_IO;
}

struct ExternalSave {
  SceneRecord* scene;
  XsheetRecord* xsheet;
  const FileHandler* handler;
  uint32_t flags;
};

Status external_content(int file, void* context) {
  auto* save = static_cast<ExternalSave*>(context);
  SceneRecord* scene = save->scene;
  void* object = save->xsheet ? static_cast<void*>(save->xsheet) : static_cast<void*>(scene);
  return save_file_fd(file, save->flags, scene->external.options[0], object, scene, 255, 0,
                      scene->external.path, save->handler, nullptr);
}

// After a fault was caught in this run the document in memory may be damaged: it is not written
// over the scene's own file (the user can still save it elsewhere).
bool overwrite_refused() {
  if (!(fault_word_get() & kFaultHappened)) return false;
  log_error("scene not written over its file after a fault: save a copy");
  return true;
}

Status external_write(SceneRecord* scene, XsheetRecord* xsheet, WindowRecord* window,
                      uint32_t flags) {
  if (overwrite_refused()) return STATUS_REFUSED;
  auto* handler = static_cast<const FileHandler*>(scene->external.handler);
  if (!handler || !(handler->capabilities & kFileWrites) ||
      !(handler->capabilities & (kFileScene | kFileXsheet)) || !scene->external.path) {
    return STATUS_DENIED;
  }
  const bool by_xsheet = xsheet && (handler->capabilities & kFileXsheet);
  ExternalSave save{scene, by_xsheet ? xsheet : nullptr, handler,
                    (scene->external.options[1] & 0xFE88F800u) |
                        ((flags & kSceneWriteProgress) ? kTransferProgress : 0) |
                        (by_xsheet ? kFileXsheet : kFileScene)};
  file_progress_parent_set(window);
  replace_leftovers_remove(scene->external.path);
  Status status = file_replace(scene->external.path, external_content, &save);
  if (status != STATUS_OK) write_error("scene file write error :", scene->external.path, scene);
  file_operation_end(window);
  return status;
}

// Removes what saves of the scene killed part way left beside its files: their private files
// beside the version written and their links beside the previous version.
void leftovers_remove(SceneRecord* scene, const char* target, bool copy) {
  replace_leftovers_remove(target);
  char previous[kMoviePathSize];
  if (!copy && version_path(previous, scene, kVersionPrevious) == STATUS_OK) {
    replace_leftovers_remove(previous);
  }
}

// Writes the whole document into a new file under a private name beside target (its name in
// written): made, saved and synced. A failed write leaves no file behind.
Status document_write(SceneRecord* scene, const char* target, char* written, WindowRecord* window,
                      uint32_t flags) {
  int file = private_file_create(written, target);
  if (file < 0) {
    write_error("cannot open scene for write :", target, scene);
    return STATUS_IO;
  }
  file_progress_parent_set(window);
  Status status = save_file_fd(file, request_flags(flags & kSceneWriteProgress), 0, scene, nullptr,
                               255, 0, target, tks_file_handler(), nullptr);
  if (close(file) != 0 && status == STATUS_OK) status = STATUS_IO;
  if (status != STATUS_OK) {
    unlink(written);
    write_error("scene file write error :", target, scene);
  }
  return status;
}

// The modification time of a file in nanoseconds; 0 when it is not there.
int64_t file_time_of(const char* path) {
  struct stat info;
  if (stat(path, &info) != 0) return 0;
  return int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// Remembers the scene's current file as this station read or wrote it.
void file_time_remember(SceneRecord* scene, const char* current) {
  scene->file_time = file_time_of(current);
  scene->file_movie_number = scene->movie_number;
  scene->file_scene_number = scene->scene_number;
}

// Whether the scene's current file is another one than this station last read or wrote: another
// station saved the scene meanwhile. A file that is gone, or a scene that never met its file
// under these numbers, has no saved work to lose.
constexpr uint32_t kSavedElsewhereText = 0x1001D0;

bool saved_elsewhere(const SceneRecord* scene, const char* current) {
  if (!scene->file_time || scene->file_movie_number != scene->movie_number ||
      scene->file_scene_number != scene->scene_number) {
    return false;
  }
  const int64_t now = file_time_of(current);
  return now && now != scene->file_time;
}

// A save that would replace another station's version: nothing is replaced, the user is told.
Status saved_elsewhere_told(const SceneRecord* scene) {
  log_remark("scene saved by another station meanwhile: not written over");
  message_show_text(kSavedElsewhereText, scene->name);
  return kSceneSavedElsewhere;
}

// The new file takes the modification time of the current one, when there is one.
void file_time_keep(const char* written, const char* current) {
  struct stat info;
  if (stat(current, &info) != 0) return;
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  if (utimensat(AT_FDCWD, written, times, 0) != 0) log_remark("scene file time not kept");
}

// Whether a version of the scene's files under the number lies in the movie folder.
bool scene_number_on_disk(const SceneRecord* scene, uint32_t number) {
  char path[kMoviePathSize];
  for (int32_t mode : {kVersionCurrent, kVersionPrevious, kVersionBackup, kVersionCopy}) {
    if (object_file_path(path, scene->movie->directory, scene->movie_number, number, mode) ==
            STATUS_OK &&
        access(path, F_OK) == 0) {
      return true;
    }
  }
  return false;
}

// The next scene number of the station whose files are not on disk: files the movie's contents
// do not list (contents found damaged, a station killed before it listed its new scene) are never
// written over by a new scene.
constexpr uint32_t kSceneNumberTries = 10000;

uint32_t scene_number_free(const SceneRecord* scene) {
  uint32_t number = scene_number_counter() + 1;
  for (uint32_t tries = 1; tries < kSceneNumberTries && scene_number_on_disk(scene, number); ++tries) {
    log_remark("scene number taken by files the movie does not list: the next one is used");
    number += 1;
  }
  scene_number_counter_raise(number);
  return number;
}

// What every write of a scene of a movie does before the document is written: the rights and
// the fault checked, other users told, the scene numbered, the target path (the current version,
// or the "x" copy) made and what killed saves left beside it removed. 0, or the write's status
// (kSceneSavedElsewhere, told to the user, when another station saved the scene meanwhile).
Status movie_write_prepare(SceneRecord* scene, uint32_t flags, char* path) {
  const bool copy = flags & kSceneWriteCopy;
  MovieRecord* movie = scene->movie;
  const int32_t mode = (scene->flags & kSceneViewCheckOnly) ? kAccessView : kAccessChange;
  if (!movie || object_access_check(movie, mode) != STATUS_OK) return kSceneAccessRefused;
  // A scene without a number yet (saved under a new name) gets a file of its own and replaces
  // none: that is how the work is kept after a fault.
  if (!copy && scene->scene_number != 0 && overwrite_refused()) return STATUS_REFUSED;
  // Another user who works on this scene and was not yet found by the periodic look is told
  // now, before this save replaces the scene's file.
  if (!copy) lock_registry_update();
  if (scene->scene_number == 0) {
    scene->movie_number = (scene->movie_number & ~0xFFu) | (station_user_number() & 0xFF);
    scene->scene_number = scene_number_free(scene);
  }
  if (version_path(path, scene, copy ? kVersionCopy : kVersionCurrent) != STATUS_OK) {
    write_error("cannot open scene for write :", "(path too long)", scene);
    return STATUS_IO;
  }
  // Another station's save since this station read the scene is never replaced unasked.
  if (!copy && !(flags & kSceneWriteOverOther) && saved_elsewhere(scene, path)) return saved_elsewhere_told(scene);
  if (!copy) scene->flags |= kSceneHasFile;
  leftovers_remove(scene, path, copy);
  return STATUS_OK;
}

// After the document was written into its private file: it takes the target's place (the
// current version rotated to "v") and the scene counts as saved. A failed write or rotation
// leaves every version as it was, and so does another station's save made while the document
// was written (a write in steps gives it time): that version stays the current one.
Status movie_write_finish(SceneRecord* scene, const char* path, const char* written, bool copy,
                          bool over_other, Status status) {
  if (status == STATUS_OK && !copy && !over_other && saved_elsewhere(scene, path)) {
    unlink(written);
    return saved_elsewhere_told(scene);
  }
  if (status == STATUS_OK) {
    status = copy ? (rename(written, path) == 0 ? STATUS_OK : STATUS_IO)
                  : versions_rotate(scene, written);
    if (status != STATUS_OK) {
      unlink(written);
      write_error("scene file write error :", path, scene);
    }
  }
  if (status != STATUS_OK) return status;
  folder_sync(path);
  scene->flags &= ~kSceneChangeBegun;
  if (!copy) {
    file_time_remember(scene, path);
    if (scene_date_refresh(scene) != STATUS_OK) scene->movie->flags |= kMovieContentsChanged;
    scene_set_modified(scene, 0);
    // What was written is the scene's current version now: a scene read from an older version
    // loses that mark too, and a second call clears the second-modified mark that makes its
    // windows call it the previous version.
    scene->flags &= ~kSceneOlderVersion;
    scene_set_modified(scene, 0);
    scene->flags &= ~kSceneWriteFailed;
    char copy_path[kMoviePathSize];
    if (version_path(copy_path, scene, kVersionCopy) == STATUS_OK) unlink(copy_path);
  }
  return STATUS_OK;
}

Status movie_scene_write(SceneRecord* scene, WindowRecord* window, uint32_t flags) {
  const bool copy = flags & kSceneWriteCopy;
  char path[kMoviePathSize], written[kPrivatePathSize];
  Status status = movie_write_prepare(scene, flags, path);
  if (status != STATUS_OK) return status;
  status = document_write(scene, path, written, window, flags);
  if (status == STATUS_OK && !copy && (flags & kSceneWriteKeepTime)) file_time_keep(written, path);
  status = movie_write_finish(scene, path, written, copy, flags & kSceneWriteOverOther, status);
  file_operation_end(window);
  return status;
}

// A stepped write of a scene of a movie: its batch on the file engine, the file it writes and
// the caller's completion.
struct SteppedWrite {
  FileBatch batch;
  SceneRecord* scene;
  SceneWriteDone done;
  void* data;
  char path[kMoviePathSize];
  char written[kPrivatePathSize];
};

int stepped_write_end(FileBatch* batch, Status status) {
  auto* job = static_cast<SteppedWrite*>(batch->caller_data);
  input_hold_end();
  const int file = batch->transfer.file;
  batch->transfer.file = -1;
  if (status == STATUS_OK) status = transfer_save_settle(file);
  if (close(file) != 0 && status == STATUS_OK) status = STATUS_IO;
  SceneRecord* scene = job->scene;
  if (status != STATUS_OK) {
    unlink(job->written);
    if (status != kBatchCancelled) write_error("scene file write error :", job->path, scene);
  }
  status = movie_write_finish(scene, job->path, job->written, false, false, status);
  if (job->done) job->done(scene, status, job->data);
  scene_release(scene);
  delete job;
  return 1;
}

// Loads the file at path into the emptied scene: with the given handler (a movie's files are
// native documents), else the one whose probe fits the file best.
Status version_load(SceneRecord* scene, const char* path, uint32_t flags,
                    const FileHandler* handler) {
  int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return STATUS_FAILED;
  Status status = load_file_fd(file, request_flags(flags & kSceneLoadProgress), 0, scene, nullptr,
                               path, handler, nullptr, nullptr);
  close(file);
  return status;
}

// Frees the scene's contents (or what a failed attempt left), keeping the scene's place in its
// list, its movie's entry and, for a scene of a file of its own, that file.
void contents_reset(SceneRecord* scene) {
  SceneEntry* entry = scene->entry;
  SceneRecord* previous = scene->previous;
  SceneRecord** head = previous ? nullptr : scene->back_link;
  const ExternalFile external = scene->external;
  scene->external.path = scene->external.option_text = nullptr;
  scene_free_contents(scene);
  scene->external = external;
  if (previous) {
    list_link_after(previous, scene);
  } else if (head) {
    list_link_head(head, scene);
  }
  if (entry) {
    scene->entry = entry;
    entry->scene = scene;
  }
}

// The versions to try, in order, for a start at the current file, "v" or "x".
int versions_order(const SceneRecord* scene, uint32_t flags, int32_t* modes) {
  int n = 0;
  if (flags & kSceneLoadFromCopy) modes[n++] = kVersionCopy;
  if (!(flags & kSceneLoadFromPrevious) || (flags & kSceneLoadFromCopy)) modes[n++] = kVersionCurrent;
  modes[n++] = kVersionPrevious;
  if (scene->movie->version[2] == 0) modes[n++] = kVersionBackup;
  modes[n++] = kVersionWriting;
  return n;
}

void loaded_from(SceneRecord* scene, int32_t mode) {
  if (mode == kVersionCopy) {
    // The temporary save is newer work than the current file, not a previous version.
    scene->flags &= ~(kSceneOlderVersion | kSceneReloading | kSceneSecondModified);
    scene_set_modified(scene, 1);
  } else if (mode == kVersionCurrent) {
    scene->flags &= ~(kSceneOlderVersion | kSceneReloading | kSceneSecondModified);
    scene_set_modified(scene, 0);
  } else {
    scene->flags &= ~kSceneReloading;
    scene_set_modified(scene, 0);
  }
}

Status movie_scene_load(SceneRecord* scene, uint32_t flags) {
  int32_t modes[5];
  const int count = versions_order(scene, flags, modes);
  Status status = STATUS_FAILED;
  char path[kMoviePathSize] = "";
  // The current file as it is before the read: a save that replaces it during the read counts as
  // another station's work.
  int64_t current_time = 0;
  if (version_path(path, scene, kVersionCurrent) == STATUS_OK) current_time = file_time_of(path);
  for (int i = 0; i < count; ++i) {
    if (version_path(path, scene, modes[i]) != STATUS_OK) continue;
    if (i > 0) contents_reset(scene);
    scene->flags |= kSceneOlderVersion | kSceneSecondModified;
    status = version_load(scene, path, flags, tks_file_handler());
    if (status == STATUS_OK) {
      loaded_from(scene, modes[i]);
      scene->flags |= kSceneHasFile;
      scene->file_time = current_time;
      scene->file_movie_number = scene->movie_number;
      scene->file_scene_number = scene->scene_number;
      return STATUS_OK;
    }
  }
  log_error(path);
  contents_reset(scene);
  return status;
}

Status external_load(SceneRecord* scene, uint32_t flags) {
  if (!scene->external.path) return STATUS_FAILED;
  Status status = version_load(scene, scene->external.path, flags, nullptr);
  if (status != STATUS_OK) {
    log_error(scene->external.path);
    contents_reset(scene);
    return status;
  }
  loaded_from(scene, kVersionCurrent);
  scene->flags &= ~kSceneHasFile;
  return STATUS_OK;
}

// No version could be read: the movie's own document, else one empty x-sheet.
Status scene_rebuild(SceneRecord* scene, const char* name, WindowRecord* window, uint32_t flags) {
  MovieRecord* movie = scene->movie;
  bool rebuilt = false;
  if (movie) {
    char path[kMoviePathSize];
    if (object_file_path(path, movie->directory, movie->id | (movie->flags & 0xFF),
                         movie->own_object_code, kVersionCurrent) == STATUS_OK) {
      char* kept = scene->name;
      scene->name = nullptr;
      rebuilt = version_load(scene, path, flags, tks_file_handler()) == STATUS_OK;
      name_buffer_free(&scene->name);
      scene->name = kept;
      if (!rebuilt) contents_reset(scene);
    }
  }
  if (!rebuilt && !xsheet_new(scene, nullptr, nullptr, 0)) return STATUS_NO_MEMORY;
  scene->movie_number = movie ? movie->id : 0;
  scene->scene_number = 0;
  if (name && (!scene->name || !scene->name[0])) name_buffer_set(&scene->name, name);
  if (scene_write(scene, nullptr, window, flags & kSceneLoadProgress) != STATUS_OK) {
    log_remark("warning: cannot save scene");
  }
  scene->flags &= ~(kSceneHasFile | kSceneReloading);
  scene_set_modified(scene, 0);
  return STATUS_OK;
}

}  // namespace

Status scene_write(SceneRecord* scene, XsheetRecord* xsheet, WindowRecord* window, uint32_t flags) {
  if (scene->flags & kSceneExternalFile) return external_write(scene, xsheet, window, flags);
  if ((scene->movie_number & ~0xFFu) == 0) {
    log_error("scene of no movie not written");
    return STATUS_FAILED;
  }
  return movie_scene_write(scene, window, flags);
}

Status scene_write_stepped(SceneRecord* scene, XsheetRecord* xsheet, WindowRecord* window,
                           SceneWriteDone done, void* data) {
  if ((scene->flags & kSceneExternalFile) || (scene->movie_number & ~0xFFu) == 0) {
    const Status status = scene_write(scene, xsheet, window, kSceneWriteProgress);
    if (done) done(scene, status, data);
    return STATUS_OK;
  }
  auto* job = new (std::nothrow) SteppedWrite{};
  if (!job) return STATUS_NO_MEMORY;
  Status status = movie_write_prepare(scene, 0, job->path);
  const int file = status == STATUS_OK ? private_file_create(job->written, job->path) : -1;
  if (status == STATUS_OK && file < 0) {
    write_error("cannot open scene for write :", job->path, scene);
    status = STATUS_IO;
  }
  if (status != STATUS_OK) {
    delete job;
    return status;
  }
  scene_retain(scene);
  job->scene = scene;
  job->done = done;
  job->data = data;
  FileBatch* batch = &job->batch;
  batch->completion = stepped_write_end;
  batch->caller_data = job;
  batch->parent = window;
  // Started, the batch ends through stepped_write_end even when it cannot run (the file is
  // removed, the caller told); until then only its progress window takes input.
  input_hold(nullptr);
  if (save_file_fd(file, request_flags(kSceneWriteProgress), 0, scene, nullptr, 255, 0, job->path,
                   tks_file_handler(), batch) == STATUS_OK &&
      batch->progress) {
    input_hold(reinterpret_cast<WindowRecord*>(batch->progress->window));
  }
  return STATUS_OK;
}

Status scene_load(SceneRecord* scene, const char* name, WindowRecord* window, uint32_t flags) {
  contents_reset(scene);
  scene->flags &= ~(kSceneOlderVersion | kSceneSecondModified);
  scene->flags |= kSceneReloading;
  Status status = STATUS_FAILED;
  if (scene->flags & kSceneExternalFile) {
    status = external_load(scene, flags);
  } else if (scene->movie && scene->movie_number && scene->scene_number) {
    status = movie_scene_load(scene, flags);
  }
  if (status == STATUS_OK) return STATUS_OK;
  if (flags & kSceneLoadNoFallback) {
    scene->flags &= ~kSceneReloading;
    return status;
  }
  return scene_rebuild(scene, name, window, flags);
}

// Creating, deleting, cleaning up and changing movies under the database lock.
#include "scene/movie_ops.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "display/view_colour.h"
#include "files/file_module.h"
#include "files/message_request.h"
#include "files/rights_file.h"
#include "foundation/data_tree.h"
#include "foundation/locked_file.h"
#include "foundation/log.h"
#include "foundation/replace_file.h"
#include "scene/movie_contents.h"
#include "scene/lock_registry.h"
#include "scene/movie_db_lock.h"
#include "scene/movie_list.h"
#include "scene/movie_password.h"
#include "scene/movie_watchers.h"
#include "scene/scene_record.h"

const MoviePreset kMoviePresets[kMoviePresetCount] = {
    {576, 768, 37449, 6400},   {576, 720, 37449, 6400},   {576, 768, 37449, 6400},
    {576, 720, 41943, 6400},   {576, 1024, 41943, 6400},  {480, 720, 37449, 7671},
    {480, 640, 37449, 7671},   {480, 720, 41943, 7671},   {486, 864, 41943, 7671},
    {720, 1280, 41943, 6144},  {1080, 1440, 41943, 6144}, {1080, 1920, 41943, 6144},
    {1080, 1998, 42540, 6144}, {858, 2048, 46186, 6144},  {1080, 2048, 42908, 6144},
    {2160, 3840, 41943, 6144}, {2160, 3996, 42540, 6144}, {1716, 4096, 46186, 6144},
    {2160, 4096, 42908, 6144},
};

namespace {
const int32_t kWidths[] = {0, 176, 320, 352, 640, 720, 768, 800, 960,
                           1024, 1280, 1440, 1920, 1998, 2048, 3840, 3996, 4096};
const int32_t kHeights[] = {0, 144, 240, 288, 480, 576, 600, 720, 768, 858, 1024, 1080, 1716, 2160};

// Takes the lock and reads the list again whenever it differs from memory, whatever its serial,
// so that a change never rests on a stale list: the lock, or -1 with the status in *status. A
// read-only list is refused.
int lock_and_reload(Status* status) {
  char path[kPathSize];
  int lock = movie_db_lock(path, nullptr, 0);
  if (lock < 0) {
    *status = STATUS_DENIED;
    return -1;
  }
  const bool damaged_before = movie_list_read_only();
  *status = movie_list_reload();
  if (movie_list_read_only()) {
    // The user is told which list is damaged: the reload did so when it found the damage, this
    // refusal does so for a damage found before. Trying again would not help.
    log_error("the movie list is damaged: the change is refused");
    if (damaged_before) movie_list_damage_tell();
    locked_close(lock, 1);
    *status = STATUS_DENIED;
    return -1;
  }
  if (*status != STATUS_OK) {
    message_show(0x100000);
    log_error("cannot reload movie");
    locked_close(lock, 1);
    return -1;
  }
  return lock;
}

// Writes the changed list, releases the lock and tells the watchers. A list that could not be
// written is answered (the previous list stays on disk, and the next reload returns to it).
Status finish(int lock, int release_flag, MovieRecord* movie, int32_t code) {
  const Status status = movie_list_save();
  locked_close(lock, release_flag);
  movie_notify(movie, code);
  return status;
}

void object_files_delete(const char* directory, uint32_t key, uint32_t code,
                         std::initializer_list<int32_t> modes) {
  char path[kMoviePathSize];
  for (int32_t mode : modes) {
    if (object_file_path(path, directory, key, code, mode) != STATUS_OK) continue;
    if (mode != 5) unlink(path);  // mode 5 removes the side files itself
  }
}

void scene_files_delete(const MovieRecord* movie, bool keep_current) {
  const bool side_files = movie->version[2] == 0;
  for (SceneEntry* entry = movie->scenes; entry; entry = entry->next) {
    if (!keep_current) object_files_delete(movie->directory, entry->key, entry->scene_id, {0});
    object_files_delete(movie->directory, entry->key, entry->scene_id, {3, 4, 7});
    if (side_files) object_files_delete(movie->directory, entry->key, entry->scene_id, {5});
  }
}

Status contents_cache_create(uint32_t id) {
  char path[kMoviePathSize];
  if (object_file_path(path, nullptr, id, 0, 0) != STATUS_OK) return STATUS_DENIED;
  int file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
  if (file < 0) {
    log_error("cannot create movie file");
    return STATUS_DENIED;
  }
  const uint8_t empty[4] = {0, 0, 0, 0};
  bool complete = write(file, empty, 4) == 4 && fsync(file) == 0;
  if (close(file) != 0) complete = false;
  if (complete) folder_sync(path);
  return complete ? STATUS_OK : STATUS_IO;
}

constexpr uint32_t kLargestMovieId = 0xFFFFFF00u;

// The first id above from that no registered movie uses; 0 when none is left (ids never wrap
// round to 0 and the movies of the low ids).
uint32_t next_free_id(uint32_t from) {
  uint64_t id = uint64_t(from & ~0xFFu) + 256;
  while (id <= kLargestMovieId && movie_find(uint32_t(id))) id += 256;
  return id <= kLargestMovieId ? uint32_t(id) : 0;
}

// A new movie folder; its id becomes the maximum movie id. 0, 8 when no id is left, or 1008.
Status new_movie_folder(uint32_t* id_out) {
  uint32_t id = next_free_id(movie_max_id());
  if (id == 0) {
    log_error("no movie id is left above the largest one");
    return STATUS_FAILED;
  }
  movie_max_id_set(id);
  if (movie_dir_create(id) == STATUS_OK) {
    *id_out = id;
    return STATUS_OK;
  }
  log_error("trying to recover max. movie id");
  const uint32_t scanned = movie_max_id_scan(id);
  id = next_free_id(scanned == uint32_t(uint64_t(id) + 256) ? id : scanned);
  if (id == 0) {
    log_error("no movie id is left above the largest one");
    return STATUS_FAILED;
  }
  movie_max_id_set(id);
  if (movie_dir_create(id) == STATUS_OK) {
    *id_out = id;
    return STATUS_OK;
  }
  return STATUS_IO;
}

// Takes back the folder of a movie whose creation failed, with the contents cache made in it.
void new_movie_folder_remove(uint32_t id) {
  char path[kMoviePathSize];
  if (object_file_path(path, nullptr, id, 0, 0) == STATUS_OK) unlink(path);
  movie_dir_remove(id);
}

bool text_equal(const char* list, const char* given) {
  const bool list_empty = !list || !list[0];
  const bool given_empty = !given || !given[0];
  if (list_empty || given_empty) return list_empty == given_empty;
  return std::strcmp(list, given) == 0;
}

bool settings_unchanged(const MovieRecord* movie, const char* owners, const char* readers,
                        const char* disabled, const char* password, const MovieSettings& s) {
  if (owners && !text_equal(movie->owners, owners)) return false;
  if (readers && !text_equal(movie->readers, readers)) return false;
  if (disabled && !text_equal(movie->disabled, disabled)) return false;
  if (password && password[0] && !movie->password) return false;
  MoviePreset wanted = {s.height, s.width, s.aspect, s.frame_rate};
  if (s.preset >= 1 && s.preset <= 18) wanted = kMoviePresets[s.preset];
  return movie->frame_rate == wanted.frame_rate && movie->aspect == wanted.aspect &&
         movie->width == wanted.width && movie->height == wanted.height &&
         std::memcmp(movie->render, s.render, 4) == 0 && movie->version[3] == s.version3;
}

// Stores the digest of a clear password; false when no digest could be made.
bool password_store(MovieRecord* movie, const char* clear) {
  char digest[kPasswordDigestBytes + 1];
  if (password_digest(clear, digest) != STATUS_OK) return false;
  return movie_text_set(&movie->password, digest, kPasswordDigestBytes);
}

bool list_replace(char** field, const char* text) {
  if (!text) return true;
  return movie_text_set(field, text, uint32_t(std::strlen(text)));
}

// Lock, reload and find the movie again by id; -1 (the status in *status, the lock released)
// when it is no longer registered. For a removal its scene list is read and a movie in use is
// refused.
int movie_lock(uint32_t id, bool removal, const char* unregistered, MovieRecord** movie_out,
               Status* status) {
  int lock = lock_and_reload(status);
  if (lock < 0) return -1;
  MovieRecord* movie = movie_find(id);
  if (!movie) {
    if (unregistered) log_error(unregistered);
    locked_close(lock, removal ? 1 : 0);
    *status = STATUS_FAILED;
    return -1;
  }
  if (removal) {
    movie_cache_read(movie);
    // A scene of the movie that another running station is changing counts as in use too: its
    // work would go with the movie's files.
    if (movie_in_use(movie) != STATUS_OK || lock_registry_movie_elsewhere(movie->id)) {
      message_show(0x100000);
      locked_close(lock, 1);
      *status = STATUS_DENIED;
      return -1;
    }
  }
  *movie_out = movie;
  return lock;
}
}  // namespace

const int32_t* standard_frame_sizes(int flag, uint32_t* count_out) {
  if (count_out) *count_out = flag ? std::size(kHeights) : std::size(kWidths);
  return flag ? kHeights : kWidths;
}

Status movie_in_use(const MovieRecord* movie) {
  for (SceneBlock* block = scene_blocks_first(); block; block = block->next) {
    for (const SceneRecord& scene : block->records) {
      if (scene.block && scene.movie == movie && scene.reference_count > 0) return STATUS_DENIED;
    }
  }
  return STATUS_OK;
}

Status movie_create(const char* typed, const char* password, const MovieRecord* templ, int32_t choice) {
  if (!typed || !typed[0]) {
    message_show(0x10002C);
    return STATUS_DAMAGED;
  }
  // The name is taken as the list file keeps it, so that a longer name is neither shown other
  // than it comes back nor let through beside a movie whose name it begins with.
  char name[kMovieNameBytes + 1];
  movie_name_kept(typed, name);
  char digest[kPasswordDigestBytes + 1] = "";
  if (password && password[0] && password_digest(password, digest) != STATUS_OK) return STATUS_FAILED;
  // The template's values are taken now: reading the list again may free its record.
  MovieRecord model;
  if (templ) {
    model = *templ;
    templ = &model;
  }
  Status status = STATUS_OK;
  int lock = lock_and_reload(&status);
  if (lock < 0) return status;
  if (movie_find_by_name(name)) {
    message_show(0x10002E);
    locked_close(lock, 1);
    return STATUS_EXISTS;
  }
  uint32_t id = 0;
  status = new_movie_folder(&id);
  if (status != STATUS_OK) {
    message_show(0x100010);
    log_error("cannot create new movie directory");
    locked_close(lock, 0);
    return status;
  }
  status = contents_cache_create(id);
  if (status != STATUS_OK) {
    message_show(0x100074);
    log_error("cannot create new movie file");
    new_movie_folder_remove(id);
    locked_close(lock, 0);
    return status;
  }
  MoviePreset values = kMoviePresets[0];
  uint32_t render = 0;
  uint32_t version = 0x10101;
  if (templ) {
    render = uint32_t(templ->render[0]) | (uint32_t(templ->render[1] & 2) << 8) |
             (uint32_t(templ->render[2]) << 16) | (uint32_t(uint8_t(templ->render[3] - 128)) << 24);
    version = 0x10101 | (uint32_t(templ->version[3]) << 24);
  }
  if (choice >= 2 && choice <= 19) {
    values = kMoviePresets[choice - 1];
  } else if (templ) {
    values = {templ->height, templ->width, templ->aspect, templ->frame_rate};
  }
  MovieRecord* movie = movie_record_new(name, uint32_t(std::strlen(name)), login_name(), id,
                                        values.frame_rate, values.aspect, values.width,
                                        values.height, render, version, nullptr);
  if (!movie) {
    message_show(0x100010);
    log_error("cannot allocate new movie");
    new_movie_folder_remove(id);
    locked_close(lock, 0);
    return STATUS_NO_MEMORY;
  }
  if (templ) {
    movie->gamma.flags = (templ->gamma.flags & ~kGammaBuilt) | (movie->gamma.flags & kGammaBuilt);
    std::memcpy(movie->gamma.curves, templ->gamma.curves, sizeof movie->gamma.curves);
    if (movie->gamma.flags & kGammaMovieOwn) movie->flags |= kMovieGammaChanged;
  }
  if (digest[0]) movie_text_set(&movie->password, digest, kPasswordDigestBytes);
  status = movie_list_save();
  if (status != STATUS_OK) {
    // The list on disk does not have the movie: neither memory nor the movies folder keeps it.
    message_show(0x100074);
    movie_record_free(movie);
    new_movie_folder_remove(id);
    locked_close(lock, 0);
    return status;
  }
  locked_close(lock, 0);
  movie_notify(movie, kMovieCreated);
  return STATUS_OK;
}

Status movie_delete(uint32_t id) {
  Status status = STATUS_OK;
  MovieRecord* movie = nullptr;
  int lock = movie_lock(id, true, "delete: not a registered movie", &movie, &status);
  if (lock < 0) return status;
  scene_files_delete(movie, false);
  const uint32_t base = movie->id & ~0xFFu;
  object_files_delete(movie->directory, base, 0, {0, 3, 4});
  if (movie->version[2] == 0) object_files_delete(movie->directory, base, 0, {5});
  object_files_delete(movie->directory, base | 1, 0, {0});
  object_files_delete(movie->directory, base | (movie->flags & 0xFF), movie->own_object_code, {0});
  if (!movie->directory) movie_dir_remove(base);
  movie_record_free(movie);
  return finish(lock, 0, nullptr, kMovieDeleted);
}

Status movie_cleanup(uint32_t id) {
  Status status = STATUS_OK;
  MovieRecord* movie = nullptr;
  int lock = movie_lock(id, true, nullptr, &movie, &status);
  if (lock < 0) return status;
  scene_files_delete(movie, true);
  locked_close(lock, 0);
  return STATUS_OK;
}

Status movie_rename(MovieRecord* movie, const char* name, const char* password, const char* owners,
                    const char* readers, const char* disabled, const MovieSettings& settings) {
  if (!name && settings_unchanged(movie, owners, readers, disabled, password, settings)) {
    return STATUS_OK;
  }
  Status status = STATUS_OK;
  int lock = movie_lock(movie->id, false, "rename: not a registered movie", &movie, &status);
  if (lock < 0) return status;
  bool stored = true;
  char kept[kMovieNameBytes + 1];
  if (name) {
    movie_name_kept(name, kept);
    name = kept;
    MovieRecord* other = name[0] ? movie_find_by_name(name) : nullptr;
    if (other && other != movie && name_compare(name, movie->name, kNameNatural) != kNameEqual) {
      message_show(0x100032);
      locked_close(lock, 1);
      return STATUS_EXISTS;
    }
    stored = movie_name_set(movie, name);
  }
  // A rename keeps the movie's password unless the movie has none and one is given; an empty
  // password given with the name removes it.
  if (stored && password && password[0] && !movie->password) stored = password_store(movie, password);
  if (stored && name && password && !password[0] && movie->password) {
    stored = movie_text_set(&movie->password, nullptr, 0);
  }
  stored = stored && list_replace(&movie->owners, owners) && list_replace(&movie->readers, readers) &&
           list_replace(&movie->disabled, disabled);
  if (!stored) {
    movie_list_reload();
    log_error("no memory for the movies");
    locked_close(lock, 0);
    return STATUS_NO_MEMORY;
  }
  MoviePreset values = {settings.height, settings.width, settings.aspect, settings.frame_rate};
  if (settings.preset >= 1 && settings.preset <= 18) values = kMoviePresets[settings.preset];
  movie->frame_rate = values.frame_rate ? values.frame_rate : 1;
  movie->aspect = std::clamp(values.aspect, kMovieAspectMin, kMovieAspectMax);
  movie->width = std::clamp(values.width, 0, kMovieSizeMax);
  movie->height = std::clamp(values.height, 0, kMovieSizeMax);
  std::memcpy(movie->render, settings.render, 4);
  movie->version[3] = settings.version3;
  return finish(lock, 1, nullptr, kMovieSettingsChanged);
}

Status movie_set_gamma(MovieRecord* movie, const GammaRecord* gamma) {
  GammaRecord copy = *gamma;
  if (!movie) return view_colour_tables(&copy, 0, nullptr);
  if (gamma_settings_compare(&movie->gamma, gamma) == 0) return STATUS_OK;
  Status status = STATUS_OK;
  int lock = movie_lock(movie->id, false, "movie gamma: not a registered movie", &movie, &status);
  if (lock < 0) return status;
  movie->gamma.flags = (gamma->flags & ~kGammaBuilt) | (movie->gamma.flags & kGammaBuilt);
  std::memcpy(movie->gamma.curves, gamma->curves, sizeof movie->gamma.curves);
  movie->flags |= kMovieGammaChanged;
  status = finish(lock, 1, nullptr, kMovieSettingsChanged);
  view_colour_tables(nullptr, 3, movie);
  return status;
}

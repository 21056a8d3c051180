// Multiple scene transfers of the scene list dialog: the multi load question and its batch that
// registers each loaded scene, the names of a multi save with their log, and its batch that
// fetches the next scene before each file.
#include "windows/level/multi_transfers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

#include "display/draw_target.h"
#include "files/file_batch.h"
#include "files/message_request.h"
#include "files/stepped_transfer.h"
#include "foundation/fd_io.h"
#include "foundation/log.h"
#include "foundation/name_collation.h"
#include "foundation/platform_name.h"
#include "foundation/replace_file.h"
#include "foundation/text_string.h"
#include "player/playback_counter.h"
#include "scene/movie_contents.h"
#include "scene/movie_list.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/xsheet_format.h"
#include "windows/level/scene_list_dialog.h"
#include "windows/level/scene_opening.h"
#include "windows/level/scene_transfers.h"

namespace {

// Runs the file batches that load many files as scenes or save many scenes as files. For a load,
// multi_load_start asks the user, multi_load_answered starts the batch, and
// delayed_multi_load_done registers the loaded scene and prepares the record for the next path.
// For a save, multi_save makes the names, writes the log and starts the batch, and
// delayed_multi_save_done swaps in the next scene. Both directions share the dialog's multi_list,
// transfer and transfer_scene, so one batch at a time can use them. A batch ends in batch_finish,
// which balances the playback_busy call made at its start.
constexpr uint32_t kAskLoadScenes = 0x200040;
constexpr uint32_t kNumberedSaver = 0x400000;
constexpr uint64_t kRequestNumbered = 0x2000000;
constexpr int32_t kLongCapacity = 123, kDosCapacity = 8;
constexpr int32_t kLongColumn = 128, kDosColumn = 13;
constexpr int32_t kLastSuffix = 98;
constexpr uint32_t kAsciiBytes = 256;
constexpr uint32_t kNameBytes = 8192;

SceneBatchList* list_of(SceneListDialog* d) { return static_cast<SceneBatchList*>(d->multi_list); }

// Clearing the pointer makes a second call harmless, since scene_batch_list_free accepts null.
void list_drop(SceneListDialog* d) {
  scene_batch_list_free(list_of(d));
  d->multi_list = nullptr;
}

// The end of a batch: the playback count it raised lowered, its list freed, its owner cleared so
// that a later call of the file module finds nothing to do.
void batch_finish(SceneListDialog* d, FileBatch* batch, bool bell) {
  static const char* const kNoMorePaths[1] = {nullptr};
  playback_busy(2);
  if (bell) display_bell();
  // The file module still looks for a next name after this call: the freed list's place is
  // taken by an empty one.
  if (batch->paths) batch->paths = kNoMorePaths;
  // The batch's paths lie in this list, in chosen for a load and in paths for a save, so they had
  // to be replaced before it is freed.
  list_drop(d);
  batch->caller_data = nullptr;
}

// Stops the rest of a batch: the file module finds no next name.
void batch_stop(FileBatch* batch) {
  if (batch->paths && *batch->paths) const_cast<const char*&>(*batch->paths) = nullptr;
}

// The scene record of a path of a multi load, named after the path's last part.
SceneRecord* scene_for_path(const char* path, MovieRecord* movie) {
  SceneRecord* scene = scene_record_new();
  if (!scene) return nullptr;
  const char* last = path;
  for (const char* c = path; *c; ++c) {
    // Any of the three separators starts a new last part: "work:a/b" gives "b".
    if (*c == '/' || *c == ':' || *c == '\\') last = c + 1;
  }
  char* name = static_cast<char*>(std::malloc(kNameBytes));
  if (name && text_unescape(last, name, kNameBytes, nullptr) == STATUS_OK) {
    name_buffer_set(&scene->name, name);
  }
  std::free(name);
  scene_retain(scene);
  scene->movie = movie;
  return scene;
}

// Whether a generated name may be used as a file name in the request's folder.
bool name_safe(const char* name) {
  // Two dots in a row are refused anywhere, so "a..b" fails as well.
  if (!name[0] || std::strstr(name, "..")) return false;
  for (const char* c = name; *c; ++c) {
    // The unsigned byte keeps characters from 0x80 up from counting as negative, and so as control
    // bytes.
    const auto b = uint8_t(*c);
    if (b == '/' || b < 0x20 || b == 0x7F) return false;
  }
  return true;
}

// The first extension entry of a list with its markers: whether it numbers its files.
bool entry_numbers(const char* list) {
  if (!list) return false;
  if (*list == '#') ++list;
  return *list == '%';
}

// The extension of a multi save: "." and the first entry's characters up to '/', at most
// limit - 5 of them; a '.' inside restarts it; "_01" first for a numbered entry.
void extension_make(const char* list, bool numbered, int32_t limit, std::string* out) {
  out->clear();
  if (!list || !list[0]) return;
  const char* e = list;
  while (*e == '&' || *e == '#') ++e;
  if (*e == '%') {
    if (numbered) *out += "_01";
    ++e;
  }
  if (*e == '<') ++e;
  std::string extension;
  for (; *e && *e != '/'; ++e) {
    if (*e == '.') {
      extension.clear();
      continue;
    }
    if (int32_t(extension.size()) < limit - 5) extension += *e;
  }
  *out += ".";
  *out += extension;
}

// Writes the number of a suffix at its place: one digit below 10, two from 10 on (the name grows
// by one character at 10 while it is shorter than the limit).
void suffix_write(std::string* name, size_t place, int32_t number, int32_t limit) {
  const std::string digits = std::to_string(number);
  if (place + digits.size() > size_t(limit)) place = size_t(limit) - digits.size();
  name->resize(place);
  *name += digits;
}

}  // namespace

// Puts the header, n pairs and, for a save, the path pointers and name slots into one zeroed
// block. A load asks for n = 0 and no names, as its paths arrive later in chosen.
SceneBatchList* scene_batch_list_new(uint32_t n, bool with_names) {
  size_t bytes = sizeof(SceneBatchList) + n * sizeof(ScenePair);
  // One pointer more than scenes for the null that ends the paths, and one slot more for the name
  // of the log in slot 0.
  if (with_names) bytes += (n + 1) * sizeof(const char*) + (n + 1) * kMultiNameSlot;
  auto* list = static_cast<SceneBatchList*>(std::calloc(1, bytes));
  if (!list) return nullptr;
  list->count = format_int(int32_t(n), true);
  auto* p = reinterpret_cast<uint8_t*>(list + 1);
  list->pairs = reinterpret_cast<ScenePair*>(p);
  // The parts follow one another without padding, so the sizes of the header and of a pair must
  // leave the pointers aligned.
  p += n * sizeof(ScenePair);
  if (with_names) {
    list->paths = reinterpret_cast<const char**>(p);
    p += (n + 1) * sizeof(const char*);
    list->names = reinterpret_cast<char(*)[kMultiNameSlot]>(p);
  }
  return list;
}

void scene_batch_list_free(SceneBatchList* list) {
  if (!list) return;
  // The chosen paths are a block of their own that the list took over from the file request;
  // everything else goes with the list.
  std::free(list->chosen);
  std::free(list);
}

// A capacity given by the caller wins over the mode's own. Numbered files give up three characters
// for "_01", so a long name gets 123 - 3 = 120.
int32_t multi_name_limit(const MultiSaveNaming& naming) {
  const int32_t base = naming.capacity > 0 ? naming.capacity
                       : naming.mode == kNamingDos ? kDosCapacity : kLongCapacity;
  return naming.numbered ? base - 3 : base;
}

// Compares a bare name with an earlier file name that may have its extension, without regard to
// case. "Tree" clashes with "tree.abc" but not with "tree2.abc", unless up_to_name_end is set;
// then it is enough that the earlier name begins with this one.
bool multi_name_clashes(const char* name, const char* earlier, bool up_to_name_end) {
  for (size_t i = 0;; ++i) {
    const char c = name[i], e = earlier[i];
    if (c == 0) return up_to_name_end || e == 0 || e == '.';
    if (e == 0) return false;
    // In this mode a dot in the earlier name matches any character, so "a_b" clashes with a name
    // starting "a.b".
    if (up_to_name_end && e == '.') continue;
    if (std::tolower(uint8_t(c)) != std::tolower(uint8_t(e))) return false;
  }
}

// Converts the scene's name to a file name, makes it differ from the earlier ones and adds the
// extension. STATUS_DENIED means a name that cannot be used and STATUS_EXISTS that the suffixes
// ran out; out is a usable name only with STATUS_OK.
Status multi_save_name(const char* scene_name, const MultiSaveNaming& naming,
                       const char* const* earlier, uint32_t earlier_count,
                       char out[kMultiNameSlot]) {
  out[0] = 0;
  // A name that would reach outside the folder or hold control bytes is never made a file name.
  if (!scene_name || !name_safe(scene_name)) return STATUS_DENIED;
  const int32_t limit = multi_name_limit(naming);
  char ascii[kAsciiBytes];
  text_to_ascii(scene_name ? scene_name : "", ascii, sizeof ascii);
  if (naming.mode == kNamingDos) text_to_upper(ascii);
  char safe[kAsciiBytes];
  // The limit has to stay below the 256 bytes of the buffer, since it is what bounds the
  // conversion.
  text_to_file_name(ascii, safe, uint32_t(limit) + 1, kFileNameShorten);
  std::string name(safe, std::min(std::strlen(safe), size_t(limit)));
  // Tested again because the conversion may have changed the name or left nothing of it.
  if (!name_safe(name.c_str())) return STATUS_DENIED;
  auto clashes = [&] {
    for (uint32_t i = 0; i < earlier_count; ++i) {
      if (earlier[i] && multi_name_clashes(name.c_str(), earlier[i], naming.up_to_name_end)) return true;
    }
    return false;
  };
  if (clashes()) {
    size_t place;
    // At limit 8, "TREE" has room for an underscore and two digits and becomes "TREE_1". Names of
    // 6 or 7 characters get the digit directly, and a full name of 8 gives up its last character.
    if (int32_t(name.size()) < limit - 2) {
      name += '_';
      place = name.size();
    } else if (int32_t(name.size()) < limit) {
      place = name.size();
    } else {
      place = size_t(limit) - 1;
    }
    int32_t number = 1;
    for (;; ++number) {
      suffix_write(&name, place, number, limit);
      if (!clashes()) break;
      // Suffixes run from 1 to 98; when the last one clashes too, the scene gets no name.
      if (number == kLastSuffix) return STATUS_EXISTS;
    }
  }
  std::string extension;
  extension_make(naming.extensions, naming.numbered, limit, &extension);
  // The whole name fits its slot: the extension is cut first, never the name.
  const size_t room = kMultiNameSlot - 1 - name.size();
  if (extension.size() > room) extension.resize(room);
  std::snprintf(out, kMultiNameSlot, "%s%s", name.c_str(), extension.c_str());
  // The joined name is tested once more, as a name ending in a dot would form ".." with the
  // extension.
  return name_safe(out) ? STATUS_OK : STATUS_DENIED;
}

void multi_log_line(const char* file_name, const char* name, int32_t column, char* out,
                    uint32_t capacity) {
  char plain[kMultiLogNameBytes];
  text_platform_name(name, plain, sizeof plain);
  // The file name is padded to the column but never cut. With the column of 13, a name of 12
  // characters still has a blank before the equals sign.
  std::snprintf(out, capacity, "%-*s= %s\n", column, file_name, plain);
}

int32_t multi_log_column(int32_t mode) { return mode == kNamingDos ? kDosColumn : kLongColumn; }

// Asks whether to load the chosen files and keeps their paths until the answer. The list goes to
// the dialog only after the question has opened, so an earlier failure leaves the paths with the
// request.
void multi_load_start(SceneListDialog* d, FileRequest* r) {
  log_remark("multi load");
  MovieRecord* movie = movie_find(d->target_movie_id);
  if (!movie) movie = d->movie;
  if (!movie || !r->result || r->count < 1) return;
  // The former question goes first: its answer works on d->multi_list and its text uses
  // movie_name_copy, and both are replaced below.
  if (d->pending_question) message_window_close(d->pending_question, 0);
  SceneBatchList* list = scene_batch_list_new(0, false);
  MessageRequest* q = list ? message_request_new() : nullptr;
  if (!q) {
    scene_batch_list_free(list);
    return;
  }
  std::free(d->movie_name_copy);
  const char* movie_name = movie->name ? movie->name : "";
  // The question shows a copy of the name, since the movie may be renamed or deleted while the
  // question is open.
  d->movie_name_copy = static_cast<char*>(std::malloc(std::strlen(movie_name) + 1));
  if (d->movie_name_copy) std::strcpy(d->movie_name_copy, movie_name);
  d->notice_args[0] = format_int(r->count);
  d->notice_args[1] = format_text(d->movie_name_copy ? d->movie_name_copy : "", true);
  q->text_id = kAskLoadScenes;
  q->flags = MESSAGE_ICON_WARNING;
  q->button_ids = kMultiLoadButtons;
  q->arguments = d->notice_args;
  q->parent = &d->window;
  q->data = d;
  q->completion = multi_load_answered;
  if (message_open(q, 0) != STATUS_OK) {
    q->completion = message_no_reply;
    message_window_close(q, 0);
    scene_batch_list_free(list);
    return;
  }
  message_list_link(q, &d->message_windows);
  d->pending_question = q;
  d->target_movie_id = movie->id;
  // The chosen paths are the batch's list from here on.
  list->chosen = r->result;
  // Emptying the request leaves the list as sole owner of the paths, which scene_batch_list_free
  // releases.
  r->result = nullptr;
  r->count = 0;
  d->multi_list = list;
}

void multi_load_answered(MessageRequest* q, int32_t answer) {
  auto* d = static_cast<SceneListDialog*>(q->data);
  if (!d) return;
  if (d->pending_question == q) d->pending_question = nullptr;
  SceneBatchList* list = list_of(d);
  // Looked up again by id, because the movie may have gone while the question was open.
  MovieRecord* movie = movie_find(d->target_movie_id);
  SceneRecord* scene = nullptr;
  if ((answer == 1 || answer == 2) && list && list->chosen && list->chosen[0] && movie) {
    scene = scene_for_path(list->chosen[0], movie);
  }
  // A refusal ends here just like a missing list, path or movie: the paths are freed and no batch
  // starts.
  if (!scene) {
    list_drop(d);
    d->transfer_scene = nullptr;
    return;
  }
  d->transfer_scene = scene;
  // Answer 1 becomes mode 0 and answer 2 becomes mode 1, which delayed_multi_load_done reads for
  // each scene.
  d->multi_load_mode = uint32_t(answer - 1);
  d->delayed_movie_id = d->target_movie_id;
  FileBatch* batch = &d->transfer;
  std::memset(static_cast<void*>(batch), 0, sizeof *batch);
  batch->completion = delayed_multi_load_done;
  batch->caller_data = d;
  batch->parent = &d->window;
  batch->transfer.gamma_mode = kGammaNone;
  playback_busy(1);
  const Status status = load_file_path(list->chosen, &d->file_request, kFileScene, 0, scene,
                                       nullptr, batch, nullptr);
  // The completion takes transfer_scene away when it runs, so a scene still there means that the
  // failure has not been handled yet.
  if (status != STATUS_OK && d->transfer_scene) delayed_multi_load_done(batch, status);
}

// Runs after a file of the batch. It takes over the scene just loaded, registers it in the movie
// and puts a new record in place for the next path, or ends the batch.
int delayed_multi_load_done(FileBatch* batch, Status status) {
  auto* d = static_cast<SceneListDialog*>(batch->caller_data);
  // batch_finish cleared the owner, so a call after the end of the batch stops here.
  if (!d) return 0;
  SceneRecord* scene = d->transfer_scene;
  d->transfer_scene = nullptr;
  if (status != STATUS_OK) {
    log_remark("delayed multi-load failed");
    // A cancelled batch is cleaned up like a failed one, but without a message.
    if (status != kBatchCancelled) {
      const char* name = batch->request ? batch->request->name : "";
      if (scene) {
        name_buffer_set(&scene->external.path, name);
        scene_notice(nullptr, scene, kNoticeReadError);
      } else {
        message_show_name(kTextReadError, name);
      }
    }
    if (scene) scene_destroy(scene);
    batch_finish(d, batch, false);
    return 0;
  }
  if (!scene) {
    batch_finish(d, batch, true);
    return 0;
  }
  MovieRecord* movie = movie_find(d->delayed_movie_id);
  // The movie can disappear between two files. The scene then has no home and is destroyed, and
  // the rest of the batch is stopped.
  if (!movie) {
    log_remark("movie not found");
    scene_destroy(scene);
    batch_stop(batch);
    return 0;
  }
  movie_load(movie, 0);
  scene->movie_number = movie->id;
  scene->scene_number = 0;
  SceneEntry entry;
  entry.block = nullptr;
  scene_entry_init(&entry);
  entry.key = movie->id;
  entry.scene_id = 0;
  if (d->multi_load_mode == 0) {
    // In mode 0 the scene is registered under the id of the entry returned for its name; without
    // one the id stays 0. Mode 1 keeps id 0 in any case.
    if (SceneEntry* same = scene_name_unique(scene, movie, 0)) entry.scene_id = same->scene_id;
  } else {
    scene_name_unique(scene, movie, 1);
  }
  entry.scene = scene;
  // Found out before the registration because that call is told whether this is the last scene.
  // The batch's paths already point at the next file here.
  const bool last = !batch->paths || !*batch->paths;
  scene_entry_edit(&entry, movie, nullptr, last ? 1 : 0, kEditRegister, d);
  if (last) {
    batch_finish(d, batch, true);
    return 0;
  }
  // The movie is looked up once more, as the registration ran in between.
  SceneRecord* next = movie_find(d->delayed_movie_id) ? scene_for_path(*batch->paths, movie)
                                                      : nullptr;
  if (!next) {
    batch_stop(batch);
    return 0;
  }
  d->transfer_scene = next;
  batch->transfer.object = next;
  return 0;
}

namespace {

// The scene of a pair with a reference, the backup notice told; none with the failure logged.
SceneRecord* pair_scene(const ScenePair& pair, bool log_failures) {
  MovieRecord* movie = movie_find(pair.movie_key);
  if (!movie) {
    if (log_failures) log_error("multi save: movie not found");
    return nullptr;
  }
  SceneEntry* entry = movie_scene_entry_find(movie, pair.movie_key, pair.scene_id);
  if (!entry) {
    if (log_failures) log_error("multi save: movie node missing");
    return nullptr;
  }
  SceneRecord* scene = scene_registered_take(entry, movie);
  if (!scene && log_failures) log_error("multi save: scene missing");
  return scene;
}

// What a multi save writes of a scene: its first x-sheet for an x-sheet saver (with the frame
// range of the x-sheet's format), else the scene; none when there is nothing to write.
void* save_object(FileBatch* batch, SceneRecord* scene, uint32_t saver_flags) {
  // The batch is reused from file to file, so the range of the scene before is cleared first.
  batch->transfer.first_frame = 0;
  batch->transfer.last_frame = 0;
  if (saver_flags & kFileXsheet) {
    XsheetRecord* x = scene->xsheets;
    if (!x) return nullptr;
    FrameFormat format{};
    xsheet_format_get(x, &format);
    // The first frame is shifted down by one while the last is kept: an interval of 5 to 20 gives
    // 4 and 20. A first frame of 0 stays 0.
    batch->transfer.first_frame = format.interval_first ? int32_t(format.interval_first) - 1 : 0;
    batch->transfer.last_frame = int32_t(format.interval_second);
    return x;
  }
  return (saver_flags & kFileScene) ? scene : nullptr;
}

struct LogText {
  std::string text;
  // Called by file_replace with the LogText as its context; the text is complete by then and goes
  // out in one piece.
  static Status write(int file, void* context) {
    const std::string& t = static_cast<LogText*>(context)->text;
    return fd_write_all(file, t.data(), t.size());
  }
};

}  // namespace

// Runs when the user has answered the file request of a multi save. The dialog's list must already
// hold the scene pairs and have been made with names; otherwise it is dropped and nothing is
// written.
void multi_save(FileRequest* r, int32_t result) {
  auto* d = static_cast<SceneListDialog*>(r->data);
  if (!d) return;
  if (d->transfer_scene) scene_release(d->transfer_scene);
  d->transfer_scene = nullptr;
  SceneBatchList* list = list_of(d);
  if (result != STATUS_OK || !list || !list->names) {
    list_drop(d);
    return;
  }
  MovieRecord* movie = movie_find(d->target_movie_id);
  if (!movie) {
    log_error("multi save: no movie");
    list_drop(d);
    return;
  }
  movie_load(movie, 0);
  // A typed path names the folder of the log and of every scene file.
  request_typed_path_split(r);
  scene_request_remember(r, true);
  const int32_t saver = scene_saver_chosen(r);
  if (saver < 0) {
    list_drop(d);
    return;
  }
  SceneFormatLists* lists = scene_format_lists();
  const uint32_t saver_flags = lists->saver_flags[saver];
  const char* extensions = lists->saver_extensions[saver];
  // The dialog's target_scene_id carries the naming mode here. Files are numbered when the saver
  // can do so, its extension entry has the '%' marker and the request asks for it.
  MultiSaveNaming naming{int32_t(d->target_scene_id) == kNamingDos ? kNamingDos : kNamingLong,
                         (saver_flags & kNumberedSaver) && entry_numbers(extensions) &&
                             (r->flags & kRequestNumbered),
                         (saver_flags & kNumberedSaver) ? extensions : nullptr};
  // A copy, so that the messages further down name the file the user typed whatever happens to the
  // request.
  const std::string log_name = r->name;
  char log_path[kPathLongSize];
  if (request_full_path(r, r->name, log_path, sizeof log_path) != STATUS_OK || !r->name[0]) {
    list_drop(d);
    log_error("multi save: write protect?");
    message_show_name(kTextNoFileWrite, log_name.c_str());
    return;
  }
  // Slot 0 keeps the log's typed name so that no scene file takes it.
  if (log_name.size() < kMultiNameSlot) text_copy_chars(log_name.c_str(), list->names[0], kMultiNameSlot);
  LogText log;
  SceneRecord* first = nullptr;
  uint32_t kept = 0;
  const uint32_t n = scene_batch_count(list);
  for (uint32_t i = 0; i < n; ++i) {
    const ScenePair pair = list->pairs[i];
    SceneEntry* entry = movie_scene_entry_find(movie, pair.movie_key, pair.scene_id);
    if (!entry) continue;
    if (!first) {
      first = scene_registered_take(entry, movie);
      if (!first) continue;
    }
    const char* entry_name = entry->catalogue ? entry->catalogue : "";
    std::vector<const char*> taken;
    // Slots 0 to kept are the log's name and the names given so far; the new name goes into the
    // slot after them. A refused name does not raise kept, so its slot is used again.
    for (uint32_t k = 0; k <= kept; ++k) taken.push_back(list->names[k]);
    char* slot = list->names[kept + 1];
    const Status status = multi_save_name(entry_name, naming, taken.data(),
                                          uint32_t(taken.size()), slot);
    if (status == STATUS_DENIED) {
      log_error("multi save: refused name");
      continue;
    }
    if (status != STATUS_OK) {
      log_error("multi save: wrong names");
      if (first) scene_release(first);
      list_drop(d);
      message_show_name(kTextWriteError, log_name.c_str());
      return;
    }
    char line[kMultiNameSlot * 2 + 512];
    multi_log_line(slot, entry_name, multi_log_column(naming.mode), line, sizeof line);
    log.text += line;
    // Skipped scenes are closed up so that a pair and its path keep the same index, on which
    // delayed_multi_save_done relies. Since kept never passes i, no pair still to be read is
    // overwritten.
    list->pairs[kept] = pair;
    list->paths[kept] = slot;
    ++kept;
  }
  list->paths[kept] = nullptr;
  list->count.value = kept;
  void* object = nullptr;
  FileBatch* batch = &d->transfer;
  // Cleared before save_object, which writes the frame range into it.
  std::memset(static_cast<void*>(batch), 0, sizeof *batch);
  if (first) object = save_object(batch, first, saver_flags);
  // The log is written before any scene file, and a log that cannot be written stops the save.
  // With no scene or object left, the test ends before the log is touched.
  if (!kept || !object || file_replace(log_path, LogText::write, &log) != STATUS_OK) {
    if (first) scene_release(first);
    list_drop(d);
    message_show_name(kTextWriteError, log_name.c_str());
    return;
  }
  batch->completion = delayed_multi_save_done;
  batch->caller_data = d;
  batch->parent = &d->window;
  batch->transfer.gamma_mode = kGammaNone;
  d->transfer_scene = first;
  playback_busy(1);
  const uint32_t kind = object == first ? kFileScene : kFileXsheet;
  // Kept for the later files, so that delayed_multi_save_done picks the same kind of object from
  // each scene.
  list->save_kind = kind;
  const Status status =
      save_file_path(list->paths, r, scene_saver_request_flags(r) | kind, r->option_word, object,
                     first, 255, 0, lists->saver_handlers[saver], batch, nullptr);
  // An owner still set means that the completion has not ended the batch yet, so the failure is
  // handled here.
  if (status != STATUS_OK && batch->caller_data) delayed_multi_save_done(batch, status);
}

int delayed_multi_save_done(FileBatch* batch, Status status) {
  auto* d = static_cast<SceneListDialog*>(batch->caller_data);
  if (!d) return 0;
  // The batch holds one scene at a time: the one just written is released before the next is
  // taken.
  if (d->transfer_scene) scene_release(d->transfer_scene);
  d->transfer_scene = nullptr;
  if (status != STATUS_OK) {
    log_remark("delayed multi-save failed");
    if (status != kBatchCancelled) {
      message_show_name(kTextWriteError, batch->request ? batch->request->name : "");
    }
    batch_finish(d, batch, false);
    return 0;
  }
  SceneBatchList* list = list_of(d);
  if (!list || !batch->paths || !*batch->paths) {
    batch_finish(d, batch, true);
    return 0;
  }
  SceneRecord* scene = nullptr;
  // files_done serves as the index of the next pair: after the first file it is 1 and selects the
  // second scene.
  if (uint32_t(batch->files_done) < scene_batch_count(list)) {
    scene = pair_scene(list->pairs[batch->files_done], true);
  }
  if (!scene) {
    batch_stop(batch);
    return 0;
  }
  void* object = save_object(batch, scene, list->save_kind);
  if (!object) {
    log_error("multi save: xsheet missing");
    scene_release(scene);
    batch_stop(batch);
    return 0;
  }
  batch->transfer.object = object;
  batch->transfer.context = scene;
  // Keeps the reference for as long as the file is being written; the next call releases it.
  d->transfer_scene = scene;
  return 0;
}

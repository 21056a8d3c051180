// Scene file transfers: the format lists, loading a scene file with the placement question,
// saving a registered scene or an x-sheet window's scene, the x-sheet text export, and the
// background transfer's completions.
#include "windows/level/scene_transfers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/extension_list.h"
#include "files/file_batch.h"
#include "files/file_handler.h"
#include "files/file_requests.h"
#include "files/message_texts.h"
#include "files/message_request.h"
#include "files/stepped_transfer.h"
#include "files/window_placement.h"
#include "foundation/class_registry.h"
#include "foundation/log.h"
#include "foundation/replace_file.h"
#include "foundation/platform_name.h"
#include "foundation/text_string.h"
#include "player/playback_counter.h"
#include "scene/current_movie.h"
#include "scene/locked_change.h"
#include "scene/movie_contents.h"
#include "scene/movie_list.h"
#include "scene/movie_watchers.h"
#include "scene/scene_life.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/xsheet_format.h"
#include "scene/xsheet_ops.h"
#include "scene/xsheet_text.h"
#include "windows/level/multi_transfers.h"
#include "windows/level/scene_list_dialog.h"
#include "windows/level/scene_opening.h"
#include "windows/level/scene_picker.h"
#include "windows/level/xsheet_window_hooks.h"

const uint32_t kNamingButtons[4] = {16449, 16451, 9, 0};
const uint32_t kMultiLoadButtons[4] = {16649, 16645, 9, 0};
const uint32_t kPlacementButtons[6] = {16505, 16507, 16651, 16509, 9, 0};
const uint32_t kDeleteFirstButtons[3] = {16397, 9, 0};
const uint32_t kDeleteSecondButtons[3] = {16397, 9, 0};
const uint32_t kDeleteXsheetButtons[3] = {16417, 9, 0};

namespace {

constexpr uint32_t kTextCantGetExtension = 0x100020;
constexpr uint32_t kByExtensionText = 0x5041;
constexpr uint32_t kSaverFlagsByExtension = 0xFFFBFFFF;
constexpr uint32_t kFixedPath = 0x400000;
constexpr uint64_t kRequestRemember = 0x80, kRequestRange = 0x100, kRequestGamma = 0x200,
                   kRequestPattern = 0x20000;
constexpr int32_t kBestQuality = 255;
constexpr uint64_t kRequestChoice = 0x8000, kRequestNumbered = 0x2000000;
constexpr uint64_t kDefaultsMask = 0xFE80F800, kSaverMask = 0xEE80F800;
constexpr uint32_t kForegroundScene = kTransferProgress | kFileScene;
constexpr uint32_t kQuestionFlags = MESSAGE_ICON_WARNING;
constexpr uint32_t kAskFreeScene = 0x200018, kAskKnownScene = 0x20001A, kAskNewKnown = 0x20001C;
constexpr uint32_t kAskKnownSelected = 0x20001E, kAskFreeEmpty = 0x200022;
constexpr uint32_t kAskKnownEmpty = 0x200024, kAskNewKnownEmpty = 0x200026;
constexpr uint32_t kNameBytes = 8192;

SceneFormatLists g_lists;
SceneTransferDefaults g_defaults;
const char kByExtension[] = "";

SceneListDialog* dialog_of(FileRequest* r) { return static_cast<SceneListDialog*>(r->data); }

const uint32_t* placement_from_current() { return kPlacementButtons + 1; }
const uint32_t* placement_from_create() { return kPlacementButtons + 2; }

}  // namespace

void scene_request_remember(FileRequest* r, bool save) {
  if (!(r->flags & kRequestRemember)) return;
  recent_paths_add(r);
  SceneListDialog* d = dialog_of(r);
  if (auto* folder = static_cast<char*>(d->remembered_transfer[kRememberedFolder])) {
    text_copy_chars(r->folder, folder, kPathSize);
  }
  if (auto* name = static_cast<char*>(d->remembered_transfer[kRememberedName])) {
    text_copy_chars(r->name, name, kPathSize);
  }
  if (!save) return;
  g_defaults.request_flags = r->flags & kDefaultsMask;
  g_defaults.option_word = r->option_word;
  g_defaults.choice = r->overlay_counter;
  g_defaults.quality_word = r->mode_word;
  g_defaults.frame_size = request_frame_size(r);
  list_dialog_prefs(r, kListPrefsStore | kListPrefsPattern | kListPrefsGamma);
}

int32_t scene_saver_chosen(FileRequest* r) {
  int32_t index = r->chosen_format;
  if (index == 0) {
    const int32_t n = extension_lists_match(r->name, g_lists.saver_extensions);
    if (n < 2) {
      message_show(kTextCantGetExtension);
      return -1;
    }
    index = n - 1;
  }
  if (index < 0 || index > kSceneSaverMax || !g_lists.saver_names[index] ||
      !g_lists.saver_handlers[index]) {
    return -1;
  }
  return index;
}

uint32_t request_frame_size(const FileRequest* r) {
  return uint32_t(r->frame_width) << 16 | r->frame_height;
}

uint32_t scene_saver_request_flags(const FileRequest* r) {
  uint64_t flags = r->flags & kSaverMask;
  if (flags & kRequestChoice) {
    if (r->overlay_counter == 1) flags = (flags & ~kRequestChoice) | 0x400;
    else if (r->overlay_counter == 2) flags |= 0x400;
  }
  return uint32_t(flags);
}

namespace {

// The extension of a save name: the first entry of the list up to '/', its markers skipped.
void extension_append(char* name, uint32_t capacity, const char* list, bool numbered) {
  const size_t length = std::strlen(name);
  if (length >= 255) {
    name[255] = 0;
    return;
  }
  if (list[0] == '&') {
    size_t n = 0;
    const char* fixed = list + 1;
    while (fixed[n] && fixed[n] != '/') ++n;
    n = std::min(n, size_t(255));
    std::memcpy(name, fixed, n);
    name[n] = 0;
    return;
  }
  const char* e = list;
  if (*e == '#') ++e;
  const bool percent = *e == '%';
  if (percent) ++e;
  if (*e == '<') ++e;
  char out[kPathLongSize];
  size_t n = 0;
  while (e[n] && e[n] != '/') ++n;
  std::snprintf(out, sizeof out, "%s.%s%.*s", name, percent && numbered ? "_1" : "", int(n), e);
  out[std::min<size_t>(255, capacity - 1)] = 0;
  std::strcpy(name, out);
}

// True when the name ends with one of the list's extensions, in any letter case.
bool has_extension(const char* name, const char* list) {
  const size_t length = std::strlen(name);
  for (const char* e = list; *e;) {
    while (*e == '&' || *e == '#' || *e == '%' || *e == '<') ++e;
    size_t n = 0;
    while (e[n] && e[n] != '/') ++n;
    if (n && length > n && name[length - n - 1] == '.' &&
        strncasecmp(name + length - n, e, n) == 0) {
      return true;
    }
    e += n;
    if (*e == '/') ++e;
  }
  return false;
}

}  // namespace

void scene_placement_ask(SceneListDialog* d, SceneRecord* scene, uint32_t movie_id,
                         uint32_t scene_id) {
  if (d->pending_question) message_window_close(d->pending_question, 0);
  if (d->pending_scene) scene_release(d->pending_scene);
  d->pending_scene = nullptr;
  MovieRecord* own = scene->movie_number ? movie_find(scene->movie_number) : nullptr;
  SceneEntry* found = nullptr;
  if (own && scene->scene_number) {
    movie_load(own, 0);
    found = movie_scene_entry_find(own, scene->movie_number, scene->scene_number);
  }
  const bool selected = scene_id != 0;
  uint32_t text_id;
  const uint32_t* buttons;
  bool with_movie = true;
  if (!own) {
    scene->movie_number = 0;
    text_id = selected ? kAskFreeScene : kAskFreeEmpty;
    buttons = selected ? placement_from_current() : placement_from_create();
    with_movie = false;
  } else if (!selected) {
    text_id = found ? kAskKnownEmpty : kAskNewKnownEmpty;
    buttons = placement_from_create();
  } else if (scene->movie_number == movie_id && scene->scene_number == scene_id) {
    text_id = kAskKnownSelected;
    buttons = placement_from_current();
    with_movie = false;
  } else if (found) {
    text_id = kAskKnownScene;
    buttons = kPlacementButtons;
  } else {
    text_id = kAskNewKnown;
    buttons = placement_from_current();
  }
  MessageRequest* q = message_request_new();
  if (!q) {
    scene_release(scene);
    return;
  }
  std::free(d->movie_name_copy);
  d->movie_name_copy = nullptr;
  if (own) {
    const char* name = own->name ? own->name : "";
    d->movie_name_copy = static_cast<char*>(std::malloc(std::strlen(name) + 1));
    if (d->movie_name_copy) std::strcpy(d->movie_name_copy, name);
  }
  const char* scene_name = scene->name ? scene->name : "";
  if (with_movie) {
    d->notice_args[0] = format_text(d->movie_name_copy ? d->movie_name_copy : "");
    d->notice_args[1] = format_text(scene_name, true);
  } else {
    d->notice_args[0] = format_text(scene_name, true);
  }
  q->text_id = text_id;
  q->flags = kQuestionFlags;
  q->button_ids = buttons;
  q->arguments = d->notice_args;
  q->parent = &d->window;
  q->data = d;
  q->values[0] = int32_t(movie_id);
  q->values[1] = int32_t(scene_id);
  q->completion = placement_answered;
  d->pending_scene = scene;
  d->pending_question = q;
  if (message_open(q, 0) != STATUS_OK) {
    message_window_close(q, 0);
  }
}

namespace {

// Registers the scene at the id pair through a temporary entry (the edit takes the reference).
void scene_register(SceneListDialog* d, SceneRecord* scene, MovieRecord* movie, uint32_t key,
                    uint32_t scene_id) {
  if (!movie) {
    log_error("movie not found");
    scene_release(scene);
    return;
  }
  SceneEntry entry;
  entry.block = nullptr;
  scene_entry_init(&entry);
  entry.key = key;
  entry.scene_id = scene_id;
  entry.scene = scene;
  scene_entry_edit(&entry, movie, nullptr, 1, kEditRegister, d);
}

// Hands a loaded scene on: into the x-sheet window, or to the placement question.
void loaded_hand_on(SceneListDialog* d, SceneRecord* scene, XsheetWindow* window,
                    uint32_t movie_id, uint32_t scene_id) {
  if (!window) {
    scene_placement_ask(d, scene, movie_id, scene_id);
    return;
  }
  scene_xsheet_windows_open(scene, d, window);
}

// What the save writes: the x-sheet at the index (the last one when the scene has fewer) for an
// x-sheet saver, else the whole scene for a scene saver; none when the saver would write nothing.
struct SaveObject {
  void* object;
  uint32_t kind;
};
SaveObject save_object(SceneRecord* scene, uint32_t saver_flags, uint32_t index) {
  if (saver_flags & kFileXsheet) {
    XsheetRecord* x = scene->xsheets;
    for (uint32_t i = 0; x && x->next && i < index; ++i) x = x->next;
    if (x) return {x, kFileXsheet};
  }
  if (saver_flags & kFileScene) return {scene, kFileScene};
  return {nullptr, 0};
}

// The frame range, gamma mode and name pattern chosen in the selector: the request's frame
// range with its first frame counted from 0. For an x-sheet, a first or last frame the request
// leaves at 0 is the one of the x-sheet's own play interval (none when it has no interval).
TransferFrames request_frames(const FileRequest* r, XsheetRecord* xsheet) {
  TransferFrames frames{0, 0, kGammaNone, nullptr};
  if (r->flags & kRequestGamma) frames.gamma_mode = r->gamma_mode;
  // The pattern lives in the dialog (the request's buffer), which outlives the transfer.
  if (r->flags & kRequestPattern) frames.name_pattern = r->name_pattern;
  if (r->flags & kRequestRange) {
    frames.first_frame = std::max(r->first_number - 1, 0);
    frames.last_frame = r->last_number;
    if (xsheet && (r->first_number <= 0 || r->last_number <= 0)) {
      FrameFormat format{};
      xsheet_format_get(xsheet, &format);
      if (r->first_number <= 0)
        frames.first_frame = format.interval_first ? int32_t(format.interval_first) - 1 : 0;
      if (r->last_number <= 0) frames.last_frame = int32_t(format.interval_second);
    }
  }
  return frames;
}

// The save of one scene with the options the user chose in the selector: the request's flags,
// option word, quality word (quality, stereoscopic and render modes), frame size, frame range,
// gamma mode and name pattern, whether it runs in the foreground or in the background.
struct SaveJob {
  SceneRecord* scene;
  SaveObject what;
  uint32_t flags;
  uint32_t option_word;
  int32_t quality_word;
  int32_t frame_size_word;
  TransferFrames frames;
  const FileHandler* handler;
  const char* path;
  bool created_folder;  // the path's folder was made for this save
};

SaveJob save_job(FileRequest* r, SceneRecord* scene, SaveObject what, int32_t saver,
                 const char* path) {
  return SaveJob{scene, what, scene_saver_request_flags(r), r->option_word, r->mode_word,
                 int32_t(request_frame_size(r)),
                 request_frames(r, what.kind == kFileXsheet ? static_cast<XsheetRecord*>(what.object) : nullptr),
                 g_lists.saver_handlers[saver],
                 path, false};
}

Status save_content(int file, void* context) {
  auto* job = static_cast<SaveJob*>(context);
  return save_file_fd(file, job->flags | kTransferProgress | job->what.kind, job->option_word,
                      job->what.object, job->scene, job->quality_word, job->frame_size_word,
                      job->path, job->handler, nullptr, &job->frames);
}

// A scene kept in a file of its own has been written into that file: its work is saved, unless
// it changed after the write began (`changes`, its change count then), which a background save
// lets the user do; the file may miss those changes.
void external_file_saved(SceneRecord* scene, const char* path, uint64_t changes) {
  if ((scene->flags & kSceneExternalFile) && scene->external.path &&
      std::strcmp(scene->external.path, path) == 0 && scene->change_count == changes) {
    scene_set_modified(scene, 0);
  }
}

// The one background transfer of the dialog is free, and the path fits the request.
bool background_free(const SceneListDialog* d, const char* path) {
  return !d->transfer_scene && std::strlen(path) < kPathSize;
}

// After a save that failed: the folder scene_save_path made for its file is removed again when
// it is still empty (rmdir removes no folder that holds anything).
void save_folder_drop(const char* path, bool created_folder) {
  const char* slash = std::strrchr(path, '/');
  if (!created_folder || !slash || slash == path) return;
  rmdir(std::string(path, size_t(slash - path)).c_str());
}

// Writes the scene in the foreground (beside, synced, renamed) or starts the background save.
void save_start(SceneListDialog* d, FileRequest* r, SaveJob* job, WindowRecord* parent) {
  if (background_free(d, job->path)) {
    // The background save writes the one name of its list in the request's folder, beside the
    // old file, and renames it over that file when complete.
    d->transfer_scene = job->scene;
    FileBatch* batch = &d->transfer;
    std::memset(static_cast<void*>(batch), 0, sizeof *batch);
    batch->completion = delayed_save_done;
    batch->caller_data = d;
    batch->parent = parent;
    transfer_frames_set(&batch->transfer, job->frames);
    text_copy_chars(job->path, d->transfer_path, sizeof d->transfer_path);
    d->transfer_folder_created = job->created_folder;
    d->transfer_changes = job->scene->change_count;
    const char* slash = std::strrchr(d->transfer_path, '/');
    const size_t folder_length = slash ? size_t(slash - d->transfer_path) : 0;
    std::memcpy(r->folder, d->transfer_path, folder_length);
    r->folder[folder_length] = 0;
    if (slash && folder_length == 0) std::strcpy(r->folder, "/");
    text_copy_chars(slash ? slash + 1 : d->transfer_path, d->transfer_name,
                    sizeof d->transfer_name);
    d->transfer_names[0] = d->transfer_name;
    d->transfer_names[1] = nullptr;
    playback_busy(1);
    log_remark("delayed save");
    const Status status = save_file_path(d->transfer_names, r, job->flags | job->what.kind,
                                         job->option_word, job->what.object, job->scene,
                                         job->quality_word, job->frame_size_word, job->handler,
                                         batch, nullptr);
    if (status != STATUS_OK && d->transfer_scene) delayed_save_done(batch, status);
    return;
  }
  if (!transfer_folder_writable(job->path)) {
    save_folder_drop(job->path, job->created_folder);
    message_show_name(kTextNoFileWrite, job->path);
    scene_release(job->scene);
    return;
  }
  file_progress_parent_set(parent);
  const Status status = file_replace(job->path, save_content, job);
  file_operation_end(parent);
  if (status != STATUS_OK) {
    save_folder_drop(job->path, job->created_folder);
    message_show_name(kTextWriteError, job->path);
  } else {
    external_file_saved(job->scene, job->path, job->scene->change_count);
  }
  scene_release(job->scene);
}

// The registered scene the dialog's transfer ids name, with a reference; none when any part is
// missing.
SceneRecord* transfer_scene_take(SceneListDialog* d) {
  MovieRecord* movie = movie_find(d->target_movie_id);
  if (!movie) return nullptr;
  movie_load(movie, 0);
  SceneEntry* entry = movie_scene_entry_find(movie, d->target_movie_id, d->target_scene_id);
  return entry ? scene_registered_take(entry, movie) : nullptr;
}

}  // namespace

SceneFormatLists* scene_format_lists() { return &g_lists; }
SceneTransferDefaults* scene_transfer_defaults() { return &g_defaults; }

void scene_format_lists_init() {
  g_lists = SceneFormatLists{};
  int loaders = 0, savers = 0;
  bool loaders_said = false, savers_said = false;
  g_lists.saver_names[0] = message_text_or_empty(kByExtensionText);
  g_lists.saver_extensions[0] = kByExtension;
  g_lists.saver_flags[0] = kSaverFlagsByExtension;
  ClassSlot* slot = class_find(kHandlerBase);
  for (ClassRecord* record = slot ? slot->head : nullptr; record; record = record->next) {
    const auto* h = static_cast<const FileHandler*>(record->descriptor);
    if (!h || !(h->capabilities & (kFileScene | kFileXsheet))) continue;
    if ((h->capabilities & kFileReads) && h->extensions) {
      if (loaders < kSceneLoaderMax) {
        g_lists.loader_extensions[loaders++] = h->extensions;
      } else if (!loaders_said) {
        loaders_said = true;
        log_remark("scene loader: too many file formats");
      }
    }
    if (h->capabilities & kFileWrites) {
      if (savers < kSceneSaverMax) {
        ++savers;
        g_lists.saver_names[savers] = file_handler_display_name(record);
        g_lists.saver_handlers[savers] = h;
        g_lists.saver_extensions[savers] = h->extensions ? h->extensions : "";
        g_lists.saver_flags[savers] = h->capabilities;
        g_lists.saver_options[savers] = h->options;
      } else if (!savers_said) {
        savers_said = true;
        log_remark("scene saver: too many file formats");
      }
    }
  }
  if (g_defaults.option_word == 0) {
    g_defaults.request_flags = kRequestNumbered;
    g_defaults.option_word = handler_option_defaults_set(0);
    g_defaults.quality_word = kBestQuality;
    g_defaults.frame_size = 0;
  }
}

Status scene_save_path(FileRequest* r, const char* extensions, uint32_t saver_flags,
                       bool numbered, char* out, bool* made_folder, bool* created_folder) {
  *made_folder = false;
  *created_folder = false;
  // The name is made a platform name before the extension is looked for and added.
  char name[kPathLongSize];
  if (text_platform_name(r->name, name, sizeof name) != STATUS_OK) return STATUS_NONE;
  if (!(saver_flags & kFixedPath) && extensions && extensions[0] &&
      !has_extension(name, extensions) && name[0] && !std::strchr(name, '/')) {
    char folder[kPathLongSize];
    if (request_full_path(r, name, folder, sizeof folder) != STATUS_OK) return STATUS_NONE;
    struct stat st{};
    const bool created = mkdir(folder, 0775) == 0;
    if (created || (stat(folder, &st) == 0 && S_ISDIR(st.st_mode))) {
      extension_append(name, sizeof name, extensions, numbered);
      const int n = std::snprintf(out, kPathLongSize, "%s/%s", folder, name);
      if (n < 0 || n >= int(kPathLongSize)) {
        if (created) rmdir(folder);
        return STATUS_NONE;
      }
      *made_folder = true;
      *created_folder = created;
      return STATUS_OK;
    }
  }
  return request_full_path(r, name, out, kPathLongSize);
}

void scene_save_chosen(FileRequest* r, int32_t result) {
  SceneListDialog* d = dialog_of(r);
  if (result != STATUS_OK || !d) return;
  scene_request_remember(r, true);
  const int32_t saver = scene_saver_chosen(r);
  if (saver < 0) return;
  SceneRecord* scene = transfer_scene_take(d);
  if (!scene) return;
  const uint32_t flags = g_lists.saver_flags[saver];
  const SaveObject what = save_object(scene, flags, d->target_xsheet);
  if (!what.object) {
    message_show(kTextNoExposureSheet);
    scene_release(scene);
    return;
  }
  scene->external.handler = const_cast<FileHandler*>(g_lists.saver_handlers[saver]);
  scene->external.options[0] = r->option_word;
  char path[kPathLongSize];
  bool made_folder = false, created_folder = false;
  if (scene_save_path(r, g_lists.saver_extensions[saver], flags,
                      (r->flags & kRequestNumbered) != 0, path, &made_folder, &created_folder) != STATUS_OK) {
    message_show_name(kTextNoFileWrite, r->name);
    scene_release(scene);
    return;
  }
  if (made_folder) scene->flags |= kSceneInFolder;
  SaveJob job = save_job(r, scene, what, saver, path);
  job.created_folder = created_folder;
  save_start(d, r, &job, &d->window);
}

void xsheet_export_chosen(FileRequest* r, int32_t result) {
  SceneListDialog* d = dialog_of(r);
  if (result != STATUS_OK || !d) return;
  scene_request_remember(r, false);
  SceneRecord* scene = transfer_scene_take(d);
  if (!scene) return;
  XsheetRecord* xsheet = scene->xsheets;
  for (uint32_t i = 0; xsheet && i < d->target_xsheet; ++i) xsheet = xsheet->next;
  char path[kPathLongSize];
  if (!xsheet) {
    scene_release(scene);
    return;
  }
  if (request_full_path(r, r->name, path, sizeof path) != STATUS_OK || !transfer_folder_writable(path)) {
    log_error("cannot create xsheet file");
    message_show_name(kTextNoFileWrite, r->name);
    scene_release(scene);
    return;
  }
  struct Export {
    XsheetRecord* xsheet;
    static Status write(int file, void* context) {
      return xsheet_text_export(file, static_cast<Export*>(context)->xsheet);
    }
  } job{xsheet};
  const Status status = file_replace(path, Export::write, &job);
  if (status != STATUS_OK) {
    log_error("xsheet file write error");
    message_show_name(kTextWriteError, path);
  }
  scene_release(scene);
}

void multi_load(FileRequest* r, int32_t result) {
  SceneListDialog* d = dialog_of(r);
  if (result != STATUS_OK || !d) return;
  scene_request_remember(r, false);
  if (r->count > 1 && r->result && !d->multi_list) {
    multi_load_start(d, r);
    return;
  }
  MovieRecord* movie = movie_find(d->target_movie_id);
  if (!movie) movie = d->movie;
  if (!movie) return;
  SceneRecord* scene = scene_record_new();
  if (!scene) {
    log_error("no memory");
    return;
  }
  scene_load_file(r, scene, movie, d, nullptr);
}

void scene_file_chosen(FileRequest* r, int32_t result) {
  SceneListDialog* d = dialog_of(r);
  if (result != STATUS_OK || !d) return;
  ScenePicker* picker = d->scene_picker;
  if (!picker || !scene_picker_bound(picker)) return;
  XsheetWindow* window = picker->xsheet_window;
  XsheetRecord* shown = picker->xsheet;
  picker->xsheet_window = nullptr;
  picker->result = 5;
  if (picker->close) picker->close(picker);
  const bool save = (r->flags & kRequestSave) != 0;
  scene_request_remember(r, save);
  if (!save) {
    if (!picker->movie) {
      log_error("load: no movie selected");
      return;
    }
    SceneRecord* scene = scene_record_new();
    if (scene) scene_load_file(r, scene, picker->movie, d, window);
    return;
  }
  const int32_t saver = scene_saver_chosen(r);
  SceneRecord* scene = shown ? shown->scene : nullptr;
  // A scene of no movie (made while the database has none) is saved too: the file is where its
  // work is kept.
  if (saver < 0 || !scene) return;
  const uint32_t flags = g_lists.saver_flags[saver];
  SaveObject what = (flags & kFileXsheet) ? SaveObject{shown, kFileXsheet}
                    : (flags & kFileScene) ? SaveObject{scene, kFileScene}
                                           : SaveObject{nullptr, 0};
  if (!what.object) {
    message_show(kTextNoExposureSheet);
    return;
  }
  char path[kPathLongSize];
  bool made_folder = false, created_folder = false;
  if (scene_save_path(r, g_lists.saver_extensions[saver], flags,
                      (r->flags & kRequestNumbered) != 0, path, &made_folder, &created_folder) != STATUS_OK) {
    message_show_name(kTextNoFileWrite, r->name);
    return;
  }
  scene_retain(scene);
  scene->external.handler = const_cast<FileHandler*>(g_lists.saver_handlers[saver]);
  scene->external.options[0] = r->option_word;
  // A scene neither registered nor external becomes the external scene of this file.
  if (!(scene->flags & kSceneExternalFile) && !scene->movie_number && !scene->entry) {
    scene->flags |= kSceneExternalFile;
  }
  if (made_folder) scene->flags |= kSceneInFolder;
  else scene->flags &= ~kSceneInFolder;
  name_buffer_set(&scene->external.path, path);
  if (scene->movie) movie_notify(scene->movie, kMovieScenesChanged);
  SaveJob job = save_job(r, scene, what, saver, path);
  job.created_folder = created_folder;
  save_start(d, r, &job, &d->window);
}

void scene_load_file(FileRequest* r, SceneRecord* scene, MovieRecord* movie,
                     SceneListDialog* d, XsheetWindow* window) {
  const char* typed = r->name;
  const char* last = typed;
  for (const char* c = typed; *c; ++c) {
    if (*c == '/' || *c == ':' || *c == '\\') last = c + 1;
  }
  char* name = static_cast<char*>(std::malloc(kNameBytes));
  if (name && text_unescape(last, name, kNameBytes, nullptr) == STATUS_OK) {
    name_buffer_set(&scene->name, name);
  }
  std::free(name);
  scene_retain(scene);
  scene->movie = movie;
  char path[kPathLongSize];
  int file = -1;
  if (request_full_path(r, r->name, path, sizeof path) == STATUS_OK) {
    file = open(path, O_RDONLY | O_CLOEXEC);
  }
  if (file < 0) {
    scene_destroy(scene);
    message_show_name(kTextNoFile, r->name);
    return;
  }
  name_buffer_set(&scene->external.path, path);
  if (d->transfer_scene || !background_free(d, path)) {
    file_progress_parent_set(&d->window);
    const FileHandler* chosen = nullptr;
    const Status status = load_file_fd(file, kForegroundScene, 0, scene, nullptr, path, nullptr,
                                       &chosen, nullptr);
    close(file);
    file_operation_end(&d->window);
    if (status != STATUS_OK) {
      log_remark("load failed");
      scene_notice(nullptr, scene, kNoticeReadError);
      scene_destroy(scene);
      return;
    }
    scene->external.handler = const_cast<FileHandler*>(chosen);
    loaded_hand_on(d, scene, window, d->target_movie_id, d->target_scene_id);
    return;
  }
  d->delayed_movie_id = d->target_movie_id;
  d->delayed_scene_id = d->target_scene_id;
  d->requesting_window = window;
  d->transfer_scene = scene;
  FileBatch* batch = &d->transfer;
  std::memset(static_cast<void*>(batch), 0, sizeof *batch);
  batch->completion = delayed_load_done;
  batch->transfer.gamma_mode = kGammaNone;
  batch->caller_data = d;
  batch->parent = &d->window;
  batch->request = r;
  playback_busy(1);
  log_remark("delayed load");
  const FileHandler* chosen = nullptr;
  const Status status =
      load_file_fd(file, kFileScene, 0, scene, nullptr, path, nullptr, &chosen, batch);
  // A load refused at its start (a file no scene handler takes, an empty one) has already ended
  // through delayed_load_done, which told the user and destroyed the scene.
  if (d->transfer_scene != scene) return;
  scene->external.handler = const_cast<FileHandler*>(chosen);
  if (status != STATUS_OK) delayed_load_done(batch, status);
}

int delayed_load_done(FileBatch* batch, Status status) {
  auto* d = static_cast<SceneListDialog*>(batch->caller_data);
  SceneRecord* scene = d->transfer_scene;
  if (batch->transfer.file >= 0) close(batch->transfer.file);
  batch->transfer.file = -1;
  d->transfer_scene = nullptr;
  playback_busy(2);
  if (!scene) return 0;
  if (status != STATUS_OK) {
    log_remark("delayed load failed");
    if (status != kRequestCancelled) scene_notice(nullptr, scene, kNoticeReadError);
    scene_destroy(scene);
    return 0;
  }
  log_remark("delayed load ended");
  loaded_hand_on(d, scene, d->requesting_window, d->delayed_movie_id, d->delayed_scene_id);
  return 0;
}

int delayed_save_done(FileBatch* batch, Status status) {
  auto* d = static_cast<SceneListDialog*>(batch->caller_data);
  // A file of the list ended well: the batch's own end follows.
  if (status == STATUS_OK && batch->back_link) return 0;
  SceneRecord* scene = d->transfer_scene;
  d->transfer_scene = nullptr;
  playback_busy(2);
  if (status != STATUS_OK) {
    log_remark("delayed save failed");
    save_folder_drop(d->transfer_path, d->transfer_folder_created);
    // A save the user stopped left the old file as it was (the new one was written beside it
    // and removed): no write error to tell.
    if (status != kBatchCancelled) message_show_name(kTextWriteError, d->transfer_path);
  } else {
    log_remark("delayed save ended");
    if (scene) external_file_saved(scene, d->transfer_path, d->transfer_changes);
  }
  if (scene) scene_release(scene);
  return 0;
}

namespace {

enum PlacementAction { kPlaceNone, kPlaceOriginal, kPlaceCurrent, kPlaceCreate, kPlaceAlone };

// A loaded scene placed into a movie by the answer to the placement question, kept to be run
// again after a wait for the database lock: the action, the question's target, and the scene's
// name and ids as the answer left them, which each run starts from.
struct PlacementChange {
  LockedChange change;
  SceneListDialog* dialog;
  SceneRecord* scene;  // held while the change lasts
  PlacementAction action;
  uint32_t movie_id, scene_id;  // the question's target
  bool full;                    // the question offered "Original"
  char* name;
  uint32_t movie_number, scene_number;
};

void placement_run(LockedChange* change) {
  auto* c = static_cast<PlacementChange*>(change->data);
  SceneRecord* scene = c->scene;
  if (!c->name) name_buffer_free(&scene->name);
  else if (!name_buffer_set(&scene->name, c->name)) return;
  scene->movie_number = c->movie_number;
  scene->scene_number = c->scene_number;
  // The registration takes this run's reference.
  scene_retain(scene);
  switch (c->action) {
    case kPlaceOriginal:
      scene_register(c->dialog, scene, movie_find(scene->movie_number), scene->movie_number,
                     scene->scene_number);
      return;
    case kPlaceCurrent:
      name_buffer_set(&scene->name, nullptr);
      scene_register(c->dialog, scene, movie_find(c->movie_id), c->movie_id, c->scene_id);
      return;
    default: {
      MovieRecord* movie = scene->movie_number ? movie_find(scene->movie_number) : nullptr;
      if (!movie) movie = movie_find(c->movie_id);
      if (!c->full) scene->movie_number = movie ? movie->id : 0;
      scene->scene_number = 0;
      if (movie) {
        movie_load(movie, 0);
        scene_name_unique(scene, movie, 1);
      }
      scene_register(c->dialog, scene, movie, movie ? movie->id : 0, 0);
      return;
    }
  }
}

void placement_end(LockedChange* change) {
  auto* c = static_cast<PlacementChange*>(change->data);
  scene_release(c->scene);
  name_buffer_free(&c->name);
  std::free(c);
}

}  // namespace

void placement_answered(MessageRequest* q, int32_t answer) {
  auto* d = static_cast<SceneListDialog*>(q->data);
  if (!d) return;
  if (d->pending_question == q) d->pending_question = nullptr;
  SceneRecord* scene = d->pending_scene;
  d->pending_scene = nullptr;
  if (!scene) return;
  PlacementAction action = kPlaceNone;
  const uint32_t movie_id = uint32_t(q->values[0]), scene_id = uint32_t(q->values[1]);
  const bool full = q->button_ids == kPlacementButtons;
  if (q->button_ids == placement_from_create()) {
    if (answer == 1) action = kPlaceCreate;
    else if (answer == 2) action = kPlaceAlone;
    if (movie_id) scene->movie_number = 0;
  } else if (q->button_ids == placement_from_current()) {
    const PlacementAction a[4] = {kPlaceNone, kPlaceCurrent, kPlaceCreate, kPlaceAlone};
    if (answer >= 1 && answer <= 3) action = a[answer];
  } else if (full) {
    const PlacementAction a[5] = {kPlaceNone, kPlaceOriginal, kPlaceCurrent, kPlaceCreate, kPlaceAlone};
    if (answer >= 1 && answer <= 4) action = a[answer];
  }
  if (action == kPlaceAlone) {
    scene_xsheet_windows_open(scene, d, nullptr);
    return;
  }
  auto* c = action == kPlaceNone ? nullptr : static_cast<PlacementChange*>(std::calloc(1, sizeof(PlacementChange)));
  if (c && scene->name && !name_buffer_set(&c->name, scene->name)) {
    std::free(c);
    c = nullptr;
  }
  if (!c) {
    if (action != kPlaceNone) message_show(kTextNoMemory);
    scene_release(scene);
    return;
  }
  // The change holds the reference the question held.
  c->change = {placement_run, placement_end, c, &d->window};
  c->dialog = d;
  c->scene = scene;
  c->action = action;
  c->movie_id = movie_id;
  c->scene_id = scene_id;
  c->full = full;
  c->movie_number = scene->movie_number;
  c->scene_number = scene->scene_number;
  locked_change_start(&c->change);
}

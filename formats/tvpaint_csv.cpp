// The 'TVPC' handler's common operations: probe, create (import or export state for a scene or
// x-sheet), the run dispatch by phase and destroy.
#include "formats/tvpaint_csv.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "files/message_request.h"
#include "foundation/text_string.h"
#include "scene/object_paths.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"

namespace {

// tvpaint_csv_probe scores the file's first bytes, tvpaint_csv_create checks the request and
// builds the state with its starting phase, tvpaint_csv_run hands each call to the step for the
// current phase, and tvpaint_csv_destroy undoes the hold on the scene. That hold is a use count
// and a retain, with kSceneLoading added for an import.
constexpr uint32_t kTextModifyFailed = 0x100002;
constexpr uint32_t kTextBusy = 0x100004;
constexpr char kMagic[] = "UTF-8, TVPai";

// Whether the text system keeps accented letters as escapes: then names are written with their
// escapes resolved, else every byte outside ASCII becomes '?'.
bool text_keeps_escapes() {
  static const char kAccented[] = "\\'Aa";
  char out[16];
  uint32_t written = 0;
  if (text_unescape(kAccented, out, sizeof out, &written) != STATUS_OK) return false;
  return written == 4 && std::memcmp(out, kAccented, 4) == 0;
}

Status source_take(FileTransfer* t, SceneRecord** scene, XsheetRecord** xsheet) {
  *scene = nullptr;
  *xsheet = nullptr;
  if (t->flags & kFileXsheet) {
    *xsheet = static_cast<XsheetRecord*>(t->object);
    if (!*xsheet) return STATUS_DAMAGED;
    *scene = (*xsheet)->scene;
  } else {
    *scene = static_cast<SceneRecord*>(t->object);
    // An export takes the scene's first x-sheet and is denied without one; an import into a scene
    // leaves the x-sheet null.
    if ((t->flags & kFileWrites) && *scene) {
      *xsheet = (*scene)->xsheets;
      if (!*xsheet) return STATUS_DENIED;
    }
  }
  return *scene ? STATUS_OK : STATUS_DAMAGED;
}

}  // namespace

HandlerOptions tvpaint_csv_options;
const FileHandler kTvpaintCsvHandler = {
    tvpaint_csv_create, tvpaint_csv_destroy, tvpaint_csv_probe,  tvpaint_csv_run,
    nullptr,            make_tag("TVPC"),    kTvpcCapabilities,  "csv",
    nullptr,            &tvpaint_csv_options};

int32_t tvpaint_csv_probe(FileTransfer* t) {
  if (!t) return 900;
  for (int i = 0; i < 12; ++i) {
    if (t->head[i] == uint8_t(kMagic[i])) continue;
    // A semicolon is accepted in place of the comma at index 5. A mismatch in the first six bytes
    // scores 0, a later one 960, and all twelve matching 1000.
    if (i == 5 && t->head[i] == ';') continue;
    return i >= 6 ? 960 : 0;
  }
  return 1000;
}

Status tvpaint_csv_create(FileTransfer* t) {
  t->state = nullptr;
  if (!(t->flags & (kFileScene | kFileXsheet))) return STATUS_DENIED;
  const size_t length = strnlen(t->path, sizeof t->path);
  if (length < 4 || length > 252) return STATUS_DAMAGED;
  const bool load = t->flags & kFileReads;
  SceneRecord* scene;
  XsheetRecord* xsheet;
  if (Status status = source_take(t, &scene, &xsheet)) return status;
  // An import wants the scene free of other handlers, while an export just refuses one that is
  // being loaded. Nothing is held before these checks, so the early returns have nothing to undo.
  if (load && scene->handler_use_count != 0) {
    message_show(kTextModifyFailed);
    return STATUS_REFUSED;
  }
  if (!load && (scene->flags & kSceneLoading)) {
    message_show(kTextBusy);
    return STATUS_REFUSED;
  }
  if (t->path[length - 4] != '.') return STATUS_DAMAGED;
  auto* s = new (std::nothrow) TvpcState{};
  if (!s) return STATUS_NO_MEMORY;
  s->fd = t->file;
  s->scene = scene;
  s->xsheet = xsheet;
  // "/x/shot.csv" gives the folder "/x/shot.frames" and the CSV folder "/x". For "/shot.csv" the
  // part before the slash is empty and becomes "/"; a bare name uses ".".
  s->frames_folder.assign(t->path, length - 4);
  s->frames_folder += ".frames";
  const char* slash = std::strrchr(t->path, '/');
  s->csv_folder = slash ? std::string(t->path, size_t(slash - t->path)) : std::string(".");
  if (s->csv_folder.empty()) s->csv_folder = "/";
  s->context = path_context_root(scene);
  s->context.mode = kImportNumbered;
  if (text_keeps_escapes()) s->flags |= kTvpcEscapedText;
  pixmap_init(&s->map);
  if (load) {
    scene->flags |= kSceneLoading;
    s->phase = kTvpcReadHeader;
    s->separator = t->head[5] == ';' ? ';' : ',';
    // The 12 head bytes go to the front of the buffer and count as already filled, so parsing
    // starts with them.
    std::memcpy(s->buffer, t->head, 12);
    s->buffer_fill = 12;
  } else {
    if (t->flags & kTvpcRequestFields) {
      s->flags |= (t->flags & kTvpcRequestLowerFirst) ? kTvpcLowerFirst : kTvpcUpperFirst;
    }
    const HandlerOptions* options = &tvpaint_csv_options;
    if (handler_option_bit(t->flags & kTvpcRequestSplit ? 1 : 0, t->option_word, options, 0)) {
      s->flags |= kTvpcSplitSublayers;
    }
    // One request flag is the fallback for two separate options, bits 1 and 2.
    const uint32_t empty_fallback = t->flags & kTvpcRequestEmpty ? 1 : 0;
    if (handler_option_bit(empty_fallback, t->option_word, options, 1)) s->flags |= kTvpcEmptyLevels;
    if (handler_option_bit(empty_fallback, t->option_word, options, 2)) s->flags |= kTvpcBlackShadow;
    s->phase = kTvpcWriteHeader;
    s->width = int32_t(uint32_t(t->frame_size_word) >> 16);
    s->height = t->frame_size_word & 0xFFFF;
    s->quality = uint32_t(t->quality_word) & 0xFF;
    s->png = static_cast<const FileHandler*>(class_handler_find(make_tag("PNGA"), kHandlerBase, nullptr));
    // Negative frame numbers become 0 before the change to unsigned, where they would turn into
    // huge values.
    s->first = uint32_t(std::max(t->first_frame, 0));
    s->end = uint32_t(std::max(t->last_frame, 0));
  }
  scene->handler_use_count += 1;
  scene_retain(scene);
  t->state = s;
  return STATUS_OK;
}

Status tvpaint_csv_run(FileTransfer* t) {
  auto* s = static_cast<TvpcState*>(t->state);
  if (!s) return STATUS_DENIED;
  switch (s->phase) {
    case kTvpcReadHeader:
      if (s->fd < 0) return STATUS_IO;
      return tvpaint_csv_read(t, s);
    case kTvpcReadRows: return tvpaint_csv_frames_read(t, s);
    case kTvpcWriteHeader:
      if (s->fd < 0) return STATUS_IO;
      return tvpaint_csv_header_write(t, s);
    // Any phase not named above goes to the row writer, so a new reading phase needs its own case.
    default: return tvpaint_csv_rows_write(t, s);
  }
}

Status tvpaint_csv_destroy(FileTransfer* t) {
  auto* s = static_cast<TvpcState*>(t->state);
  // A failed create leaves the state null, and destroying it is then no error.
  if (!s) return STATUS_OK;
  // The count and the flag are changed while the scene is still held; after scene_release it may
  // no longer exist. The flag is cleared for exports as well, which create does not start on a
  // loading scene.
  s->scene->handler_use_count -= 1;
  s->scene->flags &= ~kSceneLoading;
  scene_release(s->scene);
  pixmap_release(&s->map);
  delete s;
  t->state = nullptr;
  return STATUS_OK;
}

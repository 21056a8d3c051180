// DV frames into the scene: the picture built from the luma/chroma map (or the uncompressed AVI
// frame), stored as the picture object "DV<n>" in the import's folder and exposed for as many
// x-sheet cells as the rate conversion gives; the frame's sound handed to the sound store.
#include "codecs/dv_import.h"

#include <cstdio>
#include <cstring>

#include "codecs/dv_exposure.h"
#include "codecs/dv_sound_store.h"
#include "codecs/dv_video_decoder.h"
#include "codecs/picture_store.h"
#include "image/run_coded_image.h"
#include "raster/turns_mirrors.h"
#include "scene/column_edits.h"
#include "scene/object_paths.h"
#include "scene/run_blocks.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/undo_journal.h"
#include "scene/xsheet_ops.h"

namespace {

// Turns each completed DV frame into scene data in a fixed order: picture object, x-sheet cells,
// then sound. The parser reaches dv_frame_complete through dv_frame_done, and dv_import_finish
// calls it once more for the frame still in progress before it closes the sound. Both the picture
// path and the sound store make their levels through dv_level_new. The transfer record carries
// what must survive between frames: the names context, the last level made, the picture cursor,
// the rate remainder and the first failure.
constexpr uint32_t kAspectNarrow = 37449;
constexpr uint32_t kNameRoom = 256;

// The folder "DV" (numbered when taken) at the scene's root, entered by the names context.
void folder_enter(DvTransfer* t) {
  // dv_level_new calls this for every level; a container already entered ends it here, so one
  // import makes one folder.
  if (t->names.container_id != 0) return;
  char name[kNameRoom] = "DV";
  const uint32_t found = path_context_lookup(&t->names, name, sizeof name, 'D');
  if (found == 0) return;  // no free name: the objects stay at the root
  AttributeRecord* head = nullptr;
  if (path_context_object(&t->names, found, name, &head, 'D') != 1 || !head) return;
  scene_notify_contents(t->scene, 0);
  // The upper 20 bits of the head's size field serve as the object's key, the low 12 are masked
  // off: 0x00012345 gives 0x00012000.
  ObjectSlot* slot = object_slot_find(t->scene, head->size & ~0xFFFu);
  if (path_context_enter(slot, &t->names) != 0) t->names_in_folder = true;
}

// Appends a run of `length` cells of `code` at the end of the cursor's column.
Status cells_append(ColumnCursor* cursor, uint32_t length, uint32_t code) {
  // The rate conversion may give a frame no cells; its picture object then exists without being
  // exposed.
  if (length == 0) return STATUS_OK;
  ExposureColumn* column = cursor->column;
  // The cursor is set anew to the column's end on each call, so an append does not depend on where
  // the last one left it.
  const Status seek = column_cursor_init(cursor, column, column->total_length);
  if (seek != STATUS_OK && seek != STATUS_NONE) return STATUS_NO_MEMORY;
  return column_insert_run_before(cursor, length, code) == STATUS_OK ? STATUS_OK
                                                                      : STATUS_NO_MEMORY;
}

// The frame's picture, run-coded and stored into the new picture object.
Status picture_build(DvTransfer* t, AttributeRecord* head) {
  DvState* s = &t->dv;
  StoreImage image{};
  uint32_t aspect;
  // An uncompressed frame already lies in the second map and is only turned upright; a DV frame is
  // first expanded into that map from the luma/chroma map.
  if (s->flags & kDvFlagUncompressed) {
    image.width = t->avi.width;
    image.height = t->avi.height;
    // Rows of RGB frames lie bottom-up in the file unless the height was negative; UYVY
    // rows lie top-down.
    if (!t->avi.uyvy && !t->avi.top_down) flip_rows(s->second.buffer, image.width, image.height);
    aspect = square_aspect(image.width, image.height);
  } else {
    // The frame's last segment may still be pending when the parser reports the frame, so it is
    // decoded before the map is read.
    dv_segment_decode(s);
    if (!s->map.buffer) return STATUS_NO_MEMORY;
    // 720 x 480 = 345,600 pixels, or 720 x 576 = 414,720 for 625 lines.
    s->second.requested = int64_t(kDvWidth) * s->lines;
    if (!pixmap_reserve(&s->second)) return STATUS_NO_MEMORY;
    if (s->flags & kDvFlag420)
      dv_chroma_expand_420(s->map.buffer, int(s->lines), s->second.buffer);
    else
      dv_chroma_expand_411(s->map.buffer, int(s->lines), s->second.buffer);
    dv_ycrcb_to_rgb(s->second.buffer, s->second.requested);
    image.width = kDvWidth;
    image.height = int32_t(s->lines);
    aspect = s->flags & kDvFlagWide ? kDvAspectWide : kAspectNarrow;
  }
  image.pixels = s->second.buffer;
  image.pixel_count = int64_t(image.width) * image.height;
  // The runs are coded in place, so the buffer no longer holds plain pixels after this.
  compress_runs(image.pixels, image.width, image.height);
  const Status status = picture_store_image(&image, head, nullptr, 0, 0, aspect, 0);
  // Only the DV path reserved this map here; the uncompressed frame's buffer is kept.
  if (!(s->flags & kDvFlagUncompressed)) pixmap_release(&s->second);
  return status == STATUS_OK ? STATUS_OK : STATUS_NO_MEMORY;
}

// Hands the frame's samples to the sound store: up to two channel pairs for 12-bit sound, pair 0
// alone otherwise, and none when both half flags are set in 16-bit sound.
Status sound_pass(DvTransfer* t) {
  DvState* s = &t->dv;
  if (s->frame_samples == 0) return STATUS_OK;
  const uint32_t halves = s->flags & (kDvFlagFirstHalf | kDvFlagSecondHalf);
  Status status = STATUS_OK;
  if (s->flags & kDvFlag12Bit) {
    if (!(halves & kDvFlagFirstHalf)) status = dv_sound_chunk_store(t, 1);
    if (status == STATUS_OK && !(halves & kDvFlagSecondHalf)) status = dv_sound_chunk_store(t, 0);
  } else if (halves != (kDvFlagFirstHalf | kDvFlagSecondHalf)) {
    status = dv_sound_chunk_store(t, 0);
  }
  // Cleared even after a failure, so a following frame without sound cannot store these samples
  // again.
  s->frame_samples = 0;
  return status;
}

}  // namespace

// Makes the x-sheet first when the transfer has none. The new level is remembered in last_level,
// which the next call passes on to xsheet_add_levels, and the cursor is left ready for the first
// cell run.
Status dv_level_new(DvTransfer* t, ColumnCursor* cursor, int kind) {
  if (!t->scene) return STATUS_DAMAGED;
  if (!t->xsheet) {
    t->xsheet = xsheet_new(t->scene, nullptr, nullptr, -1);
    if (!t->xsheet) return STATUS_NO_MEMORY;
  }
  ColumnEntry* level =
      xsheet_add_levels(t->xsheet, t->last_level, nullptr, nullptr, nullptr, 0, 1, 0);
  if (!level) return STATUS_NO_MEMORY;
  ExposureColumn* column = level->column;
  char name[kContentNameSize] = "V";
  if (kind != 0)
    std::snprintf(name, sizeof name, (t->dv.flags & kDvFlag12Bit) ? "Snd%d" : "Snd", kind);
  // Zeroing the whole field and copying one byte less than its size keeps the name terminated.
  std::memset(column->content_name, 0, sizeof column->content_name);
  std::strncpy(column->content_name, name, kContentNameSize - 1);
  t->last_level = level;
  scene_notify(t->scene, kNotifyLevelImported, level, 0, 0);
  scene_notify(t->scene, kNotifyColumnAdded, column, 0, 0);
  // Must come before owner_key is set, since entering the folder is what gives the names context
  // its container.
  folder_enter(t);
  column->owner_key = t->names.container_id;
  const Status seek = column_cursor_init(cursor, column, 0);
  if (seek != STATUS_OK && seek != STATUS_NONE) return STATUS_NO_MEMORY;
  return STATUS_OK;
}

Status dv_frame_complete(DvTransfer* t) {
  DvState* s = &t->dv;
  if (!(s->flags & kDvFlagFrame)) return STATUS_OK;
  // Cleared before any work, so a frame that fails is not tried again and a second call does
  // nothing.
  s->flags &= ~kDvFlagFrame;
  // The picture level is made with the first frame, so an import without frames gets none.
  if (!t->picture_cursor.column) {
    if (dv_level_new(t, &t->picture_cursor, 0) != STATUS_OK) return STATUS_NO_MEMORY;
  }
  ++s->frames_done;
  char name[kNameRoom];
  std::snprintf(name, sizeof name, "DV%u", s->frames_done);
  const uint32_t found = path_context_lookup(&t->names, name, sizeof name, 'P');
  // Code 0 stays when no name is found; the cells are still appended, which keeps later frames at
  // their right time.
  uint32_t code = 0;
  if (found != 0) {
    AttributeRecord* head = nullptr;
    const uint32_t made = path_context_object(&t->names, found, name, &head, 'P');
    if (made == 3 || !head) return STATUS_NO_MEMORY;
    code = head->size & ~0xFFFu;
    if (Status status = picture_build(t, head)) return status;
    undo_select_key(t->scene, code);
    scene_notify_object(t->scene, code);
  }
  // An uncompressed frame takes one cell. For DV the remainder is carried from frame to frame, so
  // rounding does not add up over a long import.
  const uint32_t cells = s->flags & kDvFlagUncompressed
                             ? 1
                             : dv_exposure_cells(&t->remainder, t->xsheet_rate,
                                                 s->flags & kDvFlag625);
  if (Status status = cells_append(&t->picture_cursor, cells, code)) return status;
  return sound_pass(t);
}

// The sound is finished even after a failure, so samples already gathered still get their header
// and level. It follows the last frame because the sound levels take their length from the picture
// level.
Status dv_import_finish(FileTransfer* ft, DvTransfer* t) {
  Status status = t->failure;
  if (status == STATUS_OK) status = dv_frame_complete(t);
  const Status sound = dv_sound_finish(t);
  if (status == STATUS_OK) status = sound;
  ft->progress = 255;
  return status;
}

// The callback cannot return a status, so the first failure is kept in the transfer for
// dv_import_finish to answer; later ones do not replace it.
void dv_frame_done(DvState* state) {
  DvTransfer* t = dv_transfer_of(state);
  const Status status = dv_frame_complete(t);
  if (status != STATUS_OK && t->failure == STATUS_OK) t->failure = status;
}
